// CCompositeOperation: the premultiplied compositing operators, one row table per
// selector.
//
//   selector  operator          colour                                     alpha
//   0 and 8   source over       S + div(D x (255 - sa))                    union
//   1         multiply          div(D(255 - sa)) + div(S(255 - da)) + div(SD)   union
//   2         screen            S + D - div(S x D)                         union
//   3 / 4     darken / lighten  min / max(div(D(255 - sa)) + S, div(S(255 - da)) + D)
//   5         source atop       div(S x da) + div(D x (255 - sa))          div(sa da) + div((255 - sa) da)
//   6         source in         div(S x da)                                div(sa x da)
//   7         source out        div(S x (255 - da))                        div(sa x (255 - da))
//   9         exclusive or      div(S(255 - da)) + div(D(255 - sa))        div(sa(255 - da)) + div(da(255 - sa))
// with union = sa + da - div(sa x da) and div(t) = (t + (t >> 8) + 128) >> 8, on
// premultiplied values; results are limited to 255.
//
// A premultiplied (4, 4) row applies the formula as it stands; an ARGB (3, 3) row
// premultiplies both pixels, applies it and un-premultiplies the row at the end; an RGB
// destination over ARGB or premultiplied ARGB, (2, 3) and (2, 4), counts the destination
// as opaque. Selector 0 also covers the grey formats and plain copies for the formats
// without alpha. The (4, 4) rows of selectors 0, 5, 6, 7 and 9 have SSE2 forms that give
// the same bytes. Other pairs go through the pipeline's working format.
#pragma once

#include "imaging/core/RowOperation.h"

class CCompositeOperation : public CRowOperation {
 public:
  explicit CCompositeOperation(int selector = 0) : CRowOperation(kRowOpComposite), m_selector(selector) {}

  CRowOperation* Clone() const override;
  RowFunction GetRowFunction(int destinationFormat, int sourceFormat, int mode, int flag) const override;

  int GetSelector() const { return m_selector; }

 private:
  int m_selector;
};

// The table of a selector 0..9 (0 and 8 share one); null for other values.
const RowTableEntry* GetCompositeRowTable(int selector);
