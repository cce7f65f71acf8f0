#pragma once

#include "ScaledPicture.h"

#include <gtest/gtest.h>

// What an editor shown at a host's scale must look like, whichever format gave it the scale: its
// picture at that scale set beside the same editor's picture at the scale of 1.
namespace EditorScaleChecks
{
// The title's text, and the width knob with its caption, arc and value box, at the scale of 1.
extern const ScaledPicture::Area title;
extern const ScaledPicture::Area widthKnob;

// The period of the pattern a bitmap enlarged by repeating pixels shows at this scale: the
// fewest pixels of the larger grid that hold a whole number of pixels of the smaller one.
int periodOf (double scale);

// Shrunk back to the picture at 1's size, it lines up with that picture to the pixel: closer to
// it than to the same picture one pixel off in any direction.
testing::AssertionResult linesUpWith (const ScaledPicture::Picture& picture, const ScaledPicture::Picture& atOne);

// Detail at every position of the larger grid (none of the copies repeating makes), and as many
// sharp steps as edges that are scale times as long make at the scale of 1 (which interpolating
// leaves none of); false with what was found otherwise.
testing::AssertionResult drawnAtScale (const ScaledPicture::Picture& picture, const ScaledPicture::Picture& atOne, double scale);
}
