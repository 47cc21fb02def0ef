#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>

namespace juce
{
// Turns the framework's key callbacks into key-down and key-up calls for its owner, remembering every key it
// saw go down until it sees it up again. Owners that step a value while a key is held (the arrows of a
// control) so always hear the end of the gesture, also when the keyboard focus leaves in between: the owner
// calls releaseAllKeys from its focus-lost handling. Message thread only.
class KDJKeyHandler : public KeyListener
{
public:
    // One key event as the owner sees it.
    struct HeldKey
    {
        KeyPress key;
        // Wall-clock milliseconds of the event being reported.
        std::int64_t timeMs = 0;
        // When the key went down, or repeated last.
        std::int64_t downTimeMs = 0;
        // The key was already held when this press came.
        bool isRepeat = false;
        Component* originatingComponent = nullptr;
    };

    // Whether the key of a key code is down now. The default asks the X server's keymap, which synthesised
    // events never reach: tests put their own answer here.
    using KeyDownQuery = std::function<bool(int keyCode)>;
    // Wall-clock milliseconds.
    using Clock = std::function<std::int64_t()>;

    KDJKeyHandler();
    ~KDJKeyHandler() override;

    bool keyPressed(const KeyPress& key, Component* originatingComponent) override;
    bool keyStateChanged(bool isKeyDown, Component* originatingComponent) override;

    // An owner acts on its keys here and answers true for a key it handled.
    virtual bool keyDownForOwner(const HeldKey& key);
    virtual bool keyUpForOwner(const HeldKey& key);
    // Whether key events for this component are the owner's: the base takes only its own component.
    virtual bool isKeyHandlerFor(Component* component);

    // Reports a press to the owner and holds the key when the owner took it and left the focus where it was.
    bool registerKeyDown(HeldKey record);
    // Reports every held key as released, in key-code order, and forgets them all.
    void releaseAllKeys();

    void setKeyDownQuery(KeyDownQuery query);
    void setClock(Clock clock);

    const std::map<int, HeldKey>& getHeldKeys() const { return heldKeys; }

private:
    std::int64_t now() const;

    bool releasedAll = false;
    std::map<int, HeldKey> heldKeys;
    KeyDownQuery keyIsDown;
    Clock clock;
};
} // namespace juce
