#include "EditorPicture.h"
#include "HostEdits.h"
#include "Vst3EditorSession.h"

#include "plugin/ParamRanges.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

// A right click on a control asks the VST3 host for its context menu of that parameter (what
// hosts offer there: automation, MIDI learn, typing a value) and changes nothing by itself.
namespace
{
using namespace std::chrono_literals;
using namespace EditorPicture;
using Steinberg::Vst::ParamID;
using ContextMenus = RecordingComponentHandler::ContextMenus;

struct Target
{
    const char* name;
    int x, y; // in the editor, which fills the view from its corner
    ParamID id;
};

std::vector<Target> targets()
{
    const auto atDial = [] (const char* name, Region knob, const char* parameter)
    {
        const auto dial = knobDial (knob);
        return Target { name, dial.centreX(), dial.centreY(), vst3ParamID (parameter) };
    };

    return { atDial ("width knob", widthKnob, Params::width),
             atDial ("mono knob", monoKnob, Params::monoBelow),
             atDial ("balance knob", balanceKnob, Params::balance),
             Target { "bypass switch", bypassSwitch.centreX(), bypassSwitch.centreY(), vst3ParamID (Params::bypass) } };
}

std::map<ParamID, double> everyValue (Vst3EditorSession& session)
{
    std::map<ParamID, double> values;
    for (const auto* id : { Params::width, Params::monoBelow, Params::balance, Params::bypass })
        values[vst3ParamID (id)] = session.normalised (vst3ParamID (id));
    return values;
}

// What a right click on the target did that it should not have, beyond asking the host for a
// menu: empty when it did nothing else.
std::string sideEffects (Vst3EditorSession& session, const Target& target)
{
    const auto before = everyValue (session);
    session.handler.clear();
    session.pointer->click (target.x, target.y, X11Probe::right);
    session.pointer->pause (100ms);

    std::ostringstream problems;
    if (const auto edits = session.handler.edits(); ! edits.empty())
        problems << target.name << ": the host saw " << describe (edits) << "\n";
    for (const auto& [id, value] : everyValue (session))
        if (value != before.at (id))
            problems << target.name << ": parameter " << id << " went from " << before.at (id) << " to " << value << "\n";
    return problems.str();
}

// For hosts that hand out no menu: right-clicks every control, then a left click on the bypass
// switch to show the editor still answers, and ends the process with what went wrong on stderr.
// The process is a child of the test's: a plug-in that calls into a menu it was not given ends it
// with a signal, which the test reports instead of dying with it.
[[noreturn]] void rightClickEveryControlAndExit (ContextMenus menus)
{
    std::string problems;
    {
        Vst3EditorSession session (menus);

        for (const auto& target : targets())
        {
            problems += sideEffects (session, target);

            const auto requests = session.handler.menuRequests().size();
            if (menus == ContextMenus::unsupported && requests > 0)
                problems += std::string (target.name) + ": the plug-in called createContextMenu on a handler that does not offer IComponentHandler3\n";
            if (menus == ContextMenus::refused && requests > 1)
                problems += std::string (target.name) + ": the plug-in asked for a menu more than once\n";
        }

        const auto bypassID = vst3ParamID (Params::bypass);
        const auto bypassed = session.normalised (bypassID);
        session.pointer->click (bypassSwitch.centreX(), bypassSwitch.centreY());
        session.pointer->pause (100ms);
        if (session.normalised (bypassID) != 1.0 - bypassed)
            problems += "after the right clicks the bypass switch no longer answers a left click\n";
    }

    std::cerr << problems << std::flush;
    std::_Exit (problems.empty() ? 0 : 1);
}
}

TEST (Vst3EditorContextMenu, RightClickShowsTheHostsMenuForThatParameter)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Vst3EditorSession session;

    for (const auto& target : targets())
    {
        SCOPED_TRACE (target.name);
        const auto problems = sideEffects (session, target);
        EXPECT_EQ (problems, "") << "a right click should change nothing by itself";

        // Asked once, for this parameter, by the view the host made; shown where the pointer is.
        const auto requests = session.handler.menuRequests();
        EXPECT_EQ (requests.size(), 1u) << "the host should be asked for its context menu once";
        if (requests.size() == 1)
        {
            EXPECT_EQ (requests.front().view, session.view->view);
            EXPECT_TRUE (requests.front().namedParameter);
            EXPECT_EQ (requests.front().id, target.id);
        }

        const auto popups = session.handler.popups();
        EXPECT_EQ (popups.size(), 1u) << "the host's menu should be shown once";
        if (popups.size() == 1)
        {
            EXPECT_NEAR (popups.front().x, target.x, 2);
            EXPECT_NEAR (popups.front().y, target.y, 2);
        }

        // The host's menu belongs to the plug-in once handed over, and must be released by it.
        EXPECT_EQ (session.handler.menusHeld(), 0) << "the plug-in kept the host's menu";
    }
}

TEST (Vst3EditorContextMenu, AHostWithoutContextMenusIsLeftAlone)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (rightClickEveryControlAndExit (ContextMenus::unsupported), testing::ExitedWithCode (0), "");
}

TEST (Vst3EditorContextMenu, AHostThatAnswersWithNoMenuIsLeftAlone)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (rightClickEveryControlAndExit (ContextMenus::refused), testing::ExitedWithCode (0), "");
}

