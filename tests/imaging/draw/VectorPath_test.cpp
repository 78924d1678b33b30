/*
 * Builds small paths and checks the record streams read from them, then what is made of such a
 * stream: a replay into a builder, bounds, arcs turned into cubics and a filter that drops
 * subpaths. Most tests fill a path, pull its records with ReadAll and compare them as a string of
 * one letter per record, such as M for a move, A for an arc and Z for a close. The iterator is
 * usually created before the path is filled, so it has to read the path when pulled. Sources are
 * reference counted, and the order of releases matters.
 */
#include "imaging/draw/VectorPath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/draw/PathStages.h"
#include "imaging/draw/SegmentBuffer.h"
#include "tests/imaging/draw/PathTestUtil.h"

namespace {

// One path and an iterator over it, released at the end of the test.
struct PathAndSource {
  // Takes over the caller's reference to p; a path passed in here must not be released by the test
  // as well.
  explicit PathAndSource(CVectorPath* p) : path(p), source(CPathIterator::Create(p)) {}
  ~PathAndSource() {
    // The iterator goes first, so it never outlives the path it reads.
    ReleasePathSource(source);
    if (path) path->Release();
  }
  CVectorPath* path;
  CPathSource* source;
};

void ExpectEnd(const PathSegment& r, double x, double y) {
  EXPECT_NEAR(r.end.x, x, 1e-9);
  EXPECT_NEAR(r.end.y, y, 1e-9);
}

// Ending at (10, 10), the path needs a line back to (0, 0) before the close, which makes five
// records. Ending at (5e-7, 0) counts as being at the start already, so only the close follows.
TEST(VectorPath, IteratorStreamEndsClosedSubpathWithLineThenClose) {
  struct Case {
    const char* name;
    DoublePoint last;   // the last LineTo before ClosePath
    const char* types;  // the stream
  } cases[] = {
      {"closing line added", {10, 10}, "MLLLZ"},
      {"already at start", {5e-7, 0}, "MLLZ"},
  };
  for (const auto& c : cases) {
    PathAndSource ps(CreateVectorPath());
    ps.path->MoveTo({0, 0}, nullptr);
    ps.path->LineTo({10, 0}, nullptr);
    ps.path->LineTo(c.last, nullptr);
    ASSERT_TRUE(ps.path->ClosePath(nullptr));
    auto records = ReadAll(ps.source);
    EXPECT_EQ(Types(records), c.types) << c.name;
    // Only the first case has five records; number 3 is the added closing line.
    if (records.size() == 5) ExpectEnd(records[3], 0, 0);
    for (const auto& r : records) EXPECT_EQ(r.subpath, 0);
    EXPECT_TRUE(IsSubpathClosed(GetSubpath(ps.path, 0)));
    EXPECT_TRUE(ps.source->IsEmpty());  // known at creation, when the path was empty
    CPathSource* late = CPathIterator::Create(ps.path);
    EXPECT_FALSE(late->IsEmpty());
    ReleasePathSource(late);
  }
}

TEST(VectorPath, SubpathsMovesAndImplicitStart) {
  PathAndSource ps(CreateVectorPath());
  ps.path->MoveTo({1, 1}, nullptr);
  ps.path->MoveTo({2, 2}, nullptr);  // reuses the empty subpath
  ps.path->LineTo({3, 2}, nullptr);
  ps.path->MoveTo({5, 5}, nullptr);
  ps.path->QuadTo({6, 6}, {7, 5}, nullptr);
  ps.path->CubicTo({8, 4}, {9, 4}, {10, 5}, nullptr);
  ps.path->ArcTo({1, 2}, 30, 1, 0, {12, 5}, nullptr);
  ps.path->MoveTo({20, 20}, nullptr);  // an empty last subpath ends the stream
  // The subpath that holds nothing but a move is counted here, though the stream below has no
  // record for it.
  EXPECT_EQ(ps.path->GetSubpathCount(), 3);

  auto records = ReadAll(ps.source);
  ASSERT_EQ(Types(records), "MLMQCA");
  ExpectEnd(records[0], 2, 2);
  EXPECT_EQ(records[2].subpath, 1);
  EXPECT_EQ(records[3].point1.x, 6);
  EXPECT_EQ(records[4].point2.x, 9);
  // An arc record keeps its radii in point1, here {1, 2}.
  EXPECT_EQ(records[5].point1.y, 2);
  EXPECT_EQ(records[5].rotation, 30);
  EXPECT_EQ(records[5].largeArc, 1);
  EXPECT_EQ(records[5].sweep, 0);

  CSubpathInfo* info = ps.source->GetSubpathInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetSubpathCount(), 3);
  EXPECT_FALSE(info->IsSubpathClosed(1));
  // An index out of range answers false here, while GetSubpath answers null.
  EXPECT_FALSE(info->IsSubpathClosed(7));
  EXPECT_EQ(GetSubpath(ps.path, -1), nullptr);
  EXPECT_EQ(GetSubpath(ps.path, 3), nullptr);

