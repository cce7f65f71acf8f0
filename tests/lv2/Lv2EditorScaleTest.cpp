#include "EditorPicture.h"
#include "EditorScaleChecks.h"
#include "Lv2Plugin.h"
#include "Lv2UiHost.h"
#include "PngFile.h"
#include "SanitizerAllowance.h"
#include "ScaledPicture.h"
#include "Vst3AttachedView.h"
#include "X11Probe.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <iostream>
#include <limits>
#include <optional>
#include <utility>

// An LV2 host on a HiDPI screen gives the UI the screen's scale as the ui:scaleFactor option when
// it makes the UI, and may give a new one later through the UI's options interface. The editor
// must then take its layout's size at that scale, as the VST3 editor does at the same content
// scale, tell the host that size and draw itself at that scale, not as its 620 x 400 picture
// enlarged.
namespace Steinberg
{
DEF_CLASS_IID (IPlugViewContentScaleSupport)
}

namespace
{
using namespace std::chrono_literals;
using EditorPicture::editorHeight;
using EditorPicture::editorWidth;
using ScaledPicture::Picture;

constexpr auto patience = 3000ms * sanitizer_allowance::timeFactor;

using Size = Lv2UiHost::Size;

// One block of silence on a thread of its own, as a host's audio thread runs it.
void runBlock (Lv2Plugin& plugin)
{
    std::async (std::launch::async, [&plugin]
    {
        std::vector<float> left (256, 0.0f), right (256, 0.0f);
        plugin.process (left, right);
    }).get();
}

// The host's window, made at the editor's size at 1 before the UI says what it needs, with the
// plug-in's UI in it, resized whenever the UI asks.
struct ShownEditor
{
    explicit ShownEditor (Lv2Plugin& plugin, Lv2UiHost::Offer offer = {})
        : window (editorWidth, editorHeight),
          ui (plugin.instance(), reinterpret_cast<std::uintptr_t> (window.nativeHandle()),
              [this] (Size size) { window.resize (size.width, size.height); }, offer),
          resizeOffered (offer.resize)
    {
    }

    Size windowSize() const { return { window.width, window.height }; }

    // The UI's own window as the X server has it; 0 x 0 when it has none.
    Size widgetSize() const
    {
        const auto g = X11Probe().geometry (ui.widget());
        return g.has_value() ? Size { g->width, g->height } : Size {};
    }

    // Idles until the UI's window is shown at this size; false when it never is.
    bool idleUntilWidgetIs (Size size)
    {
        X11Probe probe;
        return ui.idleUntil ([&]
        {
            const auto g = probe.geometry (ui.widget());
            return g.has_value() && g->viewable && g->width == size.width && g->height == size.height;
        }, patience);
    }

    // The window's picture once it has stayed the same for a few frames, the pointer away from
    // it; empty if it never settles.
    Picture settled()
    {
        X11Probe().moveTo (reinterpret_cast<std::uintptr_t> (window.nativeHandle()), window.width + 50, window.height + 50);
        auto pixels = EditorPicture::settle ([&] { return window.capture(); }, [&] (std::chrono::milliseconds d) { ui.idleFor (d); },
                                             2 * patience);
        return { window.width, window.height, std::move (pixels) };
    }

