/*
 * Builds the table that describes TK27's 71 parameters to the framework: ranges, texts, looks,
 * geometry and the relations between controls. Four dense tables are matched by position, so row i
 * of each describes parameter i, while the label and marker tables are sparse and name their
 * parameter. buildDefinitions merges the dense rows with the steps in parameterStepInfos, then
 * addRowData attaches labels, markers, disabling rules and links. This runs once at load and the
 * result is const, so a new parameter needs a row at the same position in all four dense tables.
 */
#include "plugins/tk27/TK27Parameters.h"

#include <array>
#include <cstdint>

namespace tk27
{

namespace
{
    // The rows are written as constant tables of plain data, one per kind of field, and
    // assembled into ParameterDefinition records once at load.

    struct FloatRect
    {
        // A plain aggregate, which lets the layout table be a compile-time constant. The order is
        // x, y, width, height, not left, top, right, bottom.
        float x, y, width, height;
        // Called while the records are assembled, so the framework's rectangle type appears in the
        // finished table and not in the constant rows.
        juce::Rectangle<float> toRectangle() const { return makeFloatRect (x, y, width, height); }
    };

    // One row per parameter, in index order. The array is declared with numParameters elements: a
    // row too many fails to compile, but a row too few leaves the last entry zeroed, with null
    // texts and an empty range. A row inserted in the wrong place shifts all the parameters after
    // it.
    struct IdentityRow
    {
        // Matches the parameter's enumerator, which makes it the quickest check that a row sits at
        // its proper index, as the compiler compares the two nowhere.
        const char* identifier;
        const char* displayName;
        const char* shortCode;
        // The place in the focus order, from 0 to 70 with no number used twice.
        // parameterFocusOrder in TK27Layout.h holds the inverse and has to be edited together with
        // this column: MasterOnOff, index 0, has position 42 here and entry 42 there is 0; AOnOff,
        // index 1, has position 0 and entry 0 is 1.
        int32_t focusPosition;
        // Plain units, not normalised ones; the default lies within the limits. The same range is
        // built into the curves of TK27Conversions.cpp, where ATime's 125 to 1000 appears as (x -
        // 125) / 875, and parameterMinimum, parameterMaximum and parameterDefault read
        // parameterStepInfos instead of this row. A changed range therefore has to be changed in
        // all three places, or the record and the conversions disagree.
        float minimum, maximum, defaultValue;
        // A printf-style pattern for one floating-point value: "%0.1f" turns 900 into 900.0,
        // "%1.0f" turns it into 900.
        const char* format;
        // Null where the row gives no unit, as for toggles, choices and the delay times.
        const char* unit;
        // Counts the values, not the gaps between them, so it is the range divided by the spacing,
        // plus one: ATime has 875 / 0.1 + 1 = 8751, the multiplier from 0.25 to 4 has 3.75 / 0.01
        // + 1 = 376, a toggle has 2. GlideTime's 1999 values over 10 to 10000 are 5 apart, since
        // 9990 / 5 + 1 = 1999.
        float numSteps;
        // A packed version as built by the v3 constants below. Just the two gains at the end of
        // the table carry the later one.
        int32_t introducedIn;
    };

    // Flags and codes for how a control behaves and is drawn, again matched by position. The name
    // behind each row is a comment and is not checked, so count or compare neighbours when
    // inserting a row.
    struct KindRow
    {
        // Numeric codes that pass through unchanged into the record. When adding a control, the
        // surest guide is the row of an existing control of the same sort: the quantize toggles,
        // for one, all share 2, 1, 4.
        int32_t displayKind, controlKind, controlStyle;
        // Gives the axis along which the positions in markerRows are measured. On a vertical
        // control they run against the value, because y grows downwards: AQuantization has its
        // marker for 0 at 73 and the one for 100 at 6.
        bool horizontal;
        // discrete is 1 for the toggles and choices, the parameters that also have value labels.
        // momentary is 1 for the four held buttons alone (KillAll, KillFeedback, InfiniteHold,
        // SpringHold), and these are the ones with a single full label.
        int32_t discrete, momentary, formatVariant, groupCode;
        // Set for SpringAmount, Feedback and Mix alone.
        bool finePrecisionBelowTen;
        // On the toggles this equals the width of contentBounds in layoutRows, as with 48 for
        // AOnOff and 113 for KillAll, so resizing one means editing both tables. The sliders have
        // 14 here, which is unrelated to the size of their content rectangle.
        int32_t contentSize;
        // Half of the content size makes a round shape: AOnOff has 24 on a content of 48 by 48,
        // MasterOnOff 23 on 46 by 46.
        float cornerRadius;
        int32_t textLayout;
        // timeFlag is true for ATime and BTime alone; the tempo and glide times in milliseconds
        // leave it false.
        bool menuUsesPaletteColour, timeFlag;
        // Page 0 for controls of the advanced pane, -1 for the others. HQMode and the pre- and
        // postprocess gains carry -1 although their bounds start at x 566, 702 and 744, inside the
        // pane's rectangle, so the page cannot be worked out from the position.
        int32_t advancedPage;
    };

    // The two colour schemes sit side by side; a colour that is to look the same in both, such as
    // the filter's blue, is simply written twice.
    struct LookRow
    {
        // Alpha comes first and is 0xff throughout, that is opaque. The visual layers in
        // TK27Layout.cpp repeat some of these colours as decimal triples: 0xffce5724 is rgb (206,
        // 87, 36) there, so recolouring the delay timing means changing both files.
        uint32_t colour, darkColour;
        // Id and size go together in these rows: 5 comes with 15, 4 with 18, or with 17 for the
        // two gains at the end.
        int32_t font;
        float size;
    };

    // Geometry of one control, in pixels of the unscaled 902 by 360 editor. The rectangles mix two
    // coordinate systems, so copying numbers from one column to another needs a conversion.
    struct LayoutRow
    {
        // The content and focus rectangles are offsets from the top left corner of bounds, so both
        // follow when the control moves. AOnOff lies at (6, 37) with its content at (2, 2), which
        // puts the content at (8, 39) in the editor. The output gains' bounds are repeated by the
        // meter layers in TK27Layout.cpp and have to move with them.
        FloatRect bounds, contentBounds, focusBounds;
        // Agrees with numSteps for a toggle or choice: 2 for AOnOff, 3 for PingPong, 5 for
        // TempoMultiplierDiscrete. It is 0 for a continuous control, whose rectangle then is
        // unused and left at zeros.
        int32_t valueCount;
        // Does not follow bounds by itself: it is the content rectangle already moved to editor
        // coordinates. PingPong has bounds at (0, 137) and content at (2, 2), hence (2, 139) with
        // the same 60 by 20 size. Moving a toggle or choice means editing this too.
        FloatRect valueBounds;
    };

    /** Up to five texts, the unused ones null. */
    using TextList = std::array<const char*, 5>;

    // Serves both label tables. A row names its parameter, so rows may stand in any order and
    // parameters without labels need none; if two rows named the same parameter, the later one
    // would win, since addRowData assigns the list anew.
    struct LabelRow
    {
        // Used directly as a subscript into the parameter table, so it has to be a valid
        // ParameterIndex.
        int32_t index;
        // Position is meaning: the label for plain value 2 has to be the third text. PingPong
        // reads "Off", "A", "A+B" for 0, 1 and 2. Five places are enough for the longest list,
        // TempoMultiplierDiscrete's.
        TextList labels;
    };

    using FullLabelRow = LabelRow;

    // Positions are worked out by hand from the curve and the content rectangle, and have to be
    // redone when either changes. A marker spans 16 pixels around its value's place. For Feedback
    // at 20, toNormalised gives (20 * -1.5) / (-100 - 20) = 0.25; the content runs from 14 to 165
    // down a vertical slider, so the place is 165 - 0.25 * 151 = 127.25 and the marker goes from
    // 119.25 to 135.25.
    struct MarkerRow
    {
        // Sparse like the labels: a parameter without a row keeps an empty marker list.
        int32_t index;
        // How many entries of the array are filled in. The rest are zeros and look like real
        // markers for the value 0 at position 0, so this number has to be kept equal to the
        // entries written out. It must not exceed 6, the size of the array.
        int32_t count;
        // The end points of the range come first in most rows, with the inner values after them,
        // so the list is not sorted by value. Six is what the two line output gains need.
        std::array<ValueMarker, 6> markers;
    };

    // Major version in bits 16 and up, minor in bits 8 to 15, low byte 0. Packed this way,
    // versions compare correctly as plain integers: 3.11 is 196608 + 2816 = 199424, and 3.12 is
    // 196608 + 3072 = 199680.
    constexpr int32_t v3_11_0 = (3 << 16) | (11 << 8);
    constexpr int32_t v3_12_0 = (3 << 16) | (12 << 8);

