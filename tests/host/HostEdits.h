#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The calls a VST3 controller makes on its host's component handler about parameters, in the
// order it made them, and what a host expects of them.
struct HostEdit
{
    enum Kind { begin, perform, end };

    Kind kind;
    Steinberg::Vst::ParamID id;
    double value; // what performEdit carried; 0 for the others

    bool operator== (const HostEdit& other) const { return kind == other.kind && id == other.id && value == other.value; }
};

using HostEdits = std::vector<HostEdit>;

// "begin 123, perform 123 = 0.5, end 123", for failure messages.
std::string describe (const HostEdits& edits);

// The values performEdit carried for this parameter, in order.
std::vector<double> performedValues (const HostEdits& edits, Steinberg::Vst::ParamID id);

// Exactly one gesture on this parameter and nothing else: beginEdit first, one performEdit or
// more, endEdit last.
testing::AssertionResult isOneGesture (const HostEdits& edits, Steinberg::Vst::ParamID id);

// What a host's automation recording relies on, per parameter: every performEdit inside a gesture,
// gestures never nested, none left open, and none without a value in it (an empty begin/end pair
// makes some hosts write an automation point or an undo step for nothing).
testing::AssertionResult gesturesAreWellFormed (const HostEdits& edits);

// Values strictly rising (or falling) from one performEdit to the next.
testing::AssertionResult isMonotonic (const std::vector<double>& values, bool rising);
