/*
 * Forms the library folder's path and keeps the last recorded one in a mutex-guarded string shared
 * by the process.
 */
#include "framework/drawing/GraphicsLibraryFolder.h"
#include "framework/drawing/XQVTextStyle.h"

#include <mutex>

namespace
{
    std::mutex& folderLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::string& recordedFolder()
    {
        static std::string folder;
        return folder;
    }
}

std::string graphicsLibraryFolder()
{
    return juce::makerRootFolder() + "/tavrin105.3";
}

bool setGraphicsDllDirectory()
{
    const auto folder = graphicsLibraryFolder();
    const std::lock_guard<std::mutex> guard (folderLock());
    recordedFolder() = folder;
    // True only when the maker's folder was not empty; the path is recorded either way.
    return folder.size() > std::string ("/tavrin105.3").size();
}

std::string currentGraphicsDllDirectory()
{
    const std::lock_guard<std::mutex> guard (folderLock());
    return recordedFolder();
}
