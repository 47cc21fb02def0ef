#include "GuardedVST3View.h"

#include "GuardedUnitInfo.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

using namespace Steinberg;
using orv::plugin::guarded;
using orv::plugin::orRefused;


// The frame the framework's view has for all its life. It lives inside the layer, which outlives every use the
// framework makes of it: counting references to it means nothing (the framework asks it for its run loop
// without ever letting go).
class GuardedVST3View::Frame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    explicit Frame(IPlugView& layer) : owner(layer) {}
    virtual ~Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        using FUnknownPrivate::iidEqual;
        if (iidEqual(wanted, IPlugFrame::iid) || iidEqual(wanted, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        // Offered while the host's frame has a run loop, so the framework takes no run loop where the host has
        // none; and for as long as the framework may hold it, so it can let go of it.
        const std::lock_guard guard(lock);
        if (iidEqual(wanted, Linux::IRunLoop::iid) && (hostLoop || viewAttached))
        {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // IPlugFrame: the host's frame is asked for the layer, the view it knows.
    tresult PLUGIN_API resizeView(IPlugView*, ViewRect* newSize) override
    {
        IPlugFrame* host = nullptr;
        {
            const std::lock_guard guard(lock);
            host = hostFrame;
        }
        // Called outside the lock: a host answers with onSize at once.
        return host != nullptr ? host->resizeView(&owner, newSize) : kResultFalse;
    }

    // IRunLoop: what the framework registers is kept, and handed to the host's run loop while there is one.
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        const std::lock_guard guard(lock);
        const auto result = hostLoop ? hostLoop->registerEventHandler(handler, fd) : kResultTrue;
        if (result == kResultTrue)
            handlers.emplace_back(handler, fd);
        return result;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        const std::lock_guard guard(lock);
        std::erase_if(handlers, [handler](const auto& h) { return h.first == handler; });
        return hostLoop ? hostLoop->unregisterEventHandler(handler) : kResultTrue;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        const std::lock_guard guard(lock);
        const auto result = hostLoop ? hostLoop->registerTimer(handler, milliseconds) : kResultTrue;
        if (result == kResultTrue)
            timers.emplace_back(handler, milliseconds);
        return result;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        const std::lock_guard guard(lock);
        std::erase_if(timers, [handler](const auto& t) { return t.first == handler; });
        return hostLoop ? hostLoop->unregisterTimer(handler) : kResultTrue;
    }

    // The host's frame from now on (null: none). What the framework registered leaves the old frame's run loop,
    // which is not called again, and goes to the new one's.
    void show(IPlugFrame* frame)
    {
        const std::lock_guard guard(lock);
        if (frame == hostFrame)
            return;
        if (hostLoop)
        {
            forEachHandler([this](Linux::IEventHandler* handler) { hostLoop->unregisterEventHandler(handler); });
            for (const auto& [timer, interval] : timers)
                hostLoop->unregisterTimer(timer);
        }
        hostLoop = nullptr;
        hostFrame = frame;
        if (frame == nullptr)
            return;
        hostLoop = FUnknownPtr<Linux::IRunLoop>(frame);
        if (!hostLoop)
            return;
        for (const auto& [handler, fd] : handlers)
            hostLoop->registerEventHandler(handler, fd);
        for (const auto& [timer, interval] : timers)
            hostLoop->registerTimer(timer, interval);
    }

    void setViewAttached(bool attached)
    {
        const std::lock_guard guard(lock);
        viewAttached = attached;
    }

private:
    // Each handler once: unregistering one takes all its descriptors.
    template <typename Call>
    void forEachHandler(Call&& call)
    {
        std::vector<Linux::IEventHandler*> seen;
        for (const auto& entry : handlers)
            if (std::find(seen.begin(), seen.end(), entry.first) == seen.end())
            {
                seen.push_back(entry.first);
                call(entry.first);
            }
    }

    IPlugView& owner;
    std::mutex lock;
    // As the host hands it, not counted (as frames are not).
    IPlugFrame* hostFrame = nullptr;
    IPtr<Linux::IRunLoop> hostLoop;
    bool viewAttached = false;
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> timers;
};

GuardedVST3View::GuardedVST3View(IPtr<IPlugView> framework)
    : view(std::move(framework)),
      scale(FUnknownPtr<IPlugViewContentScaleSupport>(view)),
      frame(std::make_unique<Frame>(*this))
{
    view->setFrame(frame.get());
}

GuardedVST3View::~GuardedVST3View()
{
    // Removed while it still has the layer's frame, the framework's view lets go of the frame's run loop.
    if (isAttached)
        guarded([this] { view->removed(); });
    guarded([this] { view->setFrame(nullptr); });
    scale = nullptr;
    view = nullptr;
    guarded([this] { frame->show(nullptr); });
}

tresult PLUGIN_API GuardedVST3View::queryInterface(const TUID wanted, void** obj)
{
    using FUnknownPrivate::iidEqual;
    if (iidEqual(wanted, IPlugView::iid) || iidEqual(wanted, FUnknown::iid))
        *obj = static_cast<IPlugView*>(this);
    else if (iidEqual(wanted, IPlugViewContentScaleSupport::iid) && scale)
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API GuardedVST3View::addRef()
{
    return ++references;
}

uint32 PLUGIN_API GuardedVST3View::release()
{
    const uint32 left = --references;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API GuardedVST3View::isPlatformTypeSupported(FIDString type)
{
    return orRefused([&] { return view->isPlatformTypeSupported(type); });
}

tresult PLUGIN_API GuardedVST3View::attached(void* parent, FIDString type)
{
    return orRefused([&] {
        const auto result = view->attached(parent, type);
        if (result == kResultTrue)
        {
            isAttached = true;
            frame->setViewAttached(true);
        }
        return result;
    });
}

tresult PLUGIN_API GuardedVST3View::removed()
{
    return orRefused([&] {
        const auto result = view->removed();
        isAttached = false;
        frame->setViewAttached(false);
        return result;
    });
}

tresult PLUGIN_API GuardedVST3View::onWheel(float distance)
{
    return orRefused([&] { return view->onWheel(distance); });
}

tresult PLUGIN_API GuardedVST3View::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    return orRefused([&] { return view->onKeyDown(key, keyCode, modifiers); });
}

tresult PLUGIN_API GuardedVST3View::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
    return orRefused([&] { return view->onKeyUp(key, keyCode, modifiers); });
}

tresult PLUGIN_API GuardedVST3View::getSize(ViewRect* size)
{
    return orRefused([&] { return view->getSize(size); });
}

tresult PLUGIN_API GuardedVST3View::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    return orRefused([&] {
        // The framework sizes its window to whatever it is told.
        ViewRect allowed = *newSize;
        view->checkSizeConstraint(&allowed);
        return view->onSize(&allowed);
    });
}

tresult PLUGIN_API GuardedVST3View::onFocus(TBool state)
{
    return orRefused([&] { return view->onFocus(state); });
}

tresult PLUGIN_API GuardedVST3View::setFrame(IPlugFrame* hostFrame)
{
    return orRefused([&] {
        frame->show(hostFrame);
        return kResultTrue;
    });
}

tresult PLUGIN_API GuardedVST3View::canResize()
{
    return orRefused([&] { return view->canResize(); });
}

tresult PLUGIN_API GuardedVST3View::checkSizeConstraint(ViewRect* rect)
{
    return orRefused([&] { return view->checkSizeConstraint(rect); });
}

tresult PLUGIN_API GuardedVST3View::setContentScaleFactor(ScaleFactor factor)
{
    return orRefused([&] { return scale->setContentScaleFactor(factor); });
}
