/*
 * Checks how a graphics adapter is found, described and judged fit for GPU acceleration. Names
 * come from a Windows-style device list, from GL vendor and renderer strings or from PCI ids, and
 * describeGraphicsAdapter turns a name into a vendor and model number for the deny list. Separate
 * checks ask whether a GL context can draw the editor's frames and whether a process is about to
 * get a software GL. Device lists, registry reads and server extensions are mostly passed in as
 * functions or tables, so those results do not depend on the machine. The last two tests use the
 * real process-wide state and environment.
 */
#include "framework/drawing/GraphicsAdapter.h"
#include "framework/drawing/GraphicsLibraryFolder.h"
#include "platform/windows/DisplayAdapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // One adapter name with the vendor code, model number and verdict expected for it. In the
    // table NVIDIA names give vendor 0, AMD 1, Intel 2 and the remaining ones 4.
    struct AdapterCase
    {
        const char* name;
        uint32_t vendor;
        uint32_t model;
        bool supported;
    };
}

TEST (GraphicsAdapter, DenyListDecidesByVendorModelAndUHD)
{
    // Neither vendor nor number decides alone: 5450 is denied under vendor 1 and allowed under
    // vendor 4, and Intel's HD 4000 passes while HD 3000 does not. The model is the first number,
    // so "GTX 1060 6GB" gives 1060 and not 6. A name without a number, or with one that does not
    // fit 32 bits, gives model 1.
    const AdapterCase cases[] = {
        { "Intel(R) UHD Graphics 630", 2, 630, false },
        { "Intel(R) HD Graphics 620", 2, 620, false },
        { "Intel(R) HD Graphics 4000", 2, 4000, true },
        { "AMD Radeon HD 5450", 1, 5450, false },
        { "ATI Radeon HD 5450", 4, 5450, true },
        { "NVIDIA GeForce GTX 1060 6GB", 0, 1060, true },
        { "Intel(R) Iris(R) Xe Graphics", 2, 1, true },
        { "Intel(R) uhd Graphics 750", 2, 750, true },
        { "Intel(R) HD Graphics 3000", 2, 3000, false },
        { "Intel(R) HD Graphics 770", 2, 770, false },
        { "Radeon 99999999999999999999", 4, 1, true },   // too large for the model number
        { "Generic 4294967296", 4, 1, true },             // one past 32 bits
        { "", 4, 1, true },
    };
    for (const auto& c : cases)
    {
        const auto adapter = describeGraphicsAdapter (c.name);
        EXPECT_EQ (adapter.vendor, c.vendor) << c.name;
        EXPECT_EQ (adapter.modelNumber, c.model) << c.name;
        // A name alone says nothing of the driver, so the version stays at its default of "1.0".
        EXPECT_EQ (adapter.driverVersion, "1.0") << c.name;
        EXPECT_EQ (isGpuAccelerationSupportedFor (adapter), c.supported) << c.name;
    }
}

TEST (GraphicsAdapter, DetectionTakesTheFirstDesktopDeviceAndItsDriverKey)
{
    // The last field holds the device's state flags. The mirror driver with 0 is passed over and
    // the UHD 630 with 1 is taken, even though a later device has more flags set: the first match
    // wins.
    const std::vector<DisplayDeviceRecord> devices {
        { "Mirror driver", "", 0 },
        { "Intel(R) UHD Graphics 630", "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{A}\\0000", 1 },
        { "NVIDIA GeForce RTX 3080", "", 5 },
    };
    // Stands in for the system's enumeration. An empty optional past the last entry tells the
    // detection that the list has ended.
    const auto source = [&devices] (uint32_t i) -> std::optional<DisplayDeviceRecord>
    {
        if (i >= devices.size())
            return std::nullopt;
        return devices[i];
    };
    std::string keyRead;
    // Records what was asked for as well as answering, so the test can check the key and the value
    // name and not just the version that came back.
    const auto registry = [&keyRead] (const std::string& key, const std::string& value) -> std::optional<std::string>
    {
        keyRead = key + "|" + value;
        return std::string ("31.0.101.2111");
    };
    const auto adapter = detectGraphicsAdapterFrom (source, registry);
    EXPECT_EQ (adapter.name, "Intel(R) UHD Graphics 630");
    EXPECT_EQ (adapter.driverVersion, "31.0.101.2111");
    // The device key loses its "\Registry\Machine\" start, which leaves a path beginning at
    // "System", as a registry read below the local machine root needs it.
    EXPECT_EQ (keyRead, "System\\CurrentControlSet\\Control\\Video\\{A}\\0000|DriverVersion");
    EXPECT_FALSE (isGpuAccelerationSupportedFor (adapter));

    // An unreadable value empties the version; a key without "System" keeps the default.
    const auto unreadable = detectGraphicsAdapterFrom (source, [] (const std::string&, const std::string&) { return std::optional<std::string>(); });
    EXPECT_EQ (unreadable.driverVersion, "");
    const std::vector<DisplayDeviceRecord> oddKey { { "AMD Radeon HD 5450", "\\Registry\\Machine\\Hardware\\0000", 4 } };
    // The registry function would answer with a version here too. The default "1.0" therefore
    // shows that a device key without "System" leads to no version being taken from it.
    const auto odd = detectGraphicsAdapterFrom ([&] (uint32_t i) { return i < 1 ? std::optional (oddKey[0]) : std::nullopt; }, registry);
    EXPECT_EQ (odd.driverVersion, "1.0");
    EXPECT_EQ (odd.modelNumber, 5450u);
    EXPECT_FALSE (driverKeyFromDeviceKey ("\\Registry\\Machine\\Hardware").has_value());

    // No desktop device: every default stays and the adapter counts as supported.
    const auto none = detectGraphicsAdapterFrom ([] (uint32_t) { return std::optional<DisplayDeviceRecord>(); }, registry);
    EXPECT_EQ (none.name, "");
    EXPECT_EQ (none.vendor, 4u);
    EXPECT_TRUE (isGpuAccelerationSupportedFor (none));
}

