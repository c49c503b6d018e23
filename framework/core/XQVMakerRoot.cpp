/*
 * Picks the first location that applies; only the system-wide folder is tested for existence, so
 * the returned path may name nothing.
 */
#include "framework/core/XQVMakerRoot.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace juce
{

std::string makerRootFolder()
{
    if (const char* root = std::getenv ("CORVANE_ROOT"); root != nullptr && *root != 0)
        return root;
    // With an error code, is_directory returns false on failure instead of throwing.
    std::error_code error;
    if (std::filesystem::is_directory ("/opt/Corvane", error))
        return "/opt/Corvane";
    if (const char* data = std::getenv ("XDG_DATA_HOME"); data != nullptr && *data != 0)
        return std::string (data) + "/Corvane";
    const char* home = std::getenv ("HOME");
    return std::string (home != nullptr ? home : "") + "/.local/share/Corvane";
}

} // namespace juce
