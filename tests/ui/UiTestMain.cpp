#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
// Components, look and feel and GL contexts need the framework's message manager for the whole run; the
// test thread is its message thread.
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace
