#include "AllocationCounter.h"
#include "KDJAudioParameter.h"
#include "KDJAudioProcessor.h"
#include "KDJEditorRingCalls.h"
#include "KDParameterDefinition.h"
#include "dsp/QRVPublicDSP.h"
#include "ValueCurves.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace processor_midi_test
{
using Type = KDJMidiMessageType;

class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

struct GestureCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }
    std::map<int, int> begins, ends, changes;
};

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

// Pumps until the condition holds, with a generous bound: the message thread hears of the audio thread's
// gestures late on a loaded machine.
bool pumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (!condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return condition();
}

class ProcessorMidi : public ::testing::Test
{
protected:
    ProcessorMidi()
    {
        processor.setPlayHead(&playHead);
        processor.prepareToPlay(48000.0, 512);
    }

    ~ProcessorMidi() override { processor.setPlayHead(nullptr); }

    // Installs a map the way a restored state does: through the plug-in state and the ring to the audio side.
    void mapTo(const KDJMidiMap& map)
    {
        processor.pluginState.setMidiMap(map);
        processor.midiMapUpdated();
    }

    void process(juce::MidiBuffer& midi, int samples = 512, bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer(4, samples);
        buffer.clear();
        if (bypassed)
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);
    }

    QRVAbstractDSP& dsp() { return *processor.dspFacade->getDSP(); }
    KDJAudioParameter& parameter(int i) { return *processor.parameters[static_cast<std::size_t>(i)]; }

    FixedPlayHead playHead;
    KDJAudioProcessor processor;
};

TEST(MidiRecord, FollowsTheMessageClasses)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
        int position;
        Type type;
        int number;
        float value;
        bool noteOn;
        bool isNote;
    };
    const Case cases[] {
        {"note on", {0x93, 60, 127}, 5, Type::note, 60, 1.0f, true, true},
        {"note on velocity 0", {0x90, 61, 0}, 5, Type::note, 61, 0.0f, false, true},
        {"note off", {0x8f, 62, 64}, 5, Type::note, 62, 64.0f / 127.0f, false, true},
        {"aftertouch", {0xa0, 63, 10}, 5, Type::note, 63, 10.0f / 127.0f, false, false},
        {"controller", {0xb5, 7, 64}, 5, Type::controller, 7, 64.0f / 127.0f, false, false},
        {"pitch wheel centre", {0xe0, 0, 64}, 5, Type::pitchWheel, -1, 8192.0f / 16383.0f, false, false},
        {"pitch wheel top", {0xe0, 127, 127}, 5, Type::pitchWheel, -1, 1.0f, false, false},
        {"program change", {0xc0, 3}, 5, Type::other, 0, 0.0f, false, false},
    };
    for (const auto& c : cases)
    {
        const auto r = KDJAudioProcessor::makeMidiRecord(c.bytes.data(), static_cast<int>(c.bytes.size()), 7, 512);
        EXPECT_EQ(r.position, 7) << c.name;
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_EQ(r.number, c.number) << c.name;
        EXPECT_EQ(r.value, c.value) << c.name;
        EXPECT_EQ(r.noteOn, c.noteOn) << c.name;
        EXPECT_EQ(r.isNote, c.isNote) << c.name;
    }
    const juce::uint8 cc[] {0xb0, 1, 1};
    EXPECT_EQ(KDJAudioProcessor::makeMidiRecord(cc, 3, -4, 512).position, 0);
    EXPECT_EQ(KDJAudioProcessor::makeMidiRecord(cc, 3, 900, 512).position, 511);
    EXPECT_EQ(KDJAudioProcessor::makeMidiRecord(cc, 3, 900, 0).position, 0);
}

