/*
 * Makes one look and feel JUCE's default for as long as its wrapper lives, and shares that wrapper
 * through a holder that refers to it only weakly, so the last user's release destroys it.
 */
#include "KDJLookAndFeelWrapper.h"

namespace juce
{
KDJLookAndFeelWrapper::KDJLookAndFeelWrapper()
{
    LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
}

KDJLookAndFeelWrapper::KDJLookAndFeelWrapper(const std::vector<KDJColorPalette::Entry>& entries)
    : lookAndFeel(entries)
{
    LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
}

KDJLookAndFeelWrapper::~KDJLookAndFeelWrapper()
{
    LookAndFeel::setDefaultLookAndFeel(nullptr);
}

KDJLookAndFeelWrapper::Holder& KDJLookAndFeelWrapper::processHolder()
{
    static Holder holder;
    return holder;
}

std::shared_ptr<KDJLookAndFeelWrapper> KDJLookAndFeelWrapper::getInstance(Holder& holder)
{
    // Lookup and creation share one lock, so simultaneous callers cannot build two instances.
    const SpinLock::ScopedLockType lock(holder.lock);
    if (auto live = holder.instance.lock())
        return live;
    auto created = std::make_shared<KDJLookAndFeelWrapper>();
    holder.instance = created;
    return created;
}
} // namespace juce
