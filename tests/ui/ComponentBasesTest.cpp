/*
 * Tests the component base classes that connect JUCE to the drawing code, all in software. The
 * first tests cover components that draw straight into a JUCE Graphics, where the pixel scale
 * comes from its transform and a cached image is reused. The next goes through a snapshot: take
 * it, render it, then composite it, with a painter swapped in between. The rest deal with the
 * component tree: enablement passed down from an ancestor, ticks and repaints that follow the tick
 * list, and mouse presses handed up to the parent.
 */
#include "KDJComponent.h"
#include "KDJMetaComponent.h"
#include "KDJSkiaJuceComponent.h"
#include "KDJTempJuceSkiaComponent.h"
#include "UiTestSupport.h"
#include "drawSkiaInGraphics.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace component_bases_test
{
using namespace juce;

constexpr std::uint32_t red = 0xFFFF0000u;

std::uint32_t argbAt(const Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

// Fills its whole logical area red.
class RedSquare : public KDJSkiaJuceComponent
{
public:
    using KDJSkiaJuceComponent::paint;
    // This overload alone would hide the base class's paint(Graphics&), which the test calls; the
    // using declaration above keeps it reachable. It draws in logical units, so the base class has
    // to apply the pixel scale to the canvas.
    void paint(gfx::Canvas* canvas) override
    {
        ++paints;
        canvas->drawRect(gfx::Rect::ofXYWH(0, 0, static_cast<float>(getWidth()), static_cast<float>(getHeight())),
                         gfx::Paint(red));
    }
    int paints = 0;
};

TEST(SkiaJuceComponent, KeepsItsImageUntilSizeOrPixelScaleChanges)
{
    struct Step
    {
        const char* name;
        int width, height;
        float scale;
        int imageWidth, imageHeight; // 0: no image
        float cachedScale;
        bool remade;
    };
    // The steps run in this order on one component, and each remade flag is relative to the step
    // before. Swapping rows changes what is expected.
    const Step steps[] = {
        {"first paint", 10, 6, 1.0f, 10, 6, 1.0f, true},
        {"same size and scale: image kept", 10, 6, 1.0f, 10, 6, 1.0f, false},
        {"another pixel scale: remade at the same logical size", 10, 6, 2.0f, 20, 12, 2.0f, true},
        {"fractional scale rounds the pixels up", 10, 6, 1.5f, 15, 9, 1.5f, true},
        {"zero width frees everything and resets the scale", 0, 6, 2.0f, 0, 0, 1.0f, true},
        {"growing again recreates the image", 10, 6, 2.0f, 20, 12, 2.0f, true},
    };

    RedSquare square;
    const ImagePixelData* previous = nullptr;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        square.setSize(step.width, step.height);
        // A cleared target for each step, so the pixels checked below come from this paint and not
        // from a larger earlier one.
        Image target(Image::ARGB, 64, 64, true, SoftwareImageType());
        const auto paintsBefore = square.paints;
        {
            Graphics g(target);
            // The component isn't told its scale; it has to read it from the transform of the
            // Graphics it paints into.
            g.addTransform(AffineTransform::scale(step.scale));
            square.paint(g);
        }
        const auto& image = square.getImage();
        EXPECT_EQ(square.getCachedScale(), step.cachedScale);
        if (step.imageWidth == 0)
        {
            EXPECT_FALSE(image.isValid());
            EXPECT_FALSE(square.hasSurface());
            // With no area the painting callback mustn't run at all, and the target stays
            // transparent.
            EXPECT_EQ(square.paints, paintsBefore);
            EXPECT_EQ(argbAt(target, 0, 0), 0u);
            // The image was freed, so the next step must see its image as a new one.
            previous = nullptr;
            continue;
        }
        EXPECT_EQ(image.getWidth(), step.imageWidth);
        EXPECT_EQ(image.getHeight(), step.imageHeight);
        EXPECT_EQ(image.getPixelData() != previous, step.remade);
        previous = image.getPixelData();
        // The drawn rectangle keeps the logical size whatever the pixel scale.
        const auto right = static_cast<int>(static_cast<float>(step.width) * step.scale);
        const auto bottom = static_cast<int>(static_cast<float>(step.height) * step.scale);
        // The last pixel inside is red and its neighbours to the right and below are clear. For 10
        // by 6 at 1.5 the edges are 15 and 9, so (14, 8) is red while (15, 8) and (14, 9) are
        // empty.
        EXPECT_EQ(argbAt(target, right - 1, bottom - 1), red);
        EXPECT_EQ(argbAt(target, right, bottom - 1), 0u);
        EXPECT_EQ(argbAt(target, right - 1, bottom), 0u);
    }
}

TEST(DrawSkiaInGraphics, DrawsAtThePositionAndSkipsAnEmptyFunction)
{
    Image target(Image::ARGB, 32, 32, true, SoftwareImageType());
    Graphics g(target);
    g.addTransform(AffineTransform::scale(2.0f));

    // An empty function must not be called, and a size with a zero side must draw nothing even
    // with a valid function.
    drawSkiaInGraphics(g, {}, {3.0f, 4.0f}, {5.0f, 5.0f});
    drawSkiaInGraphics(g, [](gfx::Canvas* c) { c->drawColor(gfx::Color(red)); }, {3.0f, 4.0f}, {0.0f, 5.0f});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(argbAt(target, x, y), 0u) << x << ", " << y;

    // A logical size of 2.5 is drawn 3 wide: the ceiling comes first, then the pixel scale.
    drawSkiaInGraphics(g, [](gfx::Canvas* c) { c->drawColor(gfx::Color(red)); }, {3.0f, 4.0f}, {2.5f, 2.0f});
    // The position (3, 4) becomes (6, 8) at scale 2, and the size of 3 by 2 becomes 6 by 4 pixels:
    // columns 6 to 11 and rows 8 to 11. Scaling before rounding would give 5 columns and leave
    // column 11 empty.
    EXPECT_EQ(argbAt(target, 6, 8), red);
    EXPECT_EQ(argbAt(target, 11, 11), red);
    EXPECT_EQ(argbAt(target, 12, 8), 0u);
    EXPECT_EQ(argbAt(target, 5, 8), 0u);
    EXPECT_EQ(argbAt(target, 6, 12), 0u);
}

TEST(SkiaComponent, ASecondPainterIsUsedFromTheNextFrame)
{
    Component root;
    root.setSize(20, 20);
    uitest::Widget widget(0xFF112233u);
    widget.setBounds(0, 0, 20, 20);
    root.addAndMakeVisible(widget);
    auto frame = gfx::Surface::make(20, 20);

    // The first frame makes the first painter draw once, so a later call to it would show as a
    // count of 2.
    uitest::renderSoftware(uitest::takeSnapshot(root), 1.0f);
    EXPECT_EQ(widget.painter->calls, 1);

    auto first = widget.painter;
    auto second = std::make_shared<uitest::CountingPainter>(0xFF445566u);
    widget.setPainter(second);
    // The painter reads its component's state through this pointer, so it has to be linked when it
    // is set, before a frame can use it.
    EXPECT_EQ(second->scaffold, widget.getScaffold().get());
    const auto snapshot = uitest::takeSnapshot(root);
    uitest::renderSoftware(snapshot, 1.0f);
    // Compositing uses what the render step drew, which is why the second painter's count is still
    // 1 after both calls.
    uitest::compositeSoftware(snapshot, frame->canvas());
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(frame->pixel(5, 5), 0xFF445566u);
    // Nothing but this test holds the first painter any more.
    widget.painter.reset();
    // The snapshot is still in scope here, so this also shows that neither it nor the widget keeps
    // the replaced painter alive.
    EXPECT_EQ(first.use_count(), 1);
}

class SignalCounter : public KDJSignals::Trackable
{
public:
    void bump() { ++count; }
    int count = 0;
};

TEST(Component, ADisabledAncestorSwitchesClicksOffBelowItAndSignalsEach)
{
    Component root;
    KDJMetaComponent container;
    uitest::Widget outer;
    uitest::Widget inner;
    KDJTempJuceSkiaComponent immediate;
    root.addAndMakeVisible(container);
    container.addAndMakeVisible(outer);
    outer.addAndMakeVisible(inner);
    container.addAndMakeVisible(immediate);

    // Created at full size because the signals are connected to the addresses of the elements;
    // growing the vector would move them.
    std::vector<SignalCounter> counters(4);
    container.enablementSignal.connect(&SignalCounter::bump, &counters[0]);
    outer.enablementSignal.connect(&SignalCounter::bump, &counters[1]);
    inner.enablementSignal.connect(&SignalCounter::bump, &counters[2]);
    immediate.enablementSignal.connect(&SignalCounter::bump, &counters[3]);
    const Component* const below[] = {&container, &outer, &inner, &immediate};

    // Only the plain JUCE root is switched. The change must reach the widget nested two levels
    // below the container as well, with one signal for each component and not one for each
    // ancestor.
    root.setEnabled(false);
    for (size_t i = 0; i < counters.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(counters[i].count, 1);
        // The flags start as the opposite of what is expected, so a call that left them unwritten
        // would fail; the second loop does the same the other way round.
        bool self = true;
        bool children = true;
        below[i]->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self);
        EXPECT_FALSE(children);
    }

    root.setEnabled(true);
    for (size_t i = 0; i < counters.size(); ++i)
    {
        SCOPED_TRACE(i);
        // One signal for switching off and one for switching on again.
        EXPECT_EQ(counters[i].count, 2);
        bool self = false;
        bool children = false;
        below[i]->getInterceptsMouseClicks(self, children);
        EXPECT_TRUE(self);
        EXPECT_TRUE(children);
    }
}

