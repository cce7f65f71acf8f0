/*
 * Shows the editor in a real X11 window while paced audio plays a tone through the plug-in. The
 * first test checks that the editor registers with the host's run loop, draws its background and
 * moving meters, and unregisters once it is closed. The second test opens and closes the editor
 * twenty times on one instance and checks that audio keeps flowing without failures.
 */
#include "PacedAudio.h"
#include "PngFile.h"
#include "Vst3AttachedView.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace Steinberg;

namespace
{
constexpr Vst::ParamID programID = 1886548852; // 'prst'
}

TEST (Vst3EditorWindow, ShowsTheEditorInARealWindowWhileAudioRuns)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    Vst3Plugin plugin;
    // Processing starts before the editor opens, so audio runs for the whole time the editor is
    // shown.
    ASSERT_EQ (plugin.startProcessing (48000.0, 512), kResultOk);
    plugin.controller->setParamNormalized (programID, 0.25); // Wide Master
    PacedAudio audio (plugin, PacedAudio::Signal::tone);

    X11HostWindow window (620, 400);
    {
        Vst3AttachedView editor (plugin, window);
        ASSERT_NE (editor.view, nullptr);
        ASSERT_TRUE (editor.attached);
        EXPECT_GT (window.registeredHandlers(), 0) << "the plug-in should service its GUI through the host's run loop";

        // 1200 ms is far more than the 20 blocks need: 20 × 512 samples at 48 kHz is about 213 ms.
        window.runFor (std::chrono::milliseconds (1200));
        EXPECT_GT (audio.blocks(), 20);
        EXPECT_EQ (audio.failures(), 0);

        const auto pixels = window.capture();
        ASSERT_EQ (pixels.size(), 620u * 400u);
        ASSERT_TRUE (writePng (DODIZU_SCREENSHOT_PATH, 620, 400, pixels));

        // The editor's own background shows in a corner, and its meters are moving: somewhere in the
        // level meters' column there is the amber of the output bar.
        EXPECT_EQ (pixels[(size_t) 397 * 620 + 3], 0xff0c0c0eu);
        int amber = 0;
        // Scans column 582 from row 100 to row 359; more than 10 matching pixels are required.
        for (int y = 100; y < 360; ++y)
            amber += pixels[(size_t) y * 620 + 582] == 0xffe8b24cu ? 1 : 0;
        EXPECT_GT (amber, 10);
    }
    // The editor has left scope here, so every handler it registered must be gone.
    EXPECT_EQ (window.registeredHandlers(), 0);
    std::cout << "X errors reported to the host: " << X11HostWindow::errorsReported() << std::endl;
}

TEST (Vst3EditorWindow, OpensAndClosesTwentyTimesWithAudioRunning)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    Vst3Plugin plugin;
    ASSERT_EQ (plugin.startProcessing (48000.0, 512), kResultOk);
    PacedAudio audio (plugin, PacedAudio::Signal::tone);
    X11HostWindow window (620, 400);

    for (int i = 0; i < 20; ++i)
    {
        // Built and destroyed once per pass, so each iteration is one open and one close.
        Vst3AttachedView editor (plugin, window);
        ASSERT_NE (editor.view, nullptr) << "opening " << i;
        ASSERT_TRUE (editor.attached) << "opening " << i;
        window.runFor (std::chrono::milliseconds (60));
    }

    // Gives the run loop 100 ms after the last close before the handlers are counted.
    window.runFor (std::chrono::milliseconds (100));
    EXPECT_EQ (window.registeredHandlers(), 0);
    EXPECT_GT (audio.blocks(), 20);
    EXPECT_EQ (audio.failures(), 0);
}
