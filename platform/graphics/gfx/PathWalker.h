#pragma once

#include "gfx/Path.h"

#include <vector>

namespace gfx {

// Walks the contours of a path by arc length: a contour's length, the point and tangent at a distance, and
// the piece between two distances. Contours of zero length are skipped. Curves stay exact: a piece of a
// conic is a conic.
class PathWalker {
public:
    // forceClosed closes open contours; resScale > 1 measures more finely (for paths drawn enlarged).
    explicit PathWalker(const Path& path, bool forceClosed = false, float resScale = 1.0f);

    // False once there is no contour left.
    bool hasContour() const { return contourIndex_ < contours_.size(); }
    bool nextContour();

    float length() const;
    bool isClosed() const;
    // Tangent is of unit length. False when there is no contour.
    bool positionAndTangent(float distance, Point& position, Point& tangent) const;
    // Appends the piece from startD to stopD (clamped to the contour), starting with a move when
    // startWithMove, else joining with a line. False (and nothing appended) when the piece is empty.
    bool segment(float startD, float stopD, Path& dst, bool startWithMove) const;

    struct Segment {
        PathVerb verb;   // line, quad, conic or cubic
        Point pts[4];
        float w = 1.0f;
    };

private:
    struct Entry {
        float distance; // cumulative, at the end of this piece
        unsigned segment;
        float t;        // curve parameter at the end of this piece
    };
    struct Contour {
        std::vector<Segment> segments;
        std::vector<Entry> entries;
        float length = 0.0f;
        bool closed = false;
    };

    void locate(const Contour& c, float d, unsigned& seg, float& t) const;

    std::vector<Contour> contours_;
    size_t contourIndex_ = 0;
};

} // namespace gfx
