/*
 * Reads JSON nodes into drawing elements and paints them with Skia. readDrawingGroup passes each
 * child to readElement, which tests visibility, picks the theme's paint, then reads fill, stroke,
 * shadow, effects and path, and appends the element only once it is complete; an exception
 * abandons the whole group. Fill has to be read before shadow, because a shadow clears the flat
 * colour. Drawing paints each element's fill and shadow first and its stroke last, with the path
 * already moved to its box.
 */
#include "framework/drawing/XQDrawingGroup.h"

#include "platform/skia/SkCanvas.h"
#include "platform/skia/SkColor.h"
#include "platform/skia/SkDiscretePathEffect.h"
#include "platform/skia/SkGradientShader.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace juce
{
namespace
{
    using json = nlohmann::json;

    /** A number of the drawing data. Coordinates, sizes and indices never come near a
        million: anything beyond that (or not finite) is as malformed as a wrong type, and
        converting it unchecked would be undefined. */
    double checkedNumber (const json& value, double lowest, double highest)
    {
        // A value that is not a number throws the library's type error here. The negated test
        // below also rejects NaN, for which both comparisons are false.
        const auto d = value.get<double>();
        if (! (d >= lowest && d <= highest))
            throw json::out_of_range::create (406, "number out of range", &value);
        return d;
    }

    constexpr double drawingLimit = 1.0e6;

    uint32_t colourOf (const json& value)
    {
        // Whole unsigned values keep all 32 bits. Other numbers go through double, which holds
        // every 32-bit integer exactly, and lose any fraction: 255.9 gives 255.
        if (value.is_number_unsigned())
        {
            if (value.get<uint64_t>() > 0xffffffffu)
                throw json::out_of_range::create (406, "colour out of range", &value);
            return (uint32_t) value.get<uint64_t>();
        }
        return (uint32_t) checkedNumber (value, 0.0, 4294967295.0);
    }
    float numberOf (const json& value) { return (float) checkedNumber (value, -drawingLimit, drawingLimit); }
    // Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2; the limit keeps the cast within int.
    int intOf (const json& value) { return (int) checkedNumber (value, -drawingLimit, drawingLimit); }

    /** Entry i of an array member; too short an array is an out-of-range error. */
    const json& entry (const json& array, size_t i)
    {
        // Only arrays are tested here; another kind of value goes on to at(), which throws the
        // library's type error.
        if (array.is_array() && i >= array.size())
            throw std::out_of_range ("invalid vector subscript");
        return array.at (i);
    }

    SkPoint pointOf (const json& value) { return { numberOf (entry (value, 0)), numberOf (entry (value, 1)) }; }

    const json* member (const json& object, const char* key)
    {
        const auto it = object.find (key);
        return it != object.end() ? &*it : nullptr;
    }

    void readFill (XQDrawingElement& e, const json& fill)
    {
        if (! fill.is_array())
            throw json::type_error::create (302, "type must be array, but is " + std::string (fill.type_name()), &fill);
        // A short list, or a kind that is not a string, leaves the element without a fill instead
        // of failing the group; an unknown kind string does the same.
        if (fill.size() < 2 || ! fill[0].is_string())
            return;
        const auto& kind = fill[0].get_ref<const std::string&>();
        if (kind == "f")
        {
            e.fillColour = colourOf (fill[1]);
        }
        else if (kind == "g")
        {
            // Each stop is a colour followed by its point, and only the first two stops are read.
            // The points are used as given, without the box offset that readPath adds.
            const auto& stops = fill[1];
            const SkPoint points[2] { pointOf (stops.at (0).at (1)), pointOf (stops.at (1).at (1)) };
            const SkColor colours[2] { colourOf (stops.at (0).at (0)), colourOf (stops.at (1).at (0)) };
            e.graphics.fillShader = SkGradientShader::MakeLinear (points, colours, nullptr, 2, SkTileMode::kClamp);
            e.fillColour = 0;
        }
    }

    uint8_t shadowAlpha (float opacity)
    {
        if (opacity <= 0.0f)
            return 0;
        if (opacity >= 1.0f)
            return 255;
        return (uint8_t) std::nearbyint (opacity * 255.0f); // ties to even: 0.3 gives 76
    }

    // The array holds radius, opacity, a clip of x, y, width and height, and the colour, in that
    // order.
    void readShadow (XQDrawingElement& e, const json& shadow)
    {
        auto& s = e.shadow;
        s.radius = intOf (shadow.at (0));
        const auto opacity = numberOf (shadow.at (1));
        const auto& clip = shadow.at (2);
        s.clipX = intOf (clip.at (0));
        s.clipY = intOf (clip.at (1));
        s.clipWidth = intOf (clip.at (2));
        s.clipHeight = intOf (clip.at (3));
        // The opacity replaces whatever alpha the colour had: 0xff102030 at opacity 0.5 becomes
        // 0x80102030.
        s.colour = (colourOf (shadow.at (3)) & 0x00ffffffu) | ((uint32_t) shadowAlpha (opacity) << 24);
        s.offsetX = s.offsetY = 0;
        s.present = true;
        // Drops the flat fill read earlier, so that draw() paints only a gradient, if there is
        // one, along with the shadow.
        e.fillColour = 0;
    }

    SkPath readPath (const json& pts, const json& verbs, float dx, float dy)
    {
        SkPath path (SkPathFillType::kWinding);
        size_t p = 0;
        // Takes one point and steps p on. Callers test have() first, so a verb that lacks points
        // adds nothing to the path.
        const auto next = [&] { const auto pt = pointOf (entry (pts, p++)); return SkPoint { pt.fX + dx, pt.fY + dy }; };
        const auto have = [&] (size_t n) { return p + n <= pts.size(); };

        for (const auto& v : verbs)
        {
            const int verb = intOf (v);
            if (verb == 0 && have (1))
                path.moveTo (next());
            else if (verb == 1 && have (1))
                path.lineTo (next());
            else if ((verb == 2 || verb == 3) && have (2)) // no weights are stored: a conic reads as a quad
            {
                // Named first because C++ leaves the order of evaluating arguments open, and two
                // next() calls in one argument list could swap the points.
                const auto a = next();
                path.quadTo (a, next());
            }
            else if (verb == 4 && have (3))
            {
                const auto a = next();
                const auto b = next();
                path.cubicTo (a, b, next());
            }
            else if (verb == 5)
                path.close();
            else
                break; // an unknown verb, or one reading past the points, ends the path
        }
        return path;
    }

    bool visible (const json& element, const std::set<int>& hidden)
    {
        const auto* list = member (element, "hideIfParametersVisible");
        if (list == nullptr)
            return true;
        if (! list->is_array())
            throw json::type_error::create (302, "type must be array, but is " + std::string (list->type_name()), list);
        // Every listed index must be in hidden: a list of 3 and 5 with only 3 hidden drops the
        // element. An empty list keeps it.
        for (const auto& index : *list)
            if (hidden.count (intOf (index)) == 0)
                return false;
        return true;
    }

    void readElement (XQDrawingGroup& group, const json& element, const std::string& themeKey,
                      const std::set<int>& hidden)
    {
        if (! element.is_object() || ! visible (element, hidden))
            return;

        // A theme entry that is missing or not an object falls back to "default".
        const json* paint = member (element, themeKey.c_str());
        if (paint == nullptr || ! paint->is_object())
            paint = member (element, "default");
        if (paint == nullptr || ! paint->is_object())
            return; // nothing to draw it with

        XQDrawingElement e;
        // Without four numbers the box stays at zero: the path is then not shifted, and
        // XQDrawingGroup::bounds() passes the element over.
        if (const auto* b = member (element, "bounds"); b != nullptr && b->is_array() && b->size() >= 4)
            e.bounds = { numberOf ((*b)[0]), numberOf ((*b)[1]), numberOf ((*b)[2]), numberOf ((*b)[3]) };

        if (const auto* fill = member (*paint, "fill"))
            readFill (e, *fill);
        if (const auto* stroke = member (*paint, "stroke"))
        {
            if (! stroke->is_array())
                throw json::type_error::create (302, "type must be array, but is " + std::string (stroke->type_name()), stroke);
            e.stroke = { true, colourOf (stroke->at (0)), numberOf (stroke->at (1)) };
        }
        if (const auto* shadow = member (*paint, "shadow"))
        {
            if (! shadow->is_array())
                throw json::type_error::create (302, "type must be array, but is " + std::string (shadow->type_name()), shadow);
            readShadow (e, *shadow);
        }

        // The numbers are segment length and deviation; the constant seed keeps the rough outline
        // the same from one draw to the next.
        if (const auto* shake = member (element, "shake"))
            e.graphics.pathEffect = SkDiscretePathEffect::Make (numberOf (entry (*shake, 0)), numberOf (entry (*shake, 1)), 0);
        // A third of the stored value is the blur's sigma, so 6 gives 2; the final true makes the
        // blur scale with the canvas transform.
        if (const auto* blur = member (element, "blur"))
            e.graphics.maskFilter = SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, numberOf (entry (*blur, 0)) / 3.0f, true);
        if (const auto* pts = member (element, "sk_pts"))
        {
            const auto* verbs = member (element, "sk_verbs");
            // Points without verbs are an error, whereas an element with no points is kept with an
            // empty path.
            if (verbs == nullptr)
                throw std::out_of_range ("invalid map<K, T> key");
            e.graphics.path = readPath (*pts, *verbs, e.bounds.getX(), e.bounds.getY());
        }

        group.elements.push_back (std::move (e));
    }
}