    // Identity, range and text: identifier, display name, short code, focus position,
    // minimum, maximum, default, format, unit, number of values, version introduced.
    constexpr IdentityRow identityRows[numParameters] = {
        { "MasterOnOff", "Master On/Off", "power", 42, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AOnOff", "A: On/Off", "aoo", 0, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "ATime", "A: Time", "at", 1, 125.0f, 1000.0f, 900.0f, "%0.1f", nullptr, 8751.0f, v3_11_0 },
        { "AQuantization", "A: Quantization", "aq", 2, 0.0f, 100.0f, 100.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "PingPong", "Ping Pong", "pong", 13, 0.0f, 2.0f, 0.0f, "%1.0f", nullptr, 3.0f, v3_11_0 },
        { "ABTimeSync", "A/B Time Sync", "abts", 14, 0.0f, 100.0f, 0.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "BOnOff", "B: On/Off", "boo", 15, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BTime", "B: Time", "bt", 16, 125.0f, 1000.0f, 500.0f, "%0.1f", nullptr, 8751.0f, v3_11_0 },
        { "BQuantization", "B: Quantization", "bq", 17, 0.0f, 100.0f, 100.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "TempoMode", "Tempo Mode", "t-mo", 28, 0.0f, 2.0f, 0.0f, "%1.0f", nullptr, 3.0f, v3_11_0 },
        { "TempoBPM", "Tempo BPM", "t-bpm", 29, 30.0f, 300.0f, 120.0f, "%0.1f", nullptr, 2701.0f, v3_11_0 },
        { "TempoMS", "Tempo MS", "t-ms", 30, 100.0f, 2000.0f, 500.0f, "%1.0f", "ms", 1901.0f, v3_11_0 },
        { "TempoMultiplierDiscrete", "Tempo Multiplier Discrete", "t-mul-d", 31, 0.0f, 4.0f, 2.0f, "%1.0f", nullptr, 5.0f, v3_11_0 },
        { "TempoMultiplierContinuous", "Tempo Multiplier Continuous", "t-mul-c", 32, 0.25f, 4.0f, 1.0f, "%0.2f", "x", 376.0f, v3_11_0 },
        { "TempoMultiplierMode", "Tempo Multiplier Mode", "t-mul-m", 33, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "SpringAmount", "Spring Amount", "sa", 34, 0.0f, 100.0f, 0.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "Feedback", "Feedback", "fb", 35, 0.0f, 200.0f, 50.0f, "%1.0f", "%", 201.0f, v3_11_0 },
        { "OutputGain", "Output Gain", "og", 36, -36.0f, 24.0f, 0.0f, "%0.1f", "dB", 601.0f, v3_11_0 },
        { "Mix", "Mix", "mix", 37, 0.0f, 100.0f, 50.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "KillAll", "Kill All", "x-all", 38, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "KillFeedback", "Kill Feedback", "x-fb", 39, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "InfiniteHold", "Infinite Hold", "ihold", 40, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "SpringHold", "Spring Hold", "shold", 41, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "TapeOnOff", "Tape On/Off", "too", 43, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "TapeAmount", "Tape Amount", "tape", 44, 0.0f, 200.0f, 100.0f, "%1.0f", "%", 201.0f, v3_11_0 },
        { "TapeLofi", "Tape Lofi", "tapelf", 45, 0.0f, 200.0f, 0.0f, "%1.0f", "%", 201.0f, v3_11_0 },
        { "TapeWobble", "Tape Wobble", "tapew", 46, 0.0f, 200.0f, 0.0f, "%1.0f", "%", 201.0f, v3_11_0 },
        { "TapeWobbleStereo", "Tape Wobble Stereo", "tapews", 47, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "FilterOnOff", "Filter On/Off", "foo", 48, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "FilterAmount", "Filter Amount", "fa", 49, 0.0f, 100.0f, 25.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "FilterFreq", "Filter Freq", "ff", 50, 20.0f, 20000.0f, 500.0f, "%1.0f", "Hz", 19981.0f, v3_11_0 },
        { "DryPan", "Dry Pan", "dryp", 51, -100.0f, 100.0f, 0.0f, "%1.0f", "%", 201.0f, v3_11_0 },
        { "PanLinkAB", "Pan Link A/B", "panl", 52, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AInputMode", "A: Input Mode", "aim", 53, 0.0f, 2.0f, 0.0f, "%1.0f", nullptr, 3.0f, v3_11_0 },
        { "BInputMode", "B: Input Mode", "bim", 55, 0.0f, 2.0f, 0.0f, "%1.0f", nullptr, 3.0f, v3_11_0 },
        { "APanner", "A: Panner", "apan", 54, -100.0f, 100.0f, -100.0f, "%1.0f", "%", 201.0f, v3_11_0 },
        { "BPanner", "B: Panner", "bpan", 56, -100.0f, 100.0f, 100.0f, "%1.0f", "%", 201.0f, v3_11_0 },
        { "AOutputGain", "A: Output Gain", "aog", 57, -96.0f, 12.0f, 0.0f, "%0.1f", "dB", 1081.0f, v3_11_0 },
        { "BOutputGain", "B: Output Gain", "bog", 60, -96.0f, 12.0f, 0.0f, "%0.1f", "dB", 1081.0f, v3_11_0 },
        { "PanBinauralAmount", "Pan Binaural Amount", "panbi", 58, 0.0f, 100.0f, 0.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "PanSpread", "Pan Spread", "pansp", 59, 0.0f, 100.0f, 0.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "GlideOnOff", "Glide On/Off", "g-oo", 61, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "GlideTime", "Glide Time", "g-t", 62, 10.0f, 10000.0f, 1000.0f, "%1.0f", "ms", 1999.0f, v3_11_0 },
        { "GlideMode", "Glide Mode", "g-mo", 63, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "SpringOnOff", "Spring On/Off", "sp-oo", 64, 0.0f, 1.0f, 1.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "SpringAddDry", "Spring Add Dry", "sp-ad", 66, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "SpringDecay", "Spring Decay", "sp-d", 65, 0.0f, 100.0f, 50.0f, "%1.0f", "%", 101.0f, v3_11_0 },
        { "SpringDecayMode", "Spring Decay Mode", "sp-dm", 67, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "HQMode", "HQ Mode", "hq", 68, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantize32nd", "A: Quantize 32nd", "aq32", 3, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantizeTrip16th", "A: Quantize Trip 16th", "aqt16", 4, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantizeDot32nd", "A: Quantize Dot 32nd", "aqd32", 5, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantize16th", "A: Quantize 16th", "aq16", 6, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantizeTrip8th", "A: Quantize Trip 8th", "aqt8", 7, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantizeDot16th", "A: Quantize Dot 16th", "aqd16", 8, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantize8th", "A: Quantize 8th", "aq8", 9, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantizeTripQuarter", "A: Quantize Trip Quarter", "aqtq", 10, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantizeDot8th", "A: Quantize Dot 8th", "aqd8", 11, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "AQuantizeQuarter", "A: Quantize Quarter", "aqq", 12, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantize32nd", "B: Quantize 32nd", "bq32", 18, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantizeTrip16th", "B: Quantize Trip 16th", "bqt16", 19, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantizeDot32nd", "B: Quantize Dot 32nd", "bqd32", 20, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantize16th", "B: Quantize 16th", "bq16", 21, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantizeTrip8th", "B: Quantize Trip 8th", "bqt8", 22, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantizeDot16th", "B: Quantize Dot 16th", "bqd16", 23, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantize8th", "B: Quantize 8th", "bq8", 24, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantizeTripQuarter", "B: Quantize Trip Quarter", "bqtq", 25, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantizeDot8th", "B: Quantize Dot 8th", "bqd8", 26, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "BQuantizeQuarter", "B: Quantize Quarter", "bqq", 27, 0.0f, 1.0f, 0.0f, "%1.0f", nullptr, 2.0f, v3_11_0 },
        { "PreprocessInputGain", "Preprocess Input Gain", "ppig", 69, -30.0f, 30.0f, 0.0f, "+%0.1f", nullptr, 601.0f, v3_12_0 },
        { "PostprocessOutputGain", "Postprocess Output Gain", "ppog", 70, -30.0f, 30.0f, 0.0f, "+%0.1f", nullptr, 601.0f, v3_12_0 },
    };

    // Kinds, flags and sizes: display kind, control kind, control style, horizontal,
    // discrete, momentary, format variant, group code, fine precision below ten, content
    // size, corner radius, text layout, menu uses palette colour, time flag, advanced page.
    constexpr KindRow kindRows[numParameters] = {
        { 2, 1, 5, true, 1, 0, 0, 1, false, 46, 23.0f, 0, false, false, -1 }, // MasterOnOff
        { 2, 1, 4, true, 1, 0, 0, 0, false, 48, 24.0f, 0, true, false, -1 }, // AOnOff
        { 9, 0, 10, true, 0, 0, 3, 0, false, 14, 7.0f, 0, false, true, -1 }, // ATime
        { 1, 0, 10, false, 0, 0, 0, 0, false, 14, 7.0f, 0, false, false, -1 }, // AQuantization
        { 0, 13, 0, true, 1, 0, 0, 0, false, 60, 3.0f, 0, true, false, -1 }, // PingPong
        { 1, 0, 10, true, 0, 0, 0, 0, false, 14, 7.0f, 0, false, false, -1 }, // ABTimeSync
        { 2, 1, 4, true, 1, 0, 0, 0, false, 44, 1.0f, 0, true, false, -1 }, // BOnOff
        { 9, 0, 10, true, 0, 0, 3, 0, false, 14, 1.0f, 0, false, true, -1 }, // BTime
        { 1, 0, 10, false, 0, 0, 0, 0, false, 14, 1.0f, 0, false, false, -1 }, // BQuantization
        { 0, 2, 0, true, 1, 0, 0, 0, false, 56, 0.0f, 0, true, false, -1 }, // TempoMode
        { 6, 6, 1, true, 0, 0, 6, 0, false, 42, 0.0f, 0, true, false, -1 }, // TempoBPM
        { 8, 6, 1, true, 0, 0, 6, 0, false, 51, 0.0f, 0, true, false, -1 }, // TempoMS
        { 0, 0, 10, true, 1, 0, 0, 0, false, 14, 7.0f, 0, false, false, -1 }, // TempoMultiplierDiscrete
        { 9, 0, 10, true, 0, 0, 7, 0, false, 14, 7.0f, 0, false, false, -1 }, // TempoMultiplierContinuous
        { 0, 2, 0, true, 1, 0, 0, 0, false, 22, 2.0f, 0, true, false, -1 }, // TempoMultiplierMode
        { 1, 0, 10, false, 0, 0, 0, 0, true, 14, 7.0f, 0, false, false, -1 }, // SpringAmount
        { 1, 0, 10, false, 0, 0, 6, 0, true, 14, 7.0f, 0, false, false, -1 }, // Feedback
        { 4, 0, 10, false, 0, 0, 0, 0, false, 14, 7.0f, 0, false, false, -1 }, // OutputGain
        { 1, 0, 10, true, 0, 0, 0, 0, true, 14, 7.0f, 0, false, false, -1 }, // Mix
        { 2, 1, 11, true, 1, 1, 0, 0, false, 113, 1.0f, 0, true, false, -1 }, // KillAll
        { 2, 1, 11, true, 1, 1, 0, 0, false, 113, 1.0f, 0, true, false, -1 }, // KillFeedback
        { 2, 1, 11, true, 1, 1, 0, 0, false, 113, 1.0f, 0, true, false, -1 }, // InfiniteHold
        { 2, 1, 11, true, 1, 1, 0, 0, false, 113, 1.0f, 0, true, false, -1 }, // SpringHold
        { 2, 1, 4, true, 1, 0, 0, 2, false, 20, 1.0f, 0, false, false, 0 }, // TapeOnOff
        { 1, 6, 1, true, 0, 0, 0, 2, false, 42, 24.0f, 0, true, false, 0 }, // TapeAmount
        { 1, 6, 1, true, 0, 0, 0, 2, false, 42, 24.0f, 0, true, false, 0 }, // TapeLofi
        { 1, 6, 1, true, 0, 0, 0, 2, false, 42, 24.0f, 0, true, false, 0 }, // TapeWobble
        { 2, 2, 0, true, 1, 0, 0, 2, false, 20, 3.0f, 0, true, false, 0 }, // TapeWobbleStereo
        { 2, 1, 4, true, 1, 0, 0, 2, false, 20, 1.0f, 0, false, false, 0 }, // FilterOnOff
        { 1, 6, 1, true, 0, 0, 0, 2, false, 42, 24.0f, 0, true, false, 0 }, // FilterAmount
        { 5, 6, 1, true, 0, 0, 1, 2, false, 48, 24.0f, 0, true, false, 0 }, // FilterFreq
        { 7, 0, 10, true, 0, 0, 0, 2, false, 14, 7.0f, 0, false, false, 0 }, // DryPan
        { 2, 1, 4, true, 1, 0, 0, 2, false, 30, 2.0f, 0, false, false, 0 }, // PanLinkAB
        { 0, 13, 0, true, 1, 0, 0, 2, false, 122, 0.0f, 0, true, false, 0 }, // AInputMode
        { 0, 13, 0, true, 1, 0, 0, 2, false, 122, 0.0f, 0, true, false, 0 }, // BInputMode
        { 7, 0, 10, true, 0, 0, 0, 2, false, 14, 7.0f, 0, false, false, 0 }, // APanner
        { 7, 0, 10, true, 0, 0, 0, 2, false, 14, 0.0f, 0, false, false, 0 }, // BPanner
        { 4, 0, 10, false, 0, 0, 2, 2, false, 14, 7.0f, 0, false, false, 0 }, // AOutputGain
        { 4, 0, 10, false, 0, 0, 2, 2, false, 14, 0.0f, 0, false, false, 0 }, // BOutputGain
        { 1, 6, 1, true, 0, 0, 0, 2, false, 42, 24.0f, 0, true, false, 0 }, // PanBinauralAmount
        { 1, 6, 1, true, 0, 0, 0, 2, false, 42, 24.0f, 0, true, false, 0 }, // PanSpread
        { 2, 1, 4, true, 1, 0, 0, 2, false, 22, 1.0f, 0, false, false, 0 }, // GlideOnOff
        { 8, 0, 10, true, 0, 0, 6, 2, false, 14, 7.0f, 0, false, false, 0 }, // GlideTime
        { 0, 2, 1, true, 1, 0, 0, 2, false, 118, 0.0f, 0, true, false, 0 }, // GlideMode
        { 2, 1, 4, true, 1, 0, 0, 2, false, 22, 1.0f, 0, false, false, 0 }, // SpringOnOff
        { 2, 1, 4, true, 1, 0, 0, 2, false, 44, 1.0f, 0, true, false, 0 }, // SpringAddDry
        { 1, 0, 10, true, 0, 0, 0, 2, false, 14, 7.0f, 0, false, false, 0 }, // SpringDecay
        { 0, 2, 1, true, 1, 0, 0, 2, false, 68, 1.0f, 0, true, false, 0 }, // SpringDecayMode
        { 0, 2, 0, true, 1, 0, 0, 2, false, 30, 1.0f, 0, true, false, -1 }, // HQMode
        { 2, 1, 4, true, 1, 0, 0, 0, false, 19, 2.0f, 0, false, false, -1 }, // AQuantize32nd
        { 2, 1, 4, true, 1, 0, 0, 0, false, 19, 2.0f, 0, false, false, -1 }, // AQuantizeTrip16th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // AQuantizeDot32nd
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // AQuantize16th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // AQuantizeTrip8th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // AQuantizeDot16th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // AQuantize8th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // AQuantizeTripQuarter
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // AQuantizeDot8th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // AQuantizeQuarter
        { 2, 1, 4, true, 1, 0, 0, 0, false, 19, 2.0f, 0, false, false, -1 }, // BQuantize32nd
        { 2, 1, 4, true, 1, 0, 0, 0, false, 19, 2.0f, 0, false, false, -1 }, // BQuantizeTrip16th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // BQuantizeDot32nd
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // BQuantize16th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // BQuantizeTrip8th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // BQuantizeDot16th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // BQuantize8th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // BQuantizeTripQuarter
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // BQuantizeDot8th
        { 2, 1, 4, true, 1, 0, 0, 0, false, 20, 2.0f, 0, false, false, -1 }, // BQuantizeQuarter
        { 4, 6, 9, false, 0, 0, 0, 2, false, 39, 0.0f, 2, true, false, -1 }, // PreprocessInputGain
        { 4, 6, 9, false, 0, 0, 0, 2, false, 39, 0.0f, 2, true, false, -1 }, // PostprocessOutputGain
    };

    // Colours (default and dark scheme, 0xAARRGGBB) and the value text style (font id, size).
    constexpr LookRow lookRows[numParameters] = {
        { 0xffffffff, 0xffffffff, 4, 18.0f }, // MasterOnOff
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // AOnOff
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // ATime
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // AQuantization
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // PingPong
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // ABTimeSync
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // BOnOff
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // BTime
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // BQuantization
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // TempoMode
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // TempoBPM
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // TempoMS
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // TempoMultiplierDiscrete
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // TempoMultiplierContinuous
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // TempoMultiplierMode
        { 0xffce5724, 0xffde7447, 5, 15.0f }, // SpringAmount
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // Feedback
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // OutputGain
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // Mix
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // KillAll
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // KillFeedback
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // InfiniteHold
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // SpringHold
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // TapeOnOff
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // TapeAmount
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // TapeLofi
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // TapeWobble
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // TapeWobbleStereo
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // FilterOnOff
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // FilterAmount
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // FilterFreq
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // DryPan
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // PanLinkAB
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // AInputMode
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // BInputMode
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // APanner
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // BPanner
        { 0xffa16aaf, 0xffa16aaf, 5, 15.0f }, // AOutputGain
        { 0xffa16aaf, 0xffa16aaf, 5, 15.0f }, // BOutputGain
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // PanBinauralAmount
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // PanSpread
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // GlideOnOff
        { 0xff784785, 0xff9659a6, 5, 15.0f }, // GlideTime
        { 0xff784785, 0xffab7ab8, 4, 18.0f }, // GlideMode
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // SpringOnOff
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // SpringAddDry
        { 0xffce5724, 0xffde7447, 5, 15.0f }, // SpringDecay
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // SpringDecayMode
        { 0xffffffff, 0xffffffff, 4, 18.0f }, // HQMode
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // AQuantize32nd
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // AQuantizeTrip16th
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // AQuantizeDot32nd
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // AQuantize16th
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // AQuantizeTrip8th
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // AQuantizeDot16th
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // AQuantize8th
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // AQuantizeTripQuarter
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // AQuantizeDot8th
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // AQuantizeQuarter
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // BQuantize32nd
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // BQuantizeTrip16th
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // BQuantizeDot32nd
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // BQuantize16th
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // BQuantizeTrip8th
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // BQuantizeDot16th
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // BQuantize8th
        { 0xff4d75b2, 0xff4d75b2, 4, 18.0f }, // BQuantizeTripQuarter
        { 0xff784785, 0xff9659a6, 4, 18.0f }, // BQuantizeDot8th
        { 0xffce5724, 0xffde7447, 4, 18.0f }, // BQuantizeQuarter
        { 0xffffffff, 0xffffffff, 4, 17.0f }, // PreprocessInputGain
        { 0xffffffff, 0xffffffff, 4, 17.0f }, // PostprocessOutputGain
    };

    // Layout: bounds and value rectangles in editor coordinates, the others control-local;
    // the value rectangle repeats once per value.
    constexpr LayoutRow layoutRows[numParameters] = {
        { { 505.0f, 175.0f, 52.0f, 52.0f }, { 3.0f, 3.0f, 46.0f, 46.0f }, { 1.5f, 1.5f, 49.0f, 49.0f }, 2, { 508.0f, 178.0f, 46.0f, 46.0f } }, // MasterOnOff
        { { 6.0f, 37.0f, 52.0f, 52.0f }, { 2.0f, 2.0f, 48.0f, 48.0f }, { 1.5f, 1.5f, 49.0f, 49.0f }, 2, { 8.0f, 39.0f, 48.0f, 48.0f } }, // AOnOff
        { { 64.0f, 22.0f, 262.0f, 76.0f }, { 14.5f, 6.0f, 233.0f, 66.0f }, { 2.0f, 2.0f, 258.0f, 72.5f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // ATime
        { { 326.0f, 22.0f, 34.0f, 110.0f }, { 0.0f, 14.0f, 34.0f, 67.0f }, { 2.0f, 2.0f, 30.0f, 106.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // AQuantization
        { { 0.0f, 137.0f, 64.0f, 24.0f }, { 2.0f, 2.0f, 60.0f, 20.0f }, { 1.5f, 1.5f, 60.5f, 21.0f }, 3, { 2.0f, 139.0f, 60.0f, 20.0f } }, // PingPong
        { { 64.0f, 132.0f, 296.0f, 34.0f }, { 70.0f, 0.0f, 156.0f, 34.0f }, { 2.0f, 2.0f, 292.0f, 30.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // ABTimeSync
        { { 7.0f, 194.0f, 50.0f, 50.0f }, { 3.0f, 3.0f, 44.0f, 44.0f }, { 1.5f, 1.5f, 47.0f, 46.5f }, 2, { 10.0f, 197.0f, 44.0f, 44.0f } }, // BOnOff
        { { 64.0f, 166.0f, 262.0f, 76.0f }, { 14.5f, 6.0f, 233.0f, 66.0f }, { 2.0f, 2.0f, 258.0f, 72.5f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // BTime
        { { 326.0f, 166.0f, 34.0f, 110.0f }, { 0.0f, 14.0f, 34.0f, 67.0f }, { 2.0f, 2.0f, 30.0f, 106.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // BQuantization
        { { 0.0f, 276.0f, 64.0f, 32.0f }, { 4.0f, 3.0f, 56.0f, 26.0f }, { 1.5f, 2.0f, 60.5f, 28.0f }, 3, { 4.0f, 279.0f, 56.0f, 26.0f } }, // TempoMode
        { { 64.0f, 276.0f, 68.0f, 32.0f }, { 4.0f, 3.0f, 60.0f, 26.0f }, { 2.0f, 2.0f, 64.0f, 28.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // TempoBPM
        { { 64.0f, 276.0f, 68.0f, 32.0f }, { 4.0f, 3.0f, 60.0f, 26.0f }, { 2.0f, 2.0f, 64.0f, 28.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // TempoMS
        { { 132.0f, 276.0f, 194.0f, 32.0f }, { 24.0f, 0.0f, 146.0f, 32.0f }, { 2.0f, 2.0f, 190.0f, 28.0f }, 5, { 156.0f, 276.0f, 146.0f, 32.0f } }, // TempoMultiplierDiscrete
        { { 132.0f, 276.0f, 194.0f, 32.0f }, { 16.0f, 0.0f, 162.0f, 32.0f }, { 2.0f, 2.0f, 190.0f, 28.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // TempoMultiplierContinuous
        { { 326.0f, 276.0f, 34.0f, 32.0f }, { 6.0f, 6.0f, 22.0f, 20.0f }, { 2.0f, 2.0f, 30.0f, 28.0f }, 2, { 332.0f, 282.0f, 22.0f, 20.0f } }, // TempoMultiplierMode
        { { 360.0f, 0.0f, 46.0f, 179.0f }, { 0.0f, 14.0f, 46.0f, 151.0f }, { 2.0f, 2.0f, 42.0f, 175.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // SpringAmount
        { { 406.0f, 0.0f, 47.0f, 179.0f }, { 0.0f, 14.0f, 47.0f, 151.0f }, { 2.0f, 2.0f, 43.0f, 175.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // Feedback
        { { 453.0f, 0.0f, 47.0f, 179.0f }, { 0.0f, 14.0f, 47.0f, 151.0f }, { 2.0f, 2.0f, 43.5f, 175.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // OutputGain
        { { 360.0f, 179.0f, 140.0f, 44.0f }, { 16.0f, 0.0f, 108.0f, 44.0f }, { 2.0f, 2.0f, 136.5f, 40.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // Mix
        { { 360.0f, 225.0f, 123.0f, 20.0f }, { 5.0f, 2.0f, 113.0f, 16.0f }, { 2.0f, 1.5f, 119.5f, 17.0f }, 2, { 365.0f, 227.0f, 113.0f, 16.0f } }, // KillAll
        { { 360.0f, 245.0f, 123.0f, 20.0f }, { 5.0f, 2.0f, 113.0f, 16.0f }, { 2.0f, 1.5f, 119.5f, 17.0f }, 2, { 365.0f, 247.0f, 113.0f, 16.0f } }, // KillFeedback
        { { 360.0f, 265.0f, 123.0f, 20.0f }, { 5.0f, 2.0f, 113.0f, 16.0f }, { 2.0f, 1.5f, 119.5f, 17.0f }, 2, { 365.0f, 267.0f, 113.0f, 16.0f } }, // InfiniteHold
        { { 360.0f, 285.0f, 123.0f, 21.0f }, { 5.0f, 2.0f, 113.0f, 17.0f }, { 2.0f, 1.5f, 119.5f, 18.0f }, 2, { 365.0f, 287.0f, 113.0f, 17.0f } }, // SpringHold
        { { 562.0f, 0.0f, 88.0f, 26.0f }, { 65.0f, 3.0f, 20.0f, 20.0f }, { 1.5f, 2.0f, 84.5f, 22.5f }, 2, { 627.0f, 3.0f, 20.0f, 20.0f } }, // TapeOnOff
        { { 562.0f, 28.0f, 88.0f, 55.0f }, { 20.0f, 3.5f, 48.0f, 48.0f }, { 2.0f, 0.0f, 84.0f, 55.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // TapeAmount
        { { 562.0f, 77.0f, 88.0f, 61.0f }, { 20.0f, 9.5f, 48.0f, 48.0f }, { 2.0f, 6.0f, 84.0f, 55.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // TapeLofi
        { { 562.0f, 132.0f, 88.0f, 61.0f }, { 20.0f, 9.5f, 48.0f, 48.0f }, { 2.0f, 6.0f, 84.0f, 55.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // TapeWobble
        { { 562.0f, 128.0f, 25.0f, 20.0f }, { 4.0f, 1.0f, 20.0f, 18.0f }, { 4.0f, 1.0f, 20.0f, 18.0f }, 2, { 566.0f, 129.0f, 20.0f, 18.0f } }, // TapeWobbleStereo
        { { 562.0f, 195.0f, 88.0f, 26.0f }, { 65.0f, 3.0f, 20.0f, 20.0f }, { 1.5f, 2.0f, 84.5f, 22.5f }, 2, { 627.0f, 198.0f, 20.0f, 20.0f } }, // FilterOnOff
        { { 562.0f, 223.0f, 88.0f, 55.0f }, { 20.0f, 3.5f, 48.0f, 48.0f }, { 2.0f, 0.0f, 84.0f, 55.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // FilterAmount
        { { 562.0f, 278.0f, 88.0f, 56.0f }, { 20.0f, 4.0f, 48.0f, 48.0f }, { 2.0f, 0.0f, 84.0f, 56.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // FilterFreq
        { { 650.0f, 0.0f, 252.0f, 56.0f }, { 16.0f, 0.0f, 220.0f, 56.0f }, { 2.0f, 2.0f, 248.5f, 52.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // DryPan
        { { 758.0f, 56.0f, 36.0f, 25.0f }, { 3.0f, 3.0f, 30.0f, 19.0f }, { 1.5f, 2.0f, 33.0f, 21.0f }, 2, { 761.0f, 59.0f, 30.0f, 19.0f } }, // PanLinkAB
        { { 650.0f, 81.0f, 126.0f, 25.0f }, { 2.0f, 2.0f, 122.0f, 21.0f }, { 2.0f, 2.0f, 122.0f, 21.0f }, 3, { 652.0f, 83.0f, 122.0f, 21.0f } }, // AInputMode
        { { 776.0f, 81.0f, 126.0f, 25.0f }, { 2.0f, 2.0f, 122.0f, 21.0f }, { 2.0f, 2.0f, 122.5f, 21.0f }, 3, { 778.0f, 83.0f, 122.0f, 21.0f } }, // BInputMode
        { { 650.0f, 106.0f, 126.0f, 25.0f }, { 16.0f, 0.0f, 94.0f, 25.0f }, { 2.0f, 2.0f, 122.0f, 21.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // APanner
        { { 776.0f, 106.0f, 126.0f, 25.0f }, { 16.0f, 0.0f, 94.0f, 25.0f }, { 2.0f, 2.0f, 122.5f, 21.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // BPanner
        { { 650.0f, 131.0f, 56.0f, 113.0f }, { 0.0f, 14.0f, 56.0f, 85.0f }, { 2.0f, 2.0f, 52.0f, 109.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // AOutputGain
        { { 846.0f, 131.0f, 56.0f, 113.0f }, { 0.0f, 14.0f, 56.0f, 85.0f }, { 2.0f, 2.0f, 52.5f, 109.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // BOutputGain
        { { 706.0f, 131.0f, 70.0f, 83.0f }, { 15.0f, 7.0f, 48.0f, 48.0f }, { 2.0f, 0.0f, 66.0f, 83.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // PanBinauralAmount
        { { 776.0f, 131.0f, 70.0f, 83.0f }, { 7.0f, 27.0f, 48.0f, 48.0f }, { 2.0f, 0.0f, 66.0f, 83.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // PanSpread
        { { 650.0f, 244.0f, 126.0f, 28.0f }, { 101.0f, 3.0f, 22.0f, 22.0f }, { 2.0f, 2.0f, 122.0f, 24.0f }, 2, { 751.0f, 247.0f, 22.0f, 22.0f } }, // GlideOnOff
        { { 650.0f, 272.0f, 126.0f, 33.0f }, { 10.0f, 0.0f, 70.0f, 33.0f }, { 2.0f, 2.0f, 122.0f, 29.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // GlideTime
        { { 650.0f, 305.0f, 126.0f, 33.0f }, { 4.0f, 4.0f, 118.0f, 25.0f }, { 2.0f, 2.0f, 122.0f, 29.5f }, 2, { 654.0f, 309.0f, 118.0f, 25.0f } }, // GlideMode
        { { 776.0f, 244.0f, 126.0f, 28.0f }, { 101.0f, 3.0f, 22.0f, 22.0f }, { 2.0f, 2.0f, 122.5f, 24.0f }, 2, { 877.0f, 247.0f, 22.0f, 22.0f } }, // SpringOnOff
        { { 776.0f, 305.0f, 50.0f, 33.0f }, { 3.0f, 3.0f, 44.0f, 27.0f }, { 2.0f, 2.0f, 46.0f, 29.5f }, 2, { 779.0f, 308.0f, 44.0f, 27.0f } }, // SpringAddDry
        { { 776.0f, 272.0f, 126.0f, 33.0f }, { 10.0f, 0.0f, 66.0f, 33.0f }, { 2.0f, 2.0f, 122.5f, 29.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // SpringDecay
        { { 826.0f, 305.0f, 76.0f, 33.0f }, { 4.0f, 4.0f, 68.0f, 25.0f }, { 2.0f, 2.0f, 72.5f, 29.5f }, 2, { 830.0f, 309.0f, 68.0f, 25.0f } }, // SpringDecayMode
        { { 566.0f, 338.0f, 30.0f, 22.0f }, { 0.0f, 2.0f, 30.0f, 18.0f }, { 0.0f, 4.0f, 30.0f, 14.0f }, 2, { 566.0f, 340.0f, 30.0f, 18.0f } }, // HQMode
        { { 66.0f, 98.0f, 25.0f, 34.0f }, { 3.0f, 3.0f, 19.0f, 28.0f }, { 1.5f, 1.5f, 22.0f, 30.5f }, 2, { 69.0f, 101.0f, 19.0f, 28.0f } }, // AQuantize32nd
        { { 91.0f, 98.0f, 25.0f, 34.0f }, { 3.0f, 3.0f, 19.0f, 28.0f }, { 1.5f, 1.5f, 22.0f, 30.5f }, 2, { 94.0f, 101.0f, 19.0f, 28.0f } }, // AQuantizeTrip16th
        { { 116.0f, 98.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 119.0f, 101.0f, 20.0f, 28.0f } }, // AQuantizeDot32nd
        { { 142.0f, 98.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 145.0f, 101.0f, 20.0f, 28.0f } }, // AQuantize16th
        { { 168.0f, 98.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 171.0f, 101.0f, 20.0f, 28.0f } }, // AQuantizeTrip8th
        { { 194.0f, 98.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 197.0f, 101.0f, 20.0f, 28.0f } }, // AQuantizeDot16th
        { { 220.0f, 98.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 223.0f, 101.0f, 20.0f, 28.0f } }, // AQuantize8th
        { { 246.0f, 98.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 249.0f, 101.0f, 20.0f, 28.0f } }, // AQuantizeTripQuarter
        { { 272.0f, 98.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 275.0f, 101.0f, 20.0f, 28.0f } }, // AQuantizeDot8th
        { { 298.0f, 98.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 301.0f, 101.0f, 20.0f, 28.0f } }, // AQuantizeQuarter
        { { 66.0f, 242.0f, 25.0f, 34.0f }, { 3.0f, 3.0f, 19.0f, 28.0f }, { 1.5f, 1.5f, 22.0f, 30.5f }, 2, { 69.0f, 245.0f, 19.0f, 28.0f } }, // BQuantize32nd
        { { 91.0f, 242.0f, 25.0f, 34.0f }, { 3.0f, 3.0f, 19.0f, 28.0f }, { 1.5f, 1.5f, 22.0f, 30.5f }, 2, { 94.0f, 245.0f, 19.0f, 28.0f } }, // BQuantizeTrip16th
        { { 116.0f, 242.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 119.0f, 245.0f, 20.0f, 28.0f } }, // BQuantizeDot32nd
        { { 142.0f, 242.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 145.0f, 245.0f, 20.0f, 28.0f } }, // BQuantize16th
        { { 168.0f, 242.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 171.0f, 245.0f, 20.0f, 28.0f } }, // BQuantizeTrip8th
        { { 194.0f, 242.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 197.0f, 245.0f, 20.0f, 28.0f } }, // BQuantizeDot16th
        { { 220.0f, 242.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 223.0f, 245.0f, 20.0f, 28.0f } }, // BQuantize8th
        { { 246.0f, 242.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 249.0f, 245.0f, 20.0f, 28.0f } }, // BQuantizeTripQuarter
        { { 272.0f, 242.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 275.0f, 245.0f, 20.0f, 28.0f } }, // BQuantizeDot8th
        { { 298.0f, 242.0f, 26.0f, 34.0f }, { 3.0f, 3.0f, 20.0f, 28.0f }, { 1.5f, 1.5f, 23.0f, 30.5f }, 2, { 301.0f, 245.0f, 20.0f, 28.0f } }, // BQuantizeQuarter
        { { 702.0f, 338.0f, 42.0f, 21.0f }, { 3.0f, 3.0f, 36.0f, 15.0f }, { 1.5f, 1.5f, 39.0f, 18.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // PreprocessInputGain
        { { 744.0f, 338.0f, 42.0f, 21.0f }, { 3.0f, 3.0f, 36.0f, 15.0f }, { 1.5f, 1.5f, 39.0f, 18.0f }, 0, { 0.0f, 0.0f, 0.0f, 0.0f } }, // PostprocessOutputGain
    };

    // Value labels of toggles and choices; label k belongs to plain value k.
    constexpr LabelRow labelRows[] = {
        { MasterOnOff, { { "Off", "On" } } },
        { AOnOff, { { "Off", "On" } } },
        { PingPong, { { "Off", "A", "A+B" } } },
        { BOnOff, { { "Off", "On" } } },
        { TempoMode, { { "BPM Sync", "BPM Free", "MS" } } },
        { TempoMultiplierDiscrete, { { "1/4", "1/2", "1", "2", "4" } } },
        { TempoMultiplierMode, { { "Discrete", "Continuous" } } },
        { KillAll, { { "Off", "On" } } },
        { KillFeedback, { { "Off", "On" } } },
        { InfiniteHold, { { "Off", "On" } } },
        { SpringHold, { { "Off", "On" } } },
        { TapeOnOff, { { "Off", "On" } } },
        { TapeWobbleStereo, { { "Off", "On" } } },
        { FilterOnOff, { { "Off", "On" } } },
        { PanLinkAB, { { "Off", "On" } } },
        { AInputMode, { { "Left", "Right", "Sum" } } },
        { BInputMode, { { "Right", "Left", "Sum" } } },
        { GlideOnOff, { { "Off", "On" } } },
        { GlideMode, { { "Relative", "Absolute" } } },
        { SpringOnOff, { { "Off", "On" } } },
        { SpringAddDry, { { "Off", "On" } } },
        { SpringDecayMode, { { "Auto", "Manual" } } },
        { HQMode, { { "Off", "On" } } },
        { AQuantize32nd, { { "Off", "On" } } },
        { AQuantizeTrip16th, { { "Off", "On" } } },
        { AQuantizeDot32nd, { { "Off", "On" } } },
        { AQuantize16th, { { "Off", "On" } } },
        { AQuantizeTrip8th, { { "Off", "On" } } },
        { AQuantizeDot16th, { { "Off", "On" } } },
        { AQuantize8th, { { "Off", "On" } } },
        { AQuantizeTripQuarter, { { "Off", "On" } } },
        { AQuantizeDot8th, { { "Off", "On" } } },
        { AQuantizeQuarter, { { "Off", "On" } } },
        { BQuantize32nd, { { "Off", "On" } } },
        { BQuantizeTrip16th, { { "Off", "On" } } },
        { BQuantizeDot32nd, { { "Off", "On" } } },
        { BQuantize16th, { { "Off", "On" } } },
        { BQuantizeTrip8th, { { "Off", "On" } } },
        { BQuantizeDot16th, { { "Off", "On" } } },
        { BQuantize8th, { { "Off", "On" } } },
        { BQuantizeTripQuarter, { { "Off", "On" } } },
        { BQuantizeDot8th, { { "Off", "On" } } },
        { BQuantizeQuarter, { { "Off", "On" } } },
    };

    // Full labels ("<name>: <label>"); the held buttons carry the name alone.
    constexpr FullLabelRow fullLabelRows[] = {
        { MasterOnOff, { { "Master On/Off: Off", "Master On/Off: On" } } },
        { AOnOff, { { "A: On/Off: Off", "A: On/Off: On" } } },
        { PingPong, { { "Ping Pong: Off", "Ping Pong: A", "Ping Pong: A+B" } } },
        { BOnOff, { { "B: On/Off: Off", "B: On/Off: On" } } },
        { TempoMode, { { "Tempo Mode: BPM Sync", "Tempo Mode: BPM Free", "Tempo Mode: MS" } } },
        { TempoMultiplierDiscrete, { { "Tempo Multiplier Discrete: 1/4", "Tempo Multiplier Discrete: 1/2", "Tempo Multiplier Discrete: 1", "Tempo Multiplier Discrete: 2", "Tempo Multiplier Discrete: 4" } } },
        { TempoMultiplierMode, { { "Tempo Multiplier Mode: Discrete", "Tempo Multiplier Mode: Continuous" } } },
        { KillAll, { { "Kill All" } } },
        { KillFeedback, { { "Kill Feedback" } } },
        { InfiniteHold, { { "Infinite Hold" } } },
        { SpringHold, { { "Spring Hold" } } },
        { TapeOnOff, { { "Tape On/Off: Off", "Tape On/Off: On" } } },
        { TapeWobbleStereo, { { "Tape Wobble Stereo: Off", "Tape Wobble Stereo: On" } } },
        { FilterOnOff, { { "Filter On/Off: Off", "Filter On/Off: On" } } },
        { PanLinkAB, { { "Pan Link A/B: Off", "Pan Link A/B: On" } } },
        { AInputMode, { { "A: Input Mode: Left", "A: Input Mode: Right", "A: Input Mode: Sum" } } },
        { BInputMode, { { "B: Input Mode: Right", "B: Input Mode: Left", "B: Input Mode: Sum" } } },
        { GlideOnOff, { { "Glide On/Off: Off", "Glide On/Off: On" } } },
        { GlideMode, { { "Glide Mode: Relative", "Glide Mode: Absolute" } } },
        { SpringOnOff, { { "Spring On/Off: Off", "Spring On/Off: On" } } },
        { SpringAddDry, { { "Spring Add Dry: Off", "Spring Add Dry: On" } } },
        { SpringDecayMode, { { "Spring Decay Mode: Auto", "Spring Decay Mode: Manual" } } },
        { HQMode, { { "HQ Mode: Off", "HQ Mode: On" } } },
        { AQuantize32nd, { { "A: Quantize 32nd: Off", "A: Quantize 32nd: On" } } },
        { AQuantizeTrip16th, { { "A: Quantize Trip 16th: Off", "A: Quantize Trip 16th: On" } } },
        { AQuantizeDot32nd, { { "A: Quantize Dot 32nd: Off", "A: Quantize Dot 32nd: On" } } },
        { AQuantize16th, { { "A: Quantize 16th: Off", "A: Quantize 16th: On" } } },
        { AQuantizeTrip8th, { { "A: Quantize Trip 8th: Off", "A: Quantize Trip 8th: On" } } },
        { AQuantizeDot16th, { { "A: Quantize Dot 16th: Off", "A: Quantize Dot 16th: On" } } },
        { AQuantize8th, { { "A: Quantize 8th: Off", "A: Quantize 8th: On" } } },
        { AQuantizeTripQuarter, { { "A: Quantize Trip Quarter: Off", "A: Quantize Trip Quarter: On" } } },
        { AQuantizeDot8th, { { "A: Quantize Dot 8th: Off", "A: Quantize Dot 8th: On" } } },
        { AQuantizeQuarter, { { "A: Quantize Quarter: Off", "A: Quantize Quarter: On" } } },
        { BQuantize32nd, { { "B: Quantize 32nd: Off", "B: Quantize 32nd: On" } } },
        { BQuantizeTrip16th, { { "B: Quantize Trip 16th: Off", "B: Quantize Trip 16th: On" } } },
        { BQuantizeDot32nd, { { "B: Quantize Dot 32nd: Off", "B: Quantize Dot 32nd: On" } } },
        { BQuantize16th, { { "B: Quantize 16th: Off", "B: Quantize 16th: On" } } },
        { BQuantizeTrip8th, { { "B: Quantize Trip 8th: Off", "B: Quantize Trip 8th: On" } } },
        { BQuantizeDot16th, { { "B: Quantize Dot 16th: Off", "B: Quantize Dot 16th: On" } } },
        { BQuantize8th, { { "B: Quantize 8th: Off", "B: Quantize 8th: On" } } },
        { BQuantizeTripQuarter, { { "B: Quantize Trip Quarter: Off", "B: Quantize Trip Quarter: On" } } },
        { BQuantizeDot8th, { { "B: Quantize Dot 8th: Off", "B: Quantize Dot 8th: On" } } },
        { BQuantizeQuarter, { { "B: Quantize Quarter: Off", "B: Quantize Quarter: On" } } },
    };

    // Markers along the sliders: value, from, to (pixels along the control axis).
    constexpr MarkerRow markerRows[] = {
        { ATime, 2, { { { 125.0f, 6.5f, 22.5f }, { 1000.0f, 239.5f, 255.5f } } } },
        { AQuantization, 5, { { { 0.0f, 73.0f, 89.0f }, { 100.0f, 6.0f, 22.0f }, { 50.0f, 39.5f, 55.5f }, { 25.0f, 56.25f, 72.25f }, { 75.0f, 22.75f, 38.75f } } } },
        { ABTimeSync, 5, { { { 0.0f, 62.0f, 78.0f }, { 100.0f, 218.0f, 234.0f }, { 50.0f, 140.0f, 156.0f }, { 25.0f, 101.0f, 117.0f }, { 75.0f, 179.0f, 195.0f } } } },
        { BTime, 2, { { { 125.0f, 6.5f, 22.5f }, { 1000.0f, 239.5f, 255.5f } } } },
        { BQuantization, 5, { { { 0.0f, 73.0f, 89.0f }, { 100.0f, 6.0f, 22.0f }, { 50.0f, 39.5f, 55.5f }, { 25.0f, 56.25f, 72.25f }, { 75.0f, 22.75f, 38.75f } } } },
        { TempoMultiplierDiscrete, 5, { { { 0.0f, 16.0f, 32.0f }, { 1.0f, 52.5f, 68.5f }, { 2.0f, 89.0f, 105.0f }, { 3.0f, 125.5f, 141.5f }, { 4.0f, 162.0f, 178.0f } } } },
        { TempoMultiplierContinuous, 5, { { { 0.25f, 8.0f, 24.0f }, { 0.5f, 48.5f, 64.5f }, { 1.0f, 89.0f, 105.0f }, { 2.0f, 129.5f, 145.5f }, { 4.0f, 170.0f, 186.0f } } } },
        { SpringAmount, 3, { { { 0.0f, 157.0f, 173.0f }, { 100.0f, 6.0f, 22.0f }, { 50.0f, 81.5f, 97.5f } } } },
        { Feedback, 5, { { { 0.0f, 157.0f, 173.0f }, { 200.0f, 6.0f, 22.0f }, { 20.0f, 119.25f, 135.25f }, { 50.0f, 81.5f, 97.5f }, { 100.0f, 43.75f, 59.75f } } } },
        { OutputGain, 3, { { { -36.0f, 157.0f, 173.0f }, { 24.0f, 6.0f, 22.0f }, { 0.0f, 66.4f, 82.4f } } } },
        { Mix, 3, { { { 0.0f, 8.0f, 24.0f }, { 100.0f, 116.0f, 132.0f }, { 50.0f, 62.0f, 78.0f } } } },
        { DryPan, 5, { { { -100.0f, 8.0f, 24.0f }, { 0.0f, 118.0f, 134.0f }, { 100.0f, 228.0f, 244.0f }, { -50.0f, 63.0f, 79.0f }, { 50.0f, 173.0f, 189.0f } } } },
        { APanner, 5, { { { -100.0f, 8.0f, 24.0f }, { 0.0f, 55.0f, 71.0f }, { 100.0f, 102.0f, 118.0f }, { -50.0f, 31.5f, 47.5f }, { 50.0f, 78.5f, 94.5f } } } },
        { BPanner, 5, { { { -100.0f, 8.0f, 24.0f }, { 0.0f, 55.0f, 71.0f }, { 100.0f, 102.0f, 118.0f }, { -50.0f, 31.5f, 47.5f }, { 50.0f, 78.5f, 94.5f } } } },
        { AOutputGain, 6, { { { -96.0f, 91.0f, 107.0f }, { 12.0f, 6.0f, 22.0f }, { 0.0f, 32.0708f, 48.0708f }, { -24.0f, 63.520737f, 79.52074f }, { -12.0f, 50.49723f, 66.49723f }, { 6.0f, 20.16349f, 36.16349f } } } },
        { BOutputGain, 6, { { { -96.0f, 91.0f, 107.0f }, { 12.0f, 6.0f, 22.0f }, { 0.0f, 32.0708f, 48.0708f }, { -24.0f, 63.520737f, 79.52074f }, { -12.0f, 50.49723f, 66.49723f }, { 6.0f, 20.16349f, 36.16349f } } } },
        { GlideTime, 2, { { { 10.0f, 2.0f, 18.0f }, { 10000.0f, 72.0f, 88.0f } } } },
        { SpringDecay, 5, { { { 0.0f, 2.0f, 18.0f }, { 100.0f, 68.0f, 84.0f }, { 50.0f, 35.0f, 51.0f }, { 25.0f, 18.5f, 34.5f }, { 75.0f, 51.5f, 67.5f } } } },
    };

    // Turns a fixed list into one of exactly the used length by leaving out the nulls, so { "Off",
    // "On" } padded with three nulls yields two entries. A null between two texts would be dropped
    // as well and move the later labels down to the wrong values; unused places therefore belong
    // at the end.
    std::vector<const char*> texts (const TextList& list)
    {
        std::vector<const char*> result;
        for (const auto* t : list)
            if (t != nullptr)
                result.push_back (t);
        return result;
    }

    // Both ends are included: indexRange (49, 58) has ten entries, line A's quantize toggles. A
    // last below first gives an empty list.
    std::vector<int32_t> indexRange (int32_t first, int32_t last)
    {
        std::vector<int32_t> result;
        for (auto i = first; i <= last; ++i)
            result.push_back (i);
        return result;
    }

    // Concatenates its arguments from left to right and removes no duplicates. For line A, joined
    // (indexRange (49, 58), { 2, 3 }) gives 49 to 58 followed by 2 and 3, twelve entries in all.
    template <typename... Lists>
    std::vector<int32_t> joined (Lists... lists)
    {
        // The fold over the comma operator below runs one insert per argument, in order; appending
        // at end() is what keeps that order in the result.
        std::vector<int32_t> result;
        (result.insert (result.end(), lists.begin(), lists.end()), ...);
        return result;
    }

    /** A toggle that disables the listed parameters while it holds the value. */
    void disables (ParameterDefinition& d, float value, std::vector<int32_t> disabled, std::vector<int32_t> editorOrder)
    {
        // The key is a float and is meant for whole plain values such as 0 or 1, which a float
        // holds exactly. A value without an entry disables nothing on behalf of this toggle.
        d.disabledByValue[value] = std::move (disabled);
        // Holds the same parameters as the disabled list, in another order, so both arguments have
        // to be changed together. This is an assignment, not an append: a second call for the same
        // toggle with another value would add to disabledByValue but replace the dependants of the
        // first.
        d.dependants = std::move (editorOrder);
    }

    // Names the sketch layers to dim while the toggle is off. The value is fixed at 0, so it suits
    // on/off parameters; the numbers are keys of sketchDefinitions in TK27Layout.cpp, not
    // parameter indices.
    void dims (ParameterDefinition& d, std::vector<int32_t> layers)
    {
        // The copy has to come before the move in the next statement, which leaves the source list
        // without its contents.
        d.dimmedLayersByValue[0.0f] = layers;
        d.dimmedLayers = std::move (layers);
    }

    // Adds what applies to some parameters and not to others. It writes no field that the loop in
    // buildDefinitions sets, but its own steps depend on order: the choice flags take their number
    // from the value labels, so the label tables have to be read first. Bare numbers in the lists
    // below are parameter indices, in the order of identityRows.
    void addRowData (XQVCheckedArray<ParameterDefinition, numParameters>& table)
    {
        auto& rows = table.items;

        // Feeds the choice flags further down as well: PingPong's three labels give it three
        // flags, and a choice missing from labelRows would get none.
        for (const auto& row : labelRows)
            rows[(size_t) row.index].valueLabels = texts (row.labels);
        // This list can be shorter than valueLabels. KillAll has the two labels "Off" and "On" but
        // the one full label "Kill All", so a plain value of 1 is not a valid position in it.
        for (const auto& row : fullLabelRows)
            rows[(size_t) row.index].fullValueLabels = texts (row.labels);
        // Copies the first count markers and leaves the zeroed tail behind; ATime takes 2 of the 6
        // places.
        for (const auto& row : markerRows)
            rows[(size_t) row.index].markers.assign (row.markers.begin(), row.markers.begin() + row.count);

        // Areas, local to the control, that it gives up to a neighbour it overlaps. TapeLofi
        // starts at y 77 while TapeAmount ends at 28 + 55 = 83, so its top 5 pixels are cut out.
        // The second rectangle is the TapeWobbleStereo button: local y 51 is 77 + 51 = 128 in the
        // editor, exactly that button's bounds of (562, 128, 25, 20).
        rows[TapeLofi].hitExclusions = { makeIntRect (0, 0, 88, 5), makeIntRect (0, 51, 25, 20) };
        // The same button seen from the control below. TapeWobble starts at y 132, so the button's
        // 128 becomes -4 here; a negative origin is intended. Moving any of the three controls
        // means working out these rectangles again.
        rows[TapeWobble].hitExclusions = { makeIntRect (0, 0, 88, 5), makeIntRect (0, -4, 25, 20) };

        // A word takes the place of the number at one value: here at 0, the lowest amount.
        rows[FilterAmount].specialValueLabels = { makeOffLabel (0) };
        // -96 dB is the bottom of the range and is shown as minus infinity. The value has to stay
        // equal to the row's minimum, or the label would sit at a level inside the range.
        rows[AOutputGain].specialValueLabels = { makeMinusInfLabel (-96) };
        rows[BOutputGain].specialValueLabels = { makeMinusInfLabel (-96) };
        // Tied to the minimum of GlideTime's row, 10 ms, in the same way.
        rows[GlideTime].specialValueLabels = { makeMinLabel (10.0) };

        // The scale fits the parameter's unit, beats per minute against milliseconds: for half a
        // second between taps, 60 / 0.5 is 120 BPM, and 1000 * 0.5 is 500 ms. The two tempo
        // parameters thus describe the same taps.
        rows[TempoBPM].tapTempoScale = 60.0f;
        rows[TempoMS].tapTempoScale = 1000.0f;
        rows[GlideTime].tapTempoScale = 1000.0f;

        // Third-octave centres from 20 Hz to 20 kHz.
        rows[FilterFreq].guideValues = { 20, 25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                                         800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000,
                                         12500, 16000, 20000 };

        // One flag per choice value; TK27 refuses none.
        for (auto i : { PingPong, TempoMode, TempoMultiplierDiscrete, TempoMultiplierMode, AInputMode, BInputMode, GlideMode, SpringDecayMode })
            rows[i].choiceFlags.assign (rows[i].valueLabels.size(), false);

        // The quantize toggles by size class: (feel, column), the same for both lines.
        constexpr std::pair<int32_t, int32_t> notes[] = { { 1, 1 }, { 3, 1 }, { 2, 1 }, { 1, 2 }, { 3, 2 },
                                                          { 2, 2 }, { 1, 3 }, { 3, 3 }, { 2, 3 }, { 1, 4 } };
        // Relies on the ten toggles of each line having consecutive indices, in the same order as
        // notes. The order goes by note length, so the feels alternate: 1 is straight, 3 triplet,
        // 2 dotted. For k = 3 the pair is { 1, 2 }, which belongs to AQuantize16th and
        // BQuantize16th. Reordering the enumerators would attach wrong note values without any
        // compile error.
        for (int k = 0; k < 10; ++k)
        {
            // The middle member tells the lines apart, 0 for A and 1 for B; feel and column are
            // equal for both.
            rows[(size_t) (AQuantize32nd + k)].noteDivision = { notes[k].first, 0, notes[k].second };
            rows[(size_t) (BQuantize32nd + k)].noteDivision = { notes[k].first, 1, notes[k].second };
        }

        // Everything but the master switch itself, index 0, depends on it. The second list has all
        // 70 indices too, arranged as the editor wants them; a new parameter has to be added to
        // both, by raising the range's end and by placing its index in the list.
        disables (rows[MasterOnOff], 0.0f, indexRange (1, 70),
                  { 5, 33, 1, 37, 35, 3, 52, 49, 55, 54, 51, 57, 58, 50, 53, 56, 2, 34, 6, 38, 36, 8, 62, 59, 65, 64,
                    61, 67, 68, 60, 63, 66, 7, 31, 16, 29, 30, 28, 43, 41, 42, 48, 21, 19, 20, 18, 17, 39, 32, 40, 4,
                    70, 69, 45, 15, 46, 47, 22, 44, 24, 25, 23, 26, 27, 10, 11, 9, 13, 12, 14 });
        // Line A off disables its time (2), quantization (3) and ten quantize toggles. A's input
        // mode, panner and output gain are not in the list and stay usable.
        disables (rows[AOnOff], 0.0f, joined (indexRange (49, 58), std::vector<int32_t> { 2, 3 }),
                  { 3, 52, 49, 55, 54, 51, 57, 58, 50, 53, 56, 2 });
        // The rule hangs on the middle choice, value 1 or "A", and concerns B's on/off switch.
        // With ping pong off or at "A+B" this entry disables nothing.
        disables (rows[PingPong], 1.0f, { 6 }, { 6 });
        // Mirrors line A's rule with the indices of line B, so a change to one normally belongs in
        // the other as well.
        disables (rows[BOnOff], 0.0f, joined (indexRange (59, 68), std::vector<int32_t> { 7, 8 }),
                  { 8, 62, 59, 65, 64, 61, 67, 68, 60, 63, 66, 7 });
        // At "BPM Sync" the BPM control is disabled but still shown, because shownByChoice below
        // lists it for this choice too.
        disables (rows[TempoMode], 0.0f, { 10 }, { 10 });
        disables (rows[TapeOnOff], 0.0f, { 24, 25, 26, 27 }, { 24, 25, 26, 27 });
        disables (rows[FilterOnOff], 0.0f, { 29, 30 }, { 29, 30 });
        // Works the other way round from the on/off switches: value 1 disables. While the link is
        // on, B's input mode (34), output gain (38) and panner (36) follow line A and are not to
        // be set by hand.
        disables (rows[PanLinkAB], 1.0f, { 34, 38, 36 }, { 34, 38, 36 });
        disables (rows[GlideOnOff], 0.0f, { 42, 43 }, { 43, 42 });
        // Covers the spring's amount, add-dry switch, decay and decay mode. The Spring Hold button
        // (22) is left out, so this switch does not disable it.
        disables (rows[SpringOnOff], 0.0f, { 15, 45, 46, 47 }, { 45, 15, 46, 47 });
        // SpringDecay (46) is also in the list above, so two parameters can disable it: the spring
        // being off, or the decay mode standing at "Auto".
        disables (rows[SpringDecayMode], 0.0f, { 46 }, { 46 });

        // Sketch layers: 1 delay timing A, 3 delay timing B, 5 filter view.
        dims (rows[MasterOnOff], { 1, 3, 5 });
        // Dims the timing layer of its own line; the master switch dims both lines' timing and the
        // filter view. The delay views, layers 2 and 4, and the meters are in no dimming list.
        dims (rows[AOnOff], { 1 });
        dims (rows[BOnOff], { 3 });
        dims (rows[FilterOnOff], { 5 });

        // The outer position is the choice value: 0 and 1 show the BPM control, 2 the millisecond
        // one. Both controls have the same bounds, (64, 276, 68, 32), so for each choice one has
        // to be shown and the other hidden; the next line is the exact opposite of this one and
        // has to stay so.
        rows[TempoMode].shownByChoice = { { TempoBPM }, { TempoBPM }, { TempoMS } };
        rows[TempoMode].hiddenByChoice = { { TempoMS }, { TempoMS }, { TempoBPM } };
        // The same scheme for the two multiplier controls, which share the bounds (132, 276, 194,
        // 32): "Discrete" shows the five-step one, "Continuous" the smooth one.
        rows[TempoMultiplierMode].shownByChoice = { { TempoMultiplierDiscrete }, { TempoMultiplierContinuous } };
        rows[TempoMultiplierMode].hiddenByChoice = { { TempoMultiplierContinuous }, { TempoMultiplierDiscrete } };

        // Pan Link A/B makes line B's input mode, panner (inverted) and output gain follow A's.
        rows[PanLinkAB].linkTargetsBySource = { { AInputMode, { BInputMode } }, { APanner, { BPanner } }, { AOutputGain, { BOutputGain } } };
        // Repeats the pairs of linkTargetsBySource, this time to record the link on the linked
        // parameters themselves. A new pair belongs in both, and also in PanLinkAB's disabled list
        // above.
        const std::pair<ParameterIndex, ParameterIndex> links[] = { { AInputMode, BInputMode }, { APanner, BPanner }, { AOutputGain, BOutputGain } };
        for (const auto& [master, follower] : links)
        {
            // The source's side of the link: the toggle that governs it, the toggle state in which
            // it holds, and the one follower.
            rows[master].linkAsSource = { PanLinkAB, true, { follower } };
            // The follower's side points back to its source. linkSource is an index, and
            // isLinkFollower says whether it applies.
            rows[follower].linkSource = master;
            rows[follower].isLinkFollower = true;
            rows[follower].linkToggle = PanLinkAB;
            // Mode 1 is the inverted link, mode 0 the direct one. Inversion suits the panners'
            // defaults, -100 for A and 100 for B. The input modes need none: their labels are
            // already mirrored, so value 0 means "Left" on A and "Right" on B, and the same number
            // gives opposite channels.
            rows[follower].linkMode = follower == BPanner ? 1 : 0;
        }

        // A mono input into a stereo output forces both input modes to 0.
        for (auto i : { AInputMode, BInputMode })
            rows[i].forcedValuesByLayout = { { { 0, 1 }, makeOptionalFloat (0.0f) } };
    }

    // Joins the constant tables into one record per parameter. It reads nothing that changes at
    // run time, so its result depends on the tables alone. The vectors in the records need
    // allocation, which is why this happens at load and not at compile time.
    XQVCheckedArray<ParameterDefinition, numParameters> buildDefinitions()
    {
        // The braces initialise all the records first, so a field that neither the loop nor
        // addRowData sets, such as the link source of an unlinked parameter, has its initial value
        // and not leftover memory.
        XQVCheckedArray<ParameterDefinition, numParameters> table {};

        // One index drives all the dense tables. Nothing here can notice a misplaced row: it would
        // give a parameter the texts of one control and the geometry of another.
        for (unsigned i = 0; i < numParameters; ++i)
        {
            const auto& id = identityRows[i];
            const auto& kind = kindRows[i];
            const auto& look = lookRows[i];
            const auto& layout = layoutRows[i];
            // The steps come from the table that TK27Conversions.cpp uses for rounding, so the
            // record's step sizes and the rounding agree.
            const auto& steps = parameterStepInfos.items[i];
            auto& d = table.items[i];

            d.index = (int32_t) i;
            d.focusPosition = id.focusPosition;
            d.defaultValue = id.defaultValue;
            d.minimum = id.minimum;
            d.maximum = id.maximum;
            d.horizontal = kind.horizontal;
            // The position in this list is not the granularity mode: standard (mode 1) comes
            // first, then fine (mode 0), then coarse (mode 2). Indexing it with a mode number
            // would swap fine and standard.
            d.stepSizes = { steps.stepMode1, steps.stepMode0, steps.stepMode2 };
            d.displayName = id.displayName;
            d.identifier = id.identifier;
            d.colour = colourFromHex (look.colour);
            d.darkColour = colourFromHex (look.darkColour);
            d.bounds = layout.bounds.toRectangle();
            d.contentBounds = layout.contentBounds.toRectangle();
            d.focusBounds = layout.focusBounds.toRectangle();
            d.cornerRadius = kind.cornerRadius;
            // The record takes a list of codes; each TK27 parameter has one.
            d.shortCodes = { id.shortCode };
            // -1 means that no other parameter limits this one. Zero would not do, since it is the
            // index of the master switch. All TK27 parameters get the same values here, so their
            // limits are the fixed minimum and maximum.
            d.lowerLimitSource = -1;
            d.upperLimitSource = -1;
            d.limitFactor = -1.0f;
            d.displayKind = kind.displayKind;
            d.controlKind = kind.controlKind;
            d.controlStyle = kind.controlStyle;
            d.textLayout = kind.textLayout;
            d.textStyles = { ControlTextStyle { look.font, look.size, { { "", 0 } } } };
            d.momentary = kind.momentary;
            d.discrete = kind.discrete;
            d.formatVariant = kind.formatVariant;
            d.groupCode = kind.groupCode;
            d.reservedIndex = -1;
            d.finePrecisionBelowTen = kind.finePrecisionBelowTen;
            d.contentSize = kind.contentSize;
            // Makes valueCount copies of one rectangle, so the values share a place on the
            // control: PingPong gets (2, 139, 60, 20) three times. A continuous control has a
            // count of 0 and ends up with an empty list, and its zero rectangle goes nowhere.
            d.valueBounds.assign ((size_t) layout.valueCount, layout.valueBounds.toRectangle());
            d.unit = id.unit;
            d.format = id.format;
            d.dependencyOption = 0;
            d.numSteps = id.numSteps;
            d.advancedPage = kind.advancedPage;
            d.introducedIn = id.introducedIn;
            d.menuUsesPaletteColour = kind.menuUsesPaletteColour;
            d.timeFlag = kind.timeFlag;
        }

        // Adds the sparse tables and the relations to the same table, by reference, before it is
        // returned and becomes const.
        addRowData (table);
        return table;
    }
}

// Initialised at load by running code, and C++ fixes no order between such objects in different
// source files. A global elsewhere must therefore not read this table in its own initialiser;
// after load it is constant and can be read without locking.
const XQVCheckedArray<ParameterDefinition, numParameters> parameterDefinitions = buildDefinitions();

} // namespace tk27
