#include "KDJAudioProcessor.h"

#include "ChannelLayouts.h"
#include "DecimalText.h"
#include "KDJAudioParameter.h"
#include "KDJEditorRingCalls.h"
#include "KDJPresetController.h"
#include "KDParameterDefinition.h"
#include "KDProductConstants.h"
#include "NestingLimit.h"
#include "dsp/QRVAudioBuffer.h"
#include "dsp/QRVPublicDSP.h"
#include "ValueCurves.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

static_assert(KDJAudioProcessor::numParameters == kNumParameters, "the plug-in state keeps one lock per product parameter");

namespace
{
constexpr const char* parameterAttributePrefix = "_";

// Named by the index, so a state moves between formats whatever ID a format needs.
juce::String attributeNameFor(const KDJAudioParameter& p)
{
    return parameterAttributePrefix + juce::String(p.getIndex());
}

// Well-formed UTF-8: the framework's XML reader trusts a lead byte's length and would step over the end of
// a text that ends inside a sequence.
bool isValidUtf8(const unsigned char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length;)
    {
        const unsigned char lead = text[i];
        std::size_t extra = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3;
        else if (lead >= 0x80)
            return false;
        if (length - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// The entity at text[0] ('&'), whole: one of the five named ones, or a character reference to a Unicode
// scalar value other than zero. Our writer makes nothing else; the framework's reader, on "&#x" followed by
// anything but a hex digit, steps over that character even when it is the text's end, and reads on past it.
bool isWellFormedEntity(const unsigned char* text, std::size_t length)
{
    const auto rest = std::string_view(reinterpret_cast<const char*>(text), length).substr(1);
    const auto startsWithIgnoringCase = [&rest](std::string_view word) {
        return rest.size() >= word.size()
               && std::equal(word.begin(), word.end(), rest.begin(), [](char lower, char c) {
                      return lower == std::tolower(static_cast<unsigned char>(c));
                  });
    };
    for (const std::string_view named : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        if (startsWithIgnoringCase(named))
            return true;
    if (rest.empty() || rest[0] != '#')
        return false;

    const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
    std::size_t i = hex ? 2 : 1;
    const std::size_t firstDigit = i;
    std::uint32_t code = 0;
    for (; i < rest.size() && i - firstDigit < 8; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(rest[i]));
        if (digit < 0 || (!hex && digit > 9))
            break;
        code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    const bool isScalarValue = code != 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    return i > firstDigit && i < rest.size() && rest[i] == ';' && isScalarValue;
}

// Our own blobs are UTF-8 text that starts with the XML declaration and nests two levels deep. The
// framework's parser follows nesting and entity definitions recursively, can step past the end of text that
// is not UTF-8 and can loop on a broken declaration, so outside data with many elements, not UTF-8 or with
// declarations, comments or a document type anywhere but our one declaration is refused before parsing.
// Counting elements rather than levels is stricter, and bounds the nesting by the limit every other reader of
// outside data keeps to.
constexpr int maximumStateElements = orv::nesting::maximumDepth;

bool isSafeToParse(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto length = text.size();
    if (!isValidUtf8(bytes, length))
        return false;

    // Counted without regard to quotes, so no attribute text can hide a tag from the count: the parser's
    // nesting never exceeds the number of elements opened.
    int opened = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        if (bytes[i] == '&' && !isWellFormedEntity(bytes + i, length - i))
            return false;
        if (bytes[i] != '<' || i + 1 == length)
            continue;
        const unsigned char next = bytes[i + 1];
        // Declarations, comments and document types: we write one declaration, first, and nothing else.
        if (next == '!' || (next == '?' && i != 0))
            return false;
        if (next != '/' && next != '?' && ++opened > maximumStateElements)
            return false;
    }
    return true;
}

// The text of the framework's binary XML framing: a magic number, the text's length, the text. A length that
// reaches past the bytes present is a state cut short, and the reader stops at the first zero byte.
std::optional<std::string_view> framedText(const void* data, std::size_t size)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    if (data == nullptr || size <= 8)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    const auto declared = static_cast<std::size_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (juce::ByteOrder::littleEndianInt(bytes) != magic || declared == 0 || declared > size - 8)
        return std::nullopt;
    const std::string_view text(bytes + 8, declared);
    return text.substr(0, text.find('\0'));
}
} // namespace

float KDJAudioProcessor::initialParameterValue(unsigned index, const KDJPresetController::Preset* favourite)
{
    // A default is a value the parameter's own snapping keeps: a preset's normalised value comes back through the
    // curve a float step off (4 s as 3.9999998 s), which a save and restore would then snap, and the host would
    // see an untouched instance change.
    const auto& d = parameterDefinitions.at(index);
    if (favourite == nullptr || index >= favourite->values.size() || !favourite->values[index].isValid())
        return snapValue(index, d.defaultValue);
    const float x = normalisedToValue(index, favourite->values[index].value);
    if (!(x > d.minValue))
        return snapValue(index, d.minValue);
    if (!(x < d.maxValue))
        return snapValue(index, d.maxValue);
    return snapValue(index, x);
}

juce::String KDJAudioProcessor::parameterIdPrefix(WrapperType format)
{
    // The LV2 wrapper turns each ID into a name in the plug-in's manifest, where a name cannot start with a
    // digit: bare numbers would all collapse into the same few names.
    return format == wrapperType_LV2 ? "p" : "";
}

juce::AudioProcessor::BusesProperties KDJAudioProcessor::busesProperties()
{
    const auto [in, out] = defaultBusLayout();
    return BusesProperties()
        .withInput("Input", channelSetForLayoutIndex(in), true)
        .withOutput("Output", channelSetForLayoutIndex(out), true)
        .withInput("Sidechain", channelSetForLayoutIndex(in), true);
}

KDJAudioProcessor::KDJAudioProcessor()
    : juce::AudioProcessor(busesProperties()),
      pluginState(juce::String(productVersion)),
      parameterManager(*this, &undoManager),
      presetController(std::make_shared<KDJPresetController>(this)),
      dspLoad(std::make_shared<CPUUsage>()),
      gpuLoad(std::make_shared<CPUUsage>())
{
    spareMidiMapNode.emplace(KDJMidiMapKey {}, 0u);
    parameterManager.presetController = presetController;

    presetController->presetWillChange.connect(&KDJParameterManager::beginNamedChange, &parameterManager);
    presetController->presetDidChange.connect(&KDJParameterManager::commitNamedChange, &parameterManager);
    presetController->presetRecorded.connect(&KDJPluginState::setLastPresetRecorded, &pluginState);
    presetController->favoriteChanged.connect(&KDJAudioProcessor::updateParameterDefaults, this);
    pluginState.stateRestored.connect(&KDJAudioProcessor::midiMapUpdated, this);

    presetController->init();

    // A copy: nothing that runs while the parameters are made may change the list, but it is not ours.
    std::unique_ptr<KDJPresetController::Preset> favourite;
    if (presetController->favoriteIndex < presetController->presets.size())
        favourite = std::make_unique<KDJPresetController::Preset>(presetController->presets[presetController->favoriteIndex]);

    for (unsigned i = 0; i < static_cast<unsigned>(numParameters); ++i)
    {
        auto parameter = std::make_unique<KDJAudioParameter>(i, initialParameterValue(i, favourite.get()), parameterIdPrefix(wrapperType));
        parameters[i] = parameter.get();
        parameterUIs[i] = parameter.get();
        addParameter(parameter.release());
    }

    for (unsigned i = 0; i < static_cast<unsigned>(numParameters); ++i)
    {
        const auto& d = parameterDefinitions[i];
        auto* const p = parameters[i];
        if (!d.kind2Links.empty())
        {
            p->linkKind = 2;
            const bool switchedOff = p->getValue() == 0.0f;
            for (const auto& [key, list] : d.kind2Links)
            {
                const auto k = static_cast<std::size_t>(key);
                for (const auto j : list)
                {
                    auto* const target = parameters.at(static_cast<std::size_t>(j));
                    parameters.at(k)->links[static_cast<unsigned>(j)] = target;
                    target->linkEnabled.exchange(switchedOff);
                }
            }
        }
        else if (d.hasKind1Link)
        {
            p->linkKind = 1;
            auto* const source = parameters.at(static_cast<std::size_t>(d.kind1LinkSource));
            for (const auto j : d.kind1LinkTargets)
                source->links[static_cast<unsigned>(j)] = parameters.at(static_cast<std::size_t>(j));
        }
    }
    for (unsigned i = 0; i < static_cast<unsigned>(numParameters); ++i)
    {
        const auto& d = parameterDefinitions[i];
        if (d.kind3LinkTargets.empty())
            continue;
        parameters[i]->linkKind = 3;
        for (const auto j : d.kind3LinkTargets)
            parameters[i]->links[static_cast<unsigned>(j)] = parameters.at(static_cast<std::size_t>(j));
    }
    for (auto* p : parameters)
    {
        p->reportChangesTo(&changedParameters);
        p->registerReverseLinks();
    }
    for (auto* p : parameters)
        for (auto& [j, linked] : p->links)
            linked->linkedParameterChanged(p->getIndex());
}

KDJAudioProcessor::~KDJAudioProcessor()
{
    // The parameters outlive this part of the object (the framework's base owns them).
    for (auto* p : parameters)
        if (p != nullptr)
            p->reportChangesTo(nullptr);
}

const juce::String KDJAudioProcessor::getName() const
{
    return productName;
}

juce::StringArray KDJAudioProcessor::getAlternateDisplayNames() const
{
    juce::StringArray names;
    for (const auto* title : narrowTitles)
        names.add(juce::String(juce::CharPointer_UTF8(title)));
    return names;
}

void KDJAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The formats refuse such a rate where the host can be told; where it cannot, nothing is sized from it.
    const bool refused = !QRVHostConfig::isSupportedSampleRate(sampleRate);
    rateRefused.store(refused, std::memory_order_relaxed);
    if (refused)
        return;

