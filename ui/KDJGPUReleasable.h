#pragma once

#include <atomic>

namespace juce
{
// A GPU object whose GL names may only be deleted on the render thread with the context current. Whoever
// drops an object the context still owns only raises the flag; the render thread deletes the names at the
// end of its next frame.
class KDJGPUReleasable
{
public:
    KDJGPUReleasable() = default;
    KDJGPUReleasable(const KDJGPUReleasable&) = delete;
    KDJGPUReleasable& operator=(const KDJGPUReleasable&) = delete;
    virtual ~KDJGPUReleasable() = default;

    // Deletes the object's GL names; the context must be current.
    virtual void release() = 0;

    void requestRelease() { releaseRequested.exchange(true); }
    bool isReleaseRequested() const { return releaseRequested.load(); }

    std::atomic<bool> releaseRequested {false};
};
} // namespace juce
