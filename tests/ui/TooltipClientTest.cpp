#include "KDJTooltipClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace tooltip_client_test
{
using namespace juce;

class Client : public KDJTooltipClient
{
};

// Pointer steps: 'e' enter, 'i' move over the tip's area, 'o' move elsewhere, 'x' exit, 't' new text.
void play(Client& client, const std::string& steps)
{
    for (const auto step : steps)
        switch (step)
        {
            case 'e': client.tooltipPointerEntered(); break;
            case 'i': client.tooltipPointerMoved(true); break;
            case 'o': client.tooltipPointerMoved(false); break;
            case 'x': client.tooltipPointerExited(); break;
            case 't': client.setTooltipText("Later"); break;
            default: FAIL() << "unknown step " << step;
        }
}

TEST(TooltipClient, ShowsTheTextOnlyWhileThePointerIsOverItsArea)
{
    struct Case
    {
        const char* steps;
        const char* shown;
        bool hovering;
    };
    const Case cases[] {
        {"", "", false},
        {"e", "", true},            // entering alone shows nothing
        {"ei", "Value", true},
        {"eio", "", true},          // off the area
        {"eioi", "Value", true},    // and back
        {"eix", "", false},
        {"eixi", "", false},        // a move after the exit shows nothing
        {"i", "", false},           // a move without an enter shows nothing
        {"eit", "Later", true},     // a new text replaces the one showing at once
        {"et", "", true},           // not shown yet: it waits for the move
        {"etxei", "Later", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.steps);
        Client client;
        client.storedText = "Value";
        play(client, c.steps);
        EXPECT_EQ(client.getTooltip(), String(c.shown));
        EXPECT_EQ(client.published, client.getTooltip().isNotEmpty());
        EXPECT_EQ(client.hovering, c.hovering);
    }
}
} // namespace tooltip_client_test
} // namespace
