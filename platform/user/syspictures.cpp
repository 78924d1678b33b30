/*
 * Draws the stock icons, cursors and file icons from geometry instead of loading them. Each public
 * function makes a 32 x 32 transparent Canvas, paints shapes onto it from back to front, and moves
 * the pixels into the caller's SystemPicture with a size and a hot spot. All shapes go through
 * Canvas::Paint, which turns an inside test into coverage and blends it, so a later shape hides an
 * earlier one and the order of the calls is part of each picture.
 */
#include "platform/user/syspictures.h"

#include <algorithm>
#include <cmath>

namespace gk::user {
namespace {

struct Pt {
  double x, y;
};

// A small canvas that shapes are painted onto with 4 x 4 samples per pixel.
class Canvas {
 public:
  // Zero pixels are fully transparent, so whatever no shape touches stays see-through.
  explicit Canvas(int size) : size_(size), pixels_(static_cast<size_t>(size) * size, 0) {}

  // Tests 16 points in each pixel, at offsets 0.125, 0.375, 0.625 and 0.875 both ways, and uses
  // the share inside as alpha: 16 hits give 255, 8 give 127, 1 gives 15.
  template <class Inside>
  void Paint(uint32_t rgb, Inside inside) {
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
        if (hits > 0) Over(x, y, rgb, hits * 255 / 16);
      }
  }

  // Even-odd rule: a point is inside when a ray to its right crosses an odd number of edges. The
  // first test passes only edges whose ends lie on different sides of y, so a horizontal edge
  // never reaches the division.
  void Polygon(const std::vector<Pt>& p, uint32_t rgb) {
    Paint(rgb, [&](double x, double y) {
      bool in = false;
      for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
          in = !in;
      return in;
    });
  }

  void Line(Pt a, Pt b, double width, uint32_t rgb) {
    Paint(rgb, [&](double x, double y) { return SegmentDistance(a, b, x, y) <= width / 2; });
  }

  void Disc(Pt c, double r, uint32_t rgb) {
    Paint(rgb, [&](double x, double y) { return std::hypot(x - c.x, y - c.y) <= r; });
  }

  void Ring(Pt c, double r, double width, uint32_t rgb) {
    Paint(rgb, [&](double x, double y) { return std::fabs(std::hypot(x - c.x, y - c.y) - r) <= width / 2; });
  }

  // The ring without its lower-left quarter: the hook of a question mark.
  void Hook(Pt c, double r, double width, uint32_t rgb) {
    // With y growing downwards, angles above zero lie below the centre. The gap runs from straight
    // down (90 degrees) round to 162 degrees, just short of the left side.
    const double pi = std::acos(-1.0);
    Paint(rgb, [&](double x, double y) {
      const double a = std::atan2(y - c.y, x - c.x);
      return std::fabs(std::hypot(x - c.x, y - c.y) - r) <= width / 2 && !(a > pi / 2 && a < pi * 0.9);
    });
  }

  // A polygon with an outline of `edge` pixels drawn over its fill.
  void Outlined(const std::vector<Pt>& p, uint32_t fill, uint32_t outline, double edge) {
    Polygon(p, fill);
    // The outline is centred on the polygon's edge, half of it outside the shape. The modulo
    // closes the outline from the last point to the first, and the round line ends fill the
    // corners.
    for (size_t i = 0; i < p.size(); ++i) Line(p[i], p[(i + 1) % p.size()], edge, outline);
  }

  // Gives the pixels away, so this must be the last call on a canvas.
  std::vector<uint32_t> Take() { return std::move(pixels_); }

 private:
  // Projects the point onto the segment and clamps t to its ends. From (16, 7) to (16, 25), the
  // point (18, 27) gives t = 1.11, clamped to 1, and a distance of 2.83 from the end. A segment of
  // no length is measured as its point a.
  static double SegmentDistance(Pt a, Pt b, double x, double y) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
  }

