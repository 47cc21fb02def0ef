#pragma once

#include "HostWindowWatch.h"
#include "KDJAudioProcessor.h"
#include "KDJBannerToolbar.h"
#include "KDJControl.h"
#include "KDJFocusRingParent.h"
#include "KDJGPUContext.h"
#include "KDJHUDControl.h"
#include "KDJLayoutComponent.h"
#include "KDJLookAndFeelWrapper.h"
#include "KDJMainToolbar.h"
#include "KDJMetaComponent.h"
#include "KDJModalViewer.h"
#include "KDJPageNotice.h"
#include "KDJPopupMenuHandler.h"
#include "KDJPresetView.h"
#include "KDProductTables.h"
#include "QRVChecked.h"
#include "KDJRenderSnapshot.h"
#include "KDJSketchPublic.h"
#include "KDJSoftwareFrame.h"
#include "KDJTaskButtons.h"
#include "KDJTexture.h"
#include "KDJTooltipWindow.h"
#include "KDJTrackedValue.h"
#include "KDJUserPrefs.h"
#include "TripleBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The plug-in's window. It builds one control per parameter from the product's table, keeps them in step
// with the processor on a 16 ms timer, sizes and scales itself and opens the advanced pane. Its whole
// content hangs below rootLayer, which the window scale transforms as one.
//
// The timer is the only consumer of the processor's editor ring; nothing of the message thread pushes into
// it. The frame is drawn by the render thread while an OpenGL context draws it, else by paintOverChildren
// through the framework's software renderer.
class KDJAudioProcessorEditor : public juce::AudioProcessorEditor,
                                public juce::KDJPopupMenuHandler,
                                public KDJSignals::Trackable,
                                public juce::FileDragAndDropTarget,
                                public juce::Timer,
                                public juce::OpenGLRenderer,
                                public juce::FocusChangeListener,
                                public juce::DarkModeSettingListener
{
public:
    enum KDJModalState : int
    {
        noModal = 0,
        presetBrowserModal = 1,
        presetFormModal = 2
    };

    class KDJKeyboardFocusTraverser;
    class MidiLearnOverlay;

    // What an editor menu is about, handed to popupMenuResult with the chosen item.
    struct PopupInfo
    {
        // The component the menu was opened from; its interaction is reset when the menu closes.
        juce::KDJComponent* component = nullptr;
        QRVChecked<unsigned> parameter;
        QRVChecked<unsigned> section;
        // Which showing of a menu this is: a menu dismissed because another one opened reports after the
        // new one showed, and must not close what belongs to the new one.
        unsigned serial = 0;
    };

    // Shows a built menu; the framework's asynchronous menu unless a test puts its own. The callback is
    // popupMenuResult with the info, bound to this editor.
    using MenuPresenter = std::function<void(const juce::PopupMenu&, const juce::PopupMenu::Options&, PopupInfo)>;

    // Item ids of the editor's menus: an action (1 to 29) and its argument packed into one positive int by
    // Cantor pairing. decodePopupItemId answers (action, argument), or (0, 0) for an id that is no action.
    static int popupItemId(int action, int argument);
    static std::pair<int, int> decodePopupItemId(int itemId);

    // The window in design units, with the advanced pane open and closed.
    static constexpr int designHeight = 396;
    static constexpr int advancedWidth = 866;
    static constexpr int basicWidth = 512;
    // Window widths the editor keeps to, in units.
    static constexpr int minimumWidth = 100;
    static constexpr int maximumWidth = 2000;
    static constexpr int timerPeriodMs = 16;
    // The timer wakes the render thread only when its last frame is at least this old.
    static constexpr std::int64_t frameWakeNanoseconds = 4'000'000;
    // An unchanged window without a visual is still drawn this often: a little longer than half a caret
    // blink (33 ticks), so that a focused field's blinking frames stand in for it instead of adding to it.
    static constexpr std::int64_t idleFrameNanoseconds = 600'000'000;
    static constexpr int tooltipDelayMs = 700;
    // The timer's period while the window is off screen, and how often it asks whether the window is.
    static constexpr int offScreenTimerPeriodMs = 100;
    static constexpr std::int64_t viewablePollNanoseconds = 100'000'000;

    // GL state: not known yet, no usable context (final), frames drawn.
    static constexpr int glStateUnknown = 0;
    static constexpr int glStateUnusable = 1;
    static constexpr int glStateRendered = 2;

    explicit KDJAudioProcessorEditor(KDJAudioProcessor& owner);
    ~KDJAudioProcessorEditor() override;

    // While one of the editor's menus is open clicks into the window do nothing.
    bool hitTest(int x, int y) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint(juce::Graphics& g) override;
    // The software frame, drawn over the children: they are opaque to the framework and draw nothing
    // themselves, so the editor's own paint would be clipped away under them.
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex(juce::Component& component) override;
    // The host's display scale, held to the window scales the editor offers; a non-finite or non-positive one
    // is ignored.
    void setScaleFactor(float newScale) override;

    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void globalFocusChanged(juce::Component* focused) override;
    void darkModeSettingChanged() override;

    // The UI language (0 to 12) the Language preference stands for: "None" follows the host's language;
    // anything the product does not offer is English.
    unsigned resolveLanguage() const;
    // Sizes the window for the pane and scale; false when the host chose another size, which the editor
    // then adopts.
    bool applyWindowSize(bool paneOpen, float scale);
    void setUIScalePercent(float percent);
    void setAdvancedPaneOpen(bool open, bool force);
    // Shows a parameter's value in its control and applies the table's value links.
    void refreshControl(unsigned index, float normalised, float normalisedOfPlain);
    // Slot of the processor's MIDI-map signal.
    void midiMapChanged();
    // Slot of the heads-up row: a value chosen there, set inside a gesture like every click.
    void hudValueChanged(unsigned index, float normalised);
    // The DarkMode preference's value, stored and applied to the artwork, the look and feel and every control.
    void setDarkMode(int mode);
    // The theme the preference and the desktop stand for now, applied as setDarkMode applies it.
    void applyTheme();
    // From the processor's ring: the host's position in quarter notes and its tempo.
    void hostTransportChanged(double ppqPosition, double bpm);

    // The commands of the toolbars, task buttons, controls and modal requests.
    void handleToolbarCommand(unsigned id, int state);
    void handleToolbarAltClick(unsigned id);
    void handleToolbarCommandClick(unsigned id);
    void handleTaskButton(juce::KDTaskButtonId id, int state);
    void handleABAction(juce::KDJControl::ABAction action);
    void onModalRequest(int state, juce::KDJModalViewer::ModalSettings settings);
    // What the form showing now would be built from again when the user comes back to it.
    void rememberModalRequest(juce::KDJModalViewer::ModalSettings settings);
    void closeModal();
    void closeModals(int count);
    void showModal(KDJModalState state, bool remember, juce::KDJModalViewer::ModalSettings settings);
    void presentModal(std::shared_ptr<juce::Component> content, juce::KDJModalViewer::ModalSettings settings);
    // Applies the preset the plug-in state records; nothing when no preset has that uuid any more.
    void reloadRecordedPreset();

    // The context menu and the menus at the toolbar buttons (message thread).
    void mouseDown(const juce::MouseEvent& event) override;
    void showContextMenu(juce::Point<int> position, juce::Component* eventComponent);
    void showPopupMenu(juce::Point<int> position, juce::PopupMenu menu);
    static void popupMenuResult(int itemId, KDJAudioProcessorEditor* editor, PopupInfo info);
    void toggleParameterLock(unsigned index);
    void resetAllToDefaults();
    // Opens one of the product's pages; when no browser can be started, the notice shows the address instead.
    void openPage(const juce::String& url);
    // Throws std::out_of_range ("map::at:  key not found") for an id the table lacks.
    static const KDSectionDefinition& findSection(int sectionId);
    juce::PopupMenu buildLanguageMenu();
    // A language as its menu item names it: its own name, or its English name where a character of its own
    // name is one no face can draw (the menu never shows empty boxes for a name).
    using CharacterCheck = bool (*)(juce::juce_wchar);
    static bool faceCanDraw(juce::juce_wchar c);
    static juce::String languageItemText(int language, CharacterCheck drawable = faceCanDraw);
    juce::PopupMenu buildPreferencesMenu();
    juce::PopupMenu buildMidiMenu();
    juce::PopupMenu buildDiagnosticsMenu();
    void setLanguage(int language);
    void setGranularity(int value);
    void setKeyboardFocusMode(int mode);
    // Tells the user once why a preference they changed could not be stored in the file (an empty problem: it was
    // stored); the same problem again is not told again until a change has been stored.
    void tellPreferencesProblem(const std::string& problem, const std::string& file);

    // MIDI learn: removes mappings (keeping any learned since the menu opened) and switches learn mode.
    void midiClearMap(std::vector<KDJMidiMapKey> keys);
    void toggleMidiLearn();
    bool isMidiLearnOn() const { return midiLearn; }

    // The theme the DarkMode preference stands for: 0 light, 1 dark ("Auto" follows the desktop).
    int currentTheme() const;
    bool isAdvancedPaneOpen() const { return advancedPaneOpen; }
    // The editor's frame is drawn by an OpenGL context, not by paintOverChildren.
    bool isDrawnByOpenGL() const;

    // Render thread: lets go of every GPU object of the editor and of the sketch host.
    void releaseGLResources();
    // The artwork of the two layouts into canvas at scale, with the component's own opacity.
    static void paintLayoutImage(juce::KDJLayoutComponent& layout, gfx::Canvas& canvas, float scale);
    // One frame's drawing time into a load record, as a percentage of a 60 Hz frame (milliseconds x 6): a
    // running mean, and the running sum of squared deviations.
    static void finishFrameLoad(KDJAudioProcessor::CPUUsage& load, std::int64_t elapsedNanoseconds);
    // A context that has not drawn a frame this long after it was attached is taken as unusable.
    static constexpr std::int64_t firstFrameTimeoutNanoseconds = 10'000'000'000;

    // Steady-clock nanoseconds; tests replace it.
    std::function<std::int64_t()> clockNanoseconds;
    MenuPresenter menuPresenter;
    // Tells the user something went wrong (title, message); an asynchronous alert window unless a test puts
    // its own.
    std::function<void(const juce::String&, const juce::String&)> alertPresenter;

    // Members, in the order the window is built; released in reverse.
    KDJMidiMap midiMap;
    bool systemDarkMode = false;
    KDJAudioProcessor& audioProcessor;
    juce::KDJUserPrefs prefs;
    int gpuSetting = 1;
    std::shared_ptr<juce::KDJLookAndFeelWrapper> lookAndFeel;
    juce::KDJTrackedValue<double> hostTempo;
    std::shared_ptr<KDJAudioProcessor::CPUUsage> dspLoad;
    std::shared_ptr<KDJAudioProcessor::CPUUsage> gpuLoad;
    juce::OpenGLContext openGLContext;
    // The artwork of both layouts at the viewport's size and scale, and its texture (render thread).
    std::unique_ptr<gfx::Surface> layoutSurface;
    std::shared_ptr<juce::KDJTexture> layoutTexture;
    KDJSketchPublic sketchHost;
    juce::KDJMetaComponent advancedLayer;
    juce::KDJMetaComponent rootLayer;
    juce::KDJMetaComponent mainLayer;
    juce::KDJMetaComponent upperLayer;
    juce::KDJMetaComponent topLayer;
    // No row of this product is placed in a section layer.
    std::vector<juce::KDJMetaComponent*> sectionLayers;
    juce::KDJLayoutComponent basicLayout;
    juce::KDJLayoutComponent advancedLayout;
    std::shared_ptr<juce::KDJHUDControl> hud;
    std::shared_ptr<juce::KDJPresetView> presetView;
    std::shared_ptr<juce::KDJTaskButtons> taskButtons;
    std::shared_ptr<juce::KDJMainToolbar> mainToolbar;
    std::shared_ptr<juce::KDJBannerToolbar> bannerToolbar;
    std::unique_ptr<juce::KDJModalViewer> modalViewer;
    juce::KDJTooltipWindow tooltipWindow;
    std::vector<std::shared_ptr<juce::KDJControl>> controls;
    std::set<unsigned> hiddenParameters;
    std::shared_ptr<KDJPresetController> presetController;
    bool advancedPaneOpen = false;
    KDJModalState currentModal = noModal;
    juce::KDJModalViewer::ModalSettings currentModalSettings;
    std::deque<std::pair<KDJModalState, juce::KDJModalViewer::ModalSettings>> modalStack;
    std::atomic<int> glState {glStateUnknown};
    std::atomic<bool> layoutDirty {true};
    int layoutWidth = 0;
    int layoutHeight = 0;
    float layoutScale = 0.0f;
    std::atomic<float> uiScale {1.0f};
    std::atomic<float> hostScale {1.0f};
    int requestedWidth = 0;
    int requestedHeight = 0;
    int placeholderCounter = 0;
    KDSketchAudioParams audioConfig;
    // The meter registry of the newest configuration: the timer asks it whether meter data arrived.
    std::weak_ptr<MeterMessaging> meterRegistry;
    bool timerHasConfig = false;
    bool renderHasConfig = false;
    std::unique_ptr<juce::KDJGPUContext> gpuContext;
    std::shared_ptr<juce::KDJFocusRingParent> focusRingOverlay;
    TripleBuffer<juce::KDJRenderSnapshot> renderSnapshot;
    std::atomic<std::int64_t> lastFrameTime {0};
    // When the timer last woke the render thread (its clock): a frame asked for and not yet begun is due.
    std::int64_t frameRequestedAt = 0;
    std::shared_ptr<juce::Component> midiLearnOverlay;
    bool midiLearn = false;
    // Counts the menus shown; the newest one's serial.
    unsigned menuSerial = 0;
    // The last snapshot the timer took, drawn by the software frame.
    juce::KDJRenderSnapshot softwareSnapshot;
    juce::KDJSoftwareFrame softwareFrame;
    // Frames drawn by the render thread and artwork repaints it made (tests and benchmarks read them).
    // Frames without a published configuration before the placeholder visual is built.
    static constexpr int placeholderWaitFrames = 6;
    std::atomic<int> framesRendered {0};
    std::atomic<int> layoutPaints {0};
    // Whether each frame ends with glGetError (always in debug builds), and the first error it found.
    std::atomic<bool> checkGLErrors {false};
    std::atomic<unsigned> firstGLError {0};
    // The window the editor is shown in was destroyed under it (a host that destroys its own window before it
    // deletes the editor): nothing is drawn until the editor is shown in a window again.
    bool hostWindowLost = false;
    unsigned long lostWindow = 0;
    // The page that could not be opened (or the preference that could not be stored), shown over the window; it
    // goes with the editor.
    juce::KDJPageNotice pageNotice;
    // The last preferences problem the user was told of.
    std::string toldPreferencesProblem;
    // The window was off screen at the last tick: hidden, minimised, or inside a host window that is.
    bool offScreen = false;

private:
    void createControls();
    // The width limits of the wrapper the editor runs in.
    std::pair<int, int> widthLimits() const;
    // The enablement of one control after the parameter's availability and links.
    void applyEnablement(juce::KDJControl& control);
    // The configuration pass of a tick: enablement, visibility and the hidden parameters.
    void applyAudioConfiguration(const KDSketchAudioParams& config);
    // Tick steps 8 to 10: the components' animations and the focus ring; true when anything must repaint.
    bool tickComponents();
    std::shared_ptr<const juce::KDJFocusRing::Data> updateFocusRing();
    void applyLockStates();
    void placeRootLayer();
    void attachOpenGLContext();
    // Render thread: steps 3 to 21 of a frame; may throw, which renderOpenGL turns into the software frame.
    void renderFrameBody(std::chrono::steady_clock::time_point frameStart);
    // The visual's share of a frame that either thread may run: the queued functions, the configuration or
    // placeholder build and the meters.
    void updateVisual();
    // Timer: the render thread's work while no OpenGL context draws the window.
    void runSoftwareVisualFrame();
    // Timer: GL state 1, or a context that never drew, hands the window to the software frame.
    void checkOpenGLState();
    // Timer: stops the render thread once the editor's window is destroyed, and starts it again in a new one.
    void checkHostWindow();
    // Timer: the window shows and its X window is viewable (asked at most every viewablePollNanoseconds).
    bool isOnScreen();
    // The window's size as it is now, with the pane fitted into it at the largest scale that shows all of it.
    void adoptHostSize();
    // Timer: a size from outside becomes the nearest window scale.
    void snapToHostSize();
    // Connects a toolbar's buttons to the command slots.
    void connectToolbarButtons(const juce::KDJToolbar& toolbar);
    void taskButtonClicked(unsigned state, int id);
    // The display options every control shows: the resolved language and the theme.
    juce::KDJControl::DisplayOptions displayOptions() const;

    std::vector<juce::KDJRenderNode> lastCollected;
    // The default frame buffer, with the viewport's size (render thread).
    juce::KDJRenderTarget defaultTarget;
    bool renderFailureLogged = false;
    // When the timer first saw the context attached; 0 until then.
    std::int64_t attachedSince = 0;
    bool softwareFallbackApplied = false;
    orv::HostWindowWatch hostWindowWatch;
    // Set while the editor sizes itself, so resized can tell a size from outside.
    bool applyingWindowSize = false;
    bool hostSizePending = false;
    // The last size from outside the window was snapped from.
    std::pair<int, int> lastHostSize {0, 0};
    std::int64_t viewableCheckedAt = 0;
    bool viewable = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KDJAudioProcessorEditor)
};

// Tab and Shift-Tab through the parameter controls in the product's display order, not in component order:
// controls that cannot take the focus now are passed over, and so are the advanced pane's while the pane was
// closed when the traverser was made.
class KDJAudioProcessorEditor::KDJKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    explicit KDJKeyboardFocusTraverser(KDJAudioProcessorEditor& owner);

    juce::Component* getDefaultComponent(juce::Component* parent) override;
    juce::Component* getNextComponent(juce::Component* current) override;
    juce::Component* getPreviousComponent(juce::Component* current) override;
    // The controls the traverser would visit, in display order: the framework falls back to this list when
    // there is no next one, and must not find a covered or hidden control in it.
    std::vector<juce::Component*> getAllComponents(juce::Component* parent) override;

    // Whether the control at a display position may take the focus now. Throws std::out_of_range
    // ("array::at") for a position above 33.
    bool canFocusRow(unsigned position) const;

private:
    juce::Component* step(juce::Component* current, int direction) const;

    KDJAudioProcessorEditor& editor;
    const std::vector<std::shared_ptr<juce::KDJControl>>& controls;
    const bool paneOpen;
};
