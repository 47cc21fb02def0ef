#include "KDJParameterManager.h"

#include "KDJAudioProcessor.h"

KDJParameterManager::KDJParameterManager(KDJAudioProcessor& owner, KDJUndoManager* history)
    : processor(owner), undoManager(history)
{
    processor.addListener(this);
}

KDJParameterManager::~KDJParameterManager()
{
    processor.removeListener(this);
}

void KDJParameterManager::audioProcessorParameterChanged(juce::AudioProcessor*, int, float) {}

void KDJParameterManager::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) {}

void KDJParameterManager::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) {}

void KDJParameterManager::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) {}

void KDJParameterManager::beginNamedChange(juce::String) {}

void KDJParameterManager::commitNamedChange(juce::String) {}
