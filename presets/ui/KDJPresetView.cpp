#include "KDJPresetView.h"

namespace juce
{
KDJPresetView::KDJPresetView(const std::shared_ptr<KDJPresetController>& store) : controller(store)
{
}

KDJPresetView::~KDJPresetView() = default;
} // namespace juce