    const auto layout = getBusesLayout();
    const auto setOf = [](const juce::Array<juce::AudioChannelSet>& buses, int bus) {
        return bus < buses.size() ? buses.getReference(bus) : juce::AudioChannelSet();
    };
    const auto mainIn = setOf(layout.inputBuses, 0);
    const auto mainOut = setOf(layout.outputBuses, 0);
    const auto sidechain = setOf(layout.inputBuses, 1);

    QRVAbstractDSP::HostConfig config;
    // Blocks longer than the buffers are processed in runs that fit, so the memory stays bounded whatever the host
    // announces.
    config.maxBlockSize = std::min(maximumExpectedSamplesPerBlock, QRVHostConfig::largestPreparedBlock);
    config.sampleRate = sampleRate;
    config.numInputChannels = getBusCount(true) > 0 ? getChannelCountOfBus(true, 0) : 0;
    config.numOutputChannels = getBusCount(false) > 0 ? getChannelCountOfBus(false, 0) : 0;
    config.numSidechainChannels = layout.inputBuses.size() >= 2 ? sidechain.size() : 0;
    config.inputLayoutKind = layoutIndexForChannelSet(mainIn);
    config.outputLayoutKind = layoutIndexForChannelSet(mainOut);
    config.sidechainLayoutKind = layoutIndexForChannelSet(sidechain);
    config.channelRoles = channelRolesForSet(mainIn);
    config.pluginFormat = pluginFormatCode(wrapperType);

