// The VST3 bundle's entry point: the framework's factory, with its audio component made behind the layer
// that splits blocks longer than the host announced (SplittingVST3Component.h), and its edit controller behind
// the layer that guards what hosts ask of it (GuardedVST3Controller.h).

#include "GuardedVST3Controller.h"
#include "SplittingVST3Component.h"

#include "Guarded.h"
#include "StateCheck.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace Steinberg;
using orv::plugin::guarded;

// The framework's own entry point, renamed where its wrapper is compiled (CMakeLists.txt). Declared hidden here:
// the linker keeps the strictest visibility of a symbol, so hosts find only ours.
extern "C" __attribute__((visibility("hidden"))) IPluginFactory* PLUGIN_API orvFrameworkPluginFactory();

namespace
{
// Stands in front of the framework's factory: class listings pass straight through, while the
// component and controller classes are recognised by their ids and created inside a layer. Its
// life is counted by references, which start at one for whoever made it.
class Factory final : public IPluginFactory3
{
public:
    explicit Factory(IPtr<IPluginFactory> frameworkFactory)
        : framework(std::move(frameworkFactory)),
          framework2(FUnknownPtr<IPluginFactory2>(framework)),
          framework3(FUnknownPtr<IPluginFactory3>(framework))
    {
        // Learns the two class ids from the framework's own list, by category, so they need not be
        // repeated here. An entry that cannot be read is skipped, and a later entry of the same
        // category replaces an earlier one.
        for (int32 i = 0, n = framework->countClasses(); i < n; ++i)
        {
            PClassInfo info {};
            if (framework->getClassInfo(i, &info) != kResultOk)
                continue;
            if (std::strcmp(info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy(componentClass, info.cid, sizeof(TUID));
                hasComponentClass = true;
            }
            else if (std::strcmp(info.category, kVstComponentControllerClass) == 0)
            {
                std::memcpy(controllerClass, info.cid, sizeof(TUID));
                hasControllerClass = true;
            }
        }
    }
    virtual ~Factory() = default;
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        using FUnknownPrivate::iidEqual;
        // The newer interfaces are admitted only when the framework's factory has them too, so a
        // host is not offered calls that could only be refused. One pointer serves all four ids
        // because each interface extends the one before.
        if (iidEqual(wanted, FUnknown::iid) || iidEqual(wanted, IPluginFactory::iid)
            || (iidEqual(wanted, IPluginFactory2::iid) && framework2) || (iidEqual(wanted, IPluginFactory3::iid) && framework3))
        {
            *obj = static_cast<IPluginFactory3*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        return guarded<tresult>(kResultFalse, [&] { return framework->getFactoryInfo(info); });
    }
    int32 PLUGIN_API countClasses() override { return guarded<int32>(0, [&] { return framework->countClasses(); }); }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        return guarded<tresult>(kResultFalse, [&] { return framework->getClassInfo(index, info); });
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        // This object always has the method, even when the framework's factory lacks the
        // interface, so the call needs an answer of its own.
        return guarded<tresult>(kResultFalse, [&] { return framework2 ? framework2->getClassInfo2(index, info) : kNotImplemented; });
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return guarded<tresult>(kResultFalse,
                                [&] { return framework3 ? framework3->getClassInfoUnicode(index, info) : kNotImplemented; });
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        return guarded<tresult>(kResultFalse, [&] { return framework3 ? framework3->setHostContext(context) : kNotImplemented; });
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString wanted, void** obj) override
    {
        if (cid == nullptr || wanted == nullptr || obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (hasControllerClass && FUnknownPrivate::iidEqual(cid, controllerClass))
            return guarded<tresult>(kResultFalse, [&] {
                void* made = nullptr;
                // Asks for the edit controller interface whatever the host wanted, since that is
                // what the layer wraps; the host's wanted interface is then asked of the layer.
                const auto result = framework->createInstance(cid, Vst::IEditController::iid, &made);
                // A success that came with no object is turned into kNoInterface, so the host
                // never sees kResultOk with a null pointer.
                if (result != kResultOk || made == nullptr)
                    return result != kResultOk ? result : tresult {kNoInterface};
                auto controller = owned(static_cast<Vst::IEditController*>(made));
                auto* const layer = new GuardedVST3Controller(std::move(controller), controllerClass);
                // A successful query gives the host its own reference. The release after it drops
                // the one from creation, so the host is left as the owner, or the layer goes if
                // the interface was refused.
                const auto answer = layer->queryInterface(wanted, obj);
                layer->release();
                return answer;
            });
        // Classes that are neither of the two are created by the framework with no layer around
        // them.
        if (!hasComponentClass || !FUnknownPrivate::iidEqual(cid, componentClass))
            return guarded<tresult>(kResultFalse, [&] { return framework->createInstance(cid, wanted, obj); });
        return guarded<tresult>(kResultFalse, [&] {
            void* made = nullptr;
            const auto result = framework->createInstance(cid, Vst::IComponent::iid, &made);
            if (result != kResultOk || made == nullptr)
                return result != kResultOk ? result : tresult {kNoInterface};
            // Owned from here, so a layer that cannot be made takes the framework's component with it.
            auto component = owned(static_cast<Vst::IComponent*>(made));
            // The layer receives the state check as a function, the same one that judges state
            // texts.
            auto* const layer = new SplittingVST3Component(std::move(component), orv::state::isRestorable);
            const auto answer = layer->queryInterface(wanted, obj);
            layer->release();
            return answer;
        });
    }

private:
    std::atomic<uint32> references {1};
    // Declared before the two below because members are initialised in declaration order and both
    // are queried from it. Either of them is null when the framework's factory does not offer that
    // version.
    IPtr<IPluginFactory> framework;
    IPtr<IPluginFactory2> framework2;
    IPtr<IPluginFactory3> framework3;
    TUID componentClass {};
    bool hasComponentClass = false;
    TUID controllerClass {};
    bool hasControllerClass = false;
};

// One factory for the bundle, however often a host asks, as the framework's own.
std::mutex factoryLock;
// Holds no reference of its own; the last release clears it. Read and written only under
// factoryLock.
Factory* factory = nullptr;

uint32 PLUGIN_API Factory::release()
{
    uint32 left = 0;
    {
        const std::lock_guard lock(factoryLock);
        // Counted down under the lock that GetPluginFactory takes. Otherwise a host could ask for
        // the factory between the count reaching zero and the pointer being cleared, and be handed
        // an object about to be deleted.
        left = --references;
        if (left == 0 && factory == this)
            factory = nullptr;
    }
    // Deleted after the lock is let go, so the framework's factory is released without it held.
    // The count is returned from a local because the object may be gone by then.
    if (left == 0)
        delete this;
    return left;
}
} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    const std::lock_guard lock(factoryLock);
    // A new factory already carries its caller's reference, so only later calls add one. Two calls
    // give a count of 2; after two releases the pointer is null again and a third call builds a
    // fresh factory.
    if (factory == nullptr)
    {
        factory = guarded<Factory*>(nullptr, [] {
            // Takes over the reference the framework's entry point returns. If it returns null,
            // the pointer stays null, the host gets null, and the next call tries again.
            auto made = owned(orvFrameworkPluginFactory());
            return made ? new Factory(std::move(made)) : nullptr;
        });
    }
    else
        factory->addRef();
    return factory;
}
