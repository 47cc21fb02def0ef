/*
 * Shows one preset section as a strip with a title and a fold button above its preset rows, and
 * turns mouse events on the rows into loading a preset, asking for its menu or dragging it to a
 * new place. The open flag belongs to the controller's section record, and the header copies it
 * into its size, rows, button and painter. A drag lives in the overlay: the first drag event
 * starts it, later ones move the drop line, and the release asks the controller for the move and
 * clears the overlay. The line and the move come from the same target search, so a preset is
 * dropped where the line was last computed.
 */
#include "KDJHeaderElement.h"

#include "KDJLookAndFeelWrapper.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
constexpr float titleSize = 14.0f;
constexpr float buttonGlyphSize = 13.0f;
constexpr float titleLeft = 20.0f;
// The strip's gradient runs between these shades of the background, the lines are drawn in the third.
constexpr float gradientTop = 0.9090909f;
constexpr float gradientBottom = 0.86956525f;
constexpr float lineShade = 0.8f;
constexpr float dropLineWidth = 3.0f;

bool isDarkTheme(const KDJSkiaComponent::Scaffold& scaffold)
{
    // Without a look and feel the light shades are used; only theme value 1 counts as dark.
    return scaffold.lookAndFeel != nullptr && scaffold.lookAndFeel->lookAndFeel.theme.load() == 1;
}

KDJTextStyle buttonStyle(std::uint32_t colour)
{
    return KDJTextStyle(KDJSymbols, colour, 1, 0, 0, buttonGlyphSize);
}
} // namespace

KDJHeaderElement::KDJHeaderElement(std::shared_ptr<KDJPresetController> store, unsigned int section)
    : controller(std::move(store)), sectionIndex(section), openButton(0, 2), painter(std::make_shared<Painter>())
{
    // A null controller or an index past the sections gives no record: the header is then built
    // closed, with an empty title and no rows.
    const auto* record = controller != nullptr && section < controller->sections.size()
                           ? &controller->sections[section]
                           : nullptr;
    readOnly = record != nullptr && record->isUser == 0;
    setPainter(painter);

    if (record != nullptr)
    {
        firstPresetIndex = record->first;
        const auto& presets = controller->presets;
        for (int k = 0; k < record->count; ++k)
        {
            const auto index = static_cast<std::size_t>(record->first + k);
            // The record's range is checked against the presets, so a range that runs past the
            // list yields only the rows before its end.
            if (record->first + k < 0 || index >= presets.size())
                break;
            auto row = std::make_shared<KDJPresetElement>(controller, presets[index], static_cast<unsigned int>(index));
            row->rowMouse.connect(&KDJHeaderElement::presetRowMouse, this);
            rows.push_back(std::move(row));
        }
    }
    for (const auto& row : rows)
    {
        addTickChild(row.get());
        addAndMakeVisible(*row);
    }
    // The overlay copies the row list, so it is made after the rows are complete. It must also
    // exist before applyOpenState, whose setSize can call resized, which uses the overlay.
    dragOverlay = std::make_unique<DraggableElement>(rows);

    const auto textColour = scaffold->findColour(textColourId);
    auto title = std::make_shared<KDJShapedText>();
    title->shape(record != nullptr ? record->name.toStdString() : std::string(),
                 KDJTextStyle(KDJTextRegular, textColour, 0, 0, 0, titleSize));
    painter->title.store(std::move(title));

    openButton.setText(closedGlyph, buttonStyle(textColour));
    openButton.setWantsKeyboardFocus(false);
    openButton.setCycling(false);
    openButton.setBounds(0, 0, stripHeight, stripHeight);
    // No round background behind the glyph, neither on nor hovered: the strip is the button.
    openButton.getScaffold()->setColour(KDJTextButton::fillOn, 0x00000000u);
    openButton.getScaffold()->setColour(KDJTextButton::hoverFill, 0x00000000u);
    // JUCE delivers a press on the button to the button and not to the strip beneath it, so one
    // click toggles once.
    openButton.clicked.connect(&KDJHeaderElement::toggleOpen, this);
    addAndMakeVisible(openButton);

    applyOpenState(record != nullptr && record->open);
    if (controller != nullptr)
    {
        controller->sectionOpened.connect(&KDJHeaderElement::sectionOpened, this);
        // The last section draws no bottom line: with three sections that is index 2, as 2 + 1
        // equals 3.
        painter->isLast = controller->sections.size() == static_cast<std::size_t>(section) + 1;
    }
    // Added after the rows, the overlay lies above them and stays hidden until a drag starts. In a
    // read-only section it is never attached.
    if (!readOnly)
        addChildComponent(*dragOverlay);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
}

