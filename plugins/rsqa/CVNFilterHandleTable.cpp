/*
 * Copies the handle map into a table with a flat parameter list, and searches it linearly in key
 * order, so a parameter listed under two handles is found under the lower key. A failed search
 * answers with noHandle, whereas filterDisplayDefinitionId, which reads the product itself,
 * throws.
 */
#include "plugins/rsqa/CVNFilterHandleTable.h"

#include "framework/core/XQVProduct.h"

#include <algorithm>
#include <stdexcept>

CVNFilterHandleTable buildFilterHandleTable (const std::map<int32_t, std::vector<int32_t>>& handles)
{
    CVNFilterHandleTable table;
    table.handles = handles;
    for (const auto& [key, list] : table.handles)
        table.parameters.insert (table.parameters.end(), list.begin(), list.end());
    return table;
}

CVNFilterHandlePosition findFilterHandleOfParameter (const CVNFilterHandleTable& table, int32_t parameter) noexcept
{
    for (const auto& [key, list] : table.handles)
        if (const auto it = std::find (list.begin(), list.end(), parameter); it != list.end())
            return { key, (int32_t) (it - list.begin()) };
    return {};
}

CVNFilterHandleEntry findFilterHandleEntry (const CVNFilterHandleTable& table, int32_t parameter) noexcept
{
    for (const auto& [key, list] : table.handles)
        if (std::find (list.begin(), list.end(), parameter) != list.end())
            return { key, list };
    // The entry holds a reference, so the empty list has to live in the table; a temporary would
    // dangle once the function returns.
    return { CVNFilterHandleTable::noHandle, table.none };
}

int32_t filterDisplayDefinitionId (const juce::XQVProduct& product)
{
    const auto* handles = product.filterHandleParameters;
    const auto* definitions = product.sketchDefinitions;
    if (handles != nullptr && definitions != nullptr)
        if (const auto low = handles->find (0); low != handles->end() && ! low->second.empty())
            for (const auto& [id, definition] : *definitions)
            {
                const auto& wanted = definition.controlParameters;
                if (std::find (wanted.begin(), wanted.end(), low->second.front()) != wanted.end())
                    return id;
            }
    // Reached alike for a null map, a missing or empty handle 0 and a parameter that no definition
    // lists.
    throw std::out_of_range ("invalid map<K, T> key");
}
