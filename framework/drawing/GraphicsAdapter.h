#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/** The display adapter that drives the desktop, as detected once per process. */
struct GraphicsAdapter
{
    std::string name;
    std::string driverVersion = "1.0";
    uint32_t modelNumber = 1;
    /** 0 NVIDIA, 1 AMD, 2 Intel, 4 other. */
    uint32_t vendor = 4;
};

/** The process-wide adapter, detected on first use (in practice while the library's
    static objects are initialised). */
const GraphicsAdapter& graphicsAdapterInfo();

/** Fills the process-wide adapter from the display-device enumeration. */
void detectGraphicsAdapter();

/** Whether the GPU path may be used with the process's adapter; computed once. */
bool isGpuAccelerationSupported();

/** isGpuAccelerationSupported(), set while the library loads. */
extern const bool gpuAccelerationAllowed;

//==============================================================================
// The parts of detection that depend only on their inputs.

/** Name, model number (first run of digits, 1 when none or too large) and vendor code
    (by "NVIDIA", "AMD", "INTEL" in the upper-cased name, in that order) of an adapter;
    the driver version keeps its default. */
GraphicsAdapter describeGraphicsAdapter (const std::string& name);

/** The deny-list decision: false for a software rasteriser (namesSoftwareRenderer), for
    Intel adapters named with "UHD" (in the name's own case) and for the listed (model,
    vendor) pairs; true otherwise. */
bool isGpuAccelerationSupportedFor (const GraphicsAdapter& adapter);

/** Whether an adapter or GL renderer name is a software rasteriser (llvmpipe, softpipe,
    swrast, "Software Rasterizer"; any case): a "GPU" that draws on the processor's cores
    and cannot carry the editor's frames. */
bool namesSoftwareRenderer (const std::string& name);

/** The editor's check of the GL context it got, beside its version and shaders: false for
    a software rasteriser (by its GL_RENDERER) and for an indirect context. */
bool glContextCanDraw (const std::string& renderer, bool indirect);

/** glContextCanDraw for the context current on the calling thread (its GL_RENDERER in
    renderer when it is asked for). */
bool currentGLContextCanDraw (std::string* renderer = nullptr);

/** The registry path under HKEY_LOCAL_MACHINE of an adapter's driver key: the device
    key from its first "System" on. None when the key has no "System" (the caller then
    keeps the default driver version). */
std::optional<std::string> driverKeyFromDeviceKey (const std::string& deviceKey);

/** Reads a string value of a key under HKEY_LOCAL_MACHINE; none when it cannot be read. */
using RegistryStringReader = std::function<std::optional<std::string> (const std::string& key, const std::string& value)>;

/** One display device as the enumeration reports it. */
struct DisplayDeviceRecord
{
    std::string deviceString;
    std::string deviceKey;
    uint32_t stateFlags = 0;
};

/** Enumerates display device index i; none past the last. */
using DisplayDeviceSource = std::function<std::optional<DisplayDeviceRecord> (uint32_t index)>;

/** Detection from explicit sources: the first device attached to the desktop or primary
    gives name, model and vendor; the driver version comes from its key when it has one. */
GraphicsAdapter detectGraphicsAdapterFrom (const DisplayDeviceSource& devices, const RegistryStringReader& readRegistryString);
