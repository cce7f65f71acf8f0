#include "EditorPicture.h"
#include "EditorScaleChecks.h"
#include "PngFile.h"
#include "ScaledPicture.h"
#include "Vst3AttachedView.h"
#include "X11Probe.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

// A host on a HiDPI screen tells the editor its content scale (IPlugViewContentScaleSupport): the
// editor must take the size of its layout at that scale, ask the host's frame for it, and draw
// itself at that scale, not as its 620 x 400 picture enlarged.
namespace Steinberg
{
DEF_CLASS_IID (IPlugViewContentScaleSupport)
}

namespace
{
using namespace std::chrono_literals;
using namespace Steinberg;

constexpr auto patience = 3000ms;

ScaledPicture::Picture settledPicture (X11HostWindow& window)
{
    X11Probe().moveTo (reinterpret_cast<std::uintptr_t> (window.nativeHandle()), window.width + 50, window.height + 50);
    auto pixels = EditorPicture::settle ([&] { return window.capture(); }, [&] (std::chrono::milliseconds d) { window.runFor (d); },
                                         2 * patience);
    return { window.width, window.height, std::move (pixels) };
}

// The editor of a fresh instance at the scale of 1.
const ScaledPicture::Picture& pictureAtOne()
{
    static const auto picture = []
    {
        Vst3Plugin plugin;
        X11HostWindow window (EditorPicture::editorWidth, EditorPicture::editorHeight);
        Vst3AttachedView view (plugin, window);
        return settledPicture (window);
    }();
    return picture;
}

// Drawn at the scale, not the editor at 1 enlarged.
testing::AssertionResult drawnAtScale (const ScaledPicture::Picture& p, double scale)
{
    return EditorScaleChecks::drawnAtScale (p, pictureAtOne(), scale);
}

// When the host gives the scale: before its window exists (it then asks getSize for the
// window's size), the same after having asked the size once already, with its frame set but
// before attaching, or with the editor already shown.
enum class When { beforeTheFrame, beforeTheFrameOnceSized, beforeAttaching, whileShown };

const char* nameOf (When when)
{
    switch (when)
    {
        case When::beforeTheFrame: return "before the frame is set";
        case When::beforeTheFrameOnceSized: return "before the frame is set, the size asked before";
        case When::beforeAttaching: return "before attaching";
        case When::whileShown: return "while shown";
    }
    return "";
}

ViewRect sizeOf (IPlugView& view)
{
    ViewRect size {};
    EXPECT_EQ (view.getSize (&size), kResultTrue);
    return size;
}

std::pair<int, int> dimensions (const ViewRect& r) { return { r.getWidth(), r.getHeight() }; }

// One host's way through a scale and back to 1, on a fresh instance.
void showAtScale (double scale, When when)
{
    SCOPED_TRACE ("scale " + std::to_string (scale) + " given " + nameOf (when));
    std::cout << "scale " << scale << " given " << nameOf (when) << std::endl;
    const auto& atOne = pictureAtOne();
    ASSERT_TRUE (atOne.valid()) << "the editor's picture never settled";
    const std::pair<int, int> sizeAtOne { EditorPicture::editorWidth, EditorPicture::editorHeight };
    const std::pair<int, int> scaledSize { (int) std::lround (sizeAtOne.first * scale), (int) std::lround (sizeAtOne.second * scale) };
    X11Probe probe;

    Vst3Plugin plugin;
    X11HostWindow window (sizeAtOne.first, sizeAtOne.second);
    Vst3AttachedView open (plugin);
    ASSERT_NE (open.view, nullptr);
    FUnknownPtr<IPlugViewContentScaleSupport> scaling (open.view);
    ASSERT_TRUE (scaling) << "the view does not take a content scale";

    switch (when)
    {
        case When::beforeTheFrame:
        case When::beforeTheFrameOnceSized:
            // The SDK asks for the new scale's size from getSize after this, whatever getSize
            // said before.
            if (when == When::beforeTheFrameOnceSized)
            {
                EXPECT_EQ (dimensions (sizeOf (*open.view)), sizeAtOne);
            }
            EXPECT_EQ (scaling->setContentScaleFactor ((float) scale), kResultTrue);
            EXPECT_EQ (dimensions (sizeOf (*open.view)), scaledSize) << "getSize before the frame is set";
            window.resize (sizeOf (*open.view).getWidth(), sizeOf (*open.view).getHeight());
            open.view->setFrame (&window);
            ASSERT_TRUE (open.attach (window));
            break;

        case When::beforeAttaching:
            open.view->setFrame (&window);
            EXPECT_EQ (scaling->setContentScaleFactor ((float) scale), kResultTrue);
            EXPECT_EQ (dimensions (sizeOf (*open.view)), scaledSize) << "getSize before attaching";
            ASSERT_TRUE (open.attach (window));
            break;

        case When::whileShown:
            open.view->setFrame (&window);
            ASSERT_TRUE (open.attach (window));
            window.runFor (200ms);
            EXPECT_EQ (scaling->setContentScaleFactor ((float) scale), kResultTrue);
            break;
    }

    window.runFor (200ms);
    EXPECT_EQ (dimensions (sizeOf (*open.view)), scaledSize);
    ASSERT_FALSE (window.resizeRequests().empty()) << "the plug-in never asked the host's frame for a size";
    EXPECT_EQ (dimensions (window.resizeRequests().back()), scaledSize) << "the last size the plug-in asked for";
    EXPECT_EQ ((std::pair { window.width, window.height }), scaledSize);

    const auto editorWindows = probe.children (reinterpret_cast<std::uintptr_t> (window.nativeHandle()));
    ASSERT_EQ (editorWindows.size(), 1u);
    const auto g = probe.geometry (editorWindows.front());
    ASSERT_TRUE (g.has_value());
    EXPECT_EQ ((std::pair { g->width, g->height }), scaledSize) << "the plug-in's own window";

    const auto picture = settledPicture (window);
    ASSERT_TRUE (picture.valid()) << "the scaled editor's picture never settled";
    if (scale == 2.0 && when == When::whileShown)
    {
        EXPECT_TRUE (writePng (DODIZU_SCALED_SCREENSHOT_PATH, picture.width, picture.height, picture.pixels));
    }

    // Shrunk back to 620 x 400 it lines up with the editor at 1 to the pixel.
    EXPECT_TRUE (EditorScaleChecks::linesUpWith (picture, atOne));

    EXPECT_TRUE (drawnAtScale (picture, scale));

    // Back to the scale of 1: the editor's own size and picture again.
    EXPECT_EQ (scaling->setContentScaleFactor (1.0f), kResultTrue);
    window.runFor (200ms);
    EXPECT_EQ (dimensions (sizeOf (*open.view)), sizeAtOne);
    EXPECT_EQ (dimensions (window.resizeRequests().back()), sizeAtOne);
    const auto back = settledPicture (window);
    ASSERT_TRUE (back.valid());
    EXPECT_EQ ((std::pair { back.width, back.height }), sizeAtOne);
    EXPECT_TRUE (EditorPicture::same (back.pixels, atOne.pixels)) << "back at 1 the editor does not look as it did";
}
}

