#include "HostEdits.h"

#include <map>
#include <sstream>

std::string describe (const HostEdits& edits)
{
    std::ostringstream text;
    text.precision (6);

    for (size_t i = 0; i < edits.size(); ++i)
    {
        const auto& e = edits[i];
        text << (i > 0 ? ", " : "") << (e.kind == HostEdit::begin ? "begin " : e.kind == HostEdit::end ? "end " : "perform ") << e.id;
        if (e.kind == HostEdit::perform)
            text << " = " << e.value;
    }

    return edits.empty() ? std::string ("nothing") : text.str();
}

std::vector<double> performedValues (const HostEdits& edits, Steinberg::Vst::ParamID id)
{
    std::vector<double> values;
    for (const auto& e : edits)
        if (e.kind == HostEdit::perform && e.id == id)
            values.push_back (e.value);
    return values;
}

testing::AssertionResult isOneGesture (const HostEdits& edits, Steinberg::Vst::ParamID id)
{
    const auto failure = [&] (const char* what) { return testing::AssertionFailure() << what << ": the host saw " << describe (edits); };

    if (edits.size() < 3)
        return failure ("fewer than a begin, a perform and an end");

    if (! (edits.front().kind == HostEdit::begin && edits.front().id == id))
        return failure ("the first call is not beginEdit of the parameter");

    if (! (edits.back().kind == HostEdit::end && edits.back().id == id))
        return failure ("the last call is not endEdit of the parameter");

    for (size_t i = 1; i + 1 < edits.size(); ++i)
        if (! (edits[i].kind == HostEdit::perform && edits[i].id == id))
            return failure ("between begin and end there is more than performEdit of the parameter");

    return testing::AssertionSuccess();
}

testing::AssertionResult gesturesAreWellFormed (const HostEdits& edits)
{
    struct Open
    {
        bool open = false;
        int performs = 0;
    };

    std::map<Steinberg::Vst::ParamID, Open> state;

    for (size_t i = 0; i < edits.size(); ++i)
    {
        const auto& e = edits[i];
        auto& s = state[e.id];
        const auto failure = [&] (const char* what)
        {
            return testing::AssertionFailure() << what << " (call " << i << " of " << edits.size() << ", parameter " << e.id
                                               << "): the host saw " << describe (edits);
        };

        switch (e.kind)
        {
            case HostEdit::begin:
                if (s.open)
                    return failure ("beginEdit inside a gesture already open");
                s = { true, 0 };
                break;

            case HostEdit::perform:
                if (! s.open)
                    return failure ("performEdit outside a gesture");
                ++s.performs;
                break;

            case HostEdit::end:
                if (! s.open)
                    return failure ("endEdit without a gesture open");
                if (s.performs == 0)
                    return failure ("a gesture that changed nothing");
                s.open = false;
                break;
        }
    }

    for (const auto& [id, s] : state)
        if (s.open)
            return testing::AssertionFailure() << "the gesture on " << id << " was never ended: the host saw " << describe (edits);

    return testing::AssertionSuccess();
}

testing::AssertionResult isMonotonic (const std::vector<double>& values, bool rising)
{
    for (size_t i = 1; i < values.size(); ++i)
        if (rising ? values[i] <= values[i - 1] : values[i] >= values[i - 1])
            return testing::AssertionFailure() << "value " << i << " (" << values[i] << ") does not " << (rising ? "rise" : "fall")
                                               << " from " << values[i - 1];

    return testing::AssertionSuccess();
}
