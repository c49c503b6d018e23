#pragma once

/** One recorded change that the undo manager can take back and apply again. Actions are
    recorded after they have been applied. Message thread. */
class XQVUndoableAction
{
public:
    virtual ~XQVUndoableAction() = default;

    /** Applies the change again; false when it was not applied. */
    virtual bool perform() = 0;

    /** Takes the change back; false when it was not taken back. */
    virtual bool undo() = 0;
};
