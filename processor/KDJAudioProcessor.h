#pragma once

#include "KDJAudioParamsForUI.h"
#include "KDJMidiMap.h"
#include "KDJParameterManager.h"
#include "KDJPluginState.h"
#include "KDJPresetController.h"
#include "KDJSignals.h"
#include "KDJUndoManager.h"
#include "LockFreeAsyncUpdateQueue.h"
#include "LockFreeFunctionQueue.h"
#include "QRVChecked.h"
#include "QRVHostConfig.h"
#include "TripleBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class KDDrawingJSON;
class KDJAudioParameter;
class KDJAudioParameterUI;
class KDJAudioProcessorEditor;
class QRVAudioBuffer;
class QRVPublicDSP;

// The plug-in: one object per instance, created by the format wrappers. It owns the parameters, the
// per-instance state, the preset store and undo history, the rings between the threads and the DSP facade.
class KDJAudioProcessor : public juce::AudioProcessor, public KDJSignals::Trackable
{
public:
    using KDJPluginState = ::KDJPluginState;
    using AudioParamsForUI = KDJAudioParamsForUI;
    using LockFreeAsyncUpdateQueue = ::LockFreeAsyncUpdateQueue;
    using MidiMessageType = KDJMidiMessageType;

    static constexpr int numParameters = KDJPluginState::numParameters;

    enum class BypassState : int
    {
        bypassed = 0,
        active = 1
    };

    // Load of the audio callback or of the editor's frames, measured while the diagnostics menu is open.
    struct CPUUsage
    {
        std::atomic<bool> enabled {false};
        // Running mean in percent; -1 restarts the statistics with the next measurement.
        std::atomic<float> mean {-1.0f};
        // Steady-clock nanoseconds at the start of the latest block, 0 before the first: whether audio runs.
        std::atomic<std::int64_t> lastBlockNanoseconds {0};
        bool measuring = false;
        std::chrono::steady_clock::time_point start {};
        std::int64_t count = 0;
        double oldMean = 0.0;
        double newMean = 0.0;
        double oldSpread = 0.0;
        double newSpread = 0.0;
    };

    // One incoming MIDI event as MIDI control reads it.
    struct MidiRecord
    {
        int position = 0;
        MidiMessageType type = MidiMessageType::other;
        int number = 0;
        float value = 0.0f;
        bool noteOn = false;
        bool isNote = false;
    };

    // A MIDI-driven change waiting for the piece that starts at its position.
    struct PendingChange
    {
        int position = 0;
        float normalised = 0.0f;
        unsigned index = 0;
    };

    // The MIDI-driven changes of one block, in position order, in storage reserved up front: the audio thread
    // never grows it. The first `exactChanges` changes of a block keep their own positions; past them a
    // parameter keeps only its last value, at the position of its last message. The block ends in the same
    // state, with fewer steps on the way, and a block of fewer changes is split exactly as its messages say.
    class ChangeList
    {
    public:
        static constexpr std::size_t exactChanges = 4096;

        ChangeList();
        void clear();
        // Placed after every change at or before its position: changes at one position keep their order.
        void add(const PendingChange& change);
        // Places the last value of each parameter that arrived past `exactChanges`; once, after the block's
        // last add.
        void finish();

        std::size_t size() const { return changes.size(); }
        const PendingChange& operator[](std::size_t i) const { return changes[i]; }
        auto begin() const { return changes.begin(); }
        auto end() const { return changes.end(); }

    private:
        void insertInOrder(const PendingChange& change);

        std::vector<PendingChange> changes;
        // Per parameter, its last change past `exactChanges` and when it came (0: none).
        std::array<PendingChange, numParameters> lastBeyond {};
        std::array<std::uint32_t, numParameters> arrivalBeyond {};
        std::uint32_t arrivals = 0;
    };

    // The record of a raw event at a sample position, for a block of the given length.
    static MidiRecord makeMidiRecord(const juce::uint8* data, int size, int samplePosition, int blockLength);

    // The load of one callback in percent of the block's real-time duration.
    static double loadPercent(double elapsedNanoseconds, int numSamples, double sampleRate);

    // The code the DSP receives for a host frame rate: 1 to 19 for the rates it knows, else 0.
    static int frameRateCode(const juce::AudioPlayHead::FrameRate& rate);

    // The root element of the state blob.
    static constexpr const char* stateTagName = "MYPLUGINSETTINGS";

    KDJAudioProcessor();
    ~KDJAudioProcessor() override;

    const juce::String getName() const override;
    juce::StringArray getAlternateDisplayNames() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    // Only the first `samples` of the next block handed to processBlock or processBlockBypassed are the host's;
    // the rest is not processed. The LV2 layer hands the framework's wrapper blocks of the prepared length
    // only, since the wrapper's buffer would otherwise grow, on the audio thread, for every block longer than
    // the one before; a shorter block of the host's travels at the front of one. Audio thread; a negative
    // count takes the limit back, and each block takes it.
    void limitNextBlock(int samples) noexcept { nextBlockLimit = samples; }

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    // Restores a state blob whole, or refuses it and keeps every value.
    void setStateInformation(const void* data, int sizeInBytes) override;
    // The root element of a state blob the processor restores; none for anything else: not our framing, a text
    // cut short or not whole, not safe to parse, or another root.
    static std::unique_ptr<juce::XmlElement> readState(const void* data, std::size_t sizeInBytes);

