#include "KDDrawingJSON.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

#ifdef ORV_TEST_WITH_DISPLAY
namespace uitest
{
void prepareXlibLikeAHost();
}
#endif

namespace
{
// The framework's message manager with the test thread as its message thread, and the drawing resource
// parsed once for the whole run, as an open editor keeps it (controls come and go with every test).
class ControlsEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
#ifdef ORV_TEST_WITH_DISPLAY
        uitest::prepareXlibLikeAHost();
#endif
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        drawing = KDDrawingJSON::getInstance();
    }

    void TearDown() override
    {
        drawing.reset();
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::shared_ptr<KDDrawingJSON> drawing;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ControlsEnvironment);
} // namespace
