#pragma once

#include "platform/skia/SkShaper.h"
#include "platform/skia/SkTextBlob.h"

namespace juce
{
/** Collects the shaper's runs into a text blob with the UTF-8 text and
    clusters relative to each run's own text, and measures the line: the pen
    ends at the total advance; capHeight is the largest of the runs' fonts. */
class XQVSkTextBlobBuilderRunHandler final : public SkShaper::RunHandler
{
public:
    /** utf8Text: the whole text being shaped (may be null: runs get no text). */
    explicit XQVSkTextBlobBuilderRunHandler (const char* utf8Text) : utf8Text (utf8Text) {}

    void beginLine() override;
    void runInfo (const RunInfo& info) override;
    void commitRunInfo() override {}
    Buffer runBuffer (const RunInfo& info) override;
    void commitRunBuffer (const RunInfo& info) override;
    void commitLine() override {}

    SkPoint pen;
    float capHeight = 0;
    SkTextBlobBuilder builder;

private:
    const char* utf8Text;
    uint32_t* clusters = nullptr;
    int utf8Start = 0;
    int glyphCount = 0;
};
}