class TickCounter : public KDJComponent
{
public:
    explicit TickCounter(bool r) : result(r) {}
    bool tick(bool force) override
    {
        ++ticks;
        // Stays set after a single forced tick, so one check at the end covers all ticks.
        forced = forced || force;
        return result;
    }
    bool result;
    int ticks = 0;
    bool forced = false;
};

TEST(MetaComponent, AHiddenContainerTicksNothingUnlessForced)
{
    struct Case
    {
        const char* name;
        bool force;
        bool firstNeedsRepaint;
        bool expected;
        int ticksEach;
    };
    // In the forced case the first child asks for a repaint and the second doesn't. The container
    // returns true, yet both are ticked once, so it must collect the results without stopping at
    // the first true.
    const Case cases[] = {
        {"hidden, not forced", false, true, false, 0},
        {"forced: every child ticked unforced, no early exit", true, true, true, 1},
        {"forced, no child needs repainting", true, false, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KDJMetaComponent container;
        TickCounter first(c.firstNeedsRepaint);
        TickCounter second(false);
        // Being a JUCE child and being on the tick list are separate things; a child that should
        // be ticked has to be added to both.
        container.addChildComponent(first);
        container.addChildComponent(second);
        container.addTickChild(&first);
        container.addTickChild(&second);
        // The container has no window, so it isn't showing. All three cases rest on that.
        ASSERT_FALSE(container.isShowing());
        EXPECT_EQ(container.tick(c.force), c.expected);
        EXPECT_EQ(first.ticks, c.ticksEach);
        EXPECT_EQ(second.ticks, c.ticksEach);
        // The force flag overrides the container's own visibility check but isn't passed on to the
        // children.
        EXPECT_FALSE(first.forced || second.forced);
    }
}

TEST(MetaComponent, RepaintRecursivelyMarksTheListedTreeAndNothingElse)
{
    // A container holding a nested container and a widget on its tick list, plus a widget that is only a
    // JUCE child (as a header's own button is): the walk reaches exactly the listed ones.
    KDJMetaComponent outer;
    KDJMetaComponent nested;
    uitest::Widget listed;
    uitest::Widget nestedListed;
    uitest::Widget unlisted;
    outer.addChildComponent(nested);
    outer.addChildComponent(listed);
    outer.addChildComponent(unlisted);
    nested.addChildComponent(nestedListed);
    outer.addTickChild(&nested);
    outer.addTickChild(&listed);
    nested.addTickChild(&nestedListed);

    // The flags are cleared first, because building and adding the components may have set them.
    // Whatever is dirty afterwards was marked by the walk.
    KDJSkiaComponent* const all[] = {&outer, &nested, &listed, &nestedListed, &unlisted};
    for (auto* component : all)
        component->getScaffold()->dirty = false;

    KDJMetaComponent::repaintRecursively(outer);
    EXPECT_TRUE(outer.getScaffold()->dirty);
    EXPECT_TRUE(nested.getScaffold()->dirty);
    EXPECT_TRUE(listed.getScaffold()->dirty);
    EXPECT_TRUE(nestedListed.getScaffold()->dirty);
    EXPECT_FALSE(unlisted.getScaffold()->dirty);
}

class PressRecorder : public Component
{
public:
    void mouseDown(const MouseEvent& event) override
    {
        ++presses;
        position = event.position;
        source = event.eventComponent;
    }
    int presses = 0;
    Point<float> position;
    Component* source = nullptr;
};

MouseEvent pressOn(Component& component, Point<float> at)
{
    // A single left click without dragging. The position is in the component's own coordinates and
    // serves as the mouse-down position too, and the component is both receiver and originator.
    return MouseEvent(Desktop::getInstance().getMainMouseSource(), at, ModifierKeys::leftButtonModifier,
                      MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                      MouseInputSource::defaultRotation, MouseInputSource::defaultTiltX,
                      MouseInputSource::defaultTiltY, &component, &component, Time::getCurrentTime(), at,
                      Time::getCurrentTime(), 1, false);
}

TEST(Component, APressGoesToTheParentAsItCameAndIsIgnoredWithoutOne)
{
    uitest::Widget orphan;
    // Without a parent there is nobody to pass the press to, so the call just has to return.
    orphan.mouseDown(pressOn(orphan, {1.0f, 2.0f}));

    PressRecorder parent;
    uitest::Widget child;
    KDJTempJuceSkiaComponent immediate;
    parent.addAndMakeVisible(child);
    parent.addAndMakeVisible(immediate);
    child.setBounds(10, 10, 5, 5);
    child.mouseDown(pressOn(child, {1.0f, 2.0f}));
    EXPECT_EQ(parent.presses, 1);
    // The child sits at (10, 10), so a converted position would be (11, 12). The parent gets (1,
    // 2) and the child as event component, so a handler in the parent has to convert the position
    // itself.
    EXPECT_EQ(parent.position, Point<float>(1.0f, 2.0f));
    EXPECT_EQ(parent.source, &child);
    immediate.mouseDown(pressOn(immediate, {3.0f, 4.0f}));
    EXPECT_EQ(parent.presses, 2);
    EXPECT_EQ(parent.source, &immediate);
}
} // namespace component_bases_test
} // namespace
