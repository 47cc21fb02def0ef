#include "KDJAudioProcessorEditor.h"

#include "KDDrawingJSON.h"
#include "KDJAudioParameter.h"
#include "KDJEditorRingCalls.h"
#include "KDJIndexedControl.h"
#include "KDJLanguage.h"
#include "KDJNumberControl.h"
#include "KDJRangeControl.h"
#include "KDJRenderNode.h"
#include "KDJSketchControl.h"
#include "KDJSlider.h"
#include "KDJToggle.h"
#include "KDProductTables.h"
#include "MeterMessaging.h"
#include "ValueCurves.h"
#include "findScaleSteps.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <stdexcept>

using namespace juce;

namespace
{
std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Table rectangles are floats in design units; components get them truncated.
Rectangle<int> truncated(const KDRect& r)
{
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
}

// The plain value a normalised value stands for, snapped to the parameter's resolution: the keys of the
// table's value links. (The preset store's helper of that name answers 0 for Master On/Off, which it never
// compares; here Master On/Off is the link that matters most.)
float snappedPlainValue(unsigned index, float normalised)
{
    return snapValue(index, normalisedToValue(index, normalised));
}

bool isAdvancedPane(std::int32_t pane)
{
    return pane == kPaneAdvanced || pane == kPaneAdvancedSecond;
}

bool sameConfiguration(const KDSketchAudioParams& a, const KDSketchAudioParams& b)
{
    return a.dspBlockSize == b.dspBlockSize && a.maxBlockSize == b.maxBlockSize && a.dspSampleRate == b.dspSampleRate
        && a.sampleRate == b.sampleRate && a.numInputChannels == b.numInputChannels
        && a.numOutputChannels == b.numOutputChannels && a.latencySamples == b.latencySamples
        && a.inputLayoutKind == b.inputLayoutKind && a.outputLayoutKind == b.outputLayoutKind;
}

// Whether the software frame must be drawn again: a component moved, appeared, went, changed its opacity or
// focus, or asks for new pixels. A component without a surface (one that paints nothing, as the layers) has no
// pixels to ask for, and its dirty flag is never taken: counting it would redraw the whole window on every
// tick. Reads the surfaces, which only the software frame (this thread) makes.
bool frameChanged(const std::vector<KDJRenderNode>& now, const std::vector<KDJRenderNode>& before)
{
    if (now.size() != before.size())
        return true;
    for (std::size_t i = 0; i < now.size(); ++i)
    {
        const auto& a = now[i];
        const auto& b = before[i];
        if (a.scaffold != b.scaffold || a.bounds != b.bounds || a.alpha != b.alpha || a.visible != b.visible
            || a.focusState != b.focusState || a.editorPosition != b.editorPosition || a.clip != b.clip)
            return true;
        // A container without a painter draws nothing: its flag stays raised for ever and means nothing.
        if (a.scaffold != nullptr && a.scaffold->getPainter() != nullptr && a.scaffold->dirty.load())
            return true;
        if (frameChanged(a.children, b.children))
            return true;
    }
    return false;
}

// The language a host's language text names: its first two letters, then the Chinese variants.
unsigned languageOfHostText(const String& text)
{
    static const std::pair<const char*, unsigned> prefixes[] = {
        {"en", KDJLanguage::English},    {"ko", KDJLanguage::Korean},  {"ja", KDJLanguage::Japanese},
        {"pt", KDJLanguage::Portuguese}, {"fr", KDJLanguage::French},  {"it", KDJLanguage::Italian},
        {"es", KDJLanguage::Spanish},    {"ar", KDJLanguage::Arabic},  {"he", KDJLanguage::Hebrew}};
    const auto start = text.substring(0, 2);
    for (const auto& [prefix, language] : prefixes)
        if (start == prefix)
            return language;
    // Taiwan, Hong Kong and Macao write the traditional characters, as do texts that name that script; every
    // other Chinese (the mainland's "zh-CN" first of all) the simplified ones.
    if (text.startsWith("zh"))
    {
        for (const auto* traditional : {"zh-TW", "zh-HK", "zh-MO", "zh-Hant", "zh-CHT"})
            if (text.startsWithIgnoreCase(traditional))
                return KDJLanguage::ChineseTraditional;
        return KDJLanguage::ChineseSimplified;
    }
    return KDJLanguage::English;
}

// The ring's functions reach the editor through this: the processor knows no editor header.
void deliverTransport(KDJAudioProcessorEditor* editor, double ppqPosition, double bpm)
{
    if (editor != nullptr)
        editor->hostTransportChanged(ppqPosition, bpm);
}

// Keeps the parsed drawing alive for as long as the processor, once per processor.
KDJAudioProcessor& keepDrawing(KDJAudioProcessor& owner)
{
    std::call_once(owner.drawingOnce, [&owner] {
        owner.drawingKeeper = std::make_unique<std::shared_ptr<KDDrawingJSON>>(KDDrawingJSON::getInstance());
    });
    return owner;
}
} // namespace

