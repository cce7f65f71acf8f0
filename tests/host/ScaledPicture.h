#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A window's picture at whatever size it has (0xAARRGGBB, row by row), and what tells an editor
// drawn at a larger scale from the same editor's bitmap enlarged to that size: the first has
// detail at every pixel of the larger grid and edges as sharp as at its own scale, the second
// neither.
namespace ScaledPicture
{
struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    bool valid() const { return width > 0 && height > 0 && pixels.size() == (std::size_t) width * (std::size_t) height; }
    std::uint32_t at (int x, int y) const { return pixels[(std::size_t) y * (std::size_t) width + (std::size_t) x]; }
};

struct Area
{
    int x, y, w, h;
};

// The area where it lies in a picture drawn at this scale.
Area scaled (Area a, double scale);

// Each pixel of the result the mean of the source pixels under it, weighted by how much of it
// they cover: what a picture looks like shrunk to a smaller size.
Picture shrink (const Picture& p, int width, int height);

// A bitmap enlarged the two ways an image is scaled up: each pixel repeated, or colours
// interpolated linearly between pixel centres.
Picture enlargeByRepeating (const Picture& p, int width, int height);
Picture enlargeByInterpolating (const Picture& p, int width, int height);

// The same picture moved by whole pixels, the edge pixels repeated into the gap.
Picture shifted (const Picture& p, int dx, int dy);

// The mean, over all pixels and channels, of how far two pictures of one size are apart.
double meanDifference (const Picture& a, const Picture& b);

// Neighbouring pixels inside the area that differ visibly (by more than a few levels in a
// channel), counted separately for each position modulo period along rows and along columns; the
// least and the most of those counts. A bitmap enlarged by repeating pixels, by a factor whose
// pattern repeats every period pixels (2 for 2.0, 3 for 1.5), has a position where neighbours are
// always copies: its least is 0.
struct PhaseDetail
{
    int least, most;
};

PhaseDetail detailByPhase (const Picture& p, Area a, int period);

// Steps between neighbouring pixels inside the area (along rows and columns) of at least three
// quarters of the area's contrast, its brightest green level less its darkest. Drawn crisply,
// an edge that crosses a pixel boundary near its middle makes such a step at any scale; linear
// interpolation spreads every step of a bitmap enlarged 1.5 or 2 times over two pixels or more.
int sharpSteps (const Picture& p, Area a);
}
