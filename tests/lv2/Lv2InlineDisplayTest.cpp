#include "Lv2Plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

// The small live picture Ardour draws in its mixer strip (the inline-display extension), as a
// host that gives queue_draw meets it through lilv: the picture's size and layout, the
// correlation bar, and when the plug-in asks for a new picture.
namespace
{
// The editor's colours (ui/Theme): opaque, so premultiplied ARGB is the colour itself.
constexpr std::uint32_t teal = 0xff37b9a8;
constexpr std::uint32_t red = 0xffff5c4d;
constexpr std::uint32_t track = 0xff26262b;
constexpr std::uint32_t accent = 0xffe8b24c;
constexpr std::uint32_t background = 0xff0c0c0e;

enum class Signal
{
    mono,
    uncorrelated,
    antiPhase,
    silence
};

// One block of noise in the given relation between the channels; each call goes on with new noise.
void fill (Signal signal, std::vector<float>& left, std::vector<float>& right, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto a = dist (rng);
        const auto b = dist (rng);
        left[i] = signal == Signal::silence ? 0.0f : a;
        right[i] = signal == Signal::mono ? a : signal == Signal::antiPhase ? -a : signal == Signal::uncorrelated ? b : 0.0f;
    }
}

void run (Lv2Plugin& plugin, Signal signal, int blocks, int blockSize, std::mt19937& rng)
{
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    for (int i = 0; i < blocks; ++i)
    {
        fill (signal, left, right, rng);
        plugin.process (left, right);
    }
}

std::uint32_t pixel (const Lv2Plugin::InlineDisplaySurface& s, int x, int y)
{
    std::uint32_t p = 0;
    std::memcpy (&p, s.data + (size_t) y * (size_t) s.stride + (size_t) x * 4, sizeof (p));
    return p;
}

// The correlation bar's middle row: the middle of the rows where the track (grey, teal or red)
// covers most of the width.
int barRow (const Lv2Plugin::InlineDisplaySurface& s)
{
    std::vector<int> rows;

    for (int y = 0; y < s.height; ++y)
    {
        int covered = 0;
        for (int x = 0; x < s.width; ++x)
        {
            const auto p = pixel (s, x, y);
            covered += p == track || p == teal || p == red ? 1 : 0;
        }

        if (covered >= s.width * 8 / 10)
            rows.push_back (y);
    }

    return rows.empty() ? -1 : rows[rows.size() / 2];
}

struct Extent
{
    int first = -1, last = -1, count = 0;
};

Extent extentOf (const Lv2Plugin::InlineDisplaySurface& s, int y, std::uint32_t colour)
{
    Extent e;
    for (int x = 0; x < s.width; ++x)
    {
        if (pixel (s, x, y) != colour)
            continue;

        e.first = e.first < 0 ? x : e.first;
        e.last = x;
        ++e.count;
    }
    return e;
}

struct Size
{
    std::uint32_t width, maxHeight;
};

// Mixer strips from narrow to wide, as tall as wide, and one lower than the full picture needs.
const Size sizes[] { { 60, 60 }, { 100, 100 }, { 200, 200 }, { 140, 300 }, { 100, 16 } };
}

TEST (Lv2InlineDisplay, DrawsTheCorrelationBarFromTheCentreInTheEditorsColoursAtEverySize)
{
    struct Case
    {
        Signal signal;
        const char* name;
    };

    for (const auto& c : { Case { Signal::mono, "mono" }, Case { Signal::uncorrelated, "uncorrelated" },
                           Case { Signal::antiPhase, "anti-phase" } })
    {
        Lv2Plugin plugin (48000.0, 4096, Lv2Plugin::QueueDraw::offered);
        std::mt19937 rng (7);
        run (plugin, c.signal, 4, 4096, rng);

        for (const auto& size : sizes)
        {
            const auto what = std::string (c.name) + " at " + std::to_string (size.width) + " x " + std::to_string (size.maxHeight);
            const auto* s = plugin.renderInlineDisplay (size.width, size.maxHeight);
            ASSERT_NE (s, nullptr) << what;
            ASSERT_NE (s->data, nullptr) << what;
            EXPECT_EQ (s->width, (int) size.width) << what;
            EXPECT_GT (s->height, 0) << what;
            EXPECT_LE (s->height, (int) size.maxHeight) << what;
            EXPECT_GE (s->stride, s->width * 4) << what;
            EXPECT_EQ (s->stride % 4, 0) << what;

            const auto y = barRow (*s);
            ASSERT_GE (y, 0) << what << ": no correlation track";

            const auto tealBar = extentOf (*s, y, teal);
            const auto redBar = extentOf (*s, y, red);
            const auto centre = s->width / 2;
            const auto nearEdge = s->width / 10 + 1;

            switch (c.signal)
            {
                case Signal::mono: // +1: teal from the centre to the right end
                    EXPECT_EQ (redBar.count, 0) << what;
                    EXPECT_NEAR (tealBar.first, centre, 2) << what;
                    EXPECT_GE (tealBar.last, s->width - nearEdge) << what;
                    break;
                case Signal::antiPhase: // -1: red from the left end to the centre
                    EXPECT_EQ (tealBar.count, 0) << what;
                    EXPECT_LE (redBar.first, nearEdge) << what;
                    EXPECT_NEAR (redBar.last, centre, 2) << what;
                    break;
                case Signal::uncorrelated: // about 0: at most a sliver beside the centre
                case Signal::silence:
                    for (const auto& bar : { tealBar, redBar })
                    {
                        if (bar.count > 0)
                        {
                            EXPECT_LE (std::max (std::abs (bar.first - centre), std::abs (bar.last - centre)), s->width / 20 + 1) << what;
                        }
                    }
                    break;
            }
        }
    }
}

