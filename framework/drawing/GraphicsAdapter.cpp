/*
 * Picks the adapter that drives the desktop and decides from its name whether the GPU path may be
 * used. Device and registry access come in as callbacks, so detectGraphicsAdapterFrom and the
 * functions it calls work on their arguments alone. The process-wide path runs from
 * graphicsAdapterInfo, which detects once, to isGpuAccelerationSupported, which caches the
 * verdict, to a constant set at load time. A separate check judges the current GL context by its
 * renderer name and whether it is indirect.
 */
#include "framework/drawing/GraphicsAdapter.h"

#include "framework/editor/PrefType.h"
#include "platform/windows/DisplayAdapters.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cctype>
#include <limits>
#include <regex>
#include <stdexcept>

namespace
{
    struct DeniedAdapter
    {
        uint32_t modelNumber;
        uint32_t vendor;
    };

    // Model number and vendor code must both match: 630 is refused for vendor 2 but not for vendor
    // 1.
    constexpr std::array<DeniedAdapter, 5> denyList { { { 5450, 1 }, { 620, 2 }, { 630, 2 }, { 770, 2 }, { 3000, 2 } } };

    constexpr uint32_t vendorNvidia = 0, vendorAmd = 1, vendorIntel = 2, vendorOther = 4;
    // A mask of two Windows state flags, attached to desktop (1) and primary device (4); either
    // bit is enough.
    constexpr uint32_t attachedOrPrimary = 5;

    GraphicsAdapter& processAdapter()
    {
        static GraphicsAdapter adapter;
        return adapter;
    }

    std::optional<DisplayDeviceRecord> enumerateSystemDevice (uint32_t index)
    {
        DISPLAY_DEVICEA device {};
        // EnumDisplayDevicesA requires the structure's size to be set before the call.
        device.cb = sizeof (device);
        if (EnumDisplayDevicesA (nullptr, index, &device, EDD_GET_DEVICE_INTERFACE_NAME) == FALSE)
            return std::nullopt;
        return DisplayDeviceRecord { device.DeviceString, device.DeviceKey, device.StateFlags };
    }

    std::optional<std::string> readMachineRegistry (const std::string& key, const std::string& value)
    {
        std::string text;
        if (readRegistryString (key, value, text, HKEY_LOCAL_MACHINE))
            return text;
        return std::nullopt;
    }
}

// "NVIDIA GeForce RTX 3080" gives model 3080 and vendor 0. A name without digits keeps model 1.
GraphicsAdapter describeGraphicsAdapter (const std::string& name)
{
    GraphicsAdapter adapter;
    adapter.name = name;

    std::smatch match;
    if (std::regex_search (name, match, std::regex ("\\d+")))
    {
        // Digits too long for 64 bits make stoull throw; those that fit 64 bits but not 32 fail
        // the comparison. Both keep the default model.
        try
        {
            // The value must fit 32 bits, as the platform's unsigned long does.
            const auto value = std::stoull (match.str());
            if (value <= std::numeric_limits<uint32_t>::max())
                adapter.modelNumber = (uint32_t) value;
        }
        catch (const std::out_of_range&)
        {
        }
    }

    std::string upper = name;
    // The cast matters because toupper is undefined for negative char values.
    for (auto& c : upper)
        c = (char) std::toupper ((unsigned char) c);
    if (upper.find ("NVIDIA") != std::string::npos)
        adapter.vendor = vendorNvidia;
    else if (upper.find ("AMD") != std::string::npos)
        adapter.vendor = vendorAmd;
    else if (upper.find ("INTEL") != std::string::npos)
        adapter.vendor = vendorIntel;
    else
        adapter.vendor = vendorOther;
    return adapter;
}

bool namesSoftwareRenderer (const std::string& name)
{
    std::string lower = name;
    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);
    for (const char* software : { "llvmpipe", "softpipe", "swrast", "software rasterizer" })
        if (lower.find (software) != std::string::npos)
            return true;
    return false;
}

bool glContextCanDraw (const std::string& renderer, bool indirect)
{
    return ! indirect && ! namesSoftwareRenderer (renderer);
}

bool currentGLContextCanDraw (std::string* renderer)
{
    const auto* text = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
    // A null result becomes an empty name, as a std::string must not be built from null.
    const std::string name = text != nullptr ? text : "";
    if (renderer != nullptr)
        *renderer = name;
    return glContextCanDraw (name, corvane::platform::isCurrentGLContextIndirect());
}

bool isGpuAccelerationSupportedFor (const GraphicsAdapter& adapter)
{
    if (namesSoftwareRenderer (adapter.name))
        return false;
    // "Intel(R) UHD Graphics" is refused whatever its number, while "Intel(R) HD Graphics 530"
    // passes here and is absent from the list below.
    if (adapter.vendor == vendorIntel && adapter.name.find ("UHD") != std::string::npos)
        return false;
    for (const auto& denied : denyList)
        if (denied.modelNumber == adapter.modelNumber && denied.vendor == adapter.vendor)
            return false;
    return true;
}

std::optional<std::string> driverKeyFromDeviceKey (const std::string& deviceKey)
{
    const auto at = deviceKey.find ("System");
    if (at == std::string::npos)
        return std::nullopt;
    return deviceKey.substr (at);
}

GraphicsAdapter detectGraphicsAdapterFrom (const DisplayDeviceSource& devices, const RegistryStringReader& readRegistryString)
{
    for (uint32_t index = 0;; ++index)
    {
        const auto device = devices (index);
        // The source must end with none, or the loop would not stop. The default adapter returned
        // here passes isGpuAccelerationSupportedFor.
        if (! device)
            return {};
        if ((device->stateFlags & attachedOrPrimary) == 0)
            continue;

        auto adapter = describeGraphicsAdapter (device->deviceString);
        if (! device->deviceKey.empty())
        {
            // A key without "System" keeps the default version rather than failing.
            if (const auto key = driverKeyFromDeviceKey (device->deviceKey))
            {
                // A value that cannot be read leaves the version empty, not "1.0".
                const auto value = readRegistryString != nullptr ? readRegistryString (*key, "DriverVersion") : std::nullopt;
                adapter.driverVersion = value.has_value() ? *value : std::string();
            }
        }
        return adapter;
    }
}

void detectGraphicsAdapter()
{
    processAdapter() = detectGraphicsAdapterFrom (enumerateSystemDevice, readMachineRegistry);
}

const GraphicsAdapter& graphicsAdapterInfo()
{
    // The static initialiser runs once even with concurrent first callers. A later direct call of
    // detectGraphicsAdapter changes the object behind the returned reference, but not the cached
    // verdict.
    static const bool detected = []
    {
        detectGraphicsAdapter();
        return true;
    }();
    (void) detected;
    return processAdapter();
}

bool isGpuAccelerationSupported()
{
    static const bool supported = isGpuAccelerationSupportedFor (graphicsAdapterInfo());
    return supported;
}

// Initialised dynamically: static initialisers in other source files may read it as false before
// this line runs, whereas the function answers correctly at any time.
const bool gpuAccelerationAllowed = isGpuAccelerationSupported();
