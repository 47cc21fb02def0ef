#pragma once

#include <atomic>

class KDJAudioProcessorEditor;

// What the functions the audio thread queues for an open editor do when the editor calls them. The processor
// knows no editor header, so the editor library puts its handlers here before an editor claims the rings;
// while one is unset, a queued function does nothing. The functions capture at most two doubles, which a
// std::function keeps without allocating, so queueing them costs the audio thread no allocation.
struct KDJEditorRingCalls
{
    using Position = void (*)(KDJAudioProcessorEditor* editor, double ppqPosition, double tempo);
    using Playing = void (*)(KDJAudioProcessorEditor* editor, bool playing);

    // On the editor's timer: the host's position and tempo.
    static inline std::atomic<Position> editorPosition {nullptr};
    // On the render thread: the same, for the visual host.
    static inline std::atomic<Position> renderPosition {nullptr};
    // On the render thread: playback started or stopped.
    static inline std::atomic<Playing> renderPlaying {nullptr};
};
