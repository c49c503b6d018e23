/*
 * Walks key paths in the shared JSON document and builds a fresh drawing group on each call. Reads
 * that depend on a language first have the translation table merged and only then load the
 * document pointer, because the merge replaces the document whole. A missing key travels through
 * the chained lookups as a null pointer and ends as an empty group, while read errors are caught
 * where the group is built. The process-wide object is held by a weak reference, so its users
 * alone keep it alive.
 */
#include "framework/drawing/XQDrawingData.h"

#include "framework/editor/XQVLanguage.h"

#include <juce_core/juce_core.h>

namespace juce
{
namespace
{
    using json = nlohmann::json;

    struct Cache
    {
        SpinLock lock;
        std::weak_ptr<XQDrawingData> data;
    };

    Cache& cache()
    {
        static Cache c;
        return c;
    }

    // Null goes in and comes out, so chained lookups need no checks in between; a node that is not
    // an object counts as missing. The result points into the document, so the caller must hold
    // the document's shared pointer while using it.
    const json* child (const json* node, const std::string& key)
    {
        if (node == nullptr || ! node->is_object())
            return nullptr;
        const auto it = node->find (key);
        return it != node->end() ? &*it : nullptr;
    }

    // Numbered entries are object members with decimal keys: index 12 looks up "12", not an array
    // position.
    const json* child (const json* node, int index) { return child (node, std::to_string (index)); }

    std::string codeOf (int language) { return XQVLanguage::languageCode ((XQVLanguage::Language) language); }

    /** The group of one node; a node that does not read gives no group. */
    XQDrawingGroup readOrEmpty (const json* node, const std::string& theme, const std::set<int>& hidden, bool& failed)
    {
        failed = false;
        if (node == nullptr)
            return {};
        try
        {
            return readDrawingGroup (*node, theme, hidden);
        }
        catch (const std::bad_alloc&)
        {
            // Rethrown ahead of the next handler, which would otherwise take it as a
            // std::exception and turn lack of memory into an empty group.
            throw;
        }
        catch (const std::exception&)
        {
            // Tells an entry that threw from one that is absent or has no elements; readInLanguage
            // retries in English for the former.
            failed = true;
            return {};
        }
    }

    /** The group of (languages node)[language]; where that entry cannot be read, the
        English one. With englishFallback, also where the language has no entry. */
    XQDrawingGroup readInLanguage (const json* languages, int language, const std::string& theme,
                                   const std::set<int>& hidden, bool englishFallback)
    {
        bool failed = false;
        const auto* node = child (languages, codeOf (language));
        if (node == nullptr && ! englishFallback)
            return {};
        if (node != nullptr)
        {
            auto group = readOrEmpty (node, theme, hidden, failed);
            if (! failed || language == XQVLanguage::English)
                return group;
        }
        // Reached when the entry threw, or when it is absent and englishFallback is set. If the
        // English entry fails as well, the result is an empty group.
        return readOrEmpty (child (languages, std::string ("en")), theme, hidden, failed);
    }

    const std::set<int> noHiddenParameters;
}

const std::string& drawingThemeKey (int theme)
{
    static const std::string dark = "dark", standard = "default";
    return theme == 1 ? dark : standard;
}

std::shared_ptr<XQDrawingData> XQDrawingData::get()
{
    // Fetched before the lock below, so a parse it may start does not run while this spin lock is
    // held.
    auto holder = XQDrawingJSON::get();
    auto& c = cache();
    const SpinLock::ScopedLockType lock (c.lock);
    // A live object is reused only if it wraps the current holder; after a change of source a new
    // one takes its place here and the old one stays with its users.
    if (auto alive = c.data.lock())
        if (alive->json == holder)
            return alive;
    auto made = std::make_shared<XQDrawingData> (std::move (holder));
    c.data = made;
    return made;
}

XQDrawingData::XQDrawingData (std::shared_ptr<XQDrawingJSON> j)
    : json (std::move (j))
{
}

void XQDrawingData::ensureLanguage (int language) const
{
    XQVLanguage::ensureTranslationTable (*json, (XQVLanguage::Language) language);
}

XQDrawingGroup XQDrawingData::readBackground (int theme, bool advanced, const std::set<int>& hiddenParameters) const
{
    // This local pointer keeps the nodes found below alive even if another thread stores a merged
    // document meanwhile.
    const auto doc = json->load();
    bool failed = false;
    return readOrEmpty (child (doc.get(), std::string (advanced ? "bg-adv" : "bg")), drawingThemeKey (theme), hiddenParameters, failed);
}

XQDrawingGroup XQDrawingData::readClumpLabels (int language, int theme, bool advanced, const std::set<int>& hiddenParameters) const
{
    // Must come before load(): a pointer loaded earlier would still show the document without the
    // translations.
    ensureLanguage (language);
    const auto doc = json->load();
    const auto* labels = child (doc.get(), std::string (advanced ? "clump-labels-adv" : "clump-labels"));
    return readInLanguage (labels, language, drawingThemeKey (theme), hiddenParameters, false);
}

XQDrawingGroup XQDrawingData::readDrawingFlags (const std::string& name) const
{
    const auto doc = json->load();
    bool failed = false;
    return readOrEmpty (child (child (doc.get(), std::string ("flags")), name), drawingThemeKey (0), noHiddenParameters, failed);
}

XQDrawingGroup XQDrawingData::paramLabels (int parameterIndex, int language, int theme) const
{
    ensureLanguage (language);
    const auto doc = json->load();
    const auto* languages = child (child (doc.get(), std::string ("param-labels")), parameterIndex);
    return readInLanguage (languages, language, drawingThemeKey (theme), noHiddenParameters, false);
}

XQDrawingGroup XQDrawingData::paramBackgrounds (int parameterIndex, int theme) const
{
    const auto doc = json->load();
    bool failed = false;
    return readOrEmpty (child (child (doc.get(), std::string ("param-bgs")), parameterIndex), drawingThemeKey (theme),
                        noHiddenParameters, failed);
}

XQDrawingGroup XQDrawingData::paramStringTranslations (int parameterIndex, int valueIndex, int language, int theme) const
{
    ensureLanguage (language);
    const auto doc = json->load();
    // Parameter 3 and value 1 lead to "param-string-translations", "3", "1", and the language code
    // is looked up below that.
    const auto* languages = child (child (child (doc.get(), std::string ("param-string-translations")), parameterIndex), valueIndex);
    return readInLanguage (languages, language, drawingThemeKey (theme), noHiddenParameters, true);
}

XQDrawingGroup XQDrawingData::hudControls (int controlIndex, int buttonIndex, int language) const
{
    ensureLanguage (language);
    const auto doc = json->load();
    const auto* languages = child (child (child (doc.get(), std::string ("hud-controls")), controlIndex), buttonIndex);
    return readInLanguage (languages, language, drawingThemeKey (0), noHiddenParameters, false);
}
}
