#pragma once

#include "KDJHeaderElement.h"
#include "KDJMetaComponent.h"
#include "KDJPresetController.h"
#include "KDJSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace juce
{
// The scrolling content of the preset browser: one header per section of the store, in the store's order,
// stacked without gaps, each with its rows. It follows the selected preset (relaid out and repainted on
// every selection) and answers the arrow keys with the next or previous preset. It shows the store as it
// was when built: a reload is answered by a new list. Message thread.
class KDJPresetComponent : public KDJMetaComponent, public KDJSignals::Trackable
{
public:
    static constexpr int closedHeight = 21;
    // An open header: its strip, the line under it, the rows and the line at its bottom.
    static constexpr int openExtraHeight = 22;

    // Sets no size: the owner gives the width and lays the list out.
    explicit KDJPresetComponent(std::shared_ptr<KDJPresetController> store);
    ~KDJPresetComponent() override;

    // Down and right select the next preset, up and left the previous one, across sections and whatever
    // modifier keys are held; anything else, or nothing to move to, is left for the parent.
    bool keyPressed(const KeyPress& key) override;
    // Stacks the headers from the top.
    void resized() override;

    // Every header's height and the list's own for the list's width.
    void updateLayout();
    // The layout, then a repaint of every header and row.
    void updateLayoutAndRepaint();

    std::shared_ptr<KDJPresetController> controller;
    std::vector<std::shared_ptr<KDJHeaderElement>> headers;
};
} // namespace juce
