/*
 * Compares rendered pictures across scale factors. It maps areas between scales, resamples
 * pictures by box averaging, pixel repetition or bilinear interpolation, and shifts them with
 * clamped edges. It also measures how far two pictures differ and where their sharp edges fall.
 * Every function here reads only the red, green and blue bytes of 0xAARRGGBB pixels, and the
 * pixels it builds are opaque.
 */
#include "ScaledPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace ScaledPicture
{
namespace
{
using Channels = std::array<double, 3>;

Channels channels (std::uint32_t pixel)
{
    return { (double) ((pixel >> 16) & 0xff), (double) ((pixel >> 8) & 0xff), (double) (pixel & 0xff) };
}

std::uint32_t pixelOf (const Channels& c)
{
    // Values are rounded to the nearest level and clamped to 0..255, so weighted sums slightly
    // outside the range still give valid bytes.
    const auto level = [] (double v) { return (std::uint32_t) std::clamp ((int) std::lround (v), 0, 255); };
    return 0xff000000u | (level (c[0]) << 16) | (level (c[1]) << 8) | level (c[2]);
}

int largestChannelDifference (std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (const auto shift : { 0, 8, 16 })
        largest = std::max (largest, std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)));
    return largest;
}

int green (std::uint32_t pixel) { return (int) ((pixel >> 8) & 0xff); }

// Visibly different: beyond the few levels a smooth gradient changes from one pixel to the next.
constexpr int visibleDifference = 8;
}

Area scaled (Area a, double scale)
{
    const auto edge = [scale] (int v) { return (int) std::lround (v * scale); };
    // Each edge is scaled and rounded, and the size comes from the difference, so areas that touch
    // still touch after scaling. For example, x 3 and w 5 at a scale of 1.5 give x 5 (4.5 rounds
    // up) and w 7 (12 - 5).
    return { edge (a.x), edge (a.y), edge (a.x + a.w) - edge (a.x), edge (a.y + a.h) - edge (a.y) };
}

Picture shrink (const Picture& p, int width, int height)
{
    Picture out { width, height, std::vector<std::uint32_t> ((size_t) width * (size_t) height) };
    const double sx = (double) p.width / width, sy = (double) p.height / height;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Each output pixel spans sx by sy source pixels and averages every source pixel it
            // overlaps, weighted by the overlapped area. Going from 3 wide to 2, output 0 takes
            // source 0 at weight 1 and source 1 at 0.5.
            const double left = x * sx, right = (x + 1) * sx, top = y * sy, bottom = (y + 1) * sy;
            Channels sum {};
            double weight = 0.0;

            for (int py = (int) std::floor (top); py < (int) std::ceil (bottom) && py < p.height; ++py)
            {
                const double h = std::min (bottom, py + 1.0) - std::max (top, (double) py);
                for (int px = (int) std::floor (left); px < (int) std::ceil (right) && px < p.width; ++px)
                {
                    const double w = (std::min (right, px + 1.0) - std::max (left, (double) px)) * h;
                    const auto c = channels (p.at (px, py));
                    for (size_t i = 0; i < 3; ++i)
                        sum[i] += c[i] * w;
                    weight += w;
                }
            }

            for (auto& v : sum)
                v /= weight;
            out.pixels[(size_t) y * (size_t) width + (size_t) x] = pixelOf (sum);
        }
    }

    return out;
}

Picture enlargeByRepeating (const Picture& p, int width, int height)
{
    Picture out { width, height, std::vector<std::uint32_t> ((size_t) width * (size_t) height) };

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.pixels[(size_t) y * (size_t) width + (size_t) x] = p.at (x * p.width / width, y * p.height / height);

    return out;
}

