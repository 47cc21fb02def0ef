/*
 * Lights the two zoom buttons and puts the factor of the next step in each tooltip. findScaleSteps
 * decides both from the window's scale and width limits. The last request is kept, because a
 * restyle overwrites the tooltips and the same update then has to run again.
 */
#include "KDJBannerToolbar.h"

#include "findScaleSteps.h"

#include <charconv>
#include <cmath>

namespace juce
{
namespace
{
constexpr int zoomIn = 17;
constexpr int zoomOut = 18;

// A percentage as a factor to the nearest tenth, in its shortest form: 120 gives "1.2", 200 gives "2".
String zoomTooltip(float percent)
{
    // Halves round away from zero: 125 becomes 12.5, then 13, and so 1.3.
    const double factor = std::round(static_cast<double>(percent) / 10.0) / 10.0;
    char text[32] {};
    // The last byte is held back, so there is room for the terminator however long the number
    // gets.
    const auto written = std::to_chars(std::begin(text), std::end(text) - 1, factor);
    *written.ptr = 0;
    return String("Zoom") + ": " + String(text) + "x";
}
} // namespace

KDJBannerToolbar::KDJBannerToolbar() : KDJToolbar(bannerToolbarId)
{
}

void KDJBannerToolbar::resetMenuButtons()
{
    for (const int id : {12, 13, 15, 19})
        if (auto* button = getButton(id))
            button->setState(0);
}

void KDJBannerToolbar::updateZoomButtons(int scalePercent, int minWidth, int maxWidth, int baseWidth)
{
    auto* larger = getButton(zoomIn);
    auto* smaller = getButton(zoomOut);
    if (larger == nullptr || smaller == nullptr)
        return;
    // Kept only once both buttons exist.
    lastZoom = ZoomRequest {scalePercent, minWidth, maxWidth, baseWidth};
    const auto steps = findScaleSteps(scalePercent, minWidth, maxWidth, baseWidth);
    larger->setState(steps.canGrow ? 1 : 0);
    smaller->setState(steps.canShrink ? 1 : 0);
    larger->setTooltipText(zoomTooltip(steps.larger));
    smaller->setTooltipText(zoomTooltip(steps.smaller));
}

void KDJBannerToolbar::lookAndFeelChanged()
{
    KDJToolbar::lookAndFeelChanged();
    if (lastZoom.has_value())
        updateZoomButtons(lastZoom->scalePercent, lastZoom->minWidth, lastZoom->maxWidth, lastZoom->baseWidth);
}
} // namespace juce
