#pragma once

#include "framework/core/XQVUndoableAction.h"

#include <cstdint>
#include <memory>
#include <vector>

/** Actions that undo and redo as one step, with the time the set was opened. */
struct XQVActionSet
{
    std::vector<std::shared_ptr<XQVUndoableAction>> actions;

    /** Milliseconds since the epoch (system clock) when the set was created. */
    int64_t creationTime = 0;
};