KDJAudioProcessorEditor::KDJAudioProcessorEditor(KDJAudioProcessor& owner)
    : AudioProcessorEditor(keepDrawing(owner)),
      clockNanoseconds(steadyNanoseconds),
      systemDarkMode(Desktop::getInstance().isDarkModeActive()),
      audioProcessor(owner),
      gpuSetting(static_cast<int>(prefs.gpuAcceleration.value)),
      lookAndFeel(KDJLookAndFeelWrapper::getInstance()),
      dspLoad(owner.dspLoad),
      gpuLoad(owner.gpuLoad),
      sketchHost(owner, gpuSetting == 1),
      basicLayout(static_cast<int>(resolveLanguage()), currentTheme(), false),
      advancedLayout(static_cast<int>(resolveLanguage()), currentTheme(), true),
      tooltipWindow(nullptr, tooltipDelayMs),
      presetController(owner.presetController)
{
    setOpaque(true);
    focusRingOverlay = std::make_shared<KDJFocusRingParent>();

    const int theme = currentTheme();
    lookAndFeel->lookAndFeel.setTheme(theme);
    lookAndFeel->lookAndFeel.scalePercent.store(prefs.uiScale.value);
    tooltipWindow.setOpaque(false);

    Desktop::getInstance().addFocusChangeListener(this);
    Desktop::getInstance().addDarkModeSettingListener(this);
    prefs.storeProblem = [this](const std::string& problem, const std::string& file) {
        tellPreferencesProblem(problem, file);
    };

    const bool tooltips = prefs.tooltips.value == KDJUserPrefs::Tooltips::Enabled;
    modalViewer = std::make_unique<KDJModalViewer>();
    modalViewer->dismissButton->tooltipsEnabled = tooltips;

    audioProcessor.midiMapChanged.connect(&KDJAudioProcessorEditor::midiMapChanged, this);

    createControls();

    const auto language = static_cast<int>(resolveLanguage());
    const auto keyEntry = static_cast<int>(prefs.doubleClickKeyEntry.value);
    sketchHost.language.set(language);
    sketchHost.theme.set(theme);
    sketchHost.metering.set(prefs.metering.value == KDJUserPrefs::Metering::Enabled);
    sketchHost.keyboardFocusMode.set(keyEntry);
    if (keyEntry == 1)
        sketchHost.setMouseClickGrabsKeyboardFocus(false);
    sketchHost.granularity.set(static_cast<int>(prefs.granularity.value));
    sketchHost.focusIndex.set(-1);

    const auto& state = audioProcessor.pluginState.getStateElement();
    bool open = false;
    if (state.hasAttribute(KDJPluginState::advancedPaneOpenAttribute))
        open = state.getBoolAttribute(KDJPluginState::advancedPaneOpenAttribute);
    else
        open = state.getBoolAttribute(KDJPluginState::advancedPaneIsOpenAttribute)
            || prefs.alwaysOpenAdvPane.value == KDJUserPrefs::AlwaysOpenAdvPane::Open;
    setAdvancedPaneOpen(open, true);

    auto& undo = audioProcessor.undoManager;
    undo.undoStateChanged.connect(&KDJMainToolbar::undoStateChanged, mainToolbar.get());
    undo.undoStateChanged.emit(undo.position != 0, undo.position < undo.actionSets.size());

    for (std::size_t i = 0; i < parameterDefinitions.size(); ++i)
    {
        const auto index = static_cast<unsigned>(parameterDefinitions[i].index);
        if (index >= static_cast<unsigned>(KDJAudioProcessor::numParameters))
            throw std::out_of_range(kArrayAtError);
        // Reading the value brings the parameter's cached pair up to date.
        const float normalised = audioProcessor.parameters[index]->getValueForUI();
        refreshControl(index, normalised, normalised);
    }

    hud->valueChosen.connect(&KDJAudioProcessorEditor::hudValueChanged, this);

    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(keyEntry != 1);

    applyLockStates();

    midiMap = audioProcessor.pluginState.getMidiMap();
    hostTempo.set(120.0);

    openGLContext.setOpenGLVersionRequired(OpenGLContext::openGL3_2);
    openGLContext.setRenderer(this);
    openGLContext.setComponentPaintingEnabled(false);
    openGLContext.setMultisamplingEnabled(true);
    OpenGLPixelFormat format(8, 8, 16, 0);
    format.multisamplingLevel = 4;
    openGLContext.setPixelFormat(format);

    // What was queued for an editor that closed is not this editor's to run.
    audioProcessor.editorQueue.discardPending();
    audioProcessor.renderQueue.discardPending();
    KDJEditorRingCalls::editorPosition.store(&deliverTransport);

    attachOpenGLContext();

    timerCallback();
    startTimer(timerPeriodMs);
}

KDJAudioProcessorEditor::~KDJAudioProcessorEditor()
{
    stopTimer();
    // A closed window must not leave MIDI learn armed on the control that had the focus last.
    audioProcessor.midiLearnArmed.store(false);
    audioProcessor.midiLearnTarget.store(-1);
    audioProcessor.editorQueue.releaseConsumer();
    audioProcessor.renderQueue.releaseConsumer();
    Desktop::getInstance().removeFocusChangeListener(this);
    Desktop::getInstance().removeDarkModeSettingListener(this);
    openGLContext.detach();
    PopupMenu::dismissAllActiveMenus();
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
}


unsigned KDJAudioProcessorEditor::resolveLanguage() const
{
    auto language = static_cast<unsigned>(prefs.language.value);
    if (language == KDJLanguage::NoLanguage)
        language = languageOfHostText(audioProcessor.hostLanguage);
    const bool offered = std::find(productLanguages.begin(), productLanguages.end(), static_cast<std::int32_t>(language))
                      != productLanguages.end();
    return offered ? language : static_cast<unsigned>(KDJLanguage::English);
}

int KDJAudioProcessorEditor::currentTheme() const
{
    const auto mode = prefs.darkMode.value;
    if (mode == KDJUserPrefs::DarkMode::Auto)
        return systemDarkMode ? 1 : 0;
    return mode == KDJUserPrefs::DarkMode::On ? 1 : 0;
}

KDJControl::DisplayOptions KDJAudioProcessorEditor::displayOptions() const
{
    return {static_cast<int>(resolveLanguage()), currentTheme()};
}

bool KDJAudioProcessorEditor::isDrawnByOpenGL() const
{
    return openGLContext.isAttached() && glState.load() != glStateUnusable;
}

// --- Controls from the parameter table ---------------------------------------------------------------------

