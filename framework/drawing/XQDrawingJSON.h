#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace juce
{
/** The product's drawing description (panel artwork, labels per language), parsed
    once from the compiled-in gzip "code.json" and shared by every user while any
    of them holds it; the next get() after all let go parses it again.

    The installed translation table is merged in on the first lookup in a language
    other than English (XQVLanguage::ensureTranslationTable), which replaces the
    document whole: readers load the pointer once and keep reading what they
    loaded. Any thread. */
class XQDrawingJSON
{
public:
    /** What a product compiles in and installs for its artwork. */
    struct Source
    {
        const void* data = nullptr;
        std::size_t size = 0;
        /** The installed translation table, relative to the maker's root folder
            ("v3.13.1/0352_i18n.gz"); empty for none. */
        std::string translationFilePath;
    };

    /** The product whose artwork get() serves from now on; a holder still alive for
        another source is left to its users. The processor sets it when it is built. */
    static void setSource (Source source);
    static Source getSource();

    /** The live holder, or a new one parsed from the current source. A source that
        does not parse gives an empty document. */
    static std::shared_ptr<XQDrawingJSON> get();

    std::shared_ptr<const nlohmann::json> load() const { return document.load (std::memory_order_acquire); }
    void store (std::shared_ptr<const nlohmann::json> newDocument) { document.store (std::move (newDocument), std::memory_order_release); }

    /** The full path of the translation table this holder merges; empty for none. */
    const std::string& translationFile() const noexcept { return translationFilePath; }

    /** Guards the one translation merge of this holder. */
    std::once_flag translationsMerged;

    explicit XQDrawingJSON (const Source& source);

private:
    std::atomic<std::shared_ptr<const nlohmann::json>> document;
    std::string translationFilePath;
    const void* sourceData;

    XQDrawingJSON (const XQDrawingJSON&) = delete;
    XQDrawingJSON& operator= (const XQDrawingJSON&) = delete;
};
}
