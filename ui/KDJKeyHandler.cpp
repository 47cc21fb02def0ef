#include "KDJKeyHandler.h"

#include <utility>

namespace juce
{
namespace
{
bool askTheKeymap(int keyCode)
{
    return KeyPress::isKeyCurrentlyDown(keyCode);
}

std::int64_t wallClockMs()
{
    return static_cast<std::int64_t>(Time::currentTimeMillis());
}
} // namespace

KDJKeyHandler::KDJKeyHandler() : keyIsDown(askTheKeymap), clock(wallClockMs)
{
}

// Held keys are dropped without key-up calls: the owner is being destroyed with this handler.
KDJKeyHandler::~KDJKeyHandler() = default;

bool KDJKeyHandler::keyPressed(const KeyPress& key, Component* originatingComponent)
{
    if (!isKeyHandlerFor(originatingComponent))
        return false;
    const auto time = now();
    return registerKeyDown({key, time, time, false, originatingComponent});
}

bool KDJKeyHandler::registerKeyDown(HeldKey record)
{
    const auto code = record.key.getKeyCode();
    if (heldKeys.contains(code))
        record.isRepeat = true;
    releasedAll = false;
    if (!keyDownForOwner(record))
        return false;
    // The owner let every key go while handling this one (the key moved the focus away): nothing of it
    // is held any more.
    if (releasedAll)
        return true;
    heldKeys.insert_or_assign(code, std::move(record));
    return true;
}

bool KDJKeyHandler::keyStateChanged(bool isKeyDown, Component* originatingComponent)
{
    if (!isKeyHandlerFor(originatingComponent) || isKeyDown)
        return false;
    bool handled = false;
    // Each key is forgotten before the owner hears of it and the walk finds its place again after every
    // call: a key-up that moves the focus releases the other keys from inside the walk, and must neither
    // hear a key twice nor leave the walk on an erased entry.
    auto it = heldKeys.begin();
    while (it != heldKeys.end())
    {
        const auto code = it->first;
        if (keyIsDown(code))
        {
            ++it;
            continue;
        }
        auto released = std::move(it->second);
        heldKeys.erase(it);
        released.timeMs = now();
        // Once the owner took one release, the others of the same change are forgotten unheard.
        if (!handled)
            handled = keyUpForOwner(released);
        it = heldKeys.upper_bound(code);
    }
    return handled;
}

void KDJKeyHandler::releaseAllKeys()
{
    releasedAll = true;
    auto released = std::exchange(heldKeys, {});
    for (auto& [code, record] : released)
    {
        auto copy = record;
        copy.timeMs = now();
        keyUpForOwner(copy);
    }
}

bool KDJKeyHandler::keyDownForOwner(const HeldKey&)
{
    return false;
}

bool KDJKeyHandler::keyUpForOwner(const HeldKey&)
{
    return false;
}

bool KDJKeyHandler::isKeyHandlerFor(Component* component)
{
    return component != nullptr && dynamic_cast<KDJKeyHandler*>(component) == this;
}

void KDJKeyHandler::setKeyDownQuery(KeyDownQuery query)
{
    keyIsDown = query ? std::move(query) : KeyDownQuery(askTheKeymap);
}

void KDJKeyHandler::setClock(Clock newClock)
{
    clock = newClock ? std::move(newClock) : Clock(wallClockMs);
}

std::int64_t KDJKeyHandler::now() const
{
    return clock();
}
} // namespace juce
