/*
 * Builds a list of display adapters from Linux sources and serves it through the Win32 call
 * EnumDisplayDevicesA. The renderer in use comes first when it can be told: from the current
 * context's GL strings, or else as the software renderer if the environment or the X server points
 * to one. The cards found under /sys/class/drm follow, primary ones first. GL and X functions are
 * looked up at run time, and a failed lookup means less information, not an error. The list is
 * rebuilt on every call, so an index can mean another adapter once a GL context becomes current.
 */
#include "platform/windows/DisplayAdapters.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace corvane::platform
{
    namespace
    {
        std::string upper (std::string s)
        {
            // The cast matters because toupper is undefined for negative values, which a plain
            // char can hold.
            for (auto& c : s)
                c = (char) std::toupper ((unsigned char) c);
            return s;
        }

        std::string readFirstLine (const std::filesystem::path& path)
        {
            std::ifstream in (path);
            std::string line;
            // A missing file leaves the line empty. getline drops the line feed, so callers can
            // compare with "1" or "connected" directly.
            std::getline (in, line);
            return line;
        }

        unsigned parseHex (const std::string& text)
        {
            try
            {
                // Base 16 accepts an optional prefix, so "0x10de" gives 0x10de. Empty or non-hex
                // text throws and ends up as 0, which readDrmAdapters takes as no vendor.
                return (unsigned) std::stoul (text, nullptr, 16);
            }
            catch (...)
            {
                return 0;
            }
        }

        // The GL strings of the context current on this thread, looked up without
        // linking GL here: a process without a current context gets none.
        bool currentGLStrings (std::string& vendor, std::string& renderer)
        {
            using GetCurrentContext = void* (*)();
            using GetString = const unsigned char* (*) (unsigned);
            auto getContext = reinterpret_cast<GetCurrentContext> (dlsym (RTLD_DEFAULT, "glXGetCurrentContext"));
            auto getString = reinterpret_cast<GetString> (dlsym (RTLD_DEFAULT, "glGetString"));
            // The context is asked for last, once both pointers are known to be set; glGetString
            // needs a current context to answer.
            if (getContext == nullptr || getString == nullptr || getContext() == nullptr)
                return false;
            constexpr unsigned glVendor = 0x1F00, glRenderer = 0x1F01;
            const auto* v = getString (glVendor);
            const auto* r = getString (glRenderer);
            if (v == nullptr || r == nullptr)
                return false;
            // The outputs are written only after both strings are known, so a false return leaves
            // them untouched.
            vendor = reinterpret_cast<const char*> (v);
            renderer = reinterpret_cast<const char*> (r);
            return true;
        }

        std::vector<DisplayAdapter> readDrmAdapters();

        std::string environmentValue (const char* name)
        {
            // An unset variable and an empty one look the same to callers.
            const char* value = std::getenv (name);
            return value != nullptr ? std::string (value) : std::string();
        }

        // A short-lived connection of our own to the display's server, through libX11 as
        // loaded by the process (or loaded here), so this layer links no X library.
        struct ServerConnection
        {
            using OpenDisplay = void* (*) (const char*);
            using CloseDisplay = int (*) (void*);
            using QueryExtension = int (*) (void*, const char*, int*, int*, int*);

            ServerConnection()
            {
                // Every failure from here on leaves display null, so users of this struct must
                // test display before calling has().
                library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
                if (library == nullptr)
                    return;
                open = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
                close = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
                query = reinterpret_cast<QueryExtension> (dlsym (library, "XQueryExtension"));
                // A server that has just closed another connection may refuse the next one
                // once (Xvfb does); one retry.
                for (int attempt = 0; attempt < 2 && display == nullptr && open != nullptr && close != nullptr && query != nullptr; ++attempt)
                    display = open (nullptr);
            }

            // The library stays loaded: the toolkit loads it for its windows anyway.
            ~ServerConnection()
            {
                // A non-null display implies that close was found, since the constructor opens
                // nothing unless all three functions are there.
                if (display != nullptr)
                    close (display);
            }

            bool has (const char* extension) const
            {
                int opcode = 0, event = 0, error = 0;
                // Needs an open display. The three numbers are required by the call but not used;
                // only the presence of the extension counts.
                return query (display, extension, &opcode, &event, &error) != 0;
            }

            void* library = nullptr;
            void* display = nullptr;
            OpenDisplay open = nullptr;
            CloseDisplay close = nullptr;
            QueryExtension query = nullptr;
        };

        bool isTrue (std::string value)
        {
            // Case does not matter, so "yes" and "True" count, while "on", "2" and an empty value
            // do not.
            value = upper (value);
            return value == "1" || value == "TRUE" || value == "YES" || value == "Y";
        }

        std::vector<DisplayAdapter> drmAdapters()
        {
            // Runs during static initialisation: an unreadable folder gives no adapters.
            try
            {
                // The directory iterator's increment and the string allocations inside can still
                // throw, despite the error_code passed there.
                return readDrmAdapters();
            }
            catch (...)
            {
                return {};
            }
        }

        std::vector<DisplayAdapter> readDrmAdapters()
        {
            std::vector<DisplayAdapter> adapters;
            std::error_code error;
            const std::filesystem::path drm ("/sys/class/drm");
            if (! std::filesystem::is_directory (drm, error))
                return adapters;
            std::vector<std::string> cards, connectors;
            for (const auto& entry : std::filesystem::directory_iterator (drm, error))
            {
                const auto name = entry.path().filename().string();
                // "card0" is a card and "card0-HDMI-A-1" one of its connectors; entries such as
                // "renderD128" are skipped.
                if (name.rfind ("card", 0) != 0)
                    continue;
                (name.find ('-') == std::string::npos ? cards : connectors).push_back (name);
            }
            // Directory order is unspecified, so sorting keeps adapter indices repeatable. The
            // order is textual: "card10" comes before "card2".
            std::sort (cards.begin(), cards.end());
            for (const auto& card : cards)
            {
                const auto device = drm / card / "device";
                const unsigned vendorId = parseHex (readFirstLine (device / "vendor"));
                const unsigned deviceId = parseHex (readFirstLine (device / "device"));
                // A card without a readable PCI vendor, such as one that is not a PCI device, is
                // left out.
                if (vendorId == 0)
                    continue;
                const bool primary = readFirstLine (device / "boot_vga") == "1";
                bool connected = false;
                // The hyphen in the prefix keeps "card1" from claiming the connectors of "card10".
                // One connected output is enough.
                for (const auto& c : connectors)
                    if (c.rfind (card + "-", 0) == 0 && readFirstLine (drm / c / "status") == "connected")
                        connected = true;
                adapters.push_back (adapterFromPciIds (vendorId, deviceId, primary, connected));
            }
            return adapters;
        }

        void copyField (char* dst, size_t size, const std::string& value)
        {
            // Clearing first and copying at most size - 1 bytes keeps the field NUL-terminated,
            // cutting longer values. The size must be at least 1.
            std::memset (dst, 0, size);
            std::memcpy (dst, value.data(), std::min (value.size(), size - 1));
        }
    }

    std::string adapterNameFromGLStrings (const std::string& vendor, const std::string& renderer)
    {
        // Reduces a renderer string to a product name: "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"
        // becomes "Intel(R) UHD Graphics 620". The later search for " (" includes the space, so
        // the "(R)" survives.
        std::string name = renderer;
        if (name.rfind ("Mesa ", 0) == 0)
            name = name.substr (5);
        // Drops bus and CPU details, as in "GeForce GTX 1080/PCIe/SSE2".
        if (const auto slash = name.find ('/'); slash != std::string::npos)
            name = name.substr (0, slash);
        if (const auto paren = name.find (" ("); paren != std::string::npos)
            name = name.substr (0, paren);
        while (! name.empty() && name.back() == ' ')
            name.pop_back();

        // Upper-case copies serve the searches only; the returned name keeps its own case.
        const auto nameUpper = upper (name);
        const auto vendorUpper = upper (vendor);
        for (const char* word : { "NVIDIA", "AMD", "INTEL" })
            if (nameUpper.find (word) != std::string::npos)
                return name;
        if (vendorUpper.find ("NVIDIA") != std::string::npos)
            return "NVIDIA " + name;
        // The space in "ATI " keeps the "ATI" inside "CORPORATION" from matching, which would
        // otherwise label "Intel Corporation" as AMD.
        if (vendorUpper.find ("AMD") != std::string::npos || vendorUpper.find ("ATI ") != std::string::npos)
            return "AMD " + name;
        if (vendorUpper.find ("INTEL") != std::string::npos)
            return "Intel(R) " + name;
        // No known maker in either string, as with a software renderer, leaves the name without a
        // prefix.
        return name;
    }

    DisplayAdapter adapterFromPciIds (unsigned vendorId, unsigned deviceId, bool primary, bool connected)
    {
        DisplayAdapter adapter;
        switch (vendorId)
        {
            case 0x10de: adapter.name = "NVIDIA display adapter"; break;
            case 0x1002: adapter.name = "AMD display adapter"; break;
            case 0x8086: adapter.name = "Intel(R) display adapter"; break;
            default:     adapter.name = "Display adapter"; break;
        }
        char id[64];
        // Vendor 0x10de with device 0x1c03 gives PCI\VEN_10DE&DEV_1C03. The masks hold each number
        // to four digits.
        std::snprintf (id, sizeof (id), "PCI\\VEN_%04X&DEV_%04X", vendorId & 0xffffu, deviceId & 0xffffu);
        adapter.deviceId = id;
        adapter.primary = primary;
        // A primary card counts as attached even if none of its connectors reports a display.
        adapter.attached = connected || primary;
        return adapter;
    }

    bool expectsSoftwareGL (const GLEnvironment& environment, const std::function<bool (const char* extension)>& serverHas)
    {
        // Decides in order of cost: the variables first, then the display name, and the server
        // only if neither has settled it. A true result means software rendering is expected.
        if (isTrue (environment.alwaysSoftware))
            return true;
        const auto driver = upper (environment.galliumDriver);
        if (driver == "LLVMPIPE" || driver == "SOFTPIPE" || driver == "SWRAST")
            return true;

        // host:display.screen; no host, "unix" or a socket path is this machine.
        const auto& display = environment.display;
        // The last colon separates the host: "pc:0.0" gives the host "pc" and counts as remote,
        // while ":0" has its colon at position 0 and stays local.
        if (const auto colon = display.rfind (':'); colon != std::string::npos && colon > 0)
        {
            const auto host = display.substr (0, colon);
            if (host != "unix" && host.front() != '/')
                return true;
        }

        // Without a way to ask the server there is no evidence of software rendering, so the
        // answer is no.
        if (serverHas == nullptr)
            return false;
        // Any one of these extensions is taken as a sign of direct rendering; only a server
        // lacking all three leads to true.
        for (const char* direct : { "DRI3", "DRI2", "NV-GLX" })
            if (serverHas (direct))
                return false;
        return true;
    }

    bool expectsSoftwareGL()
    {
        const GLEnvironment environment { environmentValue ("LIBGL_ALWAYS_SOFTWARE"), environmentValue ("GALLIUM_DRIVER"),
                                          environmentValue ("DISPLAY") };
        // With no display there is no server to ask, so only the two driver variables can give
        // true.
        if (environment.display.empty())
            return expectsSoftwareGL (environment, nullptr);
        // Asking the server only when the environment has not decided keeps a remote
        // display from being dialled.
        if (expectsSoftwareGL (environment, [] (const char*) { return true; }))
            return true;
        // Reached only for a local display with no software setting: the predicate above claims
        // every extension, so it could return true only through the environment.
        const ServerConnection server;
        // A server that cannot be reached proves nothing, and has() must not be called without a
        // connection.
        if (server.display == nullptr)
            return false;
        return expectsSoftwareGL (environment, [&server] (const char* extension) { return server.has (extension); });
    }

    bool isCurrentGLContextIndirect()
    {
        using GetCurrent = void* (*)();
        using IsDirect = int (*) (void*, void*);
        auto getContext = reinterpret_cast<GetCurrent> (dlsym (RTLD_DEFAULT, "glXGetCurrentContext"));
        auto getDisplay = reinterpret_cast<GetCurrent> (dlsym (RTLD_DEFAULT, "glXGetCurrentDisplay"));
        auto isDirect = reinterpret_cast<IsDirect> (dlsym (RTLD_DEFAULT, "glXIsDirect"));
        // If GLX is not loaded in the process, the answer is false, the same as for a direct
        // context.
        if (getContext == nullptr || getDisplay == nullptr || isDirect == nullptr)
            return false;
        void* context = getContext();
        void* display = getDisplay();
        // The null tests come first because glXIsDirect needs a real display and context. With no
        // current context the result is false.
        return context != nullptr && display != nullptr && isDirect (display, context) == 0;
    }

    std::vector<DisplayAdapter> enumerateDisplayAdapters()
    {
        std::vector<DisplayAdapter> adapters;
        std::string vendor, renderer;
        // Real GL strings win over the guess, and the guess, which may open an X connection, is
        // made only without them. Either entry is marked primary and attached and has no device
        // id.
        if (currentGLStrings (vendor, renderer))
            adapters.push_back ({ adapterNameFromGLStrings (vendor, renderer), {}, true, true });
        else if (expectsSoftwareGL())
            adapters.push_back ({ softwareRendererName, {}, true, true });
        auto cards = drmAdapters();
        // A stable sort moves primary cards forward and otherwise keeps the order of
        // readDrmAdapters.
        std::stable_sort (cards.begin(), cards.end(), [] (const auto& a, const auto& b) { return a.primary && ! b.primary; });
        adapters.insert (adapters.end(), cards.begin(), cards.end());
        return adapters;
    }
}

