#pragma once

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <atomic>
#include <memory>

// The editor's view hosts see: the framework's own view behind a thin layer of ours. Every call goes through,
// nothing the framework throws leaves one, but:
// - the framework's view never sees the host's frame. It is given a frame of the layer's own from the start to
//   its end, which hands its resize requests on to the host's frame (naming this view) and offers the host's run
//   loop through a run loop of its own. The framework keeps the run loops of all open views of the library in
//   one set and takes them out by value, so two views on one host run loop shared one entry, and closing one
//   took the other's callbacks with it; and it forgets a run loop only when its view is removed while it still
//   has its frame, so a host that lets go of the frame first was called on a run loop it had dropped. Each
//   view's own run loop is one entry of its own, and when the host lets go of the frame (or hands another),
//   whatever the framework registered through it is unregistered from the host's run loop, which is not called
//   again; the framework's registrations move to the next frame's run loop, if any.
// - onSize takes only a size the view's own size constraint allows: a host's size beyond it made the window
//   take gigabytes.
// - a view let go while attached is removed first, so nothing of the framework keeps pointing at it.
// The host's display scale goes on to the editor, which holds it to the scales it offers.
class GuardedVST3View final : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport
{
public:
    explicit GuardedVST3View(Steinberg::IPtr<Steinberg::IPlugView> framework);
    virtual ~GuardedVST3View();
    GuardedVST3View(const GuardedVST3View&) = delete;
    GuardedVST3View& operator=(const GuardedVST3View&) = delete;

    // FUnknown: the view and its content scale, when the framework's view has it; nothing else.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

private:
    class Frame;

    std::atomic<Steinberg::uint32> references {1};
    Steinberg::IPtr<Steinberg::IPlugView> view;
    Steinberg::IPtr<Steinberg::IPlugViewContentScaleSupport> scale;
    std::unique_ptr<Frame> frame;
    bool isAttached = false;
};
