#pragma once

// A small editor for widget tests: a plug-in editor window on a test peer,
// driven by synthetic mouse and key events through JUCE's own dispatch
// (ComponentPeer::handleMouseEvent into MouseInputSource, handleKeyPress with
// its Tab traversal), with the editor's frame protocol and the raster
// compositor for pictures.
//
// The peer stands in for the X11 window: every test process of a parallel
// ctest run shares one display and its single input focus, so a real window's
// focus could be taken by another test at any moment. This peer is always
// focused and draws nothing; all events still take JUCE's real paths.

#include "../drawing/TextFontInstall.h"
#include "support/NullProcessor.h"
#include "support/XErrors.h"

#include "framework/controls/XQVFocusRingParent.h"
#include "framework/controls/XQVModalViewer.h"
#include "framework/drawing/XQVLookAndFeel.h"
#include "framework/drawing/XQVLookAndFeelWrapper.h"
#include "framework/drawing/XQVRasterCompose.h"
#include "framework/drawing/XQVThemeColours.h"
#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkSurface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

namespace corvane::test
{

class TestPeer final : public juce::ComponentPeer
{
public:
    TestPeer (juce::Component& c, int flags) : ComponentPeer (c, flags), bounds (c.getBounds())
    {
        // A real window that is never mapped: what the cursor calls are sent to.
        ignoreXErrors();
        standIn.setSize (1, 1);
        standIn.addToDesktop (0);
    }

    ~TestPeer() override { standIn.removeFromDesktop(); }

    void* getNativeHandle() const override { return standIn.getPeer() != nullptr ? standIn.getPeer()->getNativeHandle() : nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& b, bool) override
    {
        bounds = b;
        handleMovedOrResized();
    }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

private:
    juce::Rectangle<int> bounds;
    juce::Component standIn;
};

/** Light (0) or dark (1) colours in the shared look and feel. */
inline void applyTheme (juce::XQVLookAndFeel& laf, int theme)
{
    laf.theme = theme;
    laf.palette.setMany (juce::themeColours (theme));
    laf.applyPalette();
}

/** A processor that does nothing, so the widgets sit in a real plug-in editor. */
struct NullProcessorHolder
{
    NullProcessor processor;
};

/** The editor: widgets go into it with add(); the focus-ring overlay and the
    modal viewer (hidden) lie above them, as in the product's editor. */
class WidgetEditor final : private NullProcessorHolder, public juce::AudioProcessorEditor
{
public:
    WidgetEditor (int w, int h) : AudioProcessorEditor (NullProcessorHolder::processor)
    {
        installTestFonts();
        setWantsKeyboardFocus (true);
        setSize (w, h);
        ringParent = std::make_shared<juce::XQVFocusRingParent>();
        modal = std::make_shared<juce::XQVModalViewer>();
        modal->setBounds (getLocalBounds());
        modal->getDismissButton()->setBounds (w - 32, 4, 28, 28);
        addAndMakeVisible (*ringParent);
        addChildComponent (*modal);
        addToDesktop (0);
        setVisible (true);
    }

    ~WidgetEditor() override
    {
        removeFromDesktop();
        removeAllChildren();
    }

    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new TestPeer (*this, flags); }

    /** Adds a widget below the overlays. */
    void add (std::shared_ptr<juce::Component> c, juce::Rectangle<int> bounds)
    {
        c->setBounds (bounds);
        owned.push_back (c);
        addAndMakeVisible (*c, getIndexOfChildComponent (ringParent.get()));
    }

    /** As the product's editor shows a form: take the old one down, backdrop,
        settings, the form, then the viewer with the keyboard focus. */
    void showModal (std::shared_ptr<juce::XQVComponent> form, const juce::XQVModalViewer::ModalSettings& settings, float backdrop)
    {
        modal->clearContent();
        modal->setBackdropAlpha (backdrop);
        modal->applySettings (settings);
        modal->showContent (std::move (form));
        modal->setBounds (getLocalBounds());
        modal->getDismissButton()->setBounds (getWidth() - 32, 4, 28, 28);
        modal->setVisible (true);
        modal->shown = true;
        modal->grabKeyboardFocus();
    }

    void hideModal()
    {
        modal->clearContent();
        modal->shown = false;
        modal->setVisible (false);
    }

    /** One editor frame: the timer's half (focus ring, every widget's update), then
        the render thread's half (the focused ring's copy). */
    void frame()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ringParent->setFocusedComponent (focused != nullptr && isParentOf (focused) ? focused : nullptr);
        for (auto* child : getChildren())
            if (auto* widget = dynamic_cast<juce::XQVComponent*> (child))
                widget->updateFrame (false);

