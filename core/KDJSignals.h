#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Signals with member-function slots, called in connection order on the emitting thread. A connection ends
// when its receiver or its signal dies, whichever comes first. One signal is used from one thread only.
namespace KDJSignals
{
// Argument N of the signal, for binding to a member function's parameter.
template <int N>
struct ArgPlaceholder
{
};
} // namespace KDJSignals

template <int N>
struct std::is_placeholder<KDJSignals::ArgPlaceholder<N>> : std::integral_constant<int, N>
{
};

namespace KDJSignals
{
class Trackable;

namespace Lib
{
template <typename Result>
struct CollectorDefault;

// Every signal of the program returns nothing: every slot is called, nothing is collected.
template <>
struct CollectorDefault<void>
{
};

template <typename Collector, typename Signature>
struct CollectorInvocation;

template <typename... Args>
struct CollectorInvocation<CollectorDefault<void>, void(Args...)>
{
protected:
    template <typename Function>
    static void invoke(const Function& function, const Args&... args)
    {
        function(args...);
    }
};

// One slot in the signal's ring. The ring owns each link through one count; an emission adds one on the
// link it is running and on the head, so a slot may end its own connection, destroy its receiver or
// destroy the signal while it runs. A link taken out of the ring keeps its successor alive until it is
// freed itself, so an emission standing on it can still find its way back to the head.
template <typename Function>
struct SlotLink
{
    SlotLink* next = this;
    SlotLink* prev = this;
    Function function;
    int count = 1;
    int running = 0;
    bool linked = true;

    void incref() { ++count; }

    static void decref(SlotLink* link)
    {
        while (link != nullptr && --link->count == 0)
        {
            auto* const successor = link->linked ? nullptr : link->next;
            delete link;
            link = successor;
        }
    }

    void insertBefore(SlotLink* other)
    {
        next = other;
        prev = other->prev;
        prev->next = this;
        other->prev = this;
    }

    void unlink()
    {
        if (!linked)
            return;
        // A running function is destroyed only after it returns, with the link.
        if (running == 0)
            function = nullptr;
        next->prev = prev;
        prev->next = next;
        linked = false;
        next->incref();
        decref(this);
    }
};

class ConnectionBase
{
public:
    virtual ~ConnectionBase() = default;
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;
};

template <typename Signature, typename Collector>
class ProtoSignal;

template <typename Signature, typename Collector = CollectorDefault<void>>
class Connection;

template <typename... Args, typename Collector>
class Connection<void(Args...), Collector> final : public ConnectionBase
{
public:
    using Link = SlotLink<std::function<void(Args...)>>;

    Connection(Link** headOfSignal, Link* slotLink) : head(headOfSignal), link(slotLink) {}
    ~Connection() override { disconnect(); }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void disconnect() override
    {
        if (head != nullptr && *head != nullptr && link->linked)
            link->unlink();
        head = nullptr;
    }

    bool isConnected() const override { return head != nullptr; }

private:
    Link** head;
    Link* link;
};

template <typename Collector, typename... Args>
class ProtoSignal<void(Args...), Collector> : protected CollectorInvocation<Collector, void(Args...)>
{
public:
    using Function = std::function<void(Args...)>;
    using Link = SlotLink<Function>;

    ProtoSignal() = default;
    ProtoSignal(const ProtoSignal&) = delete;
    ProtoSignal& operator=(const ProtoSignal&) = delete;

    void emit(Args... args) const
    {
        // Nothing of the signal is read after the first call: a slot may destroy it.
        auto* const ringHead = head;
        if (ringHead == nullptr)
            return;
        ringHead->incref();
        auto* link = ringHead;
        do
        {
            if (link->linked && link->function)
            {
                ++link->running;
                this->invoke(link->function, args...);
                if (--link->running == 0 && !link->linked)
                    link->function = nullptr;
            }
            auto* const current = link;
            link = current->next;
            link->incref();
            Link::decref(current);
        } while (link != ringHead);
        Link::decref(link);
    }

