#pragma once

#include "KDJComponent.h"
#include "KDJShapedText.h"

#include <memory>
#include <string>

namespace juce
{
class KDJTextEditor;
class KDJTextButton;

// A caption, and optionally the word "Optional" at the right end of its box, to the left of one widget: a form's
// row. The widget sits at a fixed place beside the caption; the row is as wide as the widget's right edge.
// Built for the text field and the text button.
template <typename T>
class KDJComponentWithLabel : public KDJComponent
{
public:
    class Painter;

    static constexpr int childHeight = 26;
    static constexpr int childY = 4;
    static constexpr int height = 34;
    // Every row is as wide, whatever its widget: a form centres its rows, so their captions line up.
    static constexpr int width = 296;
    // Where the caption is drawn.
    static constexpr int captionX = 0;
    static constexpr int captionY = 4;
    static constexpr int captionWidth = 96;
    static constexpr int captionHeight = 26;
    static constexpr const char* optionalTag = "Optional";

    // The child's left edge, and its width to the row's end: a check box's face is drawn inside its bounds,
    // so the button starts a little right of a text field for the face to line up with the field's frame.
    static int childX();
    static int childWidth() { return width - childX(); }

    KDJComponentWithLabel(std::shared_ptr<T> child, const std::string& caption, bool optional);
    ~KDJComponentWithLabel() override;

    // The child's answer; the caption never changes.
    bool tick(bool force) override;

    const std::shared_ptr<T>& getChild() const { return child; }
    const std::shared_ptr<Painter>& getPainter() const { return painter; }

protected:
    std::shared_ptr<T> child;
    std::shared_ptr<Painter> painter;
};

// Draws the caption and the tag, shaped once when the row is built.
template <typename T>
class KDJComponentWithLabel<T>::Painter : public KDJSkiaComponent::PainterBase
{
public:
    Painter(const std::string& caption, bool optional);

    void paint(gfx::Canvas* canvas) override;

    const std::string caption;
    const bool optional;
    const int x = captionX, y = captionY, width = captionWidth, height = captionHeight;

private:
    KDJShapedText shapedCaption;
    KDJShapedText shapedTag;
};

extern template class KDJComponentWithLabel<KDJTextEditor>;
extern template class KDJComponentWithLabel<KDJTextButton>;
} // namespace juce