void KDJAudioProcessorEditor::createControls()
{
    mainLayer.setBounds(truncated(editorAreas.mainArea));
    advancedLayer.setBounds(truncated(editorAreas.advancedPane));
    upperLayer.setBounds(truncated(editorAreas.sidebar));
    topLayer.setBounds(truncated(editorAreas.banner));
    rootLayer.setInterceptsMouseClicks(false, true);
    basicLayout.setBounds(0, 0, advancedWidth, designHeight);
    advancedLayout.setBounds(0, 0, advancedWidth, designHeight);

    // Display position -> the component placed there, with the row that places it.
    std::map<std::int32_t, std::pair<KDJComponent*, const KDParameterDefinition*>> byPosition;
    const auto connectControl = [this](KDJControl& control) {
        control.menuOpenChanged.connect(&KDJAudioProcessorEditor::setPopupMenuOpen, this);
        control.abAction.connect(&KDJAudioProcessorEditor::handleABAction, this);
    };

    controls.reserve(static_cast<std::size_t>(KDJAudioProcessor::numParameters));
    for (unsigned i = 0; i < static_cast<unsigned>(KDJAudioProcessor::numParameters);)
    {
        const auto& row = parameterDefinitions[i];
        if (row.controlKind > 13)
        {
            ++i;
            continue;
        }
        const auto bounds = truncated(row.bounds);
        auto* const parameter = audioProcessor.parameters[i];

        if (row.controlKind == kControlSlider && row.upperPartner >= 0)
        {
            auto range = std::make_shared<KDJRangeControl>(parameter, i, audioProcessor.parameters.at(i + 1), i + 1);
            range->setBounds(bounds);
            // The handles share the range's lifetime: the range lives as long as either is held.
            const std::shared_ptr<KDJControl> low(range, &range->getLowHandle());
            const std::shared_ptr<KDJControl> high(range, &range->getHighHandle());
            connectControl(*low);
            connectControl(*high);
            byPosition.emplace(row.displayPosition, std::make_pair(range.get(), &low->getDefinition()));
            controls.push_back(low);
            controls.push_back(high);
            i += 2;
            continue;
        }

        std::shared_ptr<KDJControl> control;
        switch (row.controlKind)
        {
            case kControlSlider:
                control = std::make_shared<KDJSlider>(parameter, i, KDJSlider::standAlone, row.sliderSize);
                break;
            case 1:
            case 2:
            case 3:
            case 13:
                control = std::make_shared<KDJIndexedControl>(parameter, i);
                break;
            case kControlNumberBox:
                control = std::make_shared<KDJNumberControl>(parameter, i);
                break;
            case 7:
            case 8:
                control = std::make_shared<KDJToggle>(parameter, i, row.valueAreas);
                break;
            case kControlBlank:
            {
                KDJControl::Options options;
                options.entryKind = 0;
                options.gestureOnDrag = true;
                if (row.unitsPerSecond != 0.0f)
                {
                    options.ignoreKeyRepeats = true;
                    options.tapTempo = true;
                    options.tapTempoClick = true;
                }
                control = std::make_shared<KDJBlankControl>(parameter, i, options);
                break;
            }
            case kControlSketch:
                control = std::make_shared<KDJSketchControl>(parameter, i, &sketchHost);
                sketchHost.addSketchControl(control);
                break;
            default:
                break;
        }
        ++i;
        if (control == nullptr)
            continue;
        if (row.controlKind != kControlBlank)
        {
            control->setBounds(bounds);
            if (row.controlKind != kControlSketch)
                connectControl(*control);
            byPosition.emplace(row.displayPosition, std::make_pair(control.get(), &control->getDefinition()));
        }
        controls.push_back(std::move(control));
    }

    for (const auto& [position, placed] : byPosition)
    {
        auto* const component = placed.first;
        KDJMetaComponent* parent = nullptr;
        switch (placed.second->pane)
        {
            case kPaneMain: parent = &mainLayer; break;
            case kPaneSidebar: parent = &upperLayer; break;
            case kPaneAdvanced:
            case kPaneAdvancedSecond: parent = &advancedLayer; break;
            case 5: parent = &topLayer; break;
            // A section layer would be chosen by the row; this product has none, and no row asks for one.
            default: break;
        }
        if (parent == nullptr)
            continue;
        component->setBounds(component->getBounds() - parent->getPosition());
        parent->addTickChild(component);
        parent->addAndMakeVisible(*component);
    }

    const bool tooltips = prefs.tooltips.value == KDJUserPrefs::Tooltips::Enabled;
    const bool scrolling = prefs.scrolling.value == KDJUserPrefs::Scrolling::Enabled;
    const auto keyEntry = static_cast<int>(prefs.doubleClickKeyEntry.value);
    for (const auto& control : controls)
    {
        sketchHost.addControl(control->getParameterIndex(), control);
        control->keyEntryMode = keyEntry;
        if (keyEntry == 1)
            control->setMouseClickGrabsKeyboardFocus(false);
        const auto kind = control->getDefinition().controlKind;
        control->scrollEnabled = scrolling && (kind == kControlSlider || kind == kControlNumberBox || kind == 13);
        control->tooltipsEnabled = tooltips;
        control->granularityPreference = prefs.granularity.value == KDJUserPrefs::Granularity::Coarse ? 1 : 0;
    }

    const auto options = displayOptions();
    const bool hoverMarkers = prefs.hoverMarkers.value == KDJUserPrefs::HoverMarkers::Enabled;
    for (const auto& control : controls)
        control->setDisplayOptions(options, hoverMarkers);

    sketchHost.setBounds(0, 0, advancedWidth, designHeight);
    rootLayer.addAndMakeVisible(sketchHost);
    rootLayer.addChildComponent(advancedLayer);
    rootLayer.addAndMakeVisible(mainLayer);
    rootLayer.addAndMakeVisible(upperLayer);

    hud = std::make_shared<KDJHUDControl>(hudTable);
    hud->setBounds(truncated(hudTable.bounds));
    hud->setLanguage(options.language);
    for (const auto& button : hud->getButtons())
        button->tooltipsEnabled = tooltips;
    rootLayer.addTickChild(hud.get());
    rootLayer.addAndMakeVisible(*hud);

    bannerToolbar = std::make_shared<KDJBannerToolbar>();
    bannerToolbar->setBounds(topLayer.getBounds());
    for (const auto& [id, button] : bannerToolbar->getButtons())
        button->tooltipsEnabled = tooltips;
    connectToolbarButtons(*bannerToolbar);
    rootLayer.addTickChild(bannerToolbar.get());
    rootLayer.addAndMakeVisible(*bannerToolbar);
    rootLayer.addAndMakeVisible(topLayer);

    const auto recorded = presetController->indexOfRecorded();
    const auto presetName = recorded.isValid() && presetController->presets[recorded.value].name.isNotEmpty()
                                ? presetController->presets[recorded.value].name
                                : String("None");
    presetView = std::make_shared<KDJPresetView>(presetController);
    presetView->setBounds(truncated(editorAreas.presetArea));
    presetView->setWantsKeyboardFocus(false);
    presetView->presetFormRequested.connect(&KDJAudioProcessorEditor::onModalRequest, this,
                                            static_cast<int>(presetFormModal), KDJSignals::ArgPlaceholder<1> {});
    presetView->closeRequested.connect(&KDJAudioProcessorEditor::closeModal, this);
    presetView->menuOpenChanged.connect(&KDJAudioProcessorEditor::setPopupMenuOpen, this);
    rootLayer.addTickChild(presetView.get());
    rootLayer.addChildComponent(*presetView);

    mainToolbar = std::make_shared<KDJMainToolbar>(audioProcessor.parameterManager.abIndex);
    mainToolbar->setBounds(truncated(editorAreas.mainToolbar));
    mainToolbar->modifiedChanged(presetController->modified);
    mainToolbar->presetNameChanged(presetName, false);
    for (const auto& [id, button] : mainToolbar->getButtons())
        button->tooltipsEnabled = tooltips;
    connectToolbarButtons(*mainToolbar);
    presetController->presetNameChanged.connect(&KDJMainToolbar::presetNameChanged, mainToolbar.get());
    presetController->modifiedChanged.connect(&KDJMainToolbar::modifiedChanged, mainToolbar.get());
    rootLayer.addTickChild(mainToolbar.get());
    rootLayer.addAndMakeVisible(*mainToolbar);

    // The preset selected already, when it holds the recorded uuid: another that holds it too is another preset.
    if (const auto found = presetController->indexOfRecorded(); found.isValid())
    {
        presetController->applyPreset(found.value, 0, false);
        bool differs = false;
        for (unsigned i = 0; i < static_cast<unsigned>(KDJAudioProcessor::numParameters); ++i)
            differs = presetController->differsFromPreset(i, audioProcessor.parameters[i]->getValue()) || differs;
        presetController->modified = differs;
        presetController->modifiedChanged.emit(differs);
    }

    taskButtons = std::make_shared<KDJTaskButtons>();
    taskButtons->setBounds(truncated(editorAreas.sidebar));
    for (const auto& [id, button] : taskButtons->getButtons())
    {
        button->tooltipsEnabled = tooltips;
        button->clicked.connect(&KDJAudioProcessorEditor::taskButtonClicked, this);
    }
    rootLayer.addTickChild(taskButtons.get());
    rootLayer.addAndMakeVisible(*taskButtons);

    rootLayer.addTickChild(focusRingOverlay.get());
    rootLayer.addAndMakeVisible(*focusRingOverlay);
    rootLayer.addChildComponent(*modalViewer);
    addAndMakeVisible(rootLayer);
    modalViewer->dismissRequested.connect(&KDJAudioProcessorEditor::closeModal, this);
}

