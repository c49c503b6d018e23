#pragma once

#include <string>

/** Where the 2D graphics library's files live: the folder "tavrin105.3" in the maker's
    folder. The library is linked into the plug-in here, so nothing is loaded from the
    folder; the folder is still computed and recorded as the process's graphics
    library folder, as the loader would set its search directory. */

/** The maker's folder followed by "/tavrin105.3", computed anew at every call. */
std::string graphicsLibraryFolder();

/** Records graphicsLibraryFolder() as the process-wide graphics library folder;
    returns whether a folder could be formed. */
bool setGraphicsDllDirectory();

/** The folder last recorded by setGraphicsDllDirectory (empty before the first call). */
std::string currentGraphicsDllDirectory();