KDJHeaderElement::~KDJHeaderElement() = default;

void KDJHeaderElement::applyOpenState(bool isOpen)
{
    open = isOpen;
    for (const auto& row : rows)
        row->setVisible(isOpen);
    // An open section reaches down to its last row but is never lower than the strip, which is the
    // whole height when closed or without rows.
    const auto rowsBottom = rows.empty() ? stripHeight : rows.back()->getBottom();
    setSize(getWidth(), isOpen ? std::max(rowsBottom, stripHeight) : stripHeight);
    openButton.setState(isOpen ? 1u : 0u);
    openButton.setText(isOpen ? openGlyph : closedGlyph, buttonStyle(scaffold->findColour(textColourId)));
    // The painter keeps its own copy of the flag, so it has to be updated before the scaffold is
    // marked for repainting.
    painter->open = isOpen;
    scaffold->markDirty();
    // Emitted on each call, even when the height stayed the same, so listeners must accept
    // repeated notices.
    heightChanged.emit();
}

void KDJHeaderElement::toggleOpen()
{
    bool isOpen = false;
    // The store may have been reloaded since this header was built: its sections are checked, not assumed.
    if (controller != nullptr && sectionIndex < controller->sections.size())
    {
        auto& record = controller->sections[sectionIndex];
        record.open = !record.open;
        isOpen = record.open;
    }
    // If the section is gone from the store, the header folds up.
    applyOpenState(isOpen);
}

void KDJHeaderElement::sectionOpened(unsigned int section)
{
    // The signal is shared by the headers of the store, so each one picks out its own index. The
    // state is then read from the record, not assumed to be open.
    if (section != sectionIndex)
        return;
    applyOpenState(controller != nullptr && section < controller->sections.size()
                   && controller->sections[section].open);
}

void KDJHeaderElement::mouseDown(const MouseEvent&)
{
    toggleOpen();
    scaffold->markDirty();
}

void KDJHeaderElement::resized()
{
    // Only the position is set here: rows keep their own width and height, and each starts where
    // the one before it ends.
    auto y = rowsTop;
    for (const auto& row : rows)
    {
        row->setBounds(0, y, row->getWidth(), row->getHeight());
        y = row->getBottom();
    }
    // The overlay covers just the area under the strip, so its coordinates start at stripHeight;
    // followDrag subtracts that when it places the line.
    dragOverlay->setBounds(0, stripHeight, getWidth(), std::max(getHeight() - stripHeight, 0));
}

bool KDJHeaderElement::tick(bool force)
{
    const bool rowsNeedRepaint = KDJMetaComponentWithBackground::tick(force);
    // The button is not on the tick list (a repaint of the list's tree leaves it alone) but animates.
    const bool buttonNeedsRepaint = openButton.tick(force);
    // Both ticks have run by now. Calling them inside this expression would skip the button's
    // animation whenever the rows needed a repaint.
    return rowsNeedRepaint || buttonNeedsRepaint;
}

