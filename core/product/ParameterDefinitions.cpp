// The product's 34 parameter records, kept as tables with one row per parameter and one column per field,
// grouped by concern (identity; range, unit and format; control; value names), so that a parameter's facts
// read across one row. The records are assembled from the rows once, on first use.

#include "KDParameterDefinition.h"

#include "KDJFontType.h"

#include <algorithm>
#include <initializer_list>

namespace KDProductDetail
{
namespace
{
    // Packs a version into one integer that sorts as the version does: 3.5.1 becomes 196608 + 1280
    // + 1 = 197889 and 3.12.0 becomes 196608 + 3072 = 199680. The order holds only while minor and
    // patch stay within 0 to 255, because a larger part would spill into the bits of its
    // neighbour.
    constexpr std::int32_t versionHint (int major, int minor, int patch)
    {
        return (major << 16) | (minor << 8) | patch;
    }

    constexpr std::int32_t v3_5_1 = versionHint (3, 5, 1);
    constexpr std::int32_t v3_12_0 = versionHint (3, 12, 0);

    // Accent colour sets: light theme, dark theme.
    enum ColourSet { A, B, C, D, W };

    // One accent in both themes. A record receives both halves, so choosing the theme is left to
    // whoever reads the record.
    struct ColourPair
    {
        KDColour light;
        KDColour dark;
    };

    // Indexed directly by ColourSet, so the rows must stay in enumerator order. An enumerator
    // inserted in the middle without its row here would shift the colours of the sets after it,
    // with no compile error.
    constexpr ColourPair colourSets[] = {
        /* A */ { rgb (45, 143, 173), rgb (45, 143, 173) },
        /* B */ { rgb (45, 143, 173), rgb (104, 190, 216) },
        /* C */ { rgb (23, 111, 130), rgb (31, 148, 173) },
        /* D */ { rgb (126, 78, 144), rgb (152, 101, 172) },
        /* W */ { rgb (255, 255, 255), rgb (255, 255, 255) },
    };

    // Who a parameter is and where it is listed. The display positions use each number from 0 to
    // 33 once, independently of the index, so moving one parameter in the list means renumbering
    // the others it passes.
    struct IdentityRow
    {
        // Slot in the finished table. The assembly loops go by this number and not by the row's
        // place in its array, so rows may be reordered but an index must not be repeated within
        // one array: the later row would overwrite the earlier one.
        int index;
        const char* urlKey;
        const char* name;
        const char* shortName;
        int displayPosition;
        std::int32_t versionHint;
        int pane;
        int valueKind;
        // Number of distinct values at the finest regular step, (max - min) / step + 1. Verb Decay
        // runs from 0.5 to 25 in tenths, so 24.5 / 0.1 + 1 = 246. It is typed in, not computed,
        // and has to be changed together with the range.
        float numValues;
    };

    // What values a parameter takes and how they are written. Minimum, maximum and default also
    // appear in parameterDescriptors, so a change of range has to be made in both tables.
    struct RangeRow
    {
        int index;
        float minValue, maxValue, defaultValue;
        int unitKind;
        // Null where no unit text is given, so code that reads it has to allow for a null pointer.
        const char* unit;
        const char* format;
        int formatKind;
        // Pairs of a value and the text that stands for it, such as 12000 and "Off" for the upper
        // filter limit. An empty list means the parameter has none.
        std::vector<KDSpecialText> specialTexts;
    };

    // Font and size of the value text. Each row carries one cell, which the assembly wraps into a
    // list holding a single style.
    struct TextStyleCell
    {
        int fontType;
        float size;
    };

    // How a parameter is drawn and operated. Parameters that take turns in one place have
    // identical bounds here, as 2 and 3 do, and 13 and 14, so moving one of a pair means moving
    // the other as well.
    struct ControlRow
    {
        int index;
        int controlKind;
        int controlStyle;
        // The bounds are in editor coordinates, while the active area is measured from the top
        // left corner of the bounds. For parameter 0, bounds at 455, 211 and an active area at 3,
        // 3 put the active part at 458, 214.
        KDRect bounds, activeArea, markerArea;
        float cornerRadius;
        bool horizontal;
        int sliderSize;
        int valueTextMode;
        TextStyleCell textStyle;
        ColourSet colours;
        // 1000 in the rows measured in milliseconds and 0 in the others, so a value divided by it
        // gives seconds only where it is not 0.
        float unitsPerSecond;
    };

    // Texts for parameters with a small set of values. All of them start at 0, so the value itself
    // is the position in both lists, and each list needs exactly numValues entries.
    struct ValueNamesRow
    {
        int index;
        std::vector<const char*> valueNames;
        std::vector<const char*> longValueNames;
    };

    // Gives every value of a control the same rectangle, for controls that show one value at a
    // time in a fixed place. The count has to equal the parameter's number of values.
    std::vector<KDRect> repeated (const KDRect& r, int count)
    {
        return std::vector<KDRect> (static_cast<std::size_t> (count), r);
    }

