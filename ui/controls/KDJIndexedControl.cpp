/*
 * Steps a parameter through whole-number choices by click, key or popup menu, and draws the
 * current choice with its arrows and background. A press or key opens a gesture for its source,
 * steps the value, and the matching release closes it; a menu choice opens its own gesture in
 * menuFinished. Steps and hover changes start painter layers, whose progress paintControl turns
 * into the pulse and the arrow easing. A value change while a menu is open shows a fresh menu, so
 * menuSerial and openMenus track which menu is current and how many have yet to answer.
 */
#include "KDJIndexedControl.h"
#include "KDJControlSupport.h"

#include "KDJAudioParameter.h"
#include "KDJDrawableCustomComponent.h"
#include "KDJFontType.h"
#include "KDJLookAndFeel.h"
#include "KDJTypefaces.h"
#include "ValueCurves.h"
#include "ValueSteps.h"
#include "ValueTexts.h"
#include "getValueLabel.h"

#include <gfx/Canvas.h>
#include <gfx/Effects.h>
#include <gfx/Paint.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace juce
{
namespace
{
using KDJControlSupport::fine;
using KDJControlSupport::isArrowKey;
constexpr std::int32_t pushKind = 1;
constexpr std::int32_t cycleKind = 2;
constexpr std::int32_t menuKind = 3;
constexpr std::int32_t steppedKind = 13;
// A second click that closes the menu this soon after the first acts as a double click.
constexpr std::int64_t menuResetMs = 500;
// A key or a momentary press held longer than this ends with the step pulse.
constexpr std::int64_t longPressMs = 250;
constexpr int menuItemHeight = 22;
// The menu opens beside the value area widened by this much above and below.
constexpr int anchorMargin = 6;
constexpr char32_t leftArrowGlyph = 0xE80C;
constexpr char32_t rightArrowGlyph = 0xE80D;
constexpr float arrowGlyphSize = 18.0f;

bool hasArrows(std::int32_t kind)
{
    return kind == menuKind || kind == steppedKind;
}

// A row that isMomentary accepts takes no typed digits; the others accept a choice typed as a
// number. A row with a non-zero unitsPerSecond also gets tap tempo, by click too unless it is a
// slider.
KDJControl::Options indexedOptions(const KDParameterDefinition& row)
{
    KDJControl::Options o;
    o.entryKind = row.sendsPreviousValue == 1 ? noEntry : choiceDigits;
    o.wrap = true;
    o.invertWheel = true;
    o.ignoreKeyRepeats = true;
    if (row.unitsPerSecond != 0.0f)
    {
        o.tapTempo = true;
        o.tapTempoClick = row.controlKind != kControlSlider;
    }
    return o;
}

std::uint8_t alphaByte(float fraction)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * 255.0f));
}

// Every fill, gradient and stroke of the label in one colour, as menu texts are.
KDDrawingLayer recoloured(KDDrawingLayer label, std::uint32_t colour)
{
    for (auto& element : label.elements)
    {
        // An element with neither fill colour nor shader stays unfilled, so outlines do not turn
        // into solid shapes. The label was passed by value, so the caller's drawing keeps its own
        // colours.
        if (element.fillColour != 0 || element.fillShader != nullptr)
        {
            element.fillColour = colour;
            element.fillShader = nullptr;
        }
        if (element.stroke.isValid())
            element.stroke.value.colour = colour;
    }
    return label;
}

String textOf(const char* text)
{
    return text != nullptr ? String::fromUTF8(text) : String();
}
} // namespace

// at() throws for an index outside the table, before any part of the control is built.
KDJIndexedControl::KDJIndexedControl(KDJAudioParameter* p, unsigned index)
    : KDJIndexedControl(p, index, parameterDefinitions.at(index))
{
}