KDJHeaderElement::DropTarget KDJHeaderElement::findDropTarget() const
{
    const auto& overlayRows = dragOverlay->rows;
    const auto dragged = static_cast<std::size_t>(dragOverlay->dragIndex);
    if (overlayRows.empty() || dragged >= overlayRows.size())
        return {};
    // The row itself stays in place during a drag; this is where its top edge would be.
    const auto top = overlayRows[dragged]->getY() + dragOverlay->dragOffset.y;
    for (std::size_t i = 0; i < overlayRows.size(); ++i)
    {
        const auto& row = *overlayRows[i];
        // A slot is a gap between rows, 0 before the first. With rows 40 high at 0, 40, 80 and
        // 120, row 1 dragged down by 50 has its top at 90, first at or above the middle of row 2
        // (100), giving slot 3. Row 2 dragged up by 50 has its top at 30, above the middle of row
        // 1 (60), giving slot 1.
        if (top <= row.getY() + row.getHeight() / 2)
            return {true, dragOverlay->dragOffset.y >= 0 ? i + 1 : i};
    }
    // Below the middle of the last row: the end of the section.
    return {true, overlayRows.size()};
}

void KDJHeaderElement::finishDrag()
{
    auto& overlay = *dragOverlay;
    if (!readOnly && overlay.dragging && !overlay.rows.empty() && controller != nullptr)
    {
        const auto target = findDropTarget();
        const auto dragged = static_cast<std::size_t>(overlay.dragIndex);
        // The slots just before and after the dragged row would leave it where it is, so they
        // cause no write. The slot counts the dragged row, the position does not: row 1 dropped in
        // slot 3 ends at position 2, while row 2 dropped in slot 1 ends at 1.
        if (target.found && (target.slot < dragged || target.slot > dragged + 1) && dragged < overlay.rows.size())
        {
            // Among the rows as this header shows them, whatever the file holds unlisted: the store refuses a
            // drop onto rows another window changed or reordered since. A refusal or a failed write reports
            // itself (writeFailed) and leaves order and file as they were.
            const auto position = dragged < target.slot ? target.slot - 1 : target.slot;
            std::vector<KDJPresetController::ListedPreset> shown;
            for (const auto& row : overlay.rows)
                shown.push_back(row->getListed());
            controller->moveUserPreset(shown, static_cast<unsigned int>(dragged), static_cast<unsigned int>(position));
        }
    }
    // Runs on every release, also after a plain click or a refused move, so no drag state reaches
    // the next press.
    overlay.reset();
}

void KDJHeaderElement::followDrag(const KDJPresetElement& row, const MouseEvent& event)
{
    // The caller has already checked that the controller is not null. If no drag starts below, the
    // rest still runs, but the overlay stays hidden and finishDrag moves nothing because dragging
    // is false.
    auto& overlay = *dragOverlay;
    if (!overlay.dragging)
    {
        // A preset the store no longer has starts no drag.
        if (controller->indexOfListed(row.getListed()).isValid())
        {
            const auto found = std::find_if(rows.begin(), rows.end(), [&row](const auto& r) { return r.get() == &row; });
            if (found != rows.end())
                overlay.startDrag(static_cast<unsigned int>(found - rows.begin()));
        }
    }
    // Measured from the press, not from the previous event, so rounding errors do not add up.
    overlay.dragOffset = {0, static_cast<int>(std::nearbyint(event.position.y - event.mouseDownPosition.y))};

    const auto target = findDropTarget();
    const auto dragged = static_cast<std::size_t>(overlay.dragIndex);
    auto& linePainter = *overlay.painter;
    if (!target.found || target.slot == dragged || target.slot == dragged + 1)
    {
        linePainter.lineVisible = false;
    }
    else
    {
        // Row positions are in the header's coordinates and the line is in the overlay's, hence
        // the subtraction. The slot after the last row has no row to refer to and uses the
        // overlay's bottom edge.
        linePainter.lineY = target.slot < overlay.rows.size() ? overlay.rows[target.slot]->getY() - overlay.getY()
                                                              : overlay.getHeight();
        linePainter.lineVisible = true;
    }
    overlay.getScaffold()->markDirty();
}

void KDJHeaderElement::presetRowMouse(const KDJPresetElement& row, const MouseEvent& event, bool up)
{
    // The release is handled before the other checks, so a drag is ended whatever the mouse
    // modifiers say.
    if (up)
    {
        finishDrag();
        return;
    }
    if (event.mods.isPopupMenu())
    {
        // The request carries the listed preset, not an index, so it still names the same preset
        // if the list changes before the menu is used.
        presetMenuRequested.emit(row.getListed());
        return;
    }
    if (controller == nullptr)
        return;
    // The row's own preset, whatever other presets share its uuid. Nothing happens while it is current and
    // unchanged, so every drag event may ask again.
    controller->applyPreset(row.getListed());
    // Factory rows can be loaded but not dragged.
    if (!readOnly && event.mouseWasDraggedSinceMouseDown())
        followDrag(row, event);
}

