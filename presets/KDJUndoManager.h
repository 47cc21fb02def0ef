#pragma once

#include "KDJSignals.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One change that can be reverted and carried out again.
class KDJUndoableAction
{
public:
    virtual ~KDJUndoableAction() = default;
    // Carries the action out (again); true on success.
    virtual bool perform() = 0;
    // Reverts it; true on success.
    virtual bool undo() = 0;
};

// One undo step: the actions added while no new transaction was asked for.
struct KDJActionSet
{
    std::vector<std::shared_ptr<KDJUndoableAction>> actions;
    // Milliseconds since 1970 when the set was opened; later additions leave it alone.
    std::int64_t createdMs = 0;
};

// The undo history of one plug-in instance, in memory only. Message thread only; not re-entrant: an action
// must not call back into the history that runs it.
class KDJUndoManager
{
public:
    KDJUndoManager();
    virtual ~KDJUndoManager();

    KDJUndoManager(const KDJUndoManager&) = delete;
    KDJUndoManager& operator=(const KDJUndoManager&) = delete;

    // Takes ownership of the action; with execute, performs it once first (its result is not looked at).
    // Drops every undone set. Always true.
    bool perform(KDJUndoableAction* action, bool execute);
    // Reverts the newest done set, last action first; false when nothing is done. An action that fails
    // stops the walk and keeps the position.
    bool undo();
    // Repeats the oldest undone set, first action first; false when nothing is undone.
    bool redo();
    void emitUndoState();

    // Wall-clock milliseconds (seconds * 1000 + microseconds / 1000). The parameter manager groups by the
    // same clock; tests replace it.
    std::int64_t currentTimeMs() const;
    std::function<std::int64_t()> clock;

    // canUndo, canRedo
    KDJSignals::Signal<void(bool, bool), KDJSignals::Lib::CollectorDefault<void>> undoStateChanged;
    // Oldest first; sets below position are done, the others form the redo list.
    std::vector<std::shared_ptr<KDJActionSet>> actionSets;
    unsigned int position = 0;
    // While set, the next added action opens a new set.
    bool newTransaction = true;

    static std::int64_t wallClockMs();
};