    if (dspFacade != nullptr && dspFacade->getHostConfig() == config)
    {
        dspFacade->reset();
        dspFacade->getDSP()->setNonRealtime(isNonRealtime());
        return;
    }

    // A new facade has heard of no playing state yet.
    facadePlaying.clear();
    auto facade = std::make_shared<QRVPublicDSP>(config);
    {
        const std::lock_guard<std::mutex> lock(dspMutex);
        dspFacade.swap(facade);
    }
    facade.reset();

    for (auto* p : parameters)
        p->dspFacade = dspFacade;
    // The new DSP holds the defaults: every parameter is sent again where it differs.
    changedParameters.fetch_or(allParameters);

    const auto& dsp = *dspFacade->getDSP();
    AudioParamsForUI snapshot;
    snapshot.dspBlockSize = static_cast<int>(dsp.getBlockSize());
    snapshot.maxBlockSize = config.maxBlockSize;
    snapshot.dspSampleRate = dsp.getSampleRate();
    snapshot.sampleRate = config.sampleRate;
    snapshot.numInputChannels = config.numInputChannels;
    snapshot.numOutputChannels = config.numOutputChannels;
    snapshot.latencySamples = dspFacade->getLatencySamples();
    snapshot.inputLayoutKind = config.inputLayoutKind;
    snapshot.outputLayoutKind = config.outputLayoutKind;
    snapshot.meterMessaging = dsp.getMeters();
    editorParams.publish(snapshot);
    renderParams.publish(snapshot);

    setLatencySamples(dspFacade->getLatencySamples());
    dspFacade->getDSP()->setNonRealtime(isNonRealtime());

    inputBuffer = std::make_unique<QRVAudioBuffer>(static_cast<unsigned>(config.numInputChannels));
    inputBuffer->allocate(static_cast<unsigned>(std::max(config.maxBlockSize, 0)));
    outputBuffer = std::make_unique<QRVAudioBuffer>(static_cast<unsigned>(config.numOutputChannels));
    outputBuffer->allocate(static_cast<unsigned>(std::max(config.maxBlockSize, 0)));
    const int sidechainChannels = getBusCount(true) >= 2 ? getChannelCountOfBus(true, 1) : 0;
    sidechainBuffer = std::make_unique<QRVAudioBuffer>(static_cast<unsigned>(sidechainChannels));
    sidechainBuffer->allocate(static_cast<unsigned>(std::max(config.maxBlockSize, 0)));
    // The facade sees the processor's buffers through views fixed here, so a block only copies samples.
    inputView = std::make_unique<QRVAudioBuffer>();
    inputView->initView(*inputBuffer, 0, inputBuffer->numChannels);
    outputView = std::make_unique<QRVAudioBuffer>();
    outputView->initView(*outputBuffer, 0, outputBuffer->numChannels);
    sidechainView = std::make_unique<QRVAudioBuffer>();
    sidechainView->initView(*sidechainBuffer, 0, sidechainBuffer->numChannels);
    // Sized here, pointed at the host's channels per run.
    hostView = std::make_unique<QRVAudioBuffer>();
    hostView->initView(*outputBuffer, 0, outputBuffer->numChannels);
    hostSidechainView = std::make_unique<QRVAudioBuffer>();
    hostSidechainView->initView(*sidechainBuffer, 0, sidechainBuffer->numChannels);

    runShape.capacity = static_cast<int>(std::min(inputBuffer->numSamples, outputBuffer->numSamples));
    runShape.inputBufferChannels = static_cast<int>(inputBuffer->numChannels);
    runShape.outputBufferChannels = static_cast<int>(outputBuffer->numChannels);
    runShape.sidechainBufferChannels = static_cast<int>(sidechainBuffer->numChannels);
    runShape.mainInputs = getBusCount(true) > 0 ? getChannelCountOfBus(true, 0) : 0;
    runShape.sidechainPresent = getBusCount(true) >= 2 && getBus(true, 1) != nullptr;
    runShape.sidechainBusChannels = runShape.sidechainPresent ? getChannelCountOfBus(true, 1) : 0;

    applyLayoutRules(config);

    audioQueue.drain(this);
}

