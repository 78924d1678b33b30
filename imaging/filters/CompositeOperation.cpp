/*
 * Combines two pixel rows with compositing operators and finds the right row for a pair of
 * formats. Each operator is a small struct with a Colour and an Alpha formula on premultiplied
 * bytes, and row templates apply it to the different pixel layouts. Selector 0 has its own set of
 * rows, several of them working on straight alpha. GetCompositeRowTable builds the tables for all
 * selectors on its first valid call, and CCompositeOperation::GetRowFunction searches the one for
 * its selector. The rows write into the destination and keep nothing between calls.
 */
#include "imaging/filters/CompositeOperation.h"

#include <algorithm>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/core/ConversionTables.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/filters/BlendModes.h"
#include "imaging/filters/BlendOperation.h"

using blendpx::ClampByte;
using blendpx::Div;
using blendpx::GreyOfBgr;

namespace {

// ---- the operators on premultiplied values --------------------------------------------

int Union(int sa, int da) { return sa + da - Div(sa * da); }

// The source is added whole because it already carries its alpha; the destination keeps the part
// the source leaves open. With s = 100, sa = 204 and d = 255 the result is 100 + 51 = 151.
struct SourceOver {
  static int Colour(int s, int d, int sa, int) { return s + Div(d * (255 - sa)); }
  static int Alpha(int sa, int da) { return Union(sa, da); }
};
// The terms are the destination where the source is clear, the source where the destination is
// clear, and the product where both cover. With two opaque pixels the first two vanish: s = 51 and
// d = 100 give 20.
struct Multiply {
  static int Colour(int s, int d, int sa, int da) { return Div(d * (255 - sa)) + Div(s * (255 - da)) + Div(s * d); }
  static int Alpha(int sa, int da) { return Union(sa, da); }
};
// The same formula as the alpha union, applied to colour, so neither alpha is needed. Values 51
// and 100 give 151 - 20 = 131.
struct Screen {
  static int Colour(int s, int d, int, int) { return s + d - Div(s * d); }
  static int Alpha(int sa, int da) { return Union(sa, da); }
};
// Takes the smaller of source over destination and destination over source. For opaque pixels this
// is the plain minimum: 40 and 90 give 40.
struct Darken {
  static int Colour(int s, int d, int sa, int da) { return std::min(Div(d * (255 - sa)) + s, Div(s * (255 - da)) + d); }
  static int Alpha(int sa, int da) { return Union(sa, da); }
};
// The counterpart of Darken with the larger candidate, so opaque 40 and 90 give 90.
struct Lighten {
  static int Colour(int s, int d, int sa, int da) { return std::max(Div(d * (255 - sa)) + s, Div(s * (255 - da)) + d); }
  static int Alpha(int sa, int da) { return Union(sa, da); }
};
// The source shows just where the destination has coverage. The two alpha terms add up to the
// destination's alpha apart from rounding: sa = 51 and da = 100 give 20 + 80 = 100.
struct SourceAtop {
  static int Colour(int s, int d, int sa, int da) { return Div(s * da) + Div(d * (255 - sa)); }
  static int Alpha(int sa, int da) { return Div(sa * da) + Div((255 - sa) * da); }
};
// The destination's colour is dropped and its alpha serves as a mask, so a clear destination pixel
// gives zero in all four bytes.
struct SourceIn {
  static int Colour(int s, int, int, int da) { return Div(s * da); }
  static int Alpha(int sa, int da) { return Div(sa * da); }
};
// The inverse mask of SourceIn: an opaque destination pixel gives zero in all four bytes.
struct SourceOut {
  static int Colour(int s, int, int, int da) { return Div(s * (255 - da)); }
  static int Alpha(int sa, int da) { return Div(sa * (255 - da)); }
};
// Each side survives where the other is clear, so two opaque pixels give an empty one.
struct ExclusiveOr {
  static int Colour(int s, int d, int sa, int da) { return Div(s * (255 - da)) + Div(d * (255 - sa)); }
  static int Alpha(int sa, int da) { return Div(sa * (255 - da)) + Div(da * (255 - sa)); }
};

template <class Op>
void CompositePixel(BYTE* d, const BYTE s[4]) {
  // Both alphas are read before anything is written, as d is input and output at once. The limit
  // matters when a colour byte exceeds its alpha: s = 200 with sa = 0 over d = 100 under
  // SourceOver would reach 300.
  const int sa = s[3], da = d[3];
  for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(ClampByte(Op::Colour(s[c], d[c], sa, da)));
  d[3] = static_cast<BYTE>(ClampByte(Op::Alpha(sa, da)));
}

// ---- the generic rows ----------------------------------------------------------------

// Premultiplied over premultiplied.
template <class Op>
void PremultipliedRow(const CRowOperation*, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 4, s += 4) CompositePixel<Op>(d, s);
}

