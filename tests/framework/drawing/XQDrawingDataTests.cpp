/*
 * Follows drawing data from JSON to pixels: readDrawingGroup turns a node into elements,
 * XQDrawingGroup measures and draws them, and XQDrawingData picks the node for a theme, language
 * and parameter. The reader tests pass JSON straight in, while the fixture gzips a whole document,
 * sets it as the shared XQDrawingJSON source and then calls XQDrawingData::get(). That order
 * matters, because get() hands back the same object for as long as somebody holds it. Fill colours
 * double as labels, so a single number tells which node and which theme's paint a reader chose.
 */
#include "framework/drawing/XQDrawingData.h"
#include "framework/drawing/XQDrawingGroup.h"
#include "framework/editor/XQVLanguage.h"

#include "platform/skia/CanvasTestSupport.h"
#include "support/GzipTestData.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using juce::readDrawingGroup;
using juce::XQDrawingData;
using juce::XQDrawingGroup;

namespace
{
// The empty set of parameter numbers. With it the reader leaves out any element whose
// hideIfParametersVisible list has entries.
const std::set<int> none;

// A closed square with one flat fill. Its points start at 0, 0 because the reader adds the
// position of the bounds to them; the verbs are a move, three lines and a close.
json square (uint32_t colour, float x, float y, float size)
{
    // In a nlohmann brace list, items that are all pairs starting with a string become an object,
    // and anything else an array. So the "fill" pair needs its own outer braces, while { "f",
    // colour } stays an array.
    return { { "default", { { "fill", { "f", colour } } } },
             { "bounds", { x, y, size, size } },
             { "sk_pts", { { 0, 0 }, { size, 0 }, { size, size }, { 0, size } } },
             { "sk_verbs", { 0, 1, 1, 1, 5 } } };
}

// One square with a paint for each theme. Bounds, points and verbs sit outside the paints, so both
// themes share the geometry.
json themed (uint32_t standard, uint32_t dark)
{
    auto e = square (standard, 0, 0, 4);
    e["dark"] = { { "fill", { "f", dark } } };
    return e;
}

// A move and a line take one point each, a quad two, a cubic three and a close none, which uses up
// the seven points exactly. Each is shifted by the box's corner, so { 15, 5 } becomes (115, 55).
TEST (XQDrawingGroupReader, PathOfEveryVerbPlacedInItsBox)
{
    const json e = { { "default", { { "fill", { "f", 0xff102030u } } } },
                     { "bounds", { 100, 50, 20, 20 } },
                     { "sk_pts", { { 0, 0 }, { 10, 0 }, { 15, 5 }, { 10, 10 }, { 8, 12 }, { 4, 12 }, { 0, 10 } } },
                     { "sk_verbs", { 0, 1, 2, 4, 5 } } };
    const auto g = readDrawingGroup (json::array ({ e }), "default", none);
    ASSERT_EQ (g.elements.size(), 1u);
    const auto& path = g.elements[0].graphics.path;
    SkPath expected;
    expected.moveTo (100, 50).lineTo (110, 50).quadTo (115, 55, 110, 60).cubicTo (108, 62, 104, 62, 100, 60).close();
    EXPECT_EQ (path, expected);
    EXPECT_EQ (path.getFillType(), SkPathFillType::kWinding);
    EXPECT_EQ (g.elements[0].bounds, juce::Rectangle<float> (100, 50, 20, 20));
    EXPECT_EQ (g.elements[0].fillColour, 0xff102030u);
}

// The move and the line use two of the three points. Verb 4 then needs three with one left, and
// verb 9 is unknown, so either way two verbs remain. The final 1 would still have a point to read
// but is not reached.
TEST (XQDrawingGroupReader, PathEndsWhereItsVerbsRunOut)
{
    // A verb that would read past the points, or one the format lacks, ends the path.
    for (const auto& verbs : { json { 0, 1, 4, 1 }, json { 0, 1, 9, 1 } })
    {
        const json e = { { "default", json::object() },
                         { "sk_pts", { { 0, 0 }, { 1, 1 }, { 2, 2 } } },
                         { "sk_verbs", verbs } };
        const auto g = readDrawingGroup (json::array ({ e }), "default", none);
        ASSERT_EQ (g.elements.size(), 1u);
        EXPECT_EQ (g.elements[0].graphics.path.countVerbs(), 2) << verbs.dump();
    }
}

TEST (XQDrawingGroupReader, PaintMembers)
{
    // Each gradient stop is a colour followed by its point. Such a fill ends up as a shader and
    // leaves fillColour at 0.
    const json gradient = { { "default", { { "fill", { "g", { { 0xff000000u, { 0, 0 } }, { 0xffffffffu, { 10, 0 } } } } } } } };
    const json strokeOnly = { { "default", { { "stroke", { 0xff00ff00u, 2.5 } } } } };
    const json noFill = { { "default", { { "fill", { "f", 0 } } } } };
    // A fill kind the reader does not know is no error: the element stays in the group, with
    // fillColour 0.
    const json otherKind = { { "default", { { "fill", { "r", 0xffffffffu } } } } };
    // A shadow holds radius, opacity, clip box and colour, in that order. The fractions here show
    // how each number is converted to an integer.
    const json shadow3 = { { "default", { { "fill", { "f", 0xffffffffu } }, { "shadow", { 6.9, 0.3, { 1.9, -2.7, 30.5, 40 }, 0xff000000u } } } } };
    const json shadow5 = { { "default", { { "shadow", { 2, 0.5, { 0, 0, 10, 10 }, 0x12345678u } } } } };
    const json shadowFull = { { "default", { { "shadow", { 2, 1.5, { 0, 0, 10, 10 }, 0x00345678u } } } } };
    const json shadowNone = { { "default", { { "shadow", { 2, -1, { 0, 0, 10, 10 }, 0xff345678u } } } } };
    const auto g = readDrawingGroup (json::array ({ gradient, strokeOnly, noFill, otherKind, shadow3, shadow5, shadowFull, shadowNone }), "default", none);
    ASSERT_EQ (g.elements.size(), 8u);

    EXPECT_NE (g.elements[0].graphics.fillShader, nullptr);
    EXPECT_EQ (g.elements[0].fillColour, 0u);

    EXPECT_TRUE (g.elements[1].stroke.present);
    EXPECT_EQ (g.elements[1].stroke.colour, 0xff00ff00u);
    EXPECT_FLOAT_EQ (g.elements[1].stroke.width, 2.5f);
    EXPECT_EQ (g.elements[1].fillColour, 0u);

    EXPECT_EQ (g.elements[2].fillColour, 0u);
    EXPECT_EQ (g.elements[3].fillColour, 0u);
    EXPECT_FALSE (g.elements[2].shadow.present);
    // Without a "shadow" member the colour and radius keep these defaults, so present is what
    // tells whether there is a shadow.
    EXPECT_EQ (g.elements[2].shadow.colour, 0x90000000u);
    EXPECT_EQ (g.elements[2].shadow.radius, 4);

    const auto& s = g.elements[4].shadow;
    EXPECT_TRUE (s.present);
    // Radius and clip are cut toward zero, not rounded: 6.9 gives 6, and -2.7 gives -2 where
    // rounding down would give -3.
    EXPECT_EQ (s.radius, 6);
    EXPECT_EQ (s.colour, 0x4c000000u); // 0.3 x 255 = 76.5 in single precision, to even
    EXPECT_EQ (g.elements[4].fillColour, 0u); // a shadow drops the flat fill
    EXPECT_EQ ((std::array<int, 4> { s.clipX, s.clipY, s.clipWidth, s.clipHeight }), (std::array<int, 4> { 1, -2, 30, 40 }));
    // The opacity replaces the alpha in the colour word: 0.5 x 255 = 127.5 goes to the even 128,
    // so 0x12 becomes 0x80. In the next two cases 1.5 is clamped to 1 and -1 to 0, giving alphas
    // 0xff and 0x00.
    EXPECT_EQ (g.elements[5].shadow.colour, 0x80345678u);
    EXPECT_EQ (g.elements[6].shadow.colour, 0xff345678u);
    EXPECT_EQ (g.elements[7].shadow.colour, 0x00345678u);
}

TEST (XQDrawingGroupReader, ThemesAndHiddenParameters)
{
    auto plain = square (0xff000001u, 0, 0, 4);
    auto hidden = square (0xff000002u, 0, 0, 4);
    // This element appears only once the set passed in holds both 3 and 5. An empty list, as in
    // alwaysShown, sets no condition.
    hidden["hideIfParametersVisible"] = { 3, 5 };
    auto alwaysShown = square (0xff000003u, 0, 0, 4);
    alwaysShown["hideIfParametersVisible"] = json::array();
    const json node = json::array ({ themed (0xff0000aau, 0xff0000bbu), plain, hidden, alwaysShown });

    // Collects the fill colours in element order, so one comparison checks which elements were
    // kept, which paint each got and their order.
    const auto fills = [] (const XQDrawingGroup& g)
    {
        std::vector<uint32_t> out;
        for (const auto& e : g.elements)
            out.push_back (e.fillColour);
        return out;
    };
    EXPECT_EQ (fills (readDrawingGroup (node, "default", none)), (std::vector<uint32_t> { 0xff0000aa, 0xff000001, 0xff000003 }));
    // Only the themed square has a "dark" paint; the others fall back to "default" and keep their
    // place.
    EXPECT_EQ (fills (readDrawingGroup (node, "dark", none)), (std::vector<uint32_t> { 0xff0000bb, 0xff000001, 0xff000003 }));
    // Parameter 3 alone does not bring the element back, since 5 is still missing.
    EXPECT_EQ (fills (readDrawingGroup (node, "dark", { 3 })), (std::vector<uint32_t> { 0xff0000bb, 0xff000001, 0xff000003 }));
    EXPECT_EQ (fills (readDrawingGroup (node, "dark", { 3, 5, 8 })), (std::vector<uint32_t> { 0xff0000bb, 0xff000001, 0xff000002, 0xff000003 }));

    // An object's values in key order; anything else holds no elements.
    const json object = { { "b", square (2, 0, 0, 1) }, { "a", square (1, 0, 0, 1) } };
    EXPECT_EQ (fills (readDrawingGroup (object, "default", none)), (std::vector<uint32_t> { 1, 2 }));
    EXPECT_TRUE (readDrawingGroup (json (5), "default", none).empty());
    EXPECT_TRUE (readDrawingGroup (json (nullptr), "default", none).empty());
}

TEST (XQDrawingGroupReader, MalformedMembersThrow)
{
    // Gives the id of the type_error the reader throws, or 0 if it throws nothing. Any other
    // exception passes through and fails the test. Id 302 is nlohmann's code for a value of the
    // wrong type.
    const auto typeError = [] (const json& element)
    {
        try
        {
            readDrawingGroup (json::array ({ element }), "default", none);
        }
        catch (const json::type_error& e)
        {
            return e.id;
        }
        return 0;
    };
    EXPECT_EQ (typeError ({ { "default", { { "fill", "red" } } } }), 302);
    EXPECT_EQ (typeError ({ { "default", { { "stroke", 4 } } } }), 302);
    EXPECT_EQ (typeError ({ { "default", { { "shadow", "x" } } } }), 302);
    EXPECT_EQ (typeError ({ { "default", { { "fill", { "f", "red" } } } } }), 302);
    EXPECT_EQ (typeError ({ { "default", json::object() }, { "hideIfParametersVisible", 3 } }), 302);

    // These members have the right type but too few entries, or points without verbs. They must
    // throw std::out_of_range, which is unrelated to json::out_of_range: that one derives from
    // nlohmann's own exception class.
    const json shortPoint = { { "default", json::object() }, { "sk_pts", { { 1 } } }, { "sk_verbs", { 0 } } };
    const json shortShake = { { "default", json::object() }, { "shake", { 4 } } };
    const json emptyBlur = { { "default", json::object() }, { "blur", json::array() } };
    const json noVerbs = { { "default", json::object() }, { "sk_pts", { { 1, 1 } } } };
    for (const auto& e : { shortPoint, shortShake, emptyBlur, noVerbs })
        EXPECT_THROW (readDrawingGroup (json::array ({ e }), "default", none), std::out_of_range) << e.dump();
}

TEST (XQDrawingGroupReader, NumbersBeyondAnyDrawingThrow)
{
    // Read unchecked, each of these converted out of its type's range.
    const auto shadow = [] (const json& radius, const json& clipX, const json& colour)
    { return json { { "default", { { "shadow", { radius, 0.5, { clipX, 0, 10, 10 }, colour } } } } }; };
    // Each case has one number its target type cannot hold: a radius or clip edge beyond int, a
    // colour below 0 or above 32 bits, a verb or parameter number too large, or a coordinate past
    // the float limit of about 3.4e38. The reader must reject them before converting, because an
    // out-of-range conversion from floating point is undefined in C++.
    const json cases[] = {
        shadow (4.27819e9, 0, 0xff000000u),
        shadow (2, -1.0e300, 0xff000000u),
        shadow (2, 0, 1.0e20),
        shadow (2, 0, -1),
        shadow (2, 0, uint64_t (1) << 40),
        { { "default", json::object() }, { "sk_pts", { { 1, 1 } } }, { "sk_verbs", { 1.0e12 } } },
        { { "default", json::object() }, { "sk_pts", { { 1.0e39, 1 } } }, { "sk_verbs", { 0 } } },
        { { "default", json::object() }, { "hideIfParametersVisible", { -3.0e10 } } },
        { { "default", { { "fill", { "f", 0xff000000u } } } }, { "bounds", { 0, 0, 1.0e40, 1 } } },
    };
    for (const auto& e : cases)
        EXPECT_THROW (readDrawingGroup (json::array ({ e }), "default", none), json::out_of_range) << e.dump();
    // The largest 32-bit colour still passes, so the limit itself is allowed.
    EXPECT_EQ (readDrawingGroup (json::array ({ shadow (2, 0, 0xffffffffu) }), "default", none).elements.size(), 1u);
}

TEST (XQDrawingGroup, BoundsUnionOfBoxesWithArea)
{
    XQDrawingGroup g;
    EXPECT_EQ (g.bounds(), juce::Rectangle<float>());
    g.elements.resize (3);
    // A box of zero width has no area and must not count. If it did, the union below would start
    // at y = 5 instead of 20.
    g.elements[0].bounds = { 5, 5, 0, 10 };
    EXPECT_EQ (g.bounds(), juce::Rectangle<float>());
    g.elements[1].bounds = { 10, 20, 5, 5 };
    g.elements[2].bounds = { 2, 22, 4, 10 };
    // The left edge is min (10, 2) = 2 and the top min (20, 22) = 20. The right is max (15, 6) =
    // 15 and the bottom max (25, 32) = 32, hence 13 by 12.
    EXPECT_EQ (g.bounds(), juce::Rectangle<float> (2, 20, 13, 12));
}

TEST (XQDrawingGroup, DrawsFillStrokeAndOpacity)
{
    auto stroked = square (0, 20, 2, 10);
    stroked["default"]["stroke"] = { 0xff00ff00u, 2 };
    const auto g = readDrawingGroup (json::array ({ square (0xffff0000u, 2, 2, 10), stroked }), "default", none);

    const auto px = corvane::test::renderRaster (40, 16, [&] (SkCanvas& c) { g.draw (&c); });
    EXPECT_EQ (px.alpha (7, 7), 255);
    EXPECT_EQ (px.red (7, 7), 255);
    EXPECT_EQ (px.alpha (25, 7), 0);    // ["f", 0]: only the outline
    // The stroke is 2 wide and centred on the edge at x = 20, so it covers 19 to 21 and fills this
    // pixel completely.
    EXPECT_EQ (px.green (20, 7), 255);

    auto half = readDrawingGroup (json::array ({ square (0xffffffffu, 2, 2, 10) }), "default", none);
    half.opacity = 0.5f;
    const auto faded = corvane::test::renderRaster (16, 16, [&] (SkCanvas& c) { half.draw (&c); });
    EXPECT_NEAR (faded.alpha (7, 7), 128, 1); // one layer of alpha 128

    // Drawing restores what it saved.
    corvane::test::renderRaster (16, 16, [&] (SkCanvas& c) {
        half.draw (&c);
        // A Skia canvas starts with a save count of 1, so 1 after drawing means each save had its
        // restore. The half-opaque group is used because its opacity needs a layer, which is
        // itself a save.
        EXPECT_EQ (c.getSaveCount(), 1);
    });
}

TEST (XQDrawingGroup, ShadowDrawsOnlyItsBlurInsideTheClip)
{
    // The fill is transparent, so any alpha comes from the shadow. The clip is in canvas
    // coordinates and is not shifted by the bounds: it ends at x = 20, while the shape runs from
    // 10 to 30. Pixel 25 is therefore inside the shape but outside the clip.
    const json e = { { "default", { { "fill", { "f", 0 } }, { "shadow", { 8, 0.5, { 0, 0, 20, 40 }, 0xff000000u } } } },
                     { "bounds", { 10, 10, 20, 20 } },
                     { "sk_pts", { { 0, 0 }, { 20, 0 }, { 20, 20 }, { 0, 20 } } },
                     { "sk_verbs", { 0, 1, 1, 1, 5 } } };
    const auto g = readDrawingGroup (json::array ({ e }), "default", none);
    const auto px = corvane::test::renderRaster (40, 40, [&] (SkCanvas& c) { g.draw (&c); });
    EXPECT_NEAR (px.alpha (15, 20), 128, 8); // inside the shape: about the shadow's alpha
    EXPECT_GT (px.alpha (8, 20), 0);         // the blur spreads out of the shape
    EXPECT_EQ (px.alpha (25, 20), 0);        // but not out of the clip
}

//==============================================================================

class DrawingReaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The low byte of a fill numbers the node and the 0x100 bit marks its dark paint, so
        // 0xff000104 is node 4 in dark. Nodes made by square have no dark paint. Choice texts nest
        // by parameter, then value, then language.
        const json doc = {
            { "bg", json::array ({ themed (0xff000001u, 0xff000101u) }) },
            { "bg-adv", json::array ({ themed (0xff000002u, 0xff000102u) }) },
            { "clump-labels", { { "en", json::array ({ themed (0xff000003u, 0xff000103u) }) },
                                { "ko", json::array ({ themed (0xff000004u, 0xff000104u) }) } } },
            { "clump-labels-adv", { { "en", json::array ({ square (0xff000005u, 0, 0, 1) }) } } },
            { "param-labels", { { "2", { { "en", json::array ({ themed (0xff000006u, 0xff000106u) }) },
                                         { "ja", json::array ({ square (0xff000007u, 0, 0, 1) }) } } } } },
            { "param-bgs", { { "2", json::array ({ themed (0xff000008u, 0xff000108u) }) } } },
            { "param-string-translations", { { "4", { { "1", { { "en", json::array ({ square (0xff000009u, 0, 0, 1) }) },
                                                               { "zh-Hant", json::array ({ square (0xff00000au, 0, 0, 1) }) } } } } } } },
            { "hud-controls", { { "0", { { "1", { { "en", json::array ({ themed (0xff00000bu, 0xff00010bu) }) } } } } } } },
            { "flags", { { "beta", json::array ({ themed (0xff00000cu, 0xff00010cu) }) } } },
        };
        bytes = corvane::test::gzip (doc.dump());
        // The source gets a pointer and a size, not the string, so the string is a member that
        // lives through the whole test.
        juce::XQDrawingJSON::setSource ({ bytes.data(), bytes.size(), {} });
        data = XQDrawingData::get();
    }

    // The shared object is released as well as the source. If a reference stayed alive, get()
    // would go on returning this document to later tests.
    void TearDown() override
    {
        data.reset();
        juce::XQDrawingJSON::setSource ({});
    }

    // The first element's colour, or 0 for an empty group. No fill in the fixture's document is 0,
    // so there 0 means that nothing was found.
    static uint32_t fill (const XQDrawingGroup& g) { return g.elements.empty() ? 0u : g.elements.front().fillColour; }

    std::string bytes;
    std::shared_ptr<XQDrawingData> data;
};