TEST_F(ProcessorMidi, MappedChangesSplitTheBlockAndAdvanceTheTransport)
{
    mapTo({{{Type::controller, 7}, 16u}});
    playHead.info.setTimeInSeconds(10.0);
    playHead.info.setBpm(120.0);
    playHead.info.setPpqPosition(20.0);
    playHead.info.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(25));
    playHead.info.setIsPlaying(true);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 20), 100);
    midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 100), 300);
    process(midi); // installs the map; its own changes are applied by the next block
    process(midi);

    // The last piece starts at sample 300: the DSP holds the transport advanced to it and the mapped value.
    auto& d = dsp();
    EXPECT_DOUBLE_EQ(d.timeInSeconds, 10.0 + 300.0 / 48000.0);
    EXPECT_DOUBLE_EQ(d.ppqPosition, 20.0 + 2.0 * 300.0 / 48000.0);
    EXPECT_DOUBLE_EQ(d.bpm, 120.0);
    EXPECT_TRUE(d.playing.current);
    const float last = snapValue(16, normalisedToValue(16, 100.0f / 127.0f));
    EXPECT_EQ(parameter(16).getRealValue(), last);
    EXPECT_EQ(d.getParameter(16), last);
}

TEST_F(ProcessorMidi, ControllerValuesAreSnappedToTheParametersResolution)
{
    mapTo({{{Type::controller, 1}, 16u}});
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64), 0);
    process(midi);
    EXPECT_EQ(parameter(16).getRealValue(), 50.0f);
}

TEST_F(ProcessorMidi, MidiChangesReachTheHostAsOneGesturePerParameter)
{
    GestureCounter host;
    processor.addListener(&host);
    mapTo({{{Type::controller, 7}, 16u}, {{Type::controller, 8}, 16u}});
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 20), 10);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 8, 90), 20);
    process(midi);
    EXPECT_TRUE(pumpUntil([&] { return host.ends[16] >= 1; }));
    pumpMessages();
    EXPECT_EQ(host.begins[16], 1);
    EXPECT_EQ(host.ends[16], 1);
    EXPECT_GE(host.changes[16], 1);

    // An empty block records the change without applying it, and reports it all the same.
    const float before = parameter(16).getRealValue();
    juce::MidiBuffer another;
    another.addEvent(juce::MidiMessage::controllerEvent(1, 7, 127), 0);
    process(another, 0);
    EXPECT_TRUE(pumpUntil([&] { return host.ends[16] >= 2; }));
    pumpMessages();
    EXPECT_EQ(parameter(16).getRealValue(), before);
    EXPECT_EQ(host.begins[16], 2);
    EXPECT_EQ(host.ends[16], 2);
    processor.removeListener(&host);
}

TEST_F(ProcessorMidi, NotesSwitchTwoStepParameters)
{
    mapTo({{{Type::note, 60}, 12u}});
    struct Step
    {
        juce::MidiMessage message;
        float expected;
    };
    const Step steps[] {{juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 1.0f},
                        {juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(0)), 0.0f},
                        {juce::MidiMessage::noteOn(3, 60, static_cast<juce::uint8>(1)), 1.0f},
                        {juce::MidiMessage::aftertouchChange(1, 60, 0), 1.0f},
                        {juce::MidiMessage::noteOff(1, 60), 0.0f}};
    int i = 0;
    for (const auto& s : steps)
    {
        juce::MidiBuffer midi;
        midi.addEvent(s.message, 0);
        process(midi);
        EXPECT_EQ(parameter(12).getRealValue(), s.expected) << "step " << i++;
    }
}

TEST_F(ProcessorMidi, LearnMapsTheLastUnmappedMessageAndTheMapIsSaved)
{
    processor.midiLearnTarget = 16;
    processor.midiLearnArmed = true;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 30), 10);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 127), 20);
    process(midi);
    processor.midiLearnArmed = false;

    ASSERT_EQ(processor.midiMap.size(), 1u);
    EXPECT_EQ(processor.midiMap.begin()->first, (KDJMidiMapKey {Type::controller, 21}));
    EXPECT_EQ(processor.midiMap.begin()->second, 16u);
    // The learned message takes effect in the same block.
    EXPECT_EQ(parameter(16).getRealValue(), snapValue(16, normalisedToValue(16, 1.0f)));

    EXPECT_TRUE(pumpUntil([&] { return processor.pluginState.getMidiMap() == processor.midiMap; }));
    const auto stored = processor.pluginState.getMidiMap();
    EXPECT_EQ(stored, processor.midiMap);

    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    KDJAudioProcessor restored;
    restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(restored.pluginState.getMidiMap(), stored);
}