    void operator()(Args... args) const { emit(std::forward<Args>(args)...); }

protected:
    ~ProtoSignal()
    {
        if (head == nullptr)
            return;
        while (head->next != head)
            head->next->unlink();
        // The head starts with two counts: one for the ring, one for the signal.
        auto* const ringHead = head;
        head = nullptr;
        Link::decref(ringHead);
        Link::decref(ringHead);
    }

    Link* appendLink(Function function)
    {
        if (head == nullptr)
        {
            head = new Link;
            head->count = 2;
        }
        auto* const link = new Link;
        link->function = std::move(function);
        link->insertBefore(head);
        return link;
    }

    Link* head = nullptr;
};
} // namespace Lib

// Base of every object whose member functions are connected: its connections end with it.
class Trackable
{
public:
    Trackable() = default;
    // A copy is a new receiver: it starts without connections.
    Trackable(const Trackable&) {}
    Trackable& operator=(const Trackable&) { return *this; }

    virtual ~Trackable()
    {
        for (auto& weak : connections)
            if (auto connection = weak.lock())
                connection->disconnect();
        connections.clear();
    }

private:
    template <typename, typename>
    friend class Signal;

    std::vector<std::weak_ptr<Lib::ConnectionBase>> connections;
};

template <typename Signature, typename Collector = Lib::CollectorDefault<void>>
class Signal;

template <typename Collector, typename... Args>
class Signal<void(Args...), Collector> final : public Lib::ProtoSignal<void(Args...), Collector>
{
    using Base = Lib::ProtoSignal<void(Args...), Collector>;

public:
    using ConnectionHandle = std::shared_ptr<Lib::ConnectionBase>;

    Signal() = default;

    virtual ~Signal()
    {
        // Last first; an explicit disconnect, since a trackable being destroyed may hold a handle locked.
        while (!handles.empty())
        {
            handles.back()->disconnect();
            handles.pop_back();
        }
    }

    // The member receives the signal's first k arguments, k being its number of parameters; the rest are
    // dropped.
    template <typename Receiver, typename Class, typename... Params>
    ConnectionHandle connect(void (Class::*member)(Params...), Receiver* receiver)
    {
        return connectBound(receiver, bindFirst(member, receiver, std::index_sequence_for<Params...> {}));
    }

    template <typename Receiver, typename Class, typename... Params>
    ConnectionHandle connect(void (Class::*member)(Params...) const, Receiver* receiver)
    {
        return connectBound(receiver, bindFirst(member, receiver, std::index_sequence_for<Params...> {}));
    }

    // The member is bound to the receiver and the given arguments: fixed values and the standard
    // placeholders naming the signal's arguments.
    template <typename Receiver, typename Member, typename First, typename... Rest>
    ConnectionHandle connect(Member member, Receiver* receiver, First&& first, Rest&&... rest)
    {
        return connectBound(receiver, std::bind(member, receiver, std::forward<First>(first),
                                                std::forward<Rest>(rest)...));
    }

private:
    using Connection = Lib::Connection<void(Args...), Collector>;

    template <typename Member, typename Receiver, size_t... I>
    static auto bindFirst(Member member, Receiver* receiver, std::index_sequence<I...>)
    {
        return std::bind(member, receiver, ArgPlaceholder<static_cast<int>(I) + 1> {}...);
    }

    template <typename Receiver, typename Bound>
    ConnectionHandle connectBound(Receiver* receiver, Bound&& bound)
    {
        static_assert(std::is_base_of_v<Trackable, Receiver>, "a receiver must derive from KDJSignals::Trackable");
        auto* const link = this->appendLink(typename Base::Function(std::forward<Bound>(bound)));
        auto connection = std::make_shared<Connection>(&this->head, link);
        static_cast<Trackable*>(receiver)->connections.emplace_back(connection);
        // Receivers come and go while a signal lives on (a list rebuilt on every reload connects each of
        // its rows): the handles of ended connections are let go whenever the list would grow.
        if (handles.size() == handles.capacity())
            std::erase_if(handles, [](const ConnectionHandle& handle) { return !handle->isConnected(); });
        handles.push_back(connection);
        return connection;
    }

    std::vector<ConnectionHandle> handles;
};
} // namespace KDJSignals