KDJIndexedControl::KDJIndexedControl(KDJAudioParameter* p, unsigned index, const KDParameterDefinition& row)
    : KDJControl(p, index, indexedOptions(row), row), valueArea(definition.activeArea)
{
    const auto& a = valueArea;
    menuAnchor.setBounds(static_cast<int>(a.x), static_cast<int>(a.y) - anchorMargin,
                         static_cast<int>(std::max(a.width, 0.0f)), static_cast<int>(std::max(a.height + 2.0f * anchorMargin, 0.0f)));
    menuAnchor.setInterceptsMouseClicks(false, false);
    // Added without being made visible: only its bounds matter, as buildChoiceMenuOptions uses
    // them to place the menu.
    addChildComponent(menuAnchor);

    const float e = definition.controlKind == steppedKind ? 22.0f : 12.0f;
    const float h = definition.bounds.height;
    // Each zone runs from the control's edge to e pixels inside the value area. For an area at 20
    // with width 60 and e 12, the left zone spans 0 to 32 and the right 68 to 100. The right
    // zone's width is taken from the left margin, so it assumes equal margins on both sides.
    leftZone = {0.0f, 0.0f, a.x + e, h};
    rightZone = {a.x + a.width - e, 0.0f, a.x + e, h};

    const auto& current = getFocusRingData();
    auto ring = current != nullptr ? *current : KDJFocusRing::Data {};
    if (definition.controlStyle == 5)
        ring.extension = 0.0f;
    else if (definition.controlStyle == 0 && definition.unitKind == kUnitOnOff)
        ring.extension = 1.0f;
    else if (definition.bounds.height - a.height < 10.0f)
        ring.extension = 2.0f;
    ring.shape = KDJFocusRing::roundedRectangle;
    ring.x = a.x;
    ring.y = a.y;
    ring.width = a.width;
    ring.height = a.height;
    ring.cornerRadius = definition.cornerRadius;
    ring.visible = true;
    setFocusRingData(ring);

    ControlPainter::Look look;
    look.valueArea = a;
    look.controlKind = definition.controlKind;
    look.style = definition.controlStyle;
    look.cornerRadius = definition.cornerRadius;
    look.momentary = isMomentary();
    look.valueNames = definition.valueNames;
    controlPainter = std::make_shared<ControlPainter>(this, std::move(look), shownValue.load());
    replacePainter(controlPainter);
    painter->layer(valueLayer).setTime(250.0f);
    painter->layer(stepPulseLayer).setTime(125.0f);
    painter->layer(arrowLayer).setTime(250.0f);
    // The ring's colour, as every tick writes it.
    ring.colour = gfx::Color4f::fromColor(painter->themeColour(painter->staged));
    setFocusRingData(ring);

    updateMouseCursor();
    refreshEnablement();
    valueChanged();
    tick(true);
}

KDJIndexedControl::~KDJIndexedControl()
{
    // A menu still open answers nobody: its callback is bound to this component.
    removeChildComponent(&menuAnchor);
}

// Such a control holds its value only while pressed: mouseUp and keyUpForOwner put the default
// back unless Shift is down.
bool KDJIndexedControl::isMomentary() const
{
    return definition.sendsPreviousValue == 1;
}

// Snapping matters to the callers, which compare the result with whole numbers or cast it to an
// index.
float KDJIndexedControl::currentChoice() const
{
    return snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, shownValue.load()));
}

void KDJIndexedControl::setHoveredZone(int zone)
{
    // exchange returns the previous zone, so the arrow easing starts on a real change and not on
    // every move within one zone.
    if (controlPainter->hoveredZone.exchange(zone) != zone)
        painter->startLayer(arrowLayer);
}

void KDJIndexedControl::mouseMove(const MouseEvent& event)
{
    const auto p = event.position;
    // The right zone is tested first, as in mouseDown, so where a narrow control's zones overlap
    // the highlighted arrow is the one a click uses.
    if (hasArrows(definition.controlKind))
        setHoveredZone(rightZone.contains(p) ? rightZoneHovered : leftZone.contains(p) ? leftZoneHovered : noZone);

    const auto& a = valueArea;
    const bool inArea = p.x >= a.x && p.x < a.x + a.width && p.y >= a.y && p.y < a.y + a.height;
    if (inArea != pointerInValueArea)
    {
        pointerInValueArea = inArea;
        updateTooltipText(currentChoice());
    }
    tooltipPointerMoved(tooltipsEnabled && isInValueArea(p));
}

