#pragma once

#include "KDCheckedTables.h"
#include "KDParameterDefinition.h"

#include <array>
#include <cstdint>
#include <vector>

// The layout tables of the editor and the visuals, in design units of the unscaled 866 x 396 editor.

inline constexpr float kEditorWidth = 866.0f;
inline constexpr float kEditorHeight = 396.0f;

// One UI section: the area of one visual of the product. Its id is also the id of that visual and of the
// meter channel that feeds it.
struct KDSectionDefinition
{
    std::int32_t id = 0;
    // The parameter whose control the section's level meter accompanies; counts only while the flag is set.
    std::int32_t meterParameter = 0;
    bool hasMeterParameter = false;
    const char* name = nullptr;
    KDRect bounds;
    bool meteringLayers = false;
    KDColour colour;
    KDColour darkColour;
    bool inAdvancedPane = false;
    // 4 marks a section that slides with the advanced pane.
    std::int32_t sectionType = 0;
    // Parameters whose controls the section's visual draws.
    std::vector<std::int32_t> parameters;
    // The parameter the section belongs to; counts only while the flag is set.
    std::int32_t parameter = 0;
    bool hasParameter = false;
};

struct KDEditorAreas
{
    KDRect mainArea;
    KDRect advancedPane;
    KDRect sidebar;
    KDRect presetArea;
    KDRect mainToolbar;
    KDRect banner;
};

enum KDToolbar : std::int32_t
{
    kToolbarTaskButtons = 0,
    kToolbarMain = 1,
    kToolbarBanner = 2
};

struct KDToolbarButton
{
    std::int32_t id = 0;
    KDRect bounds;
    std::int32_t textSize = 0;
    std::int32_t toolbar = 0;
};

struct KDHudValue
{
    float value = 0.0f;
    const char* text = nullptr;
};

// One multi-state button of the heads-up row.
struct KDHudItem
{
    bool restoresLastValue = false;
    std::int32_t parameter = 0;
    KDRect bounds;
    std::vector<KDHudValue> values;
};

struct KDHudTable
{
    KDRect bounds;
    std::vector<KDHudItem> items;
};

namespace KDProductDetail
{
    const KDCheckedMap<std::int32_t, KDSectionDefinition>& sectionDefinitionTable();
    const KDCheckedMap<std::int32_t, KDToolbarButton>& toolbarButtonTable();
    const KDHudTable& hudTableData();
} // namespace KDProductDetail

// Section id -> section; `at` with an unknown id throws std::out_of_range "map::at:  key not found".
inline const KDCheckedMap<std::int32_t, KDSectionDefinition>& sectionDefinitions =
    KDProductDetail::sectionDefinitionTable();

// Button id -> button, walked in id order by the toolbars; `at` fails as for the sections.
inline const KDCheckedMap<std::int32_t, KDToolbarButton>& toolbarButtons = KDProductDetail::toolbarButtonTable();

inline const KDHudTable& hudTable = KDProductDetail::hudTableData();

inline constexpr KDEditorAreas editorAreas {
    /* main area     */ { 0, 0, 450, 344 },
    /* advanced pane */ { 512, 0, 354, 396 },
    /* sidebar       */ { 450, 0, 62, 396 },
    /* preset area   */ { 0, 0, 450, 344 },
    /* main toolbar  */ { 0, 344, 450, 30 },
    /* banner        */ { 0, 374, 450, 22 },
};

// Parameter indices by display position (also the keyboard focus order); the inverse of the records'
// displayPosition.
inline constexpr std::array<std::int32_t, kNumParameters> parameterDisplayOrder {
    1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 17, 18, 19, 20, 21, 22, 26, 25, 23, 24, 31, 27, 28, 29, 30, 32, 33
};

// The languages this product offers, in the order of the language menu (KDJLanguage::Language values).
inline constexpr std::array<std::int32_t, 10> productLanguages { 0, 6, 3, 4, 5, 7, 1, 2, 8, 9 };

// Every language a stored preference can name, in the order a stored name is matched.
inline constexpr std::array<std::int32_t, 13> knownLanguages { 0, 6, 3, 4, 5, 1, 2, 7, 11, 8, 9, 10, 12 };