void KDJAudioProcessorEditor::connectToolbarButtons(const KDJToolbar& toolbar)
{
    for (const auto& [id, button] : toolbar.getButtons())
    {
        const auto buttonId = static_cast<unsigned>(id);
        button->clicked.connect(&KDJAudioProcessorEditor::handleToolbarCommand, this, buttonId,
                                KDJSignals::ArgPlaceholder<1> {});
        button->altClicked.connect(&KDJAudioProcessorEditor::handleToolbarAltClick, this, buttonId);
        button->commandClicked.connect(&KDJAudioProcessorEditor::handleToolbarCommandClick, this, buttonId);
    }
}

void KDJAudioProcessorEditor::taskButtonClicked(unsigned state, int id)
{
    handleTaskButton(static_cast<KDTaskButtonId>(id), static_cast<int>(state));
}

void KDJAudioProcessorEditor::refreshControl(unsigned index, float normalised, float normalisedOfPlain)
{
    auto& control = *controls.at(index);
    const bool shownChanged = control.setDisplayedValue(normalised);

    sketchHost.storeParameterValue(index, normalised, normalisedOfPlain);
    hud->parameterChanged(index, normalised);

    const auto& row = parameterDefinitions.at(index);
    if (!row.hiddenForValue.empty() && !row.shownForValue.empty())
    {
        const auto value = static_cast<long long>(snappedPlainValue(index, normalised));
        if (value >= 0 && static_cast<std::size_t>(value) < row.hiddenForValue.size()
            && static_cast<std::size_t>(value) < row.shownForValue.size())
        {
            for (const auto p : row.hiddenForValue[static_cast<std::size_t>(value)])
                controls.at(static_cast<std::size_t>(p))->setVisible(false);
            for (const auto p : row.shownForValue[static_cast<std::size_t>(value)])
                controls.at(static_cast<std::size_t>(p))->setVisible(true);
        }
    }

    if (!row.deactivatesAt.empty())
    {
        const auto entry = row.deactivatesAt.find(snappedPlainValue(index, normalised));
        for (const auto p : row.deactivationTargets)
        {
            const bool deactivated = entry != row.deactivatesAt.end()
                                  && std::find(entry->second.begin(), entry->second.end(), p) != entry->second.end();
            auto& target = *controls.at(static_cast<std::size_t>(p));
            if (target.inactiveFlags.at(index).exchange(deactivated) != deactivated)
                target.updateInactiveState();
        }
    }

    for (unsigned j = 0; j < static_cast<unsigned>(KDJAudioProcessor::numParameters); ++j)
    {
        const auto& source = parameterDefinitions[j];
        if (source.deactivationTargets.empty())
            continue;
        const bool active = !controls.at(j)->inactive.load();
        for (const auto p : source.deactivationTargets)
        {
            if (parameterDefinitions.at(static_cast<std::size_t>(p)).deactivationMode != 1)
                continue;
            auto& target = *controls.at(static_cast<std::size_t>(p));
            if (target.exchangeActivator(j, active))
                target.updateInactiveState();
        }
    }

    if (!row.sectionsDeactivatedAt.empty())
    {
        const auto entry = row.sectionsDeactivatedAt.find(snappedPlainValue(index, normalised));
        for (const auto section : row.dependentSections)
        {
            const bool dims = entry != row.sectionsDeactivatedAt.end()
                           && std::find(entry->second.begin(), entry->second.end(), section) != entry->second.end();
            sketchHost.setParameterDependency(static_cast<unsigned>(section), index, dims);
        }
    }

    presetController->updateModified(QRVChecked<unsigned>(index), QRVChecked<float>(normalised));

    if (!advancedPaneOpen && shownChanged && isAdvancedPane(row.pane) && taskButtons != nullptr)
        if (auto* paneButton = taskButtons->getButton(advancedPaneButton))
            paneButton->getPainter()->layer(KDJTextButton::flashLayer).start();
}

