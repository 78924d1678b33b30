// Path source stages that keep the subpath structure, replay of a source into a
// builder, and the bounds of a source.
#pragma once

#include "imaging/draw/PathBuilder.h"
#include "imaging/draw/PathSource.h"

// Every point mapped through a copy of matrix (with the division by w); arcs become
// cubic curves of at most a quarter turn. Null when memory is exhausted (a taken
// over input is then released).
CPathSource* TransformedPathSource(CPathSource* input, const double* matrix, bool takeOver);

// Adds a reference to source and wraps it as WrapSubpathFilter does.
CPathSource* PrepareFillSource(CPathSource* source, bool filterWanted);
// Takes over the caller's reference. Answers source itself unless filtering is wanted
// and a subpath is excluded; then a stage that skips the excluded subpaths (null,
// with source released, when it cannot be made).
CPathSource* WrapSubpathFilter(CPathSource* source, bool filterWanted);

// Replays source into builder in the form fills need: every subpath that drew
// something ends with an explicit line back to its start, and the builder's
// ClosePath is never called. A null source draws nothing and succeeds.
bool PlayPathSource(CPathBuilder* builder, CPathSource* source, const double* matrix);
bool PlayPath(CPathBuilder* builder, CPathSource* source, const double* matrix);

// Bounds of the points under matrix; curves count by their flattened lines.
class CPathBoundsBuilder : public CPathBuilder {
 public:
  explicit CPathBoundsBuilder(const double* matrix) : m_matrix(matrix) {}
  bool MoveTo(const DoublePoint& point, const double* matrix) override;
  bool LineTo(const DoublePoint& point, const double* matrix) override;
  // (0, 0, 0, 0) until a point arrived.
  const DoubleRect& GetBounds() const { return m_bounds; }

 private:
  void Add(const DoublePoint& point);

  const double* m_matrix;
  DoubleRect m_bounds{0, 0, 0, 0};
  bool m_any = false;
};

bool GetPathBounds(DoubleRect* out, CPathSource* source, const double* matrix);