void KDJAudioProcessor::applyLayoutRules(const QRVAbstractDSP::HostConfig& config)
{
    for (auto* p : parameters)
    {
        const auto i = p->getIndex();
        const auto& d = parameterDefinitions[i];
        if (!d.layoutRules.empty())
        {
            const std::pair<int, int> keys[] {{config.inputLayoutKind, config.outputLayoutKind},
                                              {config.inputLayoutKind, -1},
                                              {-1, config.outputLayoutKind},
                                              {-1, -1}};
            const KDLayoutRule* rule = nullptr;
            for (const auto& key : keys)
                if (const auto found = d.layoutRules.find(key); found != d.layoutRules.end())
                {
                    rule = &found->second;
                    break;
                }

            if (rule != nullptr && (rule->mode == 0 || rule->mode == 2))
            {
                const QRVChecked<float> forced = rule->apply ? QRVChecked<float>(rule->value) : QRVChecked<float>();
                const float normalised = valueToNormalised(i, forced.get());
                p->setValue(normalised);
                p->sendValueChangedMessageToListeners(hostNormalised(normalised));
                p->setEnabled(false);
                p->setHidden(rule->mode == 2);
            }
            else
            {
                if (!(p->isEnabled() && p->linkEnabled.load()))
                {
                    p->setEnabled(true);
                    const float normalised = p->getDefaultValue();
                    p->setValue(normalised);
                    p->sendValueChangedMessageToListeners(hostNormalised(normalised));
                }
                if (rule != nullptr)
                    p->setHidden(false);
            }
        }

        std::vector<float> excluded;
        for (const auto& [real, pairs] : d.allowedChannelPairs)
            if (std::find(pairs.begin(), pairs.end(), std::make_pair(config.numInputChannels, config.numOutputChannels)) == pairs.end())
                excluded.push_back(static_cast<float>(real));
        p->setExcludedValues(excluded);
    }
}

// Buffers and the facade stay until the next prepareToPlay or the end of the instance, so a host that
// releases and resumes does not pay for a rebuild.
void KDJAudioProcessor::releaseResources() {}

void KDJAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processLimited(buffer, midi, BypassState::active);
}

void KDJAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processLimited(buffer, midi, BypassState::bypassed);
}

void KDJAudioProcessor::processLimited(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, BypassState bypass)
{
    const int limit = nextBlockLimit;
    nextBlockLimit = -1;
    if (limit < 0 || limit >= buffer.getNumSamples())
    {
        processBlockInternal(buffer, midi, bypass);
        return;
    }
    // A view of the block's own channels: for fewer than 32 channels the framework's buffer keeps their pointers
    // in place and allocates nothing.
    juce::AudioBuffer<float> front(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), limit);
    processBlockInternal(front, midi, bypass);
}

int KDJAudioProcessor::frameRateCode(const juce::AudioPlayHead::FrameRate& rate)
{
    const bool drop = rate.isDrop();
    const bool pullDown = rate.isPullDown();
    switch (rate.getBaseRate())
    {
        case 24: return pullDown ? 1 : 2;
        case 25: return 3;
        case 30: return pullDown ? (drop ? 5 : 4) : (drop ? 7 : 6);
        case 48: return pullDown ? 8 : 9;
        case 50: return 10;
        case 60: return pullDown ? (drop ? 12 : 11) : (drop ? 14 : 13);
        case 100: return 15;
        case 120: return pullDown ? (drop ? 17 : 16) : (drop ? 19 : 18);
        default: return 0;
    }
}

void KDJAudioProcessor::updateHostData()
{
    hostPlaying.clear();
    hostBpm.clear();
    hostFrameRate.clear();
    hostTimeInSeconds.clear();
    hostPpqPosition.clear();

    auto* const head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (!position.hasValue())
        return;

    hostPlaying = position->getIsPlaying();
    // The editor's functions (a redraw on playback start, the tempo and position) are only queued while an
    // editor consumes the rings.
    const bool playing = hostPlaying.value;
    if ((!facadePlaying.isValid() || facadePlaying.value != playing) && renderQueue.isConsumerActive())
        renderQueue.push([playing](KDJAudioProcessorEditor* editor) {
            if (const auto call = KDJEditorRingCalls::renderPlaying.load())
                call(editor, playing);
        });
    if (const auto frameRate = position->getFrameRate(); frameRate.hasValue())
        hostFrameRate = frameRateCode(*frameRate);
    if (const auto seconds = position->getTimeInSeconds(); seconds.hasValue())
        hostTimeInSeconds = *seconds;
    const auto ppq = position->getPpqPosition();
    const auto bpm = position->getBpm();
    if (ppq.hasValue() && bpm.hasValue())
    {
        hostPpqPosition = *ppq;
        hostBpm = *bpm;
        sendTransportToEditor(*ppq, *bpm);
        // The render side hears every position, a tempo of 0 included: the visual shows what the host says.
        const double p = *ppq;
        const double t = *bpm;
        if (renderQueue.isConsumerActive())
            renderQueue.push([p, t](KDJAudioProcessorEditor* editor) {
                if (const auto call = KDJEditorRingCalls::renderPosition.load())
                    call(editor, p, t);
            });
    }
}

void KDJAudioProcessor::sendTransportToEditor(double ppqPosition, double bpm)
{
    if (!editorQueue.isConsumerActive())
    {
        // An editor that opens later learns the transport again, even if it has not moved.
        transportSent = false;
        return;
    }
    if (!std::isfinite(ppqPosition) || !std::isfinite(bpm) || !(bpm > 0.0))
        return;
    if (transportSent && ppqPosition == sentPpqPosition && bpm == sentBpm)
        return;
    transportSent = true;
    sentPpqPosition = ppqPosition;
    sentBpm = bpm;
    editorQueue.push([ppqPosition, bpm](KDJAudioProcessorEditor* editor) {
        if (const auto call = KDJEditorRingCalls::editorPosition.load())
            call(editor, ppqPosition, bpm);
    });
}

