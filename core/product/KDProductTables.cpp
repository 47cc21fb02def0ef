/*
 * Holds the editor's section, toolbar button and heads-up data, each built once inside a function
 * and handed out by const reference. The section and button tables start as plain rows and are
 * copied into maps keyed by id, so lookups and iteration follow the id and not the row order. The
 * header binds its global references to these functions, so the tables are built when those
 * references are initialised, or earlier if a function is called before that.
 */
#include "KDProductTables.h"

namespace KDProductDetail
{
namespace
{
    // Shares its value with the real parameter index 0, so the flag passed beside it decides
    // whether a parameter is meant.
    constexpr std::int32_t none = 0;

    // Fills a section from positional arguments whose order differs from the struct's fields.
    // Integers and bools convert to each other silently, so swapped arguments still compile. The
    // `parameters` list is not filled and stays empty.
    KDSectionDefinition section (std::int32_t id, const char* name, KDRect bounds, std::int32_t meterParameter,
                                 bool hasMeterParameter, bool meteringLayers, bool inAdvancedPane,
                                 std::int32_t sectionType, std::int32_t parameter, bool hasParameter,
                                 KDColour colour, KDColour darkColour)
    {
        KDSectionDefinition s;
        s.id = id;
        s.meterParameter = meterParameter;
        s.hasMeterParameter = hasMeterParameter;
        s.name = name;
        s.bounds = bounds;
        s.meteringLayers = meteringLayers;
        s.colour = colour;
        s.darkColour = darkColour;
        s.inAdvancedPane = inAdvancedPane;
        s.sectionType = sectionType;
        s.parameter = parameter;
        s.hasParameter = hasParameter;
        return s;
    }
} // namespace

const KDCheckedMap<std::int32_t, KDSectionDefinition>& sectionDefinitionTable()
{
    // A function-local static is initialised on the first call, even when that call comes from
    // another file's static initialiser, and concurrent first calls wait for it. The lambda allows
    // the map to be filled before it becomes const.
    static const KDCheckedMap<std::int32_t, KDSectionDefinition> table = []
    {
        const auto blue = rgb (45, 143, 173);
        // Sections 5 and 6 share both bounds and parameter 25, so neither a position nor a
        // parameter identifies a section uniquely; the id does. Neighbouring bounds are tied
        // together: Dry Gain starts at 512 and is 75 wide, so Wet Gain starts at 587.
        const auto white = rgb (255, 255, 255);
        // id, name, bounds, meter parameter (value, valid), metering layers, in advanced pane, type,
        // parameter (value, valid), colours
        const KDSectionDefinition rows[] = {
            section (0, "Reverb", { 0, 36, 230, 48 }, none, false, true, false, 0, 0, false, blue, blue),
            section (1, "Predelay", { 18, 150, 154, 67 }, 3, true, false, false, 0, 3, true, blue, blue),
            section (2, "Sidebar", { 454, 64, 54, 54 }, none, false, false, false, 1, 0, true, white, white),
            section (3, "Dry Gain", { 512, 36, 75, 170 }, 17, true, true, true, 2, 17, true, blue, blue),
            section (4, "Wet Gain", { 587, 36, 75, 170 }, 18, true, true, true, 2, 18, true, blue, blue),
            section (5, "Sensitivity", { 662, 36, 204, 60 }, 25, true, true, true, 2, 25, true, blue, blue),
            section (6, "Sensitivity Level", { 662, 36, 204, 60 }, 25, true, true, true, 2, 25, true, blue, blue),
            section (7, "Range", { 798, 96, 68, 156 }, 31, true, true, true, 2, 31, true, blue, blue),
            section (8, "Sidechain Meter", { 838, 356, 28, 18 }, none, false, true, true, 2, 30, true, blue, blue),
        };

        KDCheckedMap<std::int32_t, KDSectionDefinition> m;
        // emplace keeps the first entry for an id, so a second row with the same id would be
        // dropped silently.
        for (const auto& s : rows)
            m.items.emplace (s.id, s);
        return m;
    }();
    return table;
}

const KDCheckedMap<std::int32_t, KDToolbarButton>& toolbarButtonTable()
{
    // Ids have a gap: there is no button 1, so at (1) throws. Bounds are absolute, so widening one
    // button means moving those after it: the preset name starts at 85 and is 276 wide, which puts
    // "Next Preset" at 361.
    static const KDCheckedMap<std::int32_t, KDToolbarButton> table = []
    {
        // id, bounds, text size, toolbar
        const KDToolbarButton rows[] = {
            { 0, { 461, 274, 40, 40 }, 26, kToolbarTaskButtons },  // "Advanced Controls"
            { 2, { 454, 356, 54, 38 }, 46, kToolbarTaskButtons },  // "Show Plugin Options"
            { 3, { 450, 0, 62, 62 }, 62, kToolbarTaskButtons },    // "Get Current Settings"
            { 4, { 5, 344, 25, 30 }, 13, kToolbarMain },           // "Undo"
            { 5, { 30, 344, 25, 30 }, 13, kToolbarMain },          // "Redo"
            { 6, { 60, 344, 25, 30 }, 15, kToolbarMain },          // "Prev Preset"
            { 7, { 85, 344, 276, 30 }, 13, kToolbarMain },         // "Presets" (the preset name)
            { 8, { 361, 344, 25, 30 }, 15, kToolbarMain },         // "Next Preset"
            { 9, { 390, 347, 21, 24 }, 15, kToolbarMain },         // "Toggle A/B" (A)
            { 10, { 411, 347, 14, 24 }, 15, kToolbarMain },        // copy between A and B
            { 11, { 425, 347, 21, 24 }, 15, kToolbarMain },        // "Toggle A/B" (B)
            { 12, { 86, 374, 19, 22 }, 14, kToolbarBanner },       // "Preferences"
            { 13, { 105, 374, 19, 22 }, 14, kToolbarBanner },      // "Diagnostics"
            { 14, { 124, 374, 19, 22 }, 14, kToolbarBanner },      // "Manual"
            { 15, { 162, 374, 19, 22 }, 14, kToolbarBanner },      // "Language"
            { 16, { 143, 374, 19, 22 }, 14, kToolbarBanner },      // "Settings URL"
            { 17, { 422, 374, 24, 22 }, 14, kToolbarBanner },      // "Zoom"
            { 18, { 398, 374, 24, 22 }, 14, kToolbarBanner },      // "Zoom"
            { 19, { 181, 374, 19, 22 }, 14, kToolbarBanner },      // "MIDI Learn"
        };

        KDCheckedMap<std::int32_t, KDToolbarButton> m;
        // The map walks by id, which is not left to right everywhere: button 15 lies at x 162,
        // button 16 at x 143.
        for (const auto& b : rows)
            m.items.emplace (b.id, b);
        return m;
    }();
    return table;
}

const KDHudTable& hudTableData()
{
    // The first rectangle bounds the whole row, the one inside the item its own button; with a
    // single item they are equal. That item shows parameter 26, as "Gating" at 0 and "Ducking" at
    // 1.
    static const KDHudTable table {
        { 458, 130, 46, 26 },
        { KDHudItem { false, 26, { 458, 130, 46, 26 }, { { 0.0f, "Gating" }, { 1.0f, "Ducking" } } } },
    };
    return table;
}
} // namespace KDProductDetail
