/*
 * Plays a fixed list of changes on one small widget tree and checks, frame by frame, which
 * painters ran. For each step the runner applies the change, takes a snapshot, lets the step edit
 * it, hands it to a callback that draws it, then compares painter counts and runs the step's own
 * check. The callback supplies the drawing path and fills the observation; the probe answers what
 * that path keeps for a node. One tree lives through the whole script, so steps build on those
 * before them and moving one can change what later ones must expect.
 */
#pragma once

#include "UiTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A small component tree changed frame by frame, with what each frame must repaint. The GL and the
// software passes run the same script: they must make the same repaint decisions.
namespace uitest
{
using Scaffold = juce::KDJSkiaComponent::Scaffold;

// Physical pixels per point and the window-size scale: positions land on quarter pixels and content is
// drawn at 1.5.
constexpr float scriptRenderingScale = 1.25f;
constexpr float scriptUiScale = 1.2f;

struct ScriptTree
{
    // Declared first so that it is destroyed last: f, e, d and the others go while their parents
    // still exist, and a JUCE component takes itself out of its parent on destruction.
    juce::Component root;
    Widget a;
    juce::Component holder;
    Widget c;
    Widget d;
    Widget e;
    // Null until the step that adds it under d; widgets() leaves it out until then.
    std::unique_ptr<Widget> f;

    ScriptTree()
    {
        root.setSize(200, 120);
        a.setBounds(10, 10, 40, 30);
        holder.setBounds(60, 10, 80, 60);
        c.setBounds(5, 5, 30, 20);
        d.setBounds(10, 60, 60, 40);
        e.setBounds(5, 5, 20, 10);
        root.addAndMakeVisible(a);
        root.addAndMakeVisible(holder);
        holder.addAndMakeVisible(c);
        root.addAndMakeVisible(d);
        d.addAndMakeVisible(e);
    }