void KDJAudioProcessor::fillValueSlots(std::uint64_t set)
{
    for (; set != 0; set &= set - 1)
    {
        const auto k = static_cast<std::size_t>(std::countr_zero(set));
        auto* const p = parameters[k];
        if (parameterDefinitions[k].sendsPreviousValue == 1)
        {
            // A previous value equal to the present one would be exchanged for itself and sent for nothing (the
            // DSP is only given a previous value that differs).
            const float real = p->getRealValue();
            const float old = p->peekPreviousValueForDSP() == real ? real : p->exchangePreviousValueForDSP(real);
            if (old == real)
                previousPieceValues[k].clear();
            else
                previousPieceValues[k] = snapValue(static_cast<unsigned>(k), old);
        }
        else
            previousPieceValues[k].clear();
        pieceValues[k] = p->getSnappedValue();
    }
}

void KDJAudioProcessor::pushValueSlots(QRVPublicDSP& facade, std::uint64_t set)
{
    const auto& config = facade.getHostConfig();
    const bool monoToMono = config.numInputChannels == 1 && config.numOutputChannels == 1;
    auto& dsp = *facade.getDSP();
    for (; set != 0; set &= set - 1)
    {
        const auto k = static_cast<std::size_t>(std::countr_zero(set));
        // The stereo stages have nothing to work on with one channel in and out.
        const bool zeroed = monoToMono && k >= 19 && k <= 22;
        const auto sent = [zeroed](const QRVChecked<float>& slot) { return zeroed ? 0.0f : slot.value; };
        const auto index = static_cast<unsigned>(k);
        if (previousPieceValues[k].isValid() && pieceValues[k].isValid() && previousPieceValues[k].value != pieceValues[k].value)
            dsp.setParameter(index, false, sent(previousPieceValues[k]));
        // The DSP takes a value equal to the one it holds as no change at all; most blocks change nothing.
        if (pieceValues[k].isValid() && !(dsp.getParameter(index) == sent(pieceValues[k])))
            dsp.setParameter(index, false, sent(pieceValues[k]));
        previousPieceValues[k].clear();
        pieceValues[k].clear();
    }
}

KDJAudioProcessor::MidiRecord KDJAudioProcessor::makeMidiRecord(const juce::uint8* data, int size, int samplePosition, int blockLength)
{
    MidiRecord r;
    r.position = std::clamp(samplePosition, 0, std::max(blockLength, 1) - 1);
    if (data == nullptr || size < 1)
        return r;
    const int status = data[0];
    const int d1 = size > 1 ? data[1] : 0;
    const int d2 = size > 2 ? data[2] : 0;
    const auto limited = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    const int kind = status & 0xf0;
    if (kind == 0x80 || kind == 0x90)
    {
        r.type = MidiMessageType::note;
        r.number = d1;
        r.value = limited(static_cast<float>(d2) / 127.0f);
        r.noteOn = kind == 0x90 && d2 != 0;
        r.isNote = true;
    }
    else if (kind == 0xa0 || kind == 0xb0)
    {
        r.type = kind == 0xa0 ? MidiMessageType::note : MidiMessageType::controller;
        r.number = d1;
        r.value = limited(static_cast<float>(d2) / 127.0f);
    }
    else if (kind == 0xe0)
    {
        r.type = MidiMessageType::pitchWheel;
        r.number = -1;
        r.value = limited(static_cast<float>(d2 * 128 + d1) / 16383.0f);
    }
    return r;
}

bool KDJAudioProcessor::applyMidiMessage(const MidiRecord& record, ChangeList& changes, const KDJMidiMap& map)
{
    const auto found = map.find({record.type, record.number});
    if (found == map.end())
        return false;
    const unsigned i = found->second;
    auto* const p = parameters.at(i);

    float x = 0.0f;
    if (record.type == MidiMessageType::note && p->getNumSteps() == 2)
    {
        // A note switches the parameter on for as long as it is held; aftertouch means nothing to a switch.
        if (!record.isNote)
            return false;
        x = record.noteOn ? 1.0f : 0.0f;
    }
    else if (record.type == MidiMessageType::note && record.isNote && !record.noteOn)
        x = 0.0f;
    else
        x = snapValue(i, normalisedToValue(i, record.value));

    if (!p->isValueValid(x))
        return false;

    changes.add({record.position, valueToNormalised(i, x), i});
    return true;
}

KDJAudioProcessor::ChangeList::ChangeList()
{
    changes.reserve(exactChanges + static_cast<std::size_t>(numParameters));
}

void KDJAudioProcessor::ChangeList::clear()
{
    changes.clear();
    if (arrivals != 0)
    {
        arrivalBeyond.fill(0);
        arrivals = 0;
    }
}

void KDJAudioProcessor::ChangeList::insertInOrder(const PendingChange& change)
{
    // Events arrive in buffer order, so this is nearly always the end.
    auto at = changes.end();
    while (at != changes.begin() && std::prev(at)->position > change.position)
        --at;
    changes.insert(at, change);
}

void KDJAudioProcessor::ChangeList::add(const PendingChange& change)
{
    if (changes.size() < exactChanges)
    {
        insertInOrder(change);
        return;
    }
    if (change.index >= lastBeyond.size())
        return;
    lastBeyond[change.index] = change;
    arrivalBeyond[change.index] = ++arrivals;
}

