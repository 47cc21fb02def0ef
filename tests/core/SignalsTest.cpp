/*
 * Tests signals that call member functions of connected receivers, mostly by having each slot
 * append a line to a shared log and comparing the whole log. The simple tests cover order and
 * argument passing. The rest change connections while an emission is under way, or destroy the
 * receiver, the signal or both ends in different orders. A receiver derives from Trackable, which
 * ends its connections when it is destroyed.
 */
#include "KDJSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
namespace signals_test
{
using Log = std::vector<std::string>;

// Writes to a log it holds by reference, so the log has to outlive it; the tests therefore declare
// the log first. Its slots take different numbers of arguments to show how a signal's arguments
// are handed over.
struct Receiver : KDJSignals::Trackable
{
    Receiver(Log& l, std::string n) : log(l), name(std::move(n)) {}

    void hear() { log.push_back(name); }
    void hearInt(int a) { log.push_back(name + ":" + std::to_string(a)); }
    void hearTwo(int a, float b) { log.push_back(name + ":" + std::to_string(a) + "," + std::to_string(static_cast<int>(b))); }
    void hearTagged(std::string tag, int a) { log.push_back(name + ":" + tag + std::to_string(a)); }

    Log& log;
    std::string name;
};

TEST(Signals, SlotsRunInConnectOrderOnEveryEmission)
{
    Log log;
    Receiver a(log, "A"), b(log, "B"), c(log, "C");
    KDJSignals::Signal<void()> signal;
    signal.connect(&Receiver::hear, &a);
    signal.connect(&Receiver::hear, &b);
    signal.connect(&Receiver::hear, &c);
    signal.emit();
    signal();
    EXPECT_EQ(log, (Log {"A", "B", "C", "A", "B", "C"}));
}

TEST(Signals, SlotsReceiveTheFirstArgumentsTheyTakeOrBoundOnes)
{
    Log log;
    Receiver r(log, "R");
    KDJSignals::Signal<void(int, float)> signal;
    signal.connect(&Receiver::hear, &r);
    signal.connect(&Receiver::hearInt, &r);
    signal.connect(&Receiver::hearTwo, &r);
    // Binds the text and picks the signal's second argument, so 9.0f reaches the int parameter as
    // 9 and the line reads "R:id9".
    signal.connect(&Receiver::hearTagged, &r, std::string("id"), std::placeholders::_2);
    signal.emit(7, 9.0f);
    EXPECT_EQ(log, (Log {"R", "R:7", "R:7,9", "R:id9"}));
}

TEST(Signals, EmittingWithoutConnectionsDoesNothing)
{
    KDJSignals::Signal<void(int)> signal;
    // There is nothing to compare: the test passes if the call returns.
    signal.emit(1);
}

// Slots that change the signal's connections while it is being emitted.
struct Mutator : KDJSignals::Trackable
{
    Mutator(Log& l, KDJSignals::Signal<void()>& s) : log(l), signal(s) {}

    void connectLate()
    {
        log.push_back("connectLate");
        // Only the first call connects, so a later emission would not add another connection or
        // replace the receiver in use.
        if (!lateReceiver)
        {
            lateReceiver = std::make_unique<Receiver>(log, "late");
            signal.connect(&Receiver::hear, lateReceiver.get());
        }
    }
    void disconnectOther()
    {
        log.push_back("disconnectOther");
        // Handles are empty until a test assigns them, so the slot can run without one.
        if (other)
            other->disconnect();
    }
    void disconnectSelf()
    {
        log.push_back("disconnectSelf");
        if (self)
            self->disconnect();
    }
    void destroyOtherReceiver()
    {
        log.push_back("destroyOtherReceiver");
        // Destroying the receiver ends its connection through Trackable, without a handle and
        // without the signal being told by the test.
        otherReceiver.reset();
    }

