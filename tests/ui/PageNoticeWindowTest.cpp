// The notice shown when a page cannot be opened: a real window under the virtual display, with the address
// in a field that can be selected and copied but not changed.
#include "KDJLookAndFeel.h"
#include "KDJPageNotice.h"
#include "KDProductConstants.h"
#include "openWebPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace juce;

namespace
{
namespace page_notice_window_test
{
// The window a notice is shown over, in the product's look, on the virtual display.
struct ShownOwner
{
    ShownOwner(int width, int height)
    {
        owner.setLookAndFeel(&lookAndFeel);
        owner.setBounds(0, 0, width, height);
        owner.addToDesktop(0);
        owner.setVisible(true);
    }
    ~ShownOwner() { owner.setLookAndFeel(nullptr); }
    ShownOwner(const ShownOwner&) = delete;
    ShownOwner& operator=(const ShownOwner&) = delete;

    KDJLookAndFeel lookAndFeel;
    Component owner;
};
} // namespace page_notice_window_test
} // namespace

TEST(PageNotice, OnlyAPageThatDidNotOpenIsShownWithItsAddressToCopy)
{
    page_notice_window_test::ShownOwner shown(400, 300);
    auto& [lookAndFeel, owner] = shown;

    bool starts = true;
    const auto previous = orv::setWebPageLauncher([&](const std::vector<std::string>&) { return starts; });
    {
        KDJPageNotice notice;
        EXPECT_TRUE(notice.open(manualAddress, owner));
        EXPECT_EQ(notice.getWindow(), nullptr);

        starts = false;
        const String address = String(productPageAddress) + "/3.15.0?vd=4.5&gtt=250";
        EXPECT_FALSE(notice.open(address, owner));
        auto* window = notice.getWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isShowing());
        EXPECT_TRUE(window->isCurrentlyModal());
        EXPECT_EQ(window->getName(), pageNotOpenedTitle);
        auto* field = window->getTextEditor(pageNotOpenedField);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getText(), address);
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_EQ(field->getHighlightedText(), address); // selected, ready to copy
        EXPECT_EQ(&window->getLookAndFeel(), &lookAndFeel);

        // The next failure replaces the notice rather than stacking another.
        EXPECT_FALSE(notice.open(manualAddress, owner));
        ASSERT_NE(notice.getWindow(), nullptr);
        EXPECT_EQ(notice.getWindow()->getTextEditor(pageNotOpenedField)->getText(), manualAddress);
        EXPECT_EQ(ModalComponentManager::getInstance()->getNumModalComponents(), 1);

        // Dismissed, it hides and lets go of the modal state.
        notice.getWindow()->exitModalState(0);
        for (int i = 0; i < 500 && notice.getWindow()->isVisible(); ++i)
            MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_FALSE(notice.getWindow()->isVisible());
        EXPECT_EQ(ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
    orv::setWebPageLauncher(previous);
}

// The notice speaks in the product's type, its OK is a button of the preset forms' size, and an address
// wider than its field fades out at the field's edge instead of stopping mid-letter.
TEST(PageNotice, IsSetInTheProductsTypeAndALongAddressFadesOut)
{
    page_notice_window_test::ShownOwner shown(512, 396);
    auto& [lookAndFeel, owner] = shown;
    {
        KDJPageNotice notice;
        const String address = String(productPageAddress) + "/3.15.0?vd=4.5&gtt=250&" + String::repeatedString("preset=warm+hall&", 12);
        notice.show(address, owner);
        auto* window = notice.getWindow();
        ASSERT_NE(window, nullptr);
        auto& lf = window->getLookAndFeel();
        for (const auto& font : {lf.getAlertWindowTitleFont(), lf.getAlertWindowMessageFont()})
            EXPECT_TRUE(font.getTypefacePtr()->getName().startsWith("Inter")) << font.getTypefacePtr()->getName();

        TextButton* ok = nullptr;
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<TextButton*>(child))
                ok = button;
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->getWidth(), KDJLookAndFeel::formButtonWidth);
        EXPECT_EQ(ok->getHeight(), KDJLookAndFeel::formButtonHeight);
        const auto label = lf.getTextButtonFont(*ok, ok->getHeight());
        EXPECT_TRUE(label.getTypefacePtr()->getName().startsWith("Inter"));
        EXPECT_NEAR(label.getHeightInPoints(), KDJLookAndFeel::formButtonTextSize, 0.01f);

        auto* field = window->getTextEditor(pageNotOpenedField);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->getFont().getTypefacePtr()->getName().startsWith("Inter"));
        ASSERT_GT(field->getTextWidth(), field->getWidth()) << "the address runs past the field";

        // Unselected, the text's colour meets the field's only where it is drawn: at the cut edge it has faded.
        field->setHighlightedRegion({});
        const auto picture = field->createComponentSnapshot(field->getLocalBounds(), true, 1.0f);
        const auto background = field->findColour(TextEditor::backgroundColourId);
        const auto inkAt = [&](int x) {
            int ink = 0;
            for (int y = 3; y < picture.getHeight() - 3; ++y)
            {
                const auto c = picture.getPixelAt(x, y);
                ink = std::max(ink, std::abs(int(c.getBrightness() * 255.0f) - int(background.getBrightness() * 255.0f)));
            }
            return ink;
        };
        int middle = 0;
        for (int x = field->getWidth() / 3; x < field->getWidth() / 2; ++x)
            middle = std::max(middle, inkAt(x));
        const int edge = inkAt(field->getWidth() - 3);
        EXPECT_GT(middle, 100) << "the address is drawn";
        EXPECT_LT(edge, middle / 5) << "and fades out at the edge that cuts it";
    }
}

// Another notice (a preference that could not be stored) comes the same way, in place of the one shown: its title
// and message in the product's look, an OK, and its detail (the file) in the field to copy, or no field.
TEST(PageNotice, AMessageReplacesTheNoticeShownWithItsDetailToCopy)
{
    page_notice_window_test::ShownOwner shown(512, 396);
    auto& [lookAndFeel, owner] = shown;
    {
        KDJPageNotice notice;
        notice.show(manualAddress, owner);
        notice.showMessage("Preferences Not Saved", "The preferences file is read-only.", "/home/me/prefs.json", owner);
        auto* window = notice.getWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isShowing());
        EXPECT_EQ(window->getName(), "Preferences Not Saved");
        auto* field = window->getTextEditor(pageNotOpenedField);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getText(), "/home/me/prefs.json");
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_EQ(&window->getLookAndFeel(), &lookAndFeel);
        EXPECT_EQ(ModalComponentManager::getInstance()->getNumModalComponents(), 1);
        int buttons = 0;
        for (auto* child : window->getChildren())
            buttons += dynamic_cast<TextButton*>(child) != nullptr;
        EXPECT_EQ(buttons, 1);

        notice.showMessage("Title", "Message", {}, owner);
        EXPECT_EQ(notice.getWindow()->getTextEditor(pageNotOpenedField), nullptr);
        EXPECT_EQ(ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    }
    EXPECT_EQ(ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "the notice outlived its owner";
}