void KDJAudioProcessorEditor::midiMapChanged()
{
    midiMap = audioProcessor.pluginState.getMidiMap();
}

void KDJAudioProcessorEditor::hudValueChanged(unsigned index, float normalised)
{
    auto* const parameter = audioProcessor.parameters.at(index);
    // A click is a gesture: the host sees it touched and the change becomes one undo step.
    const KDJAudioParameter::ScopedGesture gesture(parameter, KDJControl::mouseSource);
    parameter->setValue(normalised);
    parameter->sendValueChangedMessageToListeners(hostNormalised(normalised));
}

void KDJAudioProcessorEditor::applyLockStates()
{
    auto locks = audioProcessor.pluginState.getParameterLockStates();
    bool corrected = false;
    for (std::size_t i = 0; i < controls.size() && i < locks.size(); ++i)
    {
        controls[i]->setLocked(locks[i]);
        // A control that refuses a lock keeps the stored flags honest.
        const bool shown = controls[i]->getPainter()->staged.locked;
        if (shown != locks[i])
        {
            locks[i] = shown;
            corrected = true;
        }
    }
    if (corrected)
        audioProcessor.pluginState.setParameterLockStates(locks);
}

// --- The timer ---------------------------------------------------------------------------------------------

void KDJAudioProcessorEditor::hostTransportChanged(double ppqPosition, double bpm)
{
    hostTempo.set(bpm);
    sketchHost.setHostPosition(ppqPosition, bpm);
}

void KDJAudioProcessorEditor::applyEnablement(KDJControl& control)
{
    control.refreshEnablement();
}

void KDJAudioProcessorEditor::applyAudioConfiguration(const KDSketchAudioParams& config)
{
    audioConfig = config;
    timerHasConfig = true;
    std::set<unsigned> hidden;
    for (std::size_t i = 0; i < controls.size(); ++i)
    {
        auto& control = *controls[i];
        applyEnablement(control);
        control.setVisible(control.getVisibilityRequest());
        if (audioProcessor.parameters.at(i)->isHidden())
            hidden.insert(static_cast<unsigned>(i));
    }
    if (hidden != hiddenParameters)
    {
        hiddenParameters = hidden;
        basicLayout.setHiddenParameters(hidden);
        advancedLayout.setHiddenParameters(hidden);
        layoutDirty.store(true);
    }
}

std::shared_ptr<const KDJFocusRing::Data> KDJAudioProcessorEditor::updateFocusRing()
{
    auto* const focused = Component::getCurrentlyFocusedComponent();
    std::shared_ptr<const KDJFocusRing::Data> target;
    if (focused != nullptr && isParentOf(focused))
        if (const auto* ring = dynamic_cast<const KDJFocusRing*>(focused))
            target = ring->getFocusRingData();

    if (focusRingOverlay->exchangeData(target) && target != nullptr)
    {
        if (auto* parent = focusRingOverlay->getParentComponent())
        {
            const auto area = parent->getLocalArea(focused, focused->getLocalBounds());
            constexpr int margin = KDJFocusRingParent::margin;
            focusRingOverlay->setBounds(area.getX() - margin, area.getY() - margin,
                                        std::max(0, area.getWidth() + 2 * margin),
                                        std::max(0, area.getHeight() + 2 * margin));
        }
    }
    return focusRingOverlay->getCurrentData();
}

