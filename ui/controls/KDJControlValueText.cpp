// The value text a control shows, shaped on the message thread so that the render thread only draws it.
#include "KDJAudioParameter.h"
#include "KDJControlSupport.h"
#include "KDJControl.h"
#include "KDJControlPainter.h"
#include "KDJFontType.h"
#include "ValueCurves.h"
#include "ValueSteps.h"
#include "ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace juce
{
namespace
{
using KDJControlSupport::fine;
using KDJControlSupport::channelByte;
// Also the test in layOutRuns that decides how a unit is set: rows in this font get the unit tight
// against the value, while other fonts get a small gap.
constexpr int variableTextFont = 13;
constexpr int numbersFont = 4;
// The caret blinks once every this many builds of the text (a build per frame while typing).
constexpr float caretStep = 1.0f / 66.0f;

enum class RunMode
{
    valueAndUnit,
    valueOnly,
    unitOnly,
    typed
};

// Scales only the top byte, so 0xFF at 0.6 becomes 153 (0x99) and red, green and blue stay as they
// were. The factor must lie between 0 and 1: a product above 255 would not fit the eight bits and
// would lose its upper part in the shift.
std::uint32_t withAlphaScaled(std::uint32_t argb, float factor)
{
    const auto alpha = static_cast<float>(argb >> 24) * factor;
    return (argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(std::lround(alpha)) << 24);
}

// Sharps and flats right after a typed note letter are the symbol font's.
String typedDisplayText(const String& typed)
{
    if (typed.length() < 2)
        return typed;
    const auto second = typed[1];
    if (second != '#' && second != 'b')
        return typed;
    // For "C#4" the letter stays, the '#' becomes the symbol font's character and the "4" follows
    // unchanged.
    return typed.substring(0, 1) + unitSymbol(String::charToString(second), 0) + typed.substring(2);
}

struct RunRequest
{
    RunMode mode = RunMode::valueAndUnit;
    float plain = 0.0f;
    String typed;
    KDJLanguage::Language language = KDJLanguage::English;
    std::uint32_t colour = 0;
    bool slider = false;
};

// Places a run at the pen and moves the pen on by the run's advance, so consecutive calls set text
// side by side. Empty text adds no run and leaves the pen where it was.
void addRun(KDJControl::Painter::TextData::Runs& list, float& pen, const String& text, int fontType,
            std::uint32_t colour, float size)
{
    if (text.isEmpty())
        return;
    KDJTextStyle style(fontType, colour, 0, KDJTextStyle::defaultOutlineColour, 0, size);
    // A badge holds one value at a time: set close, "2.90" reads as one number, not as spaced columns.
    style.proportionalFigures = true;
    auto& run = list.runs.emplace_back();
    run.shape(text.toStdString(), style, {pen, 0.0f});
    pen += run.getAdvance();
}

void layOutRuns(KDJControl::Painter::TextData::Runs& list, const KDParameterDefinition& row, unsigned index,
                const RunRequest& request, std::atomic<float>& caretPhase)
{
    // Only the row's first style is used; a row without styles falls back to font 0 at size 12.
    const KDValueTextStyle style = row.textStyles.empty() ? KDValueTextStyle {0, 12.0f, {}} : row.textStyles.front();
    list.runs.clear();
    list.layout = row.valueTextMode;
    float pen = 0.0f;

    if (request.mode == RunMode::typed)
    {
        addRun(list, pen, typedDisplayText(request.typed), style.fontType, request.colour, style.size);
        // The phase wraps at 1 and the caret shows below 0.5, so it is visible for about 33 builds
        // and hidden for about 33. The hidden caret is still laid out, with zero alpha, so the
        // text's bounds do not jump as it blinks.
        const float phase = std::fmod(caretPhase.load() + caretStep, 1.0f);
        caretPhase.store(phase);
        addRun(list, pen, "|", style.fontType, phase < 0.5f ? request.colour : (request.colour & 0x00FFFFFFu), style.size);
        list.ready = true;
        return;
    }

    if (request.mode != RunMode::unitOnly)
    {
        String value;
        try
        {
            value = valueToText(index, false, request.language, false, request.plain).text;
        }
        catch (const std::exception&)
        {
            // A value outside the row's names shows no text rather than ending the frame.
        }
        addRun(list, pen, value, style.fontType, request.colour, style.size);
    }

    if (request.mode != RunMode::valueOnly)
    {
        const String unit = unitText(index, false, request.plain);
        if (unit.isNotEmpty())
        {
            const bool variable = style.fontType == variableTextFont;
            const int symbolSet = variable ? (request.slider ? 2 : 1) : 0;
            const auto unitColour = withAlphaScaled(request.colour, 0.6f);
            if (variable)
            {
                addRun(list, pen, unitSymbol(unit, symbolSet), numbersFont, unitColour, style.size - 1.0f);
            }
            else
            {
                // The gap is a space set at a quarter of the size: for size 12 it is a space at
                // size 3, followed by the unit at 12. The branch above has no gap and sets the
                // unit at 11.
                addRun(list, pen, " ", style.fontType, request.colour, 0.25f * style.size);
                addRun(list, pen, unitSymbol(unit, symbolSet), numbersFont, unitColour, style.size);
            }
        }
    }
    list.ready = true;
}
} // namespace

std::uint32_t KDJControl::pickColour(const KDParameterDefinition& row, int dark, bool transparent)
{
    const bool numberBox = row.controlKind == kControlNumberBox
                           && (row.controlStyle == 1 || row.controlStyle == 9 || row.controlStyle == 11);
    const bool slider = row.controlKind == kControlSlider && (row.controlStyle == 1 || row.controlStyle == 11);
    // Everything else prints its value on a handle filled with the parameter's colour, so it takes the look and
    // feel's fixed text-on-accent colour, the same in both themes.
    std::uint32_t colour = textOnAccentColour;
    if (numberBox || slider)
    {
        const auto& c = dark == 1 ? row.darkColour : row.colour;
        colour = 0xFF000000u | (static_cast<std::uint32_t>(channelByte(c.red)) << 16)
                 | (static_cast<std::uint32_t>(channelByte(c.green)) << 8) | channelByte(c.blue);
    }
    // Only the alpha goes. The text is still shaped and measured, so buildValueText returns the
    // same bounds for a covered control.
    if (transparent)
        colour &= 0x00FFFFFFu;
    return colour;
}

gfx::Rect KDJControl::buildValueText()
{
    auto text = std::make_shared<Painter::TextData>();
    const auto& staged = painter->staged;

    RunRequest request;
    // Typing does not change this: the plain value is worked out from shownValue even when typed
    // text is displayed, and the validity test below judges that value.
    request.plain = snapPlainValue(parameterIndex, fine, normalisedToValue(parameterIndex, shownValue.load()));
    const auto language = static_cast<KDJLanguage::Language>(displayOptions.language);
    request.language = KDJLanguage::languageCode(language).empty() ? KDJLanguage::English : language;
    request.colour = pickColour(definition, staged.dark, staged.covered);
    // The unit's 0.6 is applied on top of this: an opaque colour drops to alpha 128 here and its
    // unit to 77.
    if (!parameter->isValueValid(request.plain))
        request.colour = withAlphaScaled(request.colour, 0.5f);
    request.slider = definition.controlKind == kControlSlider;

    if (typedText.text.isNotEmpty())
    {
        request.mode = RunMode::typed;
        request.typed = typedText.text;
        layOutRuns(text->primary, definition, parameterIndex, request, caretPhase);
    }
    else if (isSketchKind)
    {
        // The value and the unit go into separate lists, each starting from its own pen at zero.
        // The bounds returned below cover the value alone.
        request.mode = RunMode::valueOnly;
        layOutRuns(text->primary, definition, parameterIndex, request, caretPhase);
        request.mode = RunMode::unitOnly;
        layOutRuns(text->secondary, definition, parameterIndex, request, caretPhase);
    }
    else
    {
        layOutRuns(text->primary, definition, parameterIndex, request, caretPhase);
    }

    // Read before the move: afterwards text is null. The new text must also be staged before
    // publish() is called.
    const auto bounds = text->primary.bounds();
    painter->stagedText = std::move(text);
    painter->publish();
    return bounds;
}
} // namespace juce
