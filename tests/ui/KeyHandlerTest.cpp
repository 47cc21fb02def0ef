#include "KDJKeyHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace key_handler_test
{
using namespace juce;

// A component that owns its key handler as a control does: it listens to itself, records what its owner
// side hears, and reads keys and time from the test instead of the X server and the wall clock.
class Owner : public Component, public KDJKeyHandler
{
public:
    struct Heard
    {
        bool down;
        KDJKeyHandler::HeldKey key;
    };

    Owner()
    {
        addKeyListener(this);
        setKeyDownQuery([this](int code) { return down.contains(code); });
        setClock([this] { return nowMs; });
    }
    ~Owner() override { removeKeyListener(this); }

    bool keyDownForOwner(const HeldKey& key) override
    {
        heard.push_back({true, key});
        if (onDown)
            return onDown(key);
        return true;
    }

    bool keyUpForOwner(const HeldKey& key) override
    {
        heard.push_back({false, key});
        if (onUp)
            return onUp(key);
        return true;
    }

    // A key goes down at the given time and JUCE reports it.
    bool press(int code, std::int64_t atMs)
    {
        nowMs = atMs;
        down.insert(code);
        return KDJKeyHandler::keyPressed(KeyPress(code), this);
    }

    // Keys go up together at the given time and JUCE reports one key-state change.
    bool release(std::initializer_list<int> codes, std::int64_t atMs)
    {
        nowMs = atMs;
        for (const auto code : codes)
            down.erase(code);
        return KDJKeyHandler::keyStateChanged(false, this);
    }

    std::vector<int> heldCodes() const
    {
        std::vector<int> codes;
        for (const auto& [code, key] : getHeldKeys())
            codes.push_back(code);
        return codes;
    }

    std::set<int> down;
    std::int64_t nowMs = 0;
    std::vector<Heard> heard;
    std::function<bool(const HeldKey&)> onDown;
    std::function<bool(const HeldKey&)> onUp;
};

constexpr int keyA = 'A';
constexpr int keyB = 'B';

TEST(KeyHandler, RepeatIsMarkedAndTheKeyIsReleasedOnce)
{
    Owner owner;
    EXPECT_TRUE(owner.press(keyA, 100));
    EXPECT_TRUE(owner.press(keyA, 160)); // the keyboard's auto-repeat: no release in between
    EXPECT_TRUE(owner.release({keyA}, 200));
    EXPECT_FALSE(owner.release({}, 210)); // nothing held any more

    ASSERT_EQ(owner.heard.size(), 3u);
    const auto& first = owner.heard[0].key;
    EXPECT_FALSE(first.isRepeat);
    EXPECT_EQ(first.timeMs, 100);
    EXPECT_EQ(first.downTimeMs, 100);
    EXPECT_EQ(first.originatingComponent, &owner);
    const auto& repeat = owner.heard[1].key;
    EXPECT_TRUE(repeat.isRepeat);
    EXPECT_EQ(repeat.downTimeMs, 160);
    const auto& up = owner.heard[2];
    EXPECT_FALSE(up.down);
    EXPECT_EQ(up.key.key.getKeyCode(), keyA);
    EXPECT_EQ(up.key.timeMs, 200);
    EXPECT_EQ(up.key.downTimeMs, 160); // the latest repeat, not the first press
    EXPECT_TRUE(owner.getHeldKeys().empty());
}

TEST(KeyHandler, KeysReleasedTogetherReachTheOwnerUntilOneIsTaken)
{
    struct Case
    {
        const char* name;
        bool firstAnswer;
        std::vector<int> expectedUps;
        bool expectedResult;
    };
    const Case cases[] {
        {"first taken: the second is forgotten unheard", true, {keyA}, true},
        {"first refused: the second is heard", false, {keyA, keyB}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Owner owner;
        owner.press(keyB, 10);
        owner.press(keyA, 20);
        owner.onUp = [&](const KDJKeyHandler::HeldKey& key) {
            return key.key.getKeyCode() == keyA ? c.firstAnswer : true;
        };
        EXPECT_EQ(owner.release({keyA, keyB}, 30), c.expectedResult);
        std::vector<int> ups;
        for (const auto& h : owner.heard)
            if (!h.down)
                ups.push_back(h.key.key.getKeyCode());
        EXPECT_EQ(ups, c.expectedUps);
        EXPECT_TRUE(owner.getHeldKeys().empty());
    }
}

TEST(KeyHandler, AKeyStillDownStaysHeld)
{
    Owner owner;
    owner.press(keyA, 10);
    owner.press(keyB, 20);
    EXPECT_TRUE(owner.release({keyB}, 30));
    EXPECT_EQ(owner.heldCodes(), std::vector<int>({keyA}));
}

TEST(KeyHandler, ARejectedKeyIsNotHeldAndItsReleaseIsNotHeard)
{
    Owner owner;
    owner.onDown = [](const KDJKeyHandler::HeldKey&) { return false; };
    EXPECT_FALSE(owner.press(keyA, 10));
    EXPECT_TRUE(owner.getHeldKeys().empty());
    EXPECT_FALSE(owner.release({keyA}, 20));
    EXPECT_EQ(owner.heard.size(), 1u);
}

TEST(KeyHandler, APressThatMovesTheFocusAwayIsNotHeld)
{
    Owner owner;
    owner.press(keyB, 10);
    // The owner moves the focus on A; its focus-lost handling lets every key go.
    owner.onDown = [&](const KDJKeyHandler::HeldKey& key) {
        if (key.key.getKeyCode() == keyA)
            owner.releaseAllKeys();
        return true;
    };
    EXPECT_TRUE(owner.press(keyA, 20));
    EXPECT_TRUE(owner.getHeldKeys().empty());
    // B heard its release inside A's press; A's own release is never heard.
    ASSERT_EQ(owner.heard.size(), 3u);
    EXPECT_FALSE(owner.heard[2].down);
    EXPECT_EQ(owner.heard[2].key.key.getKeyCode(), keyB);
    EXPECT_FALSE(owner.release({keyA, keyB}, 30));
    EXPECT_EQ(owner.heard.size(), 3u);
    // The next press is held again.
    EXPECT_TRUE(owner.press(keyB, 40));
    EXPECT_EQ(owner.heldCodes(), std::vector<int>({keyB}));
}

TEST(KeyHandler, LosingFocusReleasesEveryHeldArrowInKeyCodeOrder)
{
    Owner owner;
    owner.press(KeyPress::upKey, 10);
    owner.press(KeyPress::leftKey, 20);
    owner.nowMs = 50;
    owner.releaseAllKeys();

    auto expected = std::vector<int> {KeyPress::upKey, KeyPress::leftKey};
    std::sort(expected.begin(), expected.end());
    std::vector<int> ups;
    for (const auto& h : owner.heard)
        if (!h.down)
        {
            ups.push_back(h.key.key.getKeyCode());
            EXPECT_EQ(h.key.timeMs, 50);
        }
    EXPECT_EQ(ups, expected);
    EXPECT_TRUE(owner.getHeldKeys().empty());
}

// A key-up that moves the focus lets the other keys go from inside the release walk: each key is heard
// once, and the walk does not trip over the keys taken from under it.
TEST(KeyHandler, AKeyUpThatReleasesEverythingHearsEachKeyOnce)
{
    Owner owner;
    owner.press(keyA, 10);
    owner.press(keyB, 20);
    owner.press('C', 30);
    owner.onUp = [&](const KDJKeyHandler::HeldKey& key) {
        if (key.key.getKeyCode() == keyA)
            owner.releaseAllKeys();
        return false;
    };
    owner.release({keyA, keyB}, 40);
    std::vector<int> ups;
    for (const auto& h : owner.heard)
        if (!h.down)
            ups.push_back(h.key.key.getKeyCode());
    EXPECT_EQ(ups, std::vector<int>({keyA, keyB, 'C'}));
    EXPECT_TRUE(owner.getHeldKeys().empty());
}

TEST(KeyHandler, KeysOfAnotherComponentAreNotTheOwners)
{
    Owner owner;
    Component child;
    owner.addAndMakeVisible(child);
    owner.nowMs = 10;
    EXPECT_FALSE(owner.KDJKeyHandler::keyPressed(KeyPress(keyA), &child));
    EXPECT_FALSE(owner.KDJKeyHandler::keyPressed(KeyPress(keyA), nullptr));
    EXPECT_TRUE(owner.getHeldKeys().empty());
    owner.press(keyA, 20);
    owner.down.erase(keyA);
    EXPECT_FALSE(owner.KDJKeyHandler::keyStateChanged(false, &child));
    EXPECT_EQ(owner.heldCodes(), std::vector<int>({keyA}));
    EXPECT_FALSE(owner.KDJKeyHandler::keyStateChanged(true, &owner)); // a key going down releases nothing
    EXPECT_EQ(owner.heldCodes(), std::vector<int>({keyA}));
    EXPECT_TRUE(owner.heard.size() == 1u && owner.heard[0].down);
}
} // namespace key_handler_test
} // namespace
