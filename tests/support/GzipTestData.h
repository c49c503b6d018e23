#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace corvane::test
{

/** text as one gzip member, as the drawing description and translation tables are stored. */
inline std::string gzip (const std::string& text, int level = 9)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream z (out, level, 31);
        z.write (text.data(), text.size());
        z.flush();
    }
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

} // namespace corvane::test
