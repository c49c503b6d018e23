/*
 * Keeps the current artwork source and hands out one parsed holder for it through a weak
 * reference. setSource only records the source; the next get() compares data addresses and parses
 * again if no live holder matches.
 */
#include "framework/drawing/XQDrawingJSON.h"

#include "framework/drawing/XQVTextStyle.h"
#include "framework/editor/XQVLanguage.h"

#include <juce_core/juce_core.h>

namespace juce
{
namespace
{
    struct Cache
    {
        SpinLock lock;
        std::weak_ptr<XQDrawingJSON> holder;
        XQDrawingJSON::Source source;
    };

    Cache& cache()
    {
        static Cache c;
        return c;
    }
}

XQDrawingJSON::XQDrawingJSON (const Source& source)
    : sourceData (source.data)
{
    if (! source.translationFilePath.empty())
        translationFilePath = makerRootFolder() + "/" + source.translationFilePath;

    auto parsed = parseGzipJson (source.data, source.size);
    // Readers look up members by key, so a document of another kind is replaced by an empty
    // object.
    if (! parsed.is_object())
        parsed = nlohmann::json::object();
    document.store (std::make_shared<const nlohmann::json> (std::move (parsed)));
}

void XQDrawingJSON::setSource (Source source)
{
    auto& c = cache();
    const SpinLock::ScopedLockType lock (c.lock);
    c.source = std::move (source);
}

XQDrawingJSON::Source XQDrawingJSON::getSource()
{
    auto& c = cache();
    const SpinLock::ScopedLockType lock (c.lock);
    return c.source;
}

std::shared_ptr<XQDrawingJSON> XQDrawingJSON::get()
{
    auto& c = cache();
    const SpinLock::ScopedLockType lock (c.lock);
    if (auto alive = c.holder.lock())
        if (alive->sourceData == c.source.data)
            return alive;
    // Parsed under the lock, so threads asking at once share one holder instead of each parsing
    // their own.
    auto made = std::make_shared<XQDrawingJSON> (c.source);
    c.holder = made;
    return made;
}
}
