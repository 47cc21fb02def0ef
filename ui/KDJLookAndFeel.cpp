#include "KDJLookAndFeel.h"

namespace juce
{
// The themes fill the palette; until they exist every lookup falls through to transparent black.
KDJLookAndFeel::KDJLookAndFeel() : palette({})
{
}

KDJLookAndFeel::KDJLookAndFeel(const std::vector<KDJColorPalette::Entry>& entries) : palette(entries)
{
}

KDJLookAndFeel::~KDJLookAndFeel() = default;
} // namespace juce
