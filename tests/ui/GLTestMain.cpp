#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace uitest
{
void prepareXlibLikeAHost();
}

namespace
{
// Xlib prepared as a host prepares it, then the framework's message manager with the test thread as its
// message thread.
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        uitest::prepareXlibLikeAHost();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace
