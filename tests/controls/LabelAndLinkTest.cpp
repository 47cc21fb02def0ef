// Labelled rows and the link without a window: where the caption, the tag and the child go, what a row's
// tick answers, what the link shapes and which addresses it opens.

#include "KDJClickableLink.h"
#include "KDJComponentWithLabel.h"
#include "KDJTextButton.h"
#include "KDJTextEditorWithLabel.h"
#include "KDProductConstants.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace label_and_link_test
{
using namespace juce;

// The first and last columns with any ink, in a band of rows.
std::pair<int, int> inkColumns(const gfx::Surface& s, int fromX = 0)
{
    // Both stay at -1 when no column has ink, which is how a test asks whether an area is empty.
    int first = -1, last = -1;
    for (int x = fromX; x < s.width(); ++x)
        for (int y = 0; y < s.height(); ++y)
            if (s.alphaAt(x, y) > 0)
            {
                if (first < 0)
                    first = x;
                last = x;
                // Leaves the inner loop only: one inked pixel settles this column and the scan
                // goes on with the next.
                break;
            }
    return {first, last};
}

// A single left press at (2, 2), with the component as both target and origin, for calling
// mouseDown without a window.
MouseEvent clickOn(Component& component)
{
    return MouseEvent(Desktop::getInstance().getMainMouseSource(), {2.0f, 2.0f}, ModifierKeys::leftButtonModifier,
                      MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation,
                      MouseInputSource::defaultRotation, MouseInputSource::defaultTiltX, MouseInputSource::defaultTiltY,
                      &component, &component, Time(), {2.0f, 2.0f}, Time(), 1, false);
}

TEST(LabelledRows, TheChildSitsBesideTheCaptionAndSetsTheRowSize)
{
    KDJTextEditorWithLabel field("Notes", true);
    EXPECT_EQ(field.editor, field.getChild());
    // The row's size follows from the child: 104 + 192 gives the width 296, and 26 with 4 above
    // and below gives the height 34.
    EXPECT_EQ(field.getChild()->getBounds(), Rectangle<int>(104, 4, 192, 26));
    EXPECT_EQ(field.getBounds().getWidth(), 296);
    EXPECT_EQ(field.getBounds().getHeight(), 34);
    // Caption and tag are painted by the row itself and are not components.
    EXPECT_EQ(field.getNumChildComponents(), 1);

    KDJComponentWithLabel<KDJTextButton> box(std::make_shared<KDJTextButton>(0, 2), "Favourite", false);
    // The child starts 2 further right than the field's and is 2 narrower, so 106 + 190 ends at
    // 296 again.
    EXPECT_EQ(box.getChild()->getBounds(), Rectangle<int>(106, 4, 190, 26));
    // As wide as a field's row: centred in a form, the two captions start at the same x.
    EXPECT_EQ(box.getBounds().getWidth(), 296);
}

TEST(LabelledRows, OptionalSitsRightAlignedAtTheCaptionBoxEnd)
{
    KDJTextEditorWithLabel optional("Notes", true);
    const auto drawn = widgettest::paintAlone(optional);
    const auto [first, last] = inkColumns(*drawn);
    EXPECT_LE(first, 2) << "the caption at the left edge";
    EXPECT_LE(last, 96) << "the tag ends at x 96";
    // Together with the limit of 96 this pins the right alignment to a few pixels, leaving room
    // for the blank margin of the last letter.
    EXPECT_GE(last, 93);
    // Nothing but the tag at the right: a row without it has no ink there.
    KDJTextEditorWithLabel plain("Notes", false);
    // Starting at column 60 leaves out the caption, so any ink found would belong to a tag.
    EXPECT_EQ(inkColumns(*widgettest::paintAlone(plain), 60).first, -1);
}

TEST(LabelledRows, TheRowTicksWithItsChild)
{
    KDJTextEditorWithLabel field("Preset Name", false);
    EXPECT_TRUE(field.tick(false)) << "a new field publishes once";
    EXPECT_FALSE(field.tick(false));
    // Nothing has changed since the last tick, yet passing true makes the field answer true again.
    EXPECT_TRUE(field.tick(true));
}

TEST(Link, OnlyTheLastTextBeforeAFrameIsShaped)
{
    KDJClickableLink link;
    link.setBounds(0, 0, 40, 34);
    link.setTextAndTarget("Help", manualAddress);
    // The second text arrives before any painting. Shaping on each call would bring the count
    // below to 2, so the work has to wait for the frame.
    link.setTextAndTarget("?", manualAddress);
    const auto drawn = widgettest::paintAlone(link);
    EXPECT_EQ(link.getPainter()->shapeCount, 1);
    EXPECT_EQ(link.getPainter()->shaped.getText(), "?");
    // In a width of 40 a single character aligned left would start close to 0.
    EXPECT_GT(inkColumns(*drawn).first, 10) << "centred";
    widgettest::paintAlone(link);
    EXPECT_EQ(link.getPainter()->shapeCount, 1) << "shaped once, drawn again";
}

TEST(Link, OpensOnlyCheckedAddressesOfTheProductPage)
{
    const std::string page = productPageAddress;
    struct Case
    {
        std::string address;
        bool opens;
    };
    // The page's text as a mere prefix is not enough: followed by ".example.org" it is refused,
    // followed by a slash and a path it opens. Even under the page, a space, a quote or a length
    // beyond 2100 characters is refused.
    const std::vector<Case> cases {
        {manualAddress, true},
        {page, true},
        {page + "/manual/3.15#gate", true},
        {"", false},
        {"https://example.org/orvalume", false},
        {page + ".example.org/x", false},
        {"http" + page.substr(5), false},
        {page + "/a b", false},
        {page + "/x\";rm -rf ~", false},
        {page + "/" + std::string(2100, 'a'), false},
        {copyPasteHelpAddress, true},
        {std::string(makerSiteAddress) + "/faq", false},
    };
    for (const auto& c : cases)
    {
        // Cut to 80 characters, because one of the addresses is over 2100 long.
        SCOPED_TRACE(c.address.substr(0, 80));
        KDJClickableLink link;
        std::vector<String> opened;
        // Records the address in place of opening a browser.
        link.openPage = [&opened](const String& url) { opened.push_back(url); };
        link.setTextAndTarget("?", String::fromUTF8(c.address.c_str()));
        // The check and the click are tested separately, so a click that ignored the check would
        // be noticed.
        EXPECT_EQ(KDJClickableLink::isOpenableAddress(String::fromUTF8(c.address.c_str())), c.opens);
        link.mouseDown(clickOn(link));
        // Has to be an assertion: front() below is undefined on an empty vector.
        ASSERT_EQ(opened.size(), c.opens ? 1u : 0u);
        if (c.opens)
        {
            EXPECT_EQ(opened.front(), String(c.address));
        }
    }
    // Without an opener nothing happens either.
    KDJClickableLink unconnected;
    // The address is one that opens, so the click gets as far as the opener. Calling an empty
    // std::function would throw std::bad_function_call.
    unconnected.openPage = nullptr;
    unconnected.setTextAndTarget("?", manualAddress);
    EXPECT_NO_THROW(unconnected.mouseDown(clickOn(unconnected)));
}
} // namespace label_and_link_test
} // namespace
