/*
 * Checks how a component tree becomes render nodes and how the software pass draws them. A
 * snapshot lists the visible components that can be drawn, nested by parent, and each node refers
 * to its component's scaffold, where the pass keeps the drawn surface. Rendering fills those
 * surfaces and compositing then lays them into a frame, so the tests look at both the scaffolds
 * and the frame's pixels.
 */
#include "RenderScript.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
namespace render_node_test
{
using namespace juce;

// Finds a component's node by the identity of its scaffold. Only the given level is searched, so
// nested components need their parent's children passed in. The result points into the vector and
// is valid only as long as that is; it is null when there is no match. A component that isn't a
// KDJSkiaComponent makes the cast throw.
const KDJRenderNode* nodeOf(const std::vector<KDJRenderNode>& nodes, const Component& component)
{
    const auto* scaffold = dynamic_cast<const KDJSkiaComponent&>(component).getScaffold().get();
    for (const auto& node : nodes)
        if (node.scaffold.get() == scaffold)
            return &node;
    return nullptr;
}

TEST(RenderNodes, CollectsVisibleDrawnComponentsWithTheirClips)
{
    Component root;
    root.setSize(200, 100);
    uitest::Widget a;
    a.setBounds(10, 10, 40, 30);
    // A plain component between drawn ones adds no node, and its transform moves what is inside it.
    Component holder;
    holder.setBounds(60, 10, 80, 60);
    // The fractions show that the offset isn't rounded: c ends up at 60 + 0.5 + 5 = 65.5 and 10 +
    // 0.25 + 5 = 15.25.
    holder.setTransform(AffineTransform::translation(0.5f, 0.25f));
    uitest::Widget c;
    c.setBounds(5, 5, 30, 20);
    uitest::Widget d;
    d.setBounds(0, 50, 60, 40);
    uitest::Widget partlyOut, fullyOut, insideFullyOut, hidden, insidePartlyOutButClipped;
    partlyOut.setBounds(-10, 5, 30, 20);
    // Starts at 70 in a parent 60 wide, so nothing of it can show.
    fullyOut.setBounds(70, 5, 20, 10);
    insideFullyOut.setBounds(0, 0, 5, 5);
    // Lies well inside its parent, so only its visibility can keep it out.
    hidden.setBounds(1, 1, 5, 5);
    insidePartlyOutButClipped.setBounds(0, 0, 5, 5);

    root.addAndMakeVisible(a);
    root.addAndMakeVisible(holder);
    holder.addAndMakeVisible(c);
    root.addAndMakeVisible(d);
    d.addAndMakeVisible(partlyOut);
    d.addAndMakeVisible(fullyOut);
    d.addChildComponent(hidden);
    fullyOut.addAndMakeVisible(insideFullyOut);
    partlyOut.addAndMakeVisible(insidePartlyOutButClipped);

    const auto snapshot = uitest::takeSnapshot(root);
    // Must hold before the nodes are indexed. Their order is that of the tree, with c standing
    // where its holder does.
    ASSERT_EQ(snapshot.nodes.size(), 3u);
    EXPECT_EQ(snapshot.nodes[0].scaffold, a.getScaffold());
    EXPECT_EQ(snapshot.nodes[1].scaffold, c.getScaffold());
    EXPECT_EQ(snapshot.nodes[2].scaffold, d.getScaffold());

    // The clip is in the component's own coordinates, the position in the root's. For partlyOut,
    // at -10 in a parent at 0, the visible part therefore starts at 10 and is 20 wide.
    struct Expected
    {
        const char* name;
        const KDJRenderNode* node;
        Rectangle<float> clip;
        Point<float> editorPosition;
        size_t children;
    };
    const auto& dNode = snapshot.nodes[2];
    const Expected expected[] = {
        {"whole", nodeOf(snapshot.nodes, a), {0, 0, 40, 30}, {10, 10}, 0},
        {"inside a moved plain component", nodeOf(snapshot.nodes, c), {0, 0, 30, 20}, {65.5f, 15.25f}, 0},
        {"whole, with a child", nodeOf(snapshot.nodes, d), {0, 0, 60, 40}, {0, 50}, 1},
        // The cut-off part of the parent hides its left 10 points; its child lies wholly in that part.
        {"partly scrolled out", nodeOf(dNode.children, partlyOut), {10, 0, 20, 20}, {-10, 55}, 0},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.node, nullptr);
        EXPECT_EQ(e.node->clip, e.clip);
        EXPECT_EQ(e.node->editorPosition, e.editorPosition);
        EXPECT_EQ(e.node->children.size(), e.children);
        EXPECT_TRUE(e.node->visible);
        EXPECT_EQ(e.node->alpha, 1.0f);
    }
    EXPECT_EQ(nodeOf(dNode.children, fullyOut), nullptr);
    EXPECT_EQ(nodeOf(dNode.children, hidden), nullptr);
    EXPECT_EQ(dNode.bounds, Rectangle<int>(0, 50, 60, 40));
}

