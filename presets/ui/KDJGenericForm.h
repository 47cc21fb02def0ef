#pragma once

#include "KDJMetaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace juce
{
// A form: its rows stacked in a column centred across the form, the column's top at the golden section of
// the height left over. A row's own y is the gap above it and its x indents it within the column; a row
// whose "floating" property is true is placed at the stack's current position plus its own x and y and
// takes no room (the help link beside the field above it). Rows are placed by transforms: their bounds stay
// what their builders gave them. Message thread.
class KDJGenericForm : public KDJMetaComponent
{
public:
    class GenericFormFocusTraverser;

    // Of the height the rows leave free, the share above them.
    static constexpr double goldenSection = 0.38196602;
    static constexpr const char* floatingProperty = "floating";

    KDJGenericForm();
    ~KDJGenericForm() override;

    // The rows in stacking order replace every child; drawn rows are ticked and repainted with the form.
    // Laid out by the next resized.
    void setComponents(const std::vector<std::shared_ptr<Component>>& list);

    void resized() override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;

    static bool isFloating(const Component& row);

    std::vector<std::shared_ptr<Component>> components;
    bool goldenRatioPlacement = true;
};

// Tab walks the rows in stacking order, round and round, over those that can take the focus.
class KDJGenericForm::GenericFormFocusTraverser : public KeyboardFocusTraverser
{
public:
    explicit GenericFormFocusTraverser(std::vector<std::shared_ptr<Component>> rows);

    Component* getDefaultComponent(Component* parent) override;
    // Null when no row can take the focus: the search makes one round only.
    Component* getNextComponent(Component* current) override;
    Component* getPreviousComponent(Component* current) override;

private:
    Component* step(Component* current, bool forwards) const;

    const std::vector<std::shared_ptr<Component>> rows;
};
} // namespace juce
