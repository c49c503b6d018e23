/*
 * Loads a VST3 shared object with the dynamic linker, calls its entry points in a host's order
 * (ModuleEntry, GetPluginFactory, ModuleExit) and copies what the factory tells into a plain
 * result. The result starts out false and empty, and a step that fails returns it as far as it was
 * filled. Texts and class IDs are copied out, so the result stays usable after the module is
 * unloaded.
 */
#include "VST3FactoryInfo.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace corvane::test
{

VST3FactoryInfo readVST3Factory (const std::string& path)
{
    VST3FactoryInfo result;

    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return result;

    using InitFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();

    auto* init = reinterpret_cast<InitFn> (dlsym (handle, "ModuleEntry"));
    auto* exit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto* getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));

    // On Linux the VST3 entry pair is ModuleEntry/ModuleExit; InitDll/ExitDll are
    // the Windows names of the same calls.
    result.hasInitDll = init != nullptr;
    result.hasExitDll = exit != nullptr;

    // A module without ModuleEntry still gets its factory read. One whose ModuleEntry returns
    // false is left alone, and its ModuleExit isn't called either.
    if (getFactory != nullptr && (init == nullptr || init (handle)))
    {
        if (auto* factory = getFactory())
        {
            result.loaded = true;

            Steinberg::PFactoryInfo info;
            if (factory->getFactoryInfo (&info) == Steinberg::kResultOk)
                result.vendor = info.vendor;

            Steinberg::IPluginFactory2* factory2 = nullptr;
            factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                VST3FactoryInfo::ClassInfo entry;

                // Sub-categories, vendor and version come only from PClassInfo2 and stay empty
                // with an older factory. A class whose info can't be read is left out, so a
                // position in classes may differ from the factory's index.
                if (factory2 != nullptr)
                {
                    Steinberg::PClassInfo2 info2;
                    if (factory2->getClassInfo2 (i, &info2) != Steinberg::kResultOk)
                        continue;
                    entry.category = info2.category;
                    entry.name = info2.name;
                    entry.subCategories = info2.subCategories;
                    entry.vendor = info2.vendor;
                    entry.version = info2.version;
                    std::copy (std::begin (info2.cid), std::end (info2.cid), entry.cid);
                }
                else
                {
                    Steinberg::PClassInfo info1;
                    if (factory->getClassInfo (i, &info1) != Steinberg::kResultOk)
                        continue;
                    entry.category = info1.category;
                    entry.name = info1.name;
                    std::copy (std::begin (info1.cid), std::end (info1.cid), entry.cid);
                }

                result.classes.push_back (entry);
            }

            // queryInterface added a reference of its own, so both pointers are released, and
            // before ModuleExit and dlclose take away the code behind them.
            if (factory2 != nullptr)
                factory2->release();
            factory->release();
        }

        if (exit != nullptr)
            exit();
    }

    dlclose (handle);
    return result;
}

} // namespace corvane::test
