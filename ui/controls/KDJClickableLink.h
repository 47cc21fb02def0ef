#pragma once

#include "KDJAtomicShared.h"
#include "KDJComponent.h"
#include "KDJPageNotice.h"
#include "KDJShapedText.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace juce
{
// An underlined text that opens one of the product's own web pages when clicked (the forms' "?" help link).
// An address is opened only when it is an https address under the product page, of at most 2048 URL-safe
// characters; anything else does nothing, so the link can never hand the browser (or the launcher behind
// it) an address we did not build. The page opens through the editor's checked opener.
class KDJClickableLink : public KDJComponent
{
public:
    class Painter;

    static constexpr int maxAddressLength = 2048;

    KDJClickableLink();
    ~KDJClickableLink() override;

    // The text is shaped by the painter at its next frame; the address is kept only when openable.
    void setTextAndTarget(const std::string& text, const String& address);
    const String& getTarget() const { return target; }

    // Whether the link would open the address.
    static bool isOpenableAddress(const String& address);

    void mouseMove(const MouseEvent& event) override;
    void mouseDown(const MouseEvent& event) override;

    const std::shared_ptr<Painter>& getPainter() const { return painter; }

    // Opens the page: the checked web-page opener, with the notice when no browser starts, unless a test puts
    // its own; empty opens nothing.
    std::function<void(const String&)> openPage;

    const KDJPageNotice& getNotice() const { return notice; }

private:
    KDJPageNotice notice;
    std::shared_ptr<Painter> painter;
    String target;
};

class KDJClickableLink::Painter : public KDJSkiaComponent::PainterBase
{
public:
    // Render thread; never throws.
    void paint(gfx::Canvas* canvas) override;

    std::atomic<bool> textChanged {false};
    KDJAtomicShared<const std::string> text;
    // Render thread only.
    KDJShapedText shaped;
    int shapeCount = 0;
};
} // namespace juce