TEST (Vst3EditorScale, TheChecksTellAnEnlargedBitmapFromAnEditorDrawnAtScale)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    const auto& atOne = pictureAtOne();
    ASSERT_TRUE (atOne.valid()) << "the editor's picture never settled";

    // The editor at 1 enlarged both ways must fail the check the scaled editor has to pass.
    for (const auto scale : { 1.5, 2.0 })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        const int w = (int) std::lround (EditorPicture::editorWidth * scale), h = (int) std::lround (EditorPicture::editorHeight * scale);
        EXPECT_FALSE (drawnAtScale (ScaledPicture::enlargeByRepeating (atOne, w, h), scale));
        EXPECT_FALSE (drawnAtScale (ScaledPicture::enlargeByInterpolating (atOne, w, h), scale));
    }
}

TEST (Vst3EditorScale, TheHostsContentScaleSizesAndDrawsTheEditorAtThatScale)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    for (const auto scale : { 1.5, 2.0 })
        for (const auto when : { When::beforeAttaching, When::whileShown })
            showAtScale (scale, when);
}

// Hosts commonly ask the view's size to make their window before they know the screen's scale,
// and give the scale before they set the frame. The editor's window is then made at the size of
// the scale of 1 and resized as it is attached.
TEST (Vst3EditorScale, AScaleGivenBeforeTheFrameSizesAndDrawsTheEditorAtThatScale)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    for (const auto scale : { 1.5, 2.0 })
        for (const auto when : { When::beforeTheFrame, When::beforeTheFrameOnceSized })
            showAtScale (scale, when);
}

// A host's content scale outside what the editor is drawn at is held at the nearer end (1 or 4),
// and a NaN leaves the scale as it was: none empties, mirrors or overflows the editor's size.
TEST (Vst3EditorScale, AnAbsurdScaleIsHeldToWhatTheEditorIsDrawnAt)
{
    const std::pair<int, int> atOne { EditorPicture::editorWidth, EditorPicture::editorHeight }, atFour { 2480, 1600 };
    const std::pair<float, std::pair<int, int>> cases[] {
        { 0.0f, atOne }, { -2.0f, atOne }, { 0.1f, atOne }, { std::numeric_limits<float>::quiet_NaN(), atOne },
        { std::numeric_limits<float>::infinity(), atFour }, { 1.0e9f, atFour }, { 5.0f, atFour },
    };

    for (const auto& [scale, expected] : cases)
    {
        SCOPED_TRACE ("content scale " + std::to_string (scale));
        Vst3Plugin plugin;
        Vst3AttachedView open (plugin);
        ASSERT_NE (open.view, nullptr);
        FUnknownPtr<IPlugViewContentScaleSupport> scaling (open.view);
        ASSERT_TRUE (scaling);
        EXPECT_EQ (scaling->setContentScaleFactor (scale), kResultTrue);
        EXPECT_EQ (dimensions (sizeOf (*open.view)), expected);
    }
}
