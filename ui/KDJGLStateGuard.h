#pragma once

#include <juce_opengl/juce_opengl.h>

#include <map>
#include <vector>

namespace juce
{
// Saves GL bindings and puts them back, so a GPU object that has to bind something leaves the caller's
// bindings as they were.
class KDJGLStateGuard
{
public:
    KDJGLStateGuard() = default;
    explicit KDJGLStateGuard(const std::vector<GLenum>& states);
    ~KDJGLStateGuard();
    KDJGLStateGuard(const KDJGLStateGuard&) = delete;
    KDJGLStateGuard& operator=(const KDJGLStateGuard&) = delete;

    void save(const std::vector<GLenum>& states);
    // Re-binds every saved binding, in ascending enum order; enums it does not know are ignored.
    void restore();
    void clear() { saved.clear(); }
    bool empty() const { return saved.empty(); }

    bool active = false;
    std::map<GLenum, GLint> saved;
};
} // namespace juce
