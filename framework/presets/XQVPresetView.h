#pragma once

#include "framework/controls/XQVMetaComponentWithBackground.h"
#include "framework/controls/XQVModalViewer.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/controls/XQVViewport.h"
#include "framework/core/XQVSignals.h"
#include "framework/presets/XQVPresetComponent.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetToolbar.h"

#include "dsp/library/CVNChecked.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace juce
{
/** The preset browser: the panel over the editor's main area that lists the controller's
    sections and presets, lets the user pick one, reorder user presets, make one the
    default and ask for the save, edit, update and delete forms. The editor makes one,
    keeps it hidden and shows it in its modal state 1; the view changes no modal state
    itself but asks through its three signals. Every showing re-reads the preset files;
    the list is rebuilt whole after every reload, on the next message-loop turn.

    What the controller refuses (a file it cannot read or write, a lock it cannot take)
    is shown in the title band instead of the title. Message thread, except the painters. */
class XQVPresetView : public XQVMetaComponentWithBackground,
                      public XQVSignals::Trackable,
                      public AsyncUpdater
{
public:
    /** An icon button of the title band. */
    struct ToolbarButton
    {
        /** 0 placed from the left edge, 1 from the right edge. */
        int alignment = 0;
        std::shared_ptr<XQVTextButton> button;
        /** UTF-8 text of one symbol-font glyph. */
        std::string glyph;
        float glyphSize = 15.0f;
    };

    struct Painter final : PainterBase
    {
        explicit Painter (Scaffold* owner);
        ~Painter() override;

        /** Render thread: the panel colour at alpha 0xF2 over what lies behind. */
        void paint (SkCanvas* canvas) override;
    };

    /** Puts the popup menu on the screen; its answer must reach handlePresetMenuResult
        with the uuid. JUCE's asynchronous menu by default; tests put their own in. */
    using MenuPresenter = std::function<void (const PopupMenu&, const PopupMenu::Options&, std::string uuid)>;

    /** Popup item ids. */
    enum MenuItem : int
    {
        makeDefaultItem = 1,
        editItem = 2,
        updateItem = 3,
        deleteItem = 4
    };

    explicit XQVPresetView (std::shared_ptr<XQVPresetController> controller);
    ~XQVPresetView() override;

    /** Showing re-reads the preset files (the list follows on the next loop turn). */
    void setVisible (bool shouldBeVisible) override;
    void lookAndFeelChanged() override;
    bool updateFrame (bool force) override;
    void handleAsyncUpdate() override;
    void resized() override;
    bool keyPressed (const KeyPress& key) override;

    /** later: on the next message-loop turn (several requests give one rebuild). */
    void rebuildList (bool later);
    /** Scrolls so that the preset's row is wholly in view. */
    void scrollToPreset (unsigned presetIndex);
    /** The menu of the preset with that uuid, at the pointer; with none, the menu of the
        current preset at the options button. */
    void showPresetMenu (CVNChecked<std::string> uuid);
    /** Nothing when the view is gone. */
    static void handlePresetMenuResult (int itemId, XQVPresetView* view, std::string uuid);
    void makeDefault (std::string uuid);
    void requestSaveForm();
    void showCurrentPresetMenu();
    void requestClose();
    void createToolbarButtons();

    /** The popup's items for a preset: header “name”, then the ids above as its kind offers. */
    PopupMenu makePresetMenu (const CVNChecked<unsigned>& presetIndex) const;

    /** What the title band says about the preset files, or nothing when both read. */
    String describeFileProblems() const;

    const std::shared_ptr<XQVPresetComponent>& getList() const noexcept { return list; }
    XQVViewport& getViewport() noexcept { return viewport; }
    XQVPresetToolbar& getToolbar() noexcept { return *toolbar; }
    const std::array<ToolbarButton, 3>& getButtons() const noexcept { return buttons; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }
    int getRebuildCount() const noexcept { return rebuilds; }

    /** Asks the editor to close the browser (Escape, the close button). */
    XQVSignals::Signal<void()> closeSignal;
    /** Asks the editor to show a preset form. */
    XQVSignals::Signal<void (XQVModalViewer::ModalSettings)> modalSettingsSignal;
    /** True just before the popup menu shows, false once it has closed. */
    XQVSignals::Signal<void (bool)> menuOpenSignal;

    MenuPresenter presentMenu;

private:
    void requestForm (int formKind, const String& uuid);
    void showFailure (const String& message);
    bool isCurrentPresetFactory() const;

    XQVViewport viewport;
    std::shared_ptr<XQVPresetToolbar> toolbar;
    std::array<ToolbarButton, 3> buttons;
    std::shared_ptr<XQVPresetComponent> list;
    std::shared_ptr<XQVPresetController> controller;
    std::shared_ptr<Painter> painter;
    /** The last refusal of the controller, until the next showing. */
    String failure;
    int rebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE (XQVPresetView)
};
}