// A map sent from the message thread while a learned mapping is still on its way there (a state restored, a
// mapping cleared) briefly replaces the audio side's map; the learned mapping, once stored, must reach the audio
// side again, or the menu lists a mapping that moves nothing.
TEST_F(ProcessorMidi, AMapSentWhileALearnedMappingIsOnItsWayKeepsTheLearnedMapping)
{
    const KDJMidiMapKey learned {Type::controller, 20};
    const KDJMidiMapKey other {Type::note, 61};
    processor.midiLearnTarget = 16;
    processor.midiLearnArmed = true;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 127), 0);
    process(midi);
    processor.midiLearnArmed = false;
    ASSERT_EQ(processor.midiMap.count(learned), 1u);

    // Sent before the message thread has heard of the learned mapping.
    mapTo({{other, 12u}});
    juce::MidiBuffer none;
    process(none);
    ASSERT_TRUE(pumpUntil([&] { return processor.pluginState.getMidiMap().count(learned) == 1; }));
    process(none);
    EXPECT_EQ(processor.midiMap, (KDJMidiMap {{learned, 16u}, {other, 12u}}));

    juce::MidiBuffer down;
    down.addEvent(juce::MidiMessage::controllerEvent(1, 20, 0), 0);
    process(down);
    EXPECT_EQ(parameter(16).getRealValue(), snapValue(16, normalisedToValue(16, 0.0f)));
}

// A host that loads a session or steps through presets with the engine stopped restores many states before a
// block runs: the map of the last one is the one in force, before the first preparation and after a release alike.
TEST(ProcessorMidiRestores, TheLastOfManyRestoresWithoutABlockMapsTheControllers)
{
    const auto stateMapping = [](unsigned index) {
        KDJAudioProcessor source;
        source.pluginState.setMidiMap({{{Type::controller, 7}, index}});
        juce::MemoryBlock blob;
        source.getStateInformation(blob);
        return blob;
    };
    const auto dryGain = stateMapping(17u);
    const auto mix = stateMapping(16u);
    for (const bool preparedBefore : {false, true})
    {
        KDJAudioProcessor p;
        if (preparedBefore)
        {
            p.prepareToPlay(48000.0, 256);
            p.releaseResources();
        }
        for (int i = 0; i < 149; ++i)
            p.setStateInformation(dryGain.getData(), static_cast<int>(dryGain.getSize()));
        p.setStateInformation(mix.getData(), static_cast<int>(mix.getSize()));
        const float dry = p.parameters[17]->getValue();

        p.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> buffer(4, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 0), 0);
        p.processBlock(buffer, midi);
        EXPECT_EQ(p.midiMap, (KDJMidiMap {{{Type::controller, 7}, 16u}})) << preparedBefore;
        EXPECT_EQ(p.parameters[16]->getValue(), 0.0f) << preparedBefore;
        EXPECT_EQ(p.parameters[17]->getValue(), dry) << preparedBefore;
        p.releaseResources();
    }
}

// A busy message thread while mapped controllers stream in: more blocks than the ring toward it holds, and
// the mapping learned after them still reaches the plug-in state, and the changes reach the host.
TEST_F(ProcessorMidi, ALearnedMappingIsStoredAfterManyBlocksTheMessageThreadHasNotSeen)
{
    GestureCounter host;
    processor.addListener(&host);
    mapTo({{{Type::controller, 7}, 16u}});
    for (int i = 0; i < 3 * 100; ++i)
    {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, i % 128), 0);
        process(midi, 64);
    }
    processor.midiLearnTarget = 5;
    processor.midiLearnArmed = true;
    juce::MidiBuffer learn;
    learn.addEvent(juce::MidiMessage::controllerEvent(1, 9, 30), 0);
    process(learn, 64);
    processor.midiLearnArmed = false;

    EXPECT_TRUE(pumpUntil([&] { return processor.pluginState.getMidiMap().count({Type::controller, 9}) == 1; }));
    EXPECT_EQ(processor.pluginState.getMidiMap(), processor.midiMap);
    EXPECT_TRUE(pumpUntil([&] { return host.ends[16] >= 1 && host.ends[5] >= 1; }));

    // Reported once, a later change is reported again.
    const int reported = host.ends[16];
    juce::MidiBuffer again;
    again.addEvent(juce::MidiMessage::controllerEvent(1, 7, 3), 0);
    process(again, 64);
    EXPECT_TRUE(pumpUntil([&] { return host.ends[16] > reported; }));
    processor.removeListener(&host);
}

