/*
 * Reads the user's and the factory's JSON files into two flat lists, sections and presets, and
 * keeps one preset current against the processor's parameters. Selecting announces the change
 * through signals and, if asked, writes the preset's values to the parameters. Changes to user
 * presets go through editUserFile, which reads, edits and replaces the file under a lock, and then
 * through loadPresets, which rebuilds both lists from disk. An index therefore holds only until
 * the next reload, while a uuid outlives it. Failures to save are thrown as exceptions; failures
 * to read are kept in each file's status and message.
 */
#include "framework/presets/XQVPresetController.h"

#include "framework/core/XQVAudioProcessor.h"
#include "framework/core/XQVMakerRoot.h"
#include "platform/windows/FileLock.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
    // Ends the operation with an exception whose text names this class, so a caller that shows
    // e.what() shows the prefix too.
    [[noreturn]] void fail (const juce::String& message)
    {
        throw std::runtime_error (("XQVPresetController: " + message).toStdString());
    }

    // Thrown by getPresetNote and selectPresetByUuid for a uuid that names no preset.
    [[noreturn]] void noSuchPreset()
    {
        throw std::runtime_error ("CVNChecked: value not valid");
    }

    // A relative path is taken from the working directory, because juce::File expects an absolute
    // one.
    juce::File absoluteFile (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

//==============================================================================
XQVPresetController::Environment XQVPresetController::Environment::system (const std::string& pluginCode)
{
    Environment e;
    // An empty File means that there are no user presets: addPresetFiles then stores an empty
    // path, readFile reports the file as disabled and editUserFile refuses to write.
    e.userFile = []
    {
        // Without a home folder the documents path would name the file system's root.
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        if (home == juce::File() || documents == juce::File() || documents.isRoot())
            return juce::File();
        return documents.getChildFile ("Corvane").getChildFile ("CvnUserPresets.json");
    };
    // The code is copied into the closure, which outlives the reference passed to this function.
    e.factoryFile = [code = juce::String (pluginCode)]
    {
        return absoluteFile (juce::String (juce::makerRootFolder())).getChildFile (code).getChildFile ("XQPresets.json");
    };
    e.makeUuid = [] { return juce::Uuid().toDashedString(); };
    e.readFile = [] (const juce::File& f) { return XQVPresetFile::read (f); };
    e.writeFile = [] (const juce::File& f, const std::string& bytes) { return XQVPresetFile::writeWhole (f, bytes); };
    return e;
}

XQVPresetController::XQVPresetController (juce::XQVAudioProcessor& p)
    : XQVPresetController (p, Environment::system (p.getProduct().pluginCode))
{
}

// Nothing is read here; the files come in with addPresetFiles.
XQVPresetController::XQVPresetController (juce::XQVAudioProcessor& p, Environment env)
    : processor (p), environment (std::move (env))
{
}

XQVPresetController::~XQVPresetController() = default;

//==============================================================================
void XQVPresetController::addPresetFiles()
{
    // The user file goes first, and this order decides both which presets come first in the list
    // and whose favourite wins. Each call appends two entries, so a second call would have both
    // files read twice.
    const auto user = environment.userFile();
    presetFiles.push_back ({ 1, user == juce::File() ? juce::String() : user.getFullPathName() });
    presetFiles.push_back ({ 0, environment.factoryFile().getFullPathName() });
    loadPresets();
}

// Rebuilds the lists from all files, then chooses the default and the current preset. No parameter
// is written on the way: the selection is made with applyValues false, so a reload does not
// disturb the sound.
void XQVPresetController::loadPresets()
{
    // The old sections are kept aside only for their open or closed state.
    const auto oldSections = sections;
    sections.clear();
    presets.clear();

    std::vector<juce::String> favourites;
    for (auto& file : presetFiles)
        readFile (file, favourites);

    // Sections are matched by name, as their indices may have shifted. If two old sections share a
    // name, the first one's state is used; a section with a new name keeps the state it was read
    // with.
    for (auto& s : sections)
    {
        for (const auto& old : oldSections)
        {
            if (old.name == s.name)
            {
                s.expanded = old.expanded;
                break;
            }
        }
    }

    // This has to wait until every file is read, since a favourite may name a preset from a later
    // file and the result is an index into the finished list.
    chooseDefaultPreset (favourites);
    // The old index refers to the old list. Left in place, it could equal the new choice and make
    // selectPreset return early without sending its signals.
    currentPreset.clear();

    CVNChecked<unsigned> chosen;
    bool fromLastRecorded = false;
    // The preset last recorded in the plug-in's state comes first; the default serves when none is
    // recorded or its uuid is no longer in the lists. With no presets at all, defaultPresetIndex 0
    // is not below the size 0 and nothing is selected.
    const auto last = processor.pluginState.getAttribute (juce::XQVPluginState::lastPresetRecordedAttribute);
    if (last.isNotEmpty())
    {
        chosen = findPresetIndex (last);
        fromLastRecorded = chosen.isValid();
    }
    if (! chosen.isValid() && defaultPresetIndex < presets.size())
        chosen = (unsigned) defaultPresetIndex;

    if (chosen.isValid() && presets[*chosen].section < sections.size())
    {
        // Noted before selectPreset, whose slots may reload the lists; for the same reason its
        // range is tested again afterwards.
        const auto section = presets[*chosen].section;
        selectPreset (*chosen, false, false);
        if (section < sections.size())
            sections[section].expanded = true;
        // The default's values have not been applied, so the parameters are compared with it to
        // see whether they differ. For a preset taken from the state, presetModified stays as it
        // was.
        if (! fromLastRecorded)
            updateModifiedState ({}, {});
    }

    // Sent last, when lists, default and selection are settled.
    presetsReloaded();
}

// Reads one file into the shared lists and notes the outcome in its status. A file that cannot be
// read adds nothing and does not stop the others from loading.
void XQVPresetController::readFile (PresetFile& file, std::vector<juce::String>& favourites)
{
    file.status = ReadStatus::notRead;
    file.message = {};
    // Tested before absoluteFile, which would turn an empty path into the working directory. Only
    // the user file counts as disabled; a factory file without a path is missing.
    if (file.path.isEmpty())
    {
        file.status = file.kind == 1 ? ReadStatus::disabled : ReadStatus::missing;
        return;
    }
    if (file.kind != 0 && file.kind != 1)
        return;

    auto contents = environment.readFile (absoluteFile (file.path));
    switch (contents.status)
    {
        case XQVPresetFile::Status::missing: file.status = ReadStatus::missing; return;
        case XQVPresetFile::Status::empty: file.status = ReadStatus::empty; return;
        case XQVPresetFile::Status::parsed: break;
        case XQVPresetFile::Status::unreadable:
        case XQVPresetFile::Status::tooLarge:
        case XQVPresetFile::Status::tooDeep:
        case XQVPresetFile::Status::invalid:
            file.status = ReadStatus::unreadable;
            file.message = contents.problem;
            return;
    }

    const auto& product = processor.getProduct();
    auto& document = contents.document;
    if (XQVPresetDocument::needsMigration (document, product))
    {
        // The migrated document is read whatever becomes of writing it back; the factory
        // file, which the user may not be allowed to write, is only ever read.
        XQVPresetDocument::migrate (document, product);
        if (file.kind == 1)
            migrateUserFile (file);
    }

    const auto [inputs, outputs] = channelCounts();
    // Both files are read into the same two lists, which loadPresets cleared once before the first
    // of them.
    const auto reading = XQVPresetDocument::read (document, product, file.kind, inputs, outputs, sections, presets);
    if (reading.favourite.isValid())
        favourites.push_back (*reading.favourite);

    if (reading.problem.isNotEmpty())
    {
        // A migration note is kept behind the problem, as in "<problem>; migrated from ...".
        file.status = ReadStatus::partlyRead;
        file.message = reading.problem + (file.message.isNotEmpty() ? "; " + file.message : juce::String());
    }
    else
    {
        file.status = ReadStatus::read;
    }
}

// Writes the migration back to disk. Each failure thrown as a std::exception ends up in
// file.message, so loading goes on with the document that readFile has already migrated in memory.
void XQVPresetController::migrateUserFile (PresetFile& file)
{
    const auto& product = processor.getProduct();
    try
    {
        const auto wrote = editUserFile (WhenMissing::doNothing, [&product] (nlohmann::json& document)
        {
            // The file is read afresh under the lock, and another instance may have migrated it
            // since readFile looked. In that case nothing is written and no message is set.
            if (! XQVPresetDocument::needsMigration (document, product))
                return false;
            XQVPresetDocument::migrate (document, product);
            return true;
        });
        if (wrote)
            file.message = "migrated from \"" + juce::String (product.productNumber) + "\"";
    }
    catch (const std::exception& e)
    {
        file.message = "read from \"" + juce::String (product.productNumber) + "\"; the file could not be migrated: "
                       + XQVPresetFile::safeText (e.what());
    }
}

void XQVPresetController::chooseDefaultPreset (const std::vector<juce::String>& favourites)
{
    // The files' favourites in reading order, the user file's first: the first that names
    // a preset wins, so a default the user made is never overruled by the factory file.
    for (const auto& uuid : favourites)
    {
        if (const auto index = findPresetIndex (uuid))
        {
            defaultPresetIndex = *index;
            return;
        }
    }

    // Without a usable favourite the first factory preset is the default. With only user presets
    // it stays 0, the first of them.
    defaultPresetIndex = 0;
    for (unsigned i = 0; i < presets.size(); ++i)
    {
        if (presets[i].kind == 0)
        {
            defaultPresetIndex = i;
            return;
        }
    }
}

std::pair<int, int> XQVPresetController::channelCounts() const
{
    return { processor.getChannelCountOfBus (true, 0), processor.getChannelCountOfBus (false, 0) };
}

//==============================================================================
CVNChecked<XQVPresetController::Preset> XQVPresetController::getPreset (unsigned index) const
{
    if (index >= presets.size())
        return {};
    return presets[index];
}

// Compares uuids from the front, so if two presets share one, the first in reading order is found,
// and the user file is read first.
CVNChecked<unsigned> XQVPresetController::findPresetIndex (const juce::String& uuid) const
{
    for (unsigned i = 0; i < presets.size(); ++i)
        if (presets[i].uuid == uuid)
            return i;
    return {};
}

// Gives "None" for an unknown uuid as well as for an empty name, whereas getPresetNote throws for
// an unknown uuid.
CVNChecked<juce::String> XQVPresetController::getPresetName (const juce::String& uuid) const
{
    const auto index = findPresetIndex (uuid);
    if (! index.isValid() || presets[*index].name.isEmpty())
        return juce::String ("None");
    return presets[*index].name;
}

CVNChecked<juce::String> XQVPresetController::getPresetNote (const juce::String& uuid) const
{
    const auto index = findPresetIndex (uuid);
    if (! index.isValid())
        noSuchPreset();
    return presets[*index].note;
}

// Without a recorded preset, the product's own guid stands in.
juce::String XQVPresetController::getLastPresetRecorded() const
{
    const auto last = processor.pluginState.getAttribute (juce::XQVPluginState::lastPresetRecordedAttribute);
    return last.isNotEmpty() ? last : juce::String (processor.getProduct().productGuid);
}

bool XQVPresetController::isParameterModified (unsigned index, float normalisedValue) const
{
    // Parameter 0 never counts as modified, nor does anything while no preset is current.
    if (index == 0 || presets.empty() || ! currentPreset.isValid() || *currentPreset >= presets.size())
        return false;

    const auto& values = presets[*currentPreset].values;
    // A preset may hold no value for a parameter; there is then nothing to differ from.
    if (index >= values.size() || ! values[index].isValid())
        return false;

    const auto& product = processor.getProduct();
    // Both sides are converted and rounded in the same way before they are compared, so two
    // normalised values that round to the same plain value count as equal.
    const auto a = product.fromNormalisedRounded (index, normalisedValue);
    const auto b = product.fromNormalisedRounded (index, *values[index]);
    return ! (a == b);
}

//==============================================================================
bool XQVPresetController::selectPreset (unsigned index, bool recordChange, bool applyValues)
{
    if (presets.empty() || index >= presets.size())
        return false;
    // The current preset can be chosen again once it is modified, which lets the user go back to
    // its stored values.
    if (currentPreset.isValid() && *currentPreset == index && ! presetModified)
        return false;

    // The previous uuid is taken before currentPreset moves on, as presetRecordStarted needs it.
    const bool hadCurrent = currentPreset.isValid() && *currentPreset < presets.size();
    const auto previousUuid = hadCurrent ? presets[*currentPreset].uuid : juce::String();
    currentPreset = index;

    // Slots may reload the lists: work from a copy.
    const auto chosen = presets[index];
    if (chosen.section < sections.size() && ! sections[chosen.section].expanded)
    {
        // Set before the signal, so that a slot asking for the section's state already finds it
        // open.
        sections[chosen.section].expanded = true;
        sectionExpanded (chosen.section);
    }

    // The two record signals enclose the change: the old uuid goes out before any parameter is
    // written, the new one after all other signals. Both are left out when there was no preset to
    // come from.
    if (recordChange && hadCurrent)
        presetRecordStarted (previousUuid);
    if (applyValues)
        writeValuesToParameters (chosen.values);

    presetNameChanged (chosen.name, true);
    presetUuidChanged (chosen.uuid);
    presetIndexChanged (index);

    if (recordChange && hadCurrent)
        presetRecorded (chosen.uuid);
    return true;
}

bool XQVPresetController::selectPresetByUuid (std::string uuid)
{
    const auto index = findPresetIndex (XQVPresetFile::safeText (uuid));
    if (! index.isValid())
        noSuchPreset();
    return selectPreset (*index, true, true);
}

// Puts back a selection together with its modified flag, leaving the parameters alone. An unknown
// uuid changes nothing.
void XQVPresetController::restoreSelection (const juce::String& uuid, bool modified)
{
    const auto index = findPresetIndex (uuid);
    if (! index.isValid())
        return;

    // A copy, because slots run by selectPreset may reload the lists.
    const auto preset = presets[*index];
    selectPreset (*index, false, false);
    // The flag is the caller's and is not worked out from the parameters. The signals go out even
    // if selectPreset returned early because this preset was already current.
    presetModified = modified;
    presetModifiedChanged (modified);
    presetNameChanged (preset.name, false);
    presetUuidChanged (preset.uuid);
}

// Writes the values without making the preset current; an index out of range throws.
void XQVPresetController::applyPresetValues (unsigned index)
{
    writeValuesToParameters (presetAt (index).values);
}

// Writes a preset's values to the parameters, passing over those that are locked or have no value
// in the preset. The shorter of the two counts sets the end, so a preset with 10 values for a
// product with 12 parameters leaves the last two as they are.
void XQVPresetController::writeValuesToParameters (const std::vector<CVNChecked<float>>& values)
{
    const auto& product = processor.getProduct();
    const auto locks = processor.pluginState.getParameterLockStates();
    const auto n = std::min ((size_t) product.numParameters(), values.size());

    for (unsigned i = 0; i < n; ++i)
    {
        // A parameter beyond the end of the lock list counts as unlocked.
        if ((i < locks.size() && locks[i]) || ! values[i].isValid())
            continue;

        // The normalised ends can come out in reverse order, for instance 1 for the minimum and 0
        // for the maximum, and jlimit needs the lower one first.
        auto lo = product.toNormalised (i, product.parameterMinimum (i));
        auto hi = product.toNormalised (i, product.parameterMaximum (i));
        if (hi < lo)
            std::swap (lo, hi);
        const auto value = juce::jlimit (lo, hi, *values[i]);

        if (auto* parameter = processor.getParameterPointer (i))
        {
            // In JUCE, setValue alone tells nobody; the second call informs the listeners, the
            // host among them.
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
        }
    }

    // Cleared after the last write, and announced even if the flag was already false.
    presetModified = false;
    presetModifiedChanged (false);
}

// Works out whether any parameter differs from the current preset. A caller may pass one parameter
// with its value, which is then tested in place of the value the parameter reports; with both
// empty, all are read from the processor.
void XQVPresetController::updateModifiedState (CVNChecked<unsigned> index, CVNChecked<float> value)
{
    bool result = false;
    if (index.isValid() && value.isValid())
        result = isParameterModified (*index, *value);

    // One matching parameter does not settle it. If parameter 5 is back at its preset value while
    // 7 still differs, the first test gives false, the loop skips 5 and finds 7, and the flag
    // remains true.
    if (! result)
    {
        const auto n = std::min (processor.getProduct().numParameters(), (unsigned) processor.getParameters().size());
        for (unsigned i = 0; i < n; ++i)
        {
            auto* parameter = processor.getParameterPointer (i);
            if (parameter == nullptr || (index.isValid() && *index == i))
                continue;
            if (isParameterModified (i, parameter->getRoundedValue()))
            {
                result = true;
                break;
            }
        }
    }

    // Signals only a change, so a run of parameter moves does not repeat the same message.
    if (result != presetModified)
    {
        presetModified = result;
        presetModifiedChanged (result);
    }
}

//==============================================================================
void XQVPresetController::setDefaultPreset (unsigned index)
{
    if (presets.empty() || index == defaultPresetIndex)
        return;

    // Copied as text, since the reload below replaces the list it comes from.
    const auto uuid = presetAt (index).uuid.toStdString();
    const auto& code = processor.getProduct().pluginCode;
    editUserFile (WhenMissing::startEmpty, [&] (nlohmann::json& document)
    {
        XQVPresetDocument::setFavourite (document, code, uuid);
        return true;
    });

    // Reached only if the file was written, because editUserFile throws when it cannot save. The
    // reload then works the default out again from the files.
    defaultPresetIndex = index;
    loadPresets();
    defaultPresetChanged();
}

void XQVPresetController::setDefaultPresetByUuid (const juce::String& uuid, bool makeDefault)
{
    const auto index = findPresetIndex (uuid);
    if (! index.isValid())
        return;

    if (makeDefault)
    {
        setDefaultPreset (*index);
        return;
    }
    // Taking the default away from a preset that is not the default has no effect.
    if (*index != defaultPresetIndex)
        return;

    // The default falls back to the first factory preset. With user presets at 0 to 2 and factory
    // presets from 3 on, that is 3; without factory presets it is 0.
    unsigned firstFactory = 0;
    for (unsigned i = 0; i < presets.size(); ++i)
    {
        if (presets[i].kind == 0)
        {
            firstFactory = i;
            break;
        }
    }
    setDefaultPreset (firstFactory);
}

//==============================================================================
void XQVPresetController::writeUserPreset (const juce::String& name, const juce::String& note, const juce::String& url,
                                           const juce::String& uuid, const std::vector<float>& values)
{
    writePreset (name, note, url, uuid, values, false);
}

juce::String XQVPresetController::saveNewPreset (juce::String name, juce::String note, juce::String url,
                                                 const std::vector<float>& values)
{
    // Returned to the caller, as it is the only lasting handle to the new preset.
    const auto uuid = environment.makeUuid();
    // Always a new object, even where a preset of that name (one the user may not even
    // see here) already exists.
    writePreset (name, note, url, uuid, values, true);
    return uuid;
}

void XQVPresetController::writePreset (const juce::String& name, const juce::String& note, const juce::String& url,
                                       const juce::String& uuid, const std::vector<float>& values, bool append)
{
    // Checked before the file is touched, so a bad set of values leaves the disk as it was.
    checkValues (values);
    const auto object = XQVPresetDocument::makePresetObject (name, note, url, uuid, values);
    const auto& code = processor.getProduct().pluginCode;
    editUserFile (WhenMissing::startEmpty, [&] (nlohmann::json& document)
    {
        if (append)
            XQVPresetDocument::appendPreset (document, code, object);
        else
            XQVPresetDocument::putPreset (document, code, object);
        return true;
    });

    // The reload selects the recorded or default preset first; only then can the saved one be
    // looked up by uuid and selected, as its index is new.
    loadPresets();
    if (const auto index = findPresetIndex (uuid))
        selectPreset (*index, true, true);
    // The flag is cleared and announced even where selectPreset had nothing to do or the preset
    // was not found in the new list.
    presetModified = false;
    presetModifiedChanged (false);
}

juce::String XQVPresetController::replaceUserPreset (juce::String uuid, juce::String name, juce::String note,
                                                     juce::String url, const std::vector<float>& values)
{
    // A factory preset cannot be overwritten: it is kept, and the new values become a
    // user preset of their own.
    if (const auto index = findPresetIndex (uuid); index.isValid() && presets[*index].kind == 0)
        return saveNewPreset (name, note, url, values);

    // The returned uuid is the one the values were saved under: here the one passed in, for a
    // factory preset a new one.
    writeUserPreset (name, note, url, uuid, values);
    return uuid;
}

// Stores new values and url under the preset's existing name and note. Unknown uuids and factory
// presets are ignored without an error.
void XQVPresetController::updateUserPreset (juce::String uuid, juce::String url, const std::vector<float>& values)
{
    const auto index = findPresetIndex (uuid);
    if (! index.isValid() || presets[*index].kind != 1)
        return;
    // A copy, because the write ends in a reload that clears presets.
    const auto preset = presets[*index];
    writeUserPreset (preset.name, preset.note, url, uuid, values);
}

void XQVPresetController::editUserPreset (juce::String uuid, juce::String name, juce::String note)
{
    const auto oldName = getPresetName (uuid).get();
    // Throws for an unknown uuid, so the edit ends here before the file is opened.
    const auto oldNote = getPresetNote (uuid).get();
    if (name == oldName && note == oldNote)
        return;

    const auto& code = processor.getProduct().pluginCode;
    editUserFile (WhenMissing::startEmpty, [&] (nlohmann::json& document)
    {
        if (! XQVPresetDocument::renamePreset (document, code, uuid.toStdString(), name.toStdString(), note.toStdString()))
            fail ("\"" + oldName + "\" is no longer in the user preset file; nothing was changed");
        return true;
    });

    // Slots get the new name with false, where a selection sends true.
    if (getLastPresetRecorded() == uuid)
        presetNameChanged (name, false);
    loadPresets();
}

void XQVPresetController::deleteUserPreset (unsigned index)
{
    // The file is edited by uuid, since it may have changed after the lists were read and an index
    // could then mean another preset.
    const auto uuid = presetAt (index).uuid.toStdString();
    const auto& code = processor.getProduct().pluginCode;
    editUserFile (WhenMissing::doNothing, [&] (nlohmann::json& document)
    {
        // When this is false the file is not rewritten, but the reload still follows and shows
        // what the file holds now.
        return XQVPresetDocument::removePreset (document, code, uuid);
    });
    loadPresets();
}

void XQVPresetController::moveUserPreset (unsigned index, unsigned position)
{
    const auto uuid = presetAt (index).uuid.toStdString();
    const auto& code = processor.getProduct().pluginCode;
    editUserFile (WhenMissing::doNothing, [&] (nlohmann::json& document)
    {
        return XQVPresetDocument::movePreset (document, code, uuid, position);
    });
    loadPresets();
}

// Both presets are named by uuid, so the move applies to the order the file has at that moment,
// even if it changed since the last load.
void XQVPresetController::moveUserPresetBefore (const juce::String& uuid, const juce::String& beforeUuid)
{
    const auto& code = processor.getProduct().pluginCode;
    editUserFile (WhenMissing::doNothing, [&] (nlohmann::json& document)
    {
        return XQVPresetDocument::movePresetBefore (document, code, uuid.toStdString(), beforeUuid.toStdString());
    });
    loadPresets();
}

// The same test with which editUserFile begins, so true means only that there is a place for the
// file, not that a write will succeed.
bool XQVPresetController::areUserPresetsAvailable() const
{
    return environment.userFile() != juce::File();
}

// Points into presetFiles, so it must not be kept across a change to that list. Null for an
// unknown kind and before addPresetFiles has run.
const XQVPresetController::PresetFile* XQVPresetController::getPresetFile (int kind) const
{
    for (const auto& f : presetFiles)
        if (f.kind == kind)
            return &f;
    return nullptr;
}

//==============================================================================
bool XQVPresetController::editUserFile (WhenMissing whenMissing, const std::function<bool (nlohmann::json&)>& edit)
{
    const auto file = environment.userFile();
    if (file == juce::File())
        fail ("user presets are off: there is no Documents folder to keep them in");
    const auto path = file.getFullPathName();

    // Held from reading to replacing, so that no other writer's change is lost between,
    // whether it is another plug-in instance of this host or another program.
    if (whenMissing == WhenMissing::doNothing && ! file.exists())
        return false;
    const auto folder = file.getParentDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
        fail ("presets not saved: cannot create the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
    const corvane::platform::FileLock lock (XQVPresetFile::lockFileFor (file).getFullPathName().toStdString(),
                                            std::chrono::milliseconds (environment.lockTimeoutMilliseconds));
    // Waiting too long is reported apart from other lock failures, because only there does trying
    // again promise to help.
    if (lock.outcome() == corvane::platform::FileLock::Outcome::timedOut)
        fail (path + " is being written by another plug-in; nothing was saved, please try again");
    if (! lock.isHeld())
        fail ("the user preset file " + path + " cannot be locked for writing ("
              + juce::String (std::strerror (lock.error())) + "); nothing was saved");

    auto contents = environment.readFile (file);
    nlohmann::json document;
    // Asked again under the lock, as the file may have vanished or been emptied since the test
    // above. With startEmpty the edit receives a null document to fill.
    if (contents.isAbsentOrEmpty())
    {
        if (whenMissing == WhenMissing::doNothing)
            return false;
    }
    else if (! contents.isParsed())
    {
        fail ("the user preset file " + path + " cannot be read (" + contents.problem
              + "); it was left as it is and nothing was saved");
    }
    else
    {
        document = std::move (contents.document);
    }

    // Null is the empty start from above; a file holding, say, an array or a bare number is
    // refused.
    if (! document.is_null() && ! document.is_object())
        fail ("the user preset file " + path + " does not hold presets; it was left as it is and nothing was saved");

    bool write = false;
    try
    {
        write = edit (document);
    }
    catch (const XQVPresetDocument::Error& e)
    {
        fail ("the user preset file " + path + " cannot be changed: " + XQVPresetFile::safeText (e.what())
              + "; it was left as it is and nothing was saved");
    }
    // The edit itself decides whether there is anything to save.
    if (! write)
        return false;

    const auto written = environment.writeFile (file, XQVPresetFile::toWritingForm (document));
    if (written.failed())
        fail ("presets not saved: " + written.getErrorMessage());
    return true;
}

const XQVPresetController::Preset& XQVPresetController::presetAt (unsigned index) const
{
    if (index >= presets.size())
        fail ("there is no preset " + juce::String (index));
    return presets[index];
}

// Requires exactly one finite value per parameter. JSON has no form for NaN or infinity, so they
// are stopped before the preset object is built.
void XQVPresetController::checkValues (const std::vector<float>& values) const
{
    const auto n = processor.getProduct().numParameters();
    if (values.size() != n)
        fail (juce::String (n) + " values expected, " + juce::String ((int) values.size()) + " given");
    for (size_t i = 0; i < values.size(); ++i)
        if (! std::isfinite (values[i]))
            fail ("the value of parameter " + juce::String ((int) i) + " is not a number");
}
