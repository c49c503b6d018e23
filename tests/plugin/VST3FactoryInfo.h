#pragma once

#include <string>
#include <vector>

namespace corvane::test
{

/** What a VST3 module's factory says of itself, read straight through its entry
    points (InitDll, GetPluginFactory, ExitDll) as a host's scanner does. */
struct VST3FactoryInfo
{
    struct ClassInfo
    {
        std::string category, name, subCategories, vendor, version;
        unsigned char cid[16] {};
    };

    bool loaded = false;
    bool hasInitDll = false, hasExitDll = false;
    std::string vendor;
    std::vector<ClassInfo> classes;
};

VST3FactoryInfo readVST3Factory (const std::string& sharedObjectPath);

} // namespace corvane::test
