#include "EditorScaleChecks.h"

#include "EditorPicture.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace EditorScaleChecks
{
const ScaledPicture::Area title { 20, 28, 200, 30 };
const ScaledPicture::Area widthKnob { EditorPicture::widthKnob.x, EditorPicture::widthKnob.y, EditorPicture::widthKnob.w,
                                      EditorPicture::widthKnob.h };

int periodOf (double scale)
{
    for (int period = 2; period < 64; ++period)
    {
        const auto source = period / scale;
        if (std::abs (source - std::round (source)) < 1e-6)
            return period;
    }

    return 64;
}

testing::AssertionResult linesUpWith (const ScaledPicture::Picture& picture, const ScaledPicture::Picture& atOne)
{
    const auto shrunk = ScaledPicture::shrink (picture, atOne.width, atOne.height);
    const auto aligned = ScaledPicture::meanDifference (shrunk, atOne);
    std::cout << "  shrunk to " << atOne.width << " x " << atOne.height << " it is " << aligned
              << " levels from the editor at 1 on average" << std::endl;

    for (const auto& [dx, dy] : { std::pair { 1, 0 }, std::pair { -1, 0 }, std::pair { 0, 1 }, std::pair { 0, -1 } })
    {
        const auto offBy = ScaledPicture::meanDifference (shrunk, ScaledPicture::shifted (atOne, dx, dy));
        if (! (2.0 * aligned < offBy))
            return testing::AssertionFailure() << "shrunk, it is " << aligned << " levels from the editor at 1, and " << offBy
                                               << " from it moved by " << dx << ", " << dy << ": it does not line up";
    }

    return testing::AssertionSuccess();
}

testing::AssertionResult drawnAtScale (const ScaledPicture::Picture& picture, const ScaledPicture::Picture& atOne, double scale)
{
    for (const auto& [name, area] : { std::pair { "title", title }, std::pair { "width knob", widthKnob } })
    {
        const auto inPicture = ScaledPicture::scaled (area, scale);
        const auto detail = ScaledPicture::detailByPhase (picture, inPicture, periodOf (scale));
        const auto steps = ScaledPicture::sharpSteps (picture, inPicture);
        const auto stepsAtOne = ScaledPicture::sharpSteps (atOne, area);
        std::cout << "  " << name << " at " << scale << ": detail by phase " << detail.least << " to " << detail.most
                  << ", sharp steps " << steps << " (" << stepsAtOne << " at 1)" << std::endl;

        if (detail.least * 3 < detail.most)
            return testing::AssertionFailure() << "the " << name << " has little detail at some positions of the grid (" << detail.least
                                               << " against " << detail.most << "): it looks enlarged by repeating pixels";
        if (steps * 2 < scale * stepsAtOne)
            return testing::AssertionFailure() << "the " << name << " has " << steps << " sharp steps, where drawn at its scale it would have about "
                                               << scale * stepsAtOne << ": it looks enlarged by interpolation";
    }

    return testing::AssertionSuccess();
}
}
