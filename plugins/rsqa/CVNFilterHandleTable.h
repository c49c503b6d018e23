#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace juce
{
struct XQVProduct;
}

/** Which parameters each handle of a filter display drives: a copy of the product's
    handle map (handle key -> parameter indices, ordered by key), every index it names in
    key and list order, and the empty list a failed search answers with. Built once when
    a panel is constructed; the searches never throw, so per-frame and mouse code may call
    them freely. */
struct CVNFilterHandleTable
{
    std::map<int32_t, std::vector<int32_t>> handles;
    std::vector<int32_t> parameters;
    std::vector<int32_t> none;

    /** The key that means no handle drives a parameter. */
    static constexpr int32_t noHandle = 6;
};

/** A handle and a parameter's position in its list. */
struct CVNFilterHandlePosition
{
    int32_t handle = CVNFilterHandleTable::noHandle;
    int32_t position = 0;
    bool operator== (const CVNFilterHandlePosition&) const = default;
};

/** A handle and its list (the table's empty list when none matched); valid while the table lives. */
struct CVNFilterHandleEntry
{
    int32_t handle;
    const std::vector<int32_t>& parameters;
};

CVNFilterHandleTable buildFilterHandleTable (const std::map<int32_t, std::vector<int32_t>>& handles);

/** The first handle in key order whose list holds parameter, and its position there;
    {6, 0} when no handle drives it. */
CVNFilterHandlePosition findFilterHandleOfParameter (const CVNFilterHandleTable& table, int32_t parameter) noexcept;

/** The same search giving the handle's list; {6, the empty list} when none matches. */
CVNFilterHandleEntry findFilterHandleEntry (const CVNFilterHandleTable& table, int32_t parameter) noexcept;

/** The id of the product's filter display: the first sketch definition (by id) among
    whose parameters is the frequency of handle 0. Throws std::out_of_range "invalid
    map<K, T> key" when the product has no such handle or definition (construction only). */
int32_t filterDisplayDefinitionId (const juce::XQVProduct& product);