    CurveData getResponseCurve(CurveData::Type type) const override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Makes the favourite preset's values (where it has them) the parameters' defaults; current values stay.
    void updateParameterDefaults();
    // A parameter's initial real value: the favourite preset's value, limited to the range, where it has
    // one, else the record's default.
    static float initialParameterValue(unsigned index, const KDJPresetController::Preset* favourite);

    // Audio thread: records the parameter change a mapped event asks for; false when it is not mapped or its
    // value is ignored or rejected.
    bool applyMidiMessage(const MidiRecord& record, ChangeList& changes, const KDJMidiMap& map);

    // Hands the plug-in state's MIDI map to the audio thread, which uses it from its next block, and tells the
    // editor. A newer map replaces one the audio thread has not taken yet. Message thread: the only producer.
    void midiMapUpdated();

    // Makes the editor window for createEditor. The plug-in sets it: the processor knows no editor header, so
    // an instance without one (tests, tools) has no window and the host shows its generic controls.
    std::function<juce::AudioProcessorEditor*(KDJAudioProcessor&)> editorFactory;

    // The facade is read by the audio thread; prepareToPlay replaces it under dspMutex.
    std::shared_ptr<QRVPublicDSP> dspFacade;
    std::mutex dspMutex;
    KDJSignals::Signal<void()> midiMapChanged;
    LockFreeFunctionQueue<KDJAudioProcessorEditor> editorQueue = LockFreeFunctionQueue<KDJAudioProcessorEditor>::editorBound();
    LockFreeFunctionQueue<KDJAudioProcessorEditor> renderQueue = LockFreeFunctionQueue<KDJAudioProcessorEditor>::editorBound();
    LockFreeFunctionQueue<KDJAudioProcessor> audioQueue = LockFreeFunctionQueue<KDJAudioProcessor>::audioBound();
    TripleBuffer<AudioParamsForUI> editorParams;
    TripleBuffer<AudioParamsForUI> renderParams;
    std::unique_ptr<QRVAudioBuffer> inputBuffer;
    std::unique_ptr<QRVAudioBuffer> outputBuffer;
    std::unique_ptr<QRVAudioBuffer> inputView;
    std::unique_ptr<QRVAudioBuffer> outputView;
    std::unique_ptr<QRVAudioBuffer> sidechainBuffer;
    std::unique_ptr<QRVAudioBuffer> sidechainView;
    // The host's own channels of a run that is processed in place, and its sidechain channels beside them.
    std::unique_ptr<QRVAudioBuffer> hostView;
    std::unique_ptr<QRVAudioBuffer> hostSidechainView;
    // Owned by the juce::AudioProcessor base; held here for access by index without a lookup.
    std::array<KDJAudioParameter*, numParameters> parameters {};
    std::array<KDJAudioParameterUI*, numParameters> parameterUIs {};
    KDJPluginState pluginState;
    KDJUndoManager undoManager;
    KDJParameterManager parameterManager;
    std::shared_ptr<KDJPresetController> presetController;
    // Keeps the editor's parsed drawing alive once an editor has been opened.
    std::unique_ptr<std::shared_ptr<KDDrawingJSON>> drawingKeeper;
    std::once_flag drawingOnce;
    std::shared_ptr<CPUUsage> dspLoad;
    std::shared_ptr<CPUUsage> gpuLoad;
    // The host transport and the values of the current block, valid once the block has read them.
    QRVChecked<bool> hostPlaying;
    QRVChecked<double> hostBpm;
    QRVChecked<int> hostFrameRate;
    QRVChecked<double> hostTimeInSeconds;
    QRVChecked<double> hostPpqPosition;
    std::array<QRVChecked<float>, numParameters> pieceValues {};
    std::array<QRVChecked<float>, numParameters> previousPieceValues {};
    QRVChecked<BypassState> bypassState;
    LockFreeAsyncUpdateQueue asyncQueue;
    std::atomic<bool> midiLearnArmed {false};
    // The parameter index of the focused control, -1 for none; also the MIDI-learn target.
    std::atomic<int> midiLearnTarget {-1};
    // When the open editor's timer last ran, in steady-clock nanoseconds; 0 before its first tick.
    std::atomic<std::int64_t> editorLastTickTime {0};
    // Raised by reset while an editor consumes renderQueue: the editor's render side resets its visuals. A
    // flag and not a queued function, since reset may run on another thread than the ring's one producer.
    std::atomic<bool> visualsResetPending {false};
    // When the open editor's render thread last began a frame, in steady-clock nanoseconds; 0 before its first.
    std::atomic<std::int64_t> renderLastFrameTime {0};
    // No Linux host tells a plug-in its language, so the editor's "no language chosen" means English.
    juce::String hostLanguage {"en"};
    // The audio thread's own copy of the MIDI map.
    KDJMidiMap midiMap;
    // Audio thread: one map entry made on the message thread, whose node a learned mapping moves into midiMap
    // so that learning allocates nothing. Every map sent to the audio thread brings a new one.
    KDJMidiMap spareMidiMapNode;

