#pragma once

#include "dsp/library/CVNRange.h"
#include "framework/controls/XQVKeyHandler.h"
#include "framework/drawing/CVNSketch.h"
#include "plugins/rsqa/CVNFilterHandleTable.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

/** The handles of RSQA's sidechain-filter display: a circle per filter at its cutoff and
    resonance, a small square beside it for its slope, the scale strip at the right edge
    and the display itself for a drag of both cutoffs. The circles are the frequency
    controls' own shapes (drawn by their painters); the layer draws the squares and the
    lines that tie each handle to the response curve, and turns presses, drags and keys
    into parameter changes.

    The panel stores the parameters' values into the handle-value map each frame and
    hands it the curve's heights; the layer runs on the render thread, its mouse and key
    handling on the message thread: what both read (the value map, the span, the target,
    the hover flag, the pointer) is atomic. Nothing here throws once built. */
class CVN0347FilterControls : public CVNSketch,
                              public juce::XQVKeyHandler
{
public:
    /** Built on the product's filter display with the display's frequency range. */
    CVN0347FilterControls (const juce::XQVProduct& product, CVNRange<float> frequencyRange);
    ~CVN0347FilterControls() override;

    // The sketch layer -----------------------------------------------------------------------
    SketchFocusRing getFocusRing() override;
    bool mouseEvent (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes) override;
    /** Keys the sketch host routes here while the layer took the last press. */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (const juce::KeyPress& key) override;
    void setHighlightedParameter (int index) override;
    /** Message thread: keeps the display's controls, listens to their keys, gives the
        scale its strip and the circles their painter. */
    void addSketchComponents (std::vector<std::shared_ptr<juce::XQVComponent>> components) override;

    /** The curve's heights under the two cutoffs from the response's heights counted from
        the bottom (one per unit of width, width + 1 of them). */
    void setResponseHeights (const float* flippedHeights, float step);

    // Key listening on the kept controls (XQVKeyHandler) ---------------------------------------
    using juce::XQVKeyHandler::keyStateChanged;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool acceptsKeysFrom (juce::Component* component) const override;
    bool keyDown (const HeldKey& key) override;
    bool keyUp (const HeldKey& key) override;

    // Values ---------------------------------------------------------------------------------
    /** Stores a parameter's plain value when the map holds it (atomic); true then. */
    bool storeValue (int32_t index, float plain) noexcept;
    /** The stored plain value, or the parameter's default for an index the map lacks. */
    float valueOf (int32_t index) const noexcept;
    /** The map's parameter indices (those of the handle table below the product's count). */
    const std::vector<int32_t>& mappedParameters() const noexcept { return mapIndices; }

    /** Marks the layer for a redraw when the span (dB above and below 0) changed; true then. */
    bool setSpan (float span) noexcept;
    float getSpan() const noexcept { return span.load(); }
    /** The pointer is over the scale strip. */
    bool isHovered() const noexcept { return hover.load(); }
    int32_t getTarget() const noexcept { return target.load(); }

    // Geometry --------------------------------------------------------------------------------
    float xOf (float hertz) const noexcept;
    float frequencyAt (float x) const noexcept;
    /** y of a level on the dB axis of the current span. */
    float yOf (float decibels) const noexcept;
    /** Handle k's circle (parts 0 and 1), slope square (part 2) or nothing. */
    juce::Path handleFor (int handle, int part) const;
    /** The circle's centre of handle k. */
    juce::Point<float> circleCentre (int handle) const noexcept;
    /** The curve's height under handle k's cutoff (layer units from the top). */
    float curveHeight (int handle) const noexcept { return curveHeights[handle == 0 ? 0 : 1]; }

    // What a drag computes, normalised -----------------------------------------------------------
    float frequencyFromPosition (const std::vector<int32_t>& list, float dx) const noexcept;
    float valueFromPosition (const std::vector<int32_t>& list, float dy) const noexcept;

    /** Which of a handle's controls draws and takes the shared circle. */
    void bindControls (const std::vector<int32_t>& list, int32_t shown = -1);

    const CVNFilterHandleTable handles;
    /** Width of the scale strip at the right edge. */
    static constexpr float stripWidth = 20.0f;
    static constexpr float circleRadius = 18.0f, squareSize = 13.0f, squareOffset = 29.0f;

private:
    juce::XQVSketchControl* controlOf (int32_t index) const noexcept;
    const std::vector<int32_t>& listOf (int handle) const noexcept;
    float pressValue (int32_t index) const noexcept;
    float normalisedDefault (int32_t index) const noexcept;
    float clampResonance (int32_t index, float normalised) const noexcept;
    void focus (int32_t index, bool when) const;
    void drawHandles (SkCanvas* canvas);
    void updateShapes();
    /** Routes a key of a handle control or of the scale; the controls it went to, for the release. */
    bool routeKey (const HeldKey& key, juce::Component* origin);
    void pushDrag (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes);

    static juce::Component& keyOwnerStandIn();

    const CVNRange<float> range;
    const int32_t scaleIndex;
    std::vector<int32_t> mapIndices;
    std::unique_ptr<std::atomic<float>[]> mapValues;
    std::vector<float> pressValues;
    std::atomic<float> span { 12.0f };
    std::atomic<int32_t> target { -1 };
    std::atomic<bool> hover { false };
    std::atomic<float> pointerX { 0.0f }, pointerY { 0.0f };
    float curveHeights[2];
    juce::Point<float> pressPosition;
    bool dragging = false;
    int32_t dragged = -1, pressedControl = -1;
    int modifiers = 0;
    int axisLock = 0;
    int pressClicks = 0;

    /** Per kept control the last shape given to it. */
    struct Shape
    {
        juce::Rectangle<float> rect;
        float angle = 0.0f;
    };
    std::map<int32_t, Shape> shapes;
    /** Per held key code the controls its press went to. */
    std::map<int, std::vector<juce::XQVSketchControl*>> routed;
    juce::Component* keyOrigin = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CVN0347FilterControls)
};