void KDJAudioProcessorEditor::timerCallback()
{
    audioProcessor.editorQueue.claimConsumer();
    audioProcessor.editorLastTickTime.store(clockNanoseconds());

    if (std::exchange(hostSizePending, false))
        snapToHostSize();

    audioProcessor.editorQueue.drain(this);

    const auto taken = audioProcessor.editorParams.takeNewest();
    if (taken.value != nullptr)
        meterRegistry = taken.value->meterMessaging;
    if (taken.value != nullptr && (taken.isNew || !timerHasConfig)
        && !(timerHasConfig && sameConfiguration(*taken.value, audioConfig)))
        applyAudioConfiguration(*taken.value);

    bool linkedChanged = false;
    for (unsigned i = 0; i < static_cast<unsigned>(KDJAudioProcessor::numParameters); ++i)
    {
        float normalised = 0.0f;
        float previous = 0.0f;
        if (!audioProcessor.parameterUIs[i]->pollChanged(normalised, previous))
            continue;
        refreshControl(i, normalised, previous);
        if (!audioProcessor.parameters[i]->links.empty())
            linkedChanged = true;
    }

    if (hostTempo.changed)
        for (const auto& control : controls)
            if (control->takesNoteValues())
                control->hostTempo = hostTempo.current;

    if (linkedChanged)
        for (const auto& control : controls)
            applyEnablement(*control);

    // A window nobody can see draws nothing and ticks slowly: the controls keep in step with the processor,
    // and the first tick on screen again draws what changed meanwhile (a shown window is exposed, and the
    // heartbeat is overdue by then).
    if (!isOnScreen())
    {
        checkHostWindow();
        if (!offScreen)
        {
            offScreen = true;
            startTimer(offScreenTimerPeriodMs);
        }
        hostTempo.endTick();
        return;
    }
    if (offScreen)
    {
        offScreen = false;
        startTimer(timerPeriodMs);
    }

    bool repaintNeeded = false;
    repaintNeeded = mainLayer.tick(false) || repaintNeeded;
    repaintNeeded = upperLayer.tick(false) || repaintNeeded;
    repaintNeeded = advancedLayer.tick(false) || repaintNeeded;
    repaintNeeded = topLayer.tick(false) || repaintNeeded;
    const auto focusTarget = updateFocusRing();
    repaintNeeded = rootLayer.tick(false) || repaintNeeded;
    repaintNeeded = modalViewer->tick(false) || repaintNeeded;

    std::vector<KDJRenderNode> nodes;
    QRVChecked<Rectangle<float>> clip;
    collectRenderNodes(nodes, *this, clip);

    checkHostWindow();
    const bool drawnByOpenGL = isDrawnByOpenGL();
    const bool nodesChanged = frameChanged(nodes, lastCollected);
    softwareSnapshot.nodes = nodes;
    softwareSnapshot.focusData = focusTarget;
    checkOpenGLState();
    if (glState.load() == glStateUnusable)
    {
        openGLContext.detach();
    }
    else
    {
        renderSnapshot.publish(softwareSnapshot);
        // A frame repaints the whole window on the rasteriser: an unchanged window waits for the heartbeat
        // (which keeps the queued functions and the placeholder moving), unless the visual is animating or
        // has something new to show (meter data, a setting, the mouse).
        const auto sinceFrame = clockNanoseconds() - lastFrameTime.load();
        // The first frames run at the full rate too: the placeholder visual is built after a count of frames,
        // which the heartbeat alone would stretch to seconds after the window opened.
        const bool opening = framesRendered.load() <= placeholderWaitFrames + 1;
        // A modal covers the visual and the frame does not draw it: it cannot want a frame then.
        const bool visualShown = !modalViewer->shown.load();
        bool frameWanted = repaintNeeded || nodesChanged || layoutDirty.load() || (visualShown && sketchHost.wantsFrame())
                        || opening || sinceFrame >= idleFrameNanoseconds;
        // New meter data alone: the audio runs whether anything plays or not, and most of what it sends
        // changes nothing on screen. The timer takes the visual's step itself and wakes the render thread
        // only when the step left something to draw; a frame asked for and not yet begun takes the data
        // with its own step.
        const bool framePending = frameRequestedAt > lastFrameTime.load();
        if (!frameWanted && visualShown && !framePending && sketchHost.hasSketch())
            if (const auto meters = meterRegistry.lock(); meters != nullptr && meters->hasFreshData())
                frameWanted = sketchHost.stepWithoutFrame();
        if (frameWanted && sinceFrame >= frameWakeNanoseconds && openGLContext.isAttached())
        {
            // The render thread's clock, which stamps the frame when it begins.
            frameRequestedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
            openGLContext.triggerRepaint();
        }
    }
    if (gpuSetting != 1 || glState.load() == glStateUnusable)
        runSoftwareVisualFrame();
    // A tick that began with GL drawing and ends in software (the context just failed) draws everything.
    if (!isDrawnByOpenGL() && !hostWindowLost && (drawnByOpenGL || repaintNeeded || nodesChanged || layoutDirty.load()))
        repaint();
    lastCollected = std::move(nodes);

    hostTempo.endTick();
}

bool KDJAudioProcessorEditor::isOnScreen()
{
    // Outside any window there is no screen to be off: such an editor still ticks (as a host does before it
    // shows the window, and as tests do).
    auto* peer = getPeer();
    if (peer == nullptr)
        return true;
    if (!isShowing())
        return false;
    // One round trip to the X server: asked a few times a second, not at every tick.
    const auto now = clockNanoseconds();
    if (viewableCheckedAt == 0 || now - viewableCheckedAt >= viewablePollNanoseconds || now < viewableCheckedAt)
    {
        viewableCheckedAt = now;
        viewable = hostWindowWatch.viewable(reinterpret_cast<unsigned long>(peer->getNativeHandle()));
    }
    return viewable;
}

// --- Drawing -----------------------------------------------------------------------------------------------

void KDJAudioProcessorEditor::paint(Graphics&)
{
}

void KDJAudioProcessorEditor::paintOverChildren(Graphics& g)
{
    if (isDrawnByOpenGL())
        return;
    focusRingOverlay->applySnapshotFocusData(softwareSnapshot);
    const bool repaintArtwork = layoutDirty.exchange(false);
    softwareFrame.paint(
        g, getWidth(), getHeight(), uiScale.load(), repaintArtwork,
        [this](gfx::Canvas& canvas) {
            advancedLayout.paint(&canvas);
            basicLayout.paint(&canvas);
        },
        softwareSnapshot.nodes,
        [this](Graphics& visual) {
            // The host's own paint lies under the artwork; the frame draws the visual where it belongs.
            visual.addTransform(AffineTransform::translation(sketchHost.getPosition().toFloat())
                                    .followedBy(AffineTransform::translation(rootLayer.getPosition().toFloat()))
                                    .followedBy(rootLayer.getTransform()));
            sketchHost.paint(visual);
        });
}


// --- Size, scale and the advanced pane ---------------------------------------------------------------------

std::pair<int, int> KDJAudioProcessorEditor::widthLimits() const
{
    // Only an AAX wrapper would narrow these, and there is none on this platform.
    return {minimumWidth, maximumWidth};
}

