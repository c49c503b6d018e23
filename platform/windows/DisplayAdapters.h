#pragma once

#include "platform/windows/WinTypes.h"

#include <string>
#include <vector>

/** Display-device enumeration in the shape of the Windows call. On Linux the devices
    come from the current OpenGL context's vendor and renderer strings (when a context
    is current on the calling thread) and from the cards in /sys/class/drm. */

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
}
