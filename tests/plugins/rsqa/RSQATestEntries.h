#pragma once

#include "dsp/library/CVNAbstractDSP.h"
#include "plugins/rsqa/RSQAParameters.h"

#include <vector>

namespace corvane::test
{

/** A DSP's parameter entries as the wrapper keeps them: RSQA's 57 defaults (or count
    zeros), all flagged changed for the first block. */
struct RSQAEntries
{
    explicit RSQAEntries (unsigned count = rsqa::numParameters) : entries (count)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            entries[i].value = count == rsqa::numParameters ? rsqa::parameterStepInfos[i].defaultValue : 0.0f;
            entries[i].previous = entries[i].value;
            entries[i].changed = true;
        }
    }

    /** The value for the next block, flagged changed. */
    void set (unsigned index, float value)
    {
        entries[index].previous = entries[index].value;
        entries[index].value = value;
        entries[index].changed = true;
    }

    /** After a block: every changed flag cleared. */
    void endBlock()
    {
        for (auto& e : entries)
            e.changed = false;
    }

    std::vector<CVNAbstractDSP::ParameterEntry> entries;
};

} // namespace corvane::test
