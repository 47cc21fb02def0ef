#pragma once

#include "KDJAudioProcessor.h"
#include "KDJParagraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The content of the diagnostics panel: the panel form of the report, formatted again on every paint with
// the live load records (so only the two load lines change), and after a click the confirmation that the full
// report was copied. Its size is fixed by measure() when the panel is built; a line that grows later wraps.
class TextCaches : public juce::Component
{
public:
    TextCaches(std::map<std::string, juce::String> report, std::weak_ptr<KDJAudioProcessor::CPUUsage> dsp,
               std::weak_ptr<KDJAudioProcessor::CPUUsage> gpu, std::function<void()> onClick);
    ~TextCaches() override;

    // Lays the runs out at width 1000 and takes the text size and the component's size from them.
    void measure();

    void paint(juce::Graphics& g) override;
    // Runs the click action and shows the confirmation, then passes the click on to the item, which closes
    // the menu a little later. Without an action a click does nothing at all.
    void mouseDown(const juce::MouseEvent& event) override;

    std::map<std::string, juce::String> map;
    bool copied = false;
    float textWidth = 0.0f;
    float textHeight = 0.0f;
    std::vector<KDJStyledRun> runs;
    std::weak_ptr<KDJAudioProcessor::CPUUsage> dspLoad;
    std::weak_ptr<KDJAudioProcessor::CPUUsage> gpuLoad;
    std::function<void()> clickAction;

private:
    void draw(gfx::Canvas& canvas) const;
};
