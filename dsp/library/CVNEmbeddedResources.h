#pragma once

#include <cstdint>

/** The registry of data compiled into the plug-in file (impulse responses, fonts, the
    drawing description), searched by name.

    A product registers its tables once, at load or before the first lookup, typically
    with a static CVNEmbeddedResources::Registration over the JUCE binary-data namespace:

        static const CVNEmbeddedResources::Registration springs {
            CVN0352SpringResponses::namedResourceList, CVN0352SpringResponses::namedResourceListSize,
            CVN0352SpringResponses::getNamedResource };

    An entry is selected by the hash of its name alone (hashName, the hash JUCE's
    binary-data lookup uses), so any name with the same hash finds it. Lookups and
    registrations may come from any thread; the data stay valid for the life of the
    process and must not be written to. */
class CVNEmbeddedResources
{
public:
    /** The JUCE binary-data getter: returns the bytes of a named resource and writes its size. */
    using NamedResourceGetter = const char* (*) (const char* name, int& size);

    /** h = 31 h + c over the name's bytes taken as signed chars, 32-bit wrap-around, from 0. */
    static int32_t hashName (const char* name) noexcept;

    /** Adds one resource under the given lookup name. Names already registered (by hash)
        keep their first entry. */
    static void add (const char* name, const char* data, int size);

    /** Adds every entry of a JUCE binary-data table. */
    static void addTable (const char* const* names, int count, NamedResourceGetter getter);

    /** Removes the entry registered under name's hash, if any. */
    static void remove (const char* name);

    /** Removes every registered entry. */
    static void clear();

    /** Registers a table when it is constructed (a static object of the product). */
    struct Registration
    {
        Registration (const char* const* names, int count, NamedResourceGetter getter) { addTable (names, count, getter); }
    };
};

/** The bytes of the embedded resource with this lookup name, and its size in size; a name
    not registered, an empty name or a null pointer gives null and size 0. */
const char* findEmbeddedResource (const char* name, int& size);