XQDrawingGroup readDrawingGroup (const nlohmann::json& node, const std::string& themeKey,
                                 const std::set<int>& hiddenParameters)
{
    XQDrawingGroup group;
    if (node.is_array() || node.is_object())
    {
        group.elements.reserve (node.size());
        for (const auto& element : node) // an object's values come in key order
            readElement (group, element, themeKey, hiddenParameters);
    }
    return group;
}

void XQDrawingGroup::draw (SkCanvas* canvas) const
{
    const int saved = canvas->save();
    // The layer fades the group as one picture; fading each element by itself would let
    // overlapping ones show through each other. The shift takes the alpha byte, 0 to 255, from the
    // packed colour.
    if (opacity != 1.0f)
        canvas->saveLayerAlpha (nullptr, SkColor4f { 0, 0, 0, opacity }.toSkColor() >> 24);
    for (const auto& e : elements)
        e.draw (canvas);
    // Undoes the layer, if one was opened, and the save together.
    canvas->restoreToCount (saved);
}

Rectangle<float> XQDrawingGroup::bounds() const
{
    Rectangle<float> result;
    bool any = false;
    for (const auto& e : elements)
    {
        // Boxes without area do not count, even if their element has a path. Boxes 10, 10, 20, 20
        // and 40, 10, 10, 20 give 10, 10, 40, 20.
        if (! (e.bounds.getWidth() > 0 && e.bounds.getHeight() > 0))
            continue;
        result = any ? result.getUnion (e.bounds) : e.bounds;
        any = true;
    }
    return result;
}