bool KDJAudioProcessorEditor::applyWindowSize(bool paneOpen, float scale)
{
    const auto [minWidth, maxWidth] = widthLimits();
    if (!(scale > 0.0f))
        scale = 0.0f;
    const int base = paneOpen ? advancedWidth : basicWidth;
    const auto width = std::clamp(static_cast<int>(std::floor(std::min(scale * static_cast<float>(base), 1.0e6f))),
                                  minWidth, maxWidth);
    scale = static_cast<float>(width) / static_cast<float>(base);
    uiScale.store(scale);

    const auto height = static_cast<int>(std::floor(static_cast<float>(designHeight) * scale));
    requestedWidth = width;
    requestedHeight = height;
    {
        const ScopedValueSetter<bool> applying(applyingWindowSize, true);
        setBounds(getX(), getY(), width, height);
    }

    if (getWidth() == width && getHeight() == height)
    {
        if (bannerToolbar != nullptr)
            bannerToolbar->updateZoomButtons(static_cast<int>(std::lround(scale * 100.0f)), minWidth, maxWidth, base);
        return true;
    }

    // The host chose another size: adopt it, with the scale its width gives the pane as it is now.
    adoptHostSize();
    return false;
}

void KDJAudioProcessorEditor::adoptHostSize()
{
    const auto [minWidth, maxWidth] = widthLimits();
    const int base = advancedPaneOpen ? advancedWidth : basicWidth;
    // The whole pane stays in the window, its aspect kept: what the size leaves over is background.
    const auto scale = std::min(static_cast<float>(getWidth()) / static_cast<float>(base),
                                static_cast<float>(getHeight()) / static_cast<float>(designHeight));
    uiScale.store(scale);
    requestedWidth = getWidth();
    requestedHeight = getHeight();
    rootLayer.setTransform(AffineTransform::scale(scale));
    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds(0, 0, rootLayer.getWidth(), rootLayer.getHeight());
    if (bannerToolbar != nullptr)
        bannerToolbar->updateZoomButtons(static_cast<int>(std::lround(scale * 100.0f)), minWidth, maxWidth, base);
    layoutDirty.store(true);
}

void KDJAudioProcessorEditor::resized()
{
    // A pixel either way is the rounding of a host's display scale, not a size of its own.
    if (!applyingWindowSize && (std::abs(getWidth() - requestedWidth) > 1 || std::abs(getHeight() - requestedHeight) > 1)
        && getWidth() > 0 && getHeight() > 0)
    {
        // A size from outside (a host, a window manager): drawn at once with the pane fitted into it, then, at
        // the next tick (outside the host's own resizing), snapped to the nearest window scale.
        adoptHostSize();
        hostSizePending = true;
        return;
    }
    rootLayer.setTransform(AffineTransform::scale(uiScale.load()));
    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds(0, 0, rootLayer.getWidth(), rootLayer.getHeight());
}

void KDJAudioProcessorEditor::snapToHostSize()
{
    const auto hostSize = std::make_pair(getWidth(), getHeight());
    // A host that imposes the same size again after a snap keeps it, fitted: asking once is enough.
    if (hostSize == lastHostSize)
        return;
    lastHostSize = hostSize;
    const auto [minWidth, maxWidth] = widthLimits();
    const int base = advancedPaneOpen ? advancedWidth : basicWidth;
    setUIScalePercent(static_cast<float>(nearestScaleStep(100.0f * uiScale.load(), minWidth, maxWidth, base)));
}

void KDJAudioProcessorEditor::setScaleFactor(float newScale)
{
    if (!std::isfinite(newScale) || !(newScale > 0.0f))
        return;
    // Held to the window scales the editor offers, as the stored window size is: every format hands its host's
    // scale on through here, and a scale of 1000 asked for a window of gigabytes.
    newScale = std::clamp(newScale, static_cast<float>(KDJUserPrefs::minimumUIScale) / 100.0f,
                          static_cast<float>(KDJUserPrefs::maximumUIScale) / 100.0f);
    if (newScale == hostScale.load())
        return;
    hostScale.store(newScale);
    AudioProcessorEditor::setScaleFactor(newScale);
}

void KDJAudioProcessorEditor::setUIScalePercent(float percent)
{
    const auto rounded = std::round(percent);
    if (!applyWindowSize(advancedPaneOpen, rounded * 0.01f))
        return;
    prefs.uiScale.set(static_cast<int>(rounded));
    lookAndFeel->lookAndFeel.scalePercent.store(static_cast<int>(rounded));
}

void KDJAudioProcessorEditor::setAdvancedPaneOpen(bool open, bool force)
{
    if (!force && open == advancedPaneOpen)
        return;
    auto* const paneButton = taskButtons != nullptr ? taskButtons->getButton(advancedPaneButton) : nullptr;
    const auto prefScale = static_cast<float>(prefs.uiScale.value) * 0.01f;

    if (open)
    {
        for (const auto& control : controls)
        {
            if (!isAdvancedPane(control->getDefinition().pane))
                continue;
            // Hidden until now: everything the control draws must be drawn afresh when it appears.
            control->getPainter()->layoutDirty.store(true);
            control->textDirty.store(true);
            control->needsUpdate.store(true);
            control->getScaffold()->markDirty();
        }
        if (force && paneButton != nullptr)
            paneButton->setState(1);
        if (applyWindowSize(true, prefScale))
        {
            rootLayer.setBounds(0, 0, advancedWidth, designHeight);
            sketchHost.advancedPaneOpen.set(true);
            advancedLayer.setVisible(true);
            audioProcessor.pluginState.setAdvancedPaneOpen(true);
            advancedPaneOpen = true;
        }
        else if (paneButton != nullptr)
        {
            paneButton->setState(0);
        }
        return;
    }

    if (force && paneButton != nullptr)
        paneButton->setState(0);
    if (!applyWindowSize(false, prefScale))
    {
        if (paneButton != nullptr)
            paneButton->setState(1);
        return;
    }
    rootLayer.setBounds(0, 0, basicWidth, designHeight);
    sketchHost.advancedPaneOpen.set(false);
    advancedLayer.setVisible(false);
    audioProcessor.pluginState.setAdvancedPaneOpen(false);
    advancedPaneOpen = false;

    auto* const focused = Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && isParentOf(focused) && advancedLayer.isParentOf(focused))
    {
        if (getWantsKeyboardFocus() && isEnabled())
            grabKeyboardFocus();
        else
            focused->giveAwayKeyboardFocus();
    }
}

