// What a host reads of each product's parameters through the built VST3 bundle: the value
// it set comes back as it set it, also after the state was saved and restored; the values
// the plug-in changes by itself (a link's followers, what a bus layout forces, writes it
// refuses) reach the host, so that the host's view and the plug-in's agree after every
// change and after save, restore and save.

#include "BundleLoader.h"
#include "framework/core/MessagePump.h"
#include "framework/core/XQVProduct.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveParameters.h"
#include "plugins/rsqa-soft-ruve/RSQASoftRuveProduct.h"
#include "plugins/rsqa/RSQAParameters.h"
#include "plugins/rsqa/RSQAProduct.h"
#include "plugins/tk27/TK27Parameters.h"
#include "plugins/tk27/TK27Product.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using corvane::test::byHostNumber;

struct HostedBundle
{
    const char* name;
    const char* bundle;
    const juce::XQVProduct& (*product)();
};

const HostedBundle bundles[] = {
    { "TK27", CORVANE_TK27_VST3, &tk27::product },
    { "RSQA", CORVANE_RSQA_VST3, &rsqa::product },
    { "RSQASoftRuve", CORVANE_RSQA_SOFT_RUVE_VST3, &rsqasoftruve::product },
};

void PrintTo (const HostedBundle& b, std::ostream* os) { *os << b.name; }

/** A parameter index's VST3 id. */
int hostNumberOf (const juce::XQVProduct& product, unsigned index)
{
    const auto& order = product.hostParameterOrder;
    if (order.empty())
        return (int) index;
    return (int) (std::find (order.begin(), order.end(), (int32_t) index) - order.begin());
}

/** The product's input buses (the sidechain too, where there is one) of one channel set,
    its output of another. */
