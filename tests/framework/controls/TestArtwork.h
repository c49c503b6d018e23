#pragma once

// A drawing description made by the tests for a product without artwork of its own:
// text shaped into outline paths and simple shapes, in the format the compiled-in
// descriptions use, served through XQDrawingJSON for as long as it lives.

#include "support/GzipTestData.h"

#include "framework/drawing/XQDrawingJSON.h"
#include "framework/drawing/XQVShapedText.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corvane::test
{

class TestArtwork
{
public:
    using json = nlohmann::json;

    /** Colours of the default and the dark theme. */
    struct Paint
    {
        uint32_t light, dark;
    };

    static constexpr Paint text { 0xd9000000, 0xd9ffffff };
    static constexpr Paint dim { 0x8c000000, 0x8cffffff };
    static constexpr Paint well { 0x14000000, 0x0dffffff };
    static constexpr Paint wellEdge { 0x1f000000, 0x1affffff };
    static constexpr Paint tick { 0x40000000, 0x40ffffff };
    /** The head-up buttons lie over the sketch in both themes. */
    static constexpr Paint overlay { 0xf2ffffff, 0xf2ffffff };

    /** One shape: its path placed in its box. */
    static json element (const SkPath& path, Paint fill, std::optional<Paint> stroke = {})
    {
        const auto b = path.getBounds();
        json points = json::array();
        std::vector<SkPoint> pts ((size_t) path.countPoints());
        path.getPoints (pts.data(), (int) pts.size());
        for (const auto& p : pts)
            points.push_back ({ p.fX - b.fLeft, p.fY - b.fTop });
        std::vector<uint8_t> verbs ((size_t) path.countVerbs());
        path.getVerbs (verbs.data(), (int) verbs.size());

        json e;
        e["bounds"] = { b.fLeft, b.fTop, b.width(), b.height() };
        e["sk_pts"] = points;
        e["sk_verbs"] = json (std::vector<int> (verbs.begin(), verbs.end()));
        for (const auto& [key, fillColour, strokeColour] : { std::tuple { "default", fill.light, stroke ? stroke->light : 0u },
                                                             std::tuple { "dark", fill.dark, stroke ? stroke->dark : 0u } })
        {
            json paint;
            paint["fill"] = { "f", fillColour };
            if (stroke)
                paint["stroke"] = { strokeColour, 1.0 };
            e[key] = paint;
        }
        return e;
    }

    /** Text in a font and size, its cap-height box centred in the area (or from its left
        edge with left true). */
    static json textElement (const std::string& s, juce::Rectangle<float> area, float size, Paint paint, bool left = false, int font = 2)
    {
        juce::XQVShapedText shaped;
        shaped.setText (s, juce::XQVTextStyle (font, size, 0xff000000, 0), { 0, 0 });
        const auto b = shaped.bounds;
        const float x = left ? area.getX() : area.getCentreX() - b.width() / 2;
        const float y = area.getCentreY() - b.height() / 2;
        return element (shaped.toPath ({ x - b.fLeft, y - b.fTop }), paint);
    }

    /** The element with its box moved to start at 0, 0: the controls centre state and
        value artwork by its size alone. */
    static json atOrigin (json e)
    {
        e["bounds"][0] = 0.0;
        e["bounds"][1] = 0.0;
        return e;
    }

    static json roundRect (juce::Rectangle<float> r, float radius, Paint fill, std::optional<Paint> stroke = {})
    {
        SkPath p;
        p.addRoundRect (SkRect::MakeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight()), radius, radius);
        return element (p, fill, stroke);
    }

    TestArtwork()
    {
        document = { { "checksum", "" }, { "bg", json::array() }, { "bg-adv", json::array() }, { "clump-labels", json::object() },
                     { "clump-labels-adv", json::object() }, { "param-labels", json::object() }, { "param-bgs", json::object() },
                     { "param-string-translations", json::object() }, { "hud-controls", json::object() }, { "flags", json::object() } };
    }

    ~TestArtwork() { juce::XQDrawingJSON::setSource ({}); }

    void label (int index, json e) { document["param-labels"][std::to_string (index)]["en"].push_back (std::move (e)); }
    void background (int index, json e) { document["param-bgs"][std::to_string (index)].push_back (std::move (e)); }
    void valueLabel (int index, int value, json e)
    {
        document["param-string-translations"][std::to_string (index)][std::to_string (value)]["en"].push_back (std::move (e));
    }
    void hudLabel (int button, int state, json e)
    {
        document["hud-controls"][std::to_string (button)][std::to_string (state)]["en"].push_back (std::move (e));
    }

    /** From now on XQDrawingJSON serves this document. */
    void serve()
    {
        bytes = gzip (document.dump());
        juce::XQDrawingJSON::setSource ({ bytes.data(), bytes.size(), {} });
    }

    json document;

private:
    std::string bytes;
};

} // namespace corvane::test
