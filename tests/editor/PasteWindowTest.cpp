// "Paste From Clipboard" against other programs' clipboards on the virtual display: a large text is sent in
// parts, or in one property larger than the framework's own read takes; an owner may stop part-way. A paste
// reads the clipboard whole or not at all, never the start of a text as if it were a whole address.

#include "Clipboard.h"
#include "EditorTestSupport.h"
#include "KDJAudioParameter.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "SelectionOwner.h"
#include "SettingsURL.h"
#include "ValueCurves.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <string>
#include <vector>

namespace
{
namespace paste_window_test
{
using Editor = KDJAudioProcessorEditor;

constexpr int pasteAction = 2;
constexpr unsigned decay = 1;
constexpr unsigned mix = 16;

// An address of about `size` bytes: Verb Decay 5 first, Master Mix 20 last, a key of no setting between. Its
// start alone is an address too, of Verb Decay 5 and every other parameter at its default.
std::string address(std::size_t size)
{
    std::string text(productPageAddress);
    text += "/3.15.0?vd=5&x=";
    const std::string end = "&mix=20";
    text.append(size > text.size() + end.size() ? size - text.size() - end.size() : 1, 'a');
    text += end;
    return text;
}

// The system's clipboard in place of the tests' own for as long as it lives.
struct SystemClipboard
{
    SystemClipboard() : tests(orv::setClipboardAccess({})) {}
    ~SystemClipboard() { orv::setClipboardAccess(tests); }
    orv::ClipboardAccess tests;
};

struct PastingEditor
{
    PastingEditor()
    {
        t.editor->alertPresenter = [this](const juce::String&, const juce::String& message) { alerts.push_back(message); };
        t.editor->menuPresenter = [this](const juce::PopupMenu& menu, const juce::PopupMenu::Options&, Editor::PopupInfo) {
            for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
                if (it.getItem().text == "Paste From Clipboard")
                    pasteOffered = it.getItem().isEnabled;
        };
    }

    std::array<float, 34> values() const
    {
        std::array<float, 34> all {};
        for (unsigned i = 0; i < all.size(); ++i)
            all[i] = t.processor->parameters[i]->getValue();
        return all;
    }

    bool offersPaste()
    {
        pasteOffered = false;
        t.editor->showContextMenu({-10, -10}, nullptr);
        return pasteOffered;
    }

    void paste() { Editor::popupMenuResult(Editor::popupItemId(pasteAction, 0), t.editor.get(), {}); }

    editortest::EditorUnderTest t;
    std::vector<juce::String> alerts;
    bool pasteOffered = false;
};

TEST(PasteWindow, AClipboardIsReadWholeOrNotAtAll)
{
    SystemClipboard system;
    constexpr std::size_t onePropertyAlways = 1u << 24;
    const juce::String tooLong = "The text is longer than 4096 characters.";
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t partSize;
        int stallAfter;
        // Empty: applied.
        juce::String refusal;
        bool offered;
    };
    const Case cases[] {
        {"a short address in one property", address(200), onePropertyAlways, -1, {}, true},
        {"a short address in parts of 64 bytes", address(300), 64, -1, {}, true},
        {"280 KB in one property", address(280 * 1024), onePropertyAlways, -1, tooLong, true},
        {"400 KB in parts", address(400 * 1024), 64 * 1024, -1, tooLong, true},
        {"600 KB in one property", address(600 * 1024), onePropertyAlways, -1, tooLong, true},
        {"1 MB in parts", address(1024 * 1024), 256 * 1024, -1, tooLong, true},
        {"an owner that stops after the first part", address(300), 64, 1, pasteUnreadable, false},
        {"an owner that stops after the INCR answer", address(300), 64, 0, pasteUnreadable, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PastingEditor p;
        const auto before = p.values();
        const auto steps = p.t.processor->undoManager.actionSets.size();
        {
            editortest::SelectionOwner owner(c.text, c.partSize, c.stallAfter);
            ASSERT_TRUE(owner.owns());
            EXPECT_EQ(p.offersPaste(), c.offered);
            p.paste();
            if (c.stallAfter < 0)
            {
                EXPECT_EQ(owner.transfersFinished(), owner.transfersBegun());
            }
        }
        if (c.refusal.isEmpty())
        {
            EXPECT_TRUE(p.alerts.empty());
            auto expected = before;
            for (unsigned i = 0; i < expected.size(); ++i)
                expected[i] = valueToNormalised(i, parameterDefinitions[i].defaultValue);
            expected[decay] = valueToNormalised(decay, 5.0f);
            expected[mix] = valueToNormalised(mix, 20.0f);
            EXPECT_EQ(p.values(), expected);
            EXPECT_EQ(p.t.processor->undoManager.actionSets.size(), steps + 1);
            continue;
        }
        ASSERT_EQ(p.alerts.size(), 1u);
        EXPECT_EQ(p.alerts[0], juce::String(pasteAlertMessage) + "\n\n" + c.refusal);
        EXPECT_EQ(p.values(), before);
        EXPECT_EQ(p.t.processor->undoManager.actionSets.size(), steps);

        // The next owner is read as if the one before had never hung.
        editortest::SelectionOwner next(address(200), 64);
        ASSERT_TRUE(next.owns());
        p.alerts.clear();
        p.paste();
        EXPECT_TRUE(p.alerts.empty());
        EXPECT_EQ(p.t.processor->parameters[mix]->getValue(), valueToNormalised(mix, 20.0f));
    }
}

TEST(PasteWindow, TextThisProcessCopiedIsReadWithoutAskingItself)
{
    SystemClipboard system;
    PastingEditor p;
    orv::copyTextToClipboard(address(200));
    EXPECT_TRUE(p.offersPaste());
    p.paste();
    EXPECT_TRUE(p.alerts.empty());
    EXPECT_EQ(p.t.processor->parameters[mix]->getValue(), valueToNormalised(mix, 20.0f));
}
} // namespace paste_window_test
} // namespace