    // A name in ScriptStep::painted counts only if it appears here, so a widget added to the tree
    // needs an entry to have its painter checked.
    std::vector<std::pair<std::string, Widget*>> widgets()
    {
        std::vector<std::pair<std::string, Widget*>> all {{"a", &a}, {"c", &c}, {"d", &d}, {"e", &e}};
        if (f != nullptr)
            all.emplace_back("f", f.get());
        return all;
    }
};

// What a path can tell about a node after a frame.
class PathProbe
{
public:
    virtual ~PathProbe() = default;
    virtual bool isGL() const = 0;
    // Pixel size of the node's content (texture or surface); (0, 0) when it has none.
    virtual std::pair<int, int> contentSize(Scaffold&) = 0;
    // Asked on both paths where the answer must be false, but only on GL where it must be true.
    virtual bool hasTarget(Scaffold&) = 0;
};

struct FrameObservation
{
    // Each Scaffold's changed flag right after markRenderNodesChanged.
    std::map<const Scaffold*, bool> changedAfterMark;
    // GL calls made by the texture pass (GL path only).
    std::uint64_t renderGLCalls = 0;
};

struct ScriptStep
{
    const char* name;
    // Runs before the snapshot is taken, so the same step's frame already shows the change.
    std::function<void(ScriptTree&)> change;
    // Widgets whose painter must run in this frame, none other.
    std::vector<std::string> painted;
    // Runs after the frame is drawn and the painters are counted. It may stay empty, as may
    // editSnapshot: the runner tests both before calling.
    std::function<void(ScriptTree&, PathProbe&, const FrameObservation&)> check = {};
    // Edits the snapshot before it is drawn: what no component tree can produce, such as an empty node.
    std::function<void(ScriptTree&, juce::KDJRenderSnapshot&)> editSnapshot = {};
};

inline std::pair<int, int> expectedContent(int width, int height)
{
    // The product is taken in float on purpose of exactness: there it rounds to 1.5, while in
    // double 1.2f leaves a tiny excess, and 40 points would give 61.0000024, which ceil turns into
    // 62 instead of 61.
    const auto scale = static_cast<double>(scriptRenderingScale * scriptUiScale);
    return {static_cast<int>(std::ceil(width * scale + 1.0)), static_cast<int>(std::ceil(height * scale + 1.0))};
}

// Searches depth first, a node before its children, and returns null when the scaffold has no
// node. The pointer aims into the given vectors, so it lasts only until they change.
inline juce::KDJRenderNode* findNode(std::vector<juce::KDJRenderNode>& nodes, const Scaffold* scaffold)
{
    for (auto& node : nodes)
    {
        if (node.scaffold.get() == scaffold)
            return &node;
        if (auto* found = findNode(node.children, scaffold))
            return found;
    }
    return nullptr;
}

// A move alone repaints nothing; the repaint comes on the second still frame after it. Move,
// still, still therefore paints on the third frame, and a new move before that starts the count
// again.
inline std::vector<ScriptStep> renderScript()
{
    const auto still = [](ScriptTree&) {};
    return {
        {"first frame paints everything", still, {"a", "c", "d", "e"},
         [](ScriptTree& t, PathProbe& p, const FrameObservation&) {
             // 40 * 1.5 + 1 = 61 and 30 * 1.5 + 1 = 46.
             EXPECT_EQ(p.contentSize(*t.a.getScaffold()), expectedContent(40, 30));
             EXPECT_EQ(p.contentSize(*t.e.getScaffold()), expectedContent(20, 10));
         }},
        {"an idle frame paints nothing", still, {}},
        {"a resize remakes the content one pixel larger and repaints it at once",
         [](ScriptTree& t) { t.a.setSize(41, 30); }, {"a"},
         [](ScriptTree& t, PathProbe& p, const FrameObservation&) {
             // 41 * 1.5 + 1 = 62.5, rounded up to 63, where the width was 61 before.
             EXPECT_EQ(p.contentSize(*t.a.getScaffold()), expectedContent(41, 30));
         }},
        {"a move only moves the content", [](ScriptTree& t) { t.a.setTopLeftPosition(11, 10); }, {}},
        {"still once", still, {}},
        {"still twice: repainted on the third frame counting the move", still, {"a"}},
        {"settled: nothing more", still, {}},
        {"another move", [](ScriptTree& t) { t.a.setTopLeftPosition(13, 10); }, {}},
        {"still once after it", still, {}},
        {"a move before settling restarts the count", [](ScriptTree& t) { t.a.setTopLeftPosition(14, 11); }, {}},
        {"still once after the restart", still, {}},
        {"still twice after the restart", still, {"a"}},
        {"half opacity: repainted, with a target from this frame", [](ScriptTree& t) { t.a.setAlpha(0.5f); },
         {"a"},
         [](ScriptTree& t, PathProbe& p, const FrameObservation&) {
             if (p.isGL())
             {
                 EXPECT_TRUE(p.hasTarget(*t.a.getScaffold()));
             }
         }},
        {"opacity exactly 1 again drops the target", [](ScriptTree& t) { t.a.setAlpha(1.0f); }, {"a"},
         [](ScriptTree& t, PathProbe& p, const FrameObservation&) { EXPECT_FALSE(p.hasTarget(*t.a.getScaffold())); }},
        {"e fades", [](ScriptTree& t) { t.e.setAlpha(0.75f); }, {"e"},
         [](ScriptTree& t, PathProbe& p, const FrameObservation&) {
             if (p.isGL())
             {
                 EXPECT_TRUE(p.hasTarget(*t.e.getScaffold()));
             }
         }},
        {"e reported with an empty size loses content, surface and target", still, {},
         [](ScriptTree& t, PathProbe& p, const FrameObservation&) {
             auto& e = *t.e.getScaffold();
             EXPECT_EQ(p.contentSize(e), std::make_pair(0, 0));
             EXPECT_EQ(e.surface, nullptr);
             EXPECT_FALSE(p.hasTarget(e));
         },
         [](ScriptTree& t, juce::KDJRenderSnapshot& s) {
             // Only the snapshot is edited; the component keeps its 20 by 10 size, so the next
             // snapshot brings the node back without any change to the tree.
             findNode(s.nodes, t.e.getScaffold().get())->bounds.setWidth(0);
         }},
        {"e with a size again gets all of it back", still, {"e"},
         [](ScriptTree& t, PathProbe& p, const FrameObservation&) {
             auto& e = *t.e.getScaffold();
             EXPECT_EQ(p.contentSize(e), expectedContent(20, 10));
             EXPECT_NE(e.surface, nullptr);
             if (p.isGL())
             {
                 EXPECT_TRUE(p.hasTarget(e));
             }
         }},
        {"an idle frame with a translucent node paints nothing", still, {},
         [](ScriptTree& t, PathProbe&, const FrameObservation& seen) {
             EXPECT_FALSE(seen.changedAfterMark.at(t.d.getScaffold().get()));
         }},
        {"a child added under d marks d changed",
         [](ScriptTree& t) {
             t.f = std::make_unique<Widget>(0xFF00FF00u);
             t.f->setBounds(30, 20, 10, 10);
             t.d.addAndMakeVisible(*t.f);
         },
         {"f"},
         [](ScriptTree& t, PathProbe&, const FrameObservation& seen) {
             // The new child must mark its parent changed, yet d is not in the painted list:
             // changed does not mean that the node's own painter runs again.
             EXPECT_TRUE(seen.changedAfterMark.at(t.d.getScaffold().get()));
             EXPECT_FALSE(seen.changedAfterMark.at(t.a.getScaffold().get()));
         }},
    };
}

// Runs the script; frame draws one snapshot on the path under test and fills the observation.
inline void runRenderScript(PathProbe& probe,
                            const std::function<void(juce::KDJRenderSnapshot&, FrameObservation&)>& frame)
{
    ScriptTree tree;
    for (const auto& step : renderScript())
    {
        SCOPED_TRACE(step.name);
        step.change(tree);
        // Counted after the change, so that a widget made by this very step, such as f, is already
        // listed with its count of 0.
        std::map<std::string, int> before;
        for (auto& [name, widget] : tree.widgets())
            before[name] = widget->painter->calls;

        auto snapshot = takeSnapshot(tree.root);
        if (step.editSnapshot)
            step.editSnapshot(tree, snapshot);
        FrameObservation observation;
        frame(snapshot, observation);

        for (auto& [name, widget] : tree.widgets())
        {
            const bool expected = std::find(step.painted.begin(), step.painted.end(), name) != step.painted.end();
            // Exactly one call is expected, so a painter run twice in one frame fails just as one
            // that was skipped.
            EXPECT_EQ(widget->painter->calls - before[name], expected ? 1 : 0) << "painter of " << name;
        }
        // Nothing to repaint: no texture made, nothing uploaded, not a single GL call.
        if (probe.isGL() && step.painted.empty())
        {
            // This also covers the step that empties e: dropping its content must cost no GL call
            // in the render pass.
            EXPECT_EQ(observation.renderGLCalls, 0u);
        }
        if (step.check)
            step.check(tree, probe, observation);
    }
}

// Call it between marking and rendering, since the map stands for the flags as marking left them.
// Steps read it with at(), which throws for a scaffold that was not recorded, so both paths have
// to fill it.
inline void recordChanged(const std::vector<juce::KDJRenderNode>& nodes, FrameObservation& observation)
{
    for (const auto& node : nodes)
    {
        observation.changedAfterMark[node.scaffold.get()] = node.scaffold->changed;
        recordChanged(node.children, observation);
    }
}
} // namespace uitest
