#pragma once

#include "framework/core/XQVAudioProcessor.h"
#include "framework/presets/XQVPresetController.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/** A small product for the preset tests ("TST1", older files "0999"), so that files and
    golden copies stay readable: five parameters, one with a curve that is undefined
    below its range.
      0 Power  0..1          step 1     normalised = plain
      1 Level  -12..12 dB    step 0.1   (x + 12) / 24
      2 Pan    -100..100     step 1     (x + 100) / 200
      3 Time   10..1000 ms   step 1     sqrt ((x - 10) / 990)  (NaN below 10)
      4 Mode   0..2          step 1     x / 2 */
namespace presettest
{
constexpr unsigned numParameters = 5;
constexpr const char* code = "TST1";
constexpr const char* guid = "9b1c3a5e-7d2f-4e60-8a1b-c4d5e6f70812";

const juce::XQVProduct& product();

/** A processor of the test product (stereo in and out); its own controller reads the
    sandbox's files, the tests make controllers of their own. */
std::unique_ptr<juce::XQVAudioProcessor> makeProcessor();

/** The fixed uuid source: ...-000000000001, -000000000002, … */
juce::String testUuid (int n);

/** A folder with the user and factory file of a test, and the environment that uses
    them: uuids from testUuid, the real reading, writing and lock. */
struct Files
{
    explicit Files (const juce::String& name = "presets");

    juce::File folder, user, factory;
    int uuidsMade = 0;

    XQVPresetController::Environment environment();
};

/** The processor with a controller wired as the processor wires its own (the uuid into
    the plug-in state), recording every signal as text. */
struct Rig : XQVSignals::Trackable
{
    explicit Rig (Files& files, bool load = true);
    explicit Rig (XQVPresetController::Environment environment, bool load = true);
    ~Rig() override;

    XQVPresetController& c() { return *controller; }
    void clearLog() { log.clear(); }
    std::vector<std::string> presetNames() const;
    float plain (unsigned index) const;

    std::unique_ptr<juce::XQVAudioProcessor> processor;
    std::shared_ptr<XQVPresetController> controller;
    std::vector<std::string> log;
};

std::string readBytes (const juce::File& file);
void writeBytes (const juce::File& file, const std::string& bytes);
/** A golden or fixture file of tests/framework/presets/golden. */
juce::File goldenFile (const juce::String& name);
/** The written file byte for byte against its reviewed copy in golden/; with
    CORVANE_UPDATE_GOLDEN=1 set, writes the copy afresh instead (then review the difference). */
void expectGolden (const juce::File& written, const juce::String& name);

/** A preset object of the test product, values plain. */
std::string presetJson (const std::string& name, const std::string& uuid, const std::vector<float>& values, const std::string& extra = {});
} // namespace presettest
