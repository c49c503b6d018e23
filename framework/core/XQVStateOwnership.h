#pragma once

namespace juce
{

/** A processor that tells its own host chunks from others'. The VST3 wrapper our products
    are built with (cmake/patches) asks it before it restores anything of a chunk, its own
    part behind the chunk (the bypass switch) included, so that another product's chunk
    changes nothing at all. */
class XQVStateOwnership
{
public:
    virtual ~XQVStateOwnership() = default;

    /** Whether the chunk is one this product wrote (whatever follows its framed data).
        Message thread; never throws. */
    virtual bool isOwnState (const void* data, int sizeInBytes) const noexcept = 0;
};

} // namespace juce
