/*
 * Tests a plugin state kept as an XML element: setters write text attributes, getters turn them
 * back into lock flags or a MIDI map, and restore() swaps in another element. Writing is checked
 * against exact text, since that text is what gets stored. Reading is fed damaged, huge and deeply
 * nested text to fix how much of it survives. The reading tests use a new state for each text, so
 * no earlier value can leak into the result.
 */
#include "KDJPluginState.h"
#include "NestingLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
namespace plugin_state_test
{
const juce::String version("3.15.0");

// Casts a plain number to the message type, so that the tests can write keys as they appear in the
// stored text, [type, number].
KDJMidiMapKey key(int type, int number)
{
    return {static_cast<KDJMidiMessageType>(type), number};
}

// A state restored from a "PluginState" element carrying the given attributes.
void restoreWith(KDJPluginState& state, const char* attribute, const std::string& text)
{
    // The element carries this one attribute only, so the getter under test has nothing else to
    // draw on.
    juce::XmlElement element(KDJPluginState::tagName);
    element.setAttribute(attribute, juce::String(text));
    state.restore(element);
}

// Makes nesting and length by the thousand without spelling them out; n of 0 gives an empty
// string.
std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(PluginState, ANewStateRecordsItsVersionAndLocksNothing)
{
    KDJPluginState state(version);
    const auto& e = state.getStateElement();
    EXPECT_EQ(e.getTagName(), "PluginState");
    // Attributes keep the order in which they were first set, so these positions pin the order in
    // the written XML as well as the names.
    ASSERT_EQ(e.getNumAttributes(), 3);
    EXPECT_EQ(e.getAttributeName(0), "LastPresetRecorded");
    EXPECT_EQ(e.getAttributeValue(0), "");
    EXPECT_EQ(e.getAttributeName(1), "InstantiationVersion");
    EXPECT_EQ(e.getAttributeValue(1), "3.15.0");
    EXPECT_EQ(e.getAttributeName(2), "ParameterLockStates");
    // The map attribute is absent until a map is set, and a missing attribute must read as an
    // empty map.
    EXPECT_FALSE(e.hasAttribute("MidiMap"));
    const auto locks = state.getParameterLockStates();
    EXPECT_TRUE(std::none_of(locks.begin(), locks.end(), [](bool b) { return b; }));
    EXPECT_TRUE(state.getMidiMap().empty());
}

TEST(PluginState, LockStatesAreWrittenInTextOrderOfTheirIndices)
{
    KDJPluginState state(version);
    KDJPluginState::LockStates locks {};
    locks[2] = true;
    locks[10] = true;
    state.setParameterLockStates(locks);

    // Sorting as text puts 10 to 19 between 1 and 2. The two locked indices are 2 and 10 because
    // their text order is the reverse of their number order, so a writer that counted upwards
    // would fail.
    std::vector<std::string> names;
    for (int i = 0; i < 34; ++i)
        names.push_back(std::to_string(i));
    std::sort(names.begin(), names.end());
    std::string expected = "{";
    for (const auto& name : names)
        expected += "\"" + name + "\":" + (name == "2" || name == "10" ? "true" : "false") + ",";
    // Turns the comma after the last member into the closing brace.
    expected.back() = '}';
    EXPECT_EQ(state.getStateElement().getStringAttribute("ParameterLockStates").toStdString(), expected);
    EXPECT_EQ(state.getParameterLockStates(), locks);
}

TEST(PluginState, LockStatesReadBackWhatTheTextHoldsUpToItsFirstFault)
{
    KDJPluginState::LockStates firstFive {};
    std::fill(firstFive.begin(), firstFive.begin() + 5, true);
    KDJPluginState::LockStates none {};
    KDJPluginState::LockStates firstTwo {};
    firstTwo[0] = firstTwo[1] = true;

    struct Case
    {
        const char* name;
        std::string text;
        KDJPluginState::LockStates expected;
    };
    // Members are read as 0, 1, 2 and so on until one is missing or not a boolean. With 5 missing,
    // 0 to 4 stay locked and 6 and 7 are ignored. Text that does not parse gives nothing, even
    // when good members come before the break. In the two limit rows the outer object uses one
    // level, so maximumDepth - 1 nested ones just fit and one more rejects the whole text.
    const std::vector<Case> cases {
        {"member 5 missing", R"({"0":true,"1":true,"2":true,"3":true,"4":true,"6":true,"7":true})", firstFive},
        {"member 2 not a boolean", R"({"0":true,"1":true,"2":1,"3":true})", firstTwo},
        {"invalid JSON", "{\"0\":tru", none},
        {"truncated", R"({"0":true,"1":true,"2":)", none},
        {"an array", "[true,true]", none},
        {"a number", "1e999999", none},
        {"empty", "", none},
        {"deeply nested", repeated("[", 100000), none},
        {"huge object", std::string("{") + repeated("\"x\":[1,2,3],", 100000) + "\"0\":true,\"1\":true}", firstTwo},
        {"a member nested to the limit",
         R"({"0":true,"1":true,"x":)" + repeated("{\"y\":", orv::nesting::maximumDepth - 1) + "0"
             + repeated("}", orv::nesting::maximumDepth - 1) + "}",
         firstTwo},
        {"a member nested one past the limit",
         R"({"0":true,"1":true,"x":)" + repeated("{\"y\":", orv::nesting::maximumDepth) + "0"
             + repeated("}", orv::nesting::maximumDepth) + "}",
         none},
    };
    for (const auto& c : cases)
    {
        KDJPluginState state(version);
        restoreWith(state, "ParameterLockStates", c.text);
        EXPECT_EQ(state.getParameterLockStates(), c.expected) << c.name;
    }
}

TEST(PluginState, MidiMapIsWrittenAsTypeNumberIndexTriplesInMapOrder)
{
    KDJPluginState state(version);
    // The entries are listed with type 2 first, yet the text starts with type 1: the order comes
    // from the map's keys and not from insertion.
    const KDJMidiMap map {{key(2, 60), 0}, {key(1, 7), 16}};
    state.setMidiMap(map);
    EXPECT_EQ(state.getStateElement().getStringAttribute("MidiMap"), "[[[1,7],16],[[2,60],0]]");
    EXPECT_EQ(state.getMidiMap(), map);

    // Read back from the text, not the cache.
    KDJPluginState restored(version);
        restoreWith(restored, "MidiMap", "[[[1,7],16],[[2,60],0]]");
    EXPECT_EQ(restored.getMidiMap(), map);
}

TEST(PluginState, MidiMapReadsEntriesUpToTheFirstMalformedOne)
{
    struct Case
    {
        const char* name;
        std::string text;
        KDJMidiMap expected;
    };
    // Bad entries come in two kinds. One of the wrong shape or type ends the reading and keeps
    // what came before, so the string in the middle also costs the valid entry after it. One with
    // a number out of range is only skipped, so index 34 is left out while the entries after it
    // are read. Fractions are cut towards zero before the range check, which is why -0.5 counts as
    // index 0 while -1 is refused. A key number of -1 is valid.
    const std::vector<Case> cases {
        {"string in the middle", R"([[[1,7],16],"x",[[2,60],0]])", {{key(1, 7), 16}}},
        {"index 34 left out", "[[[1,7],34],[[2,60],0],[[1,8],33]]", {{key(2, 60), 0}, {key(1, 8), 33}}},
        {"later entry replaces", "[[[1,7],16],[[1,7],3]]", {{key(1, 7), 3}}},
        {"fractions cut off", "[[[1,7.9],16.7],[[0,-1],-0.5]]", {{key(1, 7), 16}, {key(0, -1), 0}}},
        {"extra elements ignored", R"([[[1,7,9],16,"x"]])", {{key(1, 7), 16}}},
        {"key not numbers", R"([[[1,7],1],[["1",7],16],[[2,3],4]])", {{key(1, 7), 1}}},
        {"key too short", "[[[1,7],1],[[1],16]]", {{key(1, 7), 1}}},
        {"index missing", "[[[1,7],1],[[1,8]]]", {{key(1, 7), 1}}},
        {"index not a number", "[[[1,7],1],[[1,8],true]]", {{key(1, 7), 1}}},
        {"out-of-range numbers skipped",
         "[[[1,1e300],5],[[1e20,1],5],[[1,2],-1],[[1,2],1e30],[[1,-9223372036854775808],5],"
         "[[1,18446744073709551615],5],[[1,2147483648],5],[[0,-1],4]]",
         {{key(0, -1), 4}}},
        {"invalid JSON", "[[[1,7],16", {}},
        {"not an array", R"({"a":[[1,7],16]})", {}},
        {"a scalar", "42", {}},
        {"empty", "", {}},
        {"deeply nested", repeated("[", 100000) + repeated("]", 100000), {}},
        {"deeply nested, truncated", repeated("[", 100000), {}},
        // The map and an entry take two levels; the extra element takes the rest.
        {"extra element nested to the limit",
         "[[[1,7],16," + repeated("[", orv::nesting::maximumDepth - 2) + repeated("]", orv::nesting::maximumDepth - 2) + "]]",
         {{key(1, 7), 16}}},
        {"extra element nested one past the limit",
         "[[[1,7],16," + repeated("[", orv::nesting::maximumDepth - 1) + repeated("]", orv::nesting::maximumDepth - 1) + "]]",
         {}},
    };
    for (const auto& c : cases)
    {
        KDJPluginState state(version);
        restoreWith(state, "MidiMap", c.text);
        EXPECT_EQ(state.getMidiMap(), c.expected) << c.name;
    }
}

TEST(PluginState, AHugeMidiMapKeepsItsValidEntries)
{
    std::string text = "[";
    // The indices cycle through 0 to 39, so in each group of 40 entries the last six, 34 to 39,
    // are out of range.
    for (int n = 0; n < 100000; ++n)
        text += "[[1," + std::to_string(n) + "]," + std::to_string(n % 40) + "],";
    text.back() = ']';
    KDJPluginState state(version);
        restoreWith(state, "MidiMap", text);
    const auto map = state.getMidiMap();
    // 100000 entries make 2500 full groups with 34 valid entries each, so 85000 remain. Entry 99
    // has index 99 % 40 = 19.
    EXPECT_EQ(map.size(), 100000u / 40u * 34u);
    EXPECT_EQ(map.at(key(1, 99)), 19u);
}

TEST(PluginState, RestoreReplacesTheStateDropsTheCachedMapAndAnnounces)
{
    // Counts how often the state announces a restore. It derives from Trackable so that the signal
    // can drop the connection when the listener goes.
    struct Listener : KDJSignals::Trackable
    {
        void restored() { ++count; }
        int count = 0;
    } listener;

    KDJPluginState state(version);
    state.stateRestored.connect(&Listener::restored, &listener);
    // Fills the cached map first. If restore() left the cache in place, the old entry for key 1, 7
    // would still be returned below.
    state.setMidiMap({{key(1, 7), 16}});

    juce::XmlElement older(KDJPluginState::tagName);
    older.setAttribute("MidiMap", "[[[2,60],0]]");
    older.setAttribute("InstantiationVersion", "");
    state.restore(older);
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(state.getMidiMap(), (KDJMidiMap {{key(2, 60), 0}}));
    // The version after this restore is 3.6.4 and not the 3.15.0 given to the constructor, so a
    // restored state does not pass for one made by the running version.
    EXPECT_EQ(state.getStateElement().getStringAttribute("InstantiationVersion"), "3.6.4");
    // The constructor wrote this attribute and the restored element lacks it. Its absence shows
    // that restoring replaces the element and does not merge into it.
    EXPECT_FALSE(state.getStateElement().hasAttribute("ParameterLockStates"));

    juce::XmlElement newer(KDJPluginState::tagName);
    newer.setAttribute("InstantiationVersion", "3.14.1");
    state.restore(newer);
    EXPECT_EQ(listener.count, 2);
    EXPECT_EQ(state.getStateElement().getStringAttribute("InstantiationVersion"), "3.14.1");
    // The map read after the first restore was cached again, so the second one must drop it too.
    EXPECT_TRUE(state.getMidiMap().empty());
}

TEST(PluginState, PaneAndPresetAttributes)
{
    KDJPluginState state(version);
    state.setAdvancedPaneOpen(true);
    state.setLastPresetRecorded("0b6f-uuid");
    // A reference to the live element, so the checks after the later setter call see its changes
    // without fetching it again.
    const auto& e = state.getStateElement();
    EXPECT_EQ(e.getStringAttribute("AdvancedPaneOpen"), "1");
    // The same flag is written under two names, and both must follow each change, or readers of
    // the two attributes would disagree.
    EXPECT_EQ(e.getStringAttribute("AdvancedPaneIsOpen"), "1");
    // The preset attribute has existed since construction, so setting it changes the value in
    // place and it stays first.
    EXPECT_EQ(e.getAttributeValue(0), "0b6f-uuid");
    state.setAdvancedPaneOpen(false);
    EXPECT_EQ(e.getStringAttribute("AdvancedPaneOpen"), "0");
    EXPECT_EQ(e.getStringAttribute("AdvancedPaneIsOpen"), "0");
    // Three attributes from construction plus the two pane ones; setting a value again adds none.
    EXPECT_EQ(e.getNumAttributes(), 5);
}
} // namespace plugin_state_test
} // namespace