void KDJIndexedControl::mouseExit(const MouseEvent& event)
{
    if (pointerInValueArea)
    {
        // Cleared before the call below, which reads it to choose between the choice's long name
        // and the parameter's name.
        pointerInValueArea = false;
        updateTooltipText(currentChoice());
    }
    if (controlPainter->hoveredZone.load() != noZone)
        setHoveredZone(noZone);
    KDJControl::mouseExit(event);
}

// The shared press handlers come first, and if either takes the press nothing steps. Otherwise the
// kind decides: a cycling control mostly steps up, one with arrows steps or opens its menu, and
// the rest step by halves.
void KDJIndexedControl::mouseDown(const MouseEvent& event)
{
    // Rows that pass Shift and Ctrl clicks on (for their copy keys) do so however the press ends here.
    struct PassOn
    {
        KDJIndexedControl& control;
        const MouseEvent& event;
        // Runs on every return from mouseDown, after the press has been dealt with, because passOn
        // is declared before the first return. It reads the modifier keys as they are at that
        // moment, not those stored in the event.
        ~PassOn()
        {
            const auto& forward = control.definition.forwardToParent;
            const bool forwards = std::any_of(forward.begin(), forward.end(), [](std::int32_t v) { return v != 0; });
            const auto keys = ModifierKeys::currentModifiers;
            auto* parent = control.getParentComponent();
            if (forwards && !control.isMomentary() && (keys.isShiftDown() || keys.isCommandDown()) && parent != nullptr)
                parent->mouseDown(event.getEventRelativeTo(parent));
        }
    } passOn {*this, event};

    if (handleMouseDown(event) || handleModifierClick(event.mods))
        return;

    const auto& a = valueArea;
    const auto kind = definition.controlKind;
    const auto stepByHalf = [&] {
        openGesture(mouseSource);
        // The right half steps up, the left half down; two choices toggle either way.
        if (static_cast<int>(a.width * 0.5f + a.x) < event.x)
            stepUp(event.mods);
        else
            stepDown(event.mods);
    };

    if (kind == cycleKind)
    {
        Path rounded;
        rounded.addRoundedRectangle(a.x, a.y, a.width, a.height, definition.cornerRadius);
        // In style 0 a click anywhere steps up. In other styles only a click inside the rounded
        // shape does, and one outside it goes by halves.
        if (definition.controlStyle == 0 || rounded.contains(event.position, 1.0f))
        {
            openGesture(mouseSource);
            stepUp(event.mods);
        }
        else
        {
            stepByHalf();
        }
        return;
    }
    if (hasArrows(kind))
    {
        if (rightZone.contains(event.position))
        {
            openGesture(mouseSource);
            stepUp(event.mods);
        }
        else if (leftZone.contains(event.position))
        {
            openGesture(mouseSource);
            stepDown(event.mods);
        }
        else
        {
            // No gesture is opened for the menu: menuFinished opens one only if a value is to be
            // set, so a dismissed menu leaves none behind.
            if (controlPainter->hoveredZone.load() != noZone)
                setHoveredZone(noZone);
            showChoiceMenu();
        }
        return;
    }
    stepByHalf();
}

void KDJIndexedControl::mouseUp(const MouseEvent& event)
{
    if (!dragging)
        return;
    if (isMomentary() && !event.mods.isShiftDown())
    {
        if (event.eventTime.toMilliseconds() - lastMouseDownTime > longPressMs)
            painter->startLayer(stepPulseLayer);
        // The default is set before the gesture closes below, so the press and its release belong
        // to one gesture. Holding Shift at release keeps the pressed value.
        setParameterValue(valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, tableDefault(parameterIndex))));
    }
    // Only the gesture this press opened: another control's gesture on the parameter is not ours to end.
    if (openedGestureCount(mouseSource) > 0)
        closeGesture(mouseSource);
    KDJControl::mouseUp(event);
}

void KDJIndexedControl::updateTooltipText(float value)
{
    const auto& names = definition.longValueNames;
    String text;
    // With three long names, 2.0 shows the third and 3.0 falls back to the parameter's name. A NaN
    // fails both comparisons and so is not used as an index.
    if (!names.empty() && value >= 0.0f && value < static_cast<float>(names.size()) && pointerInValueArea)
        text = textOf(names[static_cast<std::size_t>(value)]);
    else
        text = parameterName();
    setTooltipText(text);
}

void KDJIndexedControl::valueChanged()
{
    updateTooltipText(currentChoice());
    // The open menu was built for the old value, so a new one with the right tick replaces it;
    // menuFinished recognises the old one by its serial.
    if (openMenus > 0)
        showChoiceMenu();
}

bool KDJIndexedControl::keyDownForOwner(const HeldKey& held)
{
    const bool choosing = options.entryKind == noEntry || options.entryKind == choiceDigits;
    // Return is handled here only when no typed text is waiting; otherwise the base class gets the
    // key.
    if (held.key.getKeyCode() != KeyPress::returnKey || typedText.text.isNotEmpty() || !choosing)
        return KDJControl::keyDownForOwner(held);
    if (!hasKeyboardFocus(true))
        return false;
    // A held Return is consumed without acting, so it does not flip a two-way control back and
    // forth.
    if (held.isRepeat)
        return true;
    // Two choices without arrows toggle directly, and keyUpForOwner closes the gesture opened
    // here. Anything else opens the menu, unless one is already open.
    if (!hasArrows(definition.controlKind) && definition.numValues == 2.0f)
    {
        openGesture(keyboardSource);
        stepUp(held.key.getModifiers());
    }
    else if (openMenus < 1)
    {
        showChoiceMenu();
    }
    return true;
}

bool KDJIndexedControl::keyUpForOwner(const HeldKey& held)
{
    const int code = held.key.getKeyCode();
    // With no keyboard gesture of ours open there is nothing to end, but an arrow key's release
    // still counts as handled.
    if (openedGestureCount(keyboardSource) <= 0)
        return isArrowKey(code);
    if (isMomentary() && !held.key.getModifiers().isShiftDown())
        setParameterValue(valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, tableDefault(parameterIndex))));
    forgetArrowGesture(code);
    closeGesture(keyboardSource);
    if (held.timeMs - held.downTimeMs > longPressMs)
        painter->startLayer(stepPulseLayer);
    return true;
}

void KDJIndexedControl::stepWithArrowKey(const HeldKey& held)
{
    const int code = held.key.getKeyCode();
    // Repeats step without opening another gesture, which keeps the single close in keyUpForOwner
    // enough.
    if (!held.isRepeat)
        openArrowGesture(code);
    // Up and left go to the lower choice, down and right to the higher, matching the menu, which
    // lists choices from the lowest at the top.
    if (code == KeyPress::upKey || code == KeyPress::leftKey)
        stepDown(held.key.getModifiers());
    else
        stepUp(held.key.getModifiers());
}

void KDJIndexedControl::stepUp(ModifierKeys modifiers)
{
    KDJControl::stepUp(modifiers);
    // paintControl reads this layer to swell the background and the label, so a step from any
    // input shows the same pulse.
    painter->startLayer(stepPulseLayer);
}

void KDJIndexedControl::stepDown(ModifierKeys modifiers)
{
    KDJControl::stepDown(modifiers);
    painter->startLayer(stepPulseLayer);
}

PopupMenu KDJIndexedControl::buildChoiceMenu()
{
    PopupMenu menu;
    const float choice = currentChoice();
    const float maximum = tableMaximum(parameterIndex);
    const auto& staged = painter->staged;
    const auto language = KDJLanguage::languageCode(static_cast<KDJLanguage::Language>(staged.language)).empty()
                              ? KDJLanguage::English
                              : static_cast<KDJLanguage::Language>(staged.language);
    const auto& disabled = definition.disabledChoices;
    const std::uint32_t labelColour = scaffold->findColour(KDJColour5);
    const std::uint32_t highlightedColour = scaffold->findColour(PopupMenu::highlightedTextColourId);

    // The maximum is included: a maximum of 3 gives the choices 0 to 3.
    for (int v = 0; static_cast<float>(v) <= maximum; ++v)
    {
        // Disabled choices are left out altogether, whereas choices that isValueValid rejects stay
        // in the menu greyed out. The list may be shorter than the range; choices past its end are
        // kept.
        if (static_cast<std::size_t>(v) < disabled.size() && disabled[static_cast<std::size_t>(v)])
            continue;
        const auto value = static_cast<float>(v);
        PopupMenu::Item item;
        // IDs are one above the choice because a popup menu answers 0 when it is dismissed. Choice
        // 3 has ID 4, and menuFinished subtracts the one again.
        item.itemID = v + 1;
        item.isEnabled = parameter->isValueValid(value);
        item.isTicked = value == choice;
        // The text goes with drawn items too: it is what the menu is searched and read by.
        try
        {
            item.text = valueToText(parameterIndex, false, language, false, value).text;
        }
        catch (const std::exception&)
        {
            item.text = String(v + 1);
        }
        if (definition.menuTextPlainColour)
        {
            const auto label = getValueLabel(*drawing, parameterIndex, v, staged.language, staged.dark);
            // The item holds its component by reference count, so the bare new is owned once
            // assigned. It gets two copies of the label, for the normal and highlighted states,
            // and the normal colour serves for both if no highlight colour is set.
            if (!label.empty())
                item.customComponent = new KDJDrawableCustomComponent(
                    item, recoloured(label, labelColour), recoloured(label, highlightedColour != 0 ? highlightedColour : labelColour));
        }
        menu.addItem(std::move(item));
    }
    return menu;
}

PopupMenu::Options KDJIndexedControl::buildChoiceMenuOptions()
{
    // Through every parent and transform: the window is scaled.
    const auto area = localAreaToGlobal(menuAnchor.getBounds());
    // The preselected ID uses the same offset of one as buildChoiceMenu.
    return PopupMenu::Options()
        .withTargetComponent(this)
        .withTargetScreenArea(area)
        .withMinimumWidth(static_cast<int>(valueArea.width))
        .withMaximumNumColumns(1)
        .withStandardItemHeight(menuItemHeight)
        .withInitiallySelectedItem(static_cast<int>(currentChoice()) + 1);
}

void KDJIndexedControl::showChoiceMenu()
{
    auto menu = buildChoiceMenu();
    const auto menuOptions = buildChoiceMenuOptions();
    PopupMenu::dismissAllActiveMenus();
    keyHandlingSuspended = true;
    menuOpenChanged.emit(true);
    // Raised before the menu is shown, so a callback from an earlier menu carries a lower number
    // than menuSerial. The callback gets a null control if this component has been deleted by
    // then.
    const auto serial = ++menuSerial;
    menu.showMenuAsync(menuOptions, ModalCallbackFunction::forComponent(
                                        +[](int result, KDJIndexedControl* control, std::uint64_t shown) {
                                            if (control != nullptr)
                                                control->menuFinished(result, shown);
                                        },
                                        this, serial));
    // A replaced menu still has to answer, so the count can reach 2 for a while: 1 with the first
    // menu, 2 once its successor is shown, and 1 again when the first reports its dismissal.
    ++openMenus;
    needsUpdate.store(true);
}

void KDJIndexedControl::choiceMenuFinished(int result)
{
    // Treats the result as the newest menu's, so a 0 passed here can trigger the reset to the
    // default.
    menuFinished(result, menuSerial);
}

void KDJIndexedControl::menuFinished(int result, std::uint64_t serial)
{
    // A menu replaced by a newer one (the value changed while it was open) was dismissed by this control, not
    // by the user: its dismissal must not reset the value the newer menu shows.
    const bool replaced = serial != menuSerial;
    if (result == 0)
    {
        // lastMouseDownTime is the latest press, so a menu dismissed by a click within half a
        // second of it resets to the default. The reset is skipped during key entry.
        if (!replaced && wallClockMs() - lastMouseDownTime < menuResetMs && keyEntryMode == 0)
        {
            const KDJAudioParameter::ScopedGesture gesture(parameter, mouseSource);
            setParameterValue(valueToNormalised(parameterIndex, tableDefault(parameterIndex)));
        }
    }
    else if (result > 0)
    {
        const KDJAudioParameter::ScopedGesture gesture(parameter, mouseSource);
        // Result 4 stands for choice 3. The scoped gesture spans the block, so it is open while
        // the value is set.
        setParameterValue(valueToNormalised(parameterIndex, snapPlainValue(parameterIndex, fine, static_cast<float>(result - 1))));
    }

    if (openMenus > 0)
        --openMenus;
    // Keys stay suspended and listeners are not told of a closed menu until the last one has
    // answered; a replaced menu's answer changes neither.
    if (openMenus <= 0)
    {
        keyHandlingSuspended = false;
        menuOpenChanged.emit(false);
    }
    needsUpdate.store(true);
}

KDJIndexedControl::ControlPainter::ControlPainter(KDJIndexedControl* control, Look lookToUse, float value)
    : Painter(control, numLayers, &parameterDefinitions.at(control->getParameterIndex()), value), look(std::move(lookToUse))
{
}

void KDJIndexedControl::ControlPainter::paintControl(gfx::Canvas* canvas, const Data& data)
{
    const auto index = static_cast<unsigned>(row->index);
    const float choice = snapPlainValue(index, fine, normalisedToValue(index, data.value));
    const gfx::Color colour = themeColour(data);

    if (hasArrows(look.controlKind))
        drawArrows(*canvas, colour);

    const auto& pulseLayer = layer(stepPulseLayer);
    float q = 1.0f;
    float u = 0.0f;
    if (pulseLayer.running.load())
    {
        q = std::clamp(pulseLayer.progress.load(), 0.0f, 1.0f);
        // Half a sine wave: u is 0 at the start of the pulse, 1 halfway and 0 at the end, so
        // whatever grows with it returns to its own size.
        u = std::sin(std::numbers::pi_v<float> * q);
    }
    const bool set = choice != 0.0f;
    // A momentary control fades with the pulse: at q 0.25 it is 0.5 on when set and about 0.87
    // when released. With no pulse running q is 1, which gives plain 1 or 0, as for other
    // controls.
    const float on = look.momentary ? std::sqrt(set ? q : 1.0f - q) : (set ? 1.0f : 0.0f);

    drawBackground(*canvas, colour, u, on);
    drawLabel(*canvas, data, colour, choice, u);
}

