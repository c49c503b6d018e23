/*
 * Builds a five-parameter product from one table and joins preset controllers to files in a
 * temporary folder, so that tests can observe both the files and the signals. The table feeds the
 * definitions, the step infos and the range functions, while the two normalising switches repeat
 * the ranges by hand and must change with it. Files supplies an environment with counted uuids,
 * and Rig ties a processor to a controller and logs its signals as text. The environment keeps a
 * pointer to its Files, which must therefore outlive every controller that uses it.
 */
#include "PresetTestSupport.h"

#include "framework/core/XQVProduct.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace presettest
{
namespace
{
    struct Row
    {
        const char* identifier;
        float minimum, maximum, defaultValue;
        StepFraction step;
        // Counts both ends of the range: Level spans 24 in steps of 1/10, which makes 240
        // intervals and 241 positions.
        float numSteps;
    };

    const Row rows[numParameters] = {
        { "Power", 0.0f, 1.0f, 1.0f, { 1, 1 }, 2.0f },
        { "Level", -12.0f, 12.0f, 0.0f, { 1, 10 }, 241.0f },
        { "Pan", -100.0f, 100.0f, 0.0f, { 1, 1 }, 201.0f },
        { "Time", 10.0f, 1000.0f, 250.0f, { 1, 1 }, 991.0f },
        { "Mode", 0.0f, 2.0f, 0.0f, { 1, 1 }, 3.0f },
    };

    std::vector<ParameterDefinition> makeDefinitions()
    {
        std::vector<ParameterDefinition> d (numParameters);
        for (unsigned i = 0; i < numParameters; ++i)
        {
            d[i].index = (int32_t) i;
            d[i].focusPosition = (int32_t) i;
            d[i].identifier = rows[i].identifier;
            d[i].displayName = rows[i].identifier;
            d[i].minimum = rows[i].minimum;
            d[i].maximum = rows[i].maximum;
            d[i].defaultValue = rows[i].defaultValue;
            d[i].numSteps = rows[i].numSteps;
            d[i].stepSizes = { rows[i].step, rows[i].step, rows[i].step };
        }
        d[0].valueLabels = { "Off", "On" };
        // A label's position is its plain value, so there must be as many labels as the row has
        // steps: three for Mode, 0 to 2.
        d[4].valueLabels = { "A", "B", "C" };
        return d;
    }

    std::vector<ParameterStepInfo> makeSteps()
    {
        std::vector<ParameterStepInfo> s (numParameters);
        for (unsigned i = 0; i < numParameters; ++i)
        {
            s[i].index = (int32_t) i;
            s[i].minimum = rows[i].minimum;
            s[i].maximum = rows[i].maximum;
            s[i].defaultValue = rows[i].defaultValue;
            s[i].stepMode0 = s[i].stepMode1 = s[i].stepMode2 = rows[i].step;
        }
        return s;
    }

    // Both are filled from rows during static initialisation, so they have to stay below it in
    // this file.
    const std::vector<ParameterDefinition> definitions = makeDefinitions();
    const std::vector<ParameterStepInfo> steps = makeSteps();
    const std::map<int32_t, int32_t> layoutSizes { { -1, -1 }, { 0, 1 }, { 1, 2 } };

    // Works without clamping: Level 3 gives 15 / 24 = 0.625, and a Time below 10 takes the root of
    // a negative number and gives NaN.
    float toNormalised (unsigned i, float x)
    {
        switch (i)
        {
            case 0: return x;
            case 1: return (x + 12.0f) / 24.0f;
            case 2: return (x + 100.0f) / 200.0f;
            case 3: return std::sqrt ((x - 10.0f) / 990.0f);
            case 4: return x * 0.5f;
            default: return 0.0f;
        }
    }

    // The inverse of toNormalised, needing the same constants. Time at 0.9 gives 0.81 * 990 + 10 =
    // 811.9; nothing is rounded to a step here.
    float fromNormalised (unsigned i, float v)
    {
        switch (i)
        {
            case 0: return v;
            case 1: return v * 24.0f - 12.0f;
            case 2: return v * 200.0f - 100.0f;
            case 3: return v * v * 990.0f + 10.0f;
            case 4: return v * 2.0f;
            default: return 0.0f;
        }
    }

    juce::XQVProduct makeProduct()
    {
        juce::XQVProduct p;
        p.parameterDefinitions = definitions;
        p.parameterStepInfos = steps;
        p.toNormalisedFunction = toNormalised;
        p.fromNormalisedFunction = fromNormalised;
        // The index is checked because rows has only numParameters entries; beyond them the three
        // range functions answer 0.
        p.parameterMinimumFunction = [] (unsigned i) { return i < numParameters ? rows[i].minimum : 0.0f; };
        p.parameterMaximumFunction = [] (unsigned i) { return i < numParameters ? rows[i].maximum : 0.0f; };
        p.parameterDefaultFunction = [] (unsigned i) { return i < numParameters ? rows[i].defaultValue : 0.0f; };
        p.productNumber = "0999";
        p.pluginCode = code;
        p.productName = "Test";
        p.productVersion = "3.13.1";
        p.productGuid = guid;
        p.alternateDisplayNames = { "Test" };
        // The product keeps the address of the map and not a copy, so layoutSizes must have static
        // lifetime.
        p.channelLayoutSizes = &layoutSizes;
        p.acceptedLayouts = { { 0, 1 }, { 1, 1 } };
        return p;
    }
}

const juce::XQVProduct& product()
{
    // Built on the first call and shared from then on. A test that needs a variant has to change a
    // copy.
    static const juce::XQVProduct p = makeProduct();
    return p;
}

std::unique_ptr<juce::XQVAudioProcessor> makeProcessor()
{
    // The factory hands out no DSP object, as the preset tests look only at parameters, state and
    // files.
    return std::make_unique<juce::XQVAudioProcessor> (product(), [] (const CVNAbstractDSP::HostConfig&, unsigned) -> std::shared_ptr<CVNAbstractDSP>
    {
        return nullptr;
    });
}

juce::String testUuid (int n)
{
    // The number is written in hexadecimal and padded to twelve digits, so 0x101 ends in
    // 000000000101 and 10 ends in 00000000000a.
    return "00000000-0000-4000-8000-" + juce::String::toHexString (n).paddedLeft ('0', 12);
}

Files::Files (const juce::String& name)
    : folder (corvane::test::makeTempFolder (name)),
      user (folder.getChildFile ("Documents/Corvane/CvnUserPresets.json")),
      factory (folder.getChildFile ("root/TST1/XQPresets.json"))
{
}

XQVPresetController::Environment Files::environment()
{
    auto e = XQVPresetController::Environment::system (code);
    // The paths are captured by value, whereas makeUuid counts in this object. Environments taken
    // from the same Files therefore continue one number sequence and never repeat a uuid.
    e.userFile = [f = user] { return f; };
    e.factoryFile = [f = factory] { return f; };
    e.makeUuid = [this] { return testUuid (++uuidsMade); };
    return e;
}

Rig::Rig (Files& files, bool load) : Rig (files.environment(), load) {}

Rig::Rig (XQVPresetController::Environment environment, bool load)
    : processor (makeProcessor()),
      controller (std::make_shared<XQVPresetController> (*processor, std::move (environment)))
{
    // Connected before the load, so that the uuid selected by the first load already reaches the
    // plug-in state.
    controller->presetUuidChanged.connect (&processor->pluginState, &juce::XQVPluginState::setLastPresetRecorded);

    auto& c = *controller;
    c.defaultPresetChanged.connect (this, [this] { log.push_back ("defaultPresetChanged"); });
    c.presetModifiedChanged.connect (this, [this] (bool m) { log.push_back (std::string ("presetModifiedChanged ") + (m ? "true" : "false")); });
    c.presetNameChanged.connect (this, [this] (const juce::String& n, bool s) { log.push_back ("presetNameChanged " + n.toStdString() + (s ? " true" : " false")); });
    c.presetUuidChanged.connect (this, [this] (const juce::String& u) { log.push_back ("presetUuidChanged " + u.toStdString()); });
    c.presetRecordStarted.connect (this, [this] (juce::String u) { log.push_back ("presetRecordStarted " + u.toStdString()); });
    c.presetIndexChanged.connect (this, [this] (unsigned i) { log.push_back ("presetIndexChanged " + std::to_string (i)); });
    c.sectionExpanded.connect (this, [this] (unsigned i) { log.push_back ("sectionExpanded " + std::to_string (i)); });
    c.presetRecorded.connect (this, [this] (juce::String u) { log.push_back ("presetRecorded " + u.toStdString()); });
    c.presetsReloaded.connect (this, [this] { log.push_back ("presetsReloaded"); });

    // Loading comes after all connections, so the log holds the signals of the first load too.
    // Tests that don't want them call clearLog.
    if (load)
        c.addPresetFiles();
}

Rig::~Rig()
{
    // The slots write into log through this, so they are cut first. The controller is then
    // released while the processor it refers to still exists.
    disconnectAll();
    controller.reset();
}

std::vector<std::string> Rig::presetNames() const
{
    std::vector<std::string> names;
    for (const auto& p : controller->presets)
        names.push_back (p.name.toStdString());
    return names;
}

float Rig::plain (unsigned index) const { return processor->getParameterPointer (index)->getPlainValue(); }

std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    // An unreadable file and an empty one both give an empty string; callers that must tell them
    // apart check for existence themselves.
    if (! file.loadFileAsData (block))
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    // Not replaceWithData, which deletes the file for no bytes.
    file.getParentDirectory().createDirectory();
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    // A failed ASSERT in a helper leaves only the helper: the calling test is marked as failed but
    // runs on.
    ASSERT_TRUE (out.good()) << file.getFullPathName();
}