Picture enlargeByInterpolating (const Picture& p, int width, int height)
{
    Picture out { width, height, std::vector<std::uint32_t> ((size_t) width * (size_t) height) };

    // Where the centre of an output pixel falls among the centres of the source pixels.
    const auto source = [] (int i, int outSize, int inSize)
    {
        const double s = std::clamp ((i + 0.5) * inSize / outSize - 0.5, 0.0, inSize - 1.0);
        // Capping low at inSize - 2 keeps low + 1 inside a source of two or more pixels. Going
        // from 2 to 4, output 0 maps to -0.25, which is clamped to 0. Output 3 maps to 1.25, which
        // is clamped to 1, giving low 0 and fraction 1, so the last source pixel is taken whole.
        const int low = std::min ((int) s, inSize - 2);
        return std::pair { low, s - low };
    };

    for (int y = 0; y < height; ++y)
    {
        const auto [y0, fy] = source (y, height, p.height);
        for (int x = 0; x < width; ++x)
        {
            const auto [x0, fx] = source (x, width, p.width);
            const auto a = channels (p.at (x0, y0)), b = channels (p.at (x0 + 1, y0));
            const auto c = channels (p.at (x0, y0 + 1)), d = channels (p.at (x0 + 1, y0 + 1));
            Channels mixed {};
            for (size_t i = 0; i < 3; ++i)
                mixed[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
            out.pixels[(size_t) y * (size_t) width + (size_t) x] = pixelOf (mixed);
        }
    }

    return out;
}

Picture shifted (const Picture& p, int dx, int dy)
{
    Picture out { p.width, p.height, std::vector<std::uint32_t> (p.pixels.size()) };

    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            out.pixels[(size_t) y * (size_t) p.width + (size_t) x] = p.at (std::clamp (x - dx, 0, p.width - 1), std::clamp (y - dy, 0, p.height - 1));

    return out;
}

double meanDifference (const Picture& a, const Picture& b)
{
    // Pictures that cannot be compared get the largest possible mean, 255.
    if (! a.valid() || a.width != b.width || a.height != b.height)
        return 255.0;

    double sum = 0.0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (const auto shift : { 0, 8, 16 })
            sum += std::abs ((int) ((a.pixels[i] >> shift) & 0xff) - (int) ((b.pixels[i] >> shift) & 0xff));

    // The result is the mean absolute difference per colour channel, from 0 for identical pictures
    // up to 255.
    return sum / (3.0 * (double) a.pixels.size());
}

PhaseDetail detailByPhase (const Picture& p, Area a, int period)
{
    std::vector<int> alongRows ((size_t) period, 0), alongColumns ((size_t) period, 0);

    // Visible edges between horizontal neighbours are counted by x modulo period, and between
    // vertical neighbours by y modulo period. A picture enlarged by repeating to twice its size
    // can differ only between an odd x and x + 1, so phase 0 counts none and least is 0.
    for (int y = a.y; y < a.y + a.h && y + 1 < p.height; ++y)
    {
        for (int x = a.x; x < a.x + a.w && x + 1 < p.width; ++x)
        {
            if (largestChannelDifference (p.at (x, y), p.at (x + 1, y)) > visibleDifference)
                ++alongRows[(size_t) (x % period)];
            if (largestChannelDifference (p.at (x, y), p.at (x, y + 1)) > visibleDifference)
                ++alongColumns[(size_t) (y % period)];
        }
    }

    // Starting from an actual count lets least and most be taken over the counts of both
    // directions.
    PhaseDetail detail { alongRows[0], alongRows[0] };
    for (const auto& counts : { alongRows, alongColumns })
    {
        detail.least = std::min (detail.least, *std::min_element (counts.begin(), counts.end()));
        detail.most = std::max (detail.most, *std::max_element (counts.begin(), counts.end()));
    }

    return detail;
}

int sharpSteps (const Picture& p, Area a)
{
    int darkest = 255, brightest = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x)
        {
            darkest = std::min (darkest, green (p.at (x, y)));
            brightest = std::max (brightest, green (p.at (x, y)));
        }

    // The threshold is three quarters of the green range in the area: with darkest 20 and
    // brightest 220, a neighbour pair counts as a step from 150 levels apart.
    const int threshold = (brightest - darkest) * 3 / 4;
    int steps = 0;

    for (int y = a.y; y < a.y + a.h - 1; ++y)
        for (int x = a.x; x < a.x + a.w - 1; ++x)
        {
            steps += std::abs (green (p.at (x, y)) - green (p.at (x + 1, y))) >= threshold ? 1 : 0;
            steps += std::abs (green (p.at (x, y)) - green (p.at (x, y + 1))) >= threshold ? 1 : 0;
        }

    // A flat area has threshold 0, which every pair would meet, so it reports no steps.
    return threshold > 0 ? steps : 0;
}
}
