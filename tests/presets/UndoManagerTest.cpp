/*
 * Checks the undo history with actions that do nothing but write their calls into a journal.
 * Actions are added to sets, and an undo or redo runs a whole set; position counts the sets that
 * are currently done. A listener records each reported pair of "can undo" and "can redo", so tests
 * can compare both the order of calls and the signals sent.
 */
#include "KDJUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace undo_manager_test
{
// Kept outside the actions, so that the calls can still be read after the history has dropped the
// actions that made them.
struct Journal
{
    std::vector<std::string> calls;
};

class RecordingAction : public KDJUndoableAction
{
public:
    // With undoSucceeds false the call is still recorded before it reports failure, which shows
    // how far an undo got.
    RecordingAction(Journal& j, std::string n, bool undoSucceeds = true)
        : journal(j), name(std::move(n)), undoResult(undoSucceeds) {}

    bool perform() override
    {
        journal.calls.push_back("perform " + name);
        return true;
    }
    bool undo() override
    {
        journal.calls.push_back("undo " + name);
        return undoResult;
    }

private:
    Journal& journal;
    std::string name;
    bool undoResult;
};

class StateLog : public KDJSignals::Trackable
{
public:
    void changed(bool canUndo, bool canRedo) { states.emplace_back(canUndo, canRedo); }
    std::vector<std::pair<bool, bool>> states;
};

class UndoHistory : public ::testing::Test
{
protected:
    void SetUp() override { history.undoStateChanged.connect(&StateLog::changed, &log); }

    void add(const std::string& name, bool newSet = false, bool undoSucceeds = true)
    {
        // Only ever raises the flag. The history sets it itself after an undo or redo, and
        // overwriting it with false would join the next action to an old set. The false passed to
        // perform stores the action without running it.
        history.newTransaction = history.newTransaction || newSet;
        history.perform(new RecordingAction(journal, name, undoSucceeds), false);
    }

    // The order of these members matters: the history is destroyed first, and it still signals the
    // log while the actions refer to the journal.
    Journal journal;
    StateLog log;
    KDJUndoManager history;
};

using States = std::vector<std::pair<bool, bool>>;

TEST_F(UndoHistory, EmptyHistoryHasNothingToUndoOrRedo)
{
    EXPECT_FALSE(history.undo());
    EXPECT_FALSE(history.redo());
    EXPECT_TRUE(log.states.empty());

    add("a");
    EXPECT_EQ(log.states, (States { { true, false } }));
    EXPECT_TRUE(journal.calls.empty());
}

TEST_F(UndoHistory, OneSetIsUndoneLastFirstAndRedoneInOrder)
{
    add("a");
    add("b");
    ASSERT_EQ(history.actionSets.size(), 1u);
    log.states.clear();

    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.redo());
    EXPECT_EQ(journal.calls, (std::vector<std::string> { "undo b", "undo a", "perform a", "perform b" }));
    EXPECT_EQ(log.states, (States { { false, true }, { true, false } }));

    // After a redo the next action opens a set of its own.
    add("c");
    EXPECT_EQ(history.actionSets.size(), 2u);
}

TEST_F(UndoHistory, PerformDropsEveryUndoneSet)
{
    add("a", true);
    add("b", true);
    add("c", true);
    // Two undos take the position from 3 to 1. Adding d then discards b and c, leaving a and d
    // with the position at 2.
    history.undo();
    history.undo();
    add("d");
    ASSERT_EQ(history.actionSets.size(), 2u);
    EXPECT_EQ(history.position, 2u);
    EXPECT_FALSE(history.redo());
    journal.calls.clear();
    history.undo();
    history.undo();
    EXPECT_EQ(journal.calls, (std::vector<std::string> { "undo d", "undo a" }));
}

TEST_F(UndoHistory, AFailingActionStopsTheUndoAndKeepsThePosition)
{
    add("a");
    add("b", false, false);
    add("c");
    log.states.clear();
    // The undo returns true although b failed, so the result does not tell whether the set was
    // fully undone. Action a is never reached, and the set still counts as done.
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(journal.calls, (std::vector<std::string> { "undo c", "undo b" }));
    EXPECT_EQ(history.position, 1u);
    EXPECT_TRUE(history.newTransaction);
    EXPECT_EQ(log.states, (States { { true, false } }));
}

TEST_F(UndoHistory, ExecutePerformsOnceAndSetsAreNeverEvicted)
{
    history.perform(new RecordingAction(journal, "x"), true);
    EXPECT_EQ(journal.calls, (std::vector<std::string> { "perform x" }));
    for (int i = 0; i < 1000; ++i)
        add("n", true);
    // The executed action makes one set and the loop 1000 more; none is dropped to limit the size.
    EXPECT_EQ(history.actionSets.size(), 1001u);
    EXPECT_EQ(history.position, 1001u);
}

TEST(UndoHistoryLifetime, DestructionReportsAnEmptyHistory)
{
    StateLog log;
    {
        Journal journal;
        KDJUndoManager history;
        history.undoStateChanged.connect(&StateLog::changed, &log);
        history.perform(new RecordingAction(journal, "a"), false);
        // Clears the report from adding the action, so that what remains comes from the destructor
        // alone. The log is declared outside the block to outlive the history.
        log.states.clear();
    }
    EXPECT_EQ(log.states, (States { { false, false } }));
}
} // namespace undo_manager_test
} // namespace