    X11HostWindow window;
    Lv2UiHost ui;
    bool resizeOffered;
};

// The LV2 editor of a fresh instance that had one block of silence, given no scale.
const Picture& pictureAtOne()
{
    static const auto picture = []
    {
        Lv2Plugin plugin;
        runBlock (plugin);
        ShownEditor editor (plugin);
        return editor.settled();
    }();
    return picture;
}

// The size the VST3 editor asks its host for at this content scale.
Size vst3SizeAt (double scale)
{
    Vst3Plugin plugin;
    Vst3AttachedView open (plugin);
    Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling (open.view);
    Steinberg::ViewRect size {};

    if (! scaling || scaling->setContentScaleFactor ((float) scale) != Steinberg::kResultTrue
        || open.view->getSize (&size) != Steinberg::kResultTrue)
        return {};

    return { size.getWidth(), size.getHeight() };
}

// The VST3 editor's picture at this content scale, given before the host makes its window.
Picture vst3PictureAt (double scale)
{
    Vst3Plugin plugin;
    std::vector<float> left (256, 0.0f), right (256, 0.0f);
    if (plugin.startProcessing (48000.0, 512) != Steinberg::kResultOk || plugin.process (left, right) != Steinberg::kResultOk)
        return {};

    // The host's window outlives the view: closing the view unregisters it from the window's run loop.
    std::optional<X11HostWindow> window;
    Vst3AttachedView open (plugin);
    Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling (open.view);
    Steinberg::ViewRect size {};
    if (! scaling || scaling->setContentScaleFactor ((float) scale) != Steinberg::kResultTrue
        || open.view->getSize (&size) != Steinberg::kResultTrue)
        return {};

    window.emplace (size.getWidth(), size.getHeight());
    open.view->setFrame (&*window);
    if (! open.attach (*window))
        return {};

    X11Probe().moveTo (reinterpret_cast<std::uintptr_t> (window->nativeHandle()), window->width + 50, window->height + 50);
    auto pixels = EditorPicture::settle ([&] { return window->capture(); }, [&] (std::chrono::milliseconds d) { window->runFor (d); },
                                         2 * patience);
    return { window->width, window->height, std::move (pixels) };
}

// Pixels of two pictures of one size that differ beyond what repainting explains; all of them
// when the sizes differ or either is missing.
int differingPixels (const Picture& a, const Picture& b)
{
    if (! a.valid() || a.width != b.width || a.height != b.height)
        return std::max (a.width * a.height, b.width * b.height);

    return (int) std::count_if (a.pixels.begin(), a.pixels.end(), [&, i = std::size_t { 0 }] (std::uint32_t pixel) mutable
    { return EditorPicture::channelDifference (pixel, b.pixels[i++]) > EditorPicture::repaintTolerance; });
}

// The editor shown at a scale: as large as the host's window, the UI's window and the last size
// it asked for, and its picture the editor at 1 drawn at that scale.
void expectShownAt (ShownEditor& editor, double scale, Size expected)
{
    if (editor.resizeOffered)
    {
        ASSERT_FALSE (editor.ui.resizeRequests().empty()) << "the UI never told the host a size through ui:resize";
        EXPECT_EQ (editor.ui.resizeRequests().back(), expected) << "the last size the UI asked the host for";
    }

    EXPECT_TRUE (editor.idleUntilWidgetIs (expected)) << "the UI's window is " << editor.widgetSize();

    // A host without ui:resize learns the size from the UI's window.
    if (! editor.resizeOffered)
    {
        const auto widget = editor.widgetSize();
        editor.window.resize (widget.width, widget.height);
    }

    EXPECT_EQ (editor.windowSize(), expected) << "the host's window";

    const auto& atOne = pictureAtOne();
    ASSERT_TRUE (atOne.valid()) << "the editor's picture at 1 never settled";
    const auto picture = editor.settled();
    ASSERT_TRUE (picture.valid()) << "the editor's picture never settled";
    ASSERT_EQ ((Size { picture.width, picture.height }), expected);

    if (scale == 1.0)
    {
        EXPECT_TRUE (EditorPicture::same (picture.pixels, atOne.pixels)) << "at 1 the editor does not look as it does given no scale";
        return;
    }

    if (scale == 2.0)
    {
        EXPECT_TRUE (writePng (DODIZU_LV2_SCALED_SCREENSHOT_PATH, picture.width, picture.height, picture.pixels));
    }

    EXPECT_TRUE (EditorScaleChecks::linesUpWith (picture, atOne));
    EXPECT_TRUE (EditorScaleChecks::drawnAtScale (picture, atOne, scale));

    // The same checks tell the editor at 1 enlarged to this size from it.
    EXPECT_FALSE (EditorScaleChecks::drawnAtScale (ScaledPicture::enlargeByRepeating (atOne, expected.width, expected.height), atOne, scale))
        << "the checks take the editor at 1 with its pixels repeated for the editor drawn at " << scale;
    EXPECT_FALSE (EditorScaleChecks::drawnAtScale (ScaledPicture::enlargeByInterpolating (atOne, expected.width, expected.height), atOne, scale))
        << "the checks take the editor at 1 interpolated for the editor drawn at " << scale;
}

struct ScaleCase
{
    float scale;
    Size size;
};

// The editor's size at the scales hosts give: the 620 x 400 editor times the scale, rounded up
// to whole pixels where it falls between them (at 4/3 the VST3 editor asks for 827 x 534).
const ScaleCase scaleCases[] {
    { 1.0f, { 620, 400 } },
    { 1.25f, { 775, 500 } },
    { 4.0f / 3.0f, { 827, 534 } },
    { 1.5f, { 930, 600 } },
    { 2.0f, { 1240, 800 } },
};
}

