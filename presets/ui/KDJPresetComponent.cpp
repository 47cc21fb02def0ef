#include "KDJPresetComponent.h"

namespace juce
{
KDJPresetComponent::KDJPresetComponent(std::shared_ptr<KDJPresetController> store) : controller(std::move(store))
{
    if (controller == nullptr)
        return;
    // Before any row exists: the list relays out before the rows hear of a selection.
    controller->presetSelected.connect(&KDJPresetComponent::updateLayoutAndRepaint, this);
    const auto sections = controller->sections;
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        auto header = std::make_shared<KDJHeaderElement>(controller, static_cast<unsigned int>(i));
        headers.push_back(header);
        addTickChild(header.get());
        addAndMakeVisible(*header);
        header->heightChanged.connect(&KDJPresetComponent::updateLayout, this);
    }
}

KDJPresetComponent::~KDJPresetComponent()
{
    headers.clear();
    tickChildren.clear();
}

void KDJPresetComponent::updateLayout()
{
    const auto width = getWidth();
    const auto sectionCount = controller != nullptr ? controller->sections.size() : 0u;
    int total = 0;
    for (const auto& header : headers)
    {
        // A store reloaded since the list was built may have fewer sections: those count as closed.
        const auto section = header->getSectionIndex();
        const bool open = section < sectionCount && controller->sections[section].open;
        auto height = closedHeight;
        if (open)
        {
            height = openExtraHeight;
            for (const auto& row : header->getRows())
                height += row->layoutForWidth(width);
        }
        header->setBounds(header->getX(), header->getY(), width, height);
        total += height;
    }
    const auto before = getBounds();
    setBounds(getX(), getY(), width, total);
    // The same total can hide a changed header (one grew by what another lost): stack them anyway.
    if (getBounds() == before)
        resized();
}

void KDJPresetComponent::updateLayoutAndRepaint()
{
    updateLayout();
    repaintRecursively(*this);
}

void KDJPresetComponent::resized()
{
    int y = 0;
    for (const auto& header : headers)
    {
        header->setBounds(0, y, header->getWidth(), header->getHeight());
        y = header->getBottom();
    }
}

bool KDJPresetComponent::keyPressed(const KeyPress& key)
{
    if (controller == nullptr)
        return false;
    // Modifier keys play no part: the arrows move through the presets whatever else is held.
    const auto code = key.getKeyCode();
    const auto current = controller->current();
    if (code == KeyPress::downKey || code == KeyPress::rightKey)
    {
        if (current.isValid() && static_cast<std::size_t>(current.value) + 1 < controller->presets.size())
            return controller->applyPreset(current.value + 1, 1, true);
        return false;
    }
    if (code == KeyPress::upKey || code == KeyPress::leftKey)
    {
        if (current.isValid() && current.value > 0)
            return controller->applyPreset(current.value - 1, 1, true);
        return false;
    }
    return false;
}
} // namespace juce
