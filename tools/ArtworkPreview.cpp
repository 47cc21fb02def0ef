/*
 * Renders proof sheets from a JSON drawing document and saves a surface as a PNG. Both sheet
 * renderers take layers out of the document through one lookup helper, paint them on a surface
 * whose canvas maps window units to pixels, and note each label's rectangle in window units. The
 * parameter and heads-up tables say where artwork belongs, while the document supplies only the
 * artwork. The window sheet places things where the editor would, and the grid sheet first gathers
 * its labels because their number decides its height.
 */
#include "ArtworkPreview.h"

#include "KDDrawingData.h"
#include "KDParameterDefinition.h"
#include "KDProductTables.h"

#include "gfx/Canvas.h"
#include "gfx/Paint.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace orv::artwork
{
namespace
{
using json = nlohmann::json;

const char* variantOf(int theme) { return theme == 1 ? "dark" : "default"; }

// The controls hidden in the default state: the note controls that share a place with the time controls.
std::set<unsigned> hiddenByDefault()
{
    std::set<unsigned> hidden;
    for (const auto& d : parameterDefinitions)
    {
        // The rounded default value is the index into the per-value lists. A negative default
        // becomes a huge index in the cast and fails the size test, so it hides nothing, like a
        // value past the end of the lists.
        const auto value = static_cast<std::size_t>(std::lround(d.defaultValue));
        if (value < d.hiddenForValue.size())
            for (auto i : d.hiddenForValue[value])
                hidden.insert(static_cast<unsigned>(i));
    }
    return hidden;
}

gfx::Rect layerBounds(const KDDrawingLayer& layer)
{
    // The union grows from a default rectangle, which is also the result for a layer without
    // elements.
    gfx::Rect r;
    for (const auto& e : layer.elements)
        r = r.joined(gfx::Rect::ofXYWH(e.bounds.x, e.bounds.y, e.bounds.width, e.bounds.height));
    return r;
}

std::unique_ptr<gfx::Surface> makeSurface(float width, float height, float scale)
{
    // Rounding up keeps a partly covered last row or column: 866 x 396 units at scale 1.25 need
    // 1082.5 x 495 pixels and get 1083 x 495.
    auto surface = gfx::Surface::make(int(std::ceil(width * scale)), int(std::ceil(height * scale)));
    surface->canvas().scale(scale, scale);
    return surface;
}

// Draws a label layer as the control painters do: its size centred in the area, and records where it went.
void drawCentred(gfx::Canvas& canvas, const KDDrawingLayer& label, const KDRect& area, std::vector<gfx::Rect>& boxes)
{
    if (label.empty())
        return;
    const auto b = layerBounds(label);
    // The label's extent is measured from the layer's origin to its right and bottom edges, so any
    // left or top margin counts as part of its size. With an area at x 10.4 of width 50.2 and a
    // right edge of 30, x is 10 + (50 - 30) / 2 = 20.
    const float x = std::round(area.x) + (std::round(area.width) - b.right) / 2.0f;
    const float y = std::round(area.y) + (std::round(area.height) - b.bottom) / 2.0f;
    canvas.save();
    canvas.translate(x, y);
    label.draw(canvas);
    canvas.restore();
    // The bounds are in the layer's own units, so they get the same shift as the canvas had.
    boxes.push_back(b.offset(x, y));
}

// Unlike drawCentred, this records one box per element rather than one for the whole layer; a null
// list means the layer's boxes are not wanted.
void drawAt(gfx::Canvas& canvas, const KDDrawingLayer& layer, float x, float y, std::vector<gfx::Rect>* boxes)
{
    canvas.save();
    canvas.translate(x, y);
    layer.draw(canvas);
    canvas.restore();
    if (boxes != nullptr)
        for (const auto& e : layer.elements)
            boxes->push_back(gfx::Rect::ofXYWH(e.bounds.x + x, e.bounds.y + y, e.bounds.width, e.bounds.height));
}

KDDrawingLayer read(const json& doc, std::initializer_list<std::string_view> keys, int theme,
                    const std::set<unsigned>& hidden = {})
{
    return KDDrawingData::fromJSON(KDDrawingData::find(doc, keys), variantOf(theme), hidden);
}

// Compares every area with the first one only: two equal areas give false, and a list of none or
// one gives true.
bool distinctAreas(const std::vector<KDRect>& areas)
{
    for (std::size_t i = 1; i < areas.size(); ++i)
        if (areas[i] == areas[0])
            return false;
    return true;
}
} // namespace

Sheet renderWindow(const json& doc, const SheetOptions& o)
{
    Sheet sheet;
    sheet.surface = makeSurface(kEditorWidth, kEditorHeight, o.scale);
    auto& canvas = sheet.surface->canvas();
    // The same set is given to the background and group label reads and also skips parameters in
    // the loop below, so both follow one default state.
    const auto hidden = hiddenByDefault();

    read(doc, {"bg-adv"}, o.theme, hidden).draw(canvas);
    read(doc, {"bg"}, o.theme, hidden).draw(canvas);
    if (o.labels)
    {
        // Group labels are drawn from the window's origin, whereas parameter artwork below is
        // shifted to its control's bounds.
        drawAt(canvas, read(doc, {"clump-labels", o.language}, o.theme, hidden), 0, 0, &sheet.labelBoxes);
        drawAt(canvas, read(doc, {"clump-labels-adv", o.language}, o.theme, hidden), 0, 0, &sheet.labelBoxes);
    }

    for (const auto& d : parameterDefinitions)
    {
        const auto key = std::to_string(d.index);
        // The range control draws its high handle's parameter with the low one's artwork.
        if (hidden.contains(unsigned(d.index)) || d.lowerPartner >= 0)
            continue;
        // Cell backgrounds are not labels, so they leave no box behind.
        drawAt(canvas, read(doc, {"param-bgs", key}, o.theme), d.bounds.x, d.bounds.y, nullptr);
        if (!o.labels)
            continue;
        drawAt(canvas, read(doc, {"param-labels", key, o.language}, o.theme), d.bounds.x, d.bounds.y, &sheet.labelBoxes);

        const auto& values = KDDrawingData::find(doc, {"param-string-translations", key});
        if (values.is_null() || d.valueAreas.empty())
            continue;
        // When the areas differ, each value has its own place and all are drawn. When they
        // coincide, the labels would print over each other, so only the default's is drawn: a
        // default of 2 shows value "2" alone.
        const bool all = distinctAreas(d.valueAreas);
        const auto shown = static_cast<std::size_t>(std::lround(d.defaultValue));
        for (std::size_t v = 0; v < d.valueAreas.size(); ++v)
            if (all || v == shown)
                drawCentred(canvas, read(values, {std::to_string(v), o.language}, o.theme), d.valueAreas[v],
                            sheet.labelBoxes);
    }

    // The heads-up artwork is read with theme 0 whatever theme the sheet has.
    if (o.labels)
        drawCentred(canvas, read(doc, {"hud-controls", "0", "0", o.language}, 0), hudTable.items[0].bounds, sheet.labelBoxes);
    return sheet;
}

Sheet renderValueLabels(const json& doc, const SheetOptions& o)
{
    struct Item
    {
        KDDrawingLayer label;
        KDRect area;
    };
    std::vector<Item> items;
    for (const auto& d : parameterDefinitions)
    {
        const auto& values = KDDrawingData::find(doc, {"param-string-translations", std::to_string(d.index)});
        // The null test stands in the loop condition, so a parameter without translations adds no
        // cells even if it has value areas.
        for (std::size_t v = 0; v < d.valueAreas.size() && !values.is_null(); ++v)
            items.push_back({read(values, {std::to_string(v), o.language}, o.theme), d.valueAreas[v]});
    }
    // All values of one heads-up item share that item's bounds, and each gets a cell of its own.
    for (std::size_t i = 0; i < hudTable.items.size(); ++i)
        for (std::size_t v = 0; v < hudTable.items[i].values.size(); ++v)
            items.push_back({read(doc, {"hud-controls", std::to_string(i), std::to_string(v), o.language}, 0),
                             hudTable.items[i].bounds});

    // Rows of cells 90 x 80 units; the value and heads-up labels of the sidebar sit on its colour.
    const float cellW = 90, cellH = 80;
    const int columns = 8;
    // Rounds up so that a part-filled last row still gets its height: 17 items give (17 + 7) / 8 =
    // 3 rows.
    const int rows = int((items.size() + columns - 1) / columns);
    Sheet sheet;
    sheet.surface = makeSurface(cellW * columns, cellH * float(rows), o.scale);
    auto& canvas = sheet.surface->canvas();
    const gfx::Color panel = o.theme == 1 ? 0xFF383838 : 0xFFF2F2F2;
    const gfx::Color brand = o.theme == 1 ? 0xFF1F5869 : 0xFF267C98;
    canvas.drawColor(panel);
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        // Cells fill row by row: item 10 lands in column 2 of row 1, at (180, 80).
        const float cx = cellW * float(i % columns), cy = cellH * float(i / columns);
        const auto& a = items[i].area;
        // The area keeps its size and only moves to the middle of the cell; a width of 50 starts
        // 20 units in.
        const KDRect area {cx + std::round((cellW - a.width) / 2), cy + std::round((cellH - a.height) / 2), a.width, a.height};
        // The test uses the area's place in the window, not in the grid, with 450 inside the range
        // and 512 outside it.
        const bool onBrand = a.x >= 450 && a.x < 512;
        if (onBrand)
            canvas.drawRect(gfx::Rect::ofXYWH(cx + 2, cy + 2, cellW - 4, cellH - 4), gfx::Paint(brand, true));
        gfx::Paint outline(0x66FF3B30u, true);
        // Dividing by the scale cancels the canvas's own scaling, so the outline stays one pixel
        // wide; at scale 2 it is 0.5 units.
        outline.stroke(1.0f / o.scale);
        canvas.drawRect(gfx::Rect::ofXYWH(area.x, area.y, area.width, area.height), outline);
        if (o.labels)
            drawCentred(canvas, items[i].label, area, sheet.labelBoxes);
    }
    return sheet;
}

bool writePng(const gfx::Surface& surface, const std::filesystem::path& file)
{
    // The surface's words are premultiplied ARGB in native order: the framework's own image layout.
    juce::Image image(juce::Image::ARGB, surface.width(), surface.height(), false);
    {
        // The braces end the write access before the image is encoded.
        juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
            {
                const std::uint32_t word = surface.pixel(x, y);
                std::memcpy(bits.getPixelPointer(x, y), &word, sizeof(word));
            }
    }
    const juce::File out(file.string());
    // The output stream would otherwise append to an existing file, leaving the old picture at its
    // start.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
}
} // namespace orv::artwork