TEST_F(ProcessorMidi, BypassSendsMasterOffWithoutChangingTheParameter)
{
    juce::MidiBuffer midi;
    process(midi);
    ASSERT_EQ(dsp().getParameter(0), 1.0f);
    process(midi, 512, true);
    EXPECT_EQ(dsp().getParameter(0), 0.0f);
    EXPECT_EQ(parameter(0).getRealValue(), 1.0f);
    // A reset pushes every other value but leaves "Master On/Off" as the DSP last received it.
    parameter(16).setValue(0.0f);
    processor.reset();
    EXPECT_EQ(dsp().getParameter(0), 0.0f);
    EXPECT_EQ(dsp().getParameter(16), parameter(16).getRealValue());
    process(midi);
    EXPECT_EQ(dsp().getParameter(0), 1.0f);
}

// A block looks only at the parameters stored since the last one: every way a value moves (the host, a mapped
// MIDI event, a reset, a new DSP after preparing, bypass) must still reach the DSP.
TEST_F(ProcessorMidi, EveryStoredValueReachesTheDSPByTheEndOfTheBlock)
{
    mapTo({{{Type::controller, 7}, 16u}});
    std::uint32_t seed = 5;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int step = 0; step < 400; ++step)
    {
        const bool bypassed = step % 50 >= 45;
        juce::MidiBuffer midi;
        // A new DSP every 40 blocks, which holds the defaults until the next block.
        if (step % 40 == 20)
            processor.prepareToPlay(48000.0, step % 80 == 20 ? 256 : 512);
        switch (next() % 5)
        {
            case 0: break; // nothing changes
            case 1: midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, static_cast<int>(next() % 128)), 100); break;
            case 2: processor.reset(); break;
            default:
                for (int k = static_cast<int>(next() % 3); k >= 0; --k)
                    parameter(static_cast<int>(next() % 34)).setValue(static_cast<float>(next() % 1001) / 1000.0f);
        }
        process(midi, 256, bypassed);
        for (int i = 0; i < 34; ++i)
        {
            const float expected = i == 0 && bypassed ? 0.0f : parameter(i).getSnappedValue();
            ASSERT_EQ(dsp().getParameter(static_cast<unsigned>(i)), expected) << "step " << step << ", parameter " << i;
        }
    }
}

TEST_F(ProcessorMidi, MonoInAndOutSendsTheStereoParametersAsZero)
{
    using Set = juce::AudioChannelSet;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses = {Set::mono(), Set::mono()};
    mono.outputBuses = {Set::mono()};
    ASSERT_TRUE(processor.setBusesLayout(mono));
    processor.prepareToPlay(48000.0, 512);
    juce::MidiBuffer midi;
    process(midi);
    for (int i = 19; i <= 22; ++i)
        EXPECT_EQ(dsp().getParameter(i), 0.0f) << i;
}