void KDJIndexedControl::ControlPainter::drawArrows(gfx::Canvas& canvas, gfx::Color colour)
{
    if (!arrowsBuilt)
    {
        // Set before the typeface is looked up, so a missing face is not searched for again on
        // every paint; the arrows then stay empty and are skipped below.
        arrowsBuilt = true;
        const auto face = getTypeface(KDJSymbols);
        if (face != nullptr)
        {
            const float scale = arrowGlyphSize / static_cast<float>(face->unitsPerEm());
            const std::array<char32_t, 2> glyphs {leftArrowGlyph, rightArrowGlyph};
            for (std::size_t i = 0; i < glyphs.size(); ++i)
            {
                if (const auto glyph = face->glyphFor(glyphs[i]); glyph != 0)
                {
                    arrowGlyphs[i] = face->outline(glyph);
                    arrowGlyphs[i].transform(gfx::Affine::scaling(scale, scale));
                }
            }
        }
    }

    const auto& a = look.valueArea;
    const float right = a.x + a.width;
    const bool stepped = look.controlKind == steppedKind;
    // Only the middle of each box is used. For an area at 20 with width 60, the stepped kind has
    // its arrows inside, centred at 26 and 74, and the menu kind outside, at 12 and 88.
    const std::array<std::pair<float, float>, 2> boxes {
        stepped ? std::pair {a.x + 4.0f, a.x + 8.0f} : std::pair {a.x - 10.0f, a.x - 6.0f},
        stepped ? std::pair {right - 8.0f, right - 4.0f} : std::pair {right + 6.0f, right + 10.0f}};

    const auto& arrows = layer(arrowLayer);
    const bool easing = arrows.running.load() && arrows.progress.load() != 1.0f;
    const int hovered = hoveredZone.load();
    for (int zone : {leftZoneHovered, rightZoneHovered})
    {
        const auto i = static_cast<std::size_t>(zone - 1);
        const float target = hovered == zone ? 1.0f : 0.0f;
        float& amount = arrowAmounts[zone];
        // While easing, the coefficient is the share of the distance that remains: from 0 towards
        // 1 with 0.8, the amount becomes 0.2. It is kept between paints, so a hover that ends
        // early eases back from where it was. Once the layer stops, it lands exactly on the
        // target.
        amount = easing ? target + arrows.coefficient.load() * (amount - target) : target;
        const auto& glyph = arrowGlyphs[i];
        if (glyph.isEmpty())
            continue;
        const auto b = glyph.bounds();
        const float cx = (boxes[i].first + boxes[i].second) / 2.0f;
        const float cy = a.y + a.height / 2.0f;
        // A fully hovered arrow is drawn at 1.5 times its size and full alpha, an idle one at its
        // own size and quarter alpha.
        const float grow = amount * 0.5f + 1.0f;
        const int count = canvas.save();
        canvas.translate(cx, cy);
        canvas.scale(grow, grow);
        canvas.translate(-b.centerX(), -b.centerY());
        canvas.drawPath(glyph, gfx::Paint(gfx::withAlpha(colour, alphaByte(0.75f * amount + 0.25f)), true));
        canvas.restoreToCount(count);
    }
}

void KDJIndexedControl::ControlPainter::drawBackground(gfx::Canvas& canvas, gfx::Color colour, float u, float on)
{
    const auto& a = look.valueArea;
    const float grow = 3.0f * u;
    // At the peak of the pulse the box is 3 pixels larger on each side, so a width of 60 becomes
    // 66.
    const auto box = gfx::Rect::ofXYWH(a.x - grow, a.y - grow, std::max(0.0f, a.width + 2.0f * grow),
                                       std::max(0.0f, a.height + 2.0f * grow));
    const gfx::RoundRect shape {box, look.cornerRadius, look.cornerRadius};
    const auto fill = [&](std::uint8_t alpha) { canvas.drawRoundRect(shape, gfx::Paint(gfx::withAlpha(colour, alpha), true)); };
    const auto outline = [&](gfx::Color c, std::uint8_t alpha) {
        gfx::Paint paint(gfx::withAlpha(c, alpha), true);
        paint.stroke(1.0f);
        canvas.drawRoundRect(shape, paint);
    };
    const bool push = look.controlKind == pushKind;

    switch (look.style)
    {
        case 1:
            if (look.momentary)
            {
                outline(colour, 0x80);
                fill(alphaByte(0.3f * on));
            }
            else if (push)
            {
                fill(alphaByte(on));
                if (on == 0.0f)
                    outline(colour, 0x26);
            }
            else
            {
                outline(colour, 0x80);
            }
            break;
        case 2:
            if (push)
            {
                // The outline fades out as the fill fades in. The two fills add up: at 0.5 each
                // they cover 0.75, while at 0 and 1 the second changes nothing inside the shape.
                outline(colour, alphaByte((1.0f - on) * 0.5f));
                fill(alphaByte(on));
                fill(alphaByte(on));
            }
            else
            {
                fill(0xFF);
            }
            break;
        case 3:
        {
            fill(0xFF);
            gfx::Paint shadow(0x2B000000u, true);
            shadow.stroke(1.0f);
            shadow.blur = gfx::Blur {gfx::blurSigmaForRadius(0.5f), true};
            canvas.drawRoundRect(shape, shadow);
            break;
        }
        case 4:
            if (push && on != 0.0f)
                fill(alphaByte(on));
            break;
        case 8:
            if (push)
            {
                constexpr float darker = 0.71428573f;
                const auto channel = [&](std::uint8_t c) {
                    // Any non-zero amount darkens at once, without a fade: a channel of 200
                    // becomes 143. The fill is opaque either way.
                    return on != 0.0f ? static_cast<std::uint8_t>(std::lround(static_cast<float>(c) * darker)) : c;
                };
                canvas.drawRoundRect(shape, gfx::Paint(gfx::argb(0xFF, channel(gfx::redOf(colour)), channel(gfx::greenOf(colour)),
                                                                 channel(gfx::blueOf(colour))), true));
            }
            break;
        case 11:
            if (look.momentary)
            {
                outline(colour, 0x40);
                fill(alphaByte(0.3f * on));
            }
            break;
        default:
            break;
    }
}