        const auto ring = ringParent->getFocusedRing();
        ringParent->updateFocusRing (ring != nullptr ? juce::XQVFocusRing::Data (*ring) : juce::XQVFocusRing::Data());
    }

    /** The frame as the raster compositor draws it, at a display scale. */
    juce::Image render (float scale)
    {
        const int w = (int) std::ceil ((float) getWidth() * scale), h = (int) std::ceil ((float) getHeight() * scale);
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Image::BitmapData bits (image, juce::Image::BitmapData::readWrite);
        auto surface = SkSurface::MakeRasterDirect (SkImageInfo::Make (w, h, kBGRA_8888_SkColorType, kPremul_SkAlphaType),
                                                    bits.data, (size_t) bits.lineStride);
        std::vector<juce::XQVSkiaComponent::RenderItem> list;
        std::optional<juce::Rectangle<float>> clip;
        juce::collectRenderItems (list, this, clip);
        juce::drawRenderListOnCanvas (surface->getCanvas(), list, scale);
        return image;
    }

    //==========================================================================
    juce::ComponentPeer& peer() { return *getPeer(); }

    void mouseMoveTo (juce::Point<float> p, juce::ModifierKeys mods = {}) { send (p, mods); }

    void mouseDownAt (juce::Point<float> p, juce::ModifierKeys mods = {}, bool right = false)
    {
        send (p, mods);
        send (p, mods.withFlags (right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier));
    }

    void mouseUpAt (juce::Point<float> p, juce::ModifierKeys mods = {}) { send (p, mods.withoutMouseButtons()); }

    void clickAt (juce::Point<float> p, juce::ModifierKeys mods = {}, bool right = false)
    {
        mouseDownAt (p, mods, right);
        mouseUpAt (p, mods);
    }

    /** n presses in quick succession at one point: a double or triple click. */
    void multiClickAt (juce::Point<float> p, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            send (p, {}, 60);
            send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 20);
            send (p, {}, 20);
        }
    }

    /** A press, a drag through the points, a release. */
    void dragThrough (std::initializer_list<juce::Point<float>> points, juce::ModifierKeys mods = {})
    {
        auto it = points.begin();
        send (*it, mods);
        const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        send (*it, down);
        for (++it; it != points.end(); ++it)
            send (*it, down);
        send (*(points.end() - 1), mods);
    }

    /** Typed characters, each through the peer as a key press with its text. */
    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress ((int) c, {}, c));
    }

    /** Through the peer's key dispatch: the focused component first, then its
        parents, then Tab traversal when nobody used a Tab. */
    bool key (const juce::KeyPress& k) { return peer().handleKeyPress (k); }

    /** A key going down as the windowing layer reports it: the state change, then
        the press (an auto-repeat is another press without a state change). */
    bool keyDown (const juce::KeyPress& k)
    {
        juce::ModifierKeys::currentModifiers = k.getModifiers();
        peer().handleKeyUpOrDown (true);
        return peer().handleKeyPress (k);
    }

    /** A key going up: JUCE says only that some key did. */
    bool keyUp (juce::ModifierKeys mods = {})
    {
        juce::ModifierKeys::currentModifiers = mods;
        return peer().handleKeyUpOrDown (false);
    }

    /** A wheel movement at a point, some milliseconds after the previous event. */
    void wheelAt (juce::Point<float> p, const juce::MouseWheelDetails& wheel, juce::ModifierKeys mods = {},
                  int millisecondsLater = 1000)
    {
        eventTime += millisecondsLater;
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, eventTime, wheel);
    }

    /** A press, moves through the points and a release, each event some
        milliseconds after the one before and with its own modifiers. */
    struct Step
    {
        juce::Point<float> position;
        juce::ModifierKeys mods;
    };
    void dragSteps (std::initializer_list<Step> steps, int millisecondsApart = 20)
    {
        auto it = steps.begin();
        send (it->position, it->mods, millisecondsApart);
        send (it->position, it->mods.withFlags (juce::ModifierKeys::leftButtonModifier), millisecondsApart);
        for (++it; it != steps.end(); ++it)
            send (it->position, it->mods.withFlags (juce::ModifierKeys::leftButtonModifier), millisecondsApart);
        const auto& last = *(steps.end() - 1);
        send (last.position, last.mods, millisecondsApart);
    }

    /** The time of the last event sent, in milliseconds. */
    juce::int64 lastEventTime() const noexcept { return eventTime; }

    std::shared_ptr<juce::XQVFocusRingParent> ringParent;
    std::shared_ptr<juce::XQVModalViewer> modal;

private:
    void send (juce::Point<float> p, juce::ModifierKeys mods, int millisecondsLater = 1000)
    {
        // A second apart unless asked otherwise, so no two presses count as a double
        // click; the modifier state set first, as the windowing layer does.
        eventTime += millisecondsLater;
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTime);
    }

    std::vector<std::shared_ptr<juce::Component>> owned;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

/** Writes a picture under the build folder's screenshots/<folder>. */
inline juce::File writeScreenshot (const juce::Image& image, const juce::String& name, const juce::String& folder = "widgets")
{
    const auto dir = juce::File (CORVANE_BINARY_DIR).getChildFile ("screenshots").getChildFile (folder);
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

} // namespace corvane::test