TEST (Lv2InlineDisplay, ShowsTheWidthAsASpanAndTheMonoMakersCornerOnlyWhileItIsOn)
{
    Lv2Plugin plugin (48000.0, 4096, Lv2Plugin::QueueDraw::offered);
    std::mt19937 rng (3);

    // The right end of the gold span follows the width: half the strip's half at 100 %.
    for (const auto width : { 0.0f, 50.0f, 100.0f, 200.0f })
    {
        plugin.setFloat ("width", width);
        run (plugin, Signal::mono, 1, 256, rng);

        const auto* s = plugin.renderInlineDisplay (100, 100);
        ASSERT_NE (s, nullptr);

        int rightmostGold = -1;
        for (int y = 0; y < s->height; ++y)
            rightmostGold = std::max (rightmostGold, extentOf (*s, y, accent).last);

        const auto half = (double) s->width / 2.0 - 4.0; // inside the picture's margins
        EXPECT_NEAR (rightmostGold, s->width / 2.0 + half * width / 200.0, 3.0) << width << " %";
    }

    // The corner is written at the top right while the mono-maker is on, and nothing is there
    // while it is off (21 Hz and below).
    const auto topRightDrawn = [&]
    {
        const auto* s = plugin.renderInlineDisplay (100, 100);
        int drawn = 0;
        for (int y = 0; y < s->height / 3; ++y)
            for (int x = s->width * 3 / 4; x < s->width; ++x)
                drawn += pixel (*s, x, y) != background ? 1 : 0;
        return drawn;
    };

    plugin.setFloat ("width", 100.0f);
    for (const auto& [corner, on] : { std::pair { 120.0f, true }, std::pair { 21.0f, false }, std::pair { 500.0f, true },
                                     std::pair { 20.0f, false } })
    {
        plugin.setFloat ("monoBelow", corner);
        run (plugin, Signal::mono, 1, 256, rng);

        if (on)
        {
            EXPECT_GT (topRightDrawn(), 20) << corner << " Hz";
        }
        else
        {
            EXPECT_EQ (topRightDrawn(), 0) << corner << " Hz";
        }
    }
}

TEST (Lv2InlineDisplay, AsksForAPictureWhenItChangesAtMostThirtyTimesASecondAtAnyBlockSizeAndRate)
{
    struct Case
    {
        double rate;
        int blockSize;
    };

    for (const auto& c : { Case { 48000.0, 1 }, Case { 48000.0, 64 }, Case { 44100.0, 512 }, Case { 96000.0, 1000 },
                           Case { 48000.0, 4096 } })
    {
        const auto what = std::to_string ((int) c.rate) + " Hz, blocks of " + std::to_string (c.blockSize);
        Lv2Plugin plugin (c.rate, 4096, Lv2Plugin::QueueDraw::offered);
        std::mt19937 rng (11);

        // The picture changes with every block, and never comes back to the one last asked for
        // within a thirtieth of a second: the width steps through every whole percent.
        const auto seconds = 2;
        const auto blocks = (int) (c.rate * seconds) / c.blockSize;
        std::vector<float> left ((size_t) c.blockSize), right ((size_t) c.blockSize);

        for (int i = 0; i < blocks; ++i)
        {
            plugin.setFloat ("width", (float) (i % 201));
            fill (Signal::mono, left, right, rng);
            plugin.process (left, right);
        }

        const auto blocksPerSecond = c.rate / c.blockSize;
        EXPECT_LE (plugin.drawRequests(), 30 * seconds + 1) << what;
        // Every block where the limit allows one: as often as the limit or the blocks come.
        EXPECT_GE (plugin.drawRequests(), (int) (std::min (30.0, blocksPerSecond) * seconds * 0.75)) << what;
    }
}

