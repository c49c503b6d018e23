/*
 * Checks how the plugin state keeps its settings as attributes of one XML element and reads them
 * back. Setters write text into the element, getters parse it, and loading replaces the whole
 * element and then emits loaded. The number given to the constructor is the parameter count; it
 * sizes the lock list and limits the indices accepted from a MIDI map.
 */
#include "framework/core/XQVPluginState.h"

#include <gtest/gtest.h>

namespace
{
using juce::XQVPluginState;
using Type = juce::XQVMidiMessageType;

TEST (XQVPluginState, AttributesAtConstructionInOrder)
{
    XQVPluginState state (3);
    // The reference is taken once and read again after the setters, so they have to change this
    // same element. The order of attributes is part of what is checked.
    const auto& e = state.getStateElement();
    EXPECT_EQ (e.getTagName(), "PluginState");
    ASSERT_EQ (e.getNumAttributes(), 4);
    EXPECT_EQ (e.getAttributeName (0), "LastPresetRecorded");
    EXPECT_EQ (e.getAttributeValue (0), "");
    EXPECT_EQ (e.getAttributeName (1), "AdvancedPaneIsOpen");
    EXPECT_EQ (e.getAttributeValue (1), "0");
    EXPECT_EQ (e.getAttributeName (2), "InstantiationVersion");
    EXPECT_EQ (e.getAttributeValue (2), "3.13.1");
    EXPECT_EQ (e.getAttributeName (3), "ParameterLockStates");
    EXPECT_EQ (e.getAttributeValue (3), R"({"0":false,"1":false,"2":false})");

    state.setMidiMap ({ { { Type::controller, 1 }, 2 } });
    state.setAdvancedPaneIsOpen (true);
    EXPECT_EQ (e.getAttributeName (4), "MidiMap");
    EXPECT_EQ (e.getAttributeValue (1), "1") << "a set replaces the value in place";
}

TEST (XQVPluginState, LockStatesSortedAsTextAndReadAsFarAsValid)
{
    XQVPluginState state (12);
    // Twelve parameters are the point here: keys are compared as text, so "10" and "11" come
    // before "2". Reading must still put each flag at its numeric index.
    std::vector<bool> locks (12, false);
    locks[1] = locks[10] = true;
    state.setParameterLockStates (locks);
    EXPECT_EQ (state.getAttribute ("ParameterLockStates"),
               R"({"0":false,"1":true,"10":true,"11":false,"2":false,"3":false,"4":false,"5":false,"6":false,"7":false,"8":false,"9":false})");
    EXPECT_EQ (state.getParameterLockStates(), locks);

    struct Case
    {
        const char* text;
        std::vector<bool> expected;
    } cases[] = {
        { "", { false, false, false } },
        { "garbage", { false, false, false } },
        { "[true]", { false, false, false } },
        { R"({"0":true,"1":true,"2":true})", { true, true, true } },
        { R"({"0":true,"2":true})", { true, false, false } },
        { R"({"0":true,"1":1,"2":true})", { true, false, false } },
    };

    for (const auto& c : cases)
    {
        XQVPluginState s (3);
        juce::XmlElement e ("PluginState");
        e.setAttribute ("ParameterLockStates", c.text);
        s.loadFromXml (e);
        EXPECT_EQ (s.getParameterLockStates(), c.expected) << c.text;
    }
}

// Counts loads. Being Trackable ties the connection to the counter's lifetime.
struct LoadCounter : XQVSignals::Trackable
{
    void onLoaded() { ++count; }
    int count = 0;
};

TEST (XQVPluginState, LoadReplacesEverythingAndInvalidatesMidiCache)
{
    XQVPluginState state (20);
    LoadCounter counter;
    state.loaded.connect (&counter, &LoadCounter::onLoaded);
    // Gives the state a map before the load, so an outdated cached map would show up in the
    // comparison below.
    state.setMidiMap ({ { { Type::controller, 1 }, 2 } });

    juce::XmlElement saved ("PluginState");
    saved.setAttribute ("InstantiationVersion", "3.10.0");
    // With 20 parameters the valid indices are 0 to 19, so the first entry is just inside and the
    // one for 25 is dropped.
    saved.setAttribute ("MidiMap", "[[[2,60],19],[[2,61],25]]");
    saved.createNewChildElement ("Extra")->setAttribute ("k", "v");
    state.loadFromXml (saved);

    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (state.getAttribute ("InstantiationVersion"), "3.10.0");
    // The saved element lacks this attribute, so its absence shows that a load replaces and does
    // not merge.
    EXPECT_FALSE (state.getStateElement().hasAttribute ("AdvancedPaneIsOpen"));
    EXPECT_EQ (state.getStateElement().getNumChildElements(), 1);
    EXPECT_EQ (state.getMidiMap(), (juce::MidiMap { { { Type::note, 60 }, 19 } })) << "index 25 names no parameter";

    // Source and target are the same element here, so its content must survive being replaced by
    // itself.
    state.loadFromXml (state.getStateElement());
    EXPECT_EQ (counter.count, 2);
    EXPECT_EQ (state.getAttribute ("InstantiationVersion"), "3.10.0");
}

} // namespace
