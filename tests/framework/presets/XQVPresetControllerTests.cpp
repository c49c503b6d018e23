/*
 * Runs the preset controller against real files in a temporary folder and checks the preset list,
 * the selection, the parameters, the order of signals and the bytes on disk. A test writes its
 * user and factory files first and then builds a Rig, whose constructor loads them; later calls
 * act on that controller and are judged by its log or by reading the files again. Files that
 * change behind a running controller stand for another instance at work. Indexes shift with writes
 * and reloads, so presets are mostly looked up by uuid just before use.
 */
#include "PresetJson.h"
#include "PresetTestSupport.h"

#include "framework/core/XQVMakerRoot.h"
#include "framework/presets/XQVPresetFile.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace presettest;
using nlohmann::json;

namespace
{
// The numbers start far above those that Files counts up from 1, so presets saved during a test
// can't collide with the prepared ones.
const std::string u1 = testUuid (0x101).toStdString(), u2 = testUuid (0x102).toStdString();
const std::string f1 = testUuid (0xf01).toStdString(), f2 = testUuid (0xf02).toStdString();

/** A user file with section "User" (U1, U2) and a factory file with "Factory" (F1, F2). */
struct TwoFiles : ::testing::Test
{
    // Only the files are prepared here. Each test builds the rig itself, which lets it replace a
    // file before the first load. Neither file names a favourite.
    TwoFiles()
    {
        // The numbers are plain values in parameter order, so U1 has Power 1, Level 3, Pan -20,
        // Time 100 and Mode 1.
        writeFile (files.user, js::file (code, { js::section ("User", { js::preset ("U1", u1, { 1, 3, -20, 100, 1 }),
                                                                         js::preset ("U2", u2, { 1, -3, 20, 500, 2 }) }) }));
        writeFile (files.factory, js::file (code, { js::section ("Factory", { js::preset ("F1", f1, { 1, 0, 0, 250, 0 }),
                                                                              js::preset ("F2", f2, { 0, 6, 50, 40, 1 }) }) }));
    }

    // Static, so that tests outside the fixture can use it as well.
    static void writeFile (const juce::File& f, const json& document) { writeBytes (f, XQVPresetFile::toWritingForm (document)); }

    // Looks the preset up in the current list at each call; a result kept across a write or reload
    // may point at another preset.
    unsigned indexOf (const std::string& uuid) { return rig->c().findPresetIndex (juce::String (uuid)).get(); }

    // Declared before rig and so destroyed after it, as the controller's uuid source counts in
    // this object.
    Files files;
    std::unique_ptr<Rig> rig;
};

// Gives a braced list the type of the log, which EXPECT_EQ needs for comparing the two.
std::vector<std::string> order (std::initializer_list<std::string> l) { return l; }

// Counts what a host would be told: parameter changes, and the gestures that mark a user's
// movement of a control.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    int changes = 0, gestures = 0;
};
} // namespace

TEST_F (TwoFiles, UserPresetsComeFirstAndTheFirstFactoryPresetIsTheDefault)
{
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "F1", "F2" }));
    ASSERT_EQ (c.sections.size(), 2u);
    EXPECT_EQ (c.sections[0].name, "User");
    EXPECT_EQ (c.sections[0].kind, 1);
    // The presets of all sections lie in one list, and endPreset is one past the last: the factory
    // section covers indexes 2 and 3.
    EXPECT_EQ (c.sections[1].firstPreset, 2u);
    EXPECT_EQ (c.sections[1].endPreset, 4u);
    EXPECT_EQ (c.presets[2].section, 1u);
    // No file names a favourite, so the first factory preset is chosen; two user presets come
    // before it, hence index 2.
    EXPECT_EQ (c.defaultPresetIndex, 2u);
    ASSERT_TRUE (c.currentPreset.isValid());
    EXPECT_EQ (*c.currentPreset, 2u);
    EXPECT_TRUE (c.sections[1].expanded);
    EXPECT_FALSE (c.sections[0].expanded);
    EXPECT_EQ (c.getPresetFile (1)->status, XQVPresetController::ReadStatus::read);
    // The state gets the uuid through the connection Rig makes to presetUuidChanged, not through a
    // recorded selection.
    EXPECT_EQ (rig->processor->pluginState.getAttribute ("LastPresetRecorded"), juce::String (f1));
    // The reload selects without recording or applying.
    EXPECT_EQ (rig->log, order ({ "sectionExpanded 1", "presetNameChanged F1 true", "presetUuidChanged " + f1, "presetIndexChanged 2",
                                  "presetsReloaded" }));
}

TEST_F (TwoFiles, ARecordedSelectionEmitsInOrderAroundTheApplication)
{
    rig = std::make_unique<Rig> (files);
    rig->clearLog();
    // The flags ask for recording and for applying the values. presetRecordStarted carries the
    // uuid being left, F1, and presetRecorded the one reached, U2; the modified signal between
    // them comes from applying.
    EXPECT_TRUE (rig->c().selectPreset (1, true, true));
    EXPECT_EQ (rig->log, order ({ "sectionExpanded 0", "presetRecordStarted " + f1, "presetModifiedChanged false",
                                  "presetNameChanged U2 true", "presetUuidChanged " + u2, "presetIndexChanged 1",
                                  "presetRecorded " + u2 }));
    EXPECT_EQ (rig->plain (1), -3.0f);
    EXPECT_EQ (rig->plain (3), 500.0f);
    EXPECT_EQ (rig->plain (4), 2.0f);

    // The current preset again, unmodified: nothing at all.
    rig->clearLog();
    EXPECT_FALSE (rig->c().selectPreset (1, true, true));
    EXPECT_TRUE (rig->log.empty());

    // Modified, it is selected (and restored) again.
    rig->processor->getParameterPointer (3)->setValue (0.9f);
    // Time now stands at 0.81 * 990 + 10 = 811.9 against the stored 500. Called without an index
    // and a value, the method compares the parameters as they are.
    rig->c().updateModifiedState ({}, {});
    EXPECT_TRUE (rig->c().presetModified);
    rig->clearLog();
    // Without recording, the two record signals are missing. Section 0 is already open, so it
    // isn't announced again either.
    EXPECT_TRUE (rig->c().selectPreset (1, false, true));
    EXPECT_EQ (rig->plain (3), 500.0f);
    EXPECT_FALSE (rig->c().presetModified);
    EXPECT_EQ (rig->log, order ({ "presetModifiedChanged false", "presetNameChanged U2 true", "presetUuidChanged " + u2, "presetIndexChanged 1" }));
}

TEST_F (TwoFiles, ARecordedSelectionWithNothingCurrentRecordsNothing)
{
    rig = std::make_unique<Rig> (files);
    // Cleared by hand, because a normal load leaves a preset selected whenever there is one.
    rig->c().currentPreset.clear();
    rig->clearLog();
    // A recorded change needs a preset to come from. The selection itself still succeeds, but
    // neither of the two record signals may appear.
    EXPECT_TRUE (rig->c().selectPreset (3, true, false));
    for (const auto& line : rig->log)
        EXPECT_EQ (line.find ("presetRecord"), std::string::npos) << line;
}

TEST_F (TwoFiles, ApplyingSkipsLockedAndUnsetParametersClampsAndOpensNoGesture)
{
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();
    // Refers into the controller's own list, so the edits below change the loaded model and not
    // the file. A reload would invalidate the reference.
    auto& p = c.presets[indexOf (u2)];
    p.values[0].clear();        // not set by the preset
    p.values[2] = 1.7f;         // beyond the range in normalised form
    // Power is moved away from the 1 that U2 stores in the file, so that applying it by mistake
    // would be noticed.
    rig->processor->getParameterPointer (0)->setValue (0.0f);
    // One flag for each parameter in order; only Level is locked.
    rig->processor->pluginState.setParameterLockStates ({ false, true, false, false, false });
    const auto lockedBefore = rig->plain (1);

    GestureCounter counter;
    rig->processor->addListener (&counter);
    rig->clearLog();
    c.applyPresetValues (indexOf (u2));
    rig->processor->removeListener (&counter);

    EXPECT_EQ (rig->plain (0), 0.0f) << "unset: left as it was";
    EXPECT_EQ (rig->plain (1), lockedBefore) << "locked: left as it was";
    // Without the clamp, 1.7 * 200 - 100 would give a Pan of 240; limited to 1 it gives 100.
    EXPECT_EQ (rig->plain (2), 100.0f) << "clamped into the range";
    EXPECT_EQ (rig->plain (3), 500.0f);
    EXPECT_EQ (counter.gestures, 0);
    // Pan, Time and Mode are counted. Power is unset and Level locked, so neither is announced.
    EXPECT_EQ (counter.changes, 3) << "each set parameter is announced";
    EXPECT_EQ (rig->log, order ({ "presetModifiedChanged false" })) << "announced even when it was already false";
}

TEST_F (TwoFiles, WhetherAParameterDiffersFromTheCurrentPreset)
{
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();
    c.selectPreset (indexOf (u1), false, false); // U1: Level 3 dB, Time 100 ms
    // Mode is made unset in the model, for the row that expects an unset parameter never to
    // differ.
    c.presets[indexOf (u1)].values[4].clear();
    const auto& p = product();

    struct Row { const char* what; unsigned index; float normalised; bool modified; };
    // The comparison is by step and not by exact value: with steps of 0.1, Level 3.04 still counts
    // as 3.0 while 3.1 does not. Power is exempt, as 0 is accepted although U1 stores 1. NaN
    // counts as different, and index 9 is past the five parameters.
    const Row rows[] = {
        { "parameter 0 never", 0, 0.0f, false },
        { "the same value", 1, p.toNormalised (1, 3.0f), false },
        { "the same step", 1, p.toNormalised (1, 3.04f), false },
        { "the next step", 1, p.toNormalised (1, 3.1f), true },
        { "a curved parameter, same value", 3, p.toNormalised (3, 100.0f), false },
        { "a curved parameter, another", 3, p.toNormalised (3, 101.0f), true },
        { "not set by the preset", 4, 1.0f, false },
        { "beyond the parameters", 9, 0.5f, false },
        { "not a number", 2, std::nanf (""), true },
    };
    for (const auto& r : rows)
        EXPECT_EQ (c.isParameterModified (r.index, r.normalised), r.modified) << r.what;

    // With nothing current (possible only when the preset to select has no section) the
    // editor's callbacks get false instead of an exception.
    c.currentPreset.clear();
    EXPECT_FALSE (c.isParameterModified (1, 0.0f));
}

TEST_F (TwoFiles, TheModifiedFlagIsAnnouncedOnlyWhenItChanges)
{
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();
    // The values are applied, so the parameters equal the preset and the flag starts out false.
    c.selectPreset (indexOf (u1), false, true);
    rig->clearLog();

    c.updateModifiedState ({}, {});
    EXPECT_TRUE (rig->log.empty());
    // A value tested before its parameter reports it.
    c.updateModifiedState (1u, product().toNormalised (1, -5.0f));
    // The parameter itself still holds 3; only the value passed in differs, and it takes the place
    // of the parameter's own in the comparison.
    EXPECT_EQ (rig->log, order ({ "presetModifiedChanged true" }));
    // Another differing value leaves the flag true, so the log stays at one entry.
    c.updateModifiedState (1u, product().toNormalised (1, -6.0f));
    EXPECT_EQ (rig->log.size(), 1u);
    // Back at the stored 3 nothing differs any more, and the change to false is announced.
    c.updateModifiedState (1u, product().toNormalised (1, 3.0f));
    EXPECT_EQ (rig->log.back(), "presetModifiedChanged false");
}

TEST_F (TwoFiles, NamesNotesAndUnknownUuids)
{
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();
    EXPECT_EQ (c.getPresetName (juce::String (u1)).get(), "U1");
    // An unknown uuid and, further down, an empty name both give the display text "None" instead
    // of an error.
    EXPECT_EQ (c.getPresetName ("nope").get(), "None");
    c.presets[0].name = {};
    EXPECT_EQ (c.getPresetName (juce::String (u1)).get(), "None");
    EXPECT_EQ (c.getPresetNote (juce::String (u1)).get(), "");
    EXPECT_FALSE (c.findPresetIndex ("nope").isValid());

    // True only for a runtime_error with exactly this text. Returning normally or throwing a
    // runtime_error with another message gives false, so each check below proves that the failed
    // lookup was the cause.
    const auto throwsNotValid = [] (auto&& f)
    {
        try { f(); }
        catch (const std::runtime_error& e) { return std::string (e.what()) == "CVNChecked: value not valid"; }
        return false;
    };
    EXPECT_TRUE (throwsNotValid ([&] { c.getPresetNote ("nope"); }));
    EXPECT_TRUE (throwsNotValid ([&] { c.selectPresetByUuid ("nope"); }));
    EXPECT_TRUE (throwsNotValid ([&] { c.editUserPreset ("nope", "a", "b"); }));

    // Unlike the three calls above, these ignore an unknown uuid silently and emit nothing.
    rig->clearLog();
    c.restoreSelection ("nope", true);
    c.setDefaultPresetByUuid ("nope", true);
    c.updateUserPreset ("nope", "", std::vector<float> (numParameters, 0.0f));
    EXPECT_TRUE (rig->log.empty());
    EXPECT_FALSE (files.user.getSiblingFile ("x").exists());

    rig->processor->pluginState.setLastPresetRecorded ({});
    // With no recorded preset in the state, the product's own uuid is returned.
    EXPECT_EQ (c.getLastPresetRecorded(), juce::String (guid));
}

TEST_F (TwoFiles, RestoringASelectionSetsTheGivenFlag)
{
    rig = std::make_unique<Rig> (files);
    rig->clearLog();
    rig->c().restoreSelection (juce::String (u2), true);
    EXPECT_EQ (*rig->c().currentPreset, indexOf (u2));
    EXPECT_TRUE (rig->c().presetModified);
    // The selection sends name and uuid once, and setting the flag to true sends both again, now
    // with false beside the name.
    EXPECT_EQ (rig->log, order ({ "sectionExpanded 0", "presetNameChanged U2 true", "presetUuidChanged " + u2, "presetIndexChanged 1",
                                  "presetModifiedChanged true", "presetNameChanged U2 false", "presetUuidChanged " + u2 }));
    // The parameters still hold their defaults; Time would be 500 had U2 been applied.
    EXPECT_EQ (rig->plain (3), 250.0f) << "nothing applied";
}

TEST (XQVPresetController, TheDefaultRule)
{
    // The user file's favourite wins whenever it names a preset, a factory one too;
    // else the factory file's; else the first factory preset; else index 0.
    struct Row { const char* what; std::optional<std::string> user, factory; bool factoryPresets; std::string expected; };
    const Row rows[] = {
        { "user favourite, a user preset", u2, f2, true, "U2" },
        { "user favourite, a factory preset", f2, f1, true, "F2" },
        { "user favourite names nothing", std::string ("gone"), f2, true, "F2" },
        { "factory favourite only", std::nullopt, f2, true, "F2" },
        { "no favourite", std::nullopt, std::nullopt, true, "F1" },
        { "no factory presets", std::nullopt, std::nullopt, false, "U1" },
        { "an empty favourite names a preset without uuid", std::string (""), std::nullopt, true, "F0" },
    };

    for (const auto& r : rows)
    {
        Files files;
        // The presets set only parameter 0, since nothing but names, uuids and favourites matters
        // to the rule.
        writeBytes (files.user, XQVPresetFile::toWritingForm (js::file (code, { js::section ("User", { js::preset ("U1", u1, { 1 }), js::preset ("U2", u2, { 1 }) }) }, r.user)));
        if (r.factoryPresets)
        {
            auto f = js::file (code, { js::section ("Factory", { js::preset ("F1", f1, { 1 }), js::preset ("F2", f2, { 1 }),
                                                                 json { { "name", "F0" } } }) }, r.factory);
            writeBytes (files.factory, XQVPresetFile::toWritingForm (f));
        }
        Rig rig (files);
        EXPECT_EQ (rig.c().presets[rig.c().defaultPresetIndex].name.toStdString(), r.expected) << r.what;
    }

    Files none;
    Rig rig (none);
    EXPECT_TRUE (rig.c().presets.empty());
    // The index is 0 even when the list is empty, so it may not be used on presets before checking
    // that there are any.
    EXPECT_EQ (rig.c().defaultPresetIndex, 0u);
    EXPECT_FALSE (rig.c().currentPreset.isValid());
    // With nothing to select, a load announces only that it has finished.
    EXPECT_EQ (rig.log, order ({ "presetsReloaded" }));
    EXPECT_FALSE (rig.c().selectPreset (0, true, true));
    EXPECT_EQ (rig.c().getPresetFile (1)->status, XQVPresetController::ReadStatus::missing);
}

TEST_F (TwoFiles, MakingDefaultStoresTheFavouriteAfterwardsOnly)
{
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();

    // The default again: nothing written, nothing emitted.
    const auto before = readBytes (files.user);
    rig->clearLog();
    // The index is already the default, so the call returns without touching the file.
    c.setDefaultPreset (c.defaultPresetIndex);
    EXPECT_EQ (readBytes (files.user), before);
    EXPECT_TRUE (rig->log.empty());

    c.setDefaultPreset (indexOf (f2));
    EXPECT_EQ (c.presets[c.defaultPresetIndex].name, "F2");
    EXPECT_EQ (rig->log.back(), "defaultPresetChanged");
    // The choice goes into the user file even though F2 is a factory preset.
    EXPECT_EQ (json::parse (readBytes (files.user))[code]["favorite"], f2);

    // Not the default: nothing. The default: the first factory preset takes over.
    rig->clearLog();
    // The flag false takes the default away from a preset. U1 isn't the default, so there is
    // nothing to take away.
    c.setDefaultPresetByUuid (juce::String (u1), false);
    EXPECT_TRUE (rig->log.empty());
    c.setDefaultPresetByUuid (juce::String (f2), false);
    EXPECT_EQ (c.presets[c.defaultPresetIndex].name, "F1");

    // A failed write leaves the index, the file and the model as they were.
    auto env = files.environment();
    // Reports a full disk without writing, so any change found afterwards could only come from the
    // controller itself.
    env.writeFile = [] (const juce::File&, const std::string&) { return juce::Result::fail ("disk full"); };
    Rig failing (env);
    const auto oldDefault = failing.c().defaultPresetIndex;
    const auto bytes = readBytes (files.user);
    failing.clearLog();
    // indexOf asks the first rig's controller. Its index fits here because both controllers have
    // loaded the same files.
    EXPECT_THROW (failing.c().setDefaultPreset (indexOf (u2)), std::runtime_error);
    EXPECT_EQ (failing.c().defaultPresetIndex, oldDefault);
    EXPECT_EQ (readBytes (files.user), bytes);
    EXPECT_TRUE (failing.log.empty());
}

