#pragma once

// What the LV2 layer needs of the processor behind the framework's LV2 instance, and of its editor. The layer
// includes no framework header; the plug-in's entry (PluginEntry.cpp), which makes every processor, answers for it.

#include <utility>

class KDJAudioProcessor;

namespace orv::plugin
{
// The processor createPluginFilter last made on the calling thread, handed over once; null when it made none
// since the last call. The framework's LV2 instantiate makes its processor on the host's calling thread, so the
// layer takes it right after that call returns.
KDJAudioProcessor* takeMadeProcessor() noexcept;

// The audio channels of the processor's buses, in and out: the framework numbers its LV2 audio ports by them.
int inputChannelsOf(KDJAudioProcessor& processor) noexcept;
int outputChannelsOf(KDJAudioProcessor& processor) noexcept;

// The processor's programs, numbered from 0: an LV2 program preset names one of them.
int programsOf(KDJAudioProcessor& processor) noexcept;

// The largest window the editor takes, in a host's pixels: its widest, at the largest display scale it takes.
std::pair<int, int> largestEditorWindow() noexcept;

// KDJAudioProcessor::limitNextBlock.
void limitNextBlock(KDJAudioProcessor& processor, int samples) noexcept;
} // namespace orv::plugin