  // Read twice gives the same stream.
  EXPECT_EQ(Types(ReadAll(ps.source)), "MLMQCA");

  // Drawing without a MoveTo starts at the origin: a move to (0, 0) comes before the line.
  PathAndSource implicit(CreateVectorPath());
  implicit.path->LineTo({4, 0}, nullptr);
  auto r2 = ReadAll(implicit.source);
  ASSERT_EQ(Types(r2), "ML");
  ExpectEnd(r2[0], 0, 0);

  PathAndSource empty(CreateVectorPath());
  EXPECT_TRUE(empty.source->IsEmpty());
  EXPECT_EQ(ReadAll(empty.source).size(), 0u);
  EXPECT_FALSE(empty.path->ClosePath(nullptr));
}

TEST(VectorPath, SubpathClosedByGeometry) {
  PathAndSource ps(CreateVectorPath());
  ps.path->MoveTo({0, 0}, nullptr);
  ps.path->LineTo({5, 0}, nullptr);
  ps.path->LineTo({0, 0}, nullptr);
  EXPECT_TRUE(IsSubpathClosed(GetSubpath(ps.path, 0)));
  EXPECT_EQ(Types(ReadAll(ps.source)), "MLL");  // no close record without ClosePath
}

// A replay draws a line back to the start for open subpaths too. The first one gives M, two lines
// and the added one. The second already has its closing line in the stream, and its close record
// becomes one more line to (20, 0), call 8.
TEST(PathReplay, EverySubpathEndsAtItsStart) {
  PathAndSource ps(CreateVectorPath());
  ps.path->MoveTo({0, 0}, nullptr);
  ps.path->LineTo({10, 0}, nullptr);
  ps.path->LineTo({10, 10}, nullptr);  // open
  ps.path->MoveTo({20, 0}, nullptr);
  ps.path->LineTo({30, 0}, nullptr);
  ps.path->LineTo({30, 10}, nullptr);
  ps.path->ClosePath(nullptr);
  RecordingBuilder b;
  ASSERT_TRUE(PlayPathSource(&b, ps.source, nullptr));
  EXPECT_EQ(b.Kinds(), "MLLLMLLLL");  // never 'Z'
  EXPECT_EQ(b.calls[3].end.x, 0);
  EXPECT_EQ(b.calls[8].end.x, 20);

  RecordingBuilder failing(false, 2);
  EXPECT_FALSE(PlayPathSource(&failing, ps.source, nullptr));
  // A null source counts as nothing to play and succeeds.
  EXPECT_TRUE(PlayPathSource(&b, nullptr, nullptr));
}

TEST(PathBounds, CurvesCountByTheirFlattenedLines) {
  PathAndSource ps(CreateVectorPath());
  ps.path->MoveTo({0, 0}, nullptr);
  ps.path->CubicTo({0, 10}, {10, 10}, {10, 0}, nullptr);  // peak 7.5, controls at 10
  DoubleRect r;
  ASSERT_TRUE(GetPathBounds(&r, ps.source, nullptr));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 10);
  // At the middle of the cubic, y is 3/8 * 10 + 3/8 * 10 = 7.5; bounds taken from the control
  // points would give 10.
  EXPECT_NEAR(r.bottom, 7.5, 1e-9);
  EXPECT_EQ(r.top, 0);

  // Row by row: x becomes 2x + 1 and y becomes 2y, so 0 to 10 in x turns into 1 to 21.
  const double scale[9] = {2, 0, 1, 0, 2, 0, 0, 0, 1};
  ASSERT_TRUE(GetPathBounds(&r, ps.source, scale));
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, 21);

  PathAndSource empty(CreateVectorPath());
  // Filled with other values first, to show that an empty path overwrites the rectangle with zeros
  // and still succeeds.
  r = DoubleRect{1, 2, 3, 4};
  ASSERT_TRUE(GetPathBounds(&r, empty.source, nullptr));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 0);
}