TEST_F (DrawingReaders, ThemesLanguagesAndFallbacks)
{
    using namespace XQVLanguage;
    struct Case
    {
        const char* what;
        XQDrawingGroup group;
        uint32_t expected;
    };
    // Theme 1 alone selects dark, and a node without dark paint gives its default one. A missing
    // language gives an empty group for labels and HUD texts, but choice texts fall back to
    // English. An unknown parameter, value, flag or language number gives an empty group and does
    // not throw.
    const Case cases[] {
        { "bg default", data->readBackground (0, false, none), 0xff000001 },
        { "bg theme 2 is default", data->readBackground (2, false, none), 0xff000001 },
        { "bg dark", data->readBackground (1, false, none), 0xff000101 },
        { "bg-adv dark", data->readBackground (1, true, none), 0xff000102 },
        { "clumps en", data->readClumpLabels (English, 0, false, none), 0xff000003 },
        { "clumps ko dark", data->readClumpLabels (Korean, 1, false, none), 0xff000104 },
        { "clumps fr: none", data->readClumpLabels (French, 0, false, none), 0 },
        { "clumps-adv dark without dark paint", data->readClumpLabels (English, 1, true, none), 0xff000005 },
        { "labels en dark", data->paramLabels (2, English, 1), 0xff000106 },
        { "labels ja", data->paramLabels (2, Japanese, 0), 0xff000007 },
        { "labels es: none", data->paramLabels (2, Spanish, 0), 0 },
        { "labels of a parameter without", data->paramLabels (3, English, 0), 0 },
        { "labels of a bad language", data->paramLabels (2, (Language) 40, 0), 0 },
        { "bgs dark", data->paramBackgrounds (2, 1), 0xff000108 },
        { "choice zh-Hant", data->paramStringTranslations (4, 1, ChineseTraditional, 0), 0xff00000a },
        { "choice ko falls back to en", data->paramStringTranslations (4, 1, Korean, 1), 0xff000009 },
        { "choice missing value", data->paramStringTranslations (4, 2, English, 0), 0 },
        { "hud always default theme", data->hudControls (0, 1, English), 0xff00000b },
        { "hud ko: none", data->hudControls (0, 1, Korean), 0 },
        { "flag", data->readDrawingFlags ("beta"), 0xff00000c },
        { "flag missing", data->readDrawingFlags ("alpha"), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fill (c.group), c.expected) << c.what;
}

TEST_F (DrawingReaders, SharedWhileHeldAndParsedAgainAfter)
{
    auto again = XQDrawingData::get();
    EXPECT_EQ (again, data);
    const auto* firstDocument = data->getJSON()->load().get();
    std::weak_ptr<XQDrawingData> weak = data;
    data.reset();
    again.reset();
    // Once both holders let go the object is gone, so get() itself keeps no owning reference. The
    // next call has to build a new one from the source, which is still set.
    EXPECT_TRUE (weak.expired());
    data = XQDrawingData::get();
    EXPECT_EQ (fill (data->readBackground (0, false, none)), 0xff000001u);
    (void) firstDocument;
}

TEST (DrawingReadersWithoutSource, EmptyDocumentGivesEmptyGroups)
{
    // This test runs without the fixture, so it clears the source itself. The readers then find no
    // nodes and return empty groups.
    juce::XQDrawingJSON::setSource ({});
    const auto data = XQDrawingData::get();
    EXPECT_TRUE (data->readBackground (0, false, none).empty());
    EXPECT_TRUE (data->paramStringTranslations (1, 1, 2, 0).empty());
    const std::string garbage = "not gzip";
    juce::XQDrawingJSON::setSource ({ garbage.data(), garbage.size(), {} });
    EXPECT_TRUE (XQDrawingData::get()->readClumpLabels (0, 0, false, none).empty());
    juce::XQDrawingJSON::setSource ({});
}

TEST_F (DrawingReaders, ABrokenCompiledInEntryReadsAsEmpty)
{
    // Both broken entries would make readDrawingGroup throw a type_error. Through XQDrawingData
    // the background must come back empty instead, and the broken Korean text must be treated like
    // a missing one.
    const json doc = { { "bg", json::array ({ { { "default", { { "fill", "x" } } } } }) },
                       { "param-string-translations", { { "1", { { "0", { { "en", json::array ({ square (0xff000001u, 0, 0, 1) }) },
                                                                         { "ko", json::array ({ { { "default", { { "stroke", 1 } } } } }) } } } } } } } };
    bytes = corvane::test::gzip (doc.dump());
    // The object made in SetUp has to go first; while it is held, get() would return it with the
    // old document.
    data.reset();
    juce::XQDrawingJSON::setSource ({ bytes.data(), bytes.size(), {} });
    data = XQDrawingData::get();
    EXPECT_NO_THROW (EXPECT_TRUE (data->readBackground (0, false, none).empty()));
    // The Korean entry cannot be read, so the English one is used, just as when a language is
    // absent.
    EXPECT_EQ (fill (data->paramStringTranslations (1, 0, XQVLanguage::Korean, 0)), 0xff000001u);
}
}
