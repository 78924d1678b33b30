// CStrokeStyle: how a path's centre line becomes a stroke: the pen width, the join
// at inner vertices, the four line-end entries, the miter limit and an optional dash
// pattern. The drawables keep one; the stroke pipeline copies it.
//
// Line-end entries: kEndSubpathStart/End apply at the two ends of an open subpath,
// kEndDashStart/End at the ends of the dashes and polylines inside it.
#pragma once

constexpr int kJoinMiter = 0;
constexpr int kJoinRound = 1;
constexpr int kJoinBevel = 2;

constexpr int kEndSubpathStart = 0;
constexpr int kEndSubpathEnd = 1;
constexpr int kEndDashStart = 2;
constexpr int kEndDashEnd = 3;
constexpr int kLineEndEntries = 4;

// Line-end kinds (shapes drawn in a frame of half the pen width; see Stroker.h).
constexpr int kCapFlat = 0;
constexpr int kCapSquare = 1;
constexpr int kCapRound = 2;
constexpr int kCapTriangle = 3;
constexpr int kCapBarbedArrow = 4;
constexpr int kCapCurvedArrow = 5;
constexpr int kCapPointed = 6;
constexpr int kCapSweptArrow = 7;
constexpr int kCapLeaf = 8;
constexpr int kCapNarrowTriangle = 9;
constexpr int kCapDoubleArrow = 10;
constexpr int kCapNotchedArrow = 11;
constexpr int kCapBall = 12;
constexpr int kCapRoundedNotchedArrow = 13;

struct LineEndEntry {
  int kind = kCapFlat;
  double lengthFactor = 1.0;  // along the line, in half pen widths
  double widthFactor = 1.0;   // across the line, in half pen widths
};

class CStrokeStyle {
 public:
  CStrokeStyle() = default;
  CStrokeStyle(const CStrokeStyle& other);
  // Copies every field with its own copy of the dash array. Should that copy not be
  // possible (memory exhausted), the copy has no dash pattern.
  CStrokeStyle& operator=(const CStrokeStyle& other);
  ~CStrokeStyle();

  // Replaces the pattern: count doubles from array (alternating dash and gap, dash
  // first) and the offset into it at which every subpath starts. A null array or a
  // negative count gives no pattern. False when the copy cannot be allocated (the
  // style then has no pattern).
  bool SetDashes(const double* array, int count, double offset);

  int lineJoin = kJoinMiter;
  LineEndEntry lineEnds[kLineEndEntries];
  double penWidth = 1.0;
  unsigned char devicePixels = 0;  // the pen is measured in device pixels
  double miterLimit = 8.0;
  double* dashArray = nullptr;  // owned
  int dashCount = 0;
  double dashOffset = 0;
};

// True when the dash pattern can be walked: an array, a positive count, every
// length finite and not negative, and a sum of at least the coordinate tolerance.
// Any other pattern strokes as if there were none.
bool HasUsableDashes(const CStrokeStyle& style);
