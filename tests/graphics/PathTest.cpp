/*
 * Builds paths from verbs and shapes, then checks their points, weights and bounds, and walks
 * along them by distance. Curve results are compared with closed formulas or with a reference
 * computed here by dense sampling, so that the code under test does not confirm itself. Angles are
 * in degrees and grow from +x towards +y.
 */
#include "gfx/Path.h"
#include "gfx/PathWalker.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace
{
namespace path_test
{

using namespace gfx;

TEST(Path, BuildsFromVerbListsOrGivesEmpty) {
    const struct Case {
        const char* name;
        std::vector<Point> pts;
        // In these numbers 0 is a move, 1 a line, 2 a quad, 3 a conic, 4 a cubic and 5 a close,
        // taking 1, 1, 2, 2, 3 and 0 points; a conic also takes one weight. Points and weights
        // must be used up exactly, so {0, 2, 4} needs 1 + 2 + 3 = 6 points.
        std::vector<uint8_t> verbs;
        std::vector<float> weights;
        size_t expectedVerbs;
    } cases[] = {
        {"triangle", {{0, 0}, {10, 0}, {10, 10}}, {0, 1, 1, 5}, {}, 4},
        {"quad and cubic", {{0, 0}, {5, 5}, {10, 0}, {1, 1}, {2, 2}, {3, 3}}, {0, 2, 4}, {}, 3},
        {"two contours", {{0, 0}, {1, 0}, {5, 5}, {6, 5}}, {0, 1, 5, 0, 1}, {}, 5},
        {"conic with weight", {{0, 0}, {5, 5}, {10, 0}}, {0, 3}, {0.5f}, 2},
        {"conic without weight", {{0, 0}, {5, 5}, {10, 0}}, {0, 3}, {}, 0},
        {"unknown verb", {{0, 0}, {1, 1}}, {0, 6}, {}, 0},
        {"too few points", {{0, 0}, {1, 1}}, {0, 1, 1}, {}, 0},
        {"too many points", {{0, 0}, {1, 1}, {2, 2}}, {0, 1}, {}, 0},
        {"segment before a move", {{1, 1}, {2, 2}}, {1, 1}, {}, 0},
        {"stray weight", {{0, 0}, {1, 1}}, {0, 1}, {0.5f}, 0},
        {"empty", {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        const Path p = Path::fromVerbs(c.pts, c.verbs, c.weights);
        // A bad list gives an empty path rather than the part that could be read, so 0 verbs
        // stands for rejection.
        EXPECT_EQ(p.verbs().size(), c.expectedVerbs) << c.name;
        if (c.expectedVerbs != 0) {
            EXPECT_EQ(p.points().size(), c.pts.size()) << c.name;
        }
    }
}

TEST(Path, ConicsStayExact) {
    const Point p0{0, 0}, p1{30, 60}, p2{90, 0};
    // At t = 0.5 the factors are 0.25, 2 * 0.5 * 0.25 = 0.25 and 0.25, so the point is the plain
    // mean of the three, here (40, 20).
    const Point m = Path::evalConic(p0, p1, p2, 0.5f, 0.5f);
    EXPECT_NEAR(m.x, (p0.x + p1.x + p2.x) / 3, 1e-4);
    EXPECT_NEAR(m.y, (p0.y + p1.y + p2.y) / 3, 1e-4);

    Path p;
    p.moveTo(0, 0).conicTo(30, 60, 90, 0, 0.5f);
    ASSERT_EQ(p.conicWeights().size(), 1u);
    EXPECT_EQ(p.verbs()[1], PathVerb::conic);
    Path moved;
    moved.addPath(p, Affine::translation(10, 0));
    // Moving a conic shifts its points and leaves the weight alone.
    EXPECT_EQ(moved.conicWeights()[0], 0.5f);
    EXPECT_EQ(moved.points()[2], (Point{100, 0}));
}

TEST(Path, RoundRectOutsetAndBounds) {
    const RoundRect r = RoundRect{{0, 0, 100, 20}, 4, 4}.outset(3);
    EXPECT_EQ(r.rect, (Rect{-3, -3, 103, 23}));
    EXPECT_EQ(r.rect.width(), 106);
    EXPECT_EQ(r.rect.height(), 26);
    // The corner radius grows with the outset, 4 + 3 = 7, which keeps the corner's centre where it
    // was.
    EXPECT_EQ(r.rx, 7);
    EXPECT_EQ(RoundRect({{0, 0, 10, 10}, 0, 0}).outset(3).rx, 0) << "square corners stay square";
    EXPECT_EQ(Path().addRoundRect(r).bounds(), r.rect);
}

TEST(Path, ArcEndPoints) {
    // A meter arc of 270° on the oval (0, 0, 100, 100): forwards from 135°, or inverted backwards from 45°.
    const Rect oval{0, 0, 100, 100};
    const struct { float v; bool inverted; } cases[] = {{0, false}, {0.5f, false}, {1, false}, {0.5f, true}, {1, true}};
    for (const auto& c : cases) {
        const float start = c.inverted ? 45.0f : 135.0f;
        const float sweep = (c.inverted ? -270.0f : 270.0f) * c.v;
        Path p;
        p.addArc(oval, start, sweep);
        const double end = (start + sweep) * std::numbers::pi / 180.0;
        const Point last = p.points().back();
        EXPECT_NEAR(last.x, 50 + 50 * std::cos(end), 1e-3) << c.v << (c.inverted ? " inverted" : "");
        EXPECT_NEAR(last.y, 50 + 50 * std::sin(end), 1e-3) << c.v << (c.inverted ? " inverted" : "");
        if (c.v > 0) {
            // Halfway along, the arc passes the middle angle: it turns the stated way round.
            PathWalker w(p);
            // The end points cannot tell the direction: a full sweep from 135° ends at 45°, as
            // would the short way back. The middle can, at the top (50, 0) for the long arc and at
            // the bottom (50, 100) for the short one.
            Point mid, tan;
            w.positionAndTangent(w.length() / 2, mid, tan);
            const double a = (start + sweep / 2) * std::numbers::pi / 180.0;
            EXPECT_NEAR(mid.x, 50 + 50 * std::cos(a), 0.05);
            EXPECT_NEAR(mid.y, 50 + 50 * std::sin(a), 0.05);
            EXPECT_NEAR(w.length(), 50 * std::fabs(sweep) * std::numbers::pi / 180.0, 0.01);
        }
    }
}

// Reference length of a conic, summed from 100000 short chords. The middle factor carries the
// weight w, and dividing by the sum of the factors makes the curve rational.
double conicLengthBySampling(Point p0, Point p1, Point p2, double w) {
    auto at = [&](double t) {
        const double a = (1 - t) * (1 - t), b = 2 * w * t * (1 - t), c = t * t, d = a + b + c;
        return std::pair{(a * p0.x + b * p1.x + c * p2.x) / d, (a * p0.y + b * p1.y + c * p2.y) / d};
    };
    double len = 0;
    auto prev = at(0);
    for (int i = 1; i <= 100000; ++i) {
        const auto p = at(i / 100000.0);
        len += std::hypot(p.first - prev.first, p.second - prev.second);
        prev = p;
    }
    return len;
}

TEST(PathWalker, FirstContourLengths) {
    // The bracket of a focus ring around (0, 0, 100, 20), extension 3, corner radius 4.
    const float x = 0, y = 0, w = 100, h = 20, e = 3, r = 4;
    Path bracket;
    bracket.moveTo(x, y - e)
        .lineTo(x + w + e - r, y - e)
        .conicTo(x + w + e, y - e, x + w + e, y - e + r, 0.5f)
        .lineTo(x + w + e, y + h + e - r)
        .conicTo(x + w + e, y + h + e, x + w + e - r, y + h + e, 0.5f)
        .lineTo(x, y + h + e);
    const double corner = conicLengthBySampling({x + w + e - r, y - e}, {x + w + e, y - e}, {x + w + e, y - e + r}, 0.5f);
    // Top and bottom are 100 + 3 - 4 = 99 long each, the right side is 20 + 6 - 8 = 18, and the
    // two rounded corners are equal by symmetry.
    const double bracketLength = 2 * (w + e - r) + (h + 2 * e - 2 * r) + 2 * corner;

    Path twoLines;
    twoLines.moveTo(0, 0).lineTo(30, 40).moveTo(0, 10).lineTo(100, 10);
    const struct { const char* name; Path path; double expected; double tol; } cases[] = {
        {"line", Path().moveTo(0, 0).lineTo(30, 40), 50, 1e-4},
        {"first of two lines", twoLines, 50, 1e-4},
        {"rectangle", Path().addRect({0, 0, 10, 20}), 60, 1e-4},
        {"open bracket", bracket, bracketLength, 1e-3},
        {"circle", Path().addCircle(0, 0, 50), 2 * std::numbers::pi * 50, 2 * std::numbers::pi * 50 * 0.001},
    };
    for (const auto& c : cases) {
        PathWalker walker(c.path);
        // A new walker stands on the first contour, so the second line of twoLines, 100 long, must
        // not be added to the 50.
        EXPECT_NEAR(walker.length(), c.expected, c.tol) << c.name;
    }
}

TEST(PathWalker, PositionTangentAndSegments) {
    PathWalker rect(Path().addRect({0, 0, 10, 20}));
    EXPECT_TRUE(rect.isClosed());
    Point p, t;
    // 15 along the outline is the whole top side of 10 and then 5 down the right side, which gives
    // (10, 5) and a tangent pointing down.
    ASSERT_TRUE(rect.positionAndTangent(15, p, t));
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 5, 1e-5);
    EXPECT_NEAR(t.x, 0, 1e-4);
    EXPECT_NEAR(t.y, 1, 1e-4);

    PathWalker circle(Path().addCircle(0, 0, 10));
    const float quarter = circle.length() / 4;
    Path piece;
    // The circle starts at angle 0, so half a quarter to one and a half quarters runs from 45° to
    // 135°.
    ASSERT_TRUE(circle.segment(quarter * 0.5f, quarter * 1.5f, piece, true));
    const Point start = piece.points().front(), end = piece.points().back();
    const double a0 = std::numbers::pi / 4, a1 = 3 * std::numbers::pi / 4;
    EXPECT_NEAR(start.x, 10 * std::cos(a0), 1e-3);
    EXPECT_NEAR(start.y, 10 * std::sin(a0), 1e-3);
    EXPECT_NEAR(end.x, 10 * std::cos(a1), 1e-3);
    EXPECT_NEAR(end.y, 10 * std::sin(a1), 1e-3);
    EXPECT_NEAR(PathWalker(piece).length(), quarter, 1e-3) << "a piece of a conic is still on the circle";
    // A stretch of no length is refused.
    EXPECT_FALSE(circle.segment(5, 5, piece, true));

    // A lone move has nothing to walk along, so it does not count as a contour.
    PathWalker empty(Path().moveTo(1, 1));
    EXPECT_FALSE(empty.hasContour());
    EXPECT_EQ(empty.length(), 0);
}
} // namespace path_test
} // namespace
