#pragma once

// The undo history of one plug-in instance. It holds nothing yet: the parameter manager records no
// actions so far.
class KDJUndoManager
{
public:
    KDJUndoManager();
    virtual ~KDJUndoManager();

    KDJUndoManager(const KDJUndoManager&) = delete;
    KDJUndoManager& operator=(const KDJUndoManager&) = delete;
};
