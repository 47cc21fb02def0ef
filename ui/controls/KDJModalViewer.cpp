/*
 * Shows one content component at a time over a backdrop and lets Escape or the dismiss button ask
 * for its end. showContent first runs hideContent, so settings, children and the dismiss flag
 * start empty before the new request fills them. Hidden content moves to retiredContent, and
 * handleAsyncUpdate frees it later. requestDismiss only emits a signal; the modal stays up until
 * hideContent, close or another showContent is called.
 */
#include "KDJModalViewer.h"

#include <cmath>

namespace juce
{
namespace
{
constexpr float dismissGlyphSize = 21.0f;
constexpr int dismissButtonSize = 28;
constexpr int dismissButtonInset = 4;

// Opacity to a byte: ties round to even, so 0.5 gives 128 (127.5) and 0.925 gives 236.
std::uint32_t opacityByte(float alpha)
{
    // Written as a negated test so that NaN also gives 0.
    if (!(alpha > 0.0f))
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return static_cast<std::uint32_t>(std::nearbyint(alpha * 255.0f));
}
} // namespace

void KDJModalViewer::ModalSettings::setString(int key, std::string value)
{
    values[key] = var(String::fromUTF8(value.data(), static_cast<int>(value.size())));
}

bool KDJModalViewer::ModalSettings::operator==(const ModalSettings& other) const
{
    if (dismissable != other.dismissable || values.size() != other.values.size())
        return false;
    // Both maps iterate in key order and have the same size by now, so walking them in step pairs
    // equal keys. Types count too: the number 1 and the text "1" differ.
    for (auto a = values.begin(), b = other.values.begin(); a != values.end(); ++a, ++b)
        if (a->first != b->first || !a->second.equalsWithSameType(b->second))
            return false;
    return true;
}

KDJModalViewer::KDJModalViewer()
    : dismissButton(std::make_shared<KDJTextButton>(0, 1)), painter(std::make_shared<Painter>())
{
    // Nothing behind the modal can be clicked.
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    setPainter(painter);

    dismissButton->setText(dismissGlyph,
                           KDJTextStyle(KDJSymbols, scaffold->findColour(dismissColourId), 1,
                                        KDJTextStyle::defaultOutlineColour, 0, dismissGlyphSize));
    dismissButton->setTooltipText(dismissTooltip);
    dismissButton->clicked.connect(&KDJModalViewer::requestDismiss, this);
}

KDJModalViewer::~KDJModalViewer()
{
    painter.reset();
    retiredContent.clear();
    content.reset();
    dismissButton.reset();
}

bool KDJModalViewer::keyPressed(const KeyPress& key)
{
    if (dismissable && key.getKeyCode() == KeyPress::escapeKey)
    {
        requestDismiss();
        return true;
    }
    // A key the content left unhandled, which the framework then passed up here, reaches it a second time.
    return content != nullptr && content->keyPressed(key);
}

void KDJModalViewer::resized()
{
    // Child 0 is the rearmost, which is the content, because showContent adds it before the
    // dismiss button.
    if (auto* first = getChildComponent(0))
        first->setBounds(getLocalBounds());
}

void KDJModalViewer::handleAsyncUpdate()
{
    retiredContent.clear();
}

void KDJModalViewer::requestDismiss()
{
    dismissRequested.emit();
}

void KDJModalViewer::showContent(std::shared_ptr<Component> newContent, const ModalSettings& request,
                                 bool advancedPaneOpen)
{
    hideContent();
    painter->alpha = shownAlpha;
    scaffold->markDirty();
    dismissable = request.dismissable;
    settings = request.values;
    dismissButton->setVisible(dismissable);

    content = std::move(newContent);
    if (content != nullptr)
    {
        if (auto* drawn = dynamic_cast<KDJComponent*>(content.get()))
            addTickChild(drawn);
        content->setVisible(true);
        addChildComponent(*content);
        // Needed when the viewer already has its final size: the setBounds below then changes
        // nothing, resized() does not run, and the content would stay without bounds.
        if (!getLocalBounds().isEmpty())
            content->setBounds(getLocalBounds());
    }
    if (dismissable)
    {
        // Added after the content, so it lies on top.
        addTickChild(dismissButton.get());
        addChildComponent(*dismissButton);
    }

    const auto width = advancedPaneOpen ? advancedWidth : basicWidth;
    setBounds(0, 0, width, height);
    // Comes after the viewer's own setBounds, since resized() stretches the button when it is the
    // only child. In the basic width its left edge is 512 - 28 - 4 = 480.
    dismissButton->setBounds(width - dismissButtonSize - dismissButtonInset, dismissButtonInset, dismissButtonSize,
                             dismissButtonSize);
    setVisible(true);
    shown = true;
    if (isShowing())
    {
        if (content != nullptr)
            content->grabKeyboardFocus();
        else
            grabKeyboardFocus();
    }
}

void KDJModalViewer::hideContent()
{
    removeAllChildren();
    tickChildren.clear();
    dismissable = false;
    settings.clear();
    if (content != nullptr)
    {
        // Several hides in one turn collect here, and a single update frees them together.
        retiredContent.push_back(std::move(content));
        triggerAsyncUpdate();
    }
    content.reset();
}

void KDJModalViewer::close()
{
    hideContent();
    setVisible(false);
    shown = false;
}

void KDJModalViewer::Painter::paint(gfx::Canvas* canvas)
{
    const auto colour = scaffold->findColour(backdropColourId);
    // The colour's own alpha byte is masked off and replaced: 0.925 gives 236, or 0xEC. The src
    // mode overwrites the pixels instead of blending with them.
    canvas->drawColor((opacityByte(alpha) << 24) | (colour & 0xFFFFFFu), gfx::BlendMode::src);
}
} // namespace juce
