#include "EditorPicture.h"

#include <algorithm>
#include <cstdlib>

namespace EditorPicture
{
std::uint32_t at (const Picture& p, int x, int y)
{
    return p[(size_t) y * editorWidth + (size_t) x];
}

int channelDifference (std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (const auto shift : { 0, 8, 16 })
        largest = std::max (largest, std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)));
    return largest;
}

int differingPixels (const Picture& a, const Picture& b, const std::function<bool (int, int)>& counts)
{
    // A picture that could not be taken differs everywhere.
    if (a.size() != (size_t) editorWidth * editorHeight || b.size() != a.size())
        return editorWidth * editorHeight;

    int count = 0;
    for (int y = 0; y < editorHeight; ++y)
        for (int x = 0; x < editorWidth; ++x)
            if (counts (x, y) && channelDifference (at (a, x, y), at (b, x, y)) > repaintTolerance)
                ++count;

    return count;
}

std::function<bool (int, int)> everywhere() { return [] (int, int) { return true; }; }
std::function<bool (int, int)> inside (Region r) { return [r] (int x, int y) { return r.contains (x, y); }; }
std::function<bool (int, int)> outside (Region r) { return [r] (int x, int y) { return ! r.contains (x, y); }; }

bool same (const Picture& a, const Picture& b)
{
    return differingPixels (a, b, everywhere()) == 0;
}

int pixelsOfColour (const Picture& p, Region r, std::uint32_t colour)
{
    int count = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            count += at (p, x, y) == colour ? 1 : 0;
    return count;
}

bool painted (const Picture& p)
{
    return std::any_of (p.begin(), p.end(), [&] (std::uint32_t pixel) { return pixel != p.front(); });
}

Picture settle (const std::function<Picture()>& capture, const std::function<void (std::chrono::milliseconds)>& advance,
                std::chrono::milliseconds within)
{
    constexpr std::chrono::milliseconds frame { 80 };
    Picture previous;
    int unchanged = 0;

    for (auto waited = std::chrono::milliseconds (0); waited < within; waited += frame)
    {
        advance (frame);
        auto picture = capture();

        // A window the editor has not painted yet is steady too. Compared pixel by pixel, so
        // that a window of any size settles.
        const auto steady = picture.size() == previous.size()
                            && std::equal (picture.begin(), picture.end(), previous.begin(),
                                           [] (std::uint32_t a, std::uint32_t b) { return channelDifference (a, b) <= repaintTolerance; });
        unchanged = painted (picture) && steady ? unchanged + 1 : 0;
        previous = std::move (picture);

        if (unchanged == 3)
            return previous;
    }

    return {};
}
}
