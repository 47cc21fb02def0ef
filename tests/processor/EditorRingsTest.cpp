/*
 * Tests how the processor passes position, tempo and playing state to an editor through two
 * queues. processBlock fills them while a consumer is claimed, and draining calls the handler
 * functions, which here write to one static record. No real editor is created, so the drains pass
 * null. The usual order in a test is openEditor, block, drain, then the checks.
 */
#include "AllocationCounter.h"
#include "KDJAudioProcessor.h"
#include "KDJEditorRingCalls.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace editor_rings_test
{
class PlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// What reached the editor's two sides. Static: the handlers are plain functions, as the editor's are.
struct Received
{
    int editorPositions = 0;
    int renderPositions = 0;
    double tempo = 0.0;
    double ppq = 0.0;
    std::vector<bool> playing;
};
Received received;

class EditorRings : public ::testing::Test
{
protected:
    EditorRings()
    {
        // The record outlives each test, so it is emptied first. The reserve must come after that
        // and before any counting: the playing handler appends during the counted loop, and
        // growing the vector there would be counted as an allocation.
        received = {};
        received.playing.reserve(16);
        KDJEditorRingCalls::editorPosition = [](KDJAudioProcessorEditor*, double, double tempo) {
            ++received.editorPositions;
            received.tempo = tempo;
        };
        KDJEditorRingCalls::renderPosition = [](KDJAudioProcessorEditor*, double ppq, double) {
            ++received.renderPositions;
            received.ppq = ppq;
        };
        KDJEditorRingCalls::renderPlaying = [](KDJAudioProcessorEditor*, bool playing) { received.playing.push_back(playing); };
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(48000.0, 512);
        playHead.info.setBpm(128.0);
        playHead.info.setPpqPosition(0.0);
        playHead.info.setIsPlaying(true);
    }

    ~EditorRings() override
    {
        processor.setPlayHead(nullptr);
        // The handlers are static too and would otherwise stay set after this fixture is gone.
        KDJEditorRingCalls::editorPosition = nullptr;
        KDJEditorRingCalls::renderPosition = nullptr;
        KDJEditorRingCalls::renderPlaying = nullptr;
    }

    void block()
    {
        processor.processBlock(buffer, midi);
        // Moves on by one block in quarter notes: 512 / 48000 s at 128 / 60 beats per second is
        // about 0.02276. It happens after processing, so the first block sees position 0.
        playHead.info.setPpqPosition(*playHead.info.getPpqPosition() + 512.0 / 48000.0 * 128.0 / 60.0);
    }

    // What an opening editor does: forget what was queued for an editor before it, then consume.
    void openEditor()
    {
        processor.editorQueue.discardPending();
        processor.renderQueue.discardPending();
        processor.editorQueue.claimConsumer();
        processor.renderQueue.claimConsumer();
    }

    void drain()
    {
        processor.editorQueue.drain(nullptr);
        processor.renderQueue.drain(nullptr);
    }

    PlayHead playHead;
    KDJAudioProcessor processor;
    juce::AudioBuffer<float> buffer {4, 512};
    juce::MidiBuffer midi;
};

TEST_F(EditorRings, PositionAndPlayingReachAnOpenEditorWithoutAllocating)
{
    openEditor();
    block();
    drain();
    ASSERT_EQ(received.playing, std::vector<bool> {true}) << "the first block tells the state";

    startCountingAllocations();
    for (int i = 0; i < 1000; ++i)
    {
        block();
        // The timer and the render thread take what is queued at their own pace.
        if (i % 3 == 0)
            drain();
    }
    // Counting stops before the checks, which may allocate themselves.
    const long allocations = stopCountingAllocations();
    drain();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(received.editorPositions, 1001);
    EXPECT_EQ(received.renderPositions, 1001);
    EXPECT_EQ(received.tempo, 128.0);
    // The 1001st block is the last one sent and saw 1000 advances, about 22.76 quarter notes.
    EXPECT_NEAR(received.ppq, 1000 * 512.0 / 48000.0 * 128.0 / 60.0, 1e-9);
    EXPECT_EQ(received.playing, std::vector<bool> {true}) << "an unchanged state is not sent again";

    playHead.info.setIsPlaying(false);
    block();
    block();
    drain();
    EXPECT_EQ(received.playing, (std::vector<bool> {true, false}));
}

TEST_F(EditorRings, NothingIsQueuedWithoutAnEditorAndANewOneDropsWhatIsStale)
{
    for (int i = 0; i < 5; ++i)
        block();
    drain();
    EXPECT_EQ(received.editorPositions, 0);
    EXPECT_EQ(received.renderPositions, 0);
    EXPECT_TRUE(received.playing.empty());

    // An editor closes with entries still queued; the next one starts clean.
    openEditor();
    block();
    block();
    processor.editorQueue.releaseConsumer();
    processor.renderQueue.releaseConsumer();
    // Runs with no consumer, after two blocks were left queued. Reopening must drop those two, so
    // the drain delivers nothing.
    block();
    openEditor();
    drain();
    EXPECT_EQ(received.editorPositions, 0);
    block();
    drain();
    EXPECT_EQ(received.editorPositions, 1);
    EXPECT_EQ(received.renderPositions, 1);

    // A position without a tempo (or the reverse) sends neither.
    playHead.info.setBpm({});
    block();
    drain();
    EXPECT_EQ(received.editorPositions, 1);
}

TEST_F(EditorRings, ResetAsksAnOpenEditorToResetItsVisuals)
{
    processor.reset();
    EXPECT_FALSE(processor.visualsResetPending.load());
    openEditor();
    processor.reset();
    // The flag stayed false without a consumer; exchange reads it and clears it in one step.
    EXPECT_TRUE(processor.visualsResetPending.exchange(false));
}
} // namespace editor_rings_test
} // namespace
