#pragma once

// A product's preset controller over a user file and a factory file of a temporary
// folder, for the tests of how each product reads and writes its presets.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/presets/XQVPresetController.h"
#include "framework/presets/XQVPresetFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace corvane::test
{
struct ProductPresetFiles
{
    using json = nlohmann::json;

    ProductPresetFiles (const juce::XQVProduct& product, CVNPublicDSP::Factory dsp, const char* folderName)
        : folder (makeTempFolder (folderName)),
          user (folder.getChildFile ("CvnUserPresets.json")),
          factory (folder.getChildFile (juce::String (product.pluginCode) + "/XQPresets.json")),
          processor (product, std::move (dsp))
    {
    }

    /** A controller of the processor reading both files now, uuids counted up from 1. */
    std::shared_ptr<XQVPresetController> load()
    {
        auto e = XQVPresetController::Environment::system (processor.getProduct().pluginCode);
        e.userFile = [f = user] { return f; };
        e.factoryFile = [f = factory] { return f; };
        e.makeUuid = [this] { return juce::String ("00000000-0000-4000-8000-") + juce::String::toHexString (++uuids).paddedLeft ('0', 12); };
        auto c = std::make_shared<XQVPresetController> (processor, std::move (e));
        c->addPresetFiles();
        return c;
    }

    static json preset (const std::string& name, const std::string& uuid, json values)
    {
        return { { "name", name }, { "note", "" }, { "url", "" }, { "uuid", uuid }, { "values", std::move (values) } };
    }

    /** A product's member with one "User" section of these presets. */
    static json member (json presets)
    {
        return { { "sections", json::array ({ { { "section", "User" }, { "about", "" }, { "presets", std::move (presets) } } }) } };
    }

    void writeUser (const json& document)
    {
        ASSERT_TRUE (XQVPresetFile::writeWhole (user, XQVPresetFile::toWritingForm (document)).wasOk());
    }

    json readUser() const { return XQVPresetFile::read (user).document; }

    juce::File folder, user, factory;
    juce::XQVAudioProcessor processor;
    int uuids = 0;
};
}