TEST_F(ProcessorMidi, SteadyBlocksAllocateNothing)
{
    mapTo({{{Type::controller, 7}, 16u}, {{Type::note, 60}, 12u}, {{Type::pitchWheel, -1}, 5u}});
    playHead.info.setTimeInSeconds(1.0);
    playHead.info.setBpm(100.0);
    playHead.info.setPpqPosition(2.0);
    playHead.info.setIsPlaying(true);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 20), 30);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 64);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 200);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 90), 300);
    juce::AudioBuffer<float> buffer(4, 512);
    buffer.clear();
    processor.processBlock(buffer, midi);

    startCountingAllocations();
    for (int block = 0; block < 1000; ++block)
    {
        // Host automation between blocks.
        parameter(1).setValue(static_cast<float>(block % 100) / 100.0f);
        parameter(8).setValue(static_cast<float>(block % 37) / 37.0f);
        processor.processBlock(buffer, midi);
    }
    EXPECT_EQ(stopCountingAllocations(), 0);
}

// More mapped messages than a block's change list holds: the first 4096 keep their positions, past them only each
// parameter's last value counts, at the position of its last message. The flooded block sounds exactly as the
// same messages thinned out to what counts, ends at the last values, and allocates nothing.
TEST(ProcessorMidiFlood, PastTheListOnlyEachParametersLastValueCounts)
{
    // Controllers 7 and 9 drive Master Mix, 8 drives Verb Decay.
    const KDJMidiMap map {{{Type::controller, 7}, 16u}, {{Type::controller, 8}, 1u}, {{Type::controller, 9}, 16u}};
    struct Message
    {
        int position, controller, value;
    };
    std::vector<Message> flood, thinned;
    // 4096 messages, 16 at each of the first 256 positions: only the last at a position reaches the DSP.
    for (int position = 0; position < 256; ++position)
        for (int k = 0; k < 16; ++k)
            flood.push_back({position, position % 2 == 0 ? 7 : 8, (position * 16 + k) * 37 % 128});
    for (std::size_t i = 15; i < flood.size(); i += 16)
        thinned.push_back(flood[i]);
    // Then 3000 more over the rest of the block, of which each parameter's last counts.
    std::map<unsigned, std::size_t> lastOf;
    for (int i = 0; i < 3000; ++i)
    {
        const Message m {256 + i * 256 / 3000, 7 + i % 3, i * 53 % 128};
        lastOf[map.at({Type::controller, m.controller})] = flood.size();
        flood.push_back(m);
    }
    std::vector<std::size_t> last;
    for (const auto& [parameter, i] : lastOf)
        last.push_back(i);
    std::sort(last.begin(), last.end());
    for (const auto i : last)
        thinned.push_back(flood[i]);
    ASSERT_LE(thinned.size(), KDJAudioProcessor::ChangeList::exactChanges);

    const auto midiOf = [](const std::vector<Message>& messages) {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, m.controller, m.value), m.position);
        return midi;
    };
    juce::AudioBuffer<float> input(4, 512);
    juce::Random random(51);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    input.clear(2, 0, input.getNumSamples());

    const auto render = [&](const std::vector<Message>& messages, long& allocations) {
        auto processor = std::make_unique<KDJAudioProcessor>();
        processor->prepareToPlay(48000.0, 512);
        processor->pluginState.setMidiMap(map);
        processor->midiMapUpdated();
        juce::AudioBuffer<float> buffer(4, 512);
        juce::MidiBuffer warmUp = midiOf({{0, 7, 64}, {0, 8, 64}});
        buffer.clear();
        processor->processBlock(buffer, warmUp);
        // Built before counting: the host owns the buffer.
        auto midi = midiOf(messages);
        buffer.makeCopyOf(input);
        startCountingAllocations();
        processor->processBlock(buffer, midi);
        allocations = stopCountingAllocations();
        return std::make_pair(std::move(processor), buffer);
    };
    long floodAllocations = -1, thinnedAllocations = -1;
    const auto [flooded, floodOut] = render(flood, floodAllocations);
    const auto [reference, referenceOut] = render(thinned, thinnedAllocations);
    EXPECT_EQ(floodAllocations, 0);
    EXPECT_EQ(thinnedAllocations, 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < floodOut.getNumSamples(); ++i)
            ASSERT_EQ(floodOut.getSample(ch, i), referenceOut.getSample(ch, i)) << "channel " << ch << ", sample " << i;
    for (const auto& [parameter, i] : lastOf)
    {
        const float expected = snapValue(parameter, normalisedToValue(parameter, static_cast<float>(flood[i].value) / 127.0f));
        EXPECT_EQ(flooded->parameters[parameter]->getRealValue(), expected) << "parameter " << parameter;
        EXPECT_EQ(flooded->dspFacade->getDSP()->getParameter(parameter), expected) << "parameter " << parameter;
    }
}