BOOL EnumDisplayDevicesA (LPCSTR lpDevice, DWORD iDevNum, DISPLAY_DEVICEA* device, DWORD)
{
    using corvane::platform::copyField;
    // Only adapters are enumerated, so asking about a named device fails. The caller must set cb
    // before the call, as on Windows.
    if (lpDevice != nullptr || device == nullptr || device->cb != sizeof (DISPLAY_DEVICEA))
        return FALSE;
    const auto adapters = corvane::platform::enumerateDisplayAdapters();
    // Callers count up from 0 until FALSE, so the first index past the end stops their loop.
    if (iDevNum >= adapters.size())
        return FALSE;
    const auto& a = adapters[iDevNum];
    // Device names count from 1: index 0 becomes \\.\DISPLAY1.
    copyField (device->DeviceName, sizeof (device->DeviceName), "\\\\.\\DISPLAY" + std::to_string (iDevNum + 1));
    copyField (device->DeviceString, sizeof (device->DeviceString), a.name);
    copyField (device->DeviceID, sizeof (device->DeviceID), a.deviceId);
    // No driver registry key exists here; callers keep their default driver version.
    copyField (device->DeviceKey, sizeof (device->DeviceKey), {});
    device->StateFlags = (a.attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0u) | (a.primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0u);
    return TRUE;
}