std::uint32_t KDJHeaderElement::Painter::shade(std::uint32_t base, float k, bool dark)
{
    // Light themes scale a channel towards black, dark ones towards white: 100 with k 0.8 becomes
    // 80 or 131. For k between 0 and 1 the result stays within 0 to 255 and cannot spill into the
    // next channel; alpha is kept.
    const auto channel = [k, dark](std::uint32_t c) {
        const auto value = static_cast<float>(c);
        return static_cast<std::uint32_t>(dark ? 255.0f - (255.0f - value) * k : value * k);
    };
    return (base & 0xFF000000u) | channel((base >> 16) & 0xFFu) << 16 | channel((base >> 8) & 0xFFu) << 8
         | channel(base & 0xFFu);
}

void KDJHeaderElement::Painter::paint(gfx::Canvas* canvas)
{
    const auto width = static_cast<float>(scaffold->bounds.getWidth());
    const auto height = static_cast<float>(scaffold->bounds.getHeight());
    const auto strip = static_cast<float>(stripHeight);
    const bool dark = isDarkTheme(*scaffold);
    const auto base = scaffold->findColour(backgroundColourId);

    gfx::Paint gradient;
    gradient.shading = gfx::Shading::linearGradient({0.0f, 0.0f}, {0.0f, strip}, gfx::Color(shade(base, gradientTop, dark)),
                                                    gfx::Color(shade(base, gradientBottom, dark)));
    canvas->drawRect(gfx::Rect::ofXYWH(0.0f, 0.0f, width, strip), gradient);

    const gfx::Paint line(shade(base, lineShade, dark));
    if (!isLast)
        canvas->drawRect(gfx::Rect::ofXYWH(0.0f, height - 1.0f, width, 1.0f), line);
    if (open)
        canvas->drawRect(gfx::Rect::ofXYWH(0.0f, strip, width, 1.0f), line);

    // The local pointer keeps the title alive while it is drawn, even if another is stored
    // meanwhile. The right edge is held at 21 or more so that a very narrow header still gives a
    // rectangle of positive width.
    if (const auto name = title.load())
        name->draw(*canvas, {}, gfx::Rect {titleLeft, 0.0f, std::max(width, titleLeft + 1.0f), strip});
}

KDJHeaderElement::DraggableElement::DraggableElement(std::vector<std::shared_ptr<KDJPresetElement>> rowsCopy)
    : rows(std::move(rowsCopy)), painter(std::make_shared<Painter>())
{
    setPainter(painter);
    // The overlay lies over the rows, so it lets the mouse through to them.
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setVisible(false);
}

KDJHeaderElement::DraggableElement::~DraggableElement() = default;

void KDJHeaderElement::DraggableElement::startDrag(unsigned int index)
{
    // A single row has nowhere to go, and an index outside the list is refused; in both cases
    // dragging stays false.
    if (rows.size() < 2 || index >= rows.size())
        return;
    dragIndex = index;
    dragging = true;
    setVisible(true);
}

void KDJHeaderElement::DraggableElement::reset()
{
    setVisible(false);
    dragging = false;
    dragIndex = 0;
    dragOffset = {};
    painter->lineVisible = false;
}

void KDJHeaderElement::DraggableElement::Painter::paint(gfx::Canvas* canvas)
{
    // The overlay can be visible without a line, while the dragged row is still over its own
    // place.
    if (!lineVisible)
        return;
    const auto y = static_cast<float>(lineY.load());
    gfx::Paint line(scaffold->findColour(dropLineColourId), true);
    line.stroke(dropLineWidth);
    canvas->drawLine(0.0f, y, static_cast<float>(scaffold->bounds.getWidth()), y, line);
}
} // namespace juce
