#pragma once

#include "KDJAudioParameter.h"
#include "KDJControl.h"
#include "KDParameterDefinition.h"
#include "ValueCurves.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace controltest
{
// Begins, ends and values one parameter reports to its listeners (the host wrapper listens the same way).
class GestureRecorder final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureRecorder() override { parameter.removeListener(this); }

    void parameterValueChanged(int, float value) override { values.push_back(value); }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0;
    int ends = 0;
    std::vector<float> values;
};

// A parameter of its own, at its table default, with a control on it whose clocks a test moves by hand.
struct Bench
{
    explicit Bench(unsigned index, juce::KDJControl::Options options = {})
        : parameter(std::make_unique<KDJAudioParameter>(index, parameterDefinitions[index].defaultValue)),
          control(std::make_unique<juce::KDJBlankControl>(parameter.get(), index, options))
    {
        useFakeClocks();
    }

    Bench(unsigned index, juce::KDJControl::Options options, const KDParameterDefinition& row)
        : parameter(std::make_unique<KDJAudioParameter>(index, parameterDefinitions[index].defaultValue)),
          control(std::make_unique<juce::KDJBlankControl>(parameter.get(), index, options, row))
    {
        useFakeClocks();
    }

    void useFakeClocks()
    {
        control->wallClockMs = [this] { return wallMs; };
        control->steadyClock = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(steadyMs)); };
    }

    float real() const { return parameter->getRealValue(); }

    void setReal(float value)
    {
        parameter->setValue(valueToNormalised(parameter->getIndex(), value));
        showParameter();
    }

    // What the editor's timer does after every change it picks up.
    void showParameter() { control->setDisplayedValue(parameter->getValue()); }

    // Types each character; answers whether the last one was taken.
    bool type(const std::string& text)
    {
        bool handled = false;
        for (char c : text)
            handled = control->typeCharacter(static_cast<juce::juce_wchar>(c));
        return handled;
    }

    std::unique_ptr<KDJAudioParameter> parameter;
    std::unique_ptr<juce::KDJBlankControl> control;
    std::int64_t wallMs = 1'000'000;
    std::int64_t steadyMs = 1'000'000;
};
} // namespace controltest
