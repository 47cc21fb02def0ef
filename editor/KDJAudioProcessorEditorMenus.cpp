/*
 * Builds the editor's pop-up menus and carries out what is picked in them. popupItemId packs a
 * row's action and argument into one id; when a menu closes, popupMenuResult unpacks it and
 * changes the preference, parameter, preset or MIDI state it names. The mapping rows of the MIDI
 * menu carry callbacks instead of such ids. A PopupInfo travels with each shown menu: its serial
 * tells the newest menu from one it replaced, and its parameter says what the reset, lock and
 * manual rows are about. A new action therefore needs a number in the enum, a row in a builder and
 * a case in the handler.
 */
#include "KDJAudioProcessorEditor.h"

#include "Clipboard.h"
#include "KDJAudioParameter.h"
#include "KDJDiagnostic.h"
#include "KDJLanguage.h"
#include "KDJMidiLearnOverlay.h"
#include "KDJPopupMenuHeader.h"
#include "KDProductConstants.h"
#include "PrefType.h"
#include "SettingsURL.h"
#include "ValueCurves.h"
#include "ValueTexts.h"
#include "gfx/FontFallback.h"
#include "openWebPage.h"

#include <algorithm>
#include <cmath>

// The editor's menus: the context menu, the menus at the toolbar buttons (preferences, language, diagnostics,
// MIDI learn), the one handler every one of them reports to, and what their items do.

using namespace juce;

namespace
{
// Item actions.
enum Action : int
{
    // These numbers go into the item ids through popupItemId, so two actions must not share one,
    // and 0 stays free because decodePopupItemId returns it for "nothing chosen".
    copyURLAction = 1,
    pasteAction = 2,
    resetAllAction = 3,
    reloadPresetAction = 5,
    newPresetAction = 6,
    updatePresetAction = 7,
    resetToDefaultAction = 8,
    manualAtParameterAction = 9,
    advancedPaneAction = 11,
    keyboardFocusAction = 12,
    meteringAction = 13,
    scrollingAction = 14,
    tooltipsAction = 15,
    granularityAction = 16,
    hoverMarkersAction = 17,
    // One action per entry of sizeSteps, from 18 to 22. The numbers 19 to 21 have no names here
    // but are taken: the handler's default case reads them as sizes.
    smallestSizeAction = 18,
    largestSizeAction = 22,
    languageAction = 23,
    lockAction = 24,
    darkModeAction = 25,
    manualAction = 27,
    gpuAction = 28,
    midiLearnAction = 29,
    // Highest number that decodePopupItemId lets through. An action added above it has no effect
    // until this is raised too.
    lastAction = 29
};

// Percentages, in the order of the size actions: entry i belongs to smallestSizeAction + i, so
// action 20 is entry 2, or 120. Changing the number of entries means changing the action range and
// the loop in buildPreferencesMenu as well.
constexpr int sizeSteps[] = {80, 100, 120, 140, 200};
constexpr int standardItemHeight = 22;
constexpr int contextMenuMinimumWidth = 30;

// Which other controls take a control's value on Shift- or Ctrl-click: controls that share the group, and the
// row or the column. No row of this product copies its value, so every key is zero.
struct CopyKey
{
    int group = 0;
    int row = 0;
    int column = 0;

    bool isSet() const { return group != 0 || row != 0 || column != 0; }
};

CopyKey copyKeyOf(unsigned)
{
    return {};
}

// Shown in the window: the component and every parent below the window are visible. (isShowing asks the
// desktop as well, which a window not yet on screen would fail for every control.)
bool shownWithin(const Component& component, const Component& window)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        // Tested before the visibility, so the window's own visible flag does not count.
        if (c == &window)
            return true;
        if (!c->isVisible())
            return false;
    }
    // The parents ran out without meeting the window, so the component is not inside it.
    return false;
}

// Master On/Off is the one parameter that is never locked.
bool isLockExempt(const KDParameterDefinition& row)
{
    return row.index == 0;
}

// Each language's name in that language, and in English for a machine without a face for it.
constexpr const char* koreanName = "한국어";
constexpr const char* japaneseName = "日本語";
constexpr const char* portugueseName = "Português";
constexpr const char* frenchName = "Français";
constexpr const char* italianName = "Italiano";
constexpr const char* spanishName = "Español";
constexpr const char* arabicName = "العربية";
constexpr const char* chineseSimplifiedName = "简体中文";
constexpr const char* chineseTraditionalName = "繁體中文";
constexpr const char* hebrewName = "עִבְרִית";

constexpr const char* koreanEnglishName = "Korean";
constexpr const char* japaneseEnglishName = "Japanese";
constexpr const char* arabicEnglishName = "Arabic";
constexpr const char* chineseSimplifiedEnglishName = "Chinese (Simplified)";
constexpr const char* chineseTraditionalEnglishName = "Chinese (Traditional)";
constexpr const char* hebrewEnglishName = "Hebrew";

// Both names are UTF-8 and must go through String::fromUTF8. They stay empty for a value the
// switch in languageNames does not know, and the menu text for such a language is then empty too.
struct LanguageNames
{
    const char* own = "";
    const char* english = "";
};

LanguageNames languageNames(int language)
{
    switch (language)
    {
        case KDJLanguage::English: return {"English", "English"};
        case KDJLanguage::Korean: return {koreanName, koreanEnglishName};
        case KDJLanguage::Japanese: return {japaneseName, japaneseEnglishName};
        // Inter, the menus' face, has every letter of the Latin names.
        case KDJLanguage::Portuguese: return {portugueseName, portugueseName};
        case KDJLanguage::French: return {frenchName, frenchName};
        case KDJLanguage::Italian: return {italianName, italianName};
        case KDJLanguage::Spanish: return {spanishName, spanishName};
        case KDJLanguage::Arabic: return {arabicName, arabicEnglishName};
        case KDJLanguage::ChineseSimplified: return {chineseSimplifiedName, chineseSimplifiedEnglishName};
        case KDJLanguage::ChineseTraditional: return {chineseTraditionalName, chineseTraditionalEnglishName};
        case KDJLanguage::Asemic: return {"Asemic", "Asemic"};
        case KDJLanguage::Hebrew: return {hebrewName, hebrewEnglishName};
        case KDJLanguage::NoLanguage: return {"None", "None"};
        default: return {};
    }
}

bool isOfferedLanguage(int language)
{
    // Looks in the same list that buildLanguageMenu makes its rows from, so a language argument
    // that no row could have carried is turned away.
    return std::find(productLanguages.begin(), productLanguages.end(), language) != productLanguages.end();
}

// Parameters an action about a parameter or a section applies to: the section's when there is one.
std::vector<unsigned> targetsOf(const KDJAudioProcessorEditor::PopupInfo& info)
{
    // Stays empty when the menu was opened away from any parameter; the reset and lock actions
    // then loop over nothing.
    std::vector<unsigned> targets;
    if (info.section.isValid())
    {
        // The section is looked up by its id, and its list of parameters replaces the single one
        // even if both are set.
        for (const auto index : KDJAudioProcessorEditor::findSection(static_cast<int>(info.section.get())).parameters)
            targets.push_back(static_cast<unsigned>(index));
    }
    else if (info.parameter.isValid())
    {
        targets.push_back(info.parameter.get());
    }
    return targets;
}
} // namespace

bool KDJAudioProcessorEditor::faceCanDraw(juce_wchar c)
{
    // The same question the text shaper asks when the menu's own face lacks a character.
    return c < 0x80 || gfx::FontFallback::instance().faceFor(static_cast<char32_t>(c)) != nullptr;
}

// Walks the language's own name and gives up at the first character that cannot be drawn, so a
// name is shown whole or replaced whole by its English form, never mixed. With no face for Hangul,
// Korean reads "Korean". The check is passed in, so the choice can be made against something other
// than the installed fonts.
String KDJAudioProcessorEditor::languageItemText(int language, CharacterCheck drawable)
{
    const auto names = languageNames(language);
    const auto own = String::fromUTF8(names.own);
    for (auto p = own.getCharPointer(); !p.isEmpty(); ++p)
        if (!drawable(*p))
            return String::fromUTF8(names.english);
    return own;
}

// --- Item ids ----------------------------------------------------------------------------------------------

int KDJAudioProcessorEditor::popupItemId(int action, int argument)
{
    // Cantor pairing: pairs with the same sum n share a diagonal, which starts at n(n+1)/2, and
    // the argument is the place on it. Language action 23 with argument 2 gives n = 25, so 325 + 2
    // = 327. Different pairs of non-negative numbers get different ids, and an action of 1 or more
    // gives an id above 0, which JUCE keeps for a menu closed without a choice.
    const int n = action + argument;
    return n * (n + 1) / 2 + argument;
}

// Inverse of popupItemId. Finds the diagonal w, the largest number whose triangle is not above the
// id; the remainder is the argument, and w less the argument is the action. For 327, w is 25 with
// triangle 325, so the argument is 2 and the action 23. Whatever does not lead to an action from 1
// to lastAction comes back as {0, 0}.
std::pair<int, int> KDJAudioProcessorEditor::decodePopupItemId(int itemId)
{
    if (itemId <= 0)
        return {0, 0};
    // Worked in 64 bits, since the triangle just above a large int id no longer fits an int.
    const auto triangle = [](long long n) { return n * (n + 1) / 2; };
    // Solves w(w+1)/2 = id for w and rounds down. For id 327 the root of 2617 is about 51.16,
    // which gives 25.08 and so 25.
    long long w = static_cast<long long>(std::floor((std::sqrt(8.0f * static_cast<float>(itemId) + 1.0f) - 1.0f) * 0.5f));
    // Single precision is exact for every id the menus carry; a forged large one is put right here.
    while (w > 0 && triangle(w) > itemId)
        --w;
    while (triangle(w + 1) <= itemId)
        ++w;
    const auto argument = static_cast<int>(itemId - triangle(w));
    const auto action = static_cast<int>(w) - argument;
    // Id 2, for example, lies on diagonal 1 with argument 1, which leaves action 0. No menu row
    // makes such an id.
    if (action <= 0 || action > lastAction)
        return {0, 0};
    return {action, argument};
}

const KDSectionDefinition& KDJAudioProcessorEditor::findSection(int sectionId)
{
    return sectionDefinitions.at(sectionId);
}

// --- Showing menus -----------------------------------------------------------------------------------------

