#pragma once

#include "framework/core/StateSnapshot.h"
#include "framework/core/XQVUndoableAction.h"

namespace juce
{

/** One parameter gesture or whole-state change, as the undo history keeps it. */
class ChangeAction : public XQVUndoableAction
{
public:
    ChangeAction (StateSnapshot::Parameters parameters, std::shared_ptr<const XQVPresetAccess> presets)
        : before (parameters, presets), after (parameters, presets)
    {
    }

    bool perform() override
    {
        after.apply();
        return true;
    }

    bool undo() override
    {
        before.apply();
        return true;
    }

    StateSnapshot before;
    StateSnapshot after;
};

} // namespace juce
