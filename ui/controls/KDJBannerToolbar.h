#pragma once

#include "KDJToolbar.h"

#include <optional>

namespace juce
{
// The strip along the bottom edge: preferences, diagnostics, manual, settings URL, language and MIDI learn
// at the left, the two zoom buttons at the right.
class KDJBannerToolbar : public KDJToolbar
{
public:
    static constexpr int bannerToolbarId = 2;

    KDJBannerToolbar();

    // After a toolbar menu closed (chosen from or dismissed): the buttons that show an open menu go off.
    void resetMenuButtons();
    // After every window-size change: each zoom button lit while a step lies that way, its tooltip the
    // factor of the next step ("Zoom: 1.2x").
    void updateZoomButtons(int scalePercent, int minWidth, int maxWidth, int baseWidth);
    // Restyling gives every button its plain name: the zoom buttons get their factors back.
    void lookAndFeelChanged() override;

private:
    struct ZoomRequest
    {
        int scalePercent, minWidth, maxWidth, baseWidth;
    };
    std::optional<ZoomRequest> lastZoom;
};
} // namespace juce