// ARGB over ARGB: both premultiplied on the fly, the row un-premultiplied at the end.
template <class Op>
void ArgbRow(const CRowOperation*, const CRowContext& context) {
  if (context.count <= 0) return;
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i) {
    // The source pixel is premultiplied in a local copy so the caller's source row stays intact.
    // The destination pixel can be premultiplied in place because it is overwritten straight
    // after.
    BYTE source[4] = {s[4 * i], s[4 * i + 1], s[4 * i + 2], s[4 * i + 3]};
    PremultiplyArgbRow(source, 1);
    PremultiplyArgbRow(d + 4 * i, 1);
    CompositePixel<Op>(d + 4 * i, source);
  }
  UnpremultiplyArgbRow(d, context.count);
}

// An opaque RGB destination; the source premultiplied first unless it already is.
template <class Op, bool kSourcePremultiplied>
void RgbRow(const CRowOperation*, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 3, s += 4) {
    BYTE source[4] = {s[0], s[1], s[2], s[3]};
    if (!kSourcePremultiplied) PremultiplyArgbRow(source, 1);
    // The destination counts as alpha 255, so its colours are already valid premultiplied values,
    // and there is no alpha byte to store.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(ClampByte(Op::Colour(source[c], d[c], source[3], 255)));
  }
}

#if defined(__SSE2__)
// The (4, 4) rows of the operators whose every byte is div(S x Fs) + div(D x Fd), with
// per-pixel factors; source over's alpha byte is the union. Four pixels per step in
// 16-bit lanes; div of a product of two bytes never leaves 16 bits, and the final pack
// saturates exactly where the plain row limits to 255.
enum class VectorOp { kSourceOver, kAtop, kIn, kOut, kXor };

