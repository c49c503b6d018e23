#pragma once

#include <stdexcept>

/** The element of a product map under key; a missing key throws std::out_of_range
    "invalid map<K, T> key". Returns a reference into the map, valid while it lives. */
template <typename Map, typename Key>
const typename Map::mapped_type& checkedLookup (const Map& map, const Key& key)
{
    const auto found = map.find (key);
    if (found == map.end())
        throw std::out_of_range ("invalid map<K, T> key");
    return found->second;
}
