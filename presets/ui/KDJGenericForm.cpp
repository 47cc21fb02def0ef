/*
 * Stacks a list of rows into a centred column and lets the Tab key cycle through them. The rows
 * are shared by ownership: the form keeps them alive, attaches them as children and hands a copy
 * of the list to each focus traverser it creates. Setting the list does no layout. The layout
 * first measures the children from their own bounds and then moves them by transforms alone, so it
 * can run again at any size from the same input.
 */
#include "KDJGenericForm.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
// Halves away from zero, as every step of the layout rounds.
int roundHalfAway(double value)
{
    return static_cast<int>(std::round(value));
}

bool canTakeFocus(const Component& component)
{
    // In JUCE isEnabled is also false for a row inside a disabled parent, so disabling the form
    // takes its rows out of the Tab order.
    return component.getWantsKeyboardFocus() && component.isEnabled();
}
} // namespace

KDJGenericForm::KDJGenericForm() = default;

KDJGenericForm::~KDJGenericForm()
{
    // The tick list points into the rows, which the vector below releases.
    tickChildren.clear();
    removeAllChildren();
}

bool KDJGenericForm::isFloating(const Component& row)
{
    return static_cast<bool>(row.getProperties().getWithDefault(floatingProperty, false));
}

void KDJGenericForm::setComponents(const std::vector<std::shared_ptr<Component>>& list)
{
    // Counting down keeps the remaining indices valid while children are removed.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
    // The rows that leave may be released with the list: nothing may tick them afterwards.
    tickChildren.clear();
    components = list;
    for (const auto& row : components)
    {
        // Null entries get no child but stay in the stored list, which is why the focus search
        // checks for null again.
        if (row == nullptr)
            continue;
        // Other kinds of component are laid out like the rest but are not ticked by the form.
        if (auto* drawn = dynamic_cast<KDJComponent*>(row.get()))
            addTickChild(drawn);
        // addChildComponent leaves the visibility as it is, so a row hidden earlier has to be
        // shown here.
        row->setVisible(true);
        addChildComponent(*row);
    }
    repaintRecursively(*this);
}

void KDJGenericForm::resized()
{
    const int formWidth = getWidth();
    const int formHeight = getHeight();
    if (formWidth <= 0 || formHeight <= 0)
        return;

    int contentWidth = 0;
    for (auto* child : getChildren())
        if (!isFloating(*child))
            contentWidth = std::max(contentWidth, child->getRight());

    int stacked = 0;
    std::vector<Point<int>> offsets;
    offsets.reserve(static_cast<std::size_t>(getNumChildComponents()));
    for (auto* child : getChildren())
    {
        // In a column 300 wide, a row with x 20 and width 100 gets (300 - 20 - 100) / 2 = 90 and
        // shows at 110, so its x counts by half. Its own y is not part of the offset, since the
        // bounds already hold it.
        offsets.push_back({roundHalfAway((contentWidth - child->getX() - child->getWidth()) / 2.0), stacked});
        if (!isFloating(*child))
            stacked += child->getY() + child->getHeight();
    }

    // With a form 600 high and rows taking 400, the top is 200 * 0.38196602, rounded to 76.
    const int top = goldenRatioPlacement ? roundHalfAway((formHeight - stacked) * goldenSection) : 0;
    const int left = roundHalfAway((formWidth - contentWidth) / 2.0);
    std::size_t i = 0;
    for (auto* child : getChildren())
    {
        const auto offset = offsets[i++];
        child->setTransform(AffineTransform::translation(static_cast<float>(offset.x + left),
                                                         static_cast<float>(offset.y + top)));
    }
}

std::unique_ptr<ComponentTraverser> KDJGenericForm::createKeyboardFocusTraverser()
{
    return std::make_unique<GenericFormFocusTraverser>(components);
}

KDJGenericForm::GenericFormFocusTraverser::GenericFormFocusTraverser(std::vector<std::shared_ptr<Component>> list)
    : rows(std::move(list))
{
}

Component* KDJGenericForm::GenericFormFocusTraverser::getDefaultComponent(Component*)
{
    return nullptr;
}

Component* KDJGenericForm::GenericFormFocusTraverser::getNextComponent(Component* current)
{
    return step(current, true);
}

Component* KDJGenericForm::GenericFormFocusTraverser::getPreviousComponent(Component* current)
{
    return step(current, false);
}

Component* KDJGenericForm::GenericFormFocusTraverser::step(Component* current, bool forwards) const
{
    const auto count = static_cast<std::ptrdiff_t>(rows.size());
    if (count == 0)
        return nullptr;
    const auto found = std::find_if(rows.begin(), rows.end(), [current](const auto& r) { return r.get() == current; });
    // A component that is not a row starts just outside the list, so the first step lands on the
    // first row going forwards and on the last going backwards.
    std::ptrdiff_t index = found == rows.end() ? (forwards ? -1 : count) : found - rows.begin();
    // One round at most: a form whose rows all refuse the focus gives none.
    for (std::ptrdiff_t tried = 0; tried < count; ++tried)
    {
        // With three rows, forwards from 2 gives 0 and backwards from 0 gives 2; adding count
        // keeps the remainder from going negative. The last row tried is the current one itself.
        index = forwards ? (index + 1) % count : (index - 1 + count) % count;
        const auto& candidate = rows[static_cast<std::size_t>(index)];
        if (candidate != nullptr && canTakeFocus(*candidate))
            return candidate.get();
    }
    return nullptr;
}
} // namespace juce