// Each radius is limited to half its side, and a side used up by its corners loses its line. For
// 10 x 20 with radii 9 and 2, rx becomes 5: the top and bottom lines vanish and the two upright
// ones stay. Zero width yields a path without records, whereas a negative radius or inverted sides
// yield null.
TEST(PathFactories, RoundRectClampsRadii) {
  struct Case {
    const char* name;
    double l, t, r, b, rx, ry;
    bool null;
    const char* types;
  } cases[] = {
      {"no radii: plain rectangle", 0, 0, 10, 6, 0, 0, false, "MLLLLLLZ"},
      {"small radii", 0, 0, 10, 6, 1, 1, false, "MLALALALAZ"},
      {"radii clamped: full ellipse", 0, 0, 10, 10, 8, 20, false, "MAAAAZ"},
      {"clamped in x only", 0, 0, 10, 20, 9, 2, false, "MALAALAZ"},
      {"zero width", 3, 0, 3, 10, 1, 1, false, ""},
      {"negative radius", 0, 0, 10, 10, -1, 1, true, ""},
      {"inverted sides", 10, 0, 0, 10, 1, 1, true, ""},
  };
  for (const auto& c : cases) {
    CVectorPath* path = CreateRoundRectPath(c.l, c.t, c.r, c.b, c.rx, c.ry);
    if (c.null) {
      EXPECT_EQ(path, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(path, nullptr) << c.name;
    PathAndSource ps(path);
    auto records = ReadAll(ps.source);
    EXPECT_EQ(Types(records), c.types) << c.name;
    for (const auto& r : records) {
      if (r.type != kSegArcTo) continue;
      EXPECT_EQ(r.sweep, 1);
      EXPECT_EQ(r.largeArc, 0);
      EXPECT_LE(r.point1.x, (c.r - c.l) / 2);
      EXPECT_LE(r.point1.y, (c.b - c.t) / 2);
    }
  }
  // The clamped square is a circle through the four side midpoints.
  PathAndSource circle(CreateRoundRectPath(0, 0, 10, 10, 8, 20));
  auto records = ReadAll(circle.source);
  ExpectEnd(records[0], 5, 0);
  ExpectEnd(records[1], 10, 5);
  ExpectEnd(records[2], 5, 10);
  ExpectEnd(records[3], 0, 5);
  ExpectEnd(records[4], 5, 0);

  PathAndSource rect(CreateRectPath(1, 2, 3, 4));
  EXPECT_EQ(Types(ReadAll(rect.source)), "MLLLLZ");
}

TEST(SegmentBuffer, CapacityAndOneBatch) {
  CSegmentBuffer buf;
  ASSERT_TRUE(buf.SetCapacity(2));
  buf.SetSubpathIndex(3);
  EXPECT_TRUE(buf.MoveTo({1, 1}, nullptr));
  EXPECT_TRUE(buf.ArcTo({2, 3}, 45, 1, 0, {5, 5}, nullptr));
  // The third record exceeds the capacity of 2 and is refused; the two stored ones stay intact.
  EXPECT_FALSE(buf.LineTo({9, 9}, nullptr));

  const PathSegment* records;
  int count = 0;
  ASSERT_TRUE(buf.Next(&records, &count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[0].type, kSegMoveTo);
  EXPECT_EQ(records[1].type, kSegArcTo);
  EXPECT_EQ(records[1].point1.y, 3);
  EXPECT_EQ(records[1].rotation, 45);
  EXPECT_EQ(records[1].largeArc, 1);
  EXPECT_EQ(records[1].subpath, 3);
  // The first call handed out everything at once, so this one fails and resets both outputs.
  // IsEmpty stays false even so.
  EXPECT_FALSE(buf.Next(&records, &count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(records, nullptr);
  EXPECT_FALSE(buf.IsEmpty());

  // Room again after the batch was handed out.
  EXPECT_TRUE(buf.LineTo({9, 9}, nullptr));
  // Capacity 0 is accepted, but then nothing fits.
  EXPECT_TRUE(buf.SetCapacity(0));
  EXPECT_FALSE(buf.LineTo({9, 9}, nullptr));
}

TEST(TransformedSource, HalfCircleBecomesTwoQuarterCubics) {
  PathAndSource ps(CreateVectorPath());
  ps.path->MoveTo({0, 0}, nullptr);
  ps.path->ArcTo({1, 1}, 0, 0, 1, {2, 0}, nullptr);
  ps.path->LineTo({2, 5}, nullptr);
  ps.path->ClosePath(nullptr);
  double rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // 90 degrees: (x, y) -> (-y, x)
  CPathSource* t = TransformedPathSource(ps.source, rot, false);
  ASSERT_NE(t, nullptr);
  auto records = ReadAll(t);
  ASSERT_EQ(Types(records), "MCCLLZ");
  ExpectEnd(records[0], 0, 0);
  // The half turn runs clockwise on screen, over (1, -1), which the rotation maps to (1, 1).
  ExpectEnd(records[1], 1, 1);
  ExpectEnd(records[2], 0, 2);
  ExpectEnd(records[3], -5, 2);
  for (const auto& r : records) {
    EXPECT_EQ(r.subpath, 0);
    // A rotation keeps lengths, so the control distance can be measured after the transform.
    if (r.type != kSegCubicTo) continue;
    // Quarter-turn controls lie 0.5523 of the radius along the tangents.
    EXPECT_NEAR(std::hypot(r.point2.x - r.end.x, r.point2.y - r.end.y), 0.55228, 1e-4);
  }
  // The transform leaves subpaths as they are and passes on the input's own info object.
  EXPECT_EQ(t->GetSubpathInfo(), ps.source->GetSubpathInfo());
  ReleasePathSource(t);  // ps still holds its own reference
}

// Even with no matrix, arcs are converted. The second arc starts at (3, 0), where the first ended,
// and still yields a line record, of zero length.
TEST(TransformedSource, DegenerateArcsBecomeLines) {
  PathAndSource ps(CreateVectorPath());
  ps.path->MoveTo({0, 0}, nullptr);
  ps.path->ArcTo({0, 5}, 0, 0, 1, {3, 0}, nullptr);  // zero radius
  ps.path->ArcTo({1, 1}, 0, 0, 1, {3, 0}, nullptr);  // ends coincide
  CPathSource* t = TransformedPathSource(ps.source, nullptr, false);
  auto records = ReadAll(t);
  EXPECT_EQ(Types(records), "MLL");
  ReleasePathSource(t);
}

// A source that marks one subpath as excluded, to drive the fill preparation.
class ExcludingSource : public CPathSourceBase, private CSubpathInfo {
 public:
  // Stores the pointer without adding a reference, so the input must outlive this source.
  explicit ExcludingSource(CPathSource* input) : m_input(input) {}
  bool Rewind() override { return m_input->Rewind(); }
  bool Next(const PathSegment** r, int* n) override { return m_input->Next(r, n); }
  bool IsEmpty() override { return false; }
  // The source is its own subpath info, which is how its exclusions reach the fill preparation.
  CSubpathInfo* GetSubpathInfo() override { return this; }
  int GetSubpathCount() override { return 2; }
  bool IsSubpathClosed(int) override { return false; }
  bool IsSubpathExcluded(int index) override { return index == 0; }

 private:
  CPathSource* m_input;
};

TEST(FillPreparation, SubpathFilter) {
  PathAndSource ps(CreateVectorPath());
  ps.path->MoveTo({0, 0}, nullptr);
  ps.path->LineTo({1, 0}, nullptr);
  ps.path->MoveTo({5, 5}, nullptr);
  ps.path->LineTo({6, 5}, nullptr);

  // Nothing excluded: the source itself, with one more reference.
  CPathSource* same = PrepareFillSource(ps.source, true);
  EXPECT_EQ(same, ps.source);
  ReleasePathSource(same);

  auto* excluding = new ExcludingSource(ps.source);
  // With false the exclusion is ignored and the same source returns with one more reference; the
  // release below gives that back and leaves the creation reference.
  EXPECT_EQ(PrepareFillSource(excluding, false), excluding);
  ReleasePathSource(excluding);
  CPathSource* filtered = WrapSubpathFilter(excluding, true);  // takes the creation reference
  ASSERT_NE(filtered, excluding);
  auto records = ReadAll(filtered);
  ASSERT_EQ(Types(records), "ML");
  // The remaining subpath keeps its number 1 and is not renumbered from 0.
  EXPECT_EQ(records[0].subpath, 1);
  // This also gives up the creation reference of the excluding source, so that one must not be
  // released separately.
  ReleasePathSource(filtered);
}

}  // namespace
