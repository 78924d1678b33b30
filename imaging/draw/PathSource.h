// The source protocol of the vector layer: a shape read as a stream of fixed-size
// records (PathSegment), batch by batch.
//
// A source is reference counted (one reference at creation, AddRefPathSource /
// ReleasePathSource). Wrapping stages take a take-over flag with their input: set,
// they take over the caller's reference; clear, they add their own. Either way they
// release their input when destroyed, so releasing the outermost stage releases the
// chain.
//
// Reading: Rewind, then Next until it answers false. The records of a batch stay
// valid until the next call on the same source; batches hold one or more records.
#pragma once

#include <cstdint>

#include "imaging/filters/Geometry.h"

// Record types.
constexpr int kSegMoveTo = 0;
constexpr int kSegLineTo = 1;
constexpr int kSegQuadTo = 2;
constexpr int kSegCubicTo = 3;
constexpr int kSegArcTo = 4;
constexpr int kSegClose = 5;

// One record; every record starts zeroed (PathSegment{}), so unused fields are 0.
// A segment starts at the end of the record before it; after a close the current
// point is the subpath's start.
struct PathSegment {
  DoublePoint point1;  // quadratic control; first cubic control; arc radii (rx, ry)
  DoublePoint point2;  // second cubic control
  double rotation;     // arc: x-axis rotation in degrees
  int32_t sweep;       // arc: sweep flag
  int32_t largeArc;    // arc: large-arc flag
  DoublePoint end;     // target of a move, end of a line, curve or arc
  int32_t type;        // kSeg*
  int32_t subpath;     // index of the subpath the record belongs to
  int32_t tag;         // producer's extra data, copied by rewriting stages
};

// The reference-counted part of every source; deleting it deletes the source.
class CPathRefBase {
 public:
  virtual ~CPathRefBase() = default;
  int m_refCount = 1;
};

// Subpath structure of a stream.
class CSubpathInfo {
 public:
  virtual ~CSubpathInfo() = default;
  virtual int GetSubpathCount() = 0;
  virtual bool IsSubpathClosed(int index) = 0;
  virtual bool IsSubpathExcluded(int index) = 0;
};

class CPathSource {
 public:
  virtual ~CPathSource() = default;
  virtual bool Rewind() = 0;
  // At the end: false with *records null and *count 0.
  virtual bool Next(const PathSegment** records, int* count) = 0;
  virtual bool IsEmpty() = 0;
  virtual CSubpathInfo* GetSubpathInfo() = 0;
  virtual CPathRefBase* GetRefBase() = 0;
};

// The usual base of a concrete source: the interface and its reference count in one.
class CPathSourceBase : public CPathSource, public CPathRefBase {
 public:
  CSubpathInfo* GetSubpathInfo() override { return nullptr; }
  CPathRefBase* GetRefBase() override { return this; }
};

// Both accept null.
void AddRefPathSource(CPathSource* source);
void ReleasePathSource(CPathSource* source);

// Holds a source given as taken over (take = true) or adds its own reference.
inline CPathSource* AcquirePathSource(CPathSource* source, bool takeOver) {
  if (!takeOver) AddRefPathSource(source);
  return source;
}