// Rounded division by 255 in each lane. For 25500 the sum is 25500 + 99 + 128 = 25727, and the
// shift gives 100. The largest product, 65025, reaches 65407, still below 65536; the shifts must
// stay logical, since such values look negative as signed lanes.
inline __m128i Div16(__m128i t) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(128)), 8);
}
// Copies lane 3 of each of the two pixels over that pixel's four lanes, so one multiplication
// weights all its channels.
inline __m128i AlphaLanes(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// In the alpha lane s equals sa and d equals da, so the colour formulas of atop, in, out and xor
// yield the matching Alpha result there without extra work.
template <VectorOp kOp>
__m128i CompositeLanes(__m128i s, __m128i d) {
  const __m128i full = _mm_set1_epi16(255);
  const __m128i sa = AlphaLanes(s);
  const __m128i da = AlphaLanes(d);
  const __m128i invSa = _mm_sub_epi16(full, sa);
  const __m128i invDa = _mm_sub_epi16(full, da);
  switch (kOp) {
    case VectorOp::kSourceOver: {
      const __m128i colour = _mm_add_epi16(s, Div16(_mm_mullo_epi16(d, invSa)));
      const __m128i alpha = _mm_sub_epi16(_mm_add_epi16(s, d), Div16(_mm_mullo_epi16(s, d)));
      // Arguments run from the highest lane down, so the mask covers lanes 7 and 3, the two alpha
      // lanes.
      const __m128i alphaMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
      return _mm_or_si128(_mm_and_si128(alphaMask, alpha), _mm_andnot_si128(alphaMask, colour));
    }
    case VectorOp::kAtop:
      return _mm_add_epi16(Div16(_mm_mullo_epi16(s, da)), Div16(_mm_mullo_epi16(d, invSa)));
    case VectorOp::kIn: return Div16(_mm_mullo_epi16(s, da));
    case VectorOp::kOut: return Div16(_mm_mullo_epi16(s, invDa));
    case VectorOp::kXor:
      return _mm_add_epi16(Div16(_mm_mullo_epi16(s, invDa)), Div16(_mm_mullo_epi16(d, invSa)));
  }
  return d;
}

template <VectorOp kOp, class Op>
void PremultipliedRowSse2(const CRowOperation* argument, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  // Four pixels fill 16 bytes. The loads and the store are the unaligned forms, so the rows may
  // start at any address.
  for (; i + 4 <= context.count; i += 4, d += 16, s += 16) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i lo = CompositeLanes<kOp>(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    const __m128i hi = CompositeLanes<kOp>(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
  }
  // Up to three pixels remain for the plain row: a count of 10 takes two steps and leaves 2. The
  // cast serves the field's type; the plain row does not write to the source.
  CRowContext rest = context;
  rest.destination.row = d;
  rest.source.row = const_cast<BYTE*>(s);
  rest.count = context.count - i;
  PremultipliedRow<Op>(argument, rest);
}
#endif

// ---- selector 0's own rows -------------------------------------------------------------

// Grey over grey plus alpha.
void GreyOverGreyAlpha(const CRowOperation*, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  // Both products share one division, so rounding happens once, and the weights add up to 255, so
  // the result fits a byte. Grey 200 with alpha 51 over 100 gives (20400 + 10200) / 255 = 120.
  for (int i = 0; i < context.count; ++i, d += 1, s += 2) d[0] = static_cast<BYTE>(Div((255 - s[1]) * d[0] + s[0] * s[1]));
}

// A grey destination under ARGB or premultiplied ARGB: the source's grey mixed in.
template <bool kPremultiplied>
void GreyOverColour(const CRowOperation*, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 1, s += 4) {
    const int sa = s[3];
    if (sa == 0) continue;
    const int g = GreyOfBgr(s);
    if (sa == 255) {
      d[0] = static_cast<BYTE>(g);
    } else {
      // A premultiplied source's grey already contains its alpha and is just added, which needs
      // the limit if colour exceeds alpha. A straight source's grey is weighted here, and that mix
      // cannot pass 255.
      d[0] = static_cast<BYTE>(kPremultiplied ? ClampByte(Div(d[0] * (255 - sa)) + g) : Div(g * sa + (255 - sa) * d[0]));
    }
  }
}

void GreyAlphaOverArgb(const CRowOperation*, const CRowContext& context) {
  if (context.count <= 0) return;
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i) {
    BYTE* p = d + 2 * i;
    const BYTE* q = s + 4 * i;
    const int sa = q[3], da = p[1];
    // The destination's grey is weighted by its own alpha before the source covers it, which
    // leaves a premultiplied sum. The division by the new alpha comes after the loop, for the
    // whole row.
    p[0] = static_cast<BYTE>(ClampByte(Div(GreyOfBgr(q) * sa) + Div(Div(p[0] * da) * (255 - sa))));
    p[1] = static_cast<BYTE>(Union(sa, da));
  }
  UnpremultiplyGreyAlphaRow(d, context.count);
}

void RgbOverGreyAlpha(const CRowOperation*, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 3, s += 2) {
    const int g = s[0], sa = s[1];
    // The grey value goes to all three channels. An opaque source is copied directly, and
    // otherwise the straight value is weighted here.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(sa == 255 ? g : Div(d[c] * (255 - sa) + g * sa));
  }
}

void RgbOverPremultiplied(const CRowOperation*, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 3, s += 4) {
    const int sa = s[3];
    // A clear source pixel leaves the destination untouched even if its colour bytes are not zero;
    // the sum below would add them.
    if (sa == 0) continue;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(sa == 255 ? s[c] : ClampByte(Div(d[c] * (255 - sa)) + s[c]));
  }
}