void KDJAudioProcessor::ChangeList::finish()
{
    if (arrivals == 0)
        return;
    // In the order their last values came, so that two at one position keep the order of their messages.
    std::array<unsigned, numParameters> order {};
    std::size_t count = 0;
    for (unsigned k = 0; k < arrivalBeyond.size(); ++k)
        if (arrivalBeyond[k] != 0)
            order[count++] = k;
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count),
              [this](unsigned a, unsigned b) { return arrivalBeyond[a] < arrivalBeyond[b]; });
    for (std::size_t j = 0; j < count; ++j)
        insertInOrder(lastBeyond[order[j]]);
}

void KDJAudioProcessor::applyMidi(const juce::MidiBuffer& midi, int n)
{
    const bool learnArmed = midiLearnArmed.load();
    const int learnTarget = midiLearnTarget.load();

    MidiRecord toLearn;
    bool haveToLearn = false;
    for (const auto event : midi)
    {
        const auto record = makeMidiRecord(event.data, event.numBytes, event.samplePosition, n);
        if (!applyMidiMessage(record, changeList, midiMap) && learnArmed && learnTarget != -1)
        {
            toLearn = record;
            haveToLearn = true;
        }
    }
    if (haveToLearn && toLearn.type != MidiMessageType::other && learnTarget >= 0 && learnTarget < numParameters)
    {
        const auto target = static_cast<unsigned>(learnTarget);
        const KDJMidiMapKey key {toLearn.type, toLearn.number};
        auto known = midiMap.find(key);
        // A new key needs the spare node, which the message thread replaces with the map it sends back once it
        // has stored the last learned mapping; until then learn stays armed.
        if (known == midiMap.end() && spareMidiMapNode.empty())
            return;
        // The message thread stores the same mapping into the plug-in state. The function carries the mapping
        // packed into one word instead of a copy of the map, so it fits the function's own storage and the
        // audio thread does not allocate for it. A mapping the full ring cannot carry is not learned: the
        // plug-in state would never hear of it, and learn stays armed for the next message.
        const auto packed = static_cast<std::uint32_t>(toLearn.type) << 24
                          | static_cast<std::uint32_t>((toLearn.number + 1) & 0xffff) << 8 | target;
        if (asyncQueue.push([this, packed](LockFreeAsyncUpdateQueue*) {
                storeLearnedMapping(static_cast<MidiMessageType>(packed >> 24),
                                    static_cast<int>((packed >> 8) & 0xffff) - 1, packed & 0xff);
            }))
        {
            if (known != midiMap.end())
            {
                known->second = target;
            }
            else
            {
                auto node = spareMidiMapNode.extract(spareMidiMapNode.begin());
                node.key() = key;
                node.mapped() = target;
                midiMap.insert(std::move(node));
            }
            applyMidiMessage(toLearn, changeList, midiMap);
        }
    }
}

void KDJAudioProcessor::processBlockInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, BypassState bypass)
{
    audioQueue.drain(this);
    takeMidiMap();

    if (rateRefused.load(std::memory_order_relaxed))
    {
        buffer.clear();
        return;
    }
    auto* const facade = dspFacade.get();
    if (facade == nullptr)
        return;

    const int n = buffer.getNumSamples();

    changeList.clear();
    // Most blocks bring no MIDI: then there is nothing to apply or learn.
    if (!midi.isEmpty())
    {
        applyMidi(midi, n);
        changeList.finish();
    }

    // Counted once: after a piece's DSP the list's own state would have to come back into the cache.
    const std::size_t changes = changeList.size();

    bypassState = bypass;
    updateHostData();

    if (n > 0)
    {
        // Whether the block is measured is kept here: after the DSP the measurement's own state has usually left
        // the cache, and most blocks are not measured.
        const bool measured = startLoadMeasurement();
        int start = 0;
        bool first = true;
        std::size_t next = 0;
        while (start < n)
        {
            // The changes at this piece's start, then up to the next position that has changes.
            while (next < changes && changeList[next].position <= start)
            {
                parameters.at(changeList[next].index)->setValue(changeList[next].normalised);
                ++next;
            }
            const int end = next < changes ? changeList[next].position : n;
            processPiece(*facade, buffer, start, end, first);
            first = false;
            start = end;
        }
        if (measured)
            finishLoadMeasurement(*facade, n);
    }

    if (changes != 0)
    {
        for (const auto& change : changeList)
            parameters.at(change.index)->changedByMidi.exchange(true);
        // One report waits at a time: it reports every change made before it runs. A report per block would
        // fill the ring while the message thread is busy and crowd out the learned mappings.
        if (!midiChangesReportQueued.exchange(true)
            && !asyncQueue.push([this](LockFreeAsyncUpdateQueue*) { reportMidiChanges(); }))
            midiChangesReportQueued.store(false);
    }
}

void KDJAudioProcessor::storeLearnedMapping(MidiMessageType type, int number, unsigned index)
{
    auto map = pluginState.getMidiMap();
    map[{type, number}] = index;
    pluginState.setMidiMap(map);
    // Sent back to the audio thread as well: a map sent from here while this mapping was on its way replaced
    // the audio thread's copy without it.
    midiMapUpdated();
}

void KDJAudioProcessor::reportMidiChanges()
{
    // Cleared first: a change made from here on queues a report of its own.
    midiChangesReportQueued.store(false);
    for (auto* p : parameters)
    {
        if (!p->changedByMidi.exchange(false))
            continue;
        p->beginGesture(2);
        p->endGesture(2);
        p->sendValueChangedMessageToListeners(p->getValue());
    }
}