TEST (GraphicsAdapter, GLStringsNameTheAdapter)
{
    struct GLCase
    {
        const char* vendor;
        const char* renderer;
        const char* name;
    };
    // Each row shows one clean-up: a leading "Mesa " is dropped, a trailing bracket such as "(CFL
    // GT2)" goes while "(R)" inside the name stays, everything from the first slash is cut, and a
    // bare "GeForce" gets "NVIDIA" in front. The results have the form the deny list reads.
    const GLCase cases[] = {
        { "Intel", "Mesa Intel(R) UHD Graphics 630 (CFL GT2)", "Intel(R) UHD Graphics 630" },
        { "NVIDIA Corporation", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", "NVIDIA GeForce GTX 1060 6GB" },
        { "NVIDIA Corporation", "GeForce GTX 680/PCIe/SSE2", "NVIDIA GeForce GTX 680" },
        { "AMD", "AMD Radeon HD 5450 (cedar, LLVM 15.0.6, DRM 2.50)", "AMD Radeon HD 5450" },
        { "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (corvane::platform::adapterNameFromGLStrings (c.vendor, c.renderer), c.name);

    // The Part's answers follow through the GL names.
    EXPECT_FALSE (isGpuAccelerationSupportedFor (describeGraphicsAdapter (corvane::platform::adapterNameFromGLStrings (cases[0].vendor, cases[0].renderer))));
    EXPECT_TRUE (isGpuAccelerationSupportedFor (describeGraphicsAdapter (corvane::platform::adapterNameFromGLStrings (cases[1].vendor, cases[1].renderer))));

    // The ids become four upper-case hex digits each, so 0x3e92 reads DEV_3E92, and the name made
    // for the card must still be recognised as Intel's.
    const auto card = corvane::platform::adapterFromPciIds (0x8086, 0x3e92, true, false);
    EXPECT_EQ (card.deviceId, "PCI\\VEN_8086&DEV_3E92");
    EXPECT_EQ (describeGraphicsAdapter (card.name).vendor, 2u);
    EXPECT_TRUE (card.attached);
}

TEST (GraphicsAdapter, ASoftwareRasteriserIsNoGPU)
{
    // The adapter check decides the GPU-acceleration preference; the context check whether
    // the editor's frames can be drawn on that GL at all.
    struct RendererCase
    {
        const char* vendor;
        const char* renderer;
        bool adapterAllows;
        bool contextCanDraw;
    };
    // The two answers are independent. The UHD 630 is denied as an adapter although its context
    // can draw, while the software renderers fail both. Empty strings pass both, since an unknown
    // GL is not refused.
    const RendererCase cases[] = {
        { "Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", false, false },
        { "VMware, Inc.", "llvmpipe (LLVM 11.0.1, 128 bits)", false, false },
        { "Mesa/X.org", "softpipe", false, false },
        { "Mesa Project", "Software Rasterizer", false, false },
        { "Mesa", "swrast", false, false },
        { "Intel", "Mesa Intel(R) UHD Graphics 630 (CFL GT2)", false, true },
        { "Intel", "Mesa Intel(R) Iris(R) Xe Graphics (TGL GT2)", true, true },
        { "AMD", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", true, true },
        { "NVIDIA Corporation", "NVIDIA GeForce RTX 3060/PCIe/SSE2", true, true },
        { "", "", true, true },
    };
    for (const auto& c : cases)
    {
        const auto adapter = describeGraphicsAdapter (corvane::platform::adapterNameFromGLStrings (c.vendor, c.renderer));
        EXPECT_EQ (isGpuAccelerationSupportedFor (adapter), c.adapterAllows) << c.renderer;
        EXPECT_EQ (glContextCanDraw (c.renderer, false), c.contextCanDraw) << c.renderer;
        // An indirect context goes through the X server whatever draws behind it.
        EXPECT_FALSE (glContextCanDraw (c.renderer, true)) << c.renderer;
    }
    // Detection's own name for a software GL is denied like the renderers it stands for.
    EXPECT_FALSE (isGpuAccelerationSupportedFor (describeGraphicsAdapter (corvane::platform::softwareRendererName)));
}

TEST (GraphicsAdapter, TheGLAProcessWillGetIsJudgedBeforeAnyContext)
{
    using corvane::platform::GLEnvironment;
    // One process environment with the extensions its X server offers. When reachable is false
    // there is no server to ask, and the question is put without an extension lookup.
    struct EnvironmentCase
    {
        GLEnvironment environment;
        std::vector<std::string> serverExtensions;
        bool reachable;
        bool software;
    };
    const std::vector<std::string> xvfb { "GLX", "MIT-SHM", "RANDR" }, mesaDesktop { "GLX", "DRI3", "DRI2", "Present" },
        nvidia { "GLX", "NV-GLX", "NV-CONTROL" }, legacy { "GLX", "DRI2" };
    // A software GL is expected if the variable forces it ("1" or "true", but not "0"), if the
    // driver is named llvmpipe, if the display has a host name before the colon, or if the server
    // lists no direct rendering extension. DRI2 alone or NV-GLX is enough to count as hardware,
    // and "unix:0" is still a local display.
    const EnvironmentCase cases[] = {
        { { "", "", ":0" }, mesaDesktop, true, false },
        { { "", "", ":1.0" }, nvidia, true, false },
        { { "", "", "unix:0" }, legacy, true, false },
        { { "", "", ":99" }, xvfb, true, true },
        { { "1", "", ":0" }, mesaDesktop, true, true },
        { { "true", "", ":0" }, mesaDesktop, true, true },
        { { "0", "", ":0" }, mesaDesktop, true, false },
        { { "", "llvmpipe", ":0" }, mesaDesktop, true, true },
        { { "", "iris", ":0" }, mesaDesktop, true, false },
        { { "", "", "localhost:10.0" }, mesaDesktop, true, true }, // a forwarded display: indirect GLX
        { { "", "", "buildhost:0" }, mesaDesktop, true, true },
        { { "", "", ":0" }, {}, false, false },                    // nothing to ask: not known
        { { "", "", "" }, {}, false, false },
    };
    for (const auto& c : cases)
    {
        const auto has = [&c] (const char* extension)
        {
            return std::find (c.serverExtensions.begin(), c.serverExtensions.end(), extension) != c.serverExtensions.end();
        };
        // Two full calls instead of one conditional argument, because a lambda and nullptr have no
        // common type that the operator could give.
        const bool software = c.reachable ? corvane::platform::expectsSoftwareGL (c.environment, has)
                                          : corvane::platform::expectsSoftwareGL (c.environment, nullptr);
        EXPECT_EQ (software, c.software) << c.environment.alwaysSoftware << "|" << c.environment.galliumDriver << "|" << c.environment.display;
    }
}

TEST (GraphicsAdapter, SystemEnumerationFollowsTheWindowsContract)
{
    // The structure's cb field tells the call how large it is and has to be set first. Three calls
    // must fail: one with a cb too small, one that names a device instead of passing null, and one
    // with an index past the end of the list.
    DISPLAY_DEVICEA device {};
    device.cb = 12;
    EXPECT_EQ (EnumDisplayDevicesA (nullptr, 0, &device, EDD_GET_DEVICE_INTERFACE_NAME), FALSE);
    device.cb = sizeof (device);
    EXPECT_EQ (EnumDisplayDevicesA ("\\\\.\\DISPLAY1", 0, &device, 0), FALSE);
    EXPECT_EQ (EnumDisplayDevicesA (nullptr, 1000, &device, 0), FALSE);

    // Whatever this machine has, the process-wide answer is the deny list's for it.
    const auto& adapter = graphicsAdapterInfo();
    EXPECT_EQ (isGpuAccelerationSupported(), isGpuAccelerationSupportedFor (adapter));
    EXPECT_EQ (gpuAccelerationAllowed, isGpuAccelerationSupported());
}

TEST (GraphicsLibraryFolder, IsTheGraphicsFolderInTheMakersFolder)
{
    // The expected paths are built from CORVANE_ROOT, so the test needs that variable set in its
    // environment.
    const std::string root = std::getenv ("CORVANE_ROOT");
    EXPECT_EQ (graphicsLibraryFolder(), root + "/tavrin105.3");
    // The folder has to be set before it is read back; the next line checks that the setting took
    // effect.
    EXPECT_TRUE (setGraphicsDllDirectory());
    EXPECT_EQ (currentGraphicsDllDirectory(), root + "/tavrin105.3");
}