void KDJAudioProcessorEditor::mouseDown(const MouseEvent& event)
{
    // A click on a child reports its position in that child. Everything below works in rootLayer
    // coordinates, so both the position and the event component are converted first.
    const auto relative = event.getEventRelativeTo(&rootLayer);
    const auto mods = relative.mods;
    if (mods.isPopupMenu())
    {
        // A pop-up click with a modifier is the control's (or the host's) own gesture, not a menu.
        if (!mods.isShiftDown() && !mods.isAltDown() && !mods.isCommandDown())
            showContextMenu(relative.position.toInt(), relative.eventComponent);
        // A pop-up click ends here even when a modifier kept the menu away, so it does not move
        // the keyboard focus.
        return;
    }

    const auto current = ModifierKeys::currentModifiers;
    if (current.isShiftDown() || current.isCommandDown())
    {
        const auto* clicked = dynamic_cast<const KDJControl*>(event.originalComponent);
        if (clicked != nullptr)
        {
            const auto key = copyKeyOf(clicked->getParameterIndex());
            if (key.isSet() && !isLockExempt(clicked->getDefinition()))
            {
                const float value = clicked->getParameter()->getValueForUI();
                for (const auto& control : controls)
                {
                    if (control.get() == clicked || isLockExempt(control->getDefinition()))
                        continue;
                    const auto other = copyKeyOf(control->getParameterIndex());
                    bool target = false;
                    if (current.isCommandDown())
                        target = other.isSet() && other.group == key.group
                              && (current.isShiftDown() || other.column == key.column);
                    else
                        target = other.isSet() && other.group == key.group && other.row == key.row;
                    const auto index = control->getParameterIndex();
                    if (!target || index >= static_cast<unsigned>(KDJAudioProcessor::numParameters))
                        continue;
                    auto* const parameter = audioProcessor.parameters[index];
                    parameter->beginGesture(KDJControl::mouseSource);
                    parameter->endGesture(KDJControl::mouseSource);
                    parameter->setValue(value);
                    parameter->sendValueChangedMessageToListeners(hostNormalised(value));
                }
                return;
            }
        }
    }

    // An ordinary click takes the focus to the editor if it accepts it. Otherwise, as after
    // setKeyboardFocusMode(1), the click takes the focus away from whichever JUCE component still
    // holds it.
    if (getWantsKeyboardFocus() && isEnabled())
        grabKeyboardFocus();
    else if (auto* focused = Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

// Finds the parameter under the point, then builds the menu to match: rows about that parameter
// when there is one, the general submenus when there is none, and the settings and preset rows in
// both cases. The position is in the coordinates of eventComponent and is also read as a rootLayer
// position, so callers must pass a pair for which both hold, as mouseDown does.
void KDJAudioProcessorEditor::showContextMenu(Point<int> position, Component* eventComponent)
{
    // Only decides whether the row is greyed out. The content is examined when the row is picked,
    // and pasting can still be refused then.
    const bool pasteEnabled = clipboardMayHoldSettings();

    QRVChecked<unsigned> parameter;
    QRVChecked<unsigned> section;
    String title;
    bool stopped = false;
    if (eventComponent != nullptr)
    {
        // Goes through the display order backwards, so where two controls overlap, the one listed
        // later gets the menu.
        for (auto position_ = parameterDisplayOrder.rbegin(); position_ != parameterDisplayOrder.rend(); ++position_)
        {
            const auto index = static_cast<std::size_t>(*position_);
            // The display order may name a parameter that has no control in this editor.
            if (index >= controls.size())
                continue;
            auto& control = *controls[index];
            // Controls on a hidden pane keep their bounds and would otherwise catch clicks meant
            // for what is visible in their place.
            if (!shownWithin(control, *this))
                continue;
            const auto local = control.getLocalPoint(eventComponent, position);
            const auto& row = control.getDefinition();
            const bool inside = control.getLocalBounds().contains(local);
            // A sketch-drawn control is hit where its visual says; no row of this product groups them into a
            // section, so a hit names its own parameter.
            const bool hit = row.controlKind == kControlSketch ? control.hitTest(local.x, local.y) : inside;
            if (!hit)
                continue;
            parameter = QRVChecked<unsigned>(control.getParameterIndex());
            title = String::fromUTF8(row.name);
            stopped = true;
            break;
        }
    }
    if (!stopped && !section.isValid())
    {
        const auto point = position.toFloat();
        // Reached only when no control was hit. The HUD entries are plain rectangles in rootLayer
        // coordinates that stand for a parameter; the first that contains the point wins.
        for (const auto& item : hudTable.items)
        {
            const auto& r = item.bounds;
            // Left and top edges are inside, right and bottom are not: an item at x = 10 with
            // width 20 takes 10 up to but not including 30, so neighbours that touch never both
            // match.
            if (point.x >= r.x && point.y >= r.y && point.x < r.x + r.width && point.y < r.y + r.height)
            {
                parameter = QRVChecked<unsigned>(static_cast<unsigned>(item.parameter));
                title = String::fromUTF8(parameterDefinitions.at(static_cast<std::size_t>(item.parameter)).name);
                break;
            }
        }
    }

    PopupMenu menu;
    const bool parameterSection = parameter.isValid() || section.isValid();
    if (parameterSection)
    {
        const auto index = parameter.get();
        // Checked against the parameter count before the index is used, because the lock states
        // and the controls below are both read with it.
        if (index >= static_cast<unsigned>(KDJAudioProcessor::numParameters))
            throw std::out_of_range(kArrayAtError);
        // Relies on the controls being stored in parameter order, as toggleParameterLock does too.
        const auto& control = *controls.at(index);
        KDJPopupMenu::addHeader(menu, title);
        menu.addItem(popupItemId(manualAtParameterAction, 0), "Show in Plugin Manual", true, false);
        String resetText = "Reset to Factory Default Value";
        if (section.isValid() && findSection(static_cast<int>(section.get())).parameters.size() >= 2)
            resetText << "s";
        menu.addItem(popupItemId(resetToDefaultAction, 0), resetText, control.isEnabled(), false);
        if (!isLockExempt(control.getDefinition()))
        {
            // Read afresh each time the menu opens, so the tick shows the stored state and picking
            // the row flips it.
            const auto locks = audioProcessor.pluginState.getParameterLockStates();
            menu.addItem(popupItemId(lockAction, 0), "Lock When Switching Presets", true, locks.at(index));
        }
    }

    // No separator at the top when the parameter rows were left out.
    if (menu.getNumItems() > 0)
        menu.addSeparator();
    KDJPopupMenu::addHeader(menu, "Plugin Settings");
    menu.addItem(popupItemId(copyURLAction, 0), "Copy as URL to Clipboard", true, false);
    menu.addItem(popupItemId(pasteAction, 0), "Paste From Clipboard", pasteEnabled, false);
    menu.addItem(popupItemId(resetAllAction, 0), "Reset All to Defaults", true, false);

    menu.addSeparator();
    KDJPopupMenu::addHeader(menu, "Presets");
    const auto name = curlyQuoted(presetController->getLastPresetRecordedName());
    const bool modified = presetController->modified;
    const auto current = presetController->current();
    // A factory preset cannot be overwritten, so its Update row is greyed out. If no listed preset
    // is current, this is false and a modified state can still be saved under the recorded name.
    const bool factoryCurrent = current.isValid() && current.get() < presetController->presets.size()
                             && presetController->presets[current.get()].isUser == 0;
    menu.addItem(popupItemId(reloadPresetAction, 0), "Reset to " + name + " Preset", modified, false);
    menu.addItem(popupItemId(updatePresetAction, 0), "Update " + name + " Preset", modified && !factoryCurrent, false);
    menu.addItem(popupItemId(newPresetAction, 0), "Create New Preset", true, false);

    // These rows concern the whole editor, so they appear only for a click that hit no parameter.
    if (!parameterSection)
    {
        menu.addSeparator();
        KDJPopupMenu::addHeader(menu, "General");
        // With a single language there is nothing to choose, so the submenu is left out.
        if (productLanguages.size() > 1)
            menu.addSubMenu(prefs.language.getTitle(), buildLanguageMenu(), true);
        menu.addSubMenu("Preferences", buildPreferencesMenu(), true);
        menu.addSubMenu("Diagnostics", buildDiagnosticsMenu(), true);
        menu.addSubMenu("MIDI Learn", buildMidiMenu(), true);
        menu.addSeparator();
        menu.addItem(popupItemId(manualAction, 0), String("Read ") + productName + " Manual", true, false);
    }

    // The old menu goes first and the flag is set after it, so closing the old one cannot leave
    // the flag false while the new one is up.
    PopupMenu::dismissAllActiveMenus();
    popupMenuOpen = true;
    // The menu is placed in screen coordinates; the empty target area makes it open at the clicked
    // point itself.
    const auto screen = rootLayer.localPointToGlobal(position);
    const auto options = PopupMenu::Options()
                             .withTargetComponent(&rootLayer)
                             .withTargetScreenArea({screen.x, screen.y, 0, 0})
                             .withItemThatMustBeVisible(0)
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(standardItemHeight)
                             .withMinimumWidth(contextMenuMinimumWidth);
    PopupInfo info;
    // Raising the serial makes this the newest menu. A result that still arrives for an earlier
    // one carries a smaller number and leaves the shared menu state alone.
    info.serial = ++menuSerial;
    info.component = dynamic_cast<KDJComponent*>(eventComponent);
    info.parameter = parameter;
    info.section = section;
    // A presenter, when set, receives the finished menu with its options and info instead of JUCE
    // showing it. No result is then requested here, so the presenter has to report the choice.
    if (menuPresenter)
        menuPresenter(menu, options, info);
    else
        menu.showMenuAsync(options, ModalCallbackFunction::forComponent(popupMenuResult, this, info));
}

// Shows a menu built elsewhere, at a position in rootLayer coordinates, with the same dismissal,
// flag and serial steps as showContextMenu. Its info names no parameter, so the reset, lock and
// manual-at-parameter actions do nothing if such a menu contains them.
void KDJAudioProcessorEditor::showPopupMenu(Point<int> position, PopupMenu menu)
{
    PopupMenu::dismissAllActiveMenus();
    popupMenuOpen = true;
    const auto screen = rootLayer.localPointToGlobal(position);
    const auto options = PopupMenu::Options()
                             .withTargetComponent(&rootLayer)
                             .withTargetScreenArea({screen.x, screen.y, 0, 0})
                             .withItemThatMustBeVisible(0)
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(standardItemHeight);
    PopupInfo info;
    info.serial = ++menuSerial;
    if (menuPresenter)
        menuPresenter(menu, options, info);
    else
        menu.showMenuAsync(options, ModalCallbackFunction::forComponent(popupMenuResult, this, info));
}

// --- Menus -------------------------------------------------------------------------------------------------

PopupMenu KDJAudioProcessorEditor::buildLanguageMenu()
{
    PopupMenu menu;
    // The tick goes to the language in effect, which need not be the stored preference: a
    // preference that names no definite language still leaves one row ticked if its result is on
    // offer.
    const auto resolved = static_cast<int>(resolveLanguage());
    for (const auto language : productLanguages)
        menu.addItem(popupItemId(languageAction, language), languageItemText(language), true, language == resolved);
    return menu;
}

// Collects each preference as an entry with its title, sorts the entries and only then makes the
// menu. Choices become submenus whose ids carry the chosen value; on/off preferences become single
// ticked rows whose argument is 0, because the handler works out the new state by flipping the
// stored one.
PopupMenu KDJAudioProcessorEditor::buildPreferencesMenu()
{
    struct Entry
    {
        String text;
        PopupMenu::Item item;
    };
    std::vector<Entry> entries;
    const auto subMenu = [&entries](const std::string& title, PopupMenu sub) {
        PopupMenu::Item item(String::fromUTF8(title.c_str()));
        item.subMenu = std::make_unique<PopupMenu>(std::move(sub));
        // Members in braces are initialised from left to right, so the title is copied before the
        // item is moved away.
        entries.push_back({item.text, std::move(item)});
    };
    const auto toggle = [&entries](const std::string& title, int id, bool ticked) {
        PopupMenu::Item item(String::fromUTF8(title.c_str()));
        item.itemID = id;
        item.isTicked = ticked;
        entries.push_back({item.text, std::move(item)});
    };
    // The value itself is the id's argument. The count given here must match the limit that the
    // action's oneOf test uses in popupMenuResult, or the extra rows would do nothing.
    const auto choices = [](const KDJUserPrefs::PrefBase& pref, int action, int current, int count) {
        PopupMenu sub;
        for (int value = 0; value < count; ++value)
            sub.addItem(popupItemId(action, value), pref.getValueName(value), true, value == current);
        return sub;
    };

    subMenu(prefs.alwaysOpenAdvPane.getTitle(),
            choices(prefs.alwaysOpenAdvPane, advancedPaneAction, static_cast<int>(prefs.alwaysOpenAdvPane.value), 2));
    subMenu(prefs.granularity.getTitle(),
            choices(prefs.granularity, granularityAction, static_cast<int>(prefs.granularity.value), 2));
    subMenu(prefs.doubleClickKeyEntry.getTitle(), choices(prefs.doubleClickKeyEntry, keyboardFocusAction,
                                                          static_cast<int>(prefs.doubleClickKeyEntry.value), 2));
    // Every Linux desktop the framework knows reports its dark mode, so "Auto" is always offered.
    subMenu(prefs.darkMode.getTitle(),
            choices(prefs.darkMode, darkModeAction, static_cast<int>(prefs.darkMode.value), 3));
    toggle(prefs.metering.getTitle(), popupItemId(meteringAction, 0),
           prefs.metering.value == KDJUserPrefs::Metering::Enabled);
    toggle(prefs.scrolling.getTitle(), popupItemId(scrollingAction, 0),
           prefs.scrolling.value == KDJUserPrefs::Scrolling::Enabled);
    toggle(prefs.tooltips.getTitle(), popupItemId(tooltipsAction, 0),
           prefs.tooltips.value == KDJUserPrefs::Tooltips::Enabled);
    toggle(prefs.hoverMarkers.getTitle(), popupItemId(hoverMarkersAction, 0),
           prefs.hoverMarkers.value == KDJUserPrefs::HoverMarkers::Enabled);

    {
        // Compared with gpuSetting, the renderer now in use. If the stored choice is 1 and the
        // editor was opened with 0, the row for 1 is ticked and gets the reopen note; once both
        // agree, neither row has it.
        const int wanted = static_cast<int>(prefs.gpuAcceleration.value);
        const auto text = [&](int value) {
            String t = String::fromUTF8(prefs.gpuAcceleration.getValueName(value).c_str());
            // The running editor keeps the renderer it was opened with.
            if (value == wanted && wanted != gpuSetting)
                t << " (Reopen to Update)";
            return t;
        };
        PopupMenu sub;
        sub.addItem(popupItemId(gpuAction, 1), text(1), true, wanted == 1);
        sub.addItem(popupItemId(gpuAction, 0), text(0), true, wanted == 0);
        subMenu(prefs.gpuAcceleration.getTitle(), std::move(sub));
    }
    {
        PopupMenu sub;
        bool ticked = false;
        for (int i = 0; i < 5; ++i)
        {
            // Each size is an action of its own with argument 0, where the other choices use one
            // action and vary the argument.
            const bool current = prefs.uiScale.value == sizeSteps[i];
            ticked = ticked || current;
            sub.addItem(popupItemId(smallestSizeAction + i, 0), prefs.uiScale.getValueName(sizeSteps[i]), true, current);
        }
        // The scale need not be one of the five steps. A size such as 110 is then shown below them
        // as a ticked but disabled row, so the menu still tells the current size. Its id of -1
        // decodes to no action.
        if (!ticked)
        {
            sub.addSeparator();
            sub.addItem(-1, prefs.uiScale.getValueName(prefs.uiScale.value), false, true);
        }
        subMenu(prefs.uiScale.getTitle(), std::move(sub));
    }

    // Sorted by the displayed title, without regard to case, so the order in which the entries
    // were added above does not matter except between equal titles.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.text.compareNatural(b.text, false) < 0; });
    PopupMenu menu;
    for (auto& entry : entries)
        menu.addItem(std::move(entry.item));
    return menu;
}

// Lists one row per mapping, ticked, and clicking a row removes that mapping. The rows hold their
// own callbacks because a mapping's key is a pair that the action ids have no place for.
PopupMenu KDJAudioProcessorEditor::buildMidiMenu()
{
    PopupMenu mapped;
    std::vector<KDJMidiMapKey> keys;
    // The callbacks can run after the editor has been closed; the safe pointer is then null and
    // they do nothing.
    Component::SafePointer<KDJAudioProcessorEditor> self(this);
    for (const auto& [key, index] : midiMap)
    {
        String text;
        switch (key.first)
        {
            // Flats rather than sharps, with middle C as C4: note 60 reads "Note C4" and note 61
            // "Note Db4".
            case KDJMidiMessageType::note: text << "Note " << MidiMessage::getMidiNoteName(key.second, false, true, 4); break;
            case KDJMidiMessageType::controller: text << "CC #" << String(key.second); break;
            case KDJMidiMessageType::pitchWheel: text << "Pitch Bend"; break;
            case KDJMidiMessageType::other: break;
        }
        text << ": " << String::fromUTF8(parameterDefinitions.at(index).name);
        mapped.addItem(text, true, true, [self, key = key] {
            if (self != nullptr)
                self->midiClearMap({key});
        });
        keys.push_back(key);
    }
    if (!midiMap.empty())
        mapped.addItem("Clear All", true, false, [self, keys] {
            // Removes the keys that were listed when the menu was built, not whatever is mapped by
            // the time of the click.
            if (self != nullptr)
                self->midiClearMap(keys);
        });

    PopupMenu menu;
    // Enabled even while empty (the framework's addSubMenu would grey it out): the count says why it is empty.
    PopupMenu::Item mappedItem("Mapped (" + String(static_cast<int>(midiMap.size())) + ") ");
    mappedItem.subMenu = std::make_unique<PopupMenu>(std::move(mapped));
    menu.addItem(std::move(mappedItem));
    menu.addSeparator();
    menu.addItem(popupItemId(midiLearnAction, 0), "MIDI Learn" + String::fromUTF8("\xe2\x80\xa6"), true, midiLearn);
    return menu;
}

PopupMenu KDJAudioProcessorEditor::buildDiagnosticsMenu()
{
    KDJDiagnostic::Source source;
    source.processor = &audioProcessor;
    // Until the timer has seen a configuration the audio parameters stay unset, which is different
    // from showing default values as if they were real.
    if (timerHasConfig)
    {
        KDJAudioProcessor::AudioParamsForUI params;
        // Fills only the part that the type shares with KDSketchAudioParams; the fields it adds
        // keep their defaults.
        static_cast<KDSketchAudioParams&>(params) = audioConfig;
        source.audioParams = QRVChecked<KDJAudioProcessor::AudioParamsForUI>(params);
    }
    source.scaleFactor = hostScale.load();
    source.prefs = &prefs;
    // The same load objects that popupMenuResult switches off and clears when the menu closes.
    source.dspLoad = dspLoad;
    source.gpuLoad = gpuLoad;
    return getDiagnosticsMenu(source, getLookAndFeel());
}

// --- The result handler ------------------------------------------------------------------------------------

void KDJAudioProcessorEditor::popupMenuResult(int itemId, KDJAudioProcessorEditor* editor, PopupInfo info)
{
    // JUCE passes null when the editor was deleted while the menu was open.
    if (editor == nullptr)
        return;
    // A menu closed because a newer one opened leaves the newer one's state alone (its result arrives after
    // the newer menu showed).
    if (info.serial == editor->menuSerial)
    {
        // The diagnostics panel measured the loads only while it showed.
        for (const auto& load : {editor->dspLoad, editor->gpuLoad})
        {
            if (load == nullptr)
                continue;
            // Flag and reading are cleared together, so an old mean is not left behind for the
            // next time the panel opens.
            load->enabled.exchange(false);
            load->mean.exchange(-1.0f);
        }
        editor->popupMenuOpen = false;
        editor->bannerToolbar->resetMenuButtons();
    }
    // Done before the id is looked at, so the component is released on a dismissed menu as well.
    if (info.component != nullptr)
        info.component->resetInteraction();

    const auto [action, argument] = decodePopupItemId(itemId);
    if (action == 0)
        return;

    auto& e = *editor;
    auto& processor = e.audioProcessor;
    auto& prefs = e.prefs;
    // Items of two or three values: anything else came from a forged id and changes nothing.
    const auto oneOf = [argument = argument](int count) { return argument >= 0 && argument < count; };

    switch (action)
    {
        case copyURLAction: orv::copyTextToClipboard(settingsURLForProcessor(processor)); break;
        case pasteAction:
        {
            // The settings are applied inside this call if they are acceptable; only a refusal
            // needs a message.
            const auto content = pasteSettingsFromClipboard(processor);
            if (!content.isAccepted())
            {
                if (e.alertPresenter)
                    e.alertPresenter(pasteAlertTitle, pasteRefusalText(content));
                else
                    AlertWindow::showMessageBoxAsync(MessageBoxIconType::WarningIcon, pasteAlertTitle,
                                                     pasteRefusalText(content), {}, editor);
            }
            break;
        }
        case resetAllAction: e.resetAllToDefaults(); break;
        case reloadPresetAction: e.reloadRecordedPreset(); break;
        case newPresetAction: e.showModal(presetFormModal, true, makePresetModalSettings(0)); break;
        case updatePresetAction:
        {
            // The current preset itself, which its uuid alone may not name.
            const auto listed = e.presetController->currentListed();
            auto settings = listed.isValid() ? makePresetModalSettings(1, listed.value) : makePresetModalSettings(1);
            // With no listed preset the form has nothing to take a name from, so the last recorded
            // name is filled in.
            if (!listed.isValid())
                settings.setString(3, e.presetController->getLastPresetRecorded().toStdString());
            e.showModal(presetFormModal, true, std::move(settings));
            break;
        }
        case resetToDefaultAction:
        {
            // One gesture around all the sets: one undo step, and the host sees the parameters touched.
            std::vector<KDJAudioParameter*> parameters;
            // The list is made once, so that the begin, set and end loops run over exactly the
            // same parameters and each begun gesture is ended.
            for (const auto index : targetsOf(info))
                if (index < static_cast<unsigned>(KDJAudioProcessor::numParameters))
                    parameters.push_back(processor.parameters[index]);
            for (auto* parameter : parameters)
                parameter->beginGesture(KDJControl::mouseSource);
            for (auto* parameter : parameters)
            {
                const auto index = static_cast<unsigned>(parameter->getIndex());
                // The table holds defaults in the parameter's own units, while setValue takes the
                // normalised form.
                const float value = valueToNormalised(index, parameterDefinitions.at(index).defaultValue);
                parameter->setValue(value);
                // These are the two halves of JUCE's setValueNotifyingHost, done separately
                // because the listeners get the value after hostNormalised.
                parameter->sendValueChangedMessageToListeners(hostNormalised(value));
            }
            for (auto* parameter : parameters)
                parameter->endGesture(KDJControl::mouseSource);
            break;
        }
        case manualAtParameterAction:
            // The parameter's short name serves as the anchor on the manual page.
            if (info.parameter.isValid())
                e.openPage(String(manualAddress) + "#"
                                 + String::fromUTF8(parameterDefinitions.at(info.parameter.get()).shortName));
            break;
        case advancedPaneAction:
            if (oneOf(2))
                prefs.alwaysOpenAdvPane.set(static_cast<KDJUserPrefs::AlwaysOpenAdvPane>(argument));
            break;
        case keyboardFocusAction:
            if (oneOf(2))
                e.setKeyboardFocusMode(argument);
            break;
        case meteringAction:
        {
            const bool on = prefs.metering.value != KDJUserPrefs::Metering::Enabled;
            prefs.metering.set(on ? KDJUserPrefs::Metering::Enabled : KDJUserPrefs::Metering::Disabled);
            // The sketch host keeps its own copy of this setting, so storing the preference alone
            // would change nothing on screen there.
            e.sketchHost.metering.set(on);
            break;
        }
        case scrollingAction:
        {
            const bool on = prefs.scrolling.value != KDJUserPrefs::Scrolling::Enabled;
            prefs.scrolling.set(on ? KDJUserPrefs::Scrolling::Enabled : KDJUserPrefs::Scrolling::Disabled);
            for (const auto& control : e.controls)
            {
                const auto kind = control->getDefinition().controlKind;
                // Only these three kinds can ever scroll. For the others the flag is set to false
                // even when the preference is switched on.
                control->scrollEnabled = on && (kind == kControlSlider || kind == kControlNumberBox || kind == 13);
            }
            break;
        }
        case tooltipsAction:
        {
            const bool on = prefs.tooltips.value != KDJUserPrefs::Tooltips::Enabled;
            prefs.tooltips.set(on ? KDJUserPrefs::Tooltips::Enabled : KDJUserPrefs::Tooltips::Disabled);
            // Every control and button holds its own tooltip flag, so all their owners are
            // visited. A new group of buttons has to be added to this case, or it keeps the old
            // setting.
            for (const auto& control : e.controls)
                control->tooltipsEnabled = on;
            for (const auto& button : e.hud->getButtons())
                button->tooltipsEnabled = on;
            for (const auto& [id, button] : e.taskButtons->getButtons())
                button->tooltipsEnabled = on;
            for (const auto& [id, button] : e.mainToolbar->getButtons())
                button->tooltipsEnabled = on;
            for (const auto& [id, button] : e.bannerToolbar->getButtons())
                button->tooltipsEnabled = on;
            e.modalViewer->dismissButton->tooltipsEnabled = on;
            break;
        }
        case granularityAction:
            if (oneOf(2))
                e.setGranularity(argument);
            break;
        case hoverMarkersAction:
        {
            const bool on = prefs.hoverMarkers.value != KDJUserPrefs::HoverMarkers::Enabled;
            prefs.hoverMarkers.set(on ? KDJUserPrefs::HoverMarkers::Enabled : KDJUserPrefs::HoverMarkers::Disabled);
            // setDisplayOptions takes the options and the marker flag together, so the unchanged
            // options are passed along again.
            const auto options = e.displayOptions();
            for (const auto& control : e.controls)
                control->setDisplayOptions(options, on);
            break;
        }
        case languageAction:
            // setLanguage casts the number without checking it, so the check belongs here.
            if (isOfferedLanguage(argument))
                e.setLanguage(argument);
            break;
        case lockAction:
            // Each target is flipped on its own; with several targets, a mixed set of locks stays
            // mixed, only inverted.
            for (const auto index : targetsOf(info))
                e.toggleParameterLock(index);
            break;
        case darkModeAction:
            if (oneOf(3))
                e.setDarkMode(argument);
            break;
        case manualAction: e.openPage(manualAddress); break;
        case gpuAction:
            if (oneOf(2))
                prefs.gpuAcceleration.set(static_cast<KDJUserPrefs::GPUAcceleration>(argument));
            break;
        case midiLearnAction: e.toggleMidiLearn(); break;
        default:
            // Action 18 picks 80 and action 22 picks 200. The range test also keeps the unused
            // numbers, such as 4 or 26, from indexing past the array.
            if (action >= smallestSizeAction && action <= largestSizeAction)
                e.setUIScalePercent(static_cast<float>(sizeSteps[action - smallestSizeAction]));
            break;
    }
}

// --- Parameters and presets --------------------------------------------------------------------------------

void KDJAudioProcessorEditor::toggleParameterLock(unsigned index)
{
    const auto& control = *controls.at(index);
    if (isLockExempt(control.getDefinition()))
        return;
    auto locks = audioProcessor.pluginState.getParameterLockStates();
    locks.at(index) = !locks.at(index);
    audioProcessor.pluginState.setParameterLockStates(locks);
    applyLockStates();
}

void KDJAudioProcessorEditor::resetAllToDefaults()
{
    // The favourite skips the locked parameters: the locks are cleared only afterwards.
    presetController->applyPreset(presetController->favoriteIndex, 1, true);
    audioProcessor.pluginState.setParameterLockStates({});
    applyLockStates();
}

// --- Preferences -------------------------------------------------------------------------------------------

void KDJAudioProcessorEditor::setLanguage(int language)
{
    prefs.language.set(static_cast<KDJLanguage::Language>(language));
    // resolveLanguage takes no argument, so the new preference has to be stored before it is
    // called.
    const auto resolved = static_cast<int>(resolveLanguage());
    sketchHost.language.set(resolved);
    for (auto* layout : {&basicLayout, &advancedLayout})
    {
        // The language is written to the staging copy and takes effect with publish, which has to
        // come before the repaint.
        layout->staging().language = resolved;
        layout->publish();
        layout->repaint();
    }
    hud->setLanguage(resolved);
    const bool hoverMarkers = prefs.hoverMarkers.value == KDJUserPrefs::HoverMarkers::Enabled;
    const auto options = displayOptions();
    for (const auto& control : controls)
        control->setDisplayOptions(options, hoverMarkers);
    // Set last, when every part already has the new language, so the layout is worked out again
    // for the new texts.
    layoutDirty.store(true);
}

// Tells a failure to save the preferences once rather than at every attempt. An empty problem
// means that saving works again: it shows nothing but clears the memory, so for the calls A, A,
// empty, A the user is told at the first and the last.
void KDJAudioProcessorEditor::tellPreferencesProblem(const std::string& problem, const std::string& file)
{
    // The file is part of what is remembered, so the same problem with another file is told as a
    // new one.
    const std::string told = problem.empty() ? std::string() : problem + "\n\n" + file;
    if (told == toldPreferencesProblem)
        return;
    toldPreferencesProblem = told;
    if (problem.empty())
        return;
    const auto text = [](const std::string& s) { return String::fromUTF8(s.data(), static_cast<int>(s.size())); };
    if (alertPresenter)
        alertPresenter(prefsNotSavedTitle, text(told));
    else
        pageNotice.showMessage(prefsNotSavedTitle, text(problem), text(file), rootLayer);
}

void KDJAudioProcessorEditor::setGranularity(int value)
{
    prefs.granularity.set(static_cast<KDJUserPrefs::Granularity>(value));
    // The controls get exactly 0 or 1, with anything other than 1 taken as 0, while the sketch
    // host gets the value as it is.
    for (const auto& control : controls)
        control->granularityPreference = value == 1 ? 1 : 0;
    sketchHost.granularity.set(value);
}

// Mode 1 is the one in which the editor stays away from the keyboard: neither the editor, its
// controls nor the sketch host take the focus on a click. Any other mode lets all of them take it.
void KDJAudioProcessorEditor::setKeyboardFocusMode(int mode)
{
    prefs.doubleClickKeyEntry.set(static_cast<KDJUserPrefs::DoubleClickKeyEntry>(mode));
    if (mode == 1)
    {
        auto* focused = Component::getCurrentlyFocusedComponent();
        // Only a focus held by the editor or something inside it is given up; another window's
        // focus is left alone.
        if (focused != nullptr && (focused == this || isParentOf(focused)))
            focused->giveAwayKeyboardFocus();
    }
    setWantsKeyboardFocus(mode != 1);
    for (const auto& control : controls)
    {
        // Kept on each control because toggleMidiLearn reads it again to decide whether a click
        // may take the focus.
        control->keyEntryMode = mode;
        control->setMouseClickGrabsKeyboardFocus(mode != 1);
    }
    sketchHost.keyboardFocusMode.set(mode);
    sketchHost.setMouseClickGrabsKeyboardFocus(mode != 1);
}

// --- MIDI learn --------------------------------------------------------------------------------------------

void KDJAudioProcessorEditor::midiClearMap(std::vector<KDJMidiMapKey> keys)
{
    // From the stored map: a mapping learned while the menu was open stays.
    midiMap = audioProcessor.pluginState.getMidiMap();
    for (const auto& key : keys)
        midiMap.erase(key);
    // Stored before midiMapUpdated is called, because that call is given no map of its own.
    audioProcessor.pluginState.setMidiMap(midiMap);
    // The one way a map reaches the audio thread; a full ring leaves it pending for the timer to retry.
    audioProcessor.midiMapUpdated();
}

// Switches MIDI learn on or off everywhere it is kept: the editor's flag, the processor's armed
// flag, the toolbar button's flash, each control, the sketch host and the overlay. They have to
// change together, so this is the place to add another.
void KDJAudioProcessorEditor::toggleMidiLearn()
{
    midiLearn = !midiLearn;
    audioProcessor.midiLearnArmed.store(midiLearn);

    auto* const button = bannerToolbar->getButton(19);
    if (button == nullptr)
        throw std::out_of_range(kMapAtError);
    auto& flash = button->getPainter()->layer(KDJTextButton::flashLayer);
    if (midiLearn)
    {
        flash.stopRequest.store(false);
        flash.running.store(true);
        flash.restartRequested.store(true);
        // The flash starts at its end (1) when it is not animated or is told to jump, and
        // otherwise runs up from 0.
        flash.progress.store(flash.jumpNextStart || !flash.animated ? 1.0f : 0.0f);
    }
    else
    {
        // Only asks for the stop; running and progress are left as they are here.
        flash.stopRequest.store(true);
    }

    for (const auto& control : controls)
    {
        control->midiLearnActive = midiLearn;
        control->setMouseClickGrabsKeyboardFocus(control->keyEntryMode != 1);
        // Makes JUCE ask for the cursor again at once instead of at the next mouse move.
        control->updateMouseCursor();
    }
    sketchHost.midiLearnActive = midiLearn;

    // The null tests keep it to one overlay: it is made when learning starts and dropped when it
    // ends.
    if (midiLearn && midiLearnOverlay == nullptr)
    {
        auto overlay = std::make_shared<MidiLearnOverlay>();
        overlay->setBounds(0, 0, rootLayer.getWidth(), rootLayer.getHeight());
        // Needed because addChildComponent, unlike addAndMakeVisible, does not make the child
        // visible.
        overlay->setVisible(true);
        rootLayer.addChildComponent(*overlay);
        midiLearnOverlay = std::move(overlay);
    }
    else if (!midiLearn && midiLearnOverlay != nullptr)
    {
        // Taken out of the parent before the editor lets go of its pointer, while the component
        // certainly still exists.
        rootLayer.removeChildComponent(midiLearnOverlay.get());
        midiLearnOverlay.reset();
    }
}
