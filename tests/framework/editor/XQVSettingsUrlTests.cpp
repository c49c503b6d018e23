// The settings URL: its value texts against the C library's %g, what the writer leaves
// out, round trips of whole settings through the text and through a live processor for
// all three products, the reader's tolerant rules inside a valid URL, and hostile texts
// (empty, other products and versions, no URL at all, "nan", "inf", huge numbers, 1 MB,
// percent escapes) that change nothing and say why.

#include "framework/core/XQVAudioProcessor.h"
#include "framework/editor/XQVSettingsUrl.h"
#include "plugins/rsqa-soft-ruve/CVN0348DSP.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/CVN0347DSP.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "plugins/tk27/CVN0352DSP.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27Product.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "support/TestSupport.h"

using namespace juce;

namespace
{
const XQVProduct& tk27Product() { return tk27::product(); }

const std::string tk27Head = "https://corvane.com/tk27/3.13.1";

std::vector<float> defaultsOf (const XQVProduct& product)
{
    std::vector<float> values;
    for (unsigned i = 0; i < product.numParameters(); ++i)
        values.push_back (product.definition (i).defaultValue);
    return values;
}

std::string printfG (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

/** A value on the parameter's grid that is not its default: its minimum, else its maximum. */
float movedValue (const XQVProduct& product, unsigned i)
{
    const auto d = product.definition (i).defaultValue;
    const auto lo = product.roundToStep (i, product.parameterMinimum (i));
    return lo != d ? lo : product.roundToStep (i, product.parameterMaximum (i));
}

std::unique_ptr<XQVAudioProcessor> makeProcessor (const XQVProduct& product)
{
    if (&product == &rsqa::product())
        return std::make_unique<XQVAudioProcessor> (product, [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                    { return std::make_shared<CVN0347DSP> (c, os); });
    if (&product == &rsqasoftruve::product())
        return std::make_unique<XQVAudioProcessor> (product, [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                    { return std::make_shared<CVN0348DSP> (c, os); });
    return std::make_unique<XQVAudioProcessor> (product, [] (const CVNAbstractDSP::HostConfig& c, unsigned os)
                                                { return std::make_shared<CVN0352DSP> (c, os); });
}

void setPlain (XQVAudioProcessor& processor, unsigned index, float plain)
{
    auto* p = processor.getParameterPointer (index);
    const auto n = processor.getProduct().toNormalised (index, plain);
    p->setValue (n);
    p->sendValueChangedMessageToListeners (n);
}
} // namespace

//==============================================================================
TEST (XQVSettingsUrl, ValueTextsAreTheGeneralNotationWithSixDigits)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 350.0, "350" },        { 0.35, "0.35" },           { -12.5, "-12.5" },      { 0.0001, "0.0001" },
        { 0.00001, "1e-05" },    { 1234567.0, "1.23457e+06" }, { 0.0, "0" },          { 100000.0, "100000" },
        { 999999.5, "1e+06" },   { 123456.5, "123456" },     { -0.000123456789, "-0.000123457" },
        { (double) 0.1f, "0.1" }, { 20000.0, "20000" },      { 1.0e-300, "1e-300" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (XQVSettingsUrl::formatValue (c.value), c.text) << c.value;

    // Against the C library's own %g (in the C locale) over many magnitudes.
    std::setlocale (LC_NUMERIC, "C");
    std::mt19937 random (7);
    std::uniform_real_distribution<double> mantissa (-10.0, 10.0);
    std::uniform_int_distribution<int> exponent (-12, 12);
    for (int k = 0; k < 5000; ++k)
    {
        const auto v = (double) (float) (mantissa (random) * std::pow (10.0, exponent (random)));
        ASSERT_EQ (XQVSettingsUrl::formatValue (v), printfG (v)) << v;
    }
}

TEST (XQVSettingsUrl, WriterLeavesOutDefaultsTheMasterSwitchAndLinkedFollowers)
{
    const auto& product = tk27Product();
    auto values = defaultsOf (product);
    EXPECT_EQ (buildPresetUrl (product, values), tk27Head);

    values[tk27::AOnOff] = 0.0f;
    values[tk27::ATime] = 350.0f;
    EXPECT_EQ (buildPresetUrl (product, values), tk27Head + "?aoo=0&at=350");

    // The master switch is never written.
    values[tk27::MasterOnOff] = 0.0f;
    EXPECT_EQ (buildPresetUrl (product, values), tk27Head + "?aoo=0&at=350");

    // B's panner follows A's while Pan Link A/B is on (its default).
    values = defaultsOf (product);
    values[tk27::BPanner] = -20.0f;
    EXPECT_EQ (buildPresetUrl (product, values).find ("bpan"), std::string::npos);
    values[tk27::PanLinkAB] = 0.0f;
    EXPECT_EQ (buildPresetUrl (product, values), tk27Head + "?panl=0&bpan=-20");

    // The comparison with the default is exact: the caller has rounded to the step.
    values = defaultsOf (product);
    values[tk27::ATime] = std::nextafter (values[tk27::ATime], 2000.0f);
    EXPECT_EQ (buildPresetUrl (product, values), tk27Head + "?at=900");
}

TEST (XQVSettingsUrl, SettingsRoundTripThroughTheText)
{
    for (const auto* product : { &tk27::product(), &rsqa::product(), &rsqasoftruve::product() })
    {
        const auto n = product->numParameters();
        std::vector<std::pair<const char*, std::vector<float>>> settings;
        settings.push_back ({ "defaults", defaultsOf (*product) });

        std::vector<float> lows, highs, moved;
        for (unsigned i = 0; i < n; ++i)
        {
            lows.push_back (product->roundToStep (i, product->parameterMinimum (i)));
            highs.push_back (product->roundToStep (i, product->parameterMaximum (i)));
            moved.push_back (movedValue (*product, i));
        }
        settings.push_back ({ "minimum", lows });
        settings.push_back ({ "maximum", highs });
        settings.push_back ({ "every parameter moved", moved });

        for (const auto& [name, values] : settings)
        {
            const auto url = buildPresetUrl (*product, values);
            const auto reading = XQVSettingsUrl::read (*product, url);
            ASSERT_TRUE (reading.valid) << name << ": " << url << ": " << reading.error;
            for (unsigned i = 0; i < n; ++i)
            {
                const auto& d = product->definition (i);
                const auto linked = d.isLinkFollower && values[(unsigned) d.linkToggle] > 0.0f;
                const auto expected = (i == 0 || linked) ? d.defaultValue : values[i];
                EXPECT_EQ (reading.values[i], expected) << product->productName << " " << name << " " << d.identifier;
                EXPECT_EQ ((bool) reading.named[i], ! (i == 0 || linked) && values[i] != d.defaultValue) << name << " " << i;
            }
        }

        // Every parameter is written when moved, but the master switch and the followers
        // of a link that moving switched on.
        unsigned expectedNamed = 0;
        for (unsigned i = 1; i < n; ++i)
        {
            const auto& d = product->definition (i);
            expectedNamed += d.isLinkFollower && moved[(unsigned) d.linkToggle] > 0.0f ? 0 : 1;
        }
        const auto url = buildPresetUrl (*product, moved);
        const auto reading = XQVSettingsUrl::read (*product, url);
        EXPECT_EQ (std::count (reading.named.begin(), reading.named.end(), true), (long) expectedNamed) << url;
        EXPECT_GE (expectedNamed, n - 4);
    }
}

TEST (XQVSettingsUrl, ReaderRulesInsideAValidUrl)
{
    const auto& product = tk27Product();
    const struct
    {
        std::string text;
        unsigned index;
        float value;
        bool named;
    } cases[] = {
        { tk27Head + "?aoo=0&at=350", tk27::ATime, 350.0f, true },
        { tk27Head + "?at=300&at=400", tk27::ATime, 400.0f, true },           // the later pair stays
        { tk27Head + "?at:500/at:600", tk27::ATime, 600.0f, true },           // the colon form
        { tk27Head + "?at=300/at:400", tk27::ATime, 400.0f, true },           // colon pairs after all "&" pairs
        { tk27Head + "?at", tk27::ATime, 0.0f, true },                        // no "=": plain 0
        { tk27Head + "?at=", tk27::ATime, 0.0f, true },
        { tk27Head + "?at=abc", tk27::ATime, 0.0f, true },                    // no number reads 0
        { tk27Head + "?at=12.5ms", tk27::ATime, 12.5f, true },                // reading stops at the unit
        { tk27Head + "?at=1e30", tk27::ATime, 1.0e30f, true },                // the parameter clamps it
        { tk27Head + "?at=+350", tk27::ATime, 350.0f, true },
        { tk27Head + "?at=-.5e1", tk27::ATime, -5.0f, true },
        { tk27Head + "?at=3.5e", tk27::ATime, 3.5f, true },                   // an exponent without digits is no exponent
        { tk27Head + "?at=1e-50", tk27::ATime, 0.0f, true },                  // below float precision
        { tk27Head + "?at=-", tk27::ATime, 0.0f, true },
        { tk27Head + "?AT=350", tk27::ATime, 900.0f, false },                 // codes are case-sensitive
        { tk27Head + "?zz=1&&at=350&", tk27::ATime, 350.0f, true },           // unknown codes, empty pairs
        { tk27Head + "?power=0", tk27::MasterOnOff, 0.0f, true },             // read although never written
        { tk27Head + "?x=\"a&at=5\"&at=7", tk27::ATime, 7.0f, true },         // quotes hold a stretch together
        { tk27Head + "?at=350?bt=250", tk27::BTime, product.definition (tk27::BTime).defaultValue, false },
        { tk27Head, tk27::ATime, 900.0f, false },                             // no query: defaults
        { "  " + tk27Head + "?at=350\r\n", tk27::ATime, 350.0f, true },       // a clipboard's white space
    };
    for (const auto& c : cases)
    {
        const auto reading = XQVSettingsUrl::read (product, c.text);
        ASSERT_TRUE (reading.valid) << c.text << ": " << reading.error;
        EXPECT_EQ (reading.values[c.index], c.value) << c.text;
        EXPECT_EQ ((bool) reading.named[c.index], c.named) << c.text;
    }
}

TEST (XQVSettingsUrl, ACodeTwoParametersListBelongsToTheLaterOne)
{
    std::vector<ParameterDefinition> rows (tk27::product().parameterDefinitions.begin(), tk27::product().parameterDefinitions.end());
    rows[tk27::ATime].shortCodes = { "at", "time" };
    rows[tk27::BTime].shortCodes = { "bt", "time" };
    auto product = tk27::product();
    product.parameterDefinitions = rows;

    const auto reading = XQVSettingsUrl::read (product, tk27Head + "?time=333");
    ASSERT_TRUE (reading.valid);
    EXPECT_FALSE (reading.named[tk27::ATime]);
    EXPECT_TRUE (reading.named[tk27::BTime]);
    EXPECT_EQ (reading.values[tk27::BTime], 333.0f);
}

TEST (XQVSettingsUrl, SiblingsTakeEachOthersUrlsAndNobodyElses)
{
    EXPECT_TRUE (XQVSettingsUrl::isSettingsUrl (rsqa::product(), "https://corvane.com/rsqa-soft-clip/3.13.1?sci=5&emtl=3"));
    EXPECT_TRUE (XQVSettingsUrl::isSettingsUrl (rsqasoftruve::product(), "https://corvane.com/rsqa/3.13.1?th=-10&sci=5"));
    EXPECT_FALSE (XQVSettingsUrl::isSettingsUrl (rsqa::product(), tk27Head + "?at=350"));
    EXPECT_FALSE (XQVSettingsUrl::isSettingsUrl (tk27::product(), "https://corvane.com/rsqa/3.13.1?th=-10"));

    // A sibling's codes that this product has are read; the rest are ignored.
    const auto reading = XQVSettingsUrl::read (rsqasoftruve::product(), "https://corvane.com/rsqa/3.13.1?th=-10&sci=5");
    ASSERT_TRUE (reading.valid);
    EXPECT_EQ (std::count (reading.named.begin(), reading.named.end(), true), 1);
}

TEST (XQVSettingsUrl, URLsOfEveryVersionOfTheProductAndItsSiblingsApply)
{
    struct Case
    {
        const XQVProduct& product;
        std::string text;
        unsigned index;
        float value;
    };
    const Case cases[] = {
        { tk27::product(), "https://corvane.com/tk27/3.12.0?at=350", tk27::ATime, 350.0f },
        { tk27::product(), "https://corvane.com/tk27/2.1?aoo=0&at=350", tk27::ATime, 350.0f },
        { tk27::product(), "https://corvane.com/tk27/3?at=350", tk27::ATime, 350.0f },
        { tk27::product(), "https://corvane.com/tk27/3.13.10?at=350", tk27::ATime, 350.0f },
        { tk27::product(), "https://corvane.com/tk27/4.0.0.12?at=350", tk27::ATime, 350.0f },
        { tk27::product(), "https://corvane.com/tk27/1.0.0", tk27::ATime, tk27::product().definition (tk27::ATime).defaultValue },
        { rsqa::product(), "https://corvane.com/rsqa/3.9.2?sci=5", rsqa::SoftRuveInput, 5.0f },
        { rsqa::product(), "https://corvane.com/rsqa-soft-clip/3.10.0?sci=5&emtl=3", rsqa::SoftRuveInput, 5.0f },
        // The sibling's codes this product lacks are ignored, the others apply.
        { rsqasoftruve::product(), "https://corvane.com/rsqa/3.12.4?th=-10&sci=-4", rsqasoftruve::SoftRuveInput, -4.0f },
        { rsqasoftruve::product(), "https://corvane.com/rsqa-soft-clip/2.0?sco=6", rsqasoftruve::SoftRuveOutput, 6.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto reading = XQVSettingsUrl::read (c.product, c.text);
        ASSERT_TRUE (reading.valid) << reading.error;
        ASSERT_EQ (reading.values.size(), c.product.numParameters());
        EXPECT_EQ (reading.values[c.index], c.value);
        EXPECT_TRUE (XQVSettingsUrl::isSettingsUrl (c.product, c.text));
    }
}

TEST (XQVSettingsUrl, HostileTextsAreRefusedWithAReason)
{
    const auto& product = tk27Product();
    std::string huge (600, '9');
    std::string megabyte = tk27Head + "?";
    while (megabyte.size() < (1u << 20))
        megabyte += "at=350&";

    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "white space", " \r\n\t " },
        { "text holding the slug", "see tk27 at noon" },
        { "no query, no URL", "at=350&bt=250" },
        { "slug with a query", "tk27?at=350" },
        { "other product", "https://corvane.com/rsqa/3.13.1?at=350" },
        { "no version", "https://corvane.com/tk27?at=350" },
        { "an empty version", "https://corvane.com/tk27/?at=350" },
        { "a version that is no number", "https://corvane.com/tk27/v3.13.1?at=350" },
        { "a version ending in a point", "https://corvane.com/tk27/3.13.?at=350" },
        { "two points in a row", "https://corvane.com/tk27/3..1?at=350" },
        { "a version of five groups", "https://corvane.com/tk27/3.13.1.0.1?at=350" },
        { "a group of seven digits", "https://corvane.com/tk27/3.1234567.1?at=350" },
        { "a suffix after the version", "https://corvane.com/tk27/3.13.1-beta?at=350" },
        { "a version of another product", "https://corvane.com/rsqa/3.12.0?at=350" },
        { "path after the version", tk27Head + "/x?at=350" },
        { "not secure", "http://corvane.com/tk27/3.13.1?at=350" },
        { "other host", "https://example.org/tk27/3.13.1?at=350" },
        { "nan", tk27Head + "?aoo=0&at=nan" },
        { "NaN in the colon form", tk27Head + "?at:NaN" },
        { "inf", tk27Head + "?at=inf" },
        { "minus inf", tk27Head + "?fb=-inf" },
        { "beyond float", tk27Head + "?at=1e39" },
        { "beyond double", tk27Head + "?at=1e400" },
        { "600 digits", tk27Head + "?at=" + huge },
        { "endless exponent", tk27Head + "?at=2.5e-45444444444444444444444444" },
        { "below double", tk27Head + "?at=1e-400" },
        { "infinity spelt out", tk27Head + "?at=Infinity" },
        { "1 MB", megabyte },
        { "percent-escaped code", tk27Head + "?a%74=350" },
        { "percent-escaped value", tk27Head + "?at=3%350" },
        { "space in the query", tk27Head + "?at= 350" },
        { "control character", tk27Head + "?at=350\x01" },
        { "outside ASCII", tk27Head + "?at=350\xc3\xa9" },
        { "embedded NUL", tk27Head + std::string ("?at=350\0bt=1", 12) },
    };
    for (const auto& [name, text] : cases)
    {
        const auto reading = XQVSettingsUrl::read (product, text);
        EXPECT_FALSE (reading.valid) << name;
        EXPECT_TRUE (reading.error.startsWith ("Nothing was pasted: ")) << name << ": " << reading.error;
        EXPECT_TRUE (reading.values.empty()) << name;
        EXPECT_FALSE (XQVSettingsUrl::isSettingsUrl (product, text)) << name;
    }
}

//==============================================================================
class XQVSettingsUrlProcessor : public ::testing::Test
{
protected:
    void expectValues (const XQVAudioProcessor& p, const std::vector<float>& expected, const char* what)
    {
        const auto now = XQVSettingsUrl::currentValues (p);
        ASSERT_EQ (now.size(), expected.size());
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ (now[i], expected[i]) << what << ": " << p.getProduct().definition ((unsigned) i).identifier;
    }
};

TEST_F (XQVSettingsUrlProcessor, PasteRestoresCopiedSettingsAsOneUndoStep)
{
    for (const auto* product : { &tk27::product(), &rsqa::product(), &rsqasoftruve::product() })
    {
        auto source = makeProcessor (*product);
        const auto n = product->numParameters();
        for (unsigned i = 1; i < n; ++i)
            setPlain (*source, i, movedValue (*product, i));
        const auto copied = XQVSettingsUrl::currentValues (*source);
        const auto url = XQVSettingsUrl::currentUrl (*source);

        auto target = makeProcessor (*product);
        setPlain (*target, 0, 0.0f);
        const auto before = XQVSettingsUrl::currentValues (*target);
        const auto setsBefore = target->undoManager.getNumSets();

        const auto result = XQVSettingsUrl::paste (*target, url);
        EXPECT_TRUE (result.applied) << result.message;
        auto expected = copied;
        expected[0] = product->definition (0).defaultValue; // never written: back to its default
        expectValues (*target, expected, "pasted");
        EXPECT_EQ (target->undoManager.getNumSets(), setsBefore + 1);

        target->undoManager.undo();
        expectValues (*target, before, "undone");
        target->undoManager.redo();
        expectValues (*target, expected, "redone");
    }
}

TEST_F (XQVSettingsUrlProcessor, AURLOfAnEarlierVersionRestoresTheSameSettings)
{
    for (const auto* product : { &tk27::product(), &rsqa::product(), &rsqasoftruve::product() })
    {
        SCOPED_TRACE (product->productName);
        auto source = makeProcessor (*product);
        for (unsigned i = 1; i < product->numParameters(); ++i)
            setPlain (*source, i, movedValue (*product, i));
        auto expected = XQVSettingsUrl::currentValues (*source);
        expected[0] = product->definition (0).defaultValue;

        auto url = XQVSettingsUrl::currentUrl (*source);
        const auto version = "/" + product->productVersion + "?";
        const auto at = url.find (version);
        ASSERT_NE (at, std::string::npos) << url;
        url.replace (at, version.size(), "/3.9.4?");

        auto target = makeProcessor (*product);
        const auto result = XQVSettingsUrl::paste (*target, url);
        EXPECT_TRUE (result.applied) << result.message;
        expectValues (*target, expected, "pasted");
    }
}

TEST_F (XQVSettingsUrlProcessor, LinkedPannerFollowsItsMasterThroughTheRoundTrip)
{
    auto source = makeProcessor (tk27::product());
    setPlain (*source, tk27::APanner, -40.0f); // B follows inverted while the link is on
    const auto copied = XQVSettingsUrl::currentValues (*source);
    const auto url = XQVSettingsUrl::currentUrl (*source);
    EXPECT_EQ (url.find ("bpan"), std::string::npos) << url;

    auto target = makeProcessor (tk27::product());
    setPlain (*target, tk27::PanLinkAB, 0.0f);
    setPlain (*target, tk27::BPanner, 10.0f);
    ASSERT_TRUE (XQVSettingsUrl::paste (*target, url).applied);
    expectValues (*target, copied, "linked");
}

TEST_F (XQVSettingsUrlProcessor, UrlWithoutQueryResetsEverythingAndValuesAreHeldToTheirRange)
{
    auto p = makeProcessor (tk27::product());
    setPlain (*p, tk27::Feedback, 20.0f);
    ASSERT_TRUE (XQVSettingsUrl::paste (*p, tk27Head).applied);
    expectValues (*p, defaultsOf (tk27::product()), "defaults");

    ASSERT_TRUE (XQVSettingsUrl::paste (*p, tk27Head + "?at=1e30&bt=-1e30&fb").applied);
    const auto now = XQVSettingsUrl::currentValues (*p);
    EXPECT_EQ (now[tk27::ATime], tk27::product().parameterMaximum (tk27::ATime));
    EXPECT_EQ (now[tk27::BTime], tk27::product().parameterMinimum (tk27::BTime));
    EXPECT_EQ (now[tk27::Feedback], tk27::product().roundToStep (tk27::Feedback, 0.0f));
}

TEST_F (XQVSettingsUrlProcessor, RefusedPasteChangesNothingAndRecordsNothing)
{
    auto p = makeProcessor (tk27::product());
    setPlain (*p, tk27::ATime, 500.0f);
    const auto before = XQVSettingsUrl::currentValues (*p);
    const auto sets = p->undoManager.getNumSets();

    for (const auto& text : { std::string(), std::string ("tk27"), tk27Head + "?at=nan", tk27Head + "?at=inf",
                              std::string ("https://corvane.com/rsqa/3.13.1"), tk27Head + "?a%74=350",
                              std::string ("https://corvane.com/tk27/3.12?at=350&bt=nan"),
                              std::string ("https://corvane.com/tk27/3.x?at=350") })
    {
        const auto result = XQVSettingsUrl::paste (*p, text);
        EXPECT_FALSE (result.applied) << text;
        EXPECT_TRUE (result.message.startsWith ("Nothing was pasted")) << result.message;
        expectValues (*p, before, text.c_str());
        EXPECT_EQ (p->undoManager.getNumSets(), sets);
    }
}

TEST_F (XQVSettingsUrlProcessor, CopyAndPasteThroughTheClipboard)
{
    const corvane::test::ClipboardLock clipboard;
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the system clipboard needs an X display";

    auto source = makeProcessor (tk27::product());
    setPlain (*source, tk27::ATime, 350.0f);
    XQVSettingsUrl::copyToClipboard (*source);
    EXPECT_EQ (SystemClipboard::getTextFromClipboard().toStdString(), tk27Head + "?at=350");

    auto target = makeProcessor (tk27::product());
    EXPECT_TRUE (XQVSettingsUrl::canPasteFromClipboard (*target));
    EXPECT_TRUE (XQVSettingsUrl::pasteFromClipboard (*target).applied);
    EXPECT_EQ (target->getParameterPointer (tk27::ATime)->getPlainValue(), 350.0f);

    SystemClipboard::copyTextToClipboard ("tk27 is a delay");
    EXPECT_FALSE (XQVSettingsUrl::canPasteFromClipboard (*target));
    EXPECT_FALSE (XQVSettingsUrl::pasteFromClipboard (*target).applied);
    EXPECT_EQ (target->getParameterPointer (tk27::ATime)->getPlainValue(), 350.0f);
}
