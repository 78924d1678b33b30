#include "imaging/draw/CurveFit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "imaging/draw/Flatten.h"

namespace {

using Curve = std::array<DoublePoint, 4>;

class CollectingSink : public CCurveSink {
 public:
  explicit CollectingSink(int refuseAt = -1) : m_refuseAt(refuseAt) {}
  bool ReceiveCurve(const DoublePoint* p, int count) override {
    EXPECT_EQ(count, 4);
    ++calls;
    if (m_refuseAt >= 0 && calls > m_refuseAt) return false;
    curves.push_back({p[0], p[1], p[2], p[3]});
    return true;
  }
  int calls = 0;
  std::vector<Curve> curves;

 private:
  int m_refuseAt;
};

double Dist(const DoublePoint& a, const DoublePoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

void ExpectNear(const DoublePoint& a, const DoublePoint& b, double tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
}

std::vector<DoublePoint> SampleCubic(const DoublePoint c[4], int n) {
  std::vector<DoublePoint> out(n);
  for (int i = 0; i < n; ++i) CubicPointAt(&out[i], c, static_cast<double>(i) / (n - 1));
  return out;
}

// The curves form one chain from the first point to the last, each boundary lies at
// one of the points, and every point lies within the bound of some curve.
void ExpectChainThrough(const std::vector<Curve>& curves, const std::vector<DoublePoint>& pts,
                        double error) {
  ASSERT_FALSE(curves.empty());
  ExpectNear(curves.front()[0], pts.front(), 1e-12, "chain start");
  ExpectNear(curves.back()[3], pts.back(), 1e-12, "chain end");
  for (size_t k = 1; k < curves.size(); ++k) {
    ExpectNear(curves[k][0], curves[k - 1][3], 0, "continuity");
    bool atSample = false;
    for (const auto& p : pts) atSample |= Dist(p, curves[k][0]) == 0;
    EXPECT_TRUE(atSample) << "boundary " << k;
  }
  for (const auto& p : pts) {
    double best = 1e300;
    for (const auto& c : curves) {
      for (int i = 0; i <= 2000; ++i) {
        DoublePoint q;
        CubicPointAt(&q, c.data(), i / 2000.0);
        const double d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        best = std::min(best, d);
      }
    }
    EXPECT_LT(best, error) << p.x << "," << p.y;
  }
}

// Fits the 20 samples of a cubic at t = i/19 with the bound 0.01, checking the chain.
std::vector<Curve> FitSamples(const DoublePoint cubic[4]) {
  const auto pts = SampleCubic(cubic, 20);
  CollectingSink sink;
  EXPECT_TRUE(FitCurve(&sink, pts.data(), 20, 0.01));
  ExpectChainThrough(sink.curves, pts, 0.01);
  return sink.curves;
}

TEST(CurveFit, TwoPointsGiveThirdsAlongTheTangents) {
  CollectingSink sink;
  const DoublePoint pts[] = {{0, 0}, {9, 0}};
  ASSERT_TRUE(FitCurve(&sink, pts, 2, 0.01));
  ASSERT_EQ(sink.curves.size(), 1u);
  ExpectNear(sink.curves[0][1], {3, 0}, 1e-12, "c1");
  ExpectNear(sink.curves[0][2], {6, 0}, 1e-12, "c2");

  // Explicit tangents: a third of the chord (5) along each.
  CollectingSink piece;
  const DoublePoint bent[] = {{0, 0}, {3, 4}};
  ASSERT_TRUE(FitCubicPiece(&piece, bent, 0, 1, {0, 1}, {1, 0}, 0.01));
  ASSERT_EQ(piece.curves.size(), 1u);
  ExpectNear(piece.curves[0][1], {0, 5.0 / 3}, 1e-12, "c1");
  ExpectNear(piece.curves[0][2], {3 + 5.0 / 3, 4}, 1e-12, "c2");
}

TEST(CurveFit, RepeatedPointsAreFittedOnce) {
  CollectingSink plain, repeated;
  const DoublePoint ab[] = {{1, 1}, {7, 4}};
  const DoublePoint aab[] = {{1, 1}, {1, 1}, {1 + 5e-7, 1 - 5e-7}, {7, 4}, {7, 4}};
  ASSERT_TRUE(FitCurve(&plain, ab, 2, 0.01));
  ASSERT_TRUE(FitCurve(&repeated, aab, 5, 0.01));
  ASSERT_EQ(repeated.curves.size(), 1u);
  for (int i = 0; i < 4; ++i) ExpectNear(repeated.curves[0][i], plain.curves[0][i], 1e-12, "pt");
}

TEST(CurveFit, TooFewDistinctPointsFitNothing) {
  const DoublePoint same[] = {{2, 3}, {2, 3}, {2 + 1e-7, 3}};
  struct Case {
    const DoublePoint* pts;
    int count;
  } cases[] = {{nullptr, 0}, {same, 0}, {same, 1}, {same, 3}, {same, -5}};
  for (const auto& c : cases) {
    CollectingSink sink;
    EXPECT_TRUE(FitCurve(&sink, c.pts, c.count, 0.01)) << c.count;
    EXPECT_EQ(sink.calls, 0) << c.count;
  }
  EXPECT_FALSE(FitCurve(nullptr, same, 3, 0.01));
  CollectingSink sink;
  EXPECT_FALSE(FitCubicPiece(&sink, same, 1, 1, {1, 0}, {-1, 0}, 0.01));  // one point
  EXPECT_FALSE(FitCubicPiece(&sink, same, -1, 1, {1, 0}, {-1, 0}, 0.01));
  EXPECT_EQ(sink.calls, 0);
}

TEST(CurveFit, StraightSamplesGiveOneCurve) {
  std::vector<DoublePoint> pts;
  for (int i = 0; i < 20; ++i) pts.push_back({i * 0.5, i * 0.25});
  CollectingSink sink;
  ASSERT_TRUE(FitCurve(&sink, pts.data(), 20, 0.01));
  ASSERT_EQ(sink.curves.size(), 1u);
  ExpectNear(sink.curves[0][1], {9.5 / 3, 4.75 / 3}, 1e-9, "c1");
  ExpectNear(sink.curves[0][2], {2 * 9.5 / 3, 2 * 4.75 / 3}, 1e-9, "c2");
}

TEST(CurveFit, KnownCubicIsReproducedWithinTheBound) {
  // The bound 0.01 on squared distances splits this arch into four curves.
  const DoublePoint arch[4] = {{0, 0}, {3, 6}, {7, 6}, {10, 0}};
  const auto curves = FitSamples(arch);
  EXPECT_EQ(curves.size(), 4u);

  // Between the samples, too, the fitted chain stays on the original curve.
  for (const auto& c : curves) {
    for (int i = 0; i <= 50; ++i) {
      DoublePoint q;
      CubicPointAt(&q, c.data(), i / 50.0);
      double best = 1e300;
      for (int j = 0; j <= 4000; ++j) {
        DoublePoint r;
        CubicPointAt(&r, arch, j / 4000.0);
        best = std::min(best, Dist(q, r));
      }
      EXPECT_LT(best, 0.1);
    }
  }

  // A gentle cubic is recovered as a single curve close to itself.
  const DoublePoint gentle[4] = {{0, 0}, {3, 1}, {7, 1}, {10, 0}};
  const auto one = FitSamples(gentle);
  ASSERT_EQ(one.size(), 1u);
  for (int i = 1; i < 3; ++i) ExpectNear(one[0][i], gentle[i], 0.5, "control");
}

TEST(CurveFit, ArcOf270DegreesSplitsWithMatchingTangents) {
  std::vector<DoublePoint> pts;
  for (int i = 0; i < 20; ++i) {
    const double a = i / 19.0 * 1.5 * M_PI;
    pts.push_back({10 * std::cos(a), 10 * std::sin(a)});
  }
  CollectingSink sink;
  ASSERT_TRUE(FitCurve(&sink, pts.data(), 20, 0.01));
  ASSERT_GT(sink.curves.size(), 1u);
  ExpectChainThrough(sink.curves, pts, 0.01);
  for (size_t k = 1; k < sink.curves.size(); ++k) {
    const DoublePoint& j = sink.curves[k][0];
    const DoublePoint in{j.x - sink.curves[k - 1][2].x, j.y - sink.curves[k - 1][2].y};
    const DoublePoint out{sink.curves[k][1].x - j.x, sink.curves[k][1].y - j.y};
    const double cross = in.x * out.y - in.y * out.x;
    const double dot = in.x * out.x + in.y * out.y;
    EXPECT_NEAR(cross / (std::hypot(in.x, in.y) * std::hypot(out.x, out.y)), 0, 1e-9) << k;
    EXPECT_GT(dot, 0) << k;
  }
}

TEST(CurveFit, LeastSquaresTangentLengthsAreClampedAt30) {
  // Points on a cubic whose arms have the given lengths, at their true parameters:
  // the least-squares step recovers the lengths, then the rules apply.
  struct Case {
    DoublePoint p0, p3, tl, tr;
    double al, ar;      // arm lengths of the sampled cubic
    double wantL, wantR;
  } cases[] = {
      {{0, 0}, {50, 0}, {0, 1}, {0, 1}, 100, 120, 30, 30},
      {{0, 0}, {50, 0}, {0, 1}, {0, 1}, 5, 7, 5, 7},
      {{0, 0}, {50, 0}, {0, 1}, {0, 1}, -100, 120, 50.0 / 3, 50.0 / 3},  // not both positive
      {{0, 0}, {10, 0}, {1, 0}, {-1, 0}, -5, -5, 10.0 / 3, 10.0 / 3},
  };
  for (const auto& c : cases) {
    const DoublePoint src[4] = {c.p0,
                                {c.p0.x + c.tl.x * c.al, c.p0.y + c.tl.y * c.al},
                                {c.p3.x + c.tr.x * c.ar, c.p3.y + c.tr.y * c.ar},
                                c.p3};
    const auto pts = SampleCubic(src, 12);
    double u[12];
    for (int i = 0; i < 12; ++i) u[i] = i / 11.0;
    DoublePoint curve[4];
    FitBezierControls(curve, pts.data(), 0, 11, u, c.tl, c.tr);
    ExpectNear(curve[0], c.p0, 0, "start");
    ExpectNear(curve[3], c.p3, 0, "end");
    ExpectNear(curve[1], {c.p0.x + c.tl.x * c.wantL, c.p0.y + c.tl.y * c.wantL}, 1e-6, "c1");
    ExpectNear(curve[2], {c.p3.x + c.tr.x * c.wantR, c.p3.y + c.tr.y * c.wantR}, 1e-6, "c2");
  }

  // Through FitCurve: a wide arch never gets an arm longer than 30.
  const DoublePoint wide[4] = {{0, 0}, {0, 200}, {300, 200}, {300, 0}};
  for (const auto& c : FitSamples(wide)) {
    EXPECT_LE(Dist(c[0], c[1]), 30 + 1e-9);
    EXPECT_LE(Dist(c[3], c[2]), 30 + 1e-9);
  }
}

TEST(CurveFit, NonFinitePointsStillEndTheSplitting) {
  // A NaN error never picks a split point; with the bound 0 nothing is accepted
  // either, and the fit must still end in one forward chain.
  std::vector<DoublePoint> pts;
  for (int i = 0; i < 20; ++i) pts.push_back({i * 1.0, (i % 3) * 1.0});
  pts[13].y = std::nan("");
  for (double error : {0.01, 0.0}) {
    CollectingSink sink;
    EXPECT_TRUE(FitCurve(&sink, pts.data(), 20, error));
    ASSERT_GE(sink.curves.size(), 1u);
    EXPECT_LE(sink.curves.size(), 19u);
    EXPECT_EQ(sink.curves.front()[0].x, 0);
    EXPECT_EQ(sink.curves.back()[3].x, 19);
    for (size_t k = 1; k < sink.curves.size(); ++k) {
      EXPECT_EQ(sink.curves[k][0].x, sink.curves[k - 1][3].x) << k;
      EXPECT_GT(sink.curves[k][3].x, sink.curves[k][0].x) << k;
    }
  }
}

TEST(CurveFit, SinkRefusalStopsAtOnce) {
  const DoublePoint arch[4] = {{0, 0}, {3, 6}, {7, 6}, {10, 0}};
  const auto pts = SampleCubic(arch, 20);
  for (int refuseAt : {0, 1, 3}) {
    CollectingSink sink(refuseAt);
    EXPECT_FALSE(FitCurve(&sink, pts.data(), 20, 0.01)) << refuseAt;
    EXPECT_EQ(sink.calls, refuseAt + 1);
  }
}

TEST(CurveFit, Helpers) {
  const DoublePoint pts[] = {{0, 0}, {3, 4}, {3, 10}};
  double u[3];
  ChordLengthParameters(u, pts, 0, 2);
  EXPECT_EQ(u[0], 0);
  EXPECT_DOUBLE_EQ(u[1], 5.0 / 11);
  EXPECT_DOUBLE_EQ(u[2], 1);

  const DoublePoint c[4] = {{0, 0}, {1, 3}, {4, 3}, {6, -1}};
  for (double t : {0.0, 0.3, 1.0}) {
    DoublePoint want;
    CubicPointAt(&want, c, t);
    ExpectNear(EvaluateBezier(3, c, t), want, 1e-12, "cubic");
    ExpectNear(EvaluateBezier(1, c, t), {t, 3 * t}, 1e-12, "line");
    // A point on the curve is a fixed point of the Newton step.
    EXPECT_NEAR(NewtonStep(c, want, t), t, 1e-12);
  }
  EXPECT_EQ(EvaluateBezier(kBezierMaxControls, c, 0.5).x, 0);
  // A point curve: zero denominator, the parameter stays.
  const DoublePoint dot[4] = {{2, 2}, {2, 2}, {2, 2}, {2, 2}};
  EXPECT_EQ(NewtonStep(dot, {2, 2}, 0.4), 0.4);
  // The step moves toward the nearest parameter.
  DoublePoint mid;
  CubicPointAt(&mid, c, 0.5);
  EXPECT_LT(std::fabs(NewtonStep(c, mid, 0.45) - 0.5), 0.05);

  // Largest squared error, ties to the later point; no inner point gives 0.
  const DoublePoint flat[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  const DoublePoint around[] = {{0, 0}, {1, 0}, {0, -1}, {0.5, 0}, {0, 0}};
  const double params[] = {0, 0.25, 0.5, 0.75, 1};
  int split = -1;
  EXPECT_EQ(MaxFitError(around, 0, 4, flat, params, &split), 1);
  EXPECT_EQ(split, 2);
  EXPECT_EQ(MaxFitError(around, 1, 2, flat, params, &split), 0);
  EXPECT_EQ(split, 1);
}

}  // namespace
