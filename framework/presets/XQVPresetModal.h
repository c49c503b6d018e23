#pragma once

#include "framework/controls/XQVComponentWithLabel.h"
#include "framework/controls/XQVGenericForm.h"
#include "framework/controls/XQVModalViewer.h"
#include "framework/controls/XQVTextBlock.h"
#include "framework/controls/XQVTextButton.h"
#include "framework/controls/XQVTextButtonRow.h"
#include "framework/controls/XQVTextEditorWithLabel.h"
#include "framework/core/XQVSignals.h"
#include "framework/presets/XQVPresetController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
/** A request for a preset form: dismissable, argument 0 the form kind (0 save, 1 update,
    2 edit, 3 delete, 4 replace); the caller adds the preset's uuid as argument 3. */
XQVModalViewer::ModalSettings makePresetModalSettings (int formKind);

/** The base of the five preset forms shown over the editor: a centred column of a title,
    labelled fields, a check box and the confirm and "Cancel" buttons, built by the
    builders below; Return confirms, Tab and Shift+Tab walk the fields in their order,
    wrapping, Escape reaches the viewer, which closes the form. A form holds copies of
    the request, the parameter values and their settings URL of the moment it was built;
    only confirm changes anything, through the controller.

    A form closes itself only by asking the editor (closeRequested, modalRequested), and
    stays alive until its own click or key handler has returned, whatever the editor
    does with it meanwhile. What the controller refuses is shown in the form's message
    line, and the form stays open. Message thread. */
class XQVPresetModal : public XQVGenericForm,
                       public XQVSignals::Trackable,
                       public std::enable_shared_from_this<XQVPresetModal>
{
public:
    using ModalSettings = XQVModalViewer::ModalSettings;

    /** Walks the form's focus list as it is at each step (a pointer to it, not a copy),
        wrapping at both ends; the first entry is where the focus starts. */
    class PresetKeyboardFocusTraverser : public KeyboardFocusTraverser
    {
    public:
        explicit PresetKeyboardFocusTraverser (const std::vector<std::shared_ptr<Component>>* focusList);
        ~PresetKeyboardFocusTraverser() override;

        Component* getDefaultComponent (Component* parent) override;
        Component* getNextComponent (Component* current) override;
        Component* getPreviousComponent (Component* current) override;
        std::vector<Component*> getAllComponents (Component* parent) override;

    private:
        const std::vector<std::shared_ptr<Component>>* list;
    };

    XQVPresetModal (std::shared_ptr<XQVPresetController> controller, std::vector<float> values, String presetUrl,
                    ModalSettings settings);
    ~XQVPresetModal() override;

    /** The form's action (the confirm button, Return). */
    virtual void confirm() = 0;
    /** Asks to close this form (the "Cancel" button). */
    virtual void cancel();

    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    /** Return confirms, whatever the modifiers; every other key goes on to the viewer. */
    bool keyPressed (const KeyPress& key) override;

    const ModalSettings& getSettings() const noexcept { return settings; }
    const std::vector<float>& getValues() const noexcept { return values; }
    const String& getPresetUrl() const noexcept { return presetUrl; }
    const std::vector<std::shared_ptr<Component>>& getFocusList() const noexcept { return focusList; }
    const std::vector<std::shared_ptr<Component>>& getLayoutList() const noexcept { return layoutList; }
    const std::shared_ptr<XQVTextBlock>& getMessageBlock() const noexcept { return messageBlock; }
    const std::shared_ptr<XQVTextButtonRow>& getButtonRow() const noexcept { return buttonRow; }
    /** The text the message line shows (empty while none). */
    const String& getMessage() const noexcept { return message; }

    /** Asks the editor to close this many modal levels. */
    XQVSignals::Signal<void (unsigned int)> closeRequested;
    /** Asks the editor to show another form on top of this one. */
    XQVSignals::Signal<void (ModalSettings)> modalRequested;

    /** The "?" link's address: the maker's help on copying settings as a URL. */
    static String copyPasteHelpAddress (const XQVPresetController& controller);

protected:
    void addTextBlock (const std::string& text);
    std::shared_ptr<XQVTextEditorWithLabel> addTextField (const std::string& label, bool optional);
    std::shared_ptr<XQVTextEditorWithLabel> addPresetNameField (const std::string& text, const std::string& placeholder);
    std::shared_ptr<XQVTextEditorWithLabel> addNotesField (const std::string& text);
    std::shared_ptr<XQVComponentWithLabel<XQVTextButton>> addToggleField (const std::string& label);
    /** The read-only "Preset URL" row holding the form's URL, and the "?" link beside it. */
    std::shared_ptr<XQVTextEditorWithLabel> addUrlField();
    void addMessageBlock();
    /** The message line under the button row, out of the column (forms whose layout has
        no line of its own). */
    void addFloatingMessageBlock();
    void showMessage (const std::string& text);
    void addButtonRow (const std::string& confirmLabel);

    /** The name of the preset argument 3 names; throws "CVNChecked: value not valid"
        when the request has no argument 3. */
    String getTargetPresetName() const;
    /** Title text: word, the name in typographic quotes, then suffix. */
    static String quotedTitle (const String& word, const String& name, const String& suffix);

    /** The typed name; none, after showing "Preset name is required", when the field
        holds no characters (blanks are a name, the placeholder never is one). */
    std::optional<String> requiredName (const XQVTextEditorWithLabel& field);
    /** Whether a "Make Default" row's toggle asks for the default (state 1). */
    static bool isOn (const XQVComponentWithLabel<XQVTextButton>& toggle);

    /** Runs a controller action; a failure is shown in the message line and answered false. */
    bool attempt (const std::function<void()>& action);

    std::shared_ptr<XQVPresetController> controller;
    std::vector<float> values;
    String presetUrl;
    std::vector<std::shared_ptr<Component>> layoutList;
    std::vector<std::shared_ptr<Component>> focusList;
    std::shared_ptr<XQVTextBlock> messageBlock;
    ModalSettings settings;

private:
    /** Confirm or cancel, the form kept alive through whatever the slots do. */
    void act (bool confirming);

    std::shared_ptr<XQVTextButtonRow> buttonRow;
    String message;
    int messageBottom = 0;

    JUCE_DECLARE_NON_COPYABLE (XQVPresetModal)
};

/** Builds the form a request names (argument 0), or nothing: for a request without a
    kind or of an unknown kind, and for a form that cannot be built from it (no preset
    uuid where the form needs one, an edit of a preset that is gone). Never throws. */
std::shared_ptr<XQVPresetModal> createPresetModal (std::shared_ptr<XQVPresetController> controller, std::vector<float> values,
                                                   String presetUrl, const XQVModalViewer::ModalSettings& settings);
}
