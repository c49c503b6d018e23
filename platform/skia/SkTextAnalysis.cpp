/*
 * Turns text into the per-character facts that shaping and line breaking need. decode() comes
 * first: the bidi and script functions take its characters and return one entry for each, and the
 * same index leads back to a byte through the text's offsets. visualOrder() works later, on the
 * levels of whole runs. Character properties come from HarfBuzz's Unicode functions, supplemented
 * by fixed ranges, and the cached pointer to those functions is the only state kept between calls.
 */
#include "platform/skia/SkTextAnalysis.h"

#include "platform/skia/SkUTF.h"

#include <algorithm>

namespace
{
// A reduced set of the Unicode bidi classes. Number separators have no class of their own, so a
// '.' between digits is ON.
enum class BidiClass : uint8_t { L, R, AL, EN, AN, NSM, WS, ON, B };

hb_unicode_funcs_t* unicode()
{
    static hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    return funcs;
}

// Arabic is absent because classify() has already returned AL or AN for it before asking here.
bool isRtlScript (hb_script_t s)
{
    switch (s)
    {
        case HB_SCRIPT_HEBREW: case HB_SCRIPT_SYRIAC: case HB_SCRIPT_THAANA: case HB_SCRIPT_NKO:
        case HB_SCRIPT_SAMARITAN: case HB_SCRIPT_MANDAIC: case HB_SCRIPT_ADLAM: case HB_SCRIPT_HANIFI_ROHINGYA:
            return true;
        default:
            return false;
    }
}

// The order of tests matters: marks are settled before the script is looked at, so a Hebrew vowel
// point becomes NSM and follows its letter instead of counting as a strong R.
BidiClass classify (SkUnichar c)
{
    if (c == '\n' || c == '\r' || c == 0x2029 || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85)
        return BidiClass::B;
    if (SkTextAnalysis::isWhitespace (c))
        return BidiClass::WS;
    if (c >= '0' && c <= '9')
        return BidiClass::EN;
    if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9))
        return BidiClass::AN;
    const auto category = hb_unicode_general_category (unicode(), (hb_codepoint_t) c);
    if (category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK)
        return BidiClass::NSM;
    const auto script = hb_unicode_script (unicode(), (hb_codepoint_t) c);
    if (script == HB_SCRIPT_ARABIC || script == HB_SCRIPT_THAANA || script == HB_SCRIPT_SYRIAC)
        return category == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER ? BidiClass::AN : BidiClass::AL;
    if (isRtlScript (script))
        return BidiClass::R;
    switch (category)
    {
        case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER: case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER: case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER: case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER: case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
            return BidiClass::L;
        default:
            return BidiClass::ON;
    }
}

bool isStrongRtl (BidiClass c) { return c == BidiClass::R || c == BidiClass::AL; }
}

// Finds the character containing a byte: upper_bound gives the first start beyond it, and the one
// before that holds it. With offsets 0, 1 and 3, byte 2 gives index 1. Bytes past the end give the
// last character, and empty text gives 0.
size_t SkTextAnalysis::Text::charAtByte (size_t byteOffset) const
{
    auto it = std::upper_bound (offsets.begin(), offsets.end(), byteOffset);
    return it == offsets.begin() ? 0 : (size_t) (it - offsets.begin()) - 1;
}

// Undecodable input becomes U+FFFD, so chars and offsets stay the same length. The loop relies on
// NextUTF8 moving p forward even when it reports an error.
SkTextAnalysis::Text SkTextAnalysis::decode (const char* utf8, size_t byteLength)
{
    Text text;
    text.byteLength = utf8 != nullptr ? byteLength : 0;
    if (utf8 == nullptr)
        return text;
    const char* p = utf8;
    const char* end = utf8 + byteLength;
    while (p < end)
    {
        text.offsets.push_back ((size_t) (p - utf8));
        const SkUnichar c = SkUTF::NextUTF8 (&p, end);
        text.chars.push_back (c < 0 ? 0xFFFD : c);
    }
    return text;
}

