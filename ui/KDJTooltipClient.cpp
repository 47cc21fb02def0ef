/*
 * Puts the stored text into the framework's tooltip only between enter and exit and over the tip
 * area; published keeps repeated moves from setting it again.
 */
#include "KDJTooltipClient.h"

namespace juce
{
void KDJTooltipClient::tooltipPointerEntered()
{
    hovering = true;
}

void KDJTooltipClient::tooltipPointerMoved(bool overTooltipArea)
{
    if (overTooltipArea && hovering && !published)
    {
        setTooltip(storedText);
        published = true;
    }
    else if (!overTooltipArea && published)
    {
        setTooltip({});
        published = false;
    }
}

void KDJTooltipClient::tooltipPointerExited()
{
    if (published)
    {
        setTooltip({});
        published = false;
    }
    hovering = false;
}

void KDJTooltipClient::setTooltipText(const String& text)
{
    if (text == storedText)
        return;
    // Text set while hidden waits for the next move over the area.
    storedText = text;
    if (hovering && published)
        setTooltip(storedText);
}
} // namespace juce