TEST_F (TwoFiles, AReloadSelectsTheLastRecordedPresetWithoutApplyingIt)
{
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();
    c.selectPreset (indexOf (u2), true, true);
    rig->processor->getParameterPointer (2)->setValue (0.0f);
    // Pan was moved to -100 while U2 stores 20, so the comparison turns the flag on.
    c.updateModifiedState ({}, {});
    ASSERT_TRUE (c.presetModified);

    // The recorded uuid is read from the plug-in state, which outlives the preset list being
    // rebuilt.
    c.loadPresets();
    EXPECT_EQ (c.presets[*c.currentPreset].name, "U2");
    EXPECT_EQ (rig->plain (2), -100.0f) << "not applied";
    EXPECT_TRUE (c.presetModified) << "kept by a reload that finds the recorded preset";

    // A recorded preset that is gone: the default, with the flag computed afresh.
    rig->processor->pluginState.setLastPresetRecorded ("gone");
    c.loadPresets();
    EXPECT_EQ (c.presets[*c.currentPreset].name, "F1");
    // True because the parameters still hold what U2 left, with Pan at -100, while F1 stores 0.
    EXPECT_TRUE (c.presetModified);
}

TEST_F (TwoFiles, ExpandedFlagsCarryOverBySectionTitle)
{
    // Uses the title "User" in the factory file too, so that the list holds two sections of one
    // title.
    writeFile (files.factory, js::file (code, { js::section ("User", { js::preset ("F1", f1, { 1 }) }),
                                                js::section ("Factory", { js::preset ("F2", f2, { 1 }) }) }));
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();
    // Sections with equal titles from different files are listed separately and not merged.
    ASSERT_EQ (c.sections.size(), 3u);
    // The reload's selection (F1, in the factory file's "User") opened that one.
    EXPECT_FALSE (c.sections[0].expanded);
    EXPECT_TRUE (c.sections[1].expanded);
    // The two "User" sections get opposite flags, which shows whose flag is carried over: both end
    // up open, like the first.
    c.sections[0].expanded = true;
    c.sections[1].expanded = false;
    c.sections[2].expanded = true;
    // Recording F2 moves the selection to the last section. Were F1 still recorded, the reload
    // would open section 1 itself and the check of its flag would prove nothing.
    rig->processor->pluginState.setLastPresetRecorded (juce::String (f2));
    c.loadPresets();
    EXPECT_TRUE (c.sections[0].expanded) << "the first old section of that title";
    EXPECT_TRUE (c.sections[1].expanded) << "the same title: the first old one's flag";
    EXPECT_TRUE (c.sections[2].expanded);
}

TEST_F (TwoFiles, TheChannelFilterFollowsTheBusesAtTheNextReload)
{
    auto limited = js::preset ("Mono in", testUuid (0x201).toStdString(), { 1 });
    // A list of input and output channel counts the preset is meant for; here only one in, two
    // out.
    limited["channels"] = json::array ({ json::array ({ 1, 2 }) });
    writeFile (files.factory, js::file (code, { js::section ("Factory", { js::preset ("F1", f1, { 1 }), limited }) }));
    rig = std::make_unique<Rig> (files);
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "F1" })) << "stereo in";

    auto layout = rig->processor->getBusesLayout();
    // One input with the stereo output left alone matches the preset's pair, and it is a layout
    // the test product accepts.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (rig->processor->setBusesLayout (layout));
    // Changing the buses doesn't filter the list again; only the following loadPresets does.
    EXPECT_EQ (rig->c().presets.size(), 3u) << "until the next reload";
    rig->c().loadPresets();
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "F1", "Mono in" }));
}

TEST (XQVPresetController, AUserFileOfTheProductNumberOnlyIsMigratedOnce)
{
    Files files;
    // The document is built under the current code and its member taken out again with [code], to
    // be stored under the older number. The second member belongs to another product and must
    // survive the migration.
    const auto fixture = XQVPresetFile::toWritingForm ({ { "0999", js::file (code, { js::section ("Old", { js::preset ("Old", u1, { 1, 2 }) }) })[code] },
                                                         { "QA3X", { { "favorite", "x" } } } });
    writeBytes (files.user, fixture);
    Rig rig (files);
    EXPECT_EQ (rig.presetNames(), (std::vector<std::string> { "Old" }));
    const auto migrated = json::parse (readBytes (files.user));
    // The member is copied and not moved: the old key stays beside the new one.
    EXPECT_EQ (migrated[code], migrated["0999"]);
    EXPECT_EQ (migrated["QA3X"], json ({ { "favorite", "x" } }));
    EXPECT_EQ (rig.c().getPresetFile (1)->message, "migrated from \"0999\"");

    const auto once = readBytes (files.user);
    rig.c().loadPresets();
    // The first load added the member under the plug-in code, so the second finds it directly,
    // writes nothing and has no message to give.
    EXPECT_EQ (readBytes (files.user), once) << "read through the plug-in code from now on";
    EXPECT_EQ (rig.c().getPresetFile (1)->message, "");
}

TEST (XQVPresetController, AFactoryFileIsMigratedInMemoryAndNeverWritten)
{
    Files files;
    const auto fixture = XQVPresetFile::toWritingForm ({ { "0999", js::file (code, { js::section ("Old", { js::preset ("Old", f1, { 1 }) }) })[code] } });
    writeBytes (files.factory, fixture);
    auto env = files.environment();
    // Shared, because the function object is copied together with the environment; all copies must
    // count in the same place.
    auto writes = std::make_shared<int> (0);
    // Counts the call and then passes it to the real writer, so a write that did happen would also
    // show in the file.
    env.writeFile = [writes] (const juce::File& f, const std::string& b) { ++*writes; return XQVPresetFile::writeWhole (f, b); };
    Rig rig (env);
    EXPECT_EQ (rig.presetNames(), (std::vector<std::string> { "Old" }));
    EXPECT_EQ (readBytes (files.factory), fixture);
    EXPECT_EQ (*writes, 0);

    // A user file whose migration cannot be written still gives its presets.
    writeBytes (files.user, fixture);
    env.writeFile = [] (const juce::File&, const std::string&) { return juce::Result::fail ("read-only"); };
    Rig failing (env);
    // One "Old" comes from the user file and one from the factory file, as both hold the same
    // fixture. The failed write costs only the saved migration.
    EXPECT_EQ (failing.presetNames(), (std::vector<std::string> { "Old", "Old" }));
    EXPECT_NE (failing.c().getPresetFile (1)->message.indexOf ("could not be migrated"), -1);
}

TEST (XQVPresetController, WithoutADocumentsFolderUserPresetsAreOff)
{
    Files files;
    writeBytes (files.factory, XQVPresetFile::toWritingForm (js::file (code, { js::section ("Factory", { js::preset ("F1", f1, { 1 }) }) })));
    auto env = files.environment();
    env.userFile = [] { return juce::File(); };
    Rig rig (env);
    EXPECT_FALSE (rig.c().areUserPresetsAvailable());
    // An empty path is reported as disabled, which is distinct from missing, where a location is
    // known but has no file yet.
    EXPECT_EQ (rig.c().getPresetFile (1)->status, XQVPresetController::ReadStatus::disabled);
    EXPECT_EQ (rig.presetNames(), (std::vector<std::string> { "F1" }));

    try
    {
        rig.c().saveNewPreset ("x", "", "", std::vector<float> (numParameters, 0.0f));
        FAIL() << "saved";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "XQVPresetController: user presets are off: there is no Documents folder to keep them in");
    }
    // Joined to an empty folder, the path would begin at the root of the disk; nothing may be
    // created there.
    EXPECT_FALSE (juce::File ("/Corvane").exists());
}

TEST_F (TwoFiles, SavingAlwaysAppendsEvenUnderAnExistingName)
{
    rig = std::make_unique<Rig> (files);
    const auto uuid = rig->c().saveNewPreset ("U1", "again", "url", { 1, 1, 1, 11, 1 });
    EXPECT_EQ (uuid, testUuid (1));
    // The new preset goes to the end of the user section, which moves the factory presets up by
    // one index.
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "U1", "F1", "F2" }));
    EXPECT_EQ (rig->c().presets[*rig->c().currentPreset].uuid, uuid) << "the new preset is current";
    EXPECT_EQ (rig->plain (3), 11.0f) << "and applied";
    // Applying the new values ends by announcing the flag, after the selection has been recorded.
    EXPECT_EQ (rig->log.back(), "presetModifiedChanged false");
    EXPECT_NE (std::find (rig->log.begin(), rig->log.end(), "presetRecorded " + uuid.toStdString()), rig->log.end());
}

TEST_F (TwoFiles, ReplaceAndUpdateFindTheirPresetByUuidWhereverItLies)
{
    // U2 moved to a second section "Live" of the user file; a namesake in the first.
    writeFile (files.user, js::file (code, { js::section ("User", { js::preset ("U1", u1, { 1 }), js::preset ("U2", "namesake", { 1, 1 }) }),
                                             js::section ("Live", { js::preset ("U2", u2, { 1, 1 }) }) }));
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();

    // Passing the uuid of a user preset keeps it, together with the preset's place in "Live",
    // although the name changes.
    EXPECT_EQ (c.replaceUserPreset (juce::String (u2), "U2b", "n", "", { 1, 2, 3, 40, 2 }), juce::String (u2));
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "U2b", "F1", "F2" }));
    // The model holds normalised values while files and callers use plain ones: Level 1 is stored
    // as 13 / 24.
    EXPECT_EQ (c.presets[indexOf ("namesake")].values[1].get(), product().toNormalised (1, 1.0f)) << "the namesake is untouched";

    // An update writes new values but leaves the name and the note as they are.
    c.updateUserPreset (juce::String (u2), "u", { 1, 4, 3, 40, 2 });
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "U2b", "F1", "F2" }));
    EXPECT_EQ (c.presets[indexOf (u2)].note, "n") << "kept";
    EXPECT_EQ (c.presets[indexOf (u2)].values[1].get(), product().toNormalised (1, 4.0f));

    // A factory preset is never overwritten: its values become a new user preset.
    const auto made = c.replaceUserPreset (juce::String (f1), "Mine", "", "", { 1, 0, 0, 250, 0 });
    EXPECT_NE (made, juce::String (f1));
    // The copy is added at the end of the first user section, so it stands between U2 and the U2b
    // of "Live".
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "Mine", "U2b", "F1", "F2" }));
    EXPECT_EQ (c.presets[*c.currentPreset].uuid, made);

    // An update of a factory preset does nothing.
    const auto bytes = readBytes (files.user);
    c.updateUserPreset (juce::String (f2), "", { 1, 0, 0, 250, 0 });
    EXPECT_EQ (readBytes (files.user), bytes);
}

TEST_F (TwoFiles, AnUpdateOfAPresetThatLeftTheFileAppendsIt)
{
    rig = std::make_unique<Rig> (files);
    // Another instance deletes U2 meanwhile.
    writeFile (files.user, js::file (code, { js::section ("User", { js::preset ("U1", u1, { 1 }) }) }));
    // The controller's list still contains U2, which is why the call gets past the uuid lookup;
    // the file no longer does, so the preset is added again.
    rig->c().updateUserPreset (juce::String (u2), "", { 1, 0, 0, 30, 0 });
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "F1", "F2" }));
}

TEST_F (TwoFiles, EditingFindsByUuidInAnySection)
{
    writeFile (files.user, js::file (code, { js::section ("User", { js::preset ("U1", u1, { 1 }) }),
                                             js::section ("Live", { js::preset ("U2", u2, { 1 }) }) }));
    rig = std::make_unique<Rig> (files);
    // Recorded, so that renaming it concerns the preset named in the state and has to be
    // announced.
    rig->c().selectPreset (indexOf (u2), true, true);
    rig->clearLog();
    rig->c().editUserPreset (juce::String (u2), "Renamed", "a note");
    EXPECT_EQ (rig->log.front(), "presetNameChanged Renamed false") << "the recorded preset was renamed";
    EXPECT_EQ (rig->c().presets[indexOf (u2)].name, "Renamed");
    EXPECT_EQ (rig->c().presets[indexOf (u2)].note, "a note");

    // Unchanged: nothing is written.
    const auto bytes = readBytes (files.user);
    rig->c().editUserPreset (juce::String (u2), "Renamed", "a note");
    EXPECT_EQ (readBytes (files.user), bytes);

    // Gone from the file meanwhile: said, not silently dropped.
    writeFile (files.user, js::file (code, { js::section ("User", { js::preset ("U1", u1, { 1 }) }) }));
    // The uuid is still known to the controller but not found in the file that the edit reads
    // again, and the call throws instead of adding a preset.
    EXPECT_THROW (rig->c().editUserPreset (juce::String (u2), "x", ""), std::runtime_error);
}