// Applies a simplified Unicode bidi algorithm in passes over cls. Each pass works on the classes
// the previous one left, so they cannot be reordered. paragraphLevel is filled in even for empty
// text.
std::vector<uint8_t> SkTextAnalysis::bidiLevels (const std::vector<SkUnichar>& chars, uint8_t bidiLevel, uint8_t* paragraphLevel)
{
    const size_t n = chars.size();
    std::vector<BidiClass> cls (n);
    for (size_t i = 0; i < n; ++i)
        cls[i] = classify (chars[i]);

    // Below 0xFE only the lowest bit counts. 0xFE and 0xFF supply the direction just for text
    // without a strong character.
    uint8_t base = bidiLevel & 1;
    if (bidiLevel >= 0xFE)
    {
        base = bidiLevel == 0xFF ? 1 : 0;
        for (auto c : cls)
            if (c == BidiClass::L || isStrongRtl (c))
            {
                base = c == BidiClass::L ? 0 : 1;
                break;
            }
    }
    if (paragraphLevel != nullptr)
        *paragraphLevel = base;
    // The direction assumed beyond both ends of the text, used wherever a rule needs a neighbour
    // that does not exist.
    const BidiClass sos = base ? BidiClass::R : BidiClass::L;

    // W1: marks take the class before them.
    for (size_t i = 0; i < n; ++i)
        if (cls[i] == BidiClass::NSM)
            cls[i] = i == 0 ? sos : (cls[i - 1] == BidiClass::WS || cls[i - 1] == BidiClass::B ? BidiClass::ON : cls[i - 1]);
    // W2, W3, W7: digits after Arabic letters are Arabic numbers; after L they are L.
    BidiClass lastStrong = sos;
    for (size_t i = 0; i < n; ++i)
    {
        if (cls[i] == BidiClass::L || cls[i] == BidiClass::R || cls[i] == BidiClass::AL)
            lastStrong = cls[i];
        else if (cls[i] == BidiClass::EN)
        {
            if (lastStrong == BidiClass::AL)
                cls[i] = BidiClass::AN;
            else if (lastStrong == BidiClass::L)
                cls[i] = BidiClass::L;
        }
        // Comes after lastStrong has recorded AL, since later digits need to tell Arabic from
        // Hebrew: "12" after an Arabic letter becomes AN, after a Hebrew one it stays EN.
        if (cls[i] == BidiClass::AL)
            cls[i] = BidiClass::R;
    }
    // N1, N2: neutral runs between equal directions take it, else the paragraph's.
    auto direction = [] (BidiClass c) { return c == BidiClass::L ? BidiClass::L : BidiClass::R; };
    // Numbers count as R here, so a space between a Hebrew letter and "12" becomes R. Between a
    // Latin and a Hebrew letter the sides differ, and the space takes the paragraph's direction.
    for (size_t i = 0; i < n;)
    {
        if (cls[i] != BidiClass::WS && cls[i] != BidiClass::ON && cls[i] != BidiClass::B)
        {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && (cls[j] == BidiClass::WS || cls[j] == BidiClass::ON || cls[j] == BidiClass::B))
            ++j;
        const BidiClass before = i == 0 ? sos : direction (cls[i - 1]);
        const BidiClass after = j == n ? sos : direction (cls[j]);
        const BidiClass resolved = before == after ? before : sos;
        // Separators keep class B so that the level step below can still recognise them.
        for (size_t k = i; k < j; ++k)
            if (cls[k] != BidiClass::B)
                cls[k] = resolved;
        i = j;
    }
    // I1, I2.
    std::vector<uint8_t> levels (n, base);
    // With base 0, a Hebrew letter followed by "12" gets levels 1, 2, 2: the digits read left to
    // right inside right-to-left text. With base 1, Latin letters are raised to 2 for the same
    // reason.
    for (size_t i = 0; i < n; ++i)
    {
        const auto c = cls[i];
        if (base == 0)
            levels[i] = c == BidiClass::R ? 1 : (c == BidiClass::AN || c == BidiClass::EN) ? 2 : 0;
        else
            levels[i] = (c == BidiClass::L || c == BidiClass::EN || c == BidiClass::AN) ? 2 : 1;
        if (c == BidiClass::B)
            levels[i] = base;
    }
    // L1: trailing white space and separators go back to the paragraph level.
    for (size_t i = n; i > 0; --i)
    {
        // Looks at the characters again because cls no longer shows white space; the neutral pass
        // replaced it with a direction.
        if (! isWhitespace (chars[i - 1]) && classify (chars[i - 1]) != BidiClass::B)
            break;
        levels[i - 1] = base;
    }
    // The loop above handles only the end of the text; this one resets each inner separator and
    // the white space just before it.
    for (size_t i = 0; i < n; ++i)
        if (classify (chars[i]) == BidiClass::B)
        {
            levels[i] = base;
            for (size_t k = i; k > 0 && isWhitespace (chars[k - 1]); --k)
                levels[k - 1] = base;
        }
    return levels;
}

