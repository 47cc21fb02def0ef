#pragma once

#include "KDCheckedTables.h"

#include <array>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

inline constexpr int kNumParameters = 34;

// Editor geometry in design units of the unscaled 866 x 396 editor.
struct KDRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator== (const KDRect&) const = default;
};

// Colour components in 0 to 1 (an 8-bit component divided by 255).
struct KDColour
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;

    bool operator== (const KDColour&) const = default;
};

// A colour from its 8-bit components.
constexpr KDColour rgb (int r, int g, int b)
{
    return { static_cast<float> (r) / 255.0f, static_cast<float> (g) / 255.0f, static_cast<float> (b) / 255.0f };
}

struct KDValueTextStyle
{
    std::int32_t fontType = 0; // a KDJFontType
    float size = 0.0f;
    // OpenType feature tag (four letters, packed big-endian by the reader) -> setting.
    std::map<std::string, std::int32_t> fontFeatures;
};

// A value shown as a word instead of a number; matches values closer than 0.01.
struct KDSpecialText
{
    float value = 0.0f;
    const char* text = nullptr;
};

// A printed value beside a slider; a mouse-down strictly between `from` and `to` (control coordinates
// along the drag axis) sets the parameter to `value`.
struct KDScaleLabel
{
    float value = 0.0f;
    float from = 0.0f;
    float to = 0.0f;
};

// A value forced by the host's channel layout. `value` counts only while `apply` is set.
struct KDLayoutRule
{
    std::int32_t mode = 0;
    float value = 0.0f;
    bool apply = false;
};

// unitKind
enum KDUnitKind : std::int32_t
{
    kUnitNone = 0,
    kUnitPercent = 1,
    kUnitOnOff = 2,
    kUnitDecibels = 4,
    kUnitHertz = 5,
    kUnitFrequencyLike = 6,
    kUnitMilliseconds = 8,
    kUnitNoteValue = 10,
    kUnitDecaySeconds = 13
};

// controlKind: which control the editor builds
enum KDControlKind : std::int32_t
{
    kControlSlider = 0,      // a two-handle range over this and the next parameter when upperPartner >= 0
    kControlNumberBox = 6,
    kControlBlank = 11,
    kControlSketch = 12      // drawn and hit through a section's visual
};

constexpr bool isChoiceControlKind (std::int32_t kind) noexcept
{
    return kind == 1 || kind == 2 || kind == 3 || kind == 13;
}

constexpr bool isSwitchControlKind (std::int32_t kind) noexcept
{
    return kind == 7 || kind == 8;
}

// valueKind
enum KDValueKind : std::int32_t
{
    kValueContinuous = 0,
    kValueDiscrete = 1,
    kValueNotAutomatable = 2
};

// pane
enum KDPane : std::int32_t
{
    kPaneMain = 0,
    kPaneSidebar = 1,
    kPaneAdvanced = 2,
    kPaneAdvancedSecond = 3
};

// formatKind values that change the text
enum KDFormatKind : std::int32_t
{
    kFormatFrequency = 1,
    kFormatDecimalsFromResolution = 7
};

// Everything the system knows about one parameter apart from its value curve and its DSP resolution.
// Plain data with value semantics: a control keeps its own copy. Fields are in the order the data files
// and the readers expect.
struct KDParameterDefinition
{
    std::int32_t index = 0;
    std::int32_t displayPosition = 0;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    bool horizontal = false;
    const char* name = nullptr;
    const char* shortName = nullptr;
    std::vector<std::int32_t> exclusiveParameters;
    std::vector<std::int32_t> kind3LinkTargets;
    KDColour colour;
    KDColour darkColour;
    KDRect bounds;
    KDRect activeArea;
    KDRect markerArea;
    KDRect frameArea;
    bool useFrameArea = false;
    std::vector<KDRect> extraHitAreas;
    float cornerRadius = 0.0f;
    std::vector<const char*> urlKeys;
    std::int32_t upperPartner = 0;
    std::int32_t lowerPartner = 0;
    float rangeRatio = 0.0f;
    std::int32_t unitKind = 0;
    std::int32_t controlKind = 0;
    std::int32_t controlStyle = 0;
    std::int32_t valueTextMode = 0;
    std::vector<KDValueTextStyle> textStyles;
    std::int32_t sendsPreviousValue = 0;
    std::int32_t valueKind = 0;
    std::int32_t formatKind = 0;
    std::int32_t pane = 0;
    std::int32_t sketchSection = 0;
    float unitsPerSecond = 0.0f;
    bool extraDecimalBelowTen = false;
    std::int32_t sliderSize = 0;
    std::vector<KDRect> valueAreas;
    std::vector<const char*> valueNames;
    std::map<std::string, std::vector<std::string>> localizedValueNames;
    std::vector<const char*> longValueNames;
    const char* unit = nullptr;
    const char* format = nullptr;
    std::vector<KDSpecialText> specialTexts;
    std::vector<std::vector<std::int32_t>> shownForValue;
    std::vector<std::vector<std::int32_t>> hiddenForValue;
    std::map<float, std::vector<std::int32_t>> deactivatesAt;
    std::vector<std::int32_t> deactivationTargets;
    std::int32_t deactivationMode = 0;
    std::vector<std::int32_t> deactivationExclusions;
    std::map<float, std::vector<std::int32_t>> sectionsDeactivatedAt;
    std::vector<std::int32_t> dependentSections;
    std::map<float, std::vector<std::int32_t>> kind2Links;
    std::int32_t kind1LinkSource = 0;
    bool hasKind1Link = false;
    std::vector<std::int32_t> kind1LinkTargets;
    std::int32_t followSource = 0;
    bool follows = false;
    std::int32_t followSwitch = 0;
    std::int32_t followInverted = 0;
    // (input layout index, output layout index), -1 standing for any layout.
    std::map<std::pair<std::int32_t, std::int32_t>, KDLayoutRule> layoutRules;
    // real value -> the (input channels, output channels) pairs in which it may be chosen
    std::map<std::uint32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> allowedChannelPairs;
    std::vector<float> coarseSteps;
    std::vector<KDScaleLabel> scaleLabels;
    float numValues = 0.0f;
    std::vector<float> allowedValues;
    std::vector<std::regex> entryPatterns;
    bool reversed = false;
    std::vector<bool> disabledChoices;
    std::int32_t versionHint = 0;
    bool menuTextPlainColour = false;
    std::array<std::int32_t, 3> forwardToParent {};
    bool firstLayerAlwaysShown = false;
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> localeOffsets;
};

namespace KDProductDetail
{
    const KDCheckedArray<KDParameterDefinition, kNumParameters>& parameterDefinitionTable();
}

// The 34 parameter records, indexed by parameter index. Built on first use, so any static initialiser
// that includes this header can read it.
inline const KDCheckedArray<KDParameterDefinition, kNumParameters>& parameterDefinitions =
    KDProductDetail::parameterDefinitionTable();