void KDJAudioProcessor::processPiece(QRVPublicDSP& facade, juce::AudioBuffer<float>& buffer, int start, int end, bool first)
{
    // Most blocks change nothing: the word is read before the locked exchange. "Master On/Off" is looked at every
    // piece, since the bypass state stands in for its value.
    const std::uint64_t changed =
        (changedParameters.load(std::memory_order_relaxed) != 0 ? changedParameters.exchange(0) : 0) | 1;
    fillValueSlots(changed);
    if (bypassState.get() == BypassState::bypassed)
    {
        previousPieceValues[0].clear();
        pieceValues[0] = 0.0f;
    }

    if (!first)
    {
        const double seconds = static_cast<double>(start - previousPieceStart) / facade.getHostConfig().sampleRate;
        if (hostTimeInSeconds.isValid())
            hostTimeInSeconds.value += seconds;
        if (hostPpqPosition.isValid() && hostBpm.isValid())
            hostPpqPosition.value += hostBpm.value / 60.0 * seconds;
        hostFrameRate.clear();
        hostPlaying.clear();
    }
    previousPieceStart = start;

    auto& dsp = *facade.getDSP();
    if (hostTimeInSeconds.isValid())
        dsp.setTimeInSeconds(hostTimeInSeconds.value);
    if (hostPpqPosition.isValid() && hostBpm.isValid())
        dsp.setPpqPositionAndBpm(hostPpqPosition.value, hostBpm.get());
    if (hostFrameRate.isValid())
        dsp.setFrameRate(hostFrameRate.value);
    if (hostPlaying.isValid())
    {
        facade.setIsPlaying(hostPlaying.value);
        facadePlaying = hostPlaying.value;
    }

    pushValueSlots(facade, changed);

    // The buffers hold the prepared maximum block size. A host that sends more than it announced gets the
    // piece processed in runs that fit, instead of a write past the buffers' end.
    const RunShape& shape = runShape;
    const int capacity = shape.capacity;
    if (capacity <= 0)
        return;
    const int hostChannels = buffer.getNumChannels();
    const int mainInputs = shape.mainInputs;
    const int inputs = std::min({shape.inputBufferChannels, hostChannels, mainInputs});
    const int outputs = std::min(shape.outputBufferChannels, hostChannels);
    const bool sidechainPresent = shape.sidechainPresent;
    const int sidechains = sidechainPresent
                             ? std::min({shape.sidechainBusChannels, shape.sidechainBufferChannels, hostChannels - mainInputs})
                             : 0;

    // With as many main inputs as outputs, each the DSP's own count, and a sidechain (if any) of the prepared count,
    // the DSP works on the host's channels where they lie (in place, as the facade and the DSP allow): no copy in,
    // none out. The sidechain's channels follow the main inputs, so no output is written over them.
    const bool inPlace = inputs == outputs && inputs == shape.inputBufferChannels && outputs == shape.outputBufferChannels &&
                         inputs > 0 && (!sidechainPresent || sidechains == shape.sidechainBufferChannels);
    for (int run = start; run < end;)
    {
        const int length = std::min(capacity, end - run);
        if (inPlace)
        {
            for (int ch = 0; ch < outputs; ++ch)
                hostView->channels[static_cast<unsigned>(ch)] = buffer.getWritePointer(ch, run);
            for (int ch = 0; ch < sidechains; ++ch)
                hostSidechainView->channels[static_cast<unsigned>(ch)] =
                    const_cast<float*>(buffer.getReadPointer(mainInputs + ch, run));
            facade.process(*hostView, *hostView, sidechainPresent ? *hostSidechainView : *sidechainView,
                           static_cast<unsigned>(length), sidechainPresent);
            run += length;
            continue;
        }
        const auto bytes = static_cast<std::size_t>(length) * sizeof(float);
        for (int ch = 0; ch < inputs; ++ch)
            std::memcpy(inputBuffer->channels[static_cast<unsigned>(ch)], buffer.getReadPointer(ch, run), bytes);
        for (int ch = 0; ch < sidechains; ++ch)
            std::memcpy(sidechainBuffer->channels[static_cast<unsigned>(ch)], buffer.getReadPointer(mainInputs + ch, run), bytes);

        facade.process(*inputView, *outputView, *sidechainView, static_cast<unsigned>(length), sidechainPresent);

        for (int ch = 0; ch < outputs; ++ch)
            std::memcpy(buffer.getWritePointer(ch, run), outputBuffer->channels[static_cast<unsigned>(ch)], bytes);
        run += length;
    }
}

double KDJAudioProcessor::loadPercent(double elapsedNanoseconds, int numSamples, double sampleRate)
{
    return elapsedNanoseconds * 1e-6 / numSamples * sampleRate * 0.1;
}

bool KDJAudioProcessor::startLoadMeasurement()
{
    auto& load = *dspLoad;
    const auto now = std::chrono::steady_clock::now();
    load.lastBlockNanoseconds.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count(), std::memory_order_relaxed);
    if (!load.enabled.load(std::memory_order_relaxed))
        return false;
    if (load.mean.load() == -1.0f)
        load.count = 0;
    load.start = now;
    load.measuring = true;
    return true;
}

