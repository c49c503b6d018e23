#pragma once

// Products, layers and sketches for the sketch tests: TK27's tables with sketch
// definitions of the test's own, and a layer that records what reaches it.

#include "framework/drawing/CVNSketch.h"
#include "framework/drawing/XQVSketchAbstract.h"
#include "plugins/tk27/TK27Product.h"

#include "platform/skia/SkCanvas.h"

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::test
{
    inline SketchDefinition sketchLayer (int32_t id, juce::Rectangle<float> bounds, bool inAdvancedPane = false, int32_t placement = 0,
                                         int32_t parameter = -1, bool meterLayer = false)
    {
        SketchDefinition d;
        d.id = id;
        d.parameterIndex = parameter < 0 ? 0 : parameter;
        d.hasParameter = parameter >= 0;
        d.displayName = "Test Layer";
        d.identifier = "TestLayer";
        d.bounds = bounds;
        d.meterLayer = meterLayer;
        d.colour = { 0.8f, 0.8f, 0.8f };
        d.darkColour = { 0.3f, 0.3f, 0.3f };
        d.inAdvancedPane = inAdvancedPane;
        d.placement = placement;
        return d;
    }

    /** TK27's tables with another set of sketch definitions (the map must outlive it). */
    inline juce::XQVProduct productWithLayers (const std::map<int32_t, SketchDefinition>& definitions)
    {
        auto product = tk27::product();
        product.sketchDefinitions = &definitions;
        product.createSketch = nullptr;
        return product;
    }

    /** A layer that counts what reaches it, fills its rectangle with one colour, may throw
        while it draws, and reports a parameter value from the mouse's x on drags. */
    class ProbeLayer : public CVNSketch
    {
    public:
        ProbeLayer (const juce::XQVProduct& product, int id, uint32_t colourIn = 0xff3080f0)
            : CVNSketch (product, id, {}), colour (colourIn)
        {
            defineSkiaDrawLayer ([this] (SkCanvas* c)
            {
                ++draws;
                if (throwOnDraw.load())
                    throw std::runtime_error ("ProbeLayer: failed on purpose");
                if (c == nullptr)
                    return;
                SkPaint p;
                p.setColor (colour);
                c->drawRect (SkRect::MakeWH (definition->bounds.getWidth(), definition->bounds.getHeight()), p);
            });
            drawLayers[0].redrawState = 1;
        }

        bool mouseEvent (int kind, const juce::MouseEvent& e, std::vector<SketchParameterChange>& changes) override
        {
            events.push_back ({ kind, e.position, e.mouseDownPosition });
            if (kind == 2)
                return acceptDown;
            if (kind == 5 && reportParameter >= 0)
                for (int i = 0; i < reportsPerDrag; ++i)
                    changes.emplace_back (reportParameter, juce::jlimit (0.0f, 1.0f, e.position.x / definition->bounds.getWidth()));
            return true;
        }

        bool keyPressed (const juce::KeyPress& key) override
        {
            keys.push_back (key.getKeyCode());
            return true;
        }

        /** Marks the draw layer in every frame, so the layer renders in every frame. */
        void animate (float) override
        {
            ++animations;
            drawLayers[0].redrawState = 1;
            if (throwOnAnimate)
                throw std::runtime_error ("ProbeLayer: animate failed on purpose");
        }
        void activeStateChanged() override { ++activeChanges; }
        void resetMeters() override { ++meterResets; }
        void releaseGpuResources() override
        {
            ++releases;
            CVNSketch::releaseGpuResources();
        }

        struct Event
        {
            int kind;
            juce::Point<float> position, downPosition;
        };

        uint32_t colour;
        std::atomic<bool> throwOnDraw { false };
        bool throwOnAnimate = false;
        bool acceptDown = true;
        int reportParameter = -1;
        int reportsPerDrag = 1;
        std::atomic<int> draws { 0 };
        int animations = 0, activeChanges = 0, meterResets = 0, releases = 0;
        std::vector<Event> events;
        std::vector<int> keys;
    };

    /** A sketch of probe layers, one per definition, in the order given. */
    class ProbeSketch : public XQVSketchAbstract
    {
    public:
        ProbeSketch (const juce::XQVProduct& product, const XQSketchHostParams& host, const std::vector<std::pair<int, int>>& idsAndZ)
            : XQVSketchAbstract (product, host)
        {
            for (const auto& [id, z] : idsAndZ)
            {
                auto layer = std::make_shared<ProbeLayer> (product, id);
                layer->zOrder = z;
                probes.push_back (layer);
                addLayer (layer);
            }
        }

        void update (float) override { ++updates; }
        void advancedPaneChanged() override { ++paneChanges; }
        void darkModeChanged() override { ++darkChanges; }

        ProbeLayer& probe (size_t i) { return *probes.at (i); }

        std::vector<std::shared_ptr<ProbeLayer>> probes;
        int updates = 0, paneChanges = 0, darkChanges = 0;
    };
}