// ARGB over ARGB with the tables: straight alpha throughout, no round trip through
// premultiplied values. Without the tables, the generic premultiplied route.
void ArgbOverArgb(const CRowOperation* argument, const CRowContext& context) {
  const BYTE* T = GetDivideBy255Table();
  const int32_t* R = GetReciprocalTable();
  // The tables are looked up on each call, so the same row function works before and after they
  // are registered.
  if (T == nullptr || R == nullptr) {
    ArgbRow<SourceOver>(argument, context);
    return;
  }
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 4, s += 4) {
    const int sa = s[3], da = d[3];
    // Besides saving work, this keeps a resulting alpha of 0 out of the table index below.
    if (sa == 0) continue;
    const int a = da + T[(255 - da) * sa];
    // The entry serves as the source's share of the result, sa / a, in 16.16. With sa = 102 and da
    // = 85, a is 85 + 68 = 153 and the share is two thirds, so a colour moves from 100 toward 200
    // and ends at 167.
    const int m = R[sa * 256 + a];
    // Adding 32768 rounds to nearest before the shift. The difference may be negative, so the
    // shift has to be arithmetic.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(d[c] + (((s[c] - d[c]) * m + 32768) >> 16));
    d[3] = static_cast<BYTE>(a);
  }
}

void PremultipliedOverArgb(const CRowOperation*, const CRowContext& context) {
  BYTE* d = context.destination.row;
  const BYTE* s = context.source.row;
  for (int i = 0; i < context.count; ++i, d += 4, s += 4) {
    const int sa = s[3];
    // The straight source is weighted here while the destination already is, so the result stays
    // premultiplied and needs no closing division. The destination's alpha is still the old one
    // when the next line reads it.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(ClampByte(Div(s[c] * sa) + Div(d[c] * (255 - sa))));
    d[3] = static_cast<BYTE>(Union(sa, d[3]));
  }
}

// ---- the tables ----------------------------------------------------------------------

using Table = std::vector<RowTableEntry>;

// Registers an operator that also makes sense on an opaque destination, hence the two RGB rows.
template <class Op>
void AddColourRows(Table* t) {
  t->push_back({PF_RGB24, PF_ARGB32, kRowKindPlain, RgbRow<Op, false>});
  t->push_back({PF_RGB24, PF_PARGB32, kRowKindPlain, RgbRow<Op, true>});
  t->push_back({PF_ARGB32, PF_ARGB32, kRowKindPlain, ArgbRow<Op>});
  t->push_back({PF_PARGB32, PF_PARGB32, kRowKindPlain, PremultipliedRow<Op>});
}

#if defined(__SSE2__)
// Adds a second entry for the same format pair under the vector kind, beside the plain one.
// Without SSE2 the macro expands to nothing and the plain entry stands alone.
#define GK_COMPOSITE_VECTOR(t, kOp, Op) (t).push_back({PF_PARGB32, PF_PARGB32, kRowKindVector, PremultipliedRowSse2<kOp, Op>})
#else
#define GK_COMPOSITE_VECTOR(t, kOp, Op) ((void)0)
#endif

// Unlike AddColourRows this offers no RGB destination: both sides of each pair carry alpha.
template <class Op>
void AddAlphaRows(Table* t) {
  t->push_back({PF_ARGB32, PF_ARGB32, kRowKindPlain, ArgbRow<Op>});
  t->push_back({PF_PARGB32, PF_PARGB32, kRowKindPlain, PremultipliedRow<Op>});
}

