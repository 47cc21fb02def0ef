/*
 * Turns a table of parameters into a row of cycling buttons and translates between button states
 * and normalised parameter values. The index of an item is also the index of its button, its
 * remembered value and the id the button reports, so these lists must keep the same order and
 * length. A click goes through buttonClicked, which only emits valueChosen; parameterChanged is
 * the way back and the place where a button's state follows the parameter. It also stores the
 * remembered value that a later click restores. Labels are filled in by setLanguage, which the
 * constructor does not call.
 */
#include "KDJHUDControl.h"
#include "KDJControlSupport.h"

#include "KDDrawingData.h"
#include "KDJLanguage.h"
#include "KDParameterDefinition.h"
#include "ValueCurves.h"
#include "ValueSteps.h"

#include <gfx/Canvas.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace juce
{
namespace
{
using KDJControlSupport::fromLatin1;
using KDJControlSupport::noDocument;
constexpr int standardGranularity = 0;

} // namespace

KDJHUDControl::KDJHUDControl(const KDHudTable& table)
    : painter(std::make_shared<Painter>()), rowBounds(table.bounds), items(table.items),
      rememberedValues(table.items.size(), 0.0f), drawing(KDDrawingJSON::getInstance())
{
    for (const auto& item : items)
        if (item.parameter < 0 || static_cast<std::size_t>(item.parameter) >= kNumParameters)
            throw std::out_of_range(kArrayAtError);

    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        auto button = std::make_unique<KDJTextButton>(static_cast<int>(i), static_cast<unsigned>(item.values.size()));
        button->setCycling(true);
        button->setShape(KDJTextButton::roundedRectangle);
        button->setDropShadow(true);
        // No state shows a background of its own: only the hover does.
        button->getScaffold()->setColour(KDJTextButton::fillOn, 0x00000000u);
        button->getScaffold()->setColour(KDJTextButton::outlineOn, 0x00000000u);
        button->markForRepaint();
        const auto& b = item.bounds;
        // Subtracting the row's origin makes the table's bounds relative to this component, and
        // the casts drop fractions: x 110.5 in a row at 100 gives 10.
        button->setBounds(static_cast<int>(b.x - rowBounds.x), static_cast<int>(b.y - rowBounds.y),
                          static_cast<int>(b.width), static_cast<int>(b.height));
        addAndMakeVisible(*button);
        // Until parameterChanged stores another value, leaving the special value sends the item's
        // first value.
        if (item.restoresLastValue && !item.values.empty())
            rememberedValues[i] = item.values[0].value;
        buttons.push_back(std::move(button));
    }
    for (auto& button : buttons)
        button->clicked.connect(&KDJHUDControl::buttonClicked, this);
    setPainter(painter);
}

KDJHUDControl::~KDJHUDControl()
{
    drawing.reset();
    buttons.clear();
}

void KDJHUDControl::setLanguage(int language)
{
    const auto code = language == KDJLanguage::English
                          ? std::string_view("en")
                          : KDJLanguage::languageCode(static_cast<KDJLanguage::Language>(language));
    if (language != KDJLanguage::English)
        drawing->mergeTranslationsOnce();
    const auto document = drawing->document();
    const auto& root = document != nullptr ? *document : noDocument();

    for (std::size_t i = 0; i < items.size(); ++i)
    {
        auto& button = *buttons[i];
        for (std::size_t s = 0; s < items[i].values.size(); ++s)
        {
            if (s >= button.getStateCount())
                break;
            auto content = std::make_shared<KDJTextButton::ButtonData>();
            // Items and states are keyed by their position as text: the first state of the third
            // item is read from "hud-controls", "2", "0". Reordering the table therefore changes
            // which labels are found.
            const auto& entry = KDDrawingData::find(root, {"hud-controls", std::to_string(i), std::to_string(s)});
            content->icon = KDDrawingData::fromJSON(KDDrawingData::findLabels(entry, code), "default", {});
            button.setStateData(static_cast<unsigned>(s), std::move(content), false);
        }
    }
}

