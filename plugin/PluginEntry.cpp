/*
 * Makes the plug-in's processor for the framework and answers the LV2 layer's questions about it
 * in plain numbers. createPluginFilter leaves a pointer in a slot of its thread, from which
 * takeMadeProcessor takes it; the other functions work on the processor they are given.
 */
#include "KDJAudioProcessor.h"
#include "KDJAudioProcessorEditor.h"
#include "KDJUserPrefs.h"
#include "MadeProcessor.h"

#include <cmath>

namespace
{
thread_local KDJAudioProcessor* lastMade = nullptr;
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KDJAudioProcessor();
    // The processor includes no editor header: the plug-in hands it the window's maker.
    processor->editorFactory = [](KDJAudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new KDJAudioProcessorEditor(owner);
    };
    // The slot owns nothing. A constructor that throws leaves it as it was, and a second processor
    // made on this thread before the slot is emptied replaces the first.
    lastMade = processor;
    return processor;
}

namespace orv::plugin
{
KDJAudioProcessor* takeMadeProcessor() noexcept
{
    return std::exchange(lastMade, nullptr);
}

int inputChannelsOf(KDJAudioProcessor& processor) noexcept
{
    return processor.getTotalNumInputChannels();
}

int outputChannelsOf(KDJAudioProcessor& processor) noexcept
{
    return processor.getTotalNumOutputChannels();
}

int programsOf(KDJAudioProcessor& processor) noexcept
{
    return processor.getNumPrograms();
}

std::pair<int, int> largestEditorWindow() noexcept
{
    using Editor = KDJAudioProcessorEditor;
    // The constant is a percentage: 200 would give 2.0.
    const double scale = juce::KDJUserPrefs::maximumUIScale / 100.0;
    // The narrower pane is the taller at the widest window.
    const double height = static_cast<double>(Editor::maximumWidth) * Editor::designHeight / Editor::basicWidth;
    // Rounded up, so a fraction of a pixel never makes the bound smaller than the scaled window.
    return {static_cast<int>(std::ceil(Editor::maximumWidth * scale)), static_cast<int>(std::ceil(height * scale))};
}

void limitNextBlock(KDJAudioProcessor& processor, int samples) noexcept
{
    processor.limitNextBlock(samples);
}
} // namespace orv::plugin