TEST_F (TwoFiles, DeletingAndMoving)
{
    // The uuid of U2 occurs in two sections on purpose, to show what deleting by uuid removes.
    writeFile (files.user, js::file (code, { js::section ("User", { js::preset ("U1", u1, { 1 }), js::preset ("U2", u2, { 1 }),
                                                                    js::preset ("U3", "u3", { 1 }) }),
                                             js::section ("Live", { js::preset ("U2 again", u2, { 1 }) }) }));
    rig = std::make_unique<Rig> (files);
    auto& c = rig->c();

    c.moveUserPreset (indexOf ("u3"), 0);
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U3", "U1", "U2", "U2 again", "F1", "F2" }));
    // The position is limited to the preset's own section: U3 lands behind U2, not behind "U2
    // again" in "Live".
    c.moveUserPreset (indexOf ("u3"), 99);
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "U3", "U2 again", "F1", "F2" })) << "clamped to the end";
    c.moveUserPresetBefore ("u3", juce::String (u1));
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U3", "U1", "U2", "U2 again", "F1", "F2" }));
    // Without a preset to stand before, the moved one goes to the end of its section.
    c.moveUserPresetBefore ("u3", {});
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U2", "U3", "U2 again", "F1", "F2" }));

    // The index only serves to find the uuid; both presets that carry it are removed. "Live" has
    // nothing left then, which leaves one user and one factory section.
    c.deleteUserPreset (indexOf (u2));
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U3", "F1", "F2" })) << "from every section";
    EXPECT_EQ (c.sections.size(), 2u) << "an emptied section is not listed";

    // A factory preset is not in the user file: the file stays as it is.
    const auto bytes = readBytes (files.user);
    c.deleteUserPreset (indexOf (f1));
    EXPECT_EQ (readBytes (files.user), bytes);
    EXPECT_EQ (rig->presetNames(), (std::vector<std::string> { "U1", "U3", "F1", "F2" }));
}

TEST (XQVPresetController, AnEmptySectionListGetsAUserSection)
{
    Files files;
    // The member exists but its section list is empty, so there is no first section for a new
    // preset to join.
    writeBytes (files.user, XQVPresetFile::toWritingForm ({ { code, { { "sections", json::array() } } } }));
    Rig rig (files);
    // Saving creates the section and gives it the title "User".
    rig.c().saveNewPreset ("A", "", "", { 1, 0, 0, 250, 0 });
    EXPECT_EQ (rig.presetNames(), (std::vector<std::string> { "A" }));
    EXPECT_EQ (rig.c().sections[0].name, "User");
}

TEST (XQVPresetController, WritersRefuseValuesTheyCannotStore)
{
    Files files;
    Rig rig (files);
    // Two values for five parameters are refused, and so is NaN in the next call, for which JSON
    // has no number.
    EXPECT_THROW (rig.c().saveNewPreset ("A", "", "", { 1, 0 }), std::runtime_error);
    EXPECT_THROW (rig.c().saveNewPreset ("A", "", "", { 1, 0, std::nanf (""), 250, 0 }), std::runtime_error);
    // The values are checked before anything is written, so not even an empty file is left behind.
    EXPECT_FALSE (files.user.exists());
}

TEST (XQVPresetController, TheHostsProgramIsNamedAfterTheDefaultPreset)
{
    // Hosts and validators list the one program by name: "Default" while no preset is
    // installed, the default preset's name once the factory file is there.
    const auto factory = juce::File (juce::String (juce::makerRootFolder())).getChildFile (code).getChildFile ("XQPresets.json");
    // The path lies in the folder shared by the whole test program and not in a test's own, so a
    // file left there would falsify the first name and be overwritten below.
    ASSERT_FALSE (factory.exists());
    EXPECT_EQ (makeProcessor()->getProgramName (0), "Default");

    TwoFiles::writeFile (factory, js::file (code, { js::section ("Factory", { js::preset ("Warm Start", f1, { 1, 0, 0, 250, 0 }),
                                                                              js::preset ("F2", f2, { 0, 6, 50, 40, 1 }) }) }));
    // A new processor is needed to see the file, because the earlier one was created while it was
    // absent.
    const auto processor = makeProcessor();
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getProgramName (0), "Warm Start");
    // Removed again, since processors made by other tests look in the same place.
    factory.deleteFile();
}
