#pragma once

#include <gfx/Color.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>

namespace juce
{
// The base of focusable controls: the outline the focus ring draws around the control while it has the
// keyboard focus. The editor's timer hands the focused control's record to the ring, and the render thread
// copies it: a published record is never changed, so a control that changes its ring makes a new record.
class KDJFocusRing
{
public:
    // The outline's shape; any other value is a straight line from (x, y) to (x + width, y + height).
    static constexpr std::int32_t roundedRectangle = 0;
    static constexpr std::int32_t bracket = 2;           // open to the left
    static constexpr std::int32_t linesAboveAndBelow = 3;
    static constexpr std::int32_t straightLine = 1;

    // The empty record hides the ring.
    struct Data
    {
        std::int32_t id = -1;
        // Before the ring's own alpha factor.
        gfx::Color4f colour {0.0f, 0.0f, 0.0f, 0.0f};
        // The nominal dash pattern, in points: the ring fits a whole number of periods to its outline.
        float dash = 4.0f;
        float gap = 3.0f;
        // How far the outline stands off the rectangle.
        float extension = 3.0f;
        bool visible = false;
        // The rectangle, in the control's coordinates.
        float x = 0.0f;
        float y = 0.0f;
        float cornerRadius = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        float strokeWidth = 2.0f;
        std::int32_t shape = roundedRectangle;
        // Applied to the outline before it is stroked.
        AffineTransform transform;

        bool operator==(const Data&) const = default;
    };

    virtual ~KDJFocusRing() = default;

    // Null while the control shows no ring.
    const std::shared_ptr<const Data>& getFocusRingData() const { return focusRingData; }
    // Publishes a new record; one equal to the current record keeps the current one (message thread).
    void setFocusRingData(const Data& data);

protected:
    std::shared_ptr<const Data> focusRingData;
};
} // namespace juce
