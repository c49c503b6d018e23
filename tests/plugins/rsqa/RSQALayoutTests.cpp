/*
 * Compares the plugin's static layout tables and product constants with literal copies kept here,
 * so an accidental change to a rectangle, colour, id or index fails by name. The tests share no
 * state and can run in any order; they read the global tables and what product() returns. Table
 * checks first pin the entry count, then look up each expected row by id, which together rule out
 * missing and extra entries. The last test compares no pixels: it draws the same tables into one
 * PNG per advanced page for a person to look at.
 */
#include "plugins/rsqa/RSQAProduct.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <set>

namespace
{
using namespace rsqa;

// Shorthand for the tables below. The picture test has local rectangles with the same name, which
// hide this function there.
juce::Rectangle<float> r (float x, float y, float w, float h) { return { x, y, w, h }; }

// Turns 0 to 255 channels into floats, so 213 becomes 213 / 255, about 0.835. The named colours
// are compared float by float with no tolerance, so the product table has to hold exactly these
// quotients.
ColourTriple rgb8 (int red, int green, int blue)
{
    return { float (red) / 255.0f, float (green) / 255.0f, float (blue) / 255.0f };
}

// One expected row of sketchDefinitions, with "none" written as -1 where the real table may store
// something else.
struct ElementCase
{
    int id;
    const char* name;
    const char* identifier;
    juce::Rectangle<float> rectangle;
    int container;
    bool inAdvancedPane;
    // -1 for an element outside the advanced pane, otherwise a page index from 0.
    int page;
    bool isMeter;
    // -1 when the element has no parameter; the table then stores hasParameter false and
    // parameterIndex 0.
    int boundParameter;
    ColourTriple light, dark;
};

TEST (RSQALayout, TenPanelElements)
{
    // Elements in container 4 use page layer coordinates, not what is seen on the panel. Sidechain
    // Filter on page 1 has x 1022, and shows at 1022 - 388 = 634 once its page has slid in.
    const ElementCase cases[] = {
        { 0, "GR History", "GRHistory", r (247, 0, 253, 384), 0, false, -1, true, -1, rgb8 (213, 57, 67), rgb8 (213, 57, 67) },
        { 1, "GR History Controls", "GRHistoryControls", r (247, 0, 253, 120), 0, false, -1, false, -1, rgb8 (213, 57, 67), rgb8 (213, 57, 67) },
        { 2, "GR Display", "GRDisplay", r (393, 120, 77, 24), 0, false, -1, false, -1, rgb8 (114, 133, 161), rgb8 (197, 198, 211) },
        { 3, "Sidechain", "Sidechain", r (10, 192, 76, 120), 0, false, -1, true, Threshold, rgb8 (114, 133, 161), rgb8 (255, 255, 255) },
        { 4, "Makeup Meter", "MakeupMeter", r (86, 192, 76, 120), 0, false, -1, true, MakeupGain, rgb8 (114, 133, 161), rgb8 (255, 255, 255) },
        { 5, "Delta", "Delta", r (170, 277, 51, 22), 0, false, -1, false, -1, rgb8 (114, 133, 161), rgb8 (197, 198, 211) },
        { 6, "Sidebar", "Sidebar", r (500, 71, 62, 62), 1, false, -1, true, -1, rgb8 (255, 255, 255), rgb8 (255, 255, 255) },
        { 7, "Soft Ruve Meter", "SoftRuveMeter", r (778, 0, 168, 168), 4, true, 0, true, -1, rgb8 (213, 57, 67), rgb8 (213, 57, 67) },
        { 8, "Soft Ruve Display", "SoftRuveDisplay", r (886, 1, 60, 24), 4, true, 0, false, -1, rgb8 (114, 133, 161), rgb8 (197, 198, 211) },
        { 9, "Sidechain Filter", "SidechainFilter", r (1022, 24, 273, 240), 4, true, 1, true, -1, rgb8 (169, 185, 209), rgb8 (152, 158, 205) },
    };

    // Ten entries and ten distinct ids below leave no room for an unlisted element.
    ASSERT_EQ (sketchDefinitions.size(), 10u);
    for (const auto& c : cases)
    {
        const auto& d = sketchDefinitions.at (c.id);
        SCOPED_TRACE (c.name);
        EXPECT_EQ (d.id, c.id);
        EXPECT_STREQ (d.displayName, c.name);
        EXPECT_STREQ (d.identifier, c.identifier);
        EXPECT_EQ (d.bounds, c.rectangle);
        EXPECT_EQ (d.placement, c.container);
        EXPECT_EQ (d.inAdvancedPane, c.inAdvancedPane);
        EXPECT_EQ (d.advancedPage, c.page);
        EXPECT_EQ (d.meterLayer, c.isMeter);
        EXPECT_EQ (d.hasParameter, c.boundParameter >= 0);
        // Index 0 is also what an element without a parameter holds, so hasParameter has to be
        // read first.
        EXPECT_EQ (d.parameterIndex, c.boundParameter >= 0 ? c.boundParameter : 0);
        EXPECT_EQ (d.colour, c.light);
        EXPECT_EQ (d.darkColour, c.dark);
        // Only element 9 has an anchor. The others need an empty string, not a null pointer, which
        // EXPECT_STREQ treats as different from "".
        EXPECT_STREQ (d.manualAnchor, c.id == 9 ? "section-Sidechain" : "");
    }

    EXPECT_EQ (sketchDefinitions.at (0).controlParameters, (std::vector<int32_t> { GRMeterRange }));
    // Compared as a vector, so the order counts: 32 comes before 30 and 31.
    EXPECT_EQ (sketchDefinitions.at (9).controlParameters, (std::vector<int32_t> { 32, 30, 31, 33, 34, 35, 36 }));
    for (int id = 1; id <= 8; ++id)
        EXPECT_TRUE (sketchDefinitions.at (id).controlParameters.empty()) << id;

    // Flattens two colours into six floats, the first colour's red, green and blue and then the
    // second's, as namedColours stores them.
    const auto pair = [] (ColourTriple a, ColourTriple b) { return std::vector<float> { a.red, a.green, a.blue, b.red, b.green, b.blue }; };
    // The whole map is compared, so an additional colour name fails as well as a changed value.
    EXPECT_EQ (sketchDefinitions.at (0).namedColours, (std::map<std::string, std::vector<float>> {
                                                           { "text", pair (rgb8 (183, 193, 207), rgb8 (110, 113, 145)) } }));
    EXPECT_EQ (sketchDefinitions.at (7).namedColours, (std::map<std::string, std::vector<float>> {
                                                           { "alt", pair (rgb8 (111, 137, 177), rgb8 (94, 101, 161)) },
                                                           { "fill", pair (rgb8 (122, 140, 166), rgb8 (99, 102, 131)) },
                                                           { "meter", pair (rgb8 (95, 114, 142), rgb8 (124, 127, 156)) } }));
    EXPECT_THROW (sketchDefinitions.at (10), std::out_of_range);

    // The sketch controls name the element they are an area of.
    for (const auto& [id, d] : sketchDefinitions)
        for (auto i : d.controlParameters)
        {
            // Checks the link back from the parameter table: parameters 30 to 36 must carry
            // element id 9 in reservedIndex, and GRMeterRange must carry 0. Changing one table
            // means changing the other.
            EXPECT_EQ (parameterDefinitions[(size_t) i].controlKind, ParameterDefinition::controlSketch);
            EXPECT_EQ (parameterDefinitions[(size_t) i].reservedIndex, id);
        }
}

TEST (RSQALayout, FilterHandlesAndTheDisplaysOwnFocusIdentity)
{
    EXPECT_EQ (filterHandleParameters, (std::map<int32_t, std::vector<int32_t>> {
                                           { 0, { 30, 31, 32 } }, { 1, { 33, 34, 35 } }, { 2, { 29 } }, { 3, { 37 } }, { 4, { 36 } }, { 5, { 58 } } }));
    // 58 is no parameter index and no control's focus position.
    EXPECT_GE (filterDisplayFocusId, (int) numParameters);
    // Being outside the index range is not enough, since focusPosition is a separate field that
    // need not equal the parameter's index.
    for (const auto& d : parameterDefinitions)
        EXPECT_NE (d.focusPosition, filterDisplayFocusId);
}

TEST (RSQALayout, ButtonsSitBelowThePanel)
{
    struct Row { XQTaskButtonId id; float x, y, w, h; int size, kind; };
    // Neighbours meet without gaps: undo ends at 5 + 25 = 30, where redo starts. The kind 1 strip
    // starts at 384 and is 30 high, so kind 2 starts at 414 and ends at 436, the panel's height.
    // Moving or resizing one button therefore usually affects the next.
    const Row rows[] = {
        { XQTaskButtonId::currentSettings, 500, 0, 62, 62, 62, 0 }, { XQTaskButtonId::pluginOptions, 504, 396, 54, 38, 46, 0 },
        { XQTaskButtonId::advancedControls, 511, 314, 40, 40, 26, 0 }, { XQTaskButtonId::undo, 5, 384, 25, 30, 13, 1 },
        { XQTaskButtonId::redo, 30, 384, 25, 30, 13, 1 }, { XQTaskButtonId::previousPreset, 60, 384, 25, 30, 15, 1 },
        { XQTaskButtonId::presets, 85, 384, 326, 30, 13, 1 }, { XQTaskButtonId::nextPreset, 411, 384, 25, 30, 15, 1 },
        { XQTaskButtonId::abToggleA, 440, 387, 21, 24, 15, 1 }, { XQTaskButtonId::abCopy, 461, 387, 14, 24, 15, 1 },
        { XQTaskButtonId::abToggleB, 475, 387, 21, 24, 15, 1 }, { XQTaskButtonId::preferences, 86, 414, 19, 22, 14, 2 },
        { XQTaskButtonId::diagnostics, 105, 414, 19, 22, 14, 2 }, { XQTaskButtonId::manual, 124, 414, 19, 22, 14, 2 },
        { XQTaskButtonId::settingsUrl, 143, 414, 19, 22, 14, 2 }, { XQTaskButtonId::language, 162, 414, 19, 22, 14, 2 },
        { XQTaskButtonId::midiLearn, 181, 414, 19, 22, 14, 2 }, { static_cast<XQTaskButtonId> (18), 448, 414, 24, 22, 14, 2 },
        { static_cast<XQTaskButtonId> (17), 472, 414, 24, 22, 14, 2 },
    };

    ASSERT_EQ (itemLayouts.size(), 19u);
    for (const auto& row : rows)
    {
        const auto& l = itemLayouts.at (row.id);
        SCOPED_TRACE ((int) row.id);
        // The entry repeats its map key as a plain int, and the two must agree.
        EXPECT_EQ (l.id, (int) row.id);
        EXPECT_EQ (juce::Rectangle<float> (l.x, l.y, l.width, l.height), r (row.x, row.y, row.w, row.h));
        EXPECT_EQ (l.iconSize, row.size);
        EXPECT_EQ (l.toolbar, row.kind);
    }
    // Asked with count, because at would throw for an absent key.
    EXPECT_EQ (itemLayouts.count (XQTaskButtonId::prereleaseVersion), 0u);

    // A rectangle is empty as soon as its width or height is zero, wherever it lies, so the
    // position is checked separately.
    EXPECT_TRUE (hudLayout.rectangle.isEmpty());
    EXPECT_EQ (hudLayout.rectangle.getPosition(), (juce::Point<float> (0, 0)));
    EXPECT_TRUE (hudLayout.buttons.empty());
}

TEST (RSQALayout, IdentityAndSharedConstants)
{
    const auto& p = product();
    EXPECT_EQ (p.pluginCode, "QA3X");
    EXPECT_EQ (p.productName, "RSQA");
    EXPECT_EQ (p.productNumber, "0347");
    EXPECT_EQ (p.productVersion, "3.13.1");
    // The manual address and the translation path both contain the version, here 3.13 and 3.13.1,
    // so they change together with productVersion.
    EXPECT_EQ (p.manualUrl, p.productPageUrl + "/manual/3.13");
    EXPECT_TRUE (p.productPageUrl.ends_with ("/rsqa"));
    EXPECT_EQ (p.translationFilePath, "v3.13.1/0347_i18n.gz");
    EXPECT_EQ (p.fontAssetPaths, (std::vector<std::string> { ".assets/.text2v.1", ".assets/.textv.1" }));
    EXPECT_EQ (p.productSlugs, (std::vector<std::string> { "rsqa-soft-clip", "rsqa" }));
    EXPECT_EQ (p.alternateDisplayNames, (std::vector<std::string> { "Cvn RSQA 3", "RSQA 3", "QA 3", "QA 3", "QA3", "QA", "R" }));

    // A 36-character lower-case uuid text in groups of 8, 4, 4, 4 and 12.
    ASSERT_EQ (p.productGuid.size(), 36u);
    for (size_t i = 0; i < 36; ++i)
    {
        const auto c = p.productGuid[i];
        // Each hyphen follows its group: 8 digits put the first at 8, then 8 + 1 + 4 = 13, 18 and
        // 23.
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            EXPECT_EQ (c, '-');
        }
        else
        {
            EXPECT_TRUE ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << i;
        }
    }

