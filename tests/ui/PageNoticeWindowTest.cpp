// The notice shown when a page cannot be opened: a real window under the virtual display, with the address
// in a field that can be selected and copied but not changed.
#include "KDJLookAndFeel.h"
#include "KDJPageNotice.h"
#include "KDProductConstants.h"
#include "openWebPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace juce;

TEST(PageNotice, OnlyAPageThatDidNotOpenIsShownWithItsAddressToCopy)
{
    KDJLookAndFeel lookAndFeel;
    Component owner;
    owner.setLookAndFeel(&lookAndFeel);
    owner.setBounds(0, 0, 400, 300);
    owner.addToDesktop(0);
    owner.setVisible(true);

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
    owner.setLookAndFeel(nullptr);
}
