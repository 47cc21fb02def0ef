#pragma once

#include "gfx/Geometry.h"
#include "gfx/Surface.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Proof sheets of the drawing resource: the artwork at its places in the window, without the controls.
namespace orv::artwork
{
struct Sheet
{
    std::unique_ptr<gfx::Surface> surface;
    // Every label drawn, in window units: where its ink must show.
    std::vector<gfx::Rect> labelBoxes;
};

struct SheetOptions
{
    int theme = 0;        // 1 dark, else light
    float scale = 1.0f;   // window units to pixels
    bool labels = true;   // group, parameter, value and heads-up labels
    std::string language = "en"; // the labels' language code (a translated document has it)
};

// The whole window (866 x 396 units): "bg-adv", "bg" over it, the group labels, every parameter's cell and
// labels at its control's bounds, and the value and heads-up labels in their value areas (selectors show all
// their values, other choices their default value).
Sheet renderWindow(const nlohmann::json& document, const SheetOptions& options);

// Every value label and heads-up label on a grid, each centred in an outline of its value area.
Sheet renderValueLabels(const nlohmann::json& document, const SheetOptions& options);

// Writes a surface as PNG; false when it could not.
bool writePng(const gfx::Surface& surface, const std::filesystem::path& file);
} // namespace orv::artwork
