/*
 * Carries setter edits to the draw call and keeps the two artwork groups between draws. The
 * setters all go through change(), which edits a staged record and requests a repaint.
 * drawOnCanvas() compares the record it reads with lastDrawn to decide which group to reload, then
 * stores that record as the baseline for the next draw.
 */
#include "framework/drawing/XQVLayoutComponent.h"

namespace juce
{
XQVLayoutComponent::XQVLayoutComponent (int language, int theme, bool isAdvanced)
    : advanced (isAdvanced)
{
    mover.staging = { language, theme, {} };
    lastDrawn = mover.staging;
    mover.commit(); // the first draw finds data
    drawingData = XQDrawingData::get();
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

XQVLayoutComponent::~XQVLayoutComponent() = default;

template <typename Edit>
void XQVLayoutComponent::change (Edit&& edit)
{
    {
        // The inner scope destroys the handle before repaint() runs, so the edit is finished when
        // the redraw is requested.
        auto handle = editPainterData (mover);
        edit (*handle);
    }
    repaint();
}

void XQVLayoutComponent::setLanguage (int language)
{
    change ([language] (Data& d) { d.language = language; });
}

void XQVLayoutComponent::setTheme (int theme)
{
    change ([theme] (Data& d) { d.theme = theme; });
}

void XQVLayoutComponent::setElementStates (std::set<int> hiddenParameters)
{
    change ([&hiddenParameters] (Data& d) { d.hiddenParameters = std::move (hiddenParameters); });
}

void XQVLayoutComponent::drawOnCanvas (SkCanvas* canvas)
{
    const auto read = mover.read();
    // Without a record the last drawn inputs are compared with themselves, so only an empty group
    // is read again.
    const Data& current = read.record != nullptr ? *read.record : lastDrawn;

    const bool themeOrSetChanged = current.theme != lastDrawn.theme || current.hiddenParameters != lastDrawn.hiddenParameters;
    if (themeOrSetChanged || current.language != lastDrawn.language || clumpLabels.empty())
    {
        clumpLabels = drawingData->readClumpLabels (current.language, current.theme, advanced, current.hiddenParameters);
        ++clumpLabelReadCount;
    }
    // The language does not change the background.
    if (themeOrSetChanged || background.empty())
    {
        background = drawingData->readBackground (current.theme, advanced, current.hiddenParameters);
        ++backgroundReadCount;
    }

    background.draw (canvas);
    clumpLabels.draw (canvas);
    lastDrawn = current;
}
}
