// Each writer's result, byte for byte, against a reviewed copy in golden/ (expectGolden).

#include "PresetTestSupport.h"

#include "framework/presets/XQVPresetFile.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace presettest;

namespace
{
const juce::String u1 = testUuid (0x101), u2 = testUuid (0x102), u3 = testUuid (0x103), u4 = testUuid (0x104);
// Shared by the writers that store values, with a negative and a fractional number among them so
// that the number format is covered too.
const std::vector<float> values { 1.0f, -3.3f, 25.0f, 100.0f, 2.0f };


// One writer and the file it must produce. With fromFixture the user file starts as a copy of
// user_fixture.json; otherwise the writer meets the files as Files sets them up.
struct Case
{
    const char* golden;
    bool fromFixture;
    std::function<void (XQVPresetController&)> write;
};

// Some writers take an index where others take a uuid. An index belongs to the list of one
// controller, so the lambdas look it up when they run.
unsigned indexOf (XQVPresetController& c, const juce::String& uuid) { return c.findPresetIndex (uuid).get(); }
} // namespace

TEST (XQVPresetGolden, EachWriterWritesExactlyThis)
{
    const Case cases[] = {
        { "save_first.json", false, [] (XQVPresetController& c) { c.saveNewPreset ("First", "A note\non two lines", "url-1", values); } },
        { "save.json", true, [] (XQVPresetController& c) { c.saveNewPreset ("P1", "", "", values); } },
        { "replace.json", true, [] (XQVPresetController& c) { c.replaceUserPreset (u3, "P3 replaced", "new note", "url-3", values); } },
        { "update.json", true, [] (XQVPresetController& c) { c.updateUserPreset (u1, "url-1", values); } },
        { "update_outside_first.json", true, [] (XQVPresetController& c) { c.updateUserPreset (u4, "url-4", values); } },
        { "edit.json", true, [] (XQVPresetController& c) { c.editUserPreset (u4, "P4 renamed", "a new note"); } },
        { "delete.json", true, [] (XQVPresetController& c) { c.deleteUserPreset (indexOf (c, u2)); } },
        { "move.json", true, [] (XQVPresetController& c) { c.moveUserPreset (indexOf (c, u2), 0); } },
        { "move_before.json", true, [] (XQVPresetController& c) { c.moveUserPresetBefore (u4, u3); } },
        { "make_default.json", true, [] (XQVPresetController& c) { c.setDefaultPreset (indexOf (c, u3)); } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.golden);
        // New files for each case, so that no writer builds on the result of the one before.
        Files files;
        if (k.fromFixture)
            writeBytes (files.user, readBytes (goldenFile ("user_fixture.json")));
        // Built after the fixture is in place, since the controller has to load it before the
        // writer runs.
        Rig rig (files);
        ASSERT_NO_THROW (k.write (rig.c()));
        expectGolden (files.user, k.golden);

        // What was written reads back whole, and writes back the same.
        const auto contents = XQVPresetFile::read (files.user);
        ASSERT_TRUE (contents.isParsed());
        // Reading and writing again must give the same bytes, so a file does not change just by
        // passing through.
        EXPECT_EQ (XQVPresetFile::toWritingForm (contents.document), readBytes (files.user));
        // The controller's own record has to agree with the file on disk; its message is printed
        // if it does not.
        EXPECT_EQ (rig.c().getPresetFile (1)->status, XQVPresetController::ReadStatus::read) << rig.c().getPresetFile (1)->message;
    }
}

TEST (XQVPresetGolden, AFileOfTheProductNumberOnlyIsMigrated)
{
    Files files;
    // The old file must be there before addPresetFiles runs.
    writeBytes (files.user, readBytes (goldenFile ("tk27_0352_only.json")));
    juce::XQVAudioProcessor processor (tk27::product(), [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
    {
        return std::make_shared<CVN0352DSP> (c, os);
    });
    auto env = files.environment();
    XQVPresetController controller (processor, env);
    controller.addPresetFiles();

    ASSERT_EQ (controller.presets.size(), 1u);
    EXPECT_EQ (controller.presets[0].name, "From an older version");
    EXPECT_EQ (controller.presets[controller.defaultPresetIndex].uuid, "5e1f0000-0000-4000-8000-000000000001");
    // The test calls no writer, so the new form in the user file comes from loading alone.
    expectGolden (files.user, "migration.json");
}
