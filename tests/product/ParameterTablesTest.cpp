/*
 * Pins the constant product tables to literal expectations and to each other, so that an edit in
 * one place which isn't carried through to the rest fails here. The parameter index is the common
 * key: the definitions, the descriptors, the display order, the sections and the dependency rules
 * refer to parameters by it. Some tests walk a whole table and check a rule for each record,
 * others compare single fields of chosen records. The tables are only read, so the tests share no
 * changing state and can run in any order.
 */
#include "KDJLanguage.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "KDProductTables.h"
#include "QRVParameterDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
namespace parameter_tables_test
{
// One row of the expected table, filled by position: the order of the members has to stay in step
// with the columns below.
struct ExpectedParameter
{
    int index;
    const char* name;
    float minValue, maxValue, defaultValue;
    const char* unit;
    int unitKind;
    // The count includes both ends of the range: Dry Gain in tenths from -96 to 12 gives 108 / 0.1
    // + 1 = 1081.
    float numValues;
};

// Name, range, default, unit and number of values of every parameter, as the host and the controls see them.
const ExpectedParameter expectedParameters[] = {
    {  0, "Master On/Off",               0,     1,    1, nullptr,  2,     2 },
    {  1, "Verb Decay",               0.5f,    25,    4, "s",     13,   246 },
    {  2, "Verb Predelay",               0,   500,   15, "ms",     8,   501 },
    {  3, "Verb Predelay Note",          0,     6,    0, nullptr, 10,     7 },
    {  4, "Verb Predelay Sync",          0,     3,    0, nullptr,  0,     4 },
    {  5, "Verb Damping",             -100,   100,    0, "%",      1,   201 },
    {  6, "Verb Mode",                   0,     3,    2, nullptr,  0,     4 },
    {  7, "Filter Range Low",           20, 12000,  100, "Hz",     5, 11981 },
    {  8, "Filter Range High",          20, 12000, 2900, "Hz",     5, 11981 },
    {  9, "Lofi On/Off",                 0,     1,    1, nullptr,  2,     2 },
    { 10, "Lofi Amount Analog",          0,   100,   25, "%",      1,   101 },
    { 11, "Lofi Amount Digital",         0,   100,   25, "%",      1,   101 },
    { 12, "Gate On/Off",                 0,     1,    0, nullptr,  2,     2 },
    { 13, "Gate Time",                   1,  2000,  100, "ms",     8,  2000 },
    { 14, "Gate Time Note",              0,     6,    2, nullptr, 10,     7 },
    { 15, "Gate Time Sync",              0,     3,    0, nullptr,  0,     4 },
    { 16, "Master Mix",                  0,   100,   50, "%",      1,   101 },
    { 17, "Dry Gain",                  -96,    12,    0, "dB",     4,  1081 },
    { 18, "Wet Gain",                  -96,    12,    0, "dB",     4,  1081 },
    { 19, "Stereo Crosstalk",            0,   100,   50, "%",      1,   101 },
    { 20, "Stereo Bias",              -100,   100,    0, "%",      1,   201 },
    { 21, "Stereo Width Bass",           0,   200,  100, "%",      1,   201 },
    { 22, "Stereo Width Treble",         0,   200,  100, "%",      1,   201 },
    { 23, "Gate Attack Time",            0,  2000,    2, "ms",     8,  2001 },
    { 24, "Gate Release Time",           0,  2000,   25, "ms",     8,  2001 },
    { 25, "Gate Sensitivity",            0,   100,   50, "%",      1,   101 },
    { 26, "Gate Mode",                   0,     1,    0, nullptr,  0,     2 },
    { 27, "Gate Detection",              0,     2,    0, nullptr,  0,     3 },
    { 28, "Gate Target",                 0,     4,    0, nullptr,  0,     5 },
    { 29, "Gate Sidechain Source",       0,     1,    0, nullptr,  0,     2 },
    { 30, "Gate Sidechain Listen",       0,     1,    0, nullptr,  2,     2 },
    { 31, "Gate Range",                  0,    72,   72, "dB",     4,   721 },
    { 32, "Preprocess Input Gain",     -30,    30,    0, nullptr,  4,   601 },
    { 33, "Postprocess Output Gain",   -30,    30,    0, nullptr,  4,   601 },
};

// Makes a null pointer comparable: std::string can't be built from null, and parameters without a
// unit have a null one. Two nulls compare equal, while null against a real unit fails with a
// readable message.
std::string text (const char* s) { return s == nullptr ? "(null)" : s; }

// Turns a display name into the form of the short name, for example "Master On/Off" into
// "MasterOnOff". The loop reads up to the terminating zero, so s must not be null.
std::string withoutBlanksAndSlashes (const char* s)
{
    std::string out;
    for (; *s != '\0'; ++s)
        if (*s != ' ' && *s != '/')
            out += *s;
    return out;
}

TEST (ParameterTables, EveryParameterHasItsNameRangeDefaultUnitAndSteps)
{
    // A fatal check: with differing sizes, the loop below would either leave definitions unchecked
    // or run into the exception of at().
    ASSERT_EQ (std::size (expectedParameters), parameterDefinitions.size());

    for (const auto& e : expectedParameters)
    {
        SCOPED_TRACE ("parameter " + std::to_string (e.index));
        // A negative index in the expected table would become a huge number in this cast, and at()
        // would throw instead of reading outside the array.
        const auto& d = parameterDefinitions.at (static_cast<std::size_t> (e.index));
        // The record has to stand at the position of its own index, since other code here looks
        // parameters up by position.
        EXPECT_EQ (d.index, e.index);
        EXPECT_EQ (text (d.name), e.name);
        EXPECT_EQ (text (d.unit), text (e.unit));
        EXPECT_EQ (d.unitKind, e.unitKind);
        EXPECT_EQ (d.minValue, e.minValue);
        EXPECT_EQ (d.maxValue, e.maxValue);
        EXPECT_EQ (d.defaultValue, e.defaultValue);
        EXPECT_EQ (d.numValues, e.numValues);
    }
}

// The two parameter tables are kept by hand: every field they share must agree.
TEST (ParameterTables, DefinitionsAndDescriptorsAgree)
{
    // The size of the definitions bounds the loop for both tables, and the descriptors are read
    // without a range check, so they need at least as many entries.
    for (std::size_t i = 0; i < parameterDefinitions.size(); ++i)
    {
        SCOPED_TRACE ("parameter " + std::to_string (i));
        const auto& d = parameterDefinitions[i];
        const auto& p = parameterDescriptors[i];
        EXPECT_EQ (p.index, i);
        EXPECT_EQ (p.minValue, d.minValue);
        EXPECT_EQ (p.maxValue, d.maxValue);
        EXPECT_EQ (p.defaultValue, d.defaultValue);
        // Exactly one key is required before the first one is read below; without a key, that
        // access would be out of bounds.
        ASSERT_EQ (d.urlKeys.size(), 1u);
        EXPECT_EQ (text (p.id), text (d.urlKeys[0]));
        EXPECT_EQ (withoutBlanksAndSlashes (d.name), text (d.shortName));

        // The number of values follows from the range and the resolution.
        const double step = static_cast<double> (p.fineStep.numerator) / p.fineStep.denominator;
        // Verb Decay runs from 0.5 to 25 in tenths: 24.5 / 0.1 = 245 steps, so 246 values. A tenth
        // has no exact binary form and the quotient can miss 245 by a hair, which is why both
        // sides are rounded to integers before they are compared.
        EXPECT_EQ (std::lround ((d.maxValue - d.minValue) / step) + 1, std::lround (d.numValues));

        // Only a positive ratio is compared. A parameter without one may therefore carry a
        // different boundRatio in its descriptor without failing here.
        if (d.rangeRatio > 0.0f)
        {
            EXPECT_EQ (d.rangeRatio, p.boundRatio);
        }
    }
}

// Checks both directions: if the order holds index 7 at position 3, then definition 7 must name 3
// as its displayPosition.
TEST (ParameterTables, DisplayOrderIsTheInverseOfDisplayPositions)
{
    // Collects the distinct indices. A parameter listed twice leaves the set smaller than the
    // number of parameters, which the last check of this test reports.
    std::set<int> seen;
    for (std::size_t position = 0; position < parameterDisplayOrder.size(); ++position)
    {
        const auto index = parameterDisplayOrder[position];
        seen.insert (index);
        EXPECT_EQ (parameterDefinitions.at (static_cast<std::size_t> (index)).displayPosition,
                   static_cast<int> (position))
            << "parameter " << index;
    }
    EXPECT_EQ (seen.size(), static_cast<std::size_t> (kNumParameters));
}

TEST (ParameterTables, ChoiceRecordsHaveOneNameAreaAndFlagPerValue)
{
    for (const auto& d : parameterDefinitions)
    {
        SCOPED_TRACE ("parameter " + std::to_string (d.index));
        // numValues is stored as a float; the cast gives the length that each per-value list must
        // have if it is present.
        const auto count = static_cast<std::size_t> (d.numValues);

        // Checked even when both lists are empty: a parameter has short and long names for its
        // values, or neither.
        EXPECT_EQ (d.longValueNames.size(), d.valueNames.size());
        if (! d.valueNames.empty())
        {
            EXPECT_EQ (d.valueNames.size(), count);
        }
        // rfind with start position 0 can only match at the very beginning, so the result 0 means
        // that the long name starts with the parameter's name, a colon and a blank.
        for (std::size_t v = 0; v < d.longValueNames.size(); ++v)
            EXPECT_EQ (std::string (d.longValueNames[v]).rfind (std::string (d.name) + ": ", 0), 0u) << d.longValueNames[v];

        if (! d.valueAreas.empty())
        {
            EXPECT_EQ (d.valueAreas.size(), count);
        }
        if (! d.disabledChoices.empty())
        {
            EXPECT_EQ (d.disabledChoices.size(), count);
        }
        if (! d.entryPatterns.empty())
        {
            EXPECT_EQ (d.entryPatterns.size(), count);
        }
        // The two lists are read with the same value as index, so a parameter that has the first
        // must have the second at full length too.
        if (! d.shownForValue.empty())
        {
            EXPECT_EQ (d.shownForValue.size(), count);
            EXPECT_EQ (d.hiddenForValue.size(), count);
        }

        // The test stops here unless there is exactly one style, because the next line reads the
        // first one.
        ASSERT_EQ (d.textStyles.size(), 1u);
        EXPECT_EQ (d.textStyles[0].fontFeatures, (std::map<std::string, std::int32_t> { { "", 0 } }));
    }

    // The choices that carry a disabled-choices set, all clear.
    for (const int i : { 4, 6, 15, 26, 27, 28, 29 })
    {
        // An empty set would also count zero disabled choices, so its presence is checked
        // separately from its content.
        const auto& set = parameterDefinitions[static_cast<std::size_t> (i)].disabledChoices;
        EXPECT_FALSE (set.empty()) << i;
        EXPECT_EQ (std::count (set.begin(), set.end(), true), 0) << i;
    }
    // The on/off parameters and the two note parameters have no set at all, which is a different
    // state from a set with all flags clear.
    for (const int i : { 0, 9, 12, 30, 3, 14 })
        EXPECT_TRUE (parameterDefinitions[static_cast<std::size_t> (i)].disabledChoices.empty()) << i;

    // A no-break space follows the dash.
    EXPECT_STREQ (parameterDefinitions[27].longValueNames[0],
                  "Gate Detection: Highly responsive detection \xE2\x80\x94\xC2\xA0"
                  "best suited for transient material");
}

// Covers fields that the table-wide tests leave out, each on a record where it holds a telling
// value. A new field of the definition needs a line here, or it goes unchecked.
TEST (ParameterTables, IdentityControlAndColourFieldsOfSampleRecords)
{
    const auto& power = parameterDefinitions[0];
    EXPECT_STREQ (power.urlKeys[0], "power");
    EXPECT_EQ (power.pane, 1);
    EXPECT_EQ (power.valueKind, 1);
    EXPECT_EQ (power.controlKind, 1);
    EXPECT_EQ (power.controlStyle, 5);
    EXPECT_EQ (power.bounds, (KDRect { 455, 211, 52, 52 }));
    EXPECT_EQ (power.cornerRadius, 23.0f);
    EXPECT_EQ (power.colour, (KDColour { 1, 1, 1 }));
    EXPECT_EQ (power.versionHint, 197889);

    const auto& mode = parameterDefinitions[6];
    // The comparison is exact, so the table has to hold the very float that the division by 255
    // gives; a shortened decimal such as 0.176 for 45 / 255 would fail.
    EXPECT_EQ (mode.colour, (KDColour { 45 / 255.0f, 143 / 255.0f, 173 / 255.0f }));
    EXPECT_EQ (mode.darkColour, (KDColour { 104 / 255.0f, 190 / 255.0f, 216 / 255.0f }));
    EXPECT_EQ (mode.textStyles[0].fontType, 0);
    EXPECT_EQ (mode.textStyles[0].size, 15.0f);
    EXPECT_EQ (mode.valueAreas[3], (KDRect { 182, 219, 38, 36 }));

    const auto& inputGain = parameterDefinitions[32];
    EXPECT_EQ (inputGain.versionHint, 199680);
    EXPECT_STREQ (inputGain.format, "+%0.1f");
    EXPECT_EQ (inputGain.valueTextMode, 2);
    EXPECT_EQ (inputGain.textStyles[0].fontType, 5);
    EXPECT_TRUE (inputGain.menuTextPlainColour);

    const auto& predelay = parameterDefinitions[2];
    EXPECT_EQ (predelay.unitsPerSecond, 1000.0f);
    // The time and the note control lie on the same spot. That works because Predelay Sync shows
    // one and hides the other, as DependencyRules checks.
    EXPECT_EQ (predelay.bounds, parameterDefinitions[3].bounds);
    EXPECT_EQ (predelay.sketchSection, -1);
    EXPECT_EQ (predelay.upperPartner, -1);

    const auto& low = parameterDefinitions[7];
    const auto& high = parameterDefinitions[8];
    // The filter pair is linked in both directions: 7 names 8 as its upper partner and 8 names 7
    // as its lower one.
    EXPECT_EQ (low.upperPartner, 8);
    EXPECT_EQ (high.lowerPartner, 7);
    // The ratios are reciprocal and fit the usable ranges that the value tests expect: the low end
    // stops at 12000 / 2 = 6000 Hz, the high end starts at 20 / 0.5 = 40 Hz.
    EXPECT_EQ (low.rangeRatio, 2.0f);
    EXPECT_EQ (high.rangeRatio, 0.5f);
    EXPECT_TRUE (low.useFrameArea);
    EXPECT_EQ (high.frameArea, (KDRect { 0, 0, 220, 35 }));
    EXPECT_EQ (low.coarseSteps.size(), 29u);
    EXPECT_EQ (low.coarseSteps[8], 125.0f);

    const auto& dryGain = parameterDefinitions[17];
    // Fatal, since the third label is read next without a range check.
    ASSERT_EQ (dryGain.scaleLabels.size(), 6u);
    EXPECT_EQ (dryGain.scaleLabels[2].value, 0.0f);
    EXPECT_EQ (dryGain.scaleLabels[2].from, 47.4193f);
}

// The rules are stored by value: shownForValue and hiddenForValue are lists indexed by the choice,
// deactivatesAt is a map keyed by the plain value. Their entries are parameter indices, so moving
// a parameter in the table means changing the rules that name it.
TEST (ParameterTables, DependencyRules)
{
    // Predelay Sync at Time shows the time control and hides the note control; the other values swap them.
    const auto& sync = parameterDefinitions[4];
    EXPECT_EQ (sync.shownForValue[0], std::vector<std::int32_t> { 2 });
    EXPECT_EQ (sync.hiddenForValue[0], std::vector<std::int32_t> { 3 });
    for (std::size_t v = 1; v < 4; ++v)
    {
        EXPECT_EQ (sync.shownForValue[v], std::vector<std::int32_t> { 3 });
        EXPECT_EQ (sync.hiddenForValue[v], std::vector<std::int32_t> { 2 });
    }
    // Gate Time Sync follows the same pattern with parameter 13 as its time control. Only one
    // entry of each list is sampled here.
    EXPECT_EQ (parameterDefinitions[15].shownForValue[0], std::vector<std::int32_t> { 13 });
    EXPECT_EQ (parameterDefinitions[15].hiddenForValue[2], std::vector<std::int32_t> { 13 });

    // Master off deactivates all 33 others; the key matches exactly, so 1 finds nothing.
    const auto& power = parameterDefinitions[0];
    // at() throws if the key is absent, so a missing rule ends this test with an exception rather
    // than passing as an empty list.
    EXPECT_EQ (power.deactivatesAt.at (0.0f).size(), 33u);
    EXPECT_EQ (power.deactivatesAt.count (1.0f), 0u);
    EXPECT_EQ (power.deactivationTargets.size(), 33u);
    // Section 0 is among the dependent sections but not among those deactivated at 0, so neither
    // list can stand in for the other.
    EXPECT_EQ (power.sectionsDeactivatedAt.at (0.0f), (std::vector<std::int32_t> { 2, 8 }));
    EXPECT_EQ (power.dependentSections, (std::vector<std::int32_t> { 0, 2, 8 }));

    const auto& gate = parameterDefinitions[12].deactivatesAt.at (0.0f);
    // Compared as sets, because the order of the targets doesn't matter here. The expected ones
    // are all the other parameters whose names begin with "Gate"; the switch itself, 12, is not
    // among its own targets.
    EXPECT_EQ (std::set<std::int32_t> (gate.begin(), gate.end()),
               (std::set<std::int32_t> { 13, 14, 15, 23, 24, 25, 26, 27, 28, 29, 30, 31 }));
    // Compared as a vector, so here the order counts: 10 has to come before 11.
    EXPECT_EQ (parameterDefinitions[9].deactivatesAt.at (0.0f), (std::vector<std::int32_t> { 10, 11 }));

    // Mix at 0 % deactivates the wet gain, at 100 % the dry gain, in between neither.
    const auto& mix = parameterDefinitions[16];
    EXPECT_EQ (mix.deactivatesAt.at (0.0f), std::vector<std::int32_t> { 18 });
    EXPECT_EQ (mix.deactivatesAt.at (100.0f), std::vector<std::int32_t> { 17 });
    EXPECT_EQ (mix.deactivatesAt.count (50.0f), 0u);
    EXPECT_EQ (mix.deactivatesAt.count (1.0f), 0u);

    // Mono in and mono out force the four stereo parameters to 0.
    for (std::size_t i = 0; i < parameterDefinitions.size(); ++i)
    {
        const auto& rules = parameterDefinitions[i].layoutRules;
        // Indices 19 to 22 are crosstalk, bias and the two widths. The range is written out, so a
        // parameter inserted before them shifts it.
        if (i >= 19 && i <= 22)
        {
            ASSERT_EQ (rules.size(), 1u) << i;
            // The size check comes first: together with at() it proves that this layout pair is
            // the only one with a rule.
            const auto& rule = rules.at ({ 0, 0 });
            EXPECT_EQ (rule.mode, 0);
            EXPECT_EQ (rule.value, 0.0f);
            EXPECT_TRUE (rule.apply);
        }
        else
        {
            EXPECT_TRUE (rules.empty()) << i;
        }
    }
}

TEST (ParameterTables, NoteEntryPatternsSelectTheirValue)
{
    struct Case
    {
        int index;
        const char* typed;
        int value; // -1: no pattern matches
    };
    // The same text can mean different values: parameter 3 starts with "0", which puts "1/64" at
    // 1, while parameter 14 starts with "1/64" at 0 and ends with "1" at 6. The slash may be left
    // out, so "164" counts as 1/64.
    const Case cases[] = {
        { 3, "0", 0 }, { 3, "1/64", 1 }, { 3, "164", 1 }, { 3, "1/2", 6 }, { 3, "1", -1 }, { 3, "1/3", -1 },
        { 14, "1/64", 0 }, { 14, "1", 6 }, { 14, "0", -1 }, { 14, " 1/4", -1 },
    };
    for (const auto& c : cases)
    {
        // Copies keep working patterns: a control holds its own record.
        const KDParameterDefinition copy = parameterDefinitions[static_cast<std::size_t> (c.index)];
        int found = -1;
        // The first matching pattern wins. regex_search looks anywhere in the text, so patterns
        // have to tie themselves to its start: otherwise the blank in " 1/4" would not keep it
        // from matching.
        for (std::size_t i = 0; i < copy.entryPatterns.size(); ++i)
            if (std::regex_search (c.typed, copy.entryPatterns[i]))
            {
                found = static_cast<int> (i);
                break;
            }
        EXPECT_EQ (found, c.value) << c.index << " \"" << c.typed << "\"";
    }
}

TEST (ParameterTables, OutOfRangeLookupsFailWithTheirTexts)
{
    // Runs a lookup and returns the text of its exception. Only std::out_of_range is caught;
    // anything else escapes and fails the test.
    const auto message = [] (auto&& lookup)
    {
        try
        {
            lookup();
        }
        catch (const std::out_of_range& e)
        {
            // The text is copied into a string because the pointer from what() is valid no longer
            // than the exception.
            return std::string (e.what());
        }
        return std::string ("no exception");
    };

    // Index 34 is the first beyond the array. The other two tables are maps: section ids end at 8,
    // and 1 is a toolbar id that isn't in use although there are 19 buttons. The texts are
    // compared whole, including the two blanks after "map::at:".
    EXPECT_EQ (message ([] { (void) parameterDefinitions.at (34); }), "array::at");
    EXPECT_EQ (message ([] { (void) sectionDefinitions.at (9); }), "map::at:  key not found");
    EXPECT_EQ (message ([] { (void) toolbarButtons.at (1); }), "map::at:  key not found");
}

TEST (ProductTables, Sections)
{
    ASSERT_EQ (sectionDefinitions.size(), 9u);
    // The id is stored twice, as key and in the record, and the two must not drift apart.
    for (const auto& [id, s] : sectionDefinitions)
        EXPECT_EQ (s.id, id);

    const auto& predelay = sectionDefinitions.at (1);
    EXPECT_STREQ (predelay.name, "Predelay");
    EXPECT_TRUE (predelay.hasMeterParameter);
    EXPECT_EQ (predelay.meterParameter, 3);
    EXPECT_FALSE (predelay.meteringLayers);
    // The section takes the area of its note parameter, so moving that control means moving the
    // section as well.
    EXPECT_EQ (predelay.bounds, parameterDefinitions[3].bounds);

    const auto& sidebar = sectionDefinitions.at (2);
    EXPECT_FALSE (sidebar.hasMeterParameter);
    EXPECT_EQ (sidebar.sectionType, 1);
    EXPECT_EQ (sidebar.colour, (KDColour { 1, 1, 1 }));

    // Sections 5 and 6 share one area; the reverb section belongs to no parameter.
    EXPECT_EQ (sectionDefinitions.at (5).bounds, sectionDefinitions.at (6).bounds);
    // hasParameter tells whether the section has a parameter, because index 0 is a valid parameter
    // and can't serve as a mark for none.
    EXPECT_FALSE (sectionDefinitions.at (0).hasParameter);
    EXPECT_TRUE (sectionDefinitions.at (8).inAdvancedPane);
    EXPECT_EQ (sectionDefinitions.at (8).parameter, 30);
}

TEST (ProductTables, ToolbarButtonsLieInsideTheirToolbars)
{
    ASSERT_EQ (toolbarButtons.size(), 19u);
    const auto inside = [] (const KDRect& inner, const KDRect& outer)
    {
        // Touching edges count as inside: a button from x = 10 with width 5 fits a toolbar from 0
        // with width 15, since 15 <= 15.
        return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
               && inner.y + inner.height <= outer.y + outer.height;
    };
    for (const auto& [id, b] : toolbarButtons)
    {
        EXPECT_EQ (b.id, id);
        // Every toolbar value other than main and banner is measured against the sidebar, so a
        // further kind of toolbar needs a branch of its own here.
        if (b.toolbar == kToolbarMain)
            EXPECT_TRUE (inside (b.bounds, editorAreas.mainToolbar)) << id;
        else if (b.toolbar == kToolbarBanner)
            EXPECT_TRUE (inside (b.bounds, editorAreas.banner)) << id;
        else
            EXPECT_TRUE (inside (b.bounds, editorAreas.sidebar)) << id;
    }
    EXPECT_EQ (toolbarButtons.at (9).bounds.y, 347.0f);
    EXPECT_EQ (toolbarButtons.at (7).bounds.width, 276.0f);
}

TEST (ProductTables, HeadsUpRowOffersGatingAndDucking)
{
    EXPECT_EQ (hudTable.bounds, (KDRect { 458, 130, 46, 26 }));
    ASSERT_EQ (hudTable.items.size(), 1u);
    const auto& item = hudTable.items[0];
    EXPECT_FALSE (item.restoresLastValue);
    EXPECT_EQ (item.parameter, 26);
    // Parameter 26, Gate Mode, has two values; the row must offer both, and the fatal check
    // protects the two indexed reads below.
    ASSERT_EQ (item.values.size(), 2u);
    EXPECT_EQ (item.values[0].value, 0.0f);
    EXPECT_STREQ (item.values[0].text, "Gating");
    EXPECT_EQ (item.values[1].value, 1.0f);
    EXPECT_STREQ (item.values[1].text, "Ducking");
}

TEST (ProductTables, LanguagesAndConstants)
{
    EXPECT_EQ (productLanguages.front(), KDJLanguage::English);
    EXPECT_EQ (productLanguages[1], KDJLanguage::Spanish);
    EXPECT_EQ (knownLanguages.size(), 13u);
    EXPECT_EQ (knownLanguages.back(), KDJLanguage::NoLanguage);
    EXPECT_EQ (KDJLanguage::languageCode (KDJLanguage::ChineseSimplified), "zh-Hans");
    EXPECT_EQ (KDJLanguage::languageCode (KDJLanguage::NoLanguage), "none");
    // 13 is one past the last language if they count from 0. NoLanguage has a code of its own, so
    // it is not the same case as a number without a language.
    EXPECT_EQ (KDJLanguage::languageCode (static_cast<KDJLanguage::Language> (13)), "");
    EXPECT_EQ (KDJLanguage::languageName (KDJLanguage::Asemic), "Asemic");

    EXPECT_STREQ (productVersion, "3.15.0");
    EXPECT_STREQ (productName, "Orvalume");
    EXPECT_STREQ (productCode, "OV3X");
    EXPECT_STREQ (productNumber, "0417");
    EXPECT_STREQ (narrowTitles.front(), "Qrv Orvalume 3");
    EXPECT_STREQ (narrowTitles.back(), "O");
    // Going down the list, a title may keep its length but not grow. The loop starts at 1 because
    // each title is compared with the one before it.
    for (std::size_t i = 1; i < narrowTitles.size(); ++i)
        EXPECT_LE (std::strlen (narrowTitles[i]), std::strlen (narrowTitles[i - 1]));
    // The manual's address ends in the first two parts of productVersion, so a change from 3.15 to
    // another minor version has to be made in both.
    EXPECT_EQ (std::string (manualAddress), std::string (productPageAddress) + "/manual/3.15");
    EXPECT_EQ (prereleasePageAddress(), std::string (productPageAddress) + "/prerelease/3X");
    EXPECT_TRUE (std::string (productPageAddress).ends_with (".example/orvalume"));
}
} // namespace parameter_tables_test
} // namespace
