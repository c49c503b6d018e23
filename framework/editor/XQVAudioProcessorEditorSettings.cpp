// The editor's settings URL and diagnostics operations, which the settings menu and the
// task buttons call.

#include "framework/core/XQVHelpers.h"
#include "framework/editor/XQVAudioProcessorEditor.h"

namespace juce
{
std::string XQVAudioProcessorEditor::getPresetUrl() const
{
    return XQVSettingsUrl::currentUrl (processor);
}

XQVSettingsUrl::PasteResult XQVAudioProcessorEditor::pasteSettingsFromClipboard (const String& text)
{
    // JUCE strings are converted to UTF-8 here, the form the URL code takes.
    return XQVSettingsUrl::paste (processor, text.toStdString());
}

void XQVAudioProcessorEditor::copySettingsUrlToClipboard() const
{
    XQVSettingsUrl::copyToClipboard (processor);
}

XQVSettingsUrl::PasteResult XQVAudioProcessorEditor::pasteFromSystemClipboard()
{
    auto result = pasteSettingsFromClipboard (SystemClipboard::getTextFromClipboard());
    // The box is asynchronous, so the result returns to the caller while the box may still be
    // open; a paste that applied shows nothing.
    if (! result.applied)
        AlertWindow::showMessageBoxAsync (MessageBoxIconType::NoIcon, "Paste From Clipboard", result.message, "OK", this);
    return result;
}

bool XQVAudioProcessorEditor::canPasteSettingsFromClipboard() const
{
    return XQVSettingsUrl::canPasteFromClipboard (processor);
}

XQVDiagnostic::InfoMap XQVAudioProcessorEditor::diagnosticsInfoMap (XQVDiagnostic::Mode mode) const
{
    return XQVDiagnostic::infoMap (diagnosticsSources(), mode);
}

XQVDiagnostic::Sources XQVAudioProcessorEditor::diagnosticsSources() const
{
    // Holds references and a pointer to what the editor works with, so use it at once and don't
    // store it. The host data stays null until haveAudioParams is set. The two scales multiply:
    // 1.5 from the host on a display at 2.0 gives 3.0.
    return { processor, prefs, haveAudioParams ? &audioParams : nullptr, getHostScale() * displayScaleFor (this), getGLRenderer(),
             renderMode.load() == renderSoftware };
}

void XQVAudioProcessorEditor::diagnosticsCopyAction()
{
    XQVDiagnostic::copyReport (diagnosticsSources(), dspUsage.get(), frameUsage.get(), String (product.productName));
}

// The panel gets a map collected now, while a click collects a fresh one in report mode. The
// callback holds a SafePointer, so a click after the editor is gone does nothing.
std::unique_ptr<PopupMenu::CustomComponent> XQVAudioProcessorEditor::makeDiagnosticsMenuItem()
{
    return XQVDiagnostic::getPopupMenu (diagnosticsInfoMap (XQVDiagnostic::Mode::panel), dspUsage, frameUsage,
                                        [safe = Component::SafePointer<XQVAudioProcessorEditor> (this)]
                                        {
                                            if (safe != nullptr)
                                                safe->diagnosticsCopyAction();
                                        },
                                        String (product.productName));
}

PopupMenu XQVAudioProcessorEditor::makeDiagnosticsMenu()
{
    PopupMenu menu;
    menu.addCustomItem (XQVDiagnostic::menuItemId, makeDiagnosticsMenuItem(), nullptr, {});
    return menu;
}

// Counterpart of the enable calls made when a panel is built: switches off both records and
// overwrites their published value, so the last reading does not linger. Null records are skipped.
void XQVAudioProcessorEditor::stopLoadMeasurements()
{
    for (const auto& load : { dspUsage, frameUsage })
    {
        if (load != nullptr)
        {
            load->disable();
            load->published.exchange (XQVCPUUsage::restartValue);
        }
    }
}
} // namespace juce