    Log& log;
    KDJSignals::Signal<void()>& signal;
    std::unique_ptr<Receiver> lateReceiver;
    std::unique_ptr<Receiver> otherReceiver;
    KDJSignals::Signal<void()>::ConnectionHandle other;
    KDJSignals::Signal<void()>::ConnectionHandle self;
};

TEST(Signals, ASlotConnectedDuringEmissionRunsInThatEmission)
{
    Log log;
    KDJSignals::Signal<void()> signal;
    Mutator m(log, signal);
    signal.connect(&Mutator::connectLate, &m);
    signal.emit();
    // The new slot lands at the end of the list while the emission is at its last entry, so the
    // emission has to look for a next one only after the slot returns.
    EXPECT_EQ(log, (Log {"connectLate", "late"}));
}

TEST(Signals, ALaterSlotDisconnectedDuringEmissionIsSkipped)
{
    Log log;
    KDJSignals::Signal<void()> signal;
    Mutator m(log, signal);
    Receiver b(log, "B"), c(log, "C");
    // Has to be connected before B, because slots run in connect order and B must still be waiting
    // when it is cut off.
    signal.connect(&Mutator::disconnectOther, &m);
    m.other = signal.connect(&Receiver::hear, &b);
    signal.connect(&Receiver::hear, &c);
    signal.emit();
    // The handle is still held, so this emission disconnects B a second time, which must do no
    // harm.
    signal.emit();
    EXPECT_EQ(log, (Log {"disconnectOther", "C", "disconnectOther", "C"}));
}

TEST(Signals, ALaterReceiverDestroyedDuringEmissionIsSkipped)
{
    Log log;
    KDJSignals::Signal<void()> signal;
    Mutator m(log, signal);
    m.otherReceiver = std::make_unique<Receiver>(log, "B");
    signal.connect(&Mutator::destroyOtherReceiver, &m);
    // After the first slot runs, this raw receiver pointer is dangling; the emission must notice
    // the ended connection before it calls through it.
    signal.connect(&Receiver::hear, m.otherReceiver.get());
    signal.emit();
    EXPECT_EQ(log, (Log {"destroyOtherReceiver"}));
}

// The running link must outlive its own disconnection; the address sanitizer build checks it.
TEST(Signals, ASlotMayEndItsOwnConnectionWhileItRuns)
{
    Log log;
    KDJSignals::Signal<void()> signal;
    Mutator m(log, signal);
    Receiver c(log, "C");
    m.self = signal.connect(&Mutator::disconnectSelf, &m);
    signal.connect(&Receiver::hear, &c);
    signal.emit();
    signal.emit();
    // The slot runs once and C twice: ending the current connection neither stops the first
    // emission nor leaves the slot in place for the second.
    EXPECT_EQ(log, (Log {"disconnectSelf", "C", "C"}));
}

TEST(Signals, ASlotMayEndItsOwnAndTheNextConnectionWhileItRuns)
{
    Log log;
    KDJSignals::Signal<void()> signal;
    // Ends the running connection and the one after it in a single call. An emission that had
    // noted its next entry beforehand would move on to a dead one; it has to find its way to C
    // instead.
    struct Both : KDJSignals::Trackable
    {
        void run()
        {
            log->push_back("both");
            self->disconnect();
            next->disconnect();
        }
        Log* log = nullptr;
        KDJSignals::Signal<void()>::ConnectionHandle self, next;
    } both;
    both.log = &log;
    Receiver b(log, "B"), c(log, "C");
    both.self = signal.connect(&Both::run, &both);
    both.next = signal.connect(&Receiver::hear, &b);
    signal.connect(&Receiver::hear, &c);
    signal.emit();
    signal.emit();
    EXPECT_EQ(log, (Log {"both", "C", "C"}));
}

TEST(Signals, ASlotMayDestroyItsOwnReceiverOrItsSignalWhileItRuns)
{
    struct SelfDestroying : KDJSignals::Trackable
    {
        // Destroys the object whose member function is running, so nothing after this call may
        // touch a member.
        void run() { owner->reset(); }
        std::unique_ptr<SelfDestroying>* owner = nullptr;
    };
    Log log;
    {
        KDJSignals::Signal<void()> signal;
        auto receiver = std::make_unique<SelfDestroying>();
        // Points at the very pointer that owns the receiver, so that run() can reset it from
        // inside.
        receiver->owner = &receiver;
        Receiver c(log, "C");
        signal.connect(&SelfDestroying::run, receiver.get());
        signal.connect(&Receiver::hear, &c);
        signal.emit();
        EXPECT_EQ(receiver, nullptr);
        signal.emit();
    }
    // One C for each emission: losing the first receiver partway does not keep the second from
    // being called.
    EXPECT_EQ(log, (Log {"C", "C"}));

    struct SignalKiller : KDJSignals::Trackable
    {
        // Deletes the signal in the middle of its own emit(), which must then return without
        // reading its members or going on to the next slot.
        void run() { signal->reset(); }
        std::unique_ptr<KDJSignals::Signal<void()>>* signal = nullptr;
    } killer;
    auto signal = std::make_unique<KDJSignals::Signal<void()>>();
    killer.signal = &signal;
    Receiver after(log, "after");
    signal->connect(&SignalKiller::run, &killer);
    signal->connect(&Receiver::hear, &after);
    signal->emit();
    EXPECT_EQ(signal, nullptr);
    // The log is unchanged since the first half, so "after" was not called once the signal was
    // gone.
    EXPECT_EQ(log, (Log {"C", "C"}));
}

TEST(Signals, ConnectionsEndWithTheReceiverOrTheSignal)
{
    Log log;
    KDJSignals::Signal<void()> signal;
    auto a = std::make_unique<Receiver>(log, "A");
    Receiver b(log, "B");
    signal.connect(&Receiver::hear, a.get());
    signal.connect(&Receiver::hear, &b);
    a.reset();
    signal.emit();
    EXPECT_EQ(log, (Log {"B"}));

    // The signal dies first: the receiver's references expire and its destruction does nothing more.
    auto receiver = std::make_unique<Receiver>(log, "R");
    KDJSignals::Signal<void()>::ConnectionHandle handle;
    {
        KDJSignals::Signal<void()> shortLived;
        handle = shortLived.connect(&Receiver::hear, receiver.get());
    }
    // The handle keeps the connection object alive beyond the signal, so disconnecting must cope
    // with having no signal to be removed from.
    handle->disconnect();
    handle.reset();
    receiver.reset();
}

TEST(Signals, DisconnectingTwiceIsQuiet)
{
    Log log;
    KDJSignals::Signal<void()> signal;
    Receiver a(log, "A");
    auto handle = signal.connect(&Receiver::hear, &a);
    handle->disconnect();
    handle->disconnect();
    signal.emit();
    EXPECT_TRUE(log.empty());
}
TEST(Signals, ALongLivedSignalLetsGoOfEndedConnections)
{
    Log log;
    KDJSignals::Signal<void()> signal;
    Receiver kept(log, "kept");
    signal.connect(&Receiver::hear, &kept);
    // Weak, so that watching the connection does not keep it alive; a normal handle would make the
    // check below fail.
    std::weak_ptr<KDJSignals::Lib::ConnectionBase> first;
    {
        Receiver shortLived(log, "gone");
        first = signal.connect(&Receiver::hear, &shortLived);
    }
    // Receivers made and destroyed by the thousand, as a rebuilt list's rows are.
    for (int i = 0; i < 1000; ++i)
    {
        Receiver r(log, "r");
        signal.connect(&Receiver::hear, &r);
    }
    // Checked after a thousand further connections, so an ended one may linger for a while but
    // must not stay for the signal's whole life. Otherwise the list would grow with every receiver
    // ever connected.
    EXPECT_TRUE(first.expired());
    signal.emit();
    EXPECT_EQ(log, (Log {"kept"}));
}
} // namespace signals_test
} // namespace
