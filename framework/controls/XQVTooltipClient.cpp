/*
 * Hands the stored text to JUCE only from showTooltip until hideTooltip; the owner must set
 * hovered first, since showTooltip does nothing without it.
 */
#include "framework/controls/XQVTooltipClient.h"

namespace juce
{
void XQVTooltipClient::setTooltipText (const String& text)
{
    if (text == tooltipText)
        return;
    tooltipText = text;
    if (hovered && shown)
        setTooltip (tooltipText);
}

void XQVTooltipClient::showTooltip()
{
    if (! hovered || shown)
        return;
    setTooltip (tooltipText);
    shown = true;
}

void XQVTooltipClient::hideTooltip()
{
    if (shown)
    {
        setTooltip ({});
        shown = false;
    }
    hovered = false;
}
}