void KDJAudioProcessor::finishLoadMeasurement(const QRVPublicDSP& facade, int numSamples)
{
    auto& load = *dspLoad;
    if (!load.measuring)
        return;
    load.measuring = false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - load.start);
    const double x = loadPercent(static_cast<double>(elapsed.count()), numSamples, facade.getHostConfig().sampleRate);
    load.count += 1;
    if (load.count == 1)
    {
        load.oldMean = load.newMean = x;
        load.oldSpread = 0.0;
    }
    else
    {
        load.newMean = load.oldMean + (x - load.oldMean) / static_cast<double>(load.count);
        load.newSpread = load.oldSpread + (x - load.oldMean) * (x - load.newMean);
        load.oldMean = load.newMean;
        load.oldSpread = load.newSpread;
    }
    load.mean.exchange(static_cast<float>(load.newMean));
}

void KDJAudioProcessor::reset()
{
    if (auto* const facade = dspFacade.get())
    {
        // Every parameter, and the set of changed ones left as it is: looking again at one that holds its value
        // changes nothing.
        fillValueSlots(allParameters);
        // A reset leaves "Master On/Off" as the DSP last received it.
        previousPieceValues[0].clear();
        pieceValues[0].clear();
        pushValueSlots(*facade, allParameters & ~std::uint64_t {1});
        facade->reset();
    }
    if (renderQueue.isConsumerActive())
        visualsResetPending.exchange(true);
}

double KDJAudioProcessor::getTailLengthSeconds() const
{
    return std::numeric_limits<double>::infinity();
}

bool KDJAudioProcessor::acceptsMidi() const
{
    return true;
}

bool KDJAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* KDJAudioProcessor::createEditor()
{
    return editorFactory ? editorFactory(*this) : nullptr;
}

bool KDJAudioProcessor::hasEditor() const
{
    return static_cast<bool>(editorFactory);
}

int KDJAudioProcessor::getNumPrograms()
{
    return 1;
}

int KDJAudioProcessor::getCurrentProgram()
{
    return 0;
}

void KDJAudioProcessor::setCurrentProgram(int) {}

const juce::String KDJAudioProcessor::getProgramName(int)
{
    return {};
}

void KDJAudioProcessor::changeProgramName(int, const juce::String&) {}

juce::AudioProcessor::CurveData KDJAudioProcessor::getResponseCurve(CurveData::Type) const
{
    return {};
}

bool KDJAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return ::isBusesLayoutSupported(layouts);
}

void KDJAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement root(stateTagName);
    root.addChildElement(new juce::XmlElement(pluginState.getStateElement()));
    for (auto* p : parameters)
        root.setAttribute(attributeNameFor(*p), static_cast<double>(p->getValue()));
    copyXmlToBinary(root, destData);
}

std::unique_ptr<juce::XmlElement> KDJAudioProcessor::readState(const void* data, std::size_t sizeInBytes)
{
    const auto text = framedText(data, sizeInBytes);
    if (!text || text->size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) || !isSafeToParse(*text)
        || !orv::nesting::xmlIsWhole(*text))
        return nullptr;
    auto root = juce::parseXML(juce::String::fromUTF8(text->data(), static_cast<int>(text->size())));
    if (root == nullptr || !root->hasTagName(stateTagName))
        return nullptr;
    return root;
}

void KDJAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;
    const auto root = readState(data, static_cast<std::size_t>(sizeInBytes));
    if (root == nullptr)
        return;

    juce::XmlElement* child = nullptr;
    for (auto* e : root->getChildIterator())
        if (e->getTagName() == KDJPluginState::tagName)
        {
            child = e;
            break;
        }
    if (child != nullptr)
    {
        // The state is its attributes. Anything nested inside comes from elsewhere, and the framework's writer
        // cannot write every nesting back (text before a nested element makes it crash). Taken out of the
        // document whole: the framework's element reaches an attribute by walking to it, so copying them one by
        // one would take time growing with the square of their number.
        root->removeChildElement(child, false);
        const std::unique_ptr<juce::XmlElement> state(child);
        state->deleteAllChildElements();
        pluginState.restore(*state);
    }

    for (auto* p : parameters)
    {
        const auto name = attributeNameFor(*p);
        const auto restored = root->hasAttribute(name) ? static_cast<float>(decimalValue(root->getStringAttribute(name)))
                                                       : p->getValue();
        p->setValue(restored);
        // What the parameter now reads back: a blob's value outside 0..1 (or not a number) is no value to hand on
        // to the host.
        p->sendValueChangedMessageToListeners(p->getValue());
    }
}

void KDJAudioProcessor::updateParameterDefaults()
{
    const auto& presets = presetController->presets;
    const auto favourite = presetController->favoriteIndex;
    const KDJPresetController::Preset* preset = favourite < presets.size() ? &presets[favourite] : nullptr;
    for (auto* p : parameters)
    {
        const auto i = p->getIndex();
        const bool fromPreset = preset != nullptr && i < preset->values.size() && preset->values[i].isValid();
        p->setDefaultRealValue(snapValue(i, fromPreset ? normalisedToValue(i, preset->values[i].value)
                                                       : parameterDefinitions[i].defaultValue));
    }
}

void KDJAudioProcessor::midiMapUpdated()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The maps the audio thread swaps out come back in the slots this overwrites, and end here.
    midiMapHandOver.publish(MidiMapHandOver {pluginState.getMidiMap(), KDJMidiMap {{KDJMidiMapKey {}, 0u}}});
    midiMapChanged.emit();
}

void KDJAudioProcessor::takeMidiMap()
{
    if (!midiMapHandOver.exchangeNewest(takenMidiMaps))
        return;
    std::swap(midiMap, takenMidiMaps.map);
    std::swap(spareMidiMapNode, takenMidiMaps.spare);
}
