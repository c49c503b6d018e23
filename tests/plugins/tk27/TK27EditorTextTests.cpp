// TK27's editor as a user reads its numbers: at the values whose texts are widest, in every
// language it offers, each value text sits inside its field, knob or thumb with room to
// spare (the painters' own placement against the glyphs as the font draws them).

#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVAudioProcessorEditor.h"
#include "platform/windows/RegistryStore.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include "../../framework/drawing/TextFontInstall.h"
#include "support/ValueTexts.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace juce;

TEST (TK27EditorValueTexts, FitTheirBoxesAtTheWidestValues)
{
    corvane::test::ignoreXErrors();
    installTestFonts();
    ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
    const auto& product = tk27::product();
    XQVAudioProcessor processor (product, [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0352DSP> (c, os); });
    std::unique_ptr<XQVAudioProcessorEditor> editor (dynamic_cast<XQVAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    corvane::test::expectValueTextsFitTheirBoxes (*editor, product, [&] (unsigned i, float plain)
    { processor.getParameterPointer (i)->setValueNotifyingHost (product.toNormalised (i, plain)); }, 1.5f, 1.0f, 1.5f);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    ::unlink (corvane::platform::RegistryStore::defaultFilePath().c_str());
}
