#pragma once

#include "KDJLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace juce
{
// Holds the one look and feel of the process. While it lives, its look and feel is the framework's default,
// so every window and component of the plug-in, in every open editor, looks the same.
class KDJLookAndFeelWrapper
{
public:
    // Where the live instance is found; one per process.
    struct Holder
    {
        SpinLock lock;
        std::weak_ptr<KDJLookAndFeelWrapper> instance;
    };

    // Constructs the look and feel and makes it the framework's default.
    KDJLookAndFeelWrapper();
    explicit KDJLookAndFeelWrapper(const std::vector<KDJColorPalette::Entry>& entries);
    // Hands the framework back its own default before the look and feel goes.
    ~KDJLookAndFeelWrapper();
    KDJLookAndFeelWrapper(const KDJLookAndFeelWrapper&) = delete;
    KDJLookAndFeelWrapper& operator=(const KDJLookAndFeelWrapper&) = delete;

    static Holder& processHolder();
    // The live instance, or a new one when none is alive.
    static std::shared_ptr<KDJLookAndFeelWrapper> getInstance(Holder& holder = processHolder());

    KDJLookAndFeel lookAndFeel;
};
} // namespace juce
