/*
 * Empties the tick list before detaching the row's child components.
 */
#include "KDJTextButtonRow.h"

namespace juce
{
KDJTextButtonRow::~KDJTextButtonRow()
{
    tickChildren.clear();
    removeAllChildren();
}
} // namespace juce
