#pragma once

#include "dsp/library/CVNChecked.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace juce
{
struct XQVProduct;
}

/** The layout of a preset file: one member per plug-in code, each an object with an
    optional "favorite" uuid and a list of "sections", each with a title and its
    "presets" (name, note, uuid, url, channel configurations, plain values by parameter
    index). Turns one product's member into the controller's model, and makes the edits the
    controller's writers need, leaving everything else in the document as it was.

    Lookups never add members to what they search (a preset object without "uuid" is
    matched by no uuid and stays without one). Stateless; message thread (the fuzzer and
    the factory-preset compiler call it too). */
class XQVPresetDocument
{
public:
    /** One preset. */
    struct Preset
    {
        /** Index into the controller's sections. */
        unsigned section = 0;
        juce::String name;
        /** Empty when the file has none. */
        juce::String note;
        /** Identity, compared as text; empty when the file has none. */
        juce::String uuid;
        /** One per parameter index, normalised; empty entries are not set by the preset. */
        std::vector<CVNChecked<float>> values;
        /** 0 factory, 1 user. */
        int kind = 0;
    };

    /** One section: a title over consecutive presets (at least one). */
    struct Section
    {
        juce::String name;
        bool expanded = false;
        unsigned firstPreset = 0;
        unsigned numPresets = 0;
        unsigned endPreset = 0;
        int kind = 0;
    };

    /** A document the edits cannot work on; the message says why (no module prefix). */
    struct Error : public std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    /** What reading one file added. */
    struct Reading
    {
        /** The file's "favorite" when it names one. */
        CVNChecked<juce::String> favourite;
        /** Why reading stopped early (what came before stays); empty when it read to the end. */
        juce::String problem;
    };

    /** Appends the product's sections and presets from a parsed file to the lists. A preset
        whose "channels" exclude (inputChannels, outputChannels) is skipped. A value is taken
        only when it is a finite number, clamped into the parameter's range before it is
        normalised; then linked parameters follow their source while the link is on. An
        error keeps the sections read before it (the section being read is dropped whole).
        Never throws. */
    static Reading read (const nlohmann::json& document, const juce::XQVProduct& product, int kind,
                         int inputChannels, int outputChannels,
                         std::vector<Section>& sections, std::vector<Preset>& presets);

    /** A file keyed only by the product number, from before the plug-in codes. */
    static bool needsMigration (const nlohmann::json& document, const juce::XQVProduct& product);
    /** Copies the product-number member to the plug-in code (the old one stays). */
    static void migrate (nlohmann::json& document, const juce::XQVProduct& product);

    /** A preset object: "name", "note", "url", "uuid" and "values" with one member per
        parameter, the plain values widened from single precision. */
    static nlohmann::json makePresetObject (const juce::String& name, const juce::String& note, const juce::String& url,
                                            const juce::String& uuid, const std::vector<float>& plainValues);

    // The edits below work on the plug-in member named code; a null document or member
    // becomes an object. They throw Error, before changing anything, when the document or
    // member is neither an object nor null or a list they must extend is something else.

    /** Replaces the first preset object with the uuid (any section) in place; else appends
        the object to the first section, making a "User" section when there is none. */
    static void putPreset (nlohmann::json& document, const std::string& code, const nlohmann::json& preset);
    /** Appends the object to the first section (made as for putPreset). */
    static void appendPreset (nlohmann::json& document, const std::string& code, const nlohmann::json& preset);
    /** Sets name and note of the first preset object with the uuid; false when none has it. */
    static bool renamePreset (nlohmann::json& document, const std::string& code, const std::string& uuid,
                              const std::string& name, const std::string& note);
    /** Removes every preset object with the uuid from every section; whether any was. */
    static bool removePreset (nlohmann::json& document, const std::string& code, const std::string& uuid);
    /** In every section, moves the first object with the uuid to position (clamped to the
        end) of what remains; whether anything moved. */
    static bool movePreset (nlohmann::json& document, const std::string& code, const std::string& uuid, size_t position);
    /** In the first section holding the uuid, moves that object to just before the object
        with beforeUuid, or to the end when beforeUuid is empty or not in that section. */
    static bool movePresetBefore (nlohmann::json& document, const std::string& code, const std::string& uuid,
                                  const std::string& beforeUuid);
    /** Sets the member's "favorite". */
    static void setFavourite (nlohmann::json& document, const std::string& code, const std::string& uuid);

    /** Title and description of the section a first user preset creates. */
    static constexpr const char* userSectionTitle = "User";
    static constexpr const char* userSectionAbout = "User presets. Hooray!\n";
};
