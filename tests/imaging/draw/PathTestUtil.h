// Helpers for the path tests: a builder that records its calls, and reading a whole
// source into a list.
#pragma once

#include <string>
#include <vector>

#include "imaging/draw/PathBuilder.h"
#include "imaging/draw/PathSource.h"

struct BuilderCall {
  char kind;  // 'M' move, 'L' line, 'Q' quad, 'C' cubic, 'A' arc, 'Z' close
  DoublePoint end;
};

// Records every call; uses the base's flattening for curves unless keepCurves.
class RecordingBuilder : public CPathBuilder {
 public:
  explicit RecordingBuilder(bool keepCurves = false, int failAfter = -1)
      : m_keepCurves(keepCurves), m_failAfter(failAfter) {}

  bool MoveTo(const DoublePoint& p, const double* m) override {
    calls.push_back({'M', p});
    CPathBuilder::MoveTo(p, m);
    return Budget();
  }
  bool LineTo(const DoublePoint& p, const double*) override {
    calls.push_back({'L', p});
    SetCurrentPoint(p);
    return Budget();
  }
  bool ClosePath(const double*) override {
    calls.push_back({'Z', {0, 0}});
    return Budget();
  }
  bool QuadTo(const DoublePoint& c, const DoublePoint& e, const double* m) override {
    if (!m_keepCurves) return CPathBuilder::QuadTo(c, e, m);
    calls.push_back({'Q', e});
    return Budget();
  }
  bool CubicTo(const DoublePoint& c1, const DoublePoint& c2, const DoublePoint& e,
               const double* m) override {
    if (!m_keepCurves) return CPathBuilder::CubicTo(c1, c2, e, m);
    calls.push_back({'C', e});
    return Budget();
  }
  bool ArcTo(const DoublePoint& r, double rot, int large, int sweep, const DoublePoint& e,
             const double* m) override {
    if (!m_keepCurves) return CPathBuilder::ArcTo(r, rot, large, sweep, e, m);
    calls.push_back({'A', e});
    return Budget();
  }

  std::string Kinds() const {
    std::string s;
    for (const auto& c : calls) s += c.kind;
    return s;
  }
  int Count(char kind) const {
    int n = 0;
    for (const auto& c : calls) n += c.kind == kind;
    return n;
  }

  std::vector<BuilderCall> calls;

 private:
  bool Budget() { return m_failAfter < 0 || static_cast<int>(calls.size()) <= m_failAfter; }
  bool m_keepCurves;
  int m_failAfter;
};

// Rewinds and reads the whole stream; batchSizes gets the size of each batch.
inline std::vector<PathSegment> ReadAll(CPathSource* source, std::vector<int>* batchSizes = nullptr) {
  std::vector<PathSegment> out;
  if (!source->Rewind()) return out;
  const PathSegment* records;
  int count;
  while (source->Next(&records, &count)) {
    if (batchSizes) batchSizes->push_back(count);
    out.insert(out.end(), records, records + count);
  }
  return out;
}

inline std::string Types(const std::vector<PathSegment>& records) {
  static const char kNames[] = "MLQCAZ";
  std::string s;
  for (const auto& r : records) s += (r.type >= 0 && r.type <= 5) ? kNames[r.type] : '?';
  return s;
}
