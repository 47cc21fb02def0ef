/*
 * Loads a built VST3 bundle and supplies small host objects that a test can hand to what it
 * creates. A test gets the one Module by bundle path, asks it for objects by category, and passes
 * in the host objects those need. Messages and attribute lists may be kept by the plug-in, so they
 * count references and start with one that belongs to whoever asked for them. The other host
 * objects ignore counting, so the test must keep them alive for as long as the plug-in may call
 * them. Tests steer and read these objects through public fields, and no lock guards the
 * containers behind them.
 */
#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A host of its own for the built VST3: the bundle's library opened and its factory asked as any host does,
// without a framework in between, and the host's side of every interface the plug-in calls back: the host
// application with its messages, a component handler, a relay between the halves, frames and run loops.
namespace orv::vst3raw
{
// A host object counted by its references, deleted at the last.
template <typename Interface>
class Counted : public Interface
{
public:
    // Virtual because release deletes through this base, and Message has to drop its attribute
    // list when that happens.
    virtual ~Counted() = default;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override
    {
        // Only the one interface and FUnknown are answered; a wider interface needs its own
        // override, as Frame has.
        if (Steinberg::FUnknownPrivate::iidEqual(wanted, Interface::iid)
            || Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<Interface*>(this);
            // The pointer handed out carries a reference of its own, which the caller has to
            // release.
            addRef();
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        // The result is kept in a local because the member is gone once the object has deleted
        // itself. The atomic decrement lets one caller alone see zero, even when two threads
        // release at once.
        const Steinberg::uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // Starts at one, so the creator already owns a reference and must not add another before
    // handing the object out. A creation followed by one addRef needs two releases.
    std::atomic<Steinberg::uint32> references {1};
};

// A host object that lives in the test for as long as it is used: counting references to it means nothing.
template <typename Interface>
class Held : public Interface
{
public:
    virtual ~Held() = default;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(wanted, Interface::iid)
            || Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<Interface*>(this);
            // No reference is added here, in keeping with the constant counts below.
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    // Never deletes, so the object may live on the stack or as a member. The constant 1 tells a
    // caller nothing about how many references are held.
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// Values live in one map per type, so the same id can hold an integer and a string at once without
// either replacing the other. Ids are copied into std::string keys, so they are matched by
// content, must not be null, and need not outlive the call. Setting an id again replaces the
// earlier value of that type.
class AttributeList final : public Counted<Steinberg::Vst::IAttributeList>
{
public:
    using AttrID = Steinberg::Vst::IAttributeList::AttrID;
    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override
    {
        ints[id] = value;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override
    {
        const auto found = ints.find(id);
        // A missing id leaves the caller's value untouched, so the result code has to be checked
        // before the value is used. The float and string getters keep the same rule.
        if (found == ints.end())
            return Steinberg::kResultFalse;
        value = found->second;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override
    {
        floats[id] = value;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override
    {
        const auto found = floats.find(id);
        if (found == floats.end())
            return Steinberg::kResultFalse;
        value = found->second;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* text) override
    {
        std::u16string value;
        // Copies up to the terminator. A null text is stored as an empty string, so a later
        // getString finds the id and succeeds.
        for (; text != nullptr && *text != 0; ++text)
            value.push_back(static_cast<char16_t>(*text));
        strings[id] = value;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* text, Steinberg::uint32 bytes) override
    {
        const auto found = strings.find(id);
        // The size check must come first: below one character, the division in the next step gives
        // 0 and taking 1 from it would wrap to a huge count.
        if (found == strings.end() || bytes < sizeof(Steinberg::Vst::TChar))
            return Steinberg::kResultFalse;
        // The size is given in bytes, not characters, and one character is kept back for the
        // terminator. With 8 bytes and two-byte characters, 8 / 2 - 1 leaves room for 3, so
        // "hello" comes back as "hel" plus a zero. A text that is too long is cut and still
        // reported as found.
        const auto n = std::min<std::size_t>(found->second.size(), bytes / sizeof(Steinberg::Vst::TChar) - 1);
        std::copy_n(found->second.begin(), n, text);
        text[n] = 0;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 bytes) override
    {
        const auto* from = static_cast<const char*>(data);
        // Takes a copy, so the caller's buffer may go away after the call. The pointer must cover
        // the given number of bytes.
        binaries[id] = std::vector<char>(from, from + bytes);
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& bytes) override
    {
        const auto found = binaries.find(id);
        if (found == binaries.end())
            return Steinberg::kResultFalse;
        // Hands out a pointer into the stored vector, not a copy. It holds only until the same id
        // is set again or the list is deleted.
        data = found->second.data();
        bytes = static_cast<Steinberg::uint32>(found->second.size());
        return Steinberg::kResultTrue;
    }

private:
    std::map<std::string, Steinberg::int64> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::u16string> strings;
    std::map<std::string, std::vector<char>> binaries;
};

// A message; `attributes` may be taken away to send one without its list.
class Message final : public Counted<Steinberg::Vst::IMessage>
{
public:
    // The new list's first reference belongs to the message and is given back in the destructor.
    Message() : attributes(new AttributeList) {}
    ~Message() override
    {
        // The null check covers a message whose list was taken away; whoever takes it also takes
        // over its reference. A list on which someone else holds a reference outlives the message.
        if (attributes != nullptr)
            attributes->release();
    }
    // The pointer is into the string, so it is good only until the id changes or the message is
    // deleted.
    Steinberg::FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    void PLUGIN_API setMessageID(Steinberg::FIDString newId) override { id = newId != nullptr ? newId : ""; }
    // Lends the list without adding a reference: a caller that wants it beyond the message's life
    // must add its own. It returns null when the list was taken away.
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

    std::string id;
    AttributeList* attributes;
};

class HostApplication final : public Held<Steinberg::Vst::IHostApplication>
{
public:
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override
    {
        const char16_t text[] = u"Raw host";
        // The end of the array includes the terminating zero, so nine characters are written into
        // the 128 that the type provides.
        std::copy(std::begin(text), std::end(text), name);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID wanted, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        // Class id and interface id must both name the same interface, so asking for a message as
        // FUnknown is refused with a null pointer.
        if (iidEqual(cid, Steinberg::Vst::IMessage::iid) && iidEqual(wanted, Steinberg::Vst::IMessage::iid))
        {
            *obj = static_cast<Steinberg::Vst::IMessage*>(new Message);
            // The object's starting reference passes to the caller, so none is added here; one
            // release by the caller deletes an object that nobody else holds.
            return Steinberg::kResultTrue;
        }
        if (iidEqual(cid, Steinberg::Vst::IAttributeList::iid) && iidEqual(wanted, Steinberg::Vst::IAttributeList::iid))
        {
            *obj = static_cast<Steinberg::Vst::IAttributeList*>(new AttributeList);
            return Steinberg::kResultTrue;
        }
        *obj = nullptr;
        return Steinberg::kResultFalse;
    }
};

// Accepts every edit and restart request and records none of them, so a test cannot learn from it
// which parameter was touched.
class ComponentHandler final : public Held<Steinberg::Vst::IComponentHandler>
{
public:
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }
};

// What a host puts between the halves when it relays their messages: it hands each message on, and nothing else.
class Relay final : public Held<Steinberg::Vst::IConnectionPoint>
{
public:
    // Connecting does not set the target: the test assigns `to` itself. A relay has a single
    // target, so carrying messages both ways takes two of them.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultTrue; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultTrue; }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override
    {
        // The message goes on in the same call, on the caller's thread, and the target's own
        // result comes back. Without a target the sender gets kResultFalse.
        return to != nullptr ? to->notify(message) : Steinberg::kResultFalse;
    }

    // Borrowed, with no reference held; it must be cleared or kept valid for as long as messages
    // may arrive.
    Steinberg::Vst::IConnectionPoint* to = nullptr;
};

// A host's run loop: it keeps what is registered, calls the handlers whose descriptors are ready when pumped,
// and counts the callbacks it made and every call it got after the host let it go.
class RunLoop final : public Held<Steinberg::Linux::IRunLoop>
{
public:
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override
    {
        noteCall();
        // Duplicates are kept, so one handler may watch several descriptors, each with an entry of
        // its own.
        handlers.emplace_back(handler, fd);
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override
    {
        noteCall();
        // Removes the handler with all of its descriptors. An unknown handler removes nothing and
        // still gets kResultTrue.
        std::erase_if(handlers, [handler](const auto& h) { return h.first == handler; });
        return Steinberg::kResultTrue;
    }
    // The interval is not stored: a registered timer is called on each pass of pump, however long
    // an interval it asked for.
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval) override
    {
        noteCall();
        timers.push_back(handler);
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override
    {
        noteCall();
        std::erase(timers, handler);
        return Steinberg::kResultTrue;
    }

    // Calls the handlers of every ready descriptor, and every timer, for `milliseconds`.
    void pump(int milliseconds)
    {
        // The deadline is checked only between passes, so a slow callback or the last wait can
        // carry the call past it. Zero or a negative time makes no pass at all.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            // A callback may register or unregister: each is called only while still registered.
            const auto registered = handlers;
            // Built in the same order as the copied list, so index i names the same registration
            // in both even after a callback changes the live list.
            std::vector<pollfd> fds;
            for (const auto& [handler, fd] : registered)
                fds.push_back({fd, POLLIN, 0});
            // Waits at most 5 ms for a descriptor, which keeps the timers turning when none is
            // ready. With no descriptors it is a plain 5 ms pause, so the loop does not spin. A
            // failed poll returns a negative value and skips the handlers for this pass.
            if (poll(fds.data(), fds.size(), 5) > 0)
                for (std::size_t i = 0; i < fds.size(); ++i)
                    if ((fds[i].revents & (POLLIN | POLLHUP)) != 0
                        && std::find(handlers.begin(), handlers.end(), registered[i]) != handlers.end())
                    {
                        // Counts descriptor callbacks only; timer calls are not added.
                        ++callbacks;
                        registered[i].first->onFDIsSet(registered[i].second);
                    }
            // Walks a copy because a timer may register or unregister while it runs, which would
            // invalidate iterators into the live vector.
            for (auto* timer : std::vector(timers))
                timer->onTimer();
        }
    }

    std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> handlers;
    std::vector<Steinberg::Linux::ITimerHandler*> timers;
    long callbacks = 0;
    // Set by the test once it has let the loop go. Calls are still carried out afterwards, but
    // each of the four register and unregister calls is then counted.
    bool dropped = false;
    long callsAfterDropped = 0;

private:
    void noteCall()
    {
        if (dropped)
            ++callsAfterDropped;
    }
};

// A host's frame around a view: it offers its run loop and keeps the sizes the view asks for.
class Frame final : public Steinberg::IPlugFrame
{
public:
    explicit Frame(RunLoop& l) : loop(l) {}
    virtual ~Frame() = default;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        // A view looks for the run loop by querying its frame, so this answers for a second object
        // too. The pointer returned for IRunLoop is the loop's own, and querying it does not lead
        // back to the frame.
        if (iidEqual(wanted, Steinberg::IPlugFrame::iid) || iidEqual(wanted, Steinberg::FUnknown::iid))
            *obj = static_cast<Steinberg::IPlugFrame*>(this);
        else if (iidEqual(wanted, Steinberg::Linux::IRunLoop::iid))
            *obj = static_cast<Steinberg::Linux::IRunLoop*>(&loop);
        else
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return Steinberg::kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        // The request is only recorded: the view is not resized and gets no onSize call from here.
        // A null size adds to askedBy but not to asked, so the two lists match index by index only
        // while every request carried a size.
        if (newSize != nullptr)
            asked.push_back(*newSize);
        askedBy.push_back(view);
        return Steinberg::kResultTrue;
    }

    // A reference, so the loop must outlive the frame.
    RunLoop& loop;
    std::vector<Steinberg::ViewRect> asked;
    std::vector<Steinberg::IPlugView*> askedBy;
};

// The bundle's library, opened once for the process as a host opens it, and its factory.
class Module
{
public:
    static Module& get(const std::string& bundle)
    {
        // A function static, so the first call alone opens the library; later calls return the
        // same module whatever path they pass. If the constructor throws, the static stays unset
        // and the next call tries again.
        static Module module(bundle);
        return module;
    }

    // A new object of the class in `category`, as the interface asked for (owned by the caller).
    template <typename Interface>
    Interface* create(const char* category)
    {
        // Takes the first class of the category that can supply the interface. A class that
        // matches but fails to create it is passed over and the search goes on, so the exception
        // means that none worked.
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            // Zeroed for each class, so nothing from the previous one is left in it.
            Steinberg::PClassInfo info {};
            if (factory->getClassInfo(i, &info) == Steinberg::kResultOk && std::strcmp(info.category, category) == 0)
            {
                void* made = nullptr;
                if (factory->createInstance(info.cid, Interface::iid, &made) == Steinberg::kResultOk)
                    return static_cast<Interface*>(made);
            }
        }
        throw std::runtime_error(std::string("the VST3 makes no ") + category);
    }

private:
    explicit Module(const std::string& bundle)
    {
        const auto library = bundle + "/Contents/x86_64-linux/" + stem(bundle) + ".so";
        // Never closed: the plug-in's own statics end with the process.
        handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        // The whole binary name comes from the bundle name: "/tmp/Foo.vst3" is opened as
        // "/tmp/Foo.vst3/Contents/x86_64-linux/Foo.so". A bundle renamed without its library
        // inside therefore fails here.
        if (handle == nullptr)
            throw std::runtime_error("cannot open " + library);
        using Entry = bool (*)(void*);
        using GetFactory = Steinberg::IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
        // The order matters: both symbols are checked before either is called, and the module
        // entry must run and return true before the factory is asked for.
        if (entry == nullptr || getFactory == nullptr || !entry(handle) || (factory = getFactory()) == nullptr)
            throw std::runtime_error("the VST3 has no factory");
    }

    static std::string stem(const std::string& bundle)
    {
        // With no slash, find_last_of gives npos and adding 1 wraps to 0, so the whole string is
        // the name. A name without ".vst3" is likewise kept whole, but a path ending in a slash
        // would give an empty name.
        const auto name = bundle.substr(bundle.find_last_of('/') + 1);
        return name.substr(0, name.rfind(".vst3"));
    }

    void* handle = nullptr;
    // Kept for the life of the process, like the library it came from.
    Steinberg::IPluginFactory* factory = nullptr;
};
} // namespace orv::vst3raw
