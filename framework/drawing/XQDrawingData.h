#pragma once

#include "framework/drawing/XQDrawingGroup.h"
#include "framework/drawing/XQDrawingJSON.h"

#include <memory>
#include <set>
#include <string>

namespace juce
{
/** The product artwork as its users read it: backgrounds, section labels,
    parameter labels and backgrounds, choice-value labels, head-up labels and flags,
    each built on demand into a group for a theme (1 dark, else default) and a
    language (an XQVLanguage::Language value).

    One object per process while any user holds it (the editor, its layout
    components, controls, painters), over the shared XQDrawingJSON. Readers never
    throw but allocation failure: a missing entry gives an empty group, a
    translated entry that cannot be read gives the English one. Any thread. */
class XQDrawingData
{
public:
    /** The live object, or a new one over XQDrawingJSON::get(). */
    static std::shared_ptr<XQDrawingData> get();

    explicit XQDrawingData (std::shared_ptr<XQDrawingJSON> json);

    /** "bg" (main panel) or "bg-adv" (advanced pane). */
    XQDrawingGroup readBackground (int theme, bool advanced, const std::set<int>& hiddenParameters) const;
    /** "clump-labels" or "clump-labels-adv" in the language. */
    XQDrawingGroup readClumpLabels (int language, int theme, bool advanced, const std::set<int>& hiddenParameters) const;
    /** "flags"/name, default theme. */
    XQDrawingGroup readDrawingFlags (const std::string& name) const;

    XQDrawingGroup paramLabels (int parameterIndex, int language, int theme) const;
    XQDrawingGroup paramBackgrounds (int parameterIndex, int theme) const;
    /** The label of one choice value; English where the language has none. */
    XQDrawingGroup paramStringTranslations (int parameterIndex, int valueIndex, int language, int theme) const;
    /** Head-up button labels, default theme. */
    XQDrawingGroup hudControls (int controlIndex, int buttonIndex, int language) const;

    const std::shared_ptr<XQDrawingJSON>& getJSON() const noexcept { return json; }

private:
    void ensureLanguage (int language) const;

    std::shared_ptr<XQDrawingJSON> json;

    XQDrawingData (const XQDrawingData&) = delete;
    XQDrawingData& operator= (const XQDrawingData&) = delete;
};

/** "dark" for theme 1, else "default". */
const std::string& drawingThemeKey (int theme);
}
