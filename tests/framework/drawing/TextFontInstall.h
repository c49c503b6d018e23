#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Installs the built font assets into the maker's root the tests point at
// ($CORVANE_ROOT), before the first typeface is made.
inline std::filesystem::path installTestFonts()
{
    namespace fs = std::filesystem;
    const fs::path assets = fs::path (std::getenv ("CORVANE_ROOT")) / ".assets";
    fs::create_directories (assets);
    for (const char* name : { ".textv.1", ".text2v.1", ".textvi.1" })
        if (! fs::exists (assets / name))
            fs::copy_file (fs::path (CORVANE_BINARY_DIR) / "maker-root" / ".assets" / name, assets / name);
    return assets;
}