// --- Focus and window callbacks ----------------------------------------------------------------------------

bool KDJAudioProcessorEditor::hitTest(int x, int y)
{
    if (popupMenuOpen)
        return false;
    return AudioProcessorEditor::hitTest(x, y);
}

std::unique_ptr<ComponentTraverser> KDJAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<KDJKeyboardFocusTraverser>(*this);
}

int KDJAudioProcessorEditor::getControlParameterIndex(Component& component)
{
    // Alt held alone asks the host for no parameter (its own meaning of the key wins).
    if (ModifierKeys::currentModifiers.withoutMouseButtons() == ModifierKeys(ModifierKeys::altModifier))
        return -1;
    if (const auto* control = dynamic_cast<const KDJControl*>(&component))
        return static_cast<int>(control->getParameterIndex());
    return -1;
}

void KDJAudioProcessorEditor::globalFocusChanged(Component* focused)
{
    // The listener hears every window of the process: another editor's control is no parameter of ours.
    int index = -1;
    if (focused != nullptr && isParentOf(focused))
        if (const auto* ring = dynamic_cast<const KDJFocusRing*>(focused))
            if (const auto& data = ring->getFocusRingData())
                index = data->id;
    sketchHost.focusIndex.set(index);
    audioProcessor.midiLearnTarget.exchange(index);
}

void KDJAudioProcessorEditor::darkModeSettingChanged()
{
    systemDarkMode = Desktop::getInstance().isDarkModeActive();
    // No one chose anything: the stored preference is shown as it now is (another window may have changed it
    // since this one read it), and this window's older copy is never written back over it.
    prefs.darkMode.reload();
    applyTheme();
}

void KDJAudioProcessorEditor::setDarkMode(int mode)
{
    prefs.darkMode.set(static_cast<KDJUserPrefs::DarkMode>(mode));
    applyTheme();
}

void KDJAudioProcessorEditor::applyTheme()
{
    const int theme = currentTheme();
    sketchHost.theme.set(theme);
    for (auto* layout : {&basicLayout, &advancedLayout})
    {
        layout->staging().theme = theme;
        layout->publish();
        layout->repaint();
    }
    lookAndFeel->lookAndFeel.setTheme(theme);
    sendLookAndFeelChange();
    const bool hoverMarkers = prefs.hoverMarkers.value == KDJUserPrefs::HoverMarkers::Enabled;
    const auto options = displayOptions();
    for (const auto& control : controls)
        control->setDisplayOptions(options, hoverMarkers);
    layoutDirty.store(true);
}

bool KDJAudioProcessorEditor::isInterestedInFileDrag(const StringArray& files)
{
    if (files.size() != 1)
        return false;
    const std::lock_guard<std::recursive_mutex> lock(sketchHost.mutex);
    return sketchHost.isInterestedInFiles(files);
}

void KDJAudioProcessorEditor::filesDropped(const StringArray& files, int x, int y)
{
    if (!files.isEmpty())
        sketchHost.filesDropped(files, x, y);
}

// --- Focus order -------------------------------------------------------------------------------------------

KDJAudioProcessorEditor::KDJKeyboardFocusTraverser::KDJKeyboardFocusTraverser(KDJAudioProcessorEditor& owner)
    : editor(owner), controls(owner.controls), paneOpen(owner.advancedPaneOpen)
{
}

bool KDJAudioProcessorEditor::KDJKeyboardFocusTraverser::canFocusRow(unsigned position) const
{
    if (position >= parameterDisplayOrder.size())
        throw std::out_of_range(kArrayAtError);
    const auto index = static_cast<std::size_t>(parameterDisplayOrder[position]);
    if (!paneOpen && isAdvancedPane(parameterDefinitions.at(index).pane))
        return false;
    if (index >= controls.size())
        return false;
    const auto& control = *controls[index];
    return control.isEnabled() && control.isVisible() && control.isShowing() && control.getWantsKeyboardFocus()
        && !control.getPainter()->staged.covered;
}

Component* KDJAudioProcessorEditor::KDJKeyboardFocusTraverser::step(Component* current, int direction) const
{
    constexpr int count = static_cast<int>(parameterDisplayOrder.size());
    const auto controlAt = [this](int position) -> Component* {
        return controls[static_cast<std::size_t>(parameterDisplayOrder[static_cast<std::size_t>(position)])].get();
    };
    const auto* const control = dynamic_cast<const KDJControl*>(current);
    if (control == nullptr)
    {
        const int first = direction > 0 ? 0 : count - 1;
        return canFocusRow(static_cast<unsigned>(first)) ? controlAt(first) : nullptr;
    }
    const int position = parameterDefinitions.at(control->getParameterIndex()).displayPosition;
    for (int k = 1; k <= count; ++k)
    {
        const int next = ((position + direction * k) % count + count) % count;
        if (canFocusRow(static_cast<unsigned>(next)))
            return controlAt(next);
    }
    return nullptr;
}

Component* KDJAudioProcessorEditor::KDJKeyboardFocusTraverser::getDefaultComponent(Component*)
{
    return editor.getWantsKeyboardFocus() && editor.isEnabled() ? &editor : nullptr;
}

Component* KDJAudioProcessorEditor::KDJKeyboardFocusTraverser::getNextComponent(Component* current)
{
    return step(current, 1);
}

Component* KDJAudioProcessorEditor::KDJKeyboardFocusTraverser::getPreviousComponent(Component* current)
{
    return step(current, -1);
}

std::vector<Component*> KDJAudioProcessorEditor::KDJKeyboardFocusTraverser::getAllComponents(Component*)
{
    std::vector<Component*> focusable;
    for (unsigned position = 0; position < parameterDisplayOrder.size(); ++position)
        if (canFocusRow(position))
            focusable.push_back(controls[static_cast<std::size_t>(parameterDisplayOrder[position])].get());
    return focusable;
}
