#include "KDJAudioProcessor.h"
#include "KDJAudioProcessorEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KDJAudioProcessor();
    // The processor includes no editor header: the plug-in hands it the window's maker.
    processor->editorFactory = [](KDJAudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new KDJAudioProcessorEditor(owner);
    };
    return processor;
}
