#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

// The editor's picture as a host window shows it (0xAARRGGBB, row by row), where the editor's
// fixed layout (plugin/PluginEditor.cpp) puts its parts, and how two pictures compare.
namespace EditorPicture
{
using Picture = std::vector<std::uint32_t>;

constexpr int editorWidth = 620, editorHeight = 400;

struct Region
{
    int x, y, w, h;

    bool contains (int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    int centreX() const { return x + w / 2; }
    int centreY() const { return y + h / 2; }
};

// Each knob with its caption and value box, and the bypass switch in the header.
constexpr Region widthKnob { 26, 88, 152, 226 };
constexpr Region monoKnob { 194, 88, 152, 226 };
constexpr Region balanceKnob { 362, 88, 152, 226 };
constexpr Region bypassSwitch { 514, 30, 84, 32 };
constexpr Region presetSelector { 364, 32, 142, 28 };

// The part of a knob that turns: below its 16-px caption and above its 16-px value box.
constexpr Region knobDial (Region knob) { return { knob.x, knob.y + 16, knob.w, knob.h - 32 }; }

// JUCE's X11 window paints all the areas waiting for a repaint in one image, with the graphics
// origin at the corner of their bounding box, and the same shape drawn from another origin
// antialiases its edges, and a gradient shades its pixels, a little differently. The meters
// repaint alone or together on their own timers, and a knob the host moves repaints alone, so
// the same editor in the same state shows some edge pixels up to this many levels apart, in
// either format. Pictures count as the same within it.
constexpr int repaintTolerance = 3;

std::uint32_t at (const Picture& p, int x, int y);

// The largest difference of the two colours in any of red, green and blue.
int channelDifference (std::uint32_t a, std::uint32_t b);

// Pixels, among those where counts, that differ beyond what repainting explains; all of them
// when either picture is missing.
int differingPixels (const Picture& a, const Picture& b, const std::function<bool (int, int)>& counts);

std::function<bool (int, int)> everywhere();
std::function<bool (int, int)> inside (Region r);
std::function<bool (int, int)> outside (Region r);

bool same (const Picture& a, const Picture& b);

int pixelsOfColour (const Picture& p, Region r, std::uint32_t colour);

// An editor's picture that has not been painted yet is a single colour.
bool painted (const Picture& p);

// The picture, of any size, once it has stayed the same for a few frames, advance letting the editor run for a
// while in whichever way its format needs between captures; empty if it has not settled within
// the time given.
Picture settle (const std::function<Picture()>& capture, const std::function<void (std::chrono::milliseconds)>& advance,
                std::chrono::milliseconds within);
}