  // Source-over blending with colours not premultiplied by alpha. White at alpha 127 on an empty
  // pixel stores 255 at alpha 127; black at 127 over that gives alpha 127 + 63 = 190 and a grey of
  // 16256 / 190 = 85.
  void Over(int x, int y, uint32_t rgb, int alpha) {
    uint32_t& d = pixels_[static_cast<size_t>(y) * size_ + x];
    const int da = static_cast<int>(d >> 24);
    const int oa = alpha + da * (255 - alpha) / 255;
    if (oa == 0) return;
    auto mix = [&](int shift) {
      const int s = static_cast<int>((rgb >> shift) & 0xFF), t = static_cast<int>((d >> shift) & 0xFF);
      return static_cast<uint32_t>((s * alpha + t * da * (255 - alpha) / 255) / oa);
    };
    d = (static_cast<uint32_t>(oa) << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
  }

  int size_;
  std::vector<uint32_t> pixels_;
};

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

// The arrow pointer with its tip at (x, y), `scale` times the usual size.
void Arrow(Canvas& c, double x, double y, double scale = 1.0) {
  std::vector<Pt> p = {{0, 0}, {0, 17}, {4.2, 13.2}, {7, 19.5}, {9.6, 18.4}, {6.9, 12.2}, {12.4, 12.2}};
  for (Pt& q : p) q = {x + q.x * scale, y + q.y * scale};
  c.Outlined(p, kWhite, kBlack, 1.0);
}

// The outline narrows to a neck between 0.42 and 0.58 of the width at half height. The blue heap
// is painted last, on the white of the lower half.
void Hourglass(Canvas& c, double x, double y, double w, double h) {
  std::vector<Pt> p = {{x, y}, {x + w, y}, {x + w, y + h * 0.1}, {x + w * 0.58, y + h * 0.5},
                       {x + w, y + h * 0.9}, {x + w, y + h}, {x, y + h}, {x, y + h * 0.9},
                       {x + w * 0.42, y + h * 0.5}, {x, y + h * 0.1}};
  c.Outlined(p, kWhite, kBlack, 1.2);
  c.Polygon({{x + w * 0.25, y + h * 0.85}, {x + w * 0.75, y + h * 0.85}, {x + w * 0.5, y + h * 0.62}}, 0x3A6FD8);
}

// A double-headed arrow through (cx, cy) at `angle` (radians), white with a black edge.
void DoubleArrow(Canvas& c, double cx, double cy, double angle, double half) {
  // (u, v) are coordinates along and across the shaft, turned by `angle` about the centre. Each
  // head is 4.5 long and the shaft 3 thick, so `half` has to exceed 4.5 to leave any shaft between
  // the heads.
  const double ux = std::cos(angle), uy = std::sin(angle), vx = -uy, vy = ux;
  auto at = [&](double u, double v) { return Pt{cx + ux * u + vx * v, cy + uy * u + vy * v}; };
  const double head = 4.5, shaft = 1.5;
  std::vector<Pt> p = {at(-half, 0),           at(-half + head, -head), at(-half + head, -shaft),
                       at(half - head, -shaft), at(half - head, -head),  at(half, 0),
                       at(half - head, head),   at(half - head, shaft),  at(-half + head, shaft),
                       at(-half + head, head)};
  c.Outlined(p, kWhite, kBlack, 1.0);
}

void Badge(Canvas& c, uint32_t fill) {
  // The smaller disc covers all but a dark rim 1 pixel wide.
  c.Disc({16, 16}, 14.5, 0x202020);
  c.Disc({16, 16}, 13.5, fill);
}

}  // namespace

// An id without a picture answers false and leaves `out` untouched.
bool DrawSystemIcon(UINT id, SystemPicture* out) {
  Canvas c(32);
  switch (id) {
    case 32512:  // IDI_APPLICATION
    case 32517:  // IDI_WINLOGO
      // The dark rectangle shows only as a frame of 1 pixel around the white one inset in it.
      // Corners on whole coordinates keep the edges sharp.
      c.Polygon({{2, 4}, {30, 4}, {30, 28}, {2, 28}}, 0x404850);
      c.Polygon({{3, 5}, {29, 5}, {29, 27}, {3, 27}}, kWhite);
      c.Polygon({{3, 5}, {29, 5}, {29, 10}, {3, 10}}, 0x3A6FD8);
      break;
    case 32513:  // IDI_HAND
      Badge(c, 0xD83A3A);
      c.Line({10.5, 10.5}, {21.5, 21.5}, 3.2, kWhite);
      c.Line({21.5, 10.5}, {10.5, 21.5}, 3.2, kWhite);
      break;
    case 32514:  // IDI_QUESTION
      Badge(c, 0x3A6FD8);
      // The hook ends at the bottom of its ring, y 12 + 4.5 = 16.5, which is where the stem
      // starts. The stem's round end reaches 21 and the dot begins at 22.1, leaving a narrow gap.
      c.Hook({16, 12}, 4.5, 3.0, kWhite);
      c.Line({16, 16.5}, {16, 19.5}, 3.0, kWhite);
      c.Disc({16, 24}, 1.9, kWhite);
      break;
    case 32515:  // IDI_EXCLAMATION
      c.Outlined({{16, 2.5}, {30, 28.5}, {2, 28.5}}, 0xF2C230, 0x505050, 1.2);
      c.Line({16, 10.5}, {16, 20}, 3.2, kBlack);
      c.Disc({16, 24.5}, 1.9, kBlack);
      break;
    case 32516:  // IDI_ASTERISK
      Badge(c, 0x3A6FD8);
      c.Disc({16, 9.5}, 2.1, kWhite);
      c.Line({16, 14.5}, {16, 24}, 3.4, kWhite);
      break;
    case 32518:  // IDI_SHIELD
      c.Outlined({{16, 2.5}, {28, 7}, {27, 17}, {16, 29.5}, {5, 17}, {4, 7}}, 0x3A6FD8, 0x203050, 1.2);
      // Covers the right half only, split at x 16, and is inset so that the outline stays visible;
      // the left half keeps the blue fill.
      c.Polygon({{16, 4.5}, {26, 8.3}, {25.2, 16.6}, {16, 27}}, 0xF2C230);
      break;
    default:
      return false;
  }
  out->width = out->height = 32;
  out->hotspot = {16, 16};
  out->pixels = c.Take();
  return true;
}