TEST_F(ProcessorMidi, LearningAMappingAllocatesNothing)
{
    const KDJMidiMapKey first {Type::controller, 21};
    const KDJMidiMapKey second {Type::controller, 22};
    juce::AudioBuffer<float> buffer(4, 512);
    buffer.clear();
    juce::MidiBuffer none, firstMessage, secondMessage;
    firstMessage.addEvent(juce::MidiMessage::controllerEvent(1, 21, 64), 10);
    secondMessage.addEvent(juce::MidiMessage::controllerEvent(1, 22, 64), 10);
    processor.processBlock(buffer, none);
    processor.midiLearnTarget = 16;
    processor.midiLearnArmed = true;

    startCountingAllocations();
    processor.processBlock(buffer, firstMessage);
    // The message thread has not stored the first mapping yet: a second new message waits, learn stays armed.
    processor.processBlock(buffer, secondMessage);
    EXPECT_EQ(stopCountingAllocations(), 0);
    EXPECT_EQ(processor.midiMap, (KDJMidiMap {{first, 16u}}));

    // Once the first is stored and the map sent back, the next one is learned, again without allocating.
    ASSERT_TRUE(pumpUntil([&] { return processor.pluginState.getMidiMap().count(first) == 1; }));
    startCountingAllocations();
    processor.processBlock(buffer, secondMessage);
    EXPECT_EQ(stopCountingAllocations(), 0);
    processor.midiLearnArmed = false;
    EXPECT_EQ(processor.midiMap, (KDJMidiMap {{first, 16u}, {second, 16u}}));
    ASSERT_TRUE(pumpUntil([&] { return processor.pluginState.getMidiMap().count(second) == 1; }));
}

TEST(ProcessorTransport, FrameRateCodes)
{
    using FR = juce::AudioPlayHead::FrameRate;
    struct Case
    {
        int base;
        bool drop;
        bool pullDown;
        int code;
    };
    const Case cases[] {{24, false, true, 1},   {24, true, false, 2},  {25, true, true, 3},    {30, false, true, 4},
                        {30, true, true, 5},    {30, false, false, 6}, {30, true, false, 7},   {48, false, true, 8},
                        {48, false, false, 9},  {50, false, false, 10}, {60, false, true, 11}, {60, true, true, 12},
                        {60, false, false, 13}, {60, true, false, 14}, {100, true, true, 15},  {120, false, true, 16},
                        {120, true, true, 17},  {120, false, false, 18}, {120, true, false, 19}, {29, false, false, 0}};
    for (const auto& c : cases)
    {
        const auto rate = FR().withBaseRate(c.base).withDrop(c.drop).withPullDown(c.pullDown);
        EXPECT_EQ(KDJAudioProcessor::frameRateCode(rate), c.code) << c.base << " " << c.drop << " " << c.pullDown;
    }
}

TEST(ProcessorLoad, ATwoMillisecondCallbackFor512SamplesAt48kHzIsEighteenPointSevenFivePercent)
{
    EXPECT_DOUBLE_EQ(KDJAudioProcessor::loadPercent(2e6, 512, 48000.0), 18.75);
}

TEST(ProcessorLoad, MeasuresOnlyWhileEnabled)
{
    KDJAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(4, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.dspLoad->mean.load(), -1.0f);
    p.dspLoad->enabled = true;
    for (int i = 0; i < 3; ++i)
        p.processBlock(buffer, midi);
    EXPECT_EQ(p.dspLoad->count, 3);
    EXPECT_GE(p.dspLoad->mean.load(), 0.0f);
}