TEST (Lv2EditorScale, TheScaleGivenAtInstantiationSizesAndDrawsTheEditorAtThatScale)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    for (const auto& c : scaleCases)
    {
        SCOPED_TRACE ("ui:scaleFactor " + std::to_string (c.scale) + " at instantiation");
        std::cout << "ui:scaleFactor " << c.scale << " at instantiation" << std::endl;
        EXPECT_EQ (vst3SizeAt (c.scale), c.size) << "the VST3 editor at the same content scale";

        Lv2Plugin plugin;
        runBlock (plugin);
        ShownEditor editor (plugin, { c.scale });

        // A host makes its window at each size the UI asks for: none at the wrong scale.
        for (const auto& size : editor.ui.resizeRequests())
            EXPECT_EQ (size, c.size) << "the UI asked the host for " << size;

        expectShownAt (editor, c.scale, c.size);
        EXPECT_EQ (editor.ui.scaleFactor(), c.scale) << "the scale the UI's options interface reports";

        // Pixel for pixel the VST3 editor at the same content scale.
        const auto lv2 = editor.settled();
        const auto vst3 = vst3PictureAt (c.scale);
        ASSERT_TRUE (vst3.valid()) << "the VST3 editor's picture never settled";
        EXPECT_EQ (differingPixels (lv2, vst3), 0) << "pixels where the LV2 editor differs from the VST3 editor at " << c.scale;
    }
}

// Hosts that follow their window to another screen give the new scale through the UI's options
// interface; some gave one at instantiation, some none.
TEST (Lv2EditorScale, ANewScaleFromTheHostResizesAndRedrawsTheEditor)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    for (const auto& given : { std::optional<float> {}, std::optional<float> { 1.0f } })
    {
        SCOPED_TRACE (given.has_value() ? "ui:scaleFactor 1 at instantiation" : "no ui:scaleFactor at instantiation");
        Lv2Plugin plugin;
        runBlock (plugin);
        ShownEditor editor (plugin, { given });

        // What a host reads in the UI's description before it offers the option or calls set.
        const auto& supported = editor.ui.supportedOptions();
        EXPECT_NE (std::find (supported.begin(), supported.end(), LV2_UI__scaleFactor), supported.end())
            << "the UI's description does not list ui:scaleFactor among its supported options";
        ASSERT_TRUE (editor.ui.offersOptionsInterface()) << "the UI declares no options interface";

        expectShownAt (editor, 1.0, { 620, 400 });

        for (const auto& c : { ScaleCase { 2.0f, { 1240, 800 } }, ScaleCase { 4.0f / 3.0f, { 827, 534 } }, ScaleCase { 1.0f, { 620, 400 } } })
        {
            SCOPED_TRACE ("then ui:scaleFactor " + std::to_string (c.scale) + " through the options interface");
            std::cout << "ui:scaleFactor " << c.scale << " through the options interface" << std::endl;
            EXPECT_EQ (editor.ui.setScaleFactor (c.scale), std::optional<std::uint32_t> { LV2_OPTIONS_SUCCESS });
            expectShownAt (editor, c.scale, c.size);
            EXPECT_EQ (editor.ui.scaleFactor(), c.scale);
        }
    }
}