    // The display order places 13 language codes; productLanguages holds nine of them in the same
    // relative order, leaving out 7, 11, 10 and 12.
    EXPECT_EQ (p.languageDisplayOrder, (std::vector<int32_t> { 0, 6, 3, 4, 5, 1, 2, 7, 11, 8, 9, 10, 12 }));
    EXPECT_EQ (p.productLanguages, (std::vector<int32_t> { 0, 6, 3, 4, 5, 1, 2, 8, 9 }));
    ASSERT_EQ (p.hostMeterDefinitions.size(), 1u);
    EXPECT_STREQ (p.hostMeterDefinitions[0].name, "Gain Reduction");
    EXPECT_EQ (p.hostMeterDefinitions[0].kind, 2);

    // Stops the test here on null, since the next line dereferences the pointer.
    ASSERT_NE (p.channelLayoutSizes, nullptr);
    const auto& sizes = *p.channelLayoutSizes;
    EXPECT_EQ (sizes.size(), 26u);
    EXPECT_EQ (sizes.at (-1), -1);
    // Position is the layout code, value is its channel count. Codes 3 and 4 both give 4 channels,
    // so a count cannot be turned back into a code. These 25 codes and the -1 entry make up the
    // 26.
    const int channels[] = { 1, 2, 3, 4, 4, 5, 6, 8, 10, 6, 7, 7, 7, 9, 11, 13, 8, 8, 10, 12, 14, 13, 15, 14, 16 };
    for (int code = 0; code <= 24; ++code)
        EXPECT_EQ (sizes.at (code), channels[code]) << code;
    EXPECT_EQ (sizes.count (25), 0u);
    EXPECT_EQ (sizes.count (-2), 0u);