// A host-like audio thread, a message thread pumping the framework's loop, and learn switched meanwhile:
// run under the thread sanitizer (scripts/sanitize.sh thread orv_processor_tests).
TEST(ProcessorThreads, AudioAndMessageThreadsShareTheProcessor)
{
    KDJAudioProcessor p;
    p.prepareToPlay(48000.0, 128);
    p.pluginState.setMidiMap({{{KDJMidiMessageType::controller, 7}, 16u}});
    p.midiMapUpdated();
    p.midiLearnTarget = 5;

    std::atomic<bool> stop {false};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(4, 128);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 64), 3);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 9, 30), 50);
        while (!stop.load())
        {
            buffer.clear();
            p.processBlock(buffer, midi);
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        p.midiLearnArmed = round % 2 == 0;
        p.parameters[1]->setValue(static_cast<float>(round % 10) / 10.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    p.midiLearnArmed = false;
    stop = true;
    audio.join();
    // The learned mapping is stored on the message thread; a loaded machine may deliver it late.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (p.pluginState.getMidiMap().count({KDJMidiMessageType::controller, 9}) == 0
           && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(p.pluginState.getMidiMap().count({KDJMidiMessageType::controller, 9}), 1u);
}

TEST(ProcessorLifetime, NoQueuedFunctionRunsAfterTheProcessorIsGone)
{
    {
        KDJAudioProcessor p;
        p.prepareToPlay(48000.0, 64);
        p.pluginState.setMidiMap({{{KDJMidiMessageType::controller, 7}, 16u}});
        p.midiMapUpdated();
        juce::AudioBuffer<float> buffer(4, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 64), 3);
        p.processBlock(buffer, midi); // installs the map
        p.processBlock(buffer, midi); // queues a report for the message thread
    }
    // The report would reach a destroyed processor if it were still queued.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

// What the editor ring's transport functions delivered, in order.
std::vector<std::pair<double, double>> deliveredTransport;

void recordTransport(KDJAudioProcessorEditor*, double ppqPosition, double bpm)
{
    deliveredTransport.emplace_back(ppqPosition, bpm);
}

// The host's position and tempo go to an open editor through its ring, once per change, without allocating.
TEST_F(ProcessorMidi, TheHostsTransportReachesAnOpenEditorOncePerChange)
{
    const auto previousSink = KDJEditorRingCalls::editorPosition.exchange(&recordTransport);
    deliveredTransport.clear();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(4, 512);
    buffer.clear();
    const auto blockAt = [&](double ppq, double bpm) {
        playHead.info.setPpqPosition(ppq);
        playHead.info.setBpm(bpm);
        processor.processBlock(buffer, midi);
    };

    blockAt(1.0, 120.0);
    processor.editorQueue.drain(nullptr);
    EXPECT_TRUE(deliveredTransport.empty()) << "no editor consumes the ring";

    processor.editorQueue.claimConsumer();
    startCountingAllocations();
    blockAt(1.0, 120.0);
    blockAt(1.0, 120.0);
    blockAt(2.0, 120.0);
    blockAt(2.0, 90.0);
    blockAt(2.0, std::numeric_limits<double>::quiet_NaN());
    blockAt(2.0, 0.0);
    EXPECT_EQ(stopCountingAllocations(), 0);
    processor.editorQueue.drain(nullptr);
    const std::vector<std::pair<double, double>> expected {{1.0, 120.0}, {2.0, 120.0}, {2.0, 90.0}};
    EXPECT_EQ(deliveredTransport, expected);

    // An editor that opens later learns the transport although it has not moved since.
    processor.editorQueue.releaseConsumer();
    blockAt(2.0, 90.0);
    processor.editorQueue.claimConsumer();
    blockAt(2.0, 90.0);
    processor.editorQueue.drain(nullptr);
    ASSERT_EQ(deliveredTransport.size(), 4u);
    EXPECT_EQ(deliveredTransport.back(), std::make_pair(2.0, 90.0));

    processor.editorQueue.releaseConsumer();
    KDJEditorRingCalls::editorPosition.store(previousSink);
}
} // namespace processor_midi_test
} // namespace