    // Both ends are included: indexRange (1, 33) yields 33 entries. If first is greater than last
    // the result is empty.
    std::vector<std::int32_t> indexRange (int first, int last)
    {
        std::vector<std::int32_t> v;
        for (int i = first; i <= last; ++i)
            v.push_back (i);
        return v;
    }

    // Builds the records in layers: neutral defaults first, then one pass per row table, then the
    // settings that only a few parameters need. The defaults have to come first because the later
    // layers overwrite some of them, and the disabled choices come last because their size is
    // taken from the range. The row arrays are local, but their texts are string literals and so
    // outlive this call.
    KDCheckedArray<KDParameterDefinition, kNumParameters> buildDefinitions()
    {
        // Identity
        // index, URL key, name, short name, display position, version hint, pane, value kind, number of values
        const IdentityRow identity[] = {
            {  0, "power",  "Master On/Off",           "MasterOnOff",           16, v3_5_1, 1, 1,     2 },
            {  1, "vd",     "Verb Decay",              "VerbDecay",              0, v3_5_1, 0, 0,   246 },
            {  2, "vpd",    "Verb Predelay",           "VerbPredelay",           2, v3_5_1, 0, 0,   501 },
            {  3, "vpdb",   "Verb Predelay Note",      "VerbPredelayNote",       3, v3_5_1, 0, 1,     7 },
            {  4, "vpdsyn", "Verb Predelay Sync",      "VerbPredelaySync",       1, v3_5_1, 0, 1,     4 },
            {  5, "vdmp",   "Verb Damping",            "VerbDamping",            4, v3_5_1, 0, 0,   201 },
            {  6, "vmo",    "Verb Mode",               "VerbMode",               5, v3_5_1, 0, 1,     4 },
            {  7, "frl",    "Filter Range Low",        "FilterRangeLow",         6, v3_5_1, 0, 0, 11981 },
            {  8, "frh",    "Filter Range High",       "FilterRangeHigh",        7, v3_5_1, 0, 0, 11981 },
            {  9, "lfoo",   "Lofi On/Off",             "LofiOnOff",              8, v3_5_1, 0, 1,     2 },
            { 10, "lfa",    "Lofi Amount Analog",      "LofiAmountAnalog",       9, v3_5_1, 0, 0,   101 },
            { 11, "lfd",    "Lofi Amount Digital",     "LofiAmountDigital",     10, v3_5_1, 0, 0,   101 },
            { 12, "gtoo",   "Gate On/Off",             "GateOnOff",             11, v3_5_1, 0, 1,     2 },
            { 13, "gtt",    "Gate Time",               "GateTime",              12, v3_5_1, 0, 0,  2000 },
            { 14, "gttb",   "Gate Time Note",          "GateTimeNote",          13, v3_5_1, 0, 1,     7 },
            { 15, "gtsyn",  "Gate Time Sync",          "GateTimeSync",          14, v3_5_1, 0, 1,     4 },
            { 16, "mix",    "Master Mix",              "MasterMix",             15, v3_5_1, 0, 0,   101 },
            { 17, "dg",     "Dry Gain",                "DryGain",               17, v3_5_1, 2, 0,  1081 },
            { 18, "wg",     "Wet Gain",                "WetGain",               18, v3_5_1, 2, 0,  1081 },
            { 19, "sct",    "Stereo Crosstalk",        "StereoCrosstalk",       19, v3_5_1, 2, 0,   101 },
            { 20, "sb",     "Stereo Bias",             "StereoBias",            20, v3_5_1, 2, 0,   201 },
            { 21, "swb",    "Stereo Width Bass",       "StereoWidthBass",       21, v3_5_1, 2, 0,   201 },
            { 22, "swt",    "Stereo Width Treble",     "StereoWidthTreble",     22, v3_5_1, 2, 0,   201 },
            { 23, "gtat",   "Gate Attack Time",        "GateAttackTime",        25, v3_5_1, 2, 0,  2001 },
            { 24, "gtrt",   "Gate Release Time",       "GateReleaseTime",       26, v3_5_1, 2, 0,  2001 },
            { 25, "gts",    "Gate Sensitivity",        "GateSensitivity",       24, v3_5_1, 2, 0,   101 },
            { 26, "gtmo",   "Gate Mode",               "GateMode",              23, v3_5_1, 2, 1,     2 },
            { 27, "gtst",   "Gate Detection",          "GateDetection",         28, v3_5_1, 2, 1,     3 },
            { 28, "gttg",   "Gate Target",             "GateTarget",            29, v3_5_1, 2, 1,     5 },
            { 29, "gtscs",  "Gate Sidechain Source",   "GateSidechainSource",   30, v3_5_1, 2, 1,     2 },
            { 30, "gtscl",  "Gate Sidechain Listen",   "GateSidechainListen",   31, v3_5_1, 2, 1,     2 },
            { 31, "gtrn",   "Gate Range",              "GateRange",             27, v3_5_1, 2, 0,   721 },
            { 32, "ppig",   "Preprocess Input Gain",   "PreprocessInputGain",   32, v3_12_0, 2, 0,   601 },
            { 33, "ppog",   "Postprocess Output Gain", "PostprocessOutputGain", 33, v3_12_0, 2, 0,   601 },
        };

        // Range, unit and format
        // index, min, max, default, unit kind, unit, format, format kind, special texts
        const RangeRow ranges[] = {
            {  0,     0,     1,    1,  2, nullptr, "%1.0f", 0, {} },
            {  1,  0.5f,    25,    4, 13, "s",     "%0.1f", 3, { { 25, "Inf" }, { 0.65f, "Min" } } },
            {  2,     0,   500,   15,  8, "ms",    "%1.0f", 3, {} },
            {  3,     0,     6,    0, 10, nullptr, "%1.0f", 0, {} },
            {  4,     0,     3,    0,  0, nullptr, "%1.0f", 0, {} },
            {  5,  -100,   100,    0,  1, "%",     "%1.0f", 0, {} },
            {  6,     0,     3,    2,  0, nullptr, "%1.0f", 0, {} },
            {  7,    20, 12000,  100,  5, "Hz",    "%1.0f", 1, { { 20, "Off" } } },
            {  8,    20, 12000, 2900,  5, "Hz",    "%1.0f", 1, { { 12000, "Off" } } },
            {  9,     0,     1,    1,  2, nullptr, "%1.0f", 0, {} },
            { 10,     0,   100,   25,  1, "%",     "%1.0f", 0, {} },
            { 11,     0,   100,   25,  1, "%",     "%1.0f", 0, {} },
            { 12,     0,     1,    0,  2, nullptr, "%1.0f", 0, {} },
            { 13,     1,  2000,  100,  8, "ms",    "%1.0f", 4, {} },
            { 14,     0,     6,    2, 10, nullptr, "%1.0f", 0, {} },
            { 15,     0,     3,    0,  0, nullptr, "%1.0f", 0, {} },
            { 16,     0,   100,   50,  1, "%",     "%1.0f", 0, {} },
            { 17,   -96,    12,    0,  4, "dB",    "%0.1f", 2, { { -96, "-Inf" } } },
            { 18,   -96,    12,    0,  4, "dB",    "%0.1f", 2, { { -96, "-Inf" } } },
            { 19,     0,   100,   50,  1, "%",     "%1.0f", 0, {} },
            { 20,  -100,   100,    0,  1, "%",     "%1.0f", 0, { { -100, "L" }, { 100, "R" } } },
            { 21,     0,   200,  100,  1, "%",     "%1.0f", 0, {} },
            { 22,     0,   200,  100,  1, "%",     "%1.0f", 0, {} },
            { 23,     0,  2000,    2,  8, "ms",    "%1.0f", 4, {} },
            { 24,     0,  2000,   25,  8, "ms",    "%1.0f", 4, {} },
            { 25,     0,   100,   50,  1, "%",     "%1.0f", 0, {} },
            { 26,     0,     1,    0,  0, nullptr, "%1.0f", 0, {} },
            { 27,     0,     2,    0,  0, nullptr, "%1.0f", 0, {} },
            { 28,     0,     4,    0,  0, nullptr, "%1.0f", 0, {} },
            { 29,     0,     1,    0,  0, nullptr, "%1.0f", 0, {} },
            { 30,     0,     1,    0,  2, nullptr, "%1.0f", 0, {} },
            { 31,     0,    72,   72,  4, "dB",    "%0.1f", 4, { { 72, "Inf" } } },
            { 32,   -30,    30,    0,  4, nullptr, "+%0.1f", 0, {} },
            { 33,   -30,    30,    0,  4, nullptr, "+%0.1f", 0, {} },
        };

        // Control
        // index, control kind, style, bounds, active area, marker area, corner radius, horizontal, slider size,
        // value-text mode, text style (font type, size), colours, units per second
        const ControlRow controls[] = {
            {  0, 1,  5, { 455, 211, 52, 52 }, { 3, 3, 46, 46 }, { 1.5f, 1.5f, 49, 49 }, 23, true, 46, 0, { 4, 18 }, W, 0 },
            {  1, 0,  0, { 0, 84, 172, 66 }, { 26, 0, 120, 56 }, { 1.5f, 2, 168.5f, 62 }, 4, true, 43, 0, { 4, 17 }, A, 0 },
            {  2, 0,  0, { 18, 150, 154, 67 }, { 26, 0, 102, 57 }, { 2, 2, 150, 63 }, 4, true, 43, 0, { 4, 17 }, A, 1000 },
            {  3, 0,  0, { 18, 150, 154, 67 }, { 26, 0, 102, 57 }, { 2, 2, 150, 63 }, 4, true, 34, 0, { 4, 17 }, A, 0 },
            {  4, 2,  0, { 0, 150, 18, 67 }, { 2, 2, 14, 63 }, { 1.5f, 2, 14.5f, 63 }, 0, true, 14, 0, { 4, 18 }, A, 0 },
            {  5, 0,  0, { 0, 217, 172, 67 }, { 26, 0, 120, 57 }, { 1.5f, 2, 168.5f, 63 }, 4, true, 45, 0, { 4, 17 }, A, 0 },
            {  6, 7,  1, { 172, 84, 58, 200 }, { 6, 6, 46, 168 }, { 2, 2, 54, 196 }, 2, true, 46, 0, { 0, 15 }, B, 0 },
            {  7, 0,  0, { 230, 36, 220, 70 }, { 25, 0, 170, 70 }, { 2, 2, 216.5f, 31 }, 4, true, 46, 0, { 4, 17 }, A, 0 },
            {  8, 0,  0, { 230, 36, 220, 70 }, { 25, 0, 170, 70 }, { 2, 2, 216.5f, 31 }, 4, true, 47, 0, { 4, 17 }, A, 0 },
            {  9, 7,  7, { 230, 106, 132, 36 }, { 113, 1, 17, 34 }, { 2, 2, 128, 32 }, 6, true, 17, 0, { 3, 14 }, C, 0 },
            { 10, 0,  0, { 230, 142, 66, 142 }, { 0, 18, 66, 91 }, { 2, 2, 62, 138 }, 4, false, 40, 0, { 4, 17 }, C, 0 },
            { 11, 0,  0, { 296, 142, 66, 142 }, { 0, 18, 66, 91 }, { 2, 2, 62, 138 }, 4, false, 40, 0, { 4, 17 }, C, 0 },
            { 12, 7,  7, { 362, 106, 88, 36 }, { 69, 1, 17, 34 }, { 2, 2, 84.5f, 32 }, 6, true, 17, 0, { 3, 14 }, D, 0 },
            { 13, 0,  0, { 362, 142, 88, 122 }, { 0, 18, 88, 79 }, { 2, 2, 84.5f, 118 }, 4, false, 50, 0, { 4, 17 }, D, 1000 },
            { 14, 0,  0, { 362, 142, 88, 122 }, { 0, 18, 88, 79 }, { 2, 2, 84.5f, 118 }, 4, false, 34, 0, { 4, 17 }, D, 0 },
            { 15, 2,  0, { 362, 264, 88, 20 }, { 2, 2, 84, 16 }, { 2, 2, 84.5f, 16 }, 0, true, 84, 0, { 4, 18 }, D, 0 },
            { 16, 0,  0, { 0, 284, 450, 60 }, { 110, 0, 250, 60 }, { 1.5f, 2, 447, 56 }, 4, true, 40, 0, { 4, 17 }, A, 0 },
            { 17, 0, 11, { 512, 36, 75, 170 }, { 8, 18, 61, 122 }, { 1.5f, 2, 71.5f, 166 }, 0, false, 75, 2, { 4, 17 }, B, 0 },
            { 18, 0, 11, { 587, 36, 75, 170 }, { 8, 18, 61, 122 }, { 2, 2, 71, 166 }, 0, false, 75, 2, { 4, 17 }, B, 0 },
            { 19, 6,  1, { 512, 242, 75, 66 }, { 12, 14, 51, 26 }, { 1.5f, 2, 71.5f, 62 }, 4, true, 42, 0, { 4, 18 }, B, 0 },
            { 20, 6,  1, { 587, 242, 75, 66 }, { 12, 14, 51, 26 }, { 2, 2, 71, 62 }, 4, true, 39, 0, { 4, 18 }, B, 0 },
            { 21, 6,  1, { 512, 308, 75, 66 }, { 12, 14, 51, 26 }, { 1.5f, 2, 71.5f, 62.5f }, 4, true, 42, 0, { 4, 18 }, B, 0 },
            { 22, 6,  1, { 587, 308, 75, 66 }, { 12, 14, 51, 26 }, { 2, 2, 71, 62.5f }, 4, true, 42, 0, { 4, 18 }, B, 0 },
            { 23, 0,  0, { 662, 96, 68, 156 }, { 0, 18, 68, 105 }, { 2, 2, 64, 152 }, 4, false, 50, 0, { 4, 17 }, D, 1000 },
            { 24, 0,  0, { 730, 96, 68, 156 }, { 0, 18, 68, 105 }, { 2, 2, 64, 152 }, 4, false, 50, 0, { 4, 17 }, D, 1000 },
            { 25, 0,  0, { 662, 36, 204, 60 }, { 25, 0, 154, 48 }, { 2, 2, 200.5f, 56 }, 4, true, 40, 0, { 4, 17 }, D, 0 },
            { 26, 7,  1, { 742, 0, 124, 36 }, { 4, 4, 116, 28 }, { 1.5f, 2, 121, 32 }, 2, true, 116, 0, { 0, 15 }, D, 0 },
            { 27, 3,  1, { 662, 252, 102, 62 }, { 15, 12, 72, 26 }, { 2, 2, 98, 58 }, 4, true, 72, 0, { 4, 18 }, D, 0 },
            { 28, 3,  1, { 764, 252, 102, 62 }, { 15, 12, 72, 26 }, { 2, 2, 98.5f, 58 }, 4, true, 72, 0, { 4, 18 }, D, 0 },
            { 29, 7,  1, { 662, 314, 176, 60 }, { 14, 10, 148, 28 }, { 2, 2, 172.5f, 56.5f }, 2, true, 148, 0, { 0, 15 }, D, 0 },
            { 30, 1,  4, { 838, 314, 28, 42 }, { 3, 3, 22, 36 }, { 1.5f, 2, 25, 38.5f }, 2, true, 22, 0, { 4, 18 }, D, 0 },
            { 31, 0,  0, { 798, 96, 68, 156 }, { 0, 18, 68, 105 }, { 2, 2, 64.5f, 152 }, 4, false, 47, 0, { 4, 17 }, D, 0 },
            { 32, 6,  9, { 647, 374, 42, 21 }, { 3, 3, 36, 15 }, { 1.5f, 1.5f, 39, 18 }, 0, false, 38, 2, { 5, 18 }, W, 0 },
            { 33, 6,  9, { 689, 374, 42, 21 }, { 3, 3, 36, 15 }, { 1.5f, 1.5f, 39, 18 }, 0, false, 38, 2, { 5, 18 }, W, 0 },
        };

        // Value names and long value names of the choice and switch parameters, value 0 first
        const ValueNamesRow names[] = {
            { 0,
              { "Off", "On" },
              { "Master On/Off: Off", "Master On/Off: On" } },
            { 3,
              { "0", "1/64", "1/32", "1/16", "1/8", "1/4", "1/2" },
              { "Verb Predelay Note: 0", "Verb Predelay Note: 1/64", "Verb Predelay Note: 1/32", "Verb Predelay Note: 1/16", "Verb Predelay Note: 1/8", "Verb Predelay Note: 1/4", "Verb Predelay Note: 1/2" } },
            { 4,
              { "Time", "Note", "Dotted", "Triplet" },
              { "Verb Predelay Sync: Time", "Verb Predelay Sync: Note", "Verb Predelay Sync: Dotted", "Verb Predelay Sync: Triplet" } },
            { 6,
              { "A", "B", "C", "D" },
              { "Verb Mode: Quick, resonant", "Verb Mode: Weird, nonlinear", "Verb Mode: Smooth, cavernous", "Verb Mode: A larger cavern" } },
            { 9,
              { "Off", "On" },
              { "Lofi On/Off: Off", "Lofi On/Off: On" } },
            { 12,
              { "Off", "On" },
              { "Gate On/Off: Off", "Gate On/Off: On" } },
            { 14,
              { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1" },
              { "Gate Time Note: 1/64", "Gate Time Note: 1/32", "Gate Time Note: 1/16", "Gate Time Note: 1/8", "Gate Time Note: 1/4", "Gate Time Note: 1/2", "Gate Time Note: 1" } },
            { 15,
              { "Time", "Note", "Dotted", "Triplet" },
              { "Gate Time Sync: Time", "Gate Time Sync: Note", "Gate Time Sync: Dotted", "Gate Time Sync: Triplet" } },
            { 26,
              { "Gate", "Duck" },
              { "Gate Mode: Gate", "Gate Mode: Duck" } },
            // The first long name keeps a no-break space after its dash.
            { 27,
              { "Transient", "Classic", "Dynamic" },
              { "Gate Detection: Highly responsive detection " "\u2014\u00A0" "best suited for transient material", "Gate Detection: Traditional level-based detection algorithm", "Gate Detection: Smoothest; follows dynamics of the sidechain source" } },
            { 28,
              { "Wet", "Wet Pre", "Dry", "Dry + Wet", "Dry + Wet Pre" },
              { "Gate Target: Wet", "Gate Target: Wet Pre", "Gate Target: Dry", "Gate Target: Dry + Wet", "Gate Target: Dry + Wet Pre" } },
            { 29,
              { "Int.", "Ext." },
              { "Gate Sidechain Source: Internal", "Gate Sidechain Source: External" } },
            { 30,
              { "Off", "On" },
              { "Gate Sidechain Listen: Off", "Gate Sidechain Listen: On" } },
        };

        // The row arrays take their length from their contents, so a forgotten row is not a
        // compile error; the record would merely keep whatever it held before that pass.
        KDCheckedArray<KDParameterDefinition, kNumParameters> table;

        // -1 marks "none" for the partners and the ratio. Zero would not do for a partner, because
        // 0 is the index of a real parameter. Only 7 and 8 replace these marks further down.
        for (int i = 0; i < kNumParameters; ++i)
        {
            auto& d = table[static_cast<std::size_t> (i)];
            d.index = i;
            d.sketchSection = -1;
            d.rangeRatio = -1.0f;
            d.upperPartner = -1;
            d.lowerPartner = -1;
        }

        for (const auto& row : identity)
        {
            auto& d = table[static_cast<std::size_t> (row.index)];
            // The record holds a list of keys; each parameter starts with exactly one, the same
            // text as its id in parameterDescriptors.
            d.urlKeys = { row.urlKey };
            d.name = row.name;
            d.shortName = row.shortName;
            d.displayPosition = row.displayPosition;
            d.versionHint = row.versionHint;
            d.pane = row.pane;
            d.valueKind = row.valueKind;
            d.numValues = row.numValues;
        }

        // Has to run before the disabled choices are sized at the end, since that step reads
        // minValue and maxValue back from the record.
        for (const auto& row : ranges)
        {
            auto& d = table[static_cast<std::size_t> (row.index)];
            d.minValue = row.minValue;
            d.maxValue = row.maxValue;
            d.defaultValue = row.defaultValue;
            d.unitKind = row.unitKind;
            d.unit = row.unit;
            d.format = row.format;
            d.formatKind = row.formatKind;
            d.specialTexts = row.specialTexts;
        }

        for (const auto& row : controls)
        {
            auto& d = table[static_cast<std::size_t> (row.index)];
            d.controlKind = row.controlKind;
            d.controlStyle = row.controlStyle;
            d.bounds = row.bounds;
            d.activeArea = row.activeArea;
            d.markerArea = row.markerArea;
            d.cornerRadius = row.cornerRadius;
            d.horizontal = row.horizontal;
            d.sliderSize = row.sliderSize;
            d.valueTextMode = row.valueTextMode;
            d.textStyles = { KDValueTextStyle { row.textStyle.fontType, row.textStyle.size, { { "", 0 } } } };
            // The enumerator serves as the array index: D is 3, which selects rgb (126, 78, 144)
            // for the light theme and rgb (152, 101, 172) for the dark one.
            d.colour = colourSets[row.colours].light;
            d.darkColour = colourSets[row.colours].dark;
            d.unitsPerSecond = row.unitsPerSecond;
        }

        // Visits only the 13 parameters that have named values, which are the ones with value kind
        // 1. The lists of the others are left untouched.
        for (const auto& row : names)
        {
            auto& d = table[static_cast<std::size_t> (row.index)];
            d.valueNames = row.valueNames;
            d.longValueNames = row.longValueNames;
        }

        // Value areas: one editor rectangle per value, in value order.
        table[0].valueAreas = repeated ({ 458, 214, 46, 46 }, 2);
        // The rectangle is the active area moved by the origin of the bounds: 18 + 26 = 44 and 150
        // + 0 = 150, with the size 102 by 57 unchanged. The repeated areas are all derived this
        // way, so they must be recalculated when a control is moved.
        table[3].valueAreas = repeated ({ 44, 150, 102, 57 }, 7);
        table[4].valueAreas = repeated ({ 2, 152, 14, 63 }, 4);
        // Four buttons share the active area, which starts at 178, 90 and is 168 high. Each gets a
        // slot of 168 / 4 = 42, inset by 3 at top and bottom, giving tops of 93, 135, 177 and 219
        // and a height of 36.
        table[6].valueAreas = { { 182, 93, 38, 36 }, { 182, 135, 38, 36 }, { 182, 177, 38, 36 }, { 182, 219, 38, 36 } };
        // Value 0, "Off", has the larger y and "On" the smaller one. Swapping the two rectangles
        // would make the switch show and take the opposite value.
        table[9].valueAreas = { { 343, 122.5f, 17, 17 }, { 343, 109.5f, 17, 17 } };
        table[12].valueAreas = { { 431, 122.5f, 17, 17 }, { 431, 109.5f, 17, 17 } };
        table[14].valueAreas = repeated ({ 362, 160, 88, 79 }, 7);
        table[15].valueAreas = repeated ({ 364, 266, 84, 16 }, 4);
        // The two choices lie side by side in value order: "Gate" at x 750 and "Duck" at x 807.
        table[26].valueAreas = { { 750, 7, 51, 22 }, { 807, 7, 51, 22 } };
        table[27].valueAreas = repeated ({ 677, 264, 72, 26 }, 3);
        table[28].valueAreas = repeated ({ 779, 264, 72, 26 }, 5);
        table[29].valueAreas = { { 680, 327, 67, 22 }, { 753, 327, 67, 22 } };
        table[30].valueAreas = repeated ({ 841, 317, 22, 36 }, 2);

        // Scale labels: value, from, to.
        const std::vector<KDScaleLabel> lofiLabels = { { 0, 101, 117 }, { 100, 10, 26 }, { 50, 55.5f, 71.5f },
                                                       { 25, 78.25f, 94.25f }, { 75, 32.75f, 48.75f } };
        // These positions do not lie on a linear scale. The active area runs from y 18 to 140, so
        // a linear 0 dB would be centred at 140 - 122 * 96 / 108 = 31.6, whereas its label is
        // centred at 47.4193 + 8 = 55.4193. They have to be recalculated if the slider's length or
        // its curve changes.
        const std::vector<KDScaleLabel> gainLabels = { { -96, 132, 148 }, { 12, 10, 26 }, { 0, 47.4193f, 63.4193f },
                                                       { -24, 92.5592f, 108.5592f }, { -12, 73.8666f, 89.8666f },
                                                       { 6, 30.3288f, 46.3288f } };
        // 100 ms is centred at 70.5, halfway between 2000 ms at 18 and 0 ms at 123, so half of the
        // travel is given to the first 100 ms.
        const std::vector<KDScaleLabel> gateTimeLabels = { { 0, 115, 131 }, { 2000, 10, 26 }, { 100, 62.5f, 78.5f } };
        // In this and the lists below, the minimum comes first, then the maximum, then the values
        // in between. Each span is 16 long and is centred on the position of its value.
        table[1].scaleLabels = { { 0.5f, 17, 33 }, { 25, 139, 155 } };
        table[2].scaleLabels = { { 0, 17, 33 }, { 500, 121, 137 } };
        table[3].scaleLabels = { { 0, 17, 33 }, { 6, 121, 137 } };
        table[5].scaleLabels = { { -100, 17, 33 }, { 100, 139, 155 }, { 0, 78, 94 } };
        table[7].scaleLabels = { { 20, 17, 33 }, { 12000, 187, 203 } };
        table[8].scaleLabels = { { 20, 17, 33 }, { 12000, 187, 203 } };
        // Both sliders have the same size, so they share one list. The active area runs from y 18
        // to 109 with the maximum at the top: value 25 is centred at 109 - 91 * 0.25 = 86.25,
        // which gives the span 78.25 to 94.25.
        table[10].scaleLabels = lofiLabels;
        table[11].scaleLabels = lofiLabels;
        table[13].scaleLabels = { { 1, 96, 112 }, { 2000, 10, 26 }, { 100, 53, 69 } };
        // A note control is labelled by value index, not by note length: 0 stands for "1/64" and 6
        // for "1".
        table[14].scaleLabels = { { 0, 96, 112 }, { 6, 10, 26 } };
        table[16].scaleLabels = { { 0, 92, 108 }, { 100, 342, 358 }, { 50, 217, 233 }, { 25, 154.5f, 170.5f },
                                  { 75, 279.5f, 295.5f } };
        table[17].scaleLabels = gainLabels;
        table[18].scaleLabels = gainLabels;
        table[23].scaleLabels = gateTimeLabels;
        table[24].scaleLabels = gateTimeLabels;
        table[25].scaleLabels = { { 0, 17, 33 }, { 100, 171, 187 }, { 50, 94, 110 }, { 25, 55.5f, 71.5f },
                                  { 75, 132.5f, 148.5f } };
        table[31].scaleLabels = { { 0, 115, 131 }, { 72, 10, 26 } };

        // Dependency rules and the other per-parameter specifics.
        const auto allButPower = indexRange (1, 33);
        // Each rule pairs a value with the parameters that become inactive while the control has
        // that value. Here value 0, "Off", covers all the others.
        table[0].deactivatesAt = { { 0.0f, allButPower } };
        // The union of the targets of all rules above, repeated as a flat list. The two have to be
        // changed together, here and for parameters 9, 12 and 16.
        table[0].deactivationTargets = allButPower;
        table[0].sectionsDeactivatedAt = { { 0.0f, { 2, 8 } } };
        table[0].dependentSections = { 0, 2, 8 };

        // Predelay Sync and Gate Time Sync swap the time control and the note control, which share one place.
        table[4].shownForValue = { { 2 }, { 3 }, { 3 }, { 3 } };
        // Exact mirror of the list above. Since 2 and 3 have the same bounds, a value that showed
        // one without hiding the other would leave both on top of each other.
        table[4].hiddenForValue = { { 3 }, { 2 }, { 2 }, { 2 } };
        table[15].shownForValue = { { 13 }, { 14 }, { 14 }, { 14 } };
        table[15].hiddenForValue = { { 14 }, { 13 }, { 13 }, { 13 } };

        // Compiles the patterns in the order given, so that a pattern's position is the value it
        // stands for. A malformed pattern throws std::regex_error, which would surface on the
        // first call of parameterDefinitionTable().
        const auto patterns = [] (std::initializer_list<const char*> sources)
        {
            std::vector<std::regex> v;
            for (const char* s : sources)
                v.emplace_back (s, std::regex::ECMAScript);
            return v;
        };
        // The slash is optional, so both "1/8" and "18" lead to position 4, the value named "1/8".
        // The anchors keep a pattern from being found inside a longer entry.
        table[3].entryPatterns = patterns ({ "^0$", "^1\\/?64$", "^1\\/?32$", "^1\\/?16$", "^1\\/?8$", "^1\\/?4$", "^1\\/?2$" });
        // Positions are one lower than for parameter 3, because this list has no "0": "1/8" is
        // value 3 here. Without its closing anchor the last pattern, for "1", would also be found
        // in "1/16".
        table[14].entryPatterns = patterns ({ "^1\\/?64$", "^1\\/?32$", "^1\\/?16$", "^1\\/?8$", "^1\\/?4$", "^1\\/?2$", "^1$" });

        // The two filter limits refer to each other, the low one naming its upper partner and the
        // high one its lower partner. Both links have to be kept for the pair to work in either
        // direction.
        table[7].upperPartner = 8;
        table[8].lowerPartner = 7;
        // The two ratios are reciprocal, 2 and 1 / 2, and equal the bound ratios of rows 7 and 8
        // in parameterDescriptors. Changing one of the four numbers alone would make the limits
        // disagree.
        table[7].rangeRatio = 2.0f;
        table[8].rangeRatio = 0.5f;
        // The usual third-octave frequencies, fitted to this range: 31.5 is entered as the whole
        // number 31, and the list ends at the maximum of 12000 instead of 12500. It begins at the
        // minimum, 20, so both ends can be reached.
        const std::vector<float> thirdOctaves = { 20, 25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500,
                                                  630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300,
                                                  8000, 10000, 12000 };
        for (auto i : { 7, 8 })
        {
            // Both limits occupy the same bounds of 220 by 70; the frame spans the full width but
            // only half of the height.
            table[static_cast<std::size_t> (i)].frameArea = { 0, 0, 220, 35 };
            table[static_cast<std::size_t> (i)].useFrameArea = true;
            table[static_cast<std::size_t> (i)].coarseSteps = thirdOctaves;
        }

        // With Lofi off, both of its amount controls become inactive.
        table[9].deactivatesAt = { { 0.0f, { 10, 11 } } };
        table[9].deactivationTargets = { 10, 11 };

        // Every gate parameter except the switch itself. The indices are not contiguous, so
        // indexRange() cannot produce them, and a new gate parameter has to be added by hand.
        const std::vector<std::int32_t> gateControls = { 13, 14, 15, 23, 24, 25, 26, 27, 28, 29, 30, 31 };
        table[12].deactivatesAt = { { 0.0f, gateControls } };
        table[12].deactivationTargets = gateControls;

        // No mix means no wet signal; full mix means no dry signal.
        table[16].deactivatesAt = { { 0.0f, { 18 } }, { 100.0f, { 17 } } };
        // Collects the targets of both rules, although no single value of the mix deactivates both
        // gains.
        table[16].deactivationTargets = { 17, 18 };
        // Goes with the finer steps below 10 in row 16 of parameterDescriptors: a mix of 4.3 can
        // be set, but the format "%1.0f" alone would print it as 4.
        table[16].extraDecimalBelowTen = true;

        // A mono input with a mono output has no stereo image to shape.
        for (auto i : { 19, 20, 21, 22 })
            table[static_cast<std::size_t> (i)].layoutRules = { { { 0, 0 }, KDLayoutRule { 0, 0.0f, true } } };

        // These are exactly the parameters with control kind 2, 3 or 6. The list is kept by hand,
        // so it needs a look whenever a control kind changes.
        for (auto i : { 4, 15, 19, 20, 21, 22, 27, 28, 32, 33 })
            table[static_cast<std::size_t> (i)].menuTextPlainColour = true;

        // These are the parameters with unit kind 0, the plain choices; on/off switches and note
        // lengths get no such list.
        for (auto i : { 4, 6, 15, 26, 27, 28, 29 })
        {
            auto& d = table[static_cast<std::size_t> (i)];
            // One flag per value, none disabled at first. Gate Target runs from 0 to 4, so it gets
            // 4 - 0 + 1 = 5 flags; without the + 1 the last choice would have no flag.
            d.disabledChoices.assign (static_cast<std::size_t> (d.maxValue - d.minValue) + 1, false);
        }

        return table;
    }
} // namespace

// Hands out the one shared table. The reference stays valid until static objects are destroyed at
// program exit, and the records cannot be changed through it.
const KDCheckedArray<KDParameterDefinition, kNumParameters>& parameterDefinitionTable()
{
    // A local static is initialised once, on the first call, even if several threads arrive
    // together; the others wait. That first call bears the cost of all allocations and regex
    // compilation, so it is better made outside time-critical code. If building throws, the next
    // call tries again.
    static const KDCheckedArray<KDParameterDefinition, kNumParameters> table = buildDefinitions();
    return table;
}
} // namespace KDProductDetail
