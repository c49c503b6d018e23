#pragma once

#include "framework/controls/XQVTextButton.h"
#include "framework/core/XQTaskButtonId.h"
#include "framework/core/XQVProduct.h"
#include "framework/core/XQVSignals.h"
#include "framework/drawing/XQVComponent.h"

#include <map>
#include <memory>

namespace juce
{
/** What the zoom buttons offer at a UI scale: whether a step in either direction
    exists and the scales (percent) one step smaller and one step larger. */
struct ZoomSteps
{
    bool canZoomIn = false;
    bool canZoomOut = false;
    int smaller = 100;
    int larger = 100;
};

/** The steps among 80, 100, 120, 140 and 200 % whose window is at least minimumWidth
    wide at baseWidth editor units, seen from the current scale (percent). */
ZoomSteps zoomSteps (int scale, int minimumWidth, int baseWidth);

/** A row of icon buttons over the editor's panel: the main toolbar (kind 1) or the
    banner (kind 2). Every button is an XQVTextButton whose place comes from the
    product's item layouts; the editor connects their click signals. The toolbar lets
    clicks through to its buttons and takes none itself. Message thread. */
class XQVToolbar : public XQVComponent,
                   public XQVSignals::Trackable
{
public:
    static constexpr int mainKind = 1, bannerKind = 2;

    /** Builds the button of every item-layout entry of this kind, in id order. */
    XQVToolbar (const XQVProduct& product, int kind);
    ~XQVToolbar() override;

    /** Creates the button of id when there is none, styles it and gives it its tooltip. */
    void addButtons (XQTaskButtonId id);
    /** The tooltip of a button; empty for the A/B copy button, which setABState names. */
    virtual String getButtonLabel (XQTaskButtonId id) const;

    void setTooltipsEnabled (bool on);
    /** The zoom buttons' states and tooltips for a scale (percent); nothing without them. */
    void updateZoomButtons (int scale, int minimumWidth, int baseWidth);
    /** The menu buttons back to state 0, without notification (a menu of theirs closed). */
    void resetMenuButtons();

    /** The button of id: std::out_of_range "invalid map<K, T> key" when the toolbar has none. */
    XQVTextButton& getButton (XQTaskButtonId id) const;
    bool hasButton (XQTaskButtonId id) const { return buttons.count (id) != 0; }
    const std::map<XQTaskButtonId, std::shared_ptr<XQVTextButton>>& getButtons() const noexcept { return buttons; }
    int getKind() const noexcept { return kind; }

    void lookAndFeelChanged() override;
    void resized() override;
    bool updateFrame (bool force) override;

protected:
    /** The palette colour 0x3000005 with its alpha byte replaced. */
    uint32_t paletteColour (uint8_t alpha) const;

    const XQVProduct& product;
    const int kind;
    std::map<XQTaskButtonId, std::shared_ptr<XQVTextButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE (XQVToolbar)
};
}
