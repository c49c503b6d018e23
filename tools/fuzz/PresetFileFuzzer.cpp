// Feeds arbitrary bytes to the preset-file reader as TK27 reads its two files, then makes
// each edit the writers make and checks what would be written: it prints, reads back as
// printed, keeps every other product's member as it was, and holds what was put in.

#include "FuzzProducts.h"
#include "framework/presets/XQVPresetDocument.h"
#include "framework/presets/XQVPresetFile.h"
#include "plugins/tk27/TK27Conversions.h"
#include "plugins/tk27/TK27Parameters.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace
{
using nlohmann::json;

juce::XQVProduct makeProduct()
{
    auto p = corvane::fuzz::makeProduct (tk27::parameterDefinitions.span(), tk27::parameterStepInfos.span(), tk27::toNormalised,
                                         tk27::fromNormalised, tk27::parameterMinimum, tk27::parameterMaximum,
                                         tk27::parameterDefault);
    // The shared helper fills in only tables and conversions. The code set below is also the key
    // under which the edits find this product's member in the document.
    p.productNumber = "0352";
    p.pluginCode = "TK3X";
    return p;
}

// Traps in any build, where an assert would vanish under NDEBUG.
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

// Sections must cover the presets in order, without gaps, overlaps or empty sections. With
// sections of 2 and 3 presets, the ranges are 0 to 2 and 2 to 5, and next ends at 5, the number of
// presets.
void checkModel (const std::vector<XQVPresetDocument::Section>& sections, const std::vector<XQVPresetDocument::Preset>& presets,
                 unsigned n)
{
    unsigned next = 0;
    for (unsigned s = 0; s < sections.size(); ++s)
    {
        const auto& section = sections[s];
        check (section.firstPreset == next && section.numPresets > 0 && section.endPreset == section.firstPreset + section.numPresets);
        for (auto i = section.firstPreset; i < section.endPreset; ++i)
            check (i < presets.size() && presets[i].section == s);
        next = section.endPreset;
    }
    // Catches presets left over after the last section; with no sections at all, there may be no
    // presets either.
    check (next == presets.size());
    for (const auto& p : presets)
    {
        check (p.values.size() == n);
        // A value may be missing, but one that is present must be finite and within 0 to 1, give
        // or take a millionth for rounding.
        for (const auto& v : p.values)
            check (! v.isValid() || (std::isfinite (*v) && *v >= -1.0e-6f && *v <= 1.0f + 1.0e-6f));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::XQVProduct product = makeProduct();
    const auto n = product.numParameters();

    auto contents = XQVPresetFile::parse (std::string_view (reinterpret_cast<const char*> (data), size));
    if (! contents.isParsed())
        return 0;
    auto document = std::move (contents.document);
    // Migration comes before both the reading and the edits, so the comparison of other members
    // further down is against the migrated document.
    XQVPresetDocument::migrate (document, product);

    // Load: the user file, then the factory file, as one model.
    std::vector<XQVPresetDocument::Section> sections;
    std::vector<XQVPresetDocument::Preset> presets;
    // Both passes append to the same two vectors, so the second one's sections have to continue
    // the preset numbering where the first stopped.
    for (const int kind : { 1, 0 })
        XQVPresetDocument::read (document, product, kind, 2, 2, sections, presets);
    checkModel (sections, presets, n);

    // Write: every edit either refuses the document or gives one that survives a round trip.
    const std::string code = product.pluginCode;
    // The edits that look up a preset aim at the first one read. Without presets they get "x" and
    // still run, which exercises the path for an id that is not there.
    const std::string first = presets.empty() ? std::string ("x") : presets.front().uuid.toStdString();
    const auto put = XQVPresetDocument::makePresetObject ("fuzz", "note", "", "fuzz-uuid", std::vector<float> (n, 0.5f));
    // The unary plus turns each lambda into a function pointer of one common type, which the list
    // needs. The two edits that add a preset must stay first, as the loop recognises them by
    // position.
    const auto edits = {
        +[] (json& d, const std::string& c, const std::string&, const json& p) { XQVPresetDocument::putPreset (d, c, p); return true; },
        +[] (json& d, const std::string& c, const std::string&, const json& p) { XQVPresetDocument::appendPreset (d, c, p); return true; },
        +[] (json& d, const std::string& c, const std::string& u, const json&) { return XQVPresetDocument::removePreset (d, c, u); },
        +[] (json& d, const std::string& c, const std::string& u, const json&) { return XQVPresetDocument::movePreset (d, c, u, 1); },
        +[] (json& d, const std::string& c, const std::string& u, const json&) { return XQVPresetDocument::movePresetBefore (d, c, u, ""); },
        +[] (json& d, const std::string& c, const std::string& u, const json&) { return XQVPresetDocument::renamePreset (d, c, u, "n", "m"); },
        +[] (json& d, const std::string& c, const std::string& u, const json&) { XQVPresetDocument::setFavourite (d, c, u); return true; },
    };

    int index = 0;
    for (const auto edit : edits)
    {
        // Counted before anything can skip the rest of the pass, so a refused edit does not shift
        // the numbering. Indexes 0 and 1 are putPreset and appendPreset.
        const bool adds = index++ < 2;
        // Each edit works on its own copy, so edits do not build on each other and the original
        // stays available for comparison.
        auto edited = document;
        try
        {
            if (! edit (edited, code, first, put))
                continue;
        }
        catch (const XQVPresetDocument::Error&)
        {
            // Only the document's own error type counts as a refusal; any other exception escapes
            // and ends the run as a finding.
            continue;
        }

        const auto text = XQVPresetFile::toWritingForm (edited);
        const auto back = XQVPresetFile::parse (text);
        check (back.isParsed());
        // Printing what was read back must give the identical text, so saving a file again without
        // edits does not change it.
        check (XQVPresetFile::toWritingForm (back.document) == text);
        check (back.document.is_object());
        // The input may be valid JSON without being an object, and then there are no members to
        // preserve. This product's own member is left out because the edits may change it.
        if (document.is_object())
            for (const auto& [key, value] : document.items())
                if (key != code)
                    check (back.document.contains (key) && back.document[key] == value);

        if (adds)
        {
            // Read into empty vectors, since checkModel expects the first section to start at
            // preset 0.
            std::vector<XQVPresetDocument::Section> s;
            std::vector<XQVPresetDocument::Preset> p;
            const auto reading = XQVPresetDocument::read (back.document, product, 1, 2, 2, s, p);
            checkModel (s, p, n);
            bool found = false;
            for (const auto& preset : p)
                found = found || preset.uuid == "fuzz-uuid";
            // An error before the new preset (in an earlier section) may hide it.
            check (found || reading.problem.isNotEmpty());
        }
    }
    return 0;
}