juce::AudioProcessor::BusesLayout busesOf (const juce::AudioPluginInstance& instance, const juce::AudioChannelSet& in,
                                           const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    for (int i = 0; i < instance.getBusCount (true); ++i)
        layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

/** One instance of a bundle, its parameters by index as the host has them.

    The plug-in tells the host from its message thread. Without an open editor that is a
    thread of the plug-in's own, and this host queues what it is told from there and hands
    it on later, after any write of its own made meanwhile: an old value can then land on
    a newer one. With the editor open, the plug-in's messages run in the host's loop, as
    in a host that gives its plug-ins its run loop. */
struct Hosted
{
    Hosted (const HostedBundle& b, bool withEditor = true)
        : product (b.product()), instance (corvane::test::loadVST3Bundle (b.bundle, 48000.0, 512))
    {
        if (instance == nullptr)
            return;
        for (unsigned i = 0; i < product.numParameters(); ++i)
            params.push_back (byHostNumber (*instance, hostNumberOf (product, i)));
        if (withEditor && std::getenv ("DISPLAY") != nullptr && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            corvane::test::ignoreXErrors();
            editor.reset (instance->createEditorIfNeeded());
            if (editor != nullptr)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
        }
    }

    ~Hosted()
    {
        if (editor != nullptr && instance != nullptr)
            instance->editorBeingDeleted (editor.get());
        editor.reset();
    }

    bool hasEditor() const { return editor != nullptr; }

    /** Prepared for the layout; false when the product does not take it. */
    bool prepare (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        instance->releaseResources();
        if (! instance->setBusesLayout (busesOf (*instance, in, out)))
            return false;
        instance->setRateAndBufferSizeDetails (48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        return true;
    }

    void set (unsigned index, float normalised) { params[index]->setValueNotifyingHost (normalised); }
    void setPlain (unsigned index, float plain) { set (index, product.toNormalised (index, plain)); }

    std::vector<float> hostView() const
    {
        std::vector<float> values;
        for (auto* p : params)
            values.push_back (p->getValue());
        return values;
    }

    /** What the plug-in holds, as its chunk carries it. */
    std::vector<float> pluginView() const
    {
        std::vector<float> values;
        const auto chunk = corvane::test::ourChunk (*instance);
        for (unsigned i = 0; i < product.numParameters(); ++i)
            values.push_back (chunk != nullptr ? (float) chunk->getDoubleAttribute ("_" + juce::String (i), -1.0) : -1.0f);
        return values;
    }

    /** Waits (the plug-in tells the host from its message thread) until the two views
        agree on two looks in a row; true when they do. Reading the plug-in's view hands
        the host's queued writes on, and this host queues what a plug-in tells it from
        another thread: the second look takes what came in just as the first agreed. */
    bool viewsAgree (std::chrono::milliseconds patience = 10000ms) const
    {
        int agreeing = 0;
        return corvane::test::pumpMessagesUntil ([this, &agreeing]
        {
            agreeing = hostView() == pluginView() ? agreeing + 1 : 0;
            return agreeing >= 2;
        }, patience);
    }

    /** Where the views differ, for a failure message. */
    std::string differences() const
    {
        const auto host = hostView(), plugin = pluginView();
        std::string text;
        for (unsigned i = 0; i < host.size(); ++i)
            if (host[i] != plugin[i])
                text += std::string (product.definition (i).identifier) + ": host " + std::to_string (host[i]) + ", plug-in "
                        + std::to_string (plugin[i]) + "; ";
        return text;
    }

    juce::MemoryBlock save() const
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state;
    }

    void restore (const juce::MemoryBlock& state) { instance->setStateInformation (state.getData(), (int) state.getSize()); }

    const juce::XQVProduct& product;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<juce::AudioProcessorParameter*> params;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

#define SKIP_WITHOUT_EDITOR(h) \
    if (! (h).hasEditor()) \
        GTEST_SKIP() << "the host's view is checked with the plug-in's editor open: run under xvfb-run"

/** Save, restore into the same instance and save again: the same values, and views that
    agree. */
void expectSaveRestoreSaveKeepsTheViews (Hosted& h)
{
    const auto first = h.save();
    const auto plugin = h.pluginView();
    for (unsigned i = 0; i < h.params.size(); ++i)
        h.set (i, 1.0f - h.params[i]->getValue());
    // As a host does, the state is loaded once the plug-in has answered the writes.
    EXPECT_TRUE (h.viewsAgree()) << h.differences();
    h.restore (first);
    EXPECT_TRUE (h.viewsAgree()) << h.differences();
    EXPECT_EQ (h.pluginView(), plugin);
    EXPECT_EQ (h.save(), first);
}

class HostView : public ::testing::TestWithParam<HostedBundle>
{
};

TEST_P (HostView, ASavedStateRestoresTheValuesTheHostSet)
{
    Hosted h (GetParam());
    ASSERT_NE (h.instance, nullptr);
    // Without an editor the link switches stay off: then the plug-in changes nothing by
    // itself, and nothing races with the host's writes.
    const auto keepOff = [&h] (unsigned i) { return ! h.hasEditor() && ! h.product.definition (i).linkTargetsBySource.empty(); };
    const auto setAll = [&] (juce::Random& random)
    {
        for (unsigned i = 0; i < h.params.size(); ++i)
            h.set (i, keepOff (i) ? 0.0f : random.nextFloat());
    };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        // Every value off its steps, link switches too; a parameter that refuses its
        // value (a linked follower) tells the host what it holds.
        juce::Random random (round + 11);
        setAll (random);
        ASSERT_TRUE (h.viewsAgree()) << h.differences();
        const auto seen = h.hostView();

        const auto state = h.save();
        setAll (random);
        ASSERT_TRUE (h.viewsAgree()) << h.differences();
        h.restore (state);

        const auto restored = h.hostView();
        for (unsigned i = 0; i < h.params.size(); ++i)
        {
            EXPECT_EQ (restored[i], seen[i]) << h.product.definition (i).identifier;
            EXPECT_TRUE (restored[i] >= 0.0f && restored[i] <= 1.0f) << h.product.definition (i).identifier;
        }
        // The restored values go into the next save unchanged.
        EXPECT_EQ (h.save(), state);
    }
}

TEST_P (HostView, LinkedFollowersReachTheHost)
{
    Hosted h (GetParam());
    ASSERT_NE (h.instance, nullptr);
    SKIP_WITHOUT_EDITOR (h);
    ASSERT_TRUE (h.prepare (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    ASSERT_TRUE (h.viewsAgree()) << h.differences();

    int switches = 0;
    juce::Random random (3);
    for (unsigned s = 0; s < h.product.numParameters(); ++s)
    {
        const auto& links = h.product.definition (s).linkTargetsBySource;
        if (links.empty())
            continue;
        ++switches;
        SCOPED_TRACE (h.product.definition (s).identifier);

        // Link on: every follower moves with its master, the host sees it move.
        h.set (s, 1.0f);
        for (int k = 0; k < 3; ++k)
            for (const auto& [master, followers] : links)
            {
                h.set ((unsigned) master, random.nextFloat());
                ASSERT_TRUE (h.viewsAgree()) << h.differences();
            }
        // A follower's own write is refused while linked; the host is told back.
        for (const auto& [master, followers] : links)
            for (const auto f : followers)
                h.set ((unsigned) f, random.nextFloat());
        ASSERT_TRUE (h.viewsAgree()) << h.differences();
        expectSaveRestoreSaveKeepsTheViews (h);

        // Link off: the followers are their own.
        h.set (s, 0.0f);
        for (const auto& [master, followers] : links)
            for (const auto f : followers)
                h.set ((unsigned) f, random.nextFloat());
        ASSERT_TRUE (h.viewsAgree()) << h.differences();
        expectSaveRestoreSaveKeepsTheViews (h);

        // Link on again: they jump to their masters.
        h.set (s, 1.0f);
        ASSERT_TRUE (h.viewsAgree()) << h.differences();
        expectSaveRestoreSaveKeepsTheViews (h);
    }
    EXPECT_GT (switches, 0);
}

TEST_P (HostView, ValuesALayoutForcesReachTheHost)
{
    Hosted h (GetParam());
    ASSERT_NE (h.instance, nullptr);
    SKIP_WITHOUT_EDITOR (h);
    juce::Random random (9);
    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> layouts[] = { { Set::stereo(), Set::stereo() }, { Set::create5point1(), Set::create5point1() },
                                            { Set::mono(), Set::stereo() }, { Set::mono(), Set::mono() }, { Set::stereo(), Set::stereo() } };
    int prepared = 0;
    for (const auto& [in, out] : layouts)
    {
        SCOPED_TRACE (in.getDescription() + " to " + out.getDescription());
        for (unsigned i = 0; i < h.params.size(); ++i)
            h.set (i, random.nextFloat());
        if (! h.prepare (in, out))
            continue;
        ++prepared;
        ASSERT_TRUE (h.viewsAgree()) << h.differences();

        // What the host then writes to a forced parameter is refused and told back.
        for (unsigned i = 0; i < h.params.size(); ++i)
            h.set (i, random.nextFloat());
        ASSERT_TRUE (h.viewsAgree()) << h.differences();
        expectSaveRestoreSaveKeepsTheViews (h);
    }
    EXPECT_GE (prepared, 2);
}

INSTANTIATE_TEST_SUITE_P (Products, HostView, ::testing::ValuesIn (bundles),
                          [] (const ::testing::TestParamInfo<HostedBundle>& info) { return std::string (info.param.name); });

TEST (HostViewTK27, LineBsInputModeSurvivesSaveRestoreAndSaveWithPanLinkOff)
{
    for (const float mode : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (mode);
        Hosted first (bundles[0]);
        ASSERT_NE (first.instance, nullptr);
        SKIP_WITHOUT_EDITOR (first);
        first.set (tk27::PanLinkAB, 0.0f);
        first.set (tk27::AInputMode, 0.0f);
        first.set (tk27::BInputMode, mode);
        ASSERT_TRUE (first.viewsAgree()) << first.differences();
        const auto state = first.save();
        ASSERT_EQ (first.pluginView()[tk27::BInputMode], mode);

        Hosted fresh (bundles[0]);
        ASSERT_NE (fresh.instance, nullptr);
        SKIP_WITHOUT_EDITOR (fresh);
        fresh.restore (state);
        EXPECT_TRUE (fresh.viewsAgree()) << fresh.differences();
        EXPECT_EQ (fresh.hostView()[tk27::BInputMode], mode);
        EXPECT_EQ (fresh.save(), state);
        ASSERT_TRUE (fresh.prepare (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        EXPECT_EQ (fresh.pluginView()[tk27::BInputMode], mode);
    }

    // Set while linked (refused), then the link off: the host sees what line B keeps.
    Hosted h (bundles[0]);
    ASSERT_NE (h.instance, nullptr);
    SKIP_WITHOUT_EDITOR (h);
    h.set (tk27::PanLinkAB, 1.0f);
    h.set (tk27::BInputMode, 1.0f);
    h.set (tk27::PanLinkAB, 0.0f);
    EXPECT_TRUE (h.viewsAgree()) << h.differences();
    expectSaveRestoreSaveKeepsTheViews (h);
}

TEST (HostViewRSQA, ATrimAtMuteReadsWithinTheNormalisedRange)
{
    struct Case
    {
        const HostedBundle& bundle;
        unsigned index;
    };
    const Case cases[] = { { bundles[1], rsqa::SidechainTrim }, { bundles[2], rsqasoftruve::EmphasisTrim } };
    for (const auto& c : cases)
    {
        Hosted h (c.bundle, false);
        ASSERT_NE (h.instance, nullptr);
        SCOPED_TRACE (h.product.definition (c.index).identifier);
        const auto bottom = h.product.parameterMinimum (c.index);
        ASSERT_LT (h.product.toNormalised (c.index, bottom), 0.0f) << "the curve's bottom end no longer lies below 0";
        h.setPlain (c.index, bottom);
        h.restore (h.save());
        EXPECT_EQ (h.params[c.index]->getValue(), 0.0f);
        EXPECT_EQ (h.pluginView()[c.index], 0.0f);
    }
}
} // namespace
