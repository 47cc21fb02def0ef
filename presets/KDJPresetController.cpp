#include "KDJPresetController.h"

KDJPresetController::KDJPresetController(KDJAudioProcessor* owner) : processor(owner) {}

KDJPresetController::~KDJPresetController() = default;

void KDJPresetController::init() {}
