// Build step: compiles a product's readable factory-preset source into the factory preset
// file the plug-in reads (<maker root>/<plug-in code>/XQPresets.json), over the product's
// own tables. Built once per product (corvane_add_factory_presets), which names the
// product's header and the function giving its descriptor.
//
//     compile_factory_presets OUTPUT [SOURCE]
//
// Without a source the file holds "Default" alone (every table default).

#include "framework/presets/XQVFactoryPresetCompiler.h"
#include "framework/presets/XQVPresetFile.h"

#include CORVANE_PRODUCT_HEADER

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: " << argv[0] << " OUTPUT [SOURCE]\n";
        return 2;
    }

    try
    {
        std::string source;
        if (argc == 3)
        {
            std::ifstream in (argv[2], std::ios::binary);
            if (! in)
            {
                std::cerr << argv[2] << ": cannot be read\n";
                return 1;
            }
            source.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        }

        const auto text = XQVFactoryPresetCompiler::compileToText (CORVANE_PRODUCT(), source);
        const auto written = XQVPresetFile::writeWhole (juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])), text);
        if (written.failed())
        {
            std::cerr << written.getErrorMessage() << "\n";
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << (argc == 3 ? std::string (argv[2]) + ": " : std::string()) << e.what() << "\n";
        return 1;
    }
    return 0;
}