// Goes from the highest level down to the lowest odd one, reversing each stretch of runs at that
// level or above. For levels 0, 1, 2, 1, level 2 reverses a single run, which changes nothing, and
// level 1 reverses the last three, giving the order 0, 3, 2, 1.
std::vector<size_t> SkTextAnalysis::visualOrder (const std::vector<uint8_t>& runLevels)
{
    std::vector<size_t> order (runLevels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (runLevels.empty())
        return order;
    const uint8_t highest = *std::max_element (runLevels.begin(), runLevels.end());
    uint8_t lowestOdd = 0xFF;
    for (auto l : runLevels)
        if ((l & 1) != 0)
            lowestOdd = std::min (lowestOdd, l);
    // Without an odd level nothing runs right to left, and logical order is already visual order.
    if (lowestOdd == 0xFF)
        return order;
    for (int level = highest; level >= lowestOdd; --level)
    {
        for (size_t i = 0; i < order.size();)
        {
            // Levels are read through order, because earlier passes may have moved the runs.
            if (runLevels[order[i]] < level)
            {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && runLevels[order[j]] >= level)
                ++j;
            std::reverse (order.begin() + (long) i, order.begin() + (long) j);
            i = j;
        }
    }
    return order;
}

// Common and inherited characters take the script before them, so punctuation and marks do not
// split a run: in "a, b" the comma and space become Latin.
std::vector<hb_script_t> SkTextAnalysis::scripts (const std::vector<SkUnichar>& chars, hb_script_t defaultScript)
{
    std::vector<hb_script_t> out (chars.size(), defaultScript);
    auto isReal = [] (hb_script_t s) { return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN; };
    // Marks characters with no real script before them, for the backward pass to fill. Text with
    // no real script at all ends up as defaultScript throughout, because next starts with it.
    hb_script_t current = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < chars.size(); ++i)
    {
        const auto s = hb_unicode_script (unicode(), (hb_codepoint_t) chars[i]);
        if (isReal (s))
            current = s;
        out[i] = current;
    }
    // Leading common characters take the first real script after them.
    hb_script_t next = defaultScript;
    for (size_t i = chars.size(); i > 0; --i)
    {
        if (out[i - 1] == HB_SCRIPT_INVALID)
            out[i - 1] = next;
        else
            next = out[i - 1];
    }
    return out;
}

// Includes the no-break spaces 0xA0 and 0x202F but no line breaks, so callers that care about
// either must test for them separately.
bool SkTextAnalysis::isWhitespace (SkUnichar c) noexcept
{
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

bool SkTextAnalysis::isMark (SkUnichar c) noexcept
{
    // The zero-width joiners and variation selectors act on their neighbours, so they are treated
    // as marks and do not cause a font change of their own.
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF))
        return true;
    const auto category = hb_unicode_general_category (unicode(), (hb_codepoint_t) c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK
        || category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

// The two ranges add CJK punctuation and full-width forms, many of which have the common script
// and would fail the script test.
bool SkTextAnalysis::isIdeographic (SkUnichar c) noexcept
{
    const auto s = hb_unicode_script (unicode(), (hb_codepoint_t) c);
    return s == HB_SCRIPT_HAN || s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA || s == HB_SCRIPT_BOPOMOFO
        || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Marks count as word characters, so a word written with combining accents is not cut at them.
bool SkTextAnalysis::isWordChar (SkUnichar c) noexcept
{
    if (c == '_')
        return true;
    switch (hb_unicode_general_category (unicode(), (hb_codepoint_t) c))
    {
        case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER: case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER: case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER: case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
        case HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER: case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK: case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
            return true;
        default:
            return false;
    }
}

bool SkTextAnalysis::isLineBreak (SkUnichar c) noexcept
{
    return c == '\n' || c == 0x2028 || c == 0x2029 || c == 0x85 || c == '\r';
}

// Tells whether a line may start at index; the start and end of the text never qualify.
// Prohibitions are tested before permissions, so the order of the checks is part of the rule.
bool SkTextAnalysis::breakAllowedBefore (const std::vector<SkUnichar>& chars, size_t index) noexcept
{
    if (index == 0 || index >= chars.size())
        return false;
    const SkUnichar before = chars[index - 1];
    const SkUnichar at = chars[index];
    // Spaces stay on the line they follow: in "a  b" only the position before b allows a break.
    if (isMark (at) || isWhitespace (at) || at == 0xA0)
        return false;
    // Must precede the next test, which would accept 0xA0 and 0x202F as ordinary white space.
    if (before == 0xA0 || before == 0x202F || before == 0x2060)
        return false;
    if (isWhitespace (before))
        return true;
    // A hyphen needs word characters on both sides: "well-known" may break before the k, while
    // "-5" stays whole.
    if ((before == '-' || before == 0x2010 || before == 0x2013) && isWordChar (at) && index >= 2 && isWordChar (chars[index - 2]))
        return true;
    // One ideographic side is enough, so a break may also fall between a Han character and a Latin
    // letter.
    if (isIdeographic (at) || isIdeographic (before))
    {
        // No line starts with closing punctuation.
        static constexpr SkUnichar noStart[] = { 0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF01, 0xFF1F, 0x300D, 0x300F, 0xFF09, ')', ',', '.', '!', '?' };
        return std::find (std::begin (noStart), std::end (noStart), at) == std::end (noStart);
    }
    return false;
}