// Only the first item that lists the parameter is updated, because the loop returns after it.
void KDJHUDControl::parameterChanged(unsigned parameterIndex, float normalised)
{
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        if (item.parameter != static_cast<std::int32_t>(parameterIndex))
            continue;
        const float v = snapPlainValue(parameterIndex, standardGranularity, normalisedToValue(parameterIndex, normalised));
        long state = 0;
        if (item.restoresLastValue)
        {
            // The second value is the special one and is matched exactly, so the table must hold
            // it just as snapPlainValue returns it. With values 0 and 6, a parameter at 6 gives
            // state 1 and leaves the memory alone, while 3 gives state 0 and is remembered.
            if (item.values.size() > 1 && v == item.values[1].value)
            {
                state = 1;
            }
            else
            {
                state = 0;
                rememberedValues[i] = v;
            }
        }
        else
        {
            // A value no state stands for (negative, or past the last) changes nothing.
            state = std::isfinite(v) && v >= 0.0f ? static_cast<long>(v) : -1;
        }
        if (state >= 0 && static_cast<unsigned long>(state) < buttons[i]->getStateCount())
        {
            buttons[i]->setState(static_cast<unsigned>(state), false);
            updateTooltip(static_cast<unsigned>(state), i);
        }
        return;
    }
}

// The state indexes the item's values, and a state or id outside the lists is ignored.
void KDJHUDControl::buttonClicked(unsigned state, int id)
{
    if (id < 0 || static_cast<std::size_t>(id) >= buttons.size())
        return;
    const auto i = static_cast<std::size_t>(id);
    const auto& item = items[i];
    if (state >= item.values.size())
        return;
    float v = item.values[state].value;
    // Leaving the special value restores what the parameter held before it.
    if (item.restoresLastValue && item.values.size() > 1 && v != item.values[1].value
        && rememberedValues[i] != item.values[0].value)
        v = rememberedValues[i];
    const auto parameterIndex = static_cast<unsigned>(item.parameter);
    const float n = valueToNormalised(parameterIndex, v);
    updateTooltip(state, i);
    valueChosen.emit(parameterIndex, n);
}

// Gives the parameter's name, followed by the state's text when there is one; a state past the
// item's values leaves the name alone.
void KDJHUDControl::updateTooltip(unsigned state, std::size_t item)
{
    const auto& entry = items[item];
    String text = fromLatin1(parameterDefinitions.at(static_cast<std::size_t>(entry.parameter)).name);
    if (state < entry.values.size())
    {
        const auto label = fromLatin1(entry.values[state].text);
        if (label.isNotEmpty())
            text += tooltipValueSeparator + label;
    }
    buttons[item]->setTooltipText(text);
}

bool KDJHUDControl::tick(bool force)
{
    for (auto& button : buttons)
        button->tick(force);
    return false;
}

void KDJHUDControl::Painter::paint(gfx::Canvas* canvas)
{
    if (scaffold == nullptr)
        return;
    const auto w = static_cast<float>(scaffold->bounds.getWidth());
    const auto h = static_cast<float>(scaffold->bounds.getHeight());
    if (!(w > 0.0f && h > 0.0f))
        return;
    const gfx::RoundRect plate {gfx::Rect::ofXYWH(0.0f, 0.0f, w, h), 2.0f, 2.0f};
    // Returning to this count at the end removes the clip, which would otherwise limit what is
    // drawn on the canvas afterwards.
    const int count = canvas->save();
    canvas->clipRoundRect(plate, gfx::ClipOp::intersect, true);
    canvas->drawRect(plate.rect, gfx::Paint(0x0d000000u, true));
    // A soft inner edge: the blurred outline's outer half is clipped away.
    gfx::Paint edge(0x2b000000u, true);
    edge.stroke(1.0f);
    edge.blur = gfx::Blur {gfx::blurSigmaForRadius(1.0f), true};
    canvas->drawRoundRect(plate, edge);
    canvas->restoreToCount(count);
}
} // namespace juce
