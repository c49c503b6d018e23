#pragma once

#include "platform/windows/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

/** Display-device enumeration in the shape of the Windows call. On Linux the devices
    come from the current OpenGL context's vendor and renderer strings (when a context
    is current on the calling thread), else from what the environment and the X server
    say about the GL the process would get (a software rasteriser when they leave no
    other), and from the cards in /sys/class/drm. */

constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;
constexpr DWORD EDD_GET_DEVICE_INTERFACE_NAME = 0x00000001;

struct DISPLAY_DEVICEA
{
    DWORD cb;
    char DeviceName[32];
    char DeviceString[128];
    DWORD StateFlags;
    char DeviceID[128];
    char DeviceKey[128];
};

static_assert (sizeof (DISPLAY_DEVICEA) == 424, "the layout the callers size their structure by");

/** Fills device with display device number iDevNum (lpDevice must be null: adapters,
    not monitors); FALSE past the last one or when device->cb is not the structure's size. */
BOOL EnumDisplayDevicesA (LPCSTR lpDevice, DWORD iDevNum, DISPLAY_DEVICEA* device, DWORD dwFlags);

namespace corvane::platform
{
    /** One display adapter as this machine describes it. */
    struct DisplayAdapter
    {
        std::string name;
        std::string deviceId;
        bool attached = false;
        bool primary = false;
    };

    /** An adapter name from the GL vendor and renderer strings: the renderer without a
        leading "Mesa ", without what follows a '/' or " (", prefixed by the vendor's
        word (NVIDIA, AMD, Intel) when the renderer lacks it. */
    std::string adapterNameFromGLStrings (const std::string& vendor, const std::string& renderer);

    /** A name and device id for a PCI display card: the vendor's name by its id. */
    DisplayAdapter adapterFromPciIds (unsigned vendorId, unsigned deviceId, bool primary, bool connected);

    /** Every adapter found, the one driving the desktop first. */
    std::vector<DisplayAdapter> enumerateDisplayAdapters();

    /** What decides the GL a process gets before it has a context. */
    struct GLEnvironment
    {
        /** LIBGL_ALWAYS_SOFTWARE and GALLIUM_DRIVER as set (empty when not). */
        std::string alwaysSoftware, galliumDriver;
        /** DISPLAY as set. */
        std::string display;
    };

    /** Whether that GL will be a software rasteriser or an indirect context: forced by the
        environment, a display on another host (its GLX is indirect), or an X server that
        offers no direct rendering (neither DRI3, DRI2 nor the NVIDIA driver's GLX).
        serverHas answers for an extension of the display's server; without one (no
        server reachable) nothing is known and the answer is false. */
    bool expectsSoftwareGL (const GLEnvironment& environment, const std::function<bool (const char* extension)>& serverHas);

    /** expectsSoftwareGL for this process: its environment and its display's server,
        asked over a connection of its own that is closed again. */
    bool expectsSoftwareGL();

    /** The adapter name detection gives when expectsSoftwareGL says so. */
    constexpr const char* softwareRendererName = "Software Rasterizer";

    /** Whether the GL context current on the calling thread renders indirectly (through
        the X server); false without one. */
    bool isCurrentGLContextIndirect();
}
