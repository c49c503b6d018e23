#pragma once

#include <memory>

namespace juce
{
class XQVLookAndFeel;

/** Process-wide holder of the shared look-and-feel: held weakly, so it dies
    with its last user (every editor and component scaffold holds it strongly)
    and is made again on the next demand. Message thread. */
struct XQVLookAndFeelWrapper
{
    static std::shared_ptr<XQVLookAndFeel> get();
};
}
