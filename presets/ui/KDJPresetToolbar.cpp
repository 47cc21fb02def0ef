#include "KDJPresetToolbar.h"

#include "KDJFontType.h"
#include "KDJShapedText.h"
#include "KDJTextStyle.h"

#include <gfx/Canvas.h>
#include <gfx/Effects.h>
#include <gfx/Paint.h>

namespace juce
{
KDJPresetToolbar::KDJPresetToolbar(const std::shared_ptr<KDJPresetController>& store)
    : controller(store), painter(std::make_shared<Painter>())
{
    setPainter(painter);
    setInterceptsMouseClicks(false, false);
}

KDJPresetToolbar::~KDJPresetToolbar() = default;

void KDJPresetToolbar::Painter::paint(gfx::Canvas* canvas)
{
    if (canvas == nullptr || scaffold == nullptr)
        return;
    const int count = canvas->save();
    try
    {
        const auto width = static_cast<float>(scaffold->bounds.getWidth());
        const auto bar = gfx::Rect::ofXYWH(0.0f, 0.0f, width, static_cast<float>(barHeight));

        // The shadow's sigma grows with the canvas transform, so it looks the same at every scale.
        gfx::Paint shadow(shadowColour, true);
        shadow.blur = gfx::Blur {gfx::blurSigmaForRadius(shadowRadius), true};
        canvas->drawRect(bar.outset(-shadowInset, -shadowInset), shadow);

        canvas->drawRect(bar, gfx::Paint(0xFF000000u | scaffold->findColour(barColourId), true));

        const KDJTextStyle titleStyle(KDJTextBold, scaffold->findColour(textColourId), 1,
                                      KDJTextStyle::defaultOutlineColour, 0, titleSize);
        drawShapedText(*canvas, title, titleStyle, 1, bar);
    }
    catch (...)
    {
        // A frame the render thread cannot draw is left out; the next one tries again.
    }
    canvas->restoreToCount(count);
}
} // namespace juce