void XQDrawingElement::draw (SkCanvas* canvas) const
{
    const auto& path = graphics.path;
    // Anti-aliased: the artwork is mostly glyph outlines, which alias badly at 1x.
    const auto drawFill = [&]
    {
        SkPaint paint;
        paint.setAntiAlias (true);
        // Roughening and blur go with a flat fill; a gradient alone is painted without them, and
        // with neither nothing is drawn.
        if (fillColour != 0)
        {
            paint.setColor (fillColour);
            paint.setShader (graphics.fillShader);
            paint.setPathEffect (graphics.pathEffect);
            paint.setMaskFilter (graphics.maskFilter);
        }
        else if (graphics.fillShader != nullptr)
        {
            paint.setShader (graphics.fillShader);
        }
        else
        {
            return;
        }
        canvas->drawPath (path, paint);
    };

    if (shadow.present)
    {
        canvas->save();
        // Set before the translate below, so the offset moves the shadow but not its clip.
        canvas->clipRect (SkRect::MakeXYWH ((float) shadow.clipX, (float) shadow.clipY, (float) shadow.clipWidth, (float) shadow.clipHeight),
                          SkClipOp::kIntersect, true);
        drawFill();
        SkPaint paint;
        paint.setAntiAlias (true);
        paint.setColor (shadow.colour);
        // Half the radius is converted to a sigma: the default 4 gives 2, and 0.57735 * 2 + 0.5 is
        // about 1.65.
        paint.setMaskFilter (SkMaskFilter::MakeBlur (kNormal_SkBlurStyle, SkBlurMask::ConvertRadiusToSigma ((float) shadow.radius * 0.5f), true));
        if (shadow.offsetX != 0 || shadow.offsetY != 0)
            canvas->translate ((float) shadow.offsetX, (float) shadow.offsetY);
        canvas->drawPath (path, paint);
        // Lifts the clip and the offset, so that the stroke below is drawn whole and in place.
        canvas->restore();
    }
    else
    {
        drawFill();
    }

    if (stroke.present)
    {
        SkPaint paint;
        paint.setAntiAlias (true);
        paint.setStyle (SkPaint::kStroke_Style);
        paint.setColor (stroke.colour);
        paint.setStrokeWidth (stroke.width);
        canvas->drawPath (path, paint);
    }
}
}