    EXPECT_EQ (p.acceptedLayouts.size(), 25u);
    EXPECT_TRUE (p.hasSidechain);
    EXPECT_EQ (p.oversamplingFactor, 2u);
    EXPECT_EQ (p.masterOnOffIndex, (int) MasterOnOff);
    EXPECT_EQ (p.hqModeIndex, (int) HQMode);
    EXPECT_EQ (p.inputTrimIndex, (int) PreprocessInputGain);
    EXPECT_EQ (p.outputTrimIndex, (int) PostprocessOutputGain);
    EXPECT_EQ (p.tempoModeIndex, -1);
    // Compares addresses, not contents: the host order has to be a view of the focus order's own
    // storage, so a copy with equal values fails.
    EXPECT_EQ (p.hostParameterOrder.data(), parameterFocusOrder.data());
    EXPECT_EQ (p.parameterFocusOrder.size(), 57u);
    // Again by address, so the tables checked in the tests above are the very ones the product
    // hands out.
    EXPECT_EQ (p.sketchDefinitions, &sketchDefinitions);
    EXPECT_EQ (p.itemLayouts, &itemLayouts);
    EXPECT_EQ (p.filterHandleParameters, &filterHandleParameters);
    EXPECT_EQ (p.hudLayout, &hudLayout);
}
// A picture of the panel's controls and elements, one per advanced page (each page drawn
// in the pane, right of the main panel, where the editor slides it: page k lies k x 388
// further right in the page layer), written as test output to look at.
TEST (RSQALayout, PictureOfThePanelPerPage)
{
    const float pageStart[] = { 0.0f, 388.0f, 776.0f };
    const auto dir = juce::File (CORVANE_BINARY_DIR).getChildFile ("screenshots");
    // Also succeeds when the directory is left from an earlier run.
    ASSERT_TRUE (dir.createDirectory().wasOk());

    for (int page = 0; page < 3; ++page)
    {
        constexpr int scale = 2;
        juce::Image image (juce::Image::RGB, 946 * scale, 436 * scale, true);
        juce::Graphics g (image);
        // From here on everything is drawn in panel units; the 946 x 436 panel fills 1892 x 872
        // pixels.
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.fillAll (juce::Colour (0xff20232b));
        g.setColour (juce::Colour (0xff2c313c));
        g.fillRect (562.0f, 0.0f, 384.0f, 436.0f);

        // Moves a page layer rectangle back by its page's start, so each page lands in the same
        // pane. Other containers are already in panel coordinates and stay put.
        const auto shift = [&] (juce::Rectangle<float> r, int container, int elementPage)
        {
            return container == 4 ? r.translated (pageStart[0] - pageStart[elementPage], 0.0f) : r;
        };
        for (const auto& [id, e] : sketchDefinitions)
        {
            // Without this, the elements of all three pages would be drawn on top of each other in
            // the pane.
            if (e.placement == 4 && e.advancedPage != page)
                continue;
            // Main panel elements have page -1; the clamp keeps the argument a valid index into
            // pageStart.
            const auto r = shift (e.bounds, e.placement, std::max (0, e.advancedPage));
            // Mostly transparent because elements overlap: GR History Controls covers the top 120
            // units of GR History.
            g.setColour (juce::Colour::fromFloatRGBA (e.colour.red, e.colour.green, e.colour.blue, 0.25f));
            g.fillRect (r);
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.setFont (9.0f);
            g.drawText (e.identifier, r.reduced (2.0f), juce::Justification::bottomRight);
        }
        for (const auto& d : parameterDefinitions)
        {
            if (d.groupCode == 4 && d.advancedPage != page)
                continue;
            const auto r = shift (d.bounds, d.groupCode, std::max (0, d.advancedPage));
            const auto colour = juce::Colour::fromFloatRGBA (d.colour.red, d.colour.green, d.colour.blue, 1.0f);
            g.setColour (colour);
            g.drawRect (r, 1.0f);
            g.setColour (colour.withAlpha (0.5f));
            // Value areas share their control's coordinates and need the same shift. Drawing them
            // one unit smaller keeps their outlines off the control's own.
            for (const auto& v : d.valueBounds)
                g.drawRect (shift (v, d.groupCode, std::max (0, d.advancedPage)).reduced (1.0f), 0.5f);
            g.setColour (juce::Colours::white);
            g.setFont (8.0f);
            g.drawFittedText (d.identifier, r.toNearestInt().reduced (2), juce::Justification::topLeft, 3);
        }

        const auto file = dir.getChildFile ("rsqa-layout-page" + juce::String (page) + ".png");
        // FileOutputStream continues at the end of an existing file, so without this a second run
        // would append its PNG to the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}
} // namespace