bool DrawSystemCursor(UINT id, SystemPicture* out) {
  Canvas c(32);
  const double pi = std::acos(-1.0);
  // The centre, unless a case below moves it to the tip of its picture.
  POINT hot{16, 16};
  switch (id) {
    case 32512:  // IDC_ARROW
      Arrow(c, 0.5, 0.5);
      hot = {0, 0};
      break;
    case 32513:  // IDC_IBEAM
      // White strokes 3 wide go down before the black ones 1 wide, leaving a white margin on both
      // sides so the cursor shows on dark and light backgrounds alike.
      c.Line({16, 7}, {16, 25}, 3.0, kWhite);
      c.Line({12, 6}, {20, 6}, 3.0, kWhite);
      c.Line({12, 26}, {20, 26}, 3.0, kWhite);
      c.Line({16, 7}, {16, 25}, 1.0, kBlack);
      c.Line({12.5, 6}, {19.5, 6}, 1.0, kBlack);
      c.Line({12.5, 26}, {19.5, 26}, 1.0, kBlack);
      break;
    case 32514:  // IDC_WAIT
      Hourglass(c, 9, 4, 14, 24);
      break;
    case 32515:  // IDC_CROSS
      c.Line({16, 4}, {16, 28}, 3.0, kWhite);
      c.Line({4, 16}, {28, 16}, 3.0, kWhite);
      c.Line({16, 4.5}, {16, 27.5}, 1.0, kBlack);
      c.Line({4.5, 16}, {27.5, 16}, 1.0, kBlack);
      break;
    case 32516:  // IDC_UPARROW
      c.Outlined({{16, 3}, {24, 12}, {19, 12}, {19, 28}, {13, 28}, {13, 12}, {8, 12}}, kWhite, kBlack, 1.0);
      hot = {16, 3};
      break;
    case 32640:  // IDC_SIZE
    case 32646:  // IDC_SIZEALL
      DoubleArrow(c, 16, 16, 0, 12);
      DoubleArrow(c, 16, 16, pi / 2, 12);
      break;
    case 32642: DoubleArrow(c, 16, 16, pi / 4, 11); break;   // IDC_SIZENWSE
    case 32643: DoubleArrow(c, 16, 16, -pi / 4, 11); break;  // IDC_SIZENESW
    case 32644: DoubleArrow(c, 16, 16, 0, 12); break;        // IDC_SIZEWE
    case 32645: DoubleArrow(c, 16, 16, pi / 2, 12); break;   // IDC_SIZENS
    case 32648:  // IDC_NO
      // Each red stroke is 2 narrower than the black one beneath it, which leaves a black edge of
      // 1 pixel on either side.
      c.Ring({16, 16}, 10, 5.0, kBlack);
      c.Ring({16, 16}, 10, 3.0, 0xD83A3A);
      c.Line({9, 9}, {23, 23}, 5.0, kBlack);
      c.Line({9.5, 9.5}, {22.5, 22.5}, 3.0, 0xD83A3A);
      break;
    case 32649:  // IDC_HAND: a pointing hand, its finger tip the hot spot
      c.Outlined({{10, 2}, {13, 2}, {13.5, 11}, {23, 12}, {25, 15}, {24, 25}, {20, 29}, {12, 29}, {6, 19},
                  {6, 16}, {8.5, 15.5}, {10, 18}},
                 kWhite, kBlack, 1.0);
      c.Line({16.5, 12.5}, {16.5, 17}, 1.0, kBlack);
      c.Line({20, 13}, {20, 17}, 1.0, kBlack);
      hot = {11, 2};
      break;
    case 32650:  // IDC_APPSTARTING
      Arrow(c, 0.5, 0.5);
      // Placed from x 17 on, clear of the arrow, which ends near x 13; the hot spot stays at the
      // arrow's tip.
      Hourglass(c, 17, 14, 10, 16);
      hot = {0, 0};
      break;
    case 32651:  // IDC_HELP
      Arrow(c, 0.5, 0.5);
      c.Hook({23, 7}, 3.5, 2.2, kBlack);
      c.Line({23, 10.5}, {23, 13.5}, 2.2, kBlack);
      c.Disc({23, 17}, 1.4, kBlack);
      hot = {0, 0};
      break;
    default:
      return false;
  }
  out->width = out->height = 32;
  out->hotspot = hot;
  out->pixels = c.Take();
  return true;
}