    // A map on its way to the audio thread, with its spare entry.
    struct MidiMapHandOver
    {
        KDJMidiMap map;
        KDJMidiMap spare;
    };
    // Audio thread: takes the newest map handed over, if one came since the last take.
    void takeMidiMap();

private:
    static BusesProperties busesProperties();
    static juce::String parameterIdPrefix(WrapperType format);
    void applyLayoutRules(const QRVHostConfig& config);
    void processBlockInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, BypassState state);
    // The block, or the front of it that limitNextBlock named.
    void processLimited(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, BypassState state);
    // Audio thread: the block's MIDI into changeList (n samples long), and a mapping learned from it.
    void applyMidi(const juce::MidiBuffer& midi, int n);
    void updateHostData();
    // The snapped value of each parameter in the set (bit k for parameter k), and the previous one where the record
    // asks for it.
    void fillValueSlots(std::uint64_t set);
    // Sends the filled slots of the set into the DSP and empties them.
    void pushValueSlots(QRVPublicDSP& facade, std::uint64_t set);
    // One piece of the block, [start, end), with the values and the transport as they stand at its start.
    void processPiece(QRVPublicDSP& facade, juce::AudioBuffer<float>& buffer, int start, int end, bool first);
    // Starts measuring the block's load while the diagnostics ask for it; true when it did.
    bool startLoadMeasurement();
    void finishLoadMeasurement(const QRVPublicDSP& facade, int numSamples);

    // Message thread: reports the MIDI-driven changes of a block to the host and the undo history.
    void reportMidiChanges();
    // A report of MIDI-driven changes waits in asyncQueue.
    std::atomic<bool> midiChangesReportQueued {false};
    // Message thread: stores a mapping the audio thread learned and sends the stored map back to it.
    void storeLearnedMapping(MidiMessageType type, int number, unsigned index);

    // Audio thread: queues the host's position and tempo for the open editor when they changed since the
    // last they were queued. Allocates nothing: the function holds two doubles.
    void sendTransportToEditor(double ppqPosition, double bpm);

    // Audio thread: what was last queued for the editor; forgotten while no editor consumes.
    bool transportSent = false;
    double sentPpqPosition = 0.0;
    double sentBpm = 0.0;

    static_assert(numParameters <= 64, "one bit per parameter in changedParameters");
    static constexpr std::uint64_t allParameters = numParameters == 64 ? ~std::uint64_t {0} : (std::uint64_t {1} << numParameters) - 1;
    // The parameters whose value was stored since a block last took them (bit k for parameter k). A parameter
    // left out holds the value the DSP last received and has no previous value waiting, so a piece need not look
    // at it; every parameter is in the set until the first block, and again after a new facade.
    std::atomic<std::uint64_t> changedParameters {allParameters};

    // What a run needs to know of the prepared buses and buffers, taken when they are made: the layout cannot change
    // without a new prepareToPlay, and a block reads these few values together instead of chasing the bus objects
    // and the buffers (cold in the cache after the last block's DSP) for them.
    struct RunShape
    {
        // Samples a run can hold: the prepared maximum block size.
        int capacity = 0;
        int inputBufferChannels = 0;
        int outputBufferChannels = 0;
        int sidechainBufferChannels = 0;
        // Channels of the main input bus, and of the sidechain bus where it is present.
        int mainInputs = 0;
        bool sidechainPresent = false;
        int sidechainBusChannels = 0;
    };
    RunShape runShape;
    // The last prepareToPlay asked for a rate the product is not built for: blocks are silent until a prepare at a
    // supported rate. Read by the audio thread, which a host may keep running while it prepares again.
    std::atomic<bool> rateRefused {false};

    // Audio thread: the samples of the next block that are the host's (limitNextBlock); negative for all.
    int nextBlockLimit = -1;
    // Audio thread: where the previous piece of the current block started.
    int previousPieceStart = 0;
    // Audio thread: the playing state the facade received last; invalid before the first.
    QRVChecked<bool> facadePlaying;
    // Audio thread: the MIDI-driven changes of the current block, in position order.
    ChangeList changeList;

    // Only the newest map matters: a host that restores many states while no block runs must find the last
    // one in force, and no queue of maps could promise room for all of them.
    TripleBuffer<MidiMapHandOver> midiMapHandOver;
    // Audio thread: what the last take swapped out, given back to the message thread by the next.
    MidiMapHandOver takenMidiMaps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KDJAudioProcessor)
};
