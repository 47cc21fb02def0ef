#include "KDJUndoManager.h"

#include <sys/time.h>

namespace
{
// Room for a long session without reallocating; not a limit.
constexpr size_t reservedSets = 1000;
} // namespace

KDJUndoManager::KDJUndoManager()
{
    actionSets.reserve(reservedSets);
}

KDJUndoManager::~KDJUndoManager()
{
    actionSets.clear();
    position = 0;
    newTransaction = true;
    // Listeners still connected see the history go empty.
    emitUndoState();
}

std::int64_t KDJUndoManager::wallClockMs()
{
    timeval now {};
    ::gettimeofday(&now, nullptr);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + static_cast<std::int64_t>(now.tv_usec) / 1000;
}

std::int64_t KDJUndoManager::currentTimeMs() const
{
    return clock ? clock() : wallClockMs();
}

bool KDJUndoManager::perform(KDJUndoableAction* action, bool execute)
{
    std::shared_ptr<KDJUndoableAction> owned(action);
    if (execute)
        owned->perform();

    if (position < actionSets.size())
        actionSets.erase(actionSets.begin() + static_cast<std::ptrdiff_t>(position), actionSets.end());

    if (actionSets.empty() || newTransaction)
    {
        auto set = std::make_shared<KDJActionSet>();
        set->createdMs = currentTimeMs();
        actionSets.push_back(std::move(set));
    }
    newTransaction = false;
    actionSets.back()->actions.push_back(std::move(owned));
    position = static_cast<unsigned int>(actionSets.size());
    emitUndoState();
    return true;
}

bool KDJUndoManager::undo()
{
    if (actionSets.empty() || position == 0)
        return false;

    const auto set = actionSets[position - 1];
    bool complete = true;
    for (auto it = set->actions.rbegin(); it != set->actions.rend(); ++it)
    {
        if (! (*it)->undo())
        {
            complete = false;
            break;
        }
    }
    if (complete)
        --position;
    newTransaction = true;
    emitUndoState();
    return true;
}

bool KDJUndoManager::redo()
{
    if (actionSets.empty() || position >= actionSets.size())
        return false;

    const auto set = actionSets[position];
    bool complete = true;
    for (const auto& action : set->actions)
    {
        if (! action->perform())
        {
            complete = false;
            break;
        }
    }
    if (complete)
        ++position;
    newTransaction = true;
    emitUndoState();
    return true;
}

void KDJUndoManager::emitUndoState()
{
    const bool canUndo = position > 0;
    const bool canRedo = position < actionSets.size();
    undoStateChanged.emit(canUndo, canRedo);
}