juce::File goldenFile (const juce::String& name)
{
    return juce::File (juce::String (CORVANE_SOURCE_DIR) + "/tests/framework/presets/golden").getChildFile (name);
}

void expectGolden (const juce::File& written, const juce::String& name)
{
    const auto actual = readBytes (written);
    const auto golden = goldenFile (name);
    // The variable only has to be set; its value is not looked at. In this mode nothing is
    // compared.
    if (std::getenv ("CORVANE_UPDATE_GOLDEN") != nullptr)
    {
        writeBytes (golden, actual);
        return;
    }
    // Checked first, because readBytes would turn a missing copy into an empty string and report a
    // misleading difference.
    ASSERT_TRUE (golden.existsAsFile()) << golden.getFullPathName();
    EXPECT_EQ (actual, readBytes (golden)) << name << " differs from " << written.getFullPathName();
}

// Joins text without escaping, so name and uuid must not contain quotes or backslashes. extra
// lands directly behind the values object and has to begin with a comma when it adds a member.
std::string presetJson (const std::string& name, const std::string& uuid, const std::vector<float>& values, const std::string& extra)
{
    std::string v;
    for (size_t i = 0; i < values.size(); ++i)
        v += (i > 0 ? ", " : "") + ("\"" + std::to_string (i) + "\": " + juce::String (values[i]).toStdString());
    return "{ \"name\": \"" + name + "\", \"uuid\": \"" + uuid + "\", \"values\": { " + v + " }" + extra + " }";
}
} // namespace presettest
