#pragma once

#include "KDJMetaComponentWithBackground.h"
#include "KDJModalViewer.h"
#include "KDJPresetController.h"
#include "KDJSignals.h"

#include <memory>

namespace juce
{
// The preset browser panel the editor lays over its main area. This panel is still empty: it holds the
// store and offers the three requests the editor connects (close, open a preset form, a menu opened or
// closed), so that the browser's list and title bar can fill it without the editor changing.
class KDJPresetView : public KDJMetaComponentWithBackground, public KDJSignals::Trackable
{
public:
    explicit KDJPresetView(const std::shared_ptr<KDJPresetController>& controller);
    ~KDJPresetView() override;

    // The panel asks to be closed.
    KDJSignals::Signal<void()> closeRequested;
    // The panel asks the editor to open a preset form.
    KDJSignals::Signal<void(KDJModalViewer::ModalSettings)> presetFormRequested;
    // True just before a preset menu shows, false when its result arrives.
    KDJSignals::Signal<void(bool)> menuOpenChanged;

    const std::shared_ptr<KDJPresetController> controller;
};
} // namespace juce