// A host that gives no ui:resize feature (the UI's description does not ask for one) makes its
// window as large as the UI's own.
TEST (Lv2EditorScale, AHostWithoutResizeGetsTheUisWindowAtTheScale)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    for (const auto& c : { ScaleCase { 1.0f, { 620, 400 } }, ScaleCase { 2.0f, { 1240, 800 } } })
    {
        SCOPED_TRACE ("ui:scaleFactor " + std::to_string (c.scale) + " at instantiation, no ui:resize");
        Lv2Plugin plugin;
        runBlock (plugin);
        ShownEditor editor (plugin, { c.scale, false });
        expectShownAt (editor, c.scale, c.size);

        if (editor.ui.offersOptionsInterface())
        {
            const auto back = c.scale == 1.0f ? ScaleCase { 1.5f, { 930, 600 } } : ScaleCase { 1.0f, { 620, 400 } };
            SCOPED_TRACE ("then ui:scaleFactor " + std::to_string (back.scale) + " through the options interface");
            EXPECT_EQ (editor.ui.setScaleFactor (back.scale), std::optional<std::uint32_t> { LV2_OPTIONS_SUCCESS });
            expectShownAt (editor, back.scale, back.size);
        }
    }
}

// Hosts have given the UI a scale of 0 (unknown) and stranger values. None may break the editor:
// it is shown and drawn at a scale it can be drawn at.
TEST (Lv2EditorScale, AnAbsurdScaleLeavesTheEditorUsable)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    const auto nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();

    struct AbsurdCase
    {
        const char* what;
        float scale;
        Size atInstantiation, afterTwo;
    };

    const AbsurdCase cases[] {
        { "0", 0.0f, { 620, 400 }, { 620, 400 } },
        { "-2", -2.0f, { 620, 400 }, { 620, 400 } },
        { "0.1", 0.1f, { 620, 400 }, { 620, 400 } },
        { "NaN", nan, { 620, 400 }, { 1240, 800 } },
        { "infinity", infinity, { 2480, 1600 }, { 2480, 1600 } },
        { "-infinity", -infinity, { 620, 400 }, { 620, 400 } },
        { "1e9", 1.0e9f, { 2480, 1600 }, { 2480, 1600 } },
        { "5", 5.0f, { 2480, 1600 }, { 2480, 1600 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("ui:scaleFactor ") + c.what);
        std::cout << "ui:scaleFactor " << c.what << std::endl;
        Lv2Plugin plugin;
        runBlock (plugin);

        {
            SCOPED_TRACE ("at instantiation");
            ShownEditor editor (plugin, { c.scale });
            EXPECT_TRUE (editor.idleUntilWidgetIs (c.atInstantiation)) << "the UI's window is " << editor.widgetSize();
            EXPECT_EQ (editor.windowSize(), c.atInstantiation);
            EXPECT_TRUE (EditorPicture::painted (editor.settled().pixels)) << "the editor was never drawn";
        }

        {
            SCOPED_TRACE ("through the options interface after 2");
            ShownEditor editor (plugin, { 2.0f });
            ASSERT_TRUE (editor.idleUntilWidgetIs ({ 1240, 800 }));
            editor.ui.setScaleFactor (c.scale);
            EXPECT_TRUE (editor.idleUntilWidgetIs (c.afterTwo)) << "the UI's window is " << editor.widgetSize();
            EXPECT_EQ (editor.windowSize(), c.afterTwo);
            EXPECT_TRUE (EditorPicture::painted (editor.settled().pixels)) << "the editor was never drawn";
        }
    }
}
