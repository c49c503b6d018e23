// How readable RSQA's editor is, measured on its own pictures: the main panel with the
// pane open on each of its three pages, in both themes, in English, Japanese and Korean,
// at 1x. Every artwork text and every control's value text against the background the
// picture shows behind it: 4.5:1, or 3:1 for text of 18 px and up; the task buttons'
// glyphs 3:1. The texts whose colours the product's tables fix are listed by name.

#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAConstants.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "support/ContrastAudit.h"

#include <gtest/gtest.h>

using namespace juce;

namespace
{
constexpr const char* lightRed = "the table's light red 0xd53943 reaches 3.96:1 on the light well and at most 4.67:1 on white, 14-17 px text";
constexpr const char* lightBlue = "the table's light blue 0x7285a1 reaches 3.19:1 on the light well and at most 3.76:1 on white, 14-17 px text";

/** The texts whose colours the product's tables fix and no background can carry to the
    mark, each with its reason: value texts printed in the parameter's colour in the
    light theme ("default"; the dark theme's colours read). */
const std::map<std::string, std::string> fixedByTheTables {
    { "default: AttackTime value", lightRed },
    { "default: ReleaseStyle value", lightRed },
    { "default: ReleaseTime value", lightRed },
    { "default: SoftRuveDrive value", lightRed },
    { "default: SoftRuveMix value", lightRed },
    { "default: SoftRuveSatSlew value", lightRed },
    { "default: Threshold value", lightBlue },
    { "default: MakeupGain value", lightBlue },
    { "default: SoftRuveInput value", lightBlue },
    { "default: SoftRuveOutput value", lightBlue },
    { "default: SoftRuveLimiterSlew value", lightBlue },
    { "default: CompLinkSideGain value", lightBlue },
    { "default: CompLinkStereo value", lightBlue },
    { "default: CompLinkLeftRight value", lightBlue },
    { "default: CompLinkFrontBack value", lightBlue },
    { "default: SoftRuveLinkSideGain value", lightBlue },
    { "default: LFELinkAmount value", lightBlue },
    { "default: LFELinkTrim value", lightBlue },
    { "default: CenterLinkAmount value", lightBlue },
    { "default: CenterLinkTrim value", lightBlue },
};

class RSQAContrastAudit : public corvane::test::EditorContrastAudit
{
protected:
    RSQAContrastAudit()
        : EditorContrastAudit (rsqa::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os) { return std::make_shared<CVN0347DSP> (c, os); })
    {
    }
};
}

TEST_F (RSQAContrastAudit, EveryTextOfEveryPageIsReadableInBothThemesInLatinKanaAndHangul)
{
    auditEveryPageAndLook (rsqa::translationFilePath, rsqa::AdvPage, 3, "rsqa", fixedByTheTables);
}