// Tells the shared render script where the software path keeps its results: in the scaffold's
// surface, reported as 0 by 0 while there is none, and never in a GL target.
class SoftwareProbe final : public uitest::PathProbe
{
public:
    bool isGL() const override { return false; }
    std::pair<int, int> contentSize(uitest::Scaffold& s) override
    {
        return s.surface != nullptr ? std::make_pair(s.surface->width(), s.surface->height()) : std::make_pair(0, 0);
    }
    bool hasTarget(uitest::Scaffold&) override { return false; }
};

TEST(RenderNodes, SoftwarePassRepaintsOnlyWhatTheFrameNeeds)
{
    SoftwareProbe probe;
    auto frame = gfx::Surface::make(300, 200);
    uitest::runRenderScript(probe, [&](KDJRenderSnapshot& snapshot, uitest::FrameObservation& seen) {
        for (const auto& node : snapshot.nodes)
            markRenderNodesChanged(*node.scaffold, node);
        // Reads the marks the loop above has just made, before rendering acts on them.
        uitest::recordChanged(snapshot.nodes, seen);
        for (const auto& node : snapshot.nodes)
            renderSkiaTreeSoftware(*node.scaffold, uitest::scriptRenderingScale, uitest::scriptUiScale);
        // The frame is made once and reused for every step of the script, so the previous step's
        // picture has to be wiped.
        frame->canvas().clear(0);
        uitest::compositeSoftware(snapshot, frame->canvas());
    });
}

TEST(RenderNodes, AContainerWithoutAPainterCostsNothingButItsChildren)
{
    Component root;
    root.setSize(40, 20);
    KDJComponent container;
    container.setBounds(0, 0, 40, 20);
    uitest::Widget child(0xFF00FF00u);
    child.setBounds(10, 5, 10, 10);
    root.addAndMakeVisible(container);
    container.addAndMakeVisible(child);

    const auto snapshot = uitest::takeSnapshot(root);
    uitest::renderSoftware(snapshot, 2.0f);
    // At scale 2 the 40 by 20 root fills 80 by 40 pixels and the child covers x 20 to 40 and y 10
    // to 30, so (30, 20) is its centre and (5, 5) shows the container alone.
    auto frame = gfx::Surface::make(80, 40);
    uitest::compositeSoftware(snapshot, frame->canvas());
    EXPECT_EQ(container.getScaffold()->surface, nullptr);
    EXPECT_EQ(container.getScaffold()->pixels.size(), 0u);
    EXPECT_EQ(frame->pixel(30, 20), 0xFF00FF00u);
    EXPECT_EQ(frame->pixel(5, 5), 0u);

    // A painter installed later paints it from then on, under its child.
    container.setPainter(std::make_shared<uitest::CountingPainter>(0xFF0000FFu));
    uitest::renderSoftware(uitest::takeSnapshot(root), 2.0f);
    frame->canvas().clear(0);
    // The older snapshot still serves, because its nodes share the scaffolds that have just been
    // rendered again and the layout is unchanged.
    uitest::compositeSoftware(snapshot, frame->canvas());
    EXPECT_NE(container.getScaffold()->surface, nullptr);
    EXPECT_EQ(frame->pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(frame->pixel(30, 20), 0xFF00FF00u);

    // And taking it away again frees the memory.
    container.setPainter(nullptr);
    // The memory is checked after another render pass, not straight after the painter is removed.
    uitest::renderSoftware(uitest::takeSnapshot(root), 2.0f);
    EXPECT_EQ(container.getScaffold()->surface, nullptr);
    EXPECT_EQ(container.getScaffold()->pixels.size(), 0u);
}

TEST(RenderNodes, AFailingPainterLeavesItsNodeClearedAndTheOthersDrawn)
{
    Component root;
    root.setSize(20, 10);
    uitest::Widget failing(0xFFFF0000u);
    uitest::Widget fine(0xFF0000FFu);
    failing.setBounds(0, 0, 10, 10);
    fine.setBounds(10, 0, 10, 10);
    root.addAndMakeVisible(failing);
    root.addAndMakeVisible(fine);
    // The failing widget comes first in the tree, so the other one being drawn proves that the
    // pass goes on after the exception.
    failing.painter->throws = true;

    const auto snapshot = uitest::takeSnapshot(root);
    ASSERT_NO_THROW(uitest::renderSoftware(snapshot, 1.0f));
    auto frame = gfx::Surface::make(20, 10);
    uitest::compositeSoftware(snapshot, frame->canvas());
    // One call means that the painter really ran and wasn't tried again within the same pass.
    EXPECT_EQ(failing.painter->calls, 1);
    EXPECT_EQ(frame->pixel(5, 5), 0u);
    EXPECT_EQ(frame->pixel(15, 5), 0xFF0000FFu);
}
} // namespace render_node_test
} // namespace