void KDJIndexedControl::ControlPainter::drawLabel(gfx::Canvas& canvas, const Data& data, gfx::Color colour, float choice, float u)
{
    const auto& a = look.valueArea;
    // A NaN or infinity reads as choice 0, since it has no meaningful integer conversion.
    const int c = std::isfinite(choice) ? static_cast<int>(std::lround(choice)) : 0;
    // The label is fetched again only when the choice, language or theme differs from the last
    // paint, which keeps the lookup out of most frames of an animation.
    if (c != labelChoice || data.language != labelLanguage || data.dark != labelDark)
    {
        labelChoice = c;
        labelLanguage = data.language;
        labelDark = data.dark;
        label = getValueLabel(*drawing, static_cast<unsigned>(row->index), c, data.language, data.dark);
    }

    if (label.empty())
    {
        // No drawn label: the value's name, set in the row's colour.
        if (c < 0 || static_cast<std::size_t>(c) >= look.valueNames.size() || look.valueNames[static_cast<std::size_t>(c)] == nullptr)
            return;
        if (c != nameChoice || name.needsReset())
        {
            nameChoice = c;
            // No layout width is negative, so this forces the layout below after the text has
            // changed, even when the area's width has not.
            nameWidth = -1.0f;
            name.reset(true);
            name.addText(look.valueNames[static_cast<std::size_t>(c)],
                         KDJTextStyle(KDJTextRegular, gfx::withAlpha(colour, 0xFF), 1, KDJTextStyle::defaultOutlineColour, 0, 14.0f));
        }
        if (nameWidth != a.width)
        {
            nameWidth = a.width;
            name.layout(a.width);
        }
        name.draw(canvas, 1, 1, gfx::Rect::ofXYWH(a.x, a.y, a.width, a.height));
        return;
    }

    const auto b = labelBounds(label);
    const float lw = b.width();
    const float lh = b.height();
    // The label pulses about the value area's centre with a step.
    const float s = 0.15f * u + 1.0f;
    // Blends the label's corner with the area's centre so that scaling keeps the middle in place.
    // A label 40 wide in an area at 20 with width 60 starts at 30. At scale 1.15 it starts at 27
    // and is 46 wide, still centred on 50.
    const float tx = ((a.width - lw) / 2.0f + a.x) * s + (a.width / 2.0f + a.x) * (1.0f - s);
    const float ty = ((a.height - lh) / 2.0f + a.y) * s + (a.height / 2.0f + a.y) * (1.0f - s);
    const int count = canvas.save();
    canvas.translate(tx, ty);
    canvas.scale(s, s);
    canvas.translate(-b.left, -b.top);
    // A dim of 1 leaves 0.75 opacity. It is written on every paint because the label is kept
    // between paints and would otherwise hold the previous value.
    label.opacity = 1.0f - 0.25f * data.dim;
    label.draw(canvas);
    canvas.restoreToCount(count);
}
} // namespace juce