Table SourceOverTable() {
  Table t;
  t.push_back({PF_GREY8, PF_GREY_ALPHA, kRowKindPlain, GreyOverGreyAlpha});
  t.push_back({PF_GREY8, PF_ARGB32, kRowKindPlain, GreyOverColour<false>});
  t.push_back({PF_GREY8, PF_PARGB32, kRowKindPlain, GreyOverColour<true>});
  t.push_back({PF_GREY_ALPHA, PF_ARGB32, kRowKindPlain, GreyAlphaOverArgb});
  t.push_back({PF_RGB24, PF_GREY_ALPHA, kRowKindPlain, RgbOverGreyAlpha});
  // The full-opacity form is required: the other one reads an opacity from its argument, and the
  // argument here is not a blend operation.
  t.push_back({PF_RGB24, PF_ARGB32, kRowKindPlain, GetNormalRgbOverArgbRow(true, kRowKindPlain)});
  // Without SSE2 both kinds return the same function, and the comparison avoids listing it twice.
  if (GetNormalRgbOverArgbRow(true, kRowKindVector) != GetNormalRgbOverArgbRow(true, kRowKindPlain))
    t.push_back({PF_RGB24, PF_ARGB32, kRowKindVector, GetNormalRgbOverArgbRow(true, kRowKindVector)});
  t.push_back({PF_RGB24, PF_PARGB32, kRowKindPlain, RgbOverPremultiplied});
  t.push_back({PF_ARGB32, PF_ARGB32, kRowKindPlain, ArgbOverArgb});
  t.push_back({PF_PARGB32, PF_ARGB32, kRowKindPlain, PremultipliedOverArgb});
  t.push_back({PF_PARGB32, PF_PARGB32, kRowKindPlain, PremultipliedRow<SourceOver>});
  GK_COMPOSITE_VECTOR(t, VectorOp::kSourceOver, SourceOver);
  // Formats without alpha: the source simply replaces the destination.
  for (int format : {PF_RGB24, PF_GREY8, PF_INDEX8, PF_INDEX4, PF_INDEX1})
    t.push_back({format, format, kRowKindPlain, LookupRowFunction(GetFormatConverterTable(), format, format, kRowModePlain)});
  return t;
}

Table BuildTable(int selector) {
  Table t;
  switch (selector) {
    case 0: t = SourceOverTable(); break;
    case 1: AddColourRows<Multiply>(&t); break;
    case 2: AddColourRows<Screen>(&t); break;
    case 3: AddColourRows<Darken>(&t); break;
    case 4: AddColourRows<Lighten>(&t); break;
    case 5: AddAlphaRows<SourceAtop>(&t); GK_COMPOSITE_VECTOR(t, VectorOp::kAtop, SourceAtop); break;
    case 6: AddAlphaRows<SourceIn>(&t); GK_COMPOSITE_VECTOR(t, VectorOp::kIn, SourceIn); break;
    case 7: AddAlphaRows<SourceOut>(&t); GK_COMPOSITE_VECTOR(t, VectorOp::kOut, SourceOut); break;
    case 9: AddAlphaRows<ExclusiveOr>(&t); GK_COMPOSITE_VECTOR(t, VectorOp::kXor, ExclusiveOr); break;
    default: break;
  }
  // The table is handed out as a bare pointer without a length, so this entry has to stay last to
  // mark the end. An unhandled selector yields a table with nothing else in it.
  t.push_back({-1, -1, 0, nullptr});
  return t;
}

#undef GK_COMPOSITE_VECTOR

}  // namespace

const RowTableEntry* GetCompositeRowTable(int selector) {
  // Selector 8 shares the table of selector 0, so the empty placeholder at index 8 below is not
  // handed out.
  if (selector == 8) selector = 0;
  if (selector < 0 || selector > 9) return nullptr;
  // Built once, on the first call that gets this far; the language makes that initialisation
  // thread-safe. The vectors are not changed afterwards, so returned pointers stay valid until the
  // statics are destroyed at exit.
  static const Table tables[10] = {BuildTable(0), BuildTable(1), BuildTable(2), BuildTable(3), BuildTable(4),
                                   BuildTable(5), BuildTable(6), BuildTable(7), Table{},       BuildTable(9)};
  return tables[selector].data();
}

// Returns null when memory runs out instead of throwing, so the caller must check.
CRowOperation* CCompositeOperation::Clone() const { return new (std::nothrow) CCompositeOperation(*this); }

// The choice rests on the selector, the two formats and the mode; the last argument plays no part.
RowFunction CCompositeOperation::GetRowFunction(int destinationFormat, int sourceFormat, int mode, int) const {
  return LookupRowFunction(GetCompositeRowTable(m_selector), destinationFormat, sourceFormat, mode);
}