// Has no failure result: a kind that matches no case yields a fully transparent picture, still 32
// x 32.
void DrawFileIcon(FileIcon kind, SystemPicture* out) {
  Canvas c(32);
  constexpr uint32_t kEdge = 0x505860, kPaper = 0xFAFBFC, kFold = 0xD8DDE3;
  constexpr uint32_t kFolderBack = 0xD9A53A, kFolderFront = 0xF2C25A;
  switch (kind) {
    case FileIcon::kDocument:
    case FileIcon::kPicture:
      // A sheet with its top-right corner folded over.
      c.Outlined({{6.5, 2.5}, {19.5, 2.5}, {26.5, 9.5}, {26.5, 29.5}, {6.5, 29.5}}, kPaper, kEdge, 1.0);
      // The triangle fills in the corner cut from the sheet, sharing the slanted edge from (19.5,
      // 2.5) to (26.5, 9.5).
      c.Outlined({{19.5, 2.5}, {19.5, 9.5}, {26.5, 9.5}}, kFold, kEdge, 1.0);
      if (kind == FileIcon::kDocument) {
        // The last line of text stops at x 18 instead of 23, like the end of a paragraph.
        // Comparing doubles with == is exact here, as y is one of the listed values.
        for (double y : {14.0, 18.0, 22.0, 26.0}) c.Line({10, y}, {y == 26.0 ? 18.0 : 23.0, y}, 1.4, 0x9AA3AD);
      } else {
        // A landscape: sky, a sun and two hills.
        c.Polygon({{9, 12}, {24, 12}, {24, 27}, {9, 27}}, 0xBFDDF5);
        c.Disc({19.5, 16}, 2.2, 0xF2C230);
        c.Polygon({{9, 27}, {9, 22}, {14, 17}, {19.5, 23}, {21, 21.5}, {24, 24.5}, {24, 27}}, 0x4C9A4C);
      }
      break;
    case FileIcon::kFolder:
      c.Outlined({{2.5, 7.5}, {12.5, 7.5}, {15.5, 10.5}, {29.5, 10.5}, {29.5, 27.5}, {2.5, 27.5}}, kFolderBack, kEdge, 1.0);
      // The front starts 6 pixels lower than the back, so the tab and a strip of the darker back
      // remain visible above it.
      c.Outlined({{2.5, 13.5}, {29.5, 13.5}, {29.5, 27.5}, {2.5, 27.5}}, kFolderFront, kEdge, 1.0);
      break;
    case FileIcon::kOpenFolder:
      c.Outlined({{2.5, 7.5}, {12.5, 7.5}, {15.5, 10.5}, {27.5, 10.5}, {27.5, 27.5}, {2.5, 27.5}}, kFolderBack, kEdge, 1.0);
      // The paper must come between back and front: the front hides it from y 15.5 down, and it
      // shows above that as a sheet standing in the folder.
      c.Polygon({{6.5, 8.5}, {24.5, 8.5}, {24.5, 22}, {6.5, 22}}, kPaper);
      c.Outlined({{7.5, 15.5}, {31.0, 15.5}, {26.5, 27.5}, {2.5, 27.5}}, kFolderFront, kEdge, 1.0);
      break;
  }
  out->width = out->height = 32;
  out->hotspot = {16, 16};
  out->pixels = c.Take();
}

}  // namespace gk::user
