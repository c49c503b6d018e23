/*
 * Compares the tables that describe the product, namely its panel layers, filter handles, toolbar
 * buttons and identity strings, with values written out by hand. The tests build no editor or
 * processor: they read constant tables and the object returned by product(), so they share no
 * changing state and can run in any order. Rectangles are in unscaled editor units, with the main
 * panel ending at x 424 and the advanced pane starting at 486. The last test checks no positions;
 * it draws the same tables into one PNG per advanced page for a person to look at.
 */
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <set>

namespace
{
using namespace rsqasoftruve;

juce::Rectangle<float> r (float x, float y, float w, float h) { return { x, y, w, h }; }

// Turns 0 to 255 channel values into fractions, so 0xd5 (213) becomes about 0.835. The named
// colours are later compared as float vectors without a tolerance, so the table's values must come
// out as the same floats as this division.
ColourTriple rgb8 (int red, int green, int blue)
{
    return { float (red) / 255.0f, float (green) / 255.0f, float (blue) / 255.0f };
}

// Flattens two colours into six floats, all of the first and then all of the second, which is the
// layout of each namedColours entry.
std::vector<float> pair (ColourTriple a, ColourTriple b) { return { a.red, a.green, a.blue, b.red, b.green, b.blue }; }

// One expected row of sketchDefinitions. A page of -1 goes with the layers outside the advanced
// pane; the one layer inside it has container 4 and page 0.
struct LayerCase
{
    int id;
    const char* name;
    const char* identifier;
    const char* section;
    juce::Rectangle<float> rectangle;
    bool isMeter;
    ColourTriple light, dark;
    bool inAdvancedPane;
    int container, page;
};

TEST (RSQASoftRuveLayout, FourPanelLayers)
{
    const LayerCase cases[] = {
        { 0, "Soft Ruve Meter", "SoftRuveMeter", "", r (246, 0, 168, 168), true, rgb8 (0xd5, 0x39, 0x43), rgb8 (0xd5, 0x39, 0x43), false, 0, -1 },
        { 1, "Soft Ruve Display", "SoftRuveDisplay", "", r (354, 1, 60, 24), false, rgb8 (0x72, 0x85, 0xa1), rgb8 (0xc5, 0xc6, 0xd3), false, 0, -1 },
        { 2, "Sidebar", "Sidebar", "", r (424, 71, 62, 62), true, rgb8 (255, 255, 255), rgb8 (255, 255, 255), false, 1, -1 },
        { 3, "Emphasis Filter", "EmphasisFilter", "section-Emphasis", r (558, 24, 273, 240), true, rgb8 (0xa9, 0xb9, 0xd1), rgb8 (0x98, 0x9e, 0xcd), true, 4, 0 },
    };

    // Together with the four lookups by id below, this count rules out an extra layer as well as a
    // missing one.
    ASSERT_EQ (sketchDefinitions.size(), 4u);
    for (const auto& c : cases)
    {
        const auto& d = sketchDefinitions.at (c.id);
        SCOPED_TRACE (c.name);
        EXPECT_EQ (d.id, c.id);
        // Index 0 here does not refer to a parameter: hasParameter is false for all four layers,
        // so that flag has to be read before the index.
        EXPECT_EQ (d.parameterIndex, 0);
        EXPECT_FALSE (d.hasParameter);
        EXPECT_STREQ (d.displayName, c.name);
        EXPECT_STREQ (d.identifier, c.identifier);
        EXPECT_STREQ (d.manualAnchor, c.section);
        EXPECT_EQ (d.bounds, c.rectangle);
        EXPECT_EQ (d.meterLayer, c.isMeter);
        EXPECT_EQ (d.colour, c.light);
        EXPECT_EQ (d.darkColour, c.dark);
        EXPECT_EQ (d.inAdvancedPane, c.inAdvancedPane);
        EXPECT_EQ (d.placement, c.container);
        EXPECT_EQ (d.advancedPage, c.page);
        // Both sides are booleans: the map must be empty for every id except 0. The next line does
        // the same for controlParameters and id 3, and the full contents are compared after the
        // loop.
        EXPECT_EQ (d.namedColours.empty(), c.id != 0);
        EXPECT_EQ (d.controlParameters.empty(), c.id != 3);
    }
    EXPECT_THROW (sketchDefinitions.at (4), std::out_of_range);

    // Vectors compare element by element, so the order counts: 20 comes before 18 and 19, and
    // sorting the list would fail here.
    EXPECT_EQ (sketchDefinitions.at (3).controlParameters, (std::vector<int32_t> { 20, 18, 19, 21, 22, 23, 24 }));
    EXPECT_EQ (sketchDefinitions.at (0).namedColours, (std::map<std::string, std::vector<float>> {
                                                           { "meter", pair (rgb8 (0x5f, 0x72, 0x8e), rgb8 (0x7c, 0x7f, 0x9c)) },
                                                           { "fill", pair (rgb8 (0x7a, 0x8c, 0xa6), rgb8 (0x63, 0x66, 0x83)) },
                                                           { "alt", pair (rgb8 (0x6f, 0x89, 0xb1), rgb8 (0x5e, 0x65, 0xa1)) } }));

    // The sidebar layer lies in the strip of the last 62 units (x 424 to 486).
    EXPECT_TRUE (r (424, 0, 62, 436).contains (sketchDefinitions.at (2).bounds));

    // The sketch controls name the layer they are an area of.
    for (auto i : sketchDefinitions.at (3).controlParameters)
    {
        // The link is held in both directions: layer 3 lists seven parameters, and each of those
        // must be a sketch control whose reservedIndex is 3. Moving a parameter to another layer
        // means changing both tables.
        EXPECT_EQ (parameterDefinitions[(size_t) i].controlKind, ParameterDefinition::controlSketch);
        EXPECT_EQ (parameterDefinitions[(size_t) i].reservedIndex, 3);
    }
}

TEST (RSQASoftRuveLayout, FilterHandlesAndTheDisplaysOwnFocusIdentity)
{
    // Each key is a handle and its vector lists what the handle carries, in order. Indices 17 to
    // 25 each appear once. Handle 5 carries 41, which has no parameter definition, so code walking
    // these lists can't look up every entry blindly.
    EXPECT_EQ (filterHandleParameters, (std::map<int32_t, std::vector<int32_t>> {
                                           { 0, { 18, 19, 20 } }, { 1, { 21, 22, 23 } }, { 2, { 17 } }, { 3, { 25 } }, { 4, { 24 } }, { 5, { 41 } } }));
    // 41 is no parameter index and no control's focus position.
    EXPECT_EQ (filterDisplayFocusId, 41);
    EXPECT_THROW (product().definition ((unsigned) filterDisplayFocusId), std::out_of_range);
    // A control using 41 as its focus position would share its identity with the filter display.
    for (const auto& d : parameterDefinitions)
        EXPECT_NE (d.focusPosition, filterDisplayFocusId);
}

TEST (RSQASoftRuveLayout, ButtonsSitBelowThePanel)
{
    // The kind column follows the position: 0 for the column from x 424, 1 for the bar from y 384
    // to 414, and 2 for the bar from y 414 to 436.
    struct Row { int id; float x, y, w, h; int size, kind; };
    const Row rows[] = {
        { 0, 435, 314, 40, 40, 26, 0 }, { 2, 428, 396, 54, 38, 46, 0 }, { 3, 424, 0, 62, 62, 62, 0 },
        { 4, 5, 384, 25, 30, 13, 1 }, { 5, 30, 384, 25, 30, 13, 1 }, { 6, 60, 384, 25, 30, 15, 1 },
        { 7, 85, 384, 250, 30, 13, 1 }, { 8, 335, 384, 25, 30, 15, 1 }, { 9, 364, 387, 21, 24, 15, 1 },
        { 10, 385, 387, 14, 24, 15, 1 }, { 11, 399, 387, 21, 24, 15, 1 }, { 12, 86, 414, 19, 22, 14, 2 },
        { 13, 105, 414, 19, 22, 14, 2 }, { 14, 124, 414, 19, 22, 14, 2 }, { 15, 162, 414, 19, 22, 14, 2 },
        { 16, 143, 414, 19, 22, 14, 2 }, { 17, 396, 414, 24, 22, 14, 2 }, { 18, 372, 414, 24, 22, 14, 2 },
        { 19, 181, 414, 19, 22, 14, 2 },
    };

    // The rows hold 19 distinct ids, 0 and 2 to 19, so this size and the lookups below leave no
    // room for an entry under another id.
    ASSERT_EQ (itemLayouts.size(), 19u);
    for (const auto& row : rows)
    {
        const auto& l = itemLayouts.at (static_cast<XQTaskButtonId> (row.id));
        SCOPED_TRACE (row.id);
        EXPECT_EQ (l.id, row.id);
        EXPECT_EQ (juce::Rectangle<float> (l.x, l.y, l.width, l.height), r (row.x, row.y, row.w, row.h));
        EXPECT_EQ (l.iconSize, row.size);
        EXPECT_EQ (l.toolbar, row.kind);
        // Every button fits the editor with the advanced pane closed.
        EXPECT_TRUE (r (0, 0, 486, 436).contains (juce::Rectangle<float> (l.x, l.y, l.width, l.height)));
    }
    EXPECT_EQ (itemLayouts.count (XQTaskButtonId::prereleaseVersion), 0u);
    EXPECT_TRUE (hudLayout.buttons.empty());
}

TEST (RSQASoftRuveLayout, IdentityAndSharedConstants)
{
    const auto& p = product();
    EXPECT_EQ (p.pluginCode, "QB3X");
    EXPECT_EQ (p.productNumber, "0348");
    EXPECT_EQ (p.productName, "RSQA Soft Ruve");
    EXPECT_EQ (p.productVersion, "3.13.1");
    EXPECT_EQ (productTitle, "Corvane RSQA Soft Ruve v3.13.1");
    // The slug differs from the display name. The page address ends with it and productSlugs
    // contains it, so these values have to change together.
    EXPECT_EQ (productSlug, "rsqa-soft-clip");
    EXPECT_TRUE (p.productPageUrl.ends_with ("/rsqa-soft-clip"));
    // The manual's path holds only the first two version numbers, while the title and the
    // translation path hold all three. A step in the third number therefore leaves this one alone.
    EXPECT_EQ (p.manualUrl, p.productPageUrl + "/manual/3.13");
    EXPECT_EQ (p.translationFilePath, "v3.13.1/0348_i18n.gz");
    EXPECT_EQ (p.fontAssetPaths, (std::vector<std::string> { ".assets/.text2v.1", ".assets/.textv.1", ".assets/.textvi.1" }));
    EXPECT_EQ (p.productSlugs, (std::vector<std::string> { "rsqa", "rsqa-soft-clip" }));

    // Ten names for narrow displays, longest first, "QB 3" twice.
    const std::vector<std::string> names { "Cvn RSQA Soft Ruve 3", "RSQA Soft Ruve 3", "RSQA Sft Clp 3", "RSQA SC 3", "RSSC 3",
                                           "QB 3", "QB 3", "QB3", "QB", "R" };
    EXPECT_EQ (p.alternateDisplayNames, names);
    const size_t lengths[] = { 20, 16, 14, 9, 6, 4, 4, 3, 2, 1 };
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ (p.alternateDisplayNames[k].size(), lengths[k]) << k;

    // A 36-character lower-case uuid text in groups of 8, 4, 4, 4 and 12, not another product's.
    ASSERT_EQ (p.productGuid.size(), 36u);
    // The size was asserted first, so indexing up to 35 stays inside the string. The hyphens
    // follow from the groups: 8, then 8 + 1 + 4 = 13, then 18 and 23, leaving 12 characters.
    for (size_t i = 0; i < 36; ++i)
    {
        const auto c = p.productGuid[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            EXPECT_EQ (c, '-');
        }
        else
        {
            EXPECT_TRUE ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << i;
        }
    }

    EXPECT_EQ (p.languageDisplayOrder, (std::vector<int32_t> { 0, 6, 3, 4, 5, 1, 2, 7, 11, 8, 9, 10, 12 }));
    // This is the display order above with 7, 11, 10 and 12 left out; the remaining languages keep
    // their relative order.
    EXPECT_EQ (p.productLanguages, (std::vector<int32_t> { 0, 6, 3, 4, 5, 1, 2, 8, 9 }));
    ASSERT_EQ (p.hostMeterDefinitions.size(), 1u);
    EXPECT_STREQ (p.hostMeterDefinitions[0].name, "Gain Reduction");
    EXPECT_EQ (p.hostMeterDefinitions[0].kind, 2);
    ASSERT_NE (p.channelLayoutSizes, nullptr);
    EXPECT_EQ (p.channelLayoutSizes->size(), 26u);
    EXPECT_EQ (p.channelLayoutSizes->at (8), 10);

    EXPECT_EQ (p.acceptedLayouts.size(), 25u);
    EXPECT_TRUE (p.hasSidechain);
    EXPECT_EQ (p.oversamplingFactor, 2u);
    EXPECT_EQ (p.meterCount, 4u);
    EXPECT_EQ (p.preparedTempo, 0.0);
    EXPECT_EQ (p.masterOnOffIndex, (int) MasterOnOff);
    EXPECT_EQ (p.hqModeIndex, 36);
    EXPECT_EQ (p.resetMetersIndex, 37);
    EXPECT_EQ (p.inputTrimIndex, 38);
    EXPECT_EQ (p.outputTrimIndex, 39);
    // -1 is no valid parameter index, so a reader must test for it before using it as one.
    EXPECT_EQ (p.tempoModeIndex, -1);
    // From here on addresses are compared, not contents: the product must point at the very tables
    // checked in the tests above, and those tables must live as long as it does.
    EXPECT_EQ (p.linkParameterValueForLayout, &linkParameterValueForLayout);
    EXPECT_EQ (p.sketchDefinitions, &sketchDefinitions);
    EXPECT_EQ (p.itemLayouts, &itemLayouts);
    EXPECT_EQ (p.filterHandleParameters, &filterHandleParameters);
    EXPECT_EQ (p.hudLayout, &hudLayout);
}

// A picture of the panel's controls and layers, one per advanced page (each page drawn in
// the pane, right of the main panel), written as test output to look at.
TEST (RSQASoftRuveLayout, PictureOfThePanelPerPage)
{
    const float pageStart[] = { 554.0f, 1031.0f };
    const auto dir = juce::File (CORVANE_BINARY_DIR).getChildFile ("screenshots");
    ASSERT_TRUE (dir.createDirectory().wasOk());

    for (int page = 0; page < 2; ++page)
    {
        constexpr int scale = 2;
        juce::Image image (juce::Image::RGB, 870 * scale, 436 * scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.fillAll (juce::Colour (0xff20232b));
        g.setColour (juce::Colour (0xff2c313c));
        g.fillRect (486.0f, 0.0f, 384.0f, 436.0f);

        // Only container 4 moves, by the difference between the page starts: 0 for page 0 and 554
        // - 1031 = -477 for page 1. Everything else keeps its place in both pictures.
        const auto shift = [&] (juce::Rectangle<float> rect, int container, int elementPage)
        {
            return container == 4 ? rect.translated (pageStart[0] - pageStart[elementPage], 0.0f) : rect;
        };
        for (const auto& [id, e] : sketchDefinitions)
        {
            if (e.placement == 4 && e.advancedPage != page)
                continue;
            // Elements outside the pane have page -1; the clamp to 0 keeps the index into
            // pageStart from being negative.
            const auto rect = shift (e.bounds, e.placement, std::max (0, e.advancedPage));
            // The fill is mostly transparent because layers overlap: the display at x 354 to 414
            // lies within the meter's 246 to 414.
            g.setColour (juce::Colour::fromFloatRGBA (e.colour.red, e.colour.green, e.colour.blue, 0.25f));
            g.fillRect (rect);
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.setFont (9.0f);
            g.drawText (e.identifier, rect.reduced (2.0f), juce::Justification::bottomRight);
        }
        for (const auto& d : parameterDefinitions)
        {
            if (d.groupCode == 4 && d.advancedPage != page)
                continue;
            const auto rect = shift (d.bounds, d.groupCode, std::max (0, d.advancedPage));
            const auto colour = juce::Colour::fromFloatRGBA (d.colour.red, d.colour.green, d.colour.blue, 1.0f);
            g.setColour (colour);
            g.drawRect (rect, 1.0f);
            g.setColour (colour.withAlpha (0.5f));
            // Value boxes use the same coordinates as their control, so they need the same shift
            // to stay inside its outline.
            for (const auto& v : d.valueBounds)
                g.drawRect (shift (v, d.groupCode, std::max (0, d.advancedPage)).reduced (1.0f), 0.5f);
            g.setColour (juce::Colours::white);
            g.setFont (8.0f);
            g.drawFittedText (d.identifier, rect.toNearestInt().reduced (2), juce::Justification::topLeft, 3);
        }
        for (const auto& [id, l] : itemLayouts)
        {
            g.setColour (juce::Colours::grey);
            g.drawRect (juce::Rectangle<float> (l.x, l.y, l.width, l.height), 0.5f);
        }

        const auto file = dir.getChildFile ("rsqa-soft-ruve-layout-page" + juce::String (page) + ".png");
        // A JUCE file stream opens an existing file at its end, so without this deletion a second
        // run would append its PNG after the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
}
} // namespace
