#pragma once

#include "gfx/Face.h"

#include <memory>

namespace gfx {

// A face at a size, as text is drawn: grey anti-aliasing from the outlines, no hinting, glyphs placed at
// their exact fractional positions.
class Font {
public:
    Font() = default;
    Font(std::shared_ptr<const Face> face, float size) : face_(std::move(face)), size_(size) {}

    const std::shared_ptr<const Face>& face() const { return face_; }
    float size() const { return size_; }
    void setSize(float s) { size_ = s; }
    // Font units to points.
    float scale() const { return face_ ? size_ / float(face_->unitsPerEm()) : 0.0f; }
    float capHeight() const { return face_ ? face_->capHeight() * scale() : 0.0f; }
    // Positive distances above and below the baseline, and the gap between lines.
    float ascent() const { return face_ ? face_->ascender() * scale() : 0.0f; }
    float descent() const { return face_ ? -face_->descender() * scale() : 0.0f; }
    float leading() const { return face_ ? face_->lineGap() * scale() : 0.0f; }

private:
    std::shared_ptr<const Face> face_;
    float size_ = 12.0f;
};

} // namespace gfx
