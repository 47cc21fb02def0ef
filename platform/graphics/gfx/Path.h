#pragma once

#include "gfx/Geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace gfx {

// Verb codes as stored in the editor's artwork; 3 is a conic, which needs a weight.
enum class PathVerb : uint8_t { move = 0, line = 1, quad = 2, conic = 3, cubic = 4, close = 5 };

enum class FillRule : uint8_t { winding, evenOdd };

// A rectangle with the same elliptic radii at every corner.
struct RoundRect {
    Rect rect;
    float rx = 0.0f;
    float ry = 0.0f;

    // Grows the rectangle by d on every side; radii that are not 0 grow by d too (never below 0).
    RoundRect outset(float d) const;
};

class Path {
public:
    Path& moveTo(float x, float y);
    Path& lineTo(float x, float y);
    Path& quadTo(float x1, float y1, float x2, float y2);
    // A rational quadratic: weight 1 is a parabola, below 1 an ellipse arc (√2/2 for a quarter circle).
    Path& conicTo(float x1, float y1, float x2, float y2, float weight);
    Path& cubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
    Path& close();

    Path& addRect(const Rect& r, bool counterClockwise = false);
    Path& addRoundRect(const RoundRect& rr, bool counterClockwise = false);
    Path& addOval(const Rect& oval, bool counterClockwise = false);
    Path& addCircle(float cx, float cy, float radius, bool counterClockwise = false);
    // Angles in degrees, clockwise on screen (y down) from the positive x axis; a negative sweep turns back.
    // Starts a new contour.
    Path& addArc(const Rect& oval, float startDegrees, float sweepDegrees);
    Path& addPolyline(std::span<const Point> points, bool closed);
    Path& addPath(const Path& other, const Affine& m = {});

    // Builds from parallel verb and point lists (weights one per conic). A list that is not consistent (an
    // unknown verb, a segment before the first move, too few or too many points or weights) gives an empty path.
    static Path fromVerbs(std::span<const Point> points, std::span<const uint8_t> verbs,
                          std::span<const float> conicWeights = {});

    void transform(const Affine& m);
    void reset();

    bool isEmpty() const { return verbs_.empty(); }
    // Bounds of every point, control points included.
    Rect bounds() const;
    FillRule fillRule() const { return fillRule_; }
    void setFillRule(FillRule f) { fillRule_ = f; }

    const std::vector<PathVerb>& verbs() const { return verbs_; }
    const std::vector<Point>& points() const { return points_; }
    const std::vector<float>& conicWeights() const { return weights_; }

    // Point of a conic at parameter t.
    static Point evalConic(Point p0, Point p1, Point p2, float w, float t);

private:
    void ensureMove();

    std::vector<PathVerb> verbs_;
    std::vector<Point> points_;
    std::vector<float> weights_;
    FillRule fillRule_ = FillRule::winding;
    Point lastMove_;
    bool needMove_ = true;
};

// Calls the visitor for each segment with absolute points, conics included; used by every consumer of paths.
struct PathSegmentVisitor {
    virtual ~PathSegmentVisitor() = default;
    virtual void move(Point p) = 0;
    virtual void line(Point p) = 0;
    virtual void quad(Point c, Point p) = 0;
    virtual void conic(Point c, Point p, float w) = 0;
    virtual void cubic(Point c1, Point c2, Point p) = 0;
    virtual void close() = 0;
};
void visitPath(const Path& path, PathSegmentVisitor& v);

// Splits a conic into 2^n quadratics close to it within tolerance (device units).
void conicToQuads(Point p0, Point p1, Point p2, float w, float tolerance, std::vector<Point>& out);

} // namespace gfx