TEST (Lv2InlineDisplay, AsksForNoPictureWhileNothingItShowsChanges)
{
    for (const auto signal : { Signal::mono, Signal::silence, Signal::antiPhase })
    {
        Lv2Plugin plugin (48000.0, 4096, Lv2Plugin::QueueDraw::offered);
        std::mt19937 rng (5);

        // The first picture, then a second of the same.
        run (plugin, signal, 10, 480, rng);
        const auto settled = plugin.drawRequests();
        EXPECT_GE (settled, 1);
        run (plugin, signal, 100, 480, rng);
        EXPECT_EQ (plugin.drawRequests(), settled) << "nothing changed";

        // A new width is asked for once, within a thirtieth of a second, and then no more.
        plugin.setFloat ("width", 150.0f);
        run (plugin, signal, 4, 480, rng);
        EXPECT_EQ (plugin.drawRequests(), settled + 1) << "after the width changed";
        run (plugin, signal, 100, 480, rng);
        EXPECT_EQ (plugin.drawRequests(), settled + 1) << "nothing changed since";

        // So is the mono-maker's switching on, but not a change of balance, which is not drawn.
        plugin.setFloat ("balance", 0.5f);
        run (plugin, signal, 100, 480, rng);
        EXPECT_EQ (plugin.drawRequests(), settled + 1) << "after the balance changed";
        plugin.setFloat ("monoBelow", 200.0f);
        run (plugin, signal, 100, 480, rng);
        EXPECT_EQ (plugin.drawRequests(), settled + 2) << "after the mono-maker came on";
    }
}

TEST (Lv2InlineDisplay, AHostWithoutQueueDrawGetsNoInterfaceAndTheSameSound)
{
    std::vector<float> withoutLeft, withoutRight, withLeft, withRight;

    const auto render = [] (Lv2Plugin& plugin, std::vector<float>& outLeft, std::vector<float>& outRight)
    {
        plugin.setFloat ("width", 140.0f);
        plugin.setFloat ("monoBelow", 150.0f);
        plugin.setFloat ("balance", -0.25f);
        std::mt19937 rng (9);
        std::vector<float> left (512), right (512);

        for (int i = 0; i < 40; ++i)
        {
            fill (i % 3 == 0 ? Signal::uncorrelated : Signal::mono, left, right, rng);
            plugin.process (left, right);
            outLeft.insert (outLeft.end(), left.begin(), left.end());
            outRight.insert (outRight.end(), right.begin(), right.end());
        }
    };

    {
        Lv2Plugin plugin (48000.0, 4096, Lv2Plugin::QueueDraw::notOffered);
        EXPECT_FALSE (plugin.offersInlineDisplay());
        EXPECT_EQ (plugin.renderInlineDisplay (100, 100), nullptr);
        render (plugin, withoutLeft, withoutRight);
        EXPECT_EQ (plugin.drawRequests(), 0);
    }

    {
        Lv2Plugin plugin (48000.0, 4096, Lv2Plugin::QueueDraw::offered);
        EXPECT_TRUE (plugin.offersInlineDisplay());
        render (plugin, withLeft, withRight);
        EXPECT_GT (plugin.drawRequests(), 0);
    }

    // Sample for sample, NaN-free: the picture costs the sound nothing.
    ASSERT_EQ (withLeft.size(), withoutLeft.size());
    EXPECT_EQ (std::memcmp (withLeft.data(), withoutLeft.data(), withLeft.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (withRight.data(), withoutRight.data(), withRight.size() * sizeof (float)), 0);
    EXPECT_TRUE (std::none_of (withLeft.begin(), withLeft.end(), [] (float x) { return std::isnan (x); }));

    // Once no instance was given queue_draw, the interface is gone again.
    Lv2Plugin later (48000.0, 4096, Lv2Plugin::QueueDraw::notOffered);
    EXPECT_FALSE (later.offersInlineDisplay());
}
