/*
 * Checks the order in which a colour id is looked up: the Scaffold's own palette, then the look
 * and feel it shares, then 0. The cases also fix how palettes change: recolouring a known id
 * writes into the existing palette, while adding an id swaps in a new one, so whoever holds the
 * old pointer keeps an unchanged list. The table runs each case on fresh components. A second test
 * follows the shared look and feel wrapper as it becomes JUCE's default and goes away with its
 * last owner.
 */
#include "KDJColorPalette.h"
#include "KDJLookAndFeelWrapper.h"
#include "KDJSkiaComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
namespace color_palette_test
{
using namespace juce;

using Scaffold = KDJSkiaComponent::Scaffold;
constexpr std::uint32_t lookAndFeelRed = 0xFFAA0000u;
constexpr std::uint32_t blue = 0xFF0000AAu;
constexpr std::uint32_t green = 0xFF00AA00u;

// Two components that share a look and feel whose palette knows id 1.
struct Components
{
    std::shared_ptr<KDJLookAndFeelWrapper> lookAndFeel =
        std::make_shared<KDJLookAndFeelWrapper>(std::vector<KDJColorPalette::Entry> {{1, lookAndFeelRed}});
    Scaffold a;
    Scaffold b;

    Components()
    {
        a.lookAndFeel = lookAndFeel;
        b.lookAndFeel = lookAndFeel;
    }
};

struct PaletteCase
{
    const char* name;
    // Gets components without own colours, so a case can't depend on the ones before it.
    std::function<void(Components&)> check;
};

const PaletteCase paletteCases[] = {
    {"without own colours: the look and feel's colour, else 0",
     [](Components& c) {
         EXPECT_EQ(c.a.findColour(1), lookAndFeelRed);
         EXPECT_EQ(c.a.findColour(2), 0u);
         EXPECT_EQ(c.a.getPalette(), nullptr);
     }},
    {"an own colour overrides the look and feel for that component only",
     [](Components& c) {
         c.a.setColour(1, blue);
         EXPECT_EQ(c.a.findColour(1), blue);
         EXPECT_EQ(c.b.findColour(1), lookAndFeelRed);
     }},
    {"setting the same colour again changes nothing",
     [](Components& c) {
         c.a.setColour(5, blue);
         // Holding this pointer keeps the first palette alive, so no new palette can reuse its
         // address and an equal pointer later really means the same object.
         const auto before = c.a.getPalette();
         c.a.setColour(5, blue);
         EXPECT_EQ(c.a.getPalette(), before);
         EXPECT_EQ(before->getEntries(), (std::vector<KDJColorPalette::Entry> {{5, blue}}));
     }},
    {"an existing id is recoloured in place",
     [](Components& c) {
         c.a.setColour(5, blue);
         const auto before = c.a.getPalette();
         c.a.setColour(5, green);
         EXPECT_EQ(c.a.getPalette(), before);
         EXPECT_EQ(c.a.findColour(5), green);
         EXPECT_EQ(before->size(), 1u);
     }},
    {"a new id gives a new palette with one more entry; a reader keeps the old one",
     [](Components& c) {
         c.a.setColour(5, blue);
         const auto before = c.a.getPalette();
         c.a.setColour(3, green);
         const auto after = c.a.getPalette();
         EXPECT_NE(after, before);
         // Entries are kept sorted by id: 3 was added after 5 but comes first.
         EXPECT_EQ(after->getEntries(), (std::vector<KDJColorPalette::Entry> {{3, green}, {5, blue}}));
         EXPECT_EQ(before->getEntries(), (std::vector<KDJColorPalette::Entry> {{5, blue}}));
     }},
    {"an id repeated at construction keeps the later colour, also after another id is added",
     [](Components& c) {
         // Stored directly, because setColour would recolour the repeated id and never build a
         // palette with duplicates. Of the two entries for 7 only the later, green, remains, so
         // adding 9 below makes three entries and not four.
         c.a.palette.store(std::make_shared<KDJColorPalette>(
             std::vector<KDJColorPalette::Entry> {{7, blue}, {2, lookAndFeelRed}, {7, green}}));
         EXPECT_EQ(c.a.findColour(7), green);
         EXPECT_EQ(c.a.getPalette()->getEntries(),
                   (std::vector<KDJColorPalette::Entry> {{2, lookAndFeelRed}, {7, green}}));
         c.a.setColour(9, blue);
         EXPECT_EQ(c.a.findColour(7), green);
         EXPECT_EQ(c.a.getPalette()->size(), 3u);
     }},
};

TEST(ColorPalette, LooksUpOverridesAndFallsBack)
{
    for (const auto& testCase : paletteCases)
    {
        SCOPED_TRACE(testCase.name);
        Components components;
        testCase.check(components);
    }
}

TEST(LookAndFeelWrapper, OneLiveInstanceIsTheFrameworkDefault)
{
    // An own holder keeps this test apart from an instance that other tests may share. It refers
    // to the wrapper only weakly, so resetting the one owner below destroys it.
    KDJLookAndFeelWrapper::Holder holder;
    auto first = KDJLookAndFeelWrapper::getInstance(holder);
    EXPECT_EQ(KDJLookAndFeelWrapper::getInstance(holder), first);
    EXPECT_EQ(&LookAndFeel::getDefaultLookAndFeel(), &first->lookAndFeel);

    // Only the address is kept, to be compared after the object is gone; it must not be
    // dereferenced.
    const auto* const oldAddress = first.get();
    first.reset();
    EXPECT_NE(&LookAndFeel::getDefaultLookAndFeel(), static_cast<const void*>(oldAddress));
    EXPECT_TRUE(holder.instance.expired());
    auto second = KDJLookAndFeelWrapper::getInstance(holder);
    // The second wrapper may land at the old address, so it isn't compared with it.
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(&LookAndFeel::getDefaultLookAndFeel(), &second->lookAndFeel);
}
} // namespace color_palette_test
} // namespace
