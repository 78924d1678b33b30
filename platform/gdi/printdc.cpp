/*
 * Provides printer device contexts that record drawing calls and turn them into a PDF. The Record
 * functions take a snapshot of the context's state and append a PageOp to the current page;
 * EndPage replays these through DrawOp onto a cairo PDF surface, which streams its output into the
 * context's bytes. EndDoc then writes the bytes to the output file, or to a temporary file for the
 * spooler. The calls must come in the order StartDoc, StartPage, drawing, EndPage, EndDoc, and
 * drawing outside a page is accepted but dropped.
 */
#include "platform/gdi/printdc.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/files/fileutils.h"
#include "platform/gdi/font.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/process.h"

namespace gk::gdi {
namespace {

// A4 at 300 dots per inch, with a margin of a sixth of an inch the printer cannot reach.
constexpr int kDpi = 300;
// 210 mm / 25.4 * 300 is about 2480 dots, and 297 mm gives about 3508.
constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;
constexpr int kMargin = 50;
constexpr DWORD kSpoolerWaitMs = 60000;  // lp only queues the file

// One recorded drawing call in device coordinates, with what it draws with.
struct PageOp {
  // The kind decides which fields count: kLines uses points and counts, kRect, kEllipse and kFill
  // use box, and kText uses the text fields with penColour as the text colour.
  enum Kind { kLines, kRect, kEllipse, kFill, kText } kind = kLines;
  std::vector<POINT> points;
  // Points in each polyline, in order. The counts add up to the size of points, which DrawOp
  // relies on when it steps through them.
  std::vector<DWORD> counts;
  RECT box{};
  bool stroke = false;
  double penWidth = 1;
  COLORREF penColour = 0;
  bool roundCaps = true;
  bool fill = false;
  COLORREF fillColour = 0;
  // The clip in force when the call was recorded, so later changes to the context do not affect
  // it.
  std::vector<RECT> clip;
  // Text: the baseline start, the face and its size, the opaque cell.
  std::string text;
  double baseX = 0, baseY = 0;
  ResolvedFace face;
  int pixelsPerEm = 0;
  bool opaque = false;
  RECT cell{};
  COLORREF background = 0;
};

// A device context with the state of one document. inPage is set only while inDoc is, and pdf is
// non-null as long as a document is open.
class PrinterContext : public DeviceContext {
 public:
  ~PrinterContext() override {
    // Destroying the surface may still write through AppendBytes. This runs in the destructor
    // body, while bytes still exists.
    if (pdf) cairo_surface_destroy(pdf);
  }
  std::string printer;  // "" for the default one
  bool inDoc = false, inPage = false;
  // An empty output sends the document to the spooler; otherwise it is the path of the PDF to
  // write.
  std::string output, document;
  std::string bytes;  // the PDF written so far
  cairo_surface_t* pdf = nullptr;
  std::vector<PageOp> page;
};

// Null selects SpoolWithLp.
PrinterSpooler g_spooler = nullptr;

std::shared_ptr<PrinterContext> PrinterOf(HDC dc) { return LookupAs<PrinterContext>(dc); }

// The closure is the bytes member of the context. Cairo keeps that pointer until the surface is
// finished, so the string must stay at the same address; the context lives on the heap and is not
// moved.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The state a recorded call draws with, taken under the lock.
struct Taken {
  POINT shift{0, 0};  // logical + shift = device
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<GdiObject> font;
  COLORREF textColour = 0, bkColour = 0;
  int bkMode = OPAQUE;
  UINT align = 0;
  std::vector<RECT> clip;
};

// Returns false when dc is not a printer context, and the Record functions pass that on to their
// callers. The shared pointers keep the pen, brush and font alive after the lock is released, even
// if another thread selects different ones.
bool Take(HDC dc, std::shared_ptr<PrinterContext>* out, Taken* taken) {
  auto printer = PrinterOf(dc);
  if (!printer) return false;
  std::lock_guard<std::mutex> lock(GdiMutex());
  const DcState& s = printer->state;
  // Only the two origins matter, with no scaling: a window origin of 100 and a viewport origin of
  // 50 give a shift of -50, so logical 120 lands on device 70.
  taken->shift = POINT{s.viewportOrg.x - s.windowOrg.x, s.viewportOrg.y - s.windowOrg.y};
  taken->pen = s.pen;
  taken->brush = s.brush;
  taken->font = s.font;
  taken->textColour = s.textColor;
  taken->bkColour = s.bkColor;
  taken->bkMode = s.bkMode;
  taken->align = s.textAlign;
  taken->clip = EffectiveClip(*printer).Rects();
  *out = printer;
  return true;
}

void SetPen(PageOp* op, const Taken& t) {
  // Without a visible pen, stroke stays false and the operation has no outline.
  if (!t.pen || t.pen->style == PS_NULL) return;
  op->stroke = true;
  op->penWidth = t.pen->width < 1 ? 1 : t.pen->width;
  op->penColour = t.pen->colour;
  // Pens from CreatePen have round caps; only extended pens can ask for others.
  op->roundCaps = !t.pen->extended || t.pen->endCap == PS_ENDCAP_ROUND;
}

void SetBrush(PageOp* op, const Brush* brush) {
  if (!brush || brush->style == BS_NULL) return;
  op->fill = true;
  op->fillColour = brush->colour;
}

void SetColour(cairo_t* cr, COLORREF c) {
  // The lowest byte of a COLORREF is red and the third is blue. Cairo wants each as a fraction, so
  // 255 becomes 1.0.
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// Cairo font faces over FreeType faces of the font engine's files, one per file and index.
class FaceCache {
 public:
  cairo_font_face_t* Get(const ResolvedFace& face) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The index is part of the key because one font file can hold several faces.
    const std::string key = face.file + "#" + std::to_string(face.index);
    auto found = faces_.find(key);
    if (found != faces_.end()) return found->second;
    // The library is started at the first request. If that fails the pointer stays null, and the
    // next request tries again.
    if (!library_ && FT_Init_FreeType(&library_) != 0) return nullptr;
    FT_Face ft = nullptr;
    if (FT_New_Face(library_, face.file.c_str(), face.index, &ft) != 0) return nullptr;
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(ft, 0);
    static const cairo_user_data_key_t kOwner{};
    // The FreeType face must live as long as the cairo face that uses it, so it is attached as
    // user data and released by the callback. If attaching fails, the callback will not run and
    // both are released here, the cairo face first.
    if (cairo_font_face_set_user_data(cf, &kOwner, ft, [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) !=
        CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cf);
      FT_Done_Face(ft);
      return nullptr;
    }
    faces_[key] = cf;  // kept for the process: documents share them
    return cf;
  }

 private:
  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::string, cairo_font_face_t*> faces_;
};

FaceCache& Faces() {
  static FaceCache* cache = new FaceCache;  // lives until the process ends
  return *cache;
}

void DrawOp(cairo_t* cr, const PageOp& op) {
  cairo_save(cr);
  cairo_new_path(cr);
  // The rectangles form one path, so the clip is their union. An empty list leaves an empty path,
  // which clips everything away. cairo_clip also clears the path before the shape is built.
  for (const RECT& r : op.clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
  switch (op.kind) {
    case PageOp::kLines: {
      size_t at = 0;
      for (DWORD n : op.counts) {
        for (DWORD i = 0; i < n; ++i) {
          // Adding 0.5 moves the line to the pixel centres: a vertical line one wide at x = 10
          // then covers 10 to 11 instead of straddling two pixels.
          const double x = op.points[at + i].x + 0.5, y = op.points[at + i].y + 0.5;
          if (i == 0)
            cairo_move_to(cr, x, y);
          else
            cairo_line_to(cr, x, y);
        }
        at += n;
      }
      break;
    }
    case PageOp::kRect:
    case PageOp::kFill: {
      const RECT& b = op.box;
      cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
      break;
    }
    case PageOp::kEllipse: {
      const RECT& b = op.box;
      const double w = b.right - b.left, h = b.bottom - b.top;
      // Draws a unit circle under a scaled matrix. The matrix is restored before stroking so the
      // pen is not stretched with it; the path itself survives cairo_restore.
      cairo_save(cr);
      cairo_translate(cr, b.left + w / 2, b.top + h / 2);
      cairo_scale(cr, w / 2, h / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
      cairo_restore(cr);
      break;
    }
    case PageOp::kText: {
      // The background cell goes down first so the glyphs lie on top of it. It is painted even
      // when no face can be loaded and the text is left out.
      if (op.opaque) {
        SetColour(cr, op.background);
        cairo_rectangle(cr, op.cell.left, op.cell.top, op.cell.right - op.cell.left, op.cell.bottom - op.cell.top);
        cairo_fill(cr);
      }
      cairo_font_face_t* face = Faces().Get(op.face);
      if (face) {
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, op.pixelsPerEm);
        SetColour(cr, op.penColour);
        cairo_move_to(cr, op.baseX, op.baseY);
        cairo_show_text(cr, op.text.c_str());
      }
      // Text is already finished here, so it skips the fill and stroke steps and has to undo the
      // save at the top itself.
      cairo_restore(cr);
      return;
    }
  }
  if (op.fill) {
    SetColour(cr, op.fillColour);
    op.stroke ? cairo_fill_preserve(cr) : cairo_fill(cr);
  }
  if (op.stroke) {
    if (op.kind == PageOp::kRect || op.kind == PageOp::kEllipse) {
      // The frame lies on the pixels just inside the rectangle's edges.
      cairo_new_path(cr);
      const RECT& b = op.box;
      if (op.kind == PageOp::kRect) {
        // With a pen one wide, a box from 0 to 10 is stroked along 0.5 to 9.5, so the ink covers
        // exactly 0 to 10 and stays inside the box.
        cairo_rectangle(cr, b.left + 0.5, b.top + 0.5, b.right - b.left - 1, b.bottom - b.top - 1);
      } else {
        const double w = b.right - b.left - 1, h = b.bottom - b.top - 1;
        cairo_save(cr);
        cairo_translate(cr, b.left + 0.5 + w / 2, b.top + 0.5 + h / 2);
        // A box one pixel wide gives w = 0. The scale of 0.5 replaces it, because a zero scale
        // would put the cairo context into an error state.
        cairo_scale(cr, w > 0 ? w / 2 : 0.5, h > 0 ? h / 2 : 0.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
        cairo_restore(cr);
      }
    }
    SetColour(cr, op.penColour);
    cairo_set_line_width(cr, op.penWidth);
    cairo_set_line_cap(cr, op.roundCaps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

bool LayPage(PrinterContext& printer) {
  cairo_t* cr = cairo_create(printer.pdf);
  // PDF units are 1/72 inch, so one device dot is 0.24 units and the page is 2480 * 0.24 = 595.2
  // wide.
  cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
  for (const PageOp& op : printer.page) DrawOp(cr, op);
  cairo_show_page(cr);
  // Errors stick to a cairo context, so one check after the last call covers the drawing before
  // it. The recorded page is cleared either way.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  printer.page.clear();
  return ok;
}

bool SpoolWithLp(const std::string& printer, const std::string& document, const std::string& pdfPath) {
  std::vector<std::string> argv{"lp"};
  if (!printer.empty()) {
    argv.push_back("-d");
    argv.push_back(printer);
  }
  // The "--" ends the options, so the path cannot be read as one.
  argv.insert(argv.end(), {"-t", document, "--", pdfPath});
  HANDLE process = StartProcess(argv);
  if (!process) return false;
  DWORD code = 1;
  // Success needs lp to end within the time limit with exit code 0. The code starts at 1, so it
  // does not read as success before it has been filled in.
  const bool ok = WaitForSingleObject(process, kSpoolerWaitMs) == WAIT_OBJECT_0 &&
                  GetExitCodeProcess(process, &code) && code == 0;
  CloseHandle(process);
  return ok;
}

bool SendToPrinter(const PrinterContext& printer) {
  std::string path = JoinPath(TempFolder(), "gk-print-XXXXXX");
  // mkstemp replaces the XXXXXX in place, so path then holds the real file name.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < printer.bytes.size();) {
    // write may take only part of the data, so the loop carries on from what was accepted. A
    // result of 0 also ends it, which keeps it from running forever.
    const ssize_t n = ::write(fd, printer.bytes.data() + at, printer.bytes.size() - at);
    if (n <= 0) ok = false;
    else at += static_cast<size_t>(n);
  }
  // The file is closed even after a failed write, and an error from close counts as a failure too.
  ok = ::close(fd) == 0 && ok;
  // The file is unlinked as soon as the spooler returns, so a spooler must have read or copied it
  // by then.
  if (ok) ok = (g_spooler ? g_spooler : SpoolWithLp)(printer.printer, printer.document, path);
  ::unlink(path.c_str());
  return ok;
}

}  // namespace

bool PrinterName(HDC dc, std::string* name) {
  auto printer = PrinterOf(dc);
  if (!printer) return false;
  // name may be null, which makes the call a plain test for a printer context.
  if (name) *name = printer->printer;
  return true;
}

bool PrinterDeviceCaps(HDC dc, int index, int* value) {
  if (!PrinterOf(dc)) return false;
  switch (index) {
    case TECHNOLOGY: *value = DT_RASPRINTER; break;
    // Dots to whole millimetres, rounded down: 2380 * 254 / 3000 = 201. The height gives 3408 *
    // 254 / 3000 = 288.
    case HORZSIZE: *value = (kPageWidth - 2 * kMargin) * 254 / (kDpi * 10); break;
    case VERTSIZE: *value = (kPageHeight - 2 * kMargin) * 254 / (kDpi * 10); break;
    case HORZRES: *value = kPageWidth - 2 * kMargin; break;
    case VERTRES: *value = kPageHeight - 2 * kMargin; break;
    case PHYSICALWIDTH: *value = kPageWidth; break;
    case PHYSICALHEIGHT: *value = kPageHeight; break;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: *value = kMargin; break;
    case LOGPIXELSX: case LOGPIXELSY: *value = kDpi; break;
    case BITSPIXEL: case PLANES: *value = 1; break;
    case RASTERCAPS: *value = RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP; break;
    // Unknown indices answer 0 and still return true; false means only that dc is not a printer.
    default: *value = 0; break;
  }
  return true;
}

bool RecordPrinterLines(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines) {
  std::shared_ptr<PrinterContext> printer;
  Taken t;
  if (!Take(dc, &printer, &t)) return false;
  // True means the call was for a printer and has been dealt with, even when no page is open and
  // nothing is recorded.
  if (!printer->inPage) return true;
  PageOp op;
  op.kind = PageOp::kLines;
  size_t at = 0;
  for (DWORD i = 0; i < polylines; ++i) {
    for (DWORD k = 0; k < counts[i]; ++k)
      op.points.push_back(POINT{points[at + k].x + t.shift.x, points[at + k].y + t.shift.y});
    // The points of the polylines are stored end to end, and the count marks where each one stops.
    op.counts.push_back(counts[i]);
    at += counts[i];
  }
  SetPen(&op, t);
  op.clip = std::move(t.clip);
  if (op.stroke) printer->page.push_back(std::move(op));
  return true;
}

bool RecordPrinterShape(HDC dc, bool ellipse, int left, int top, int right, int bottom) {
  std::shared_ptr<PrinterContext> printer;
  Taken t;
  if (!Take(dc, &printer, &t)) return false;
  if (!printer->inPage) return true;
  PageOp op;
  op.kind = ellipse ? PageOp::kEllipse : PageOp::kRect;
  // The corners may come in either order; they are sorted so that width and height are not
  // negative.
  op.box = RECT{std::min(left, right) + t.shift.x, std::min(top, bottom) + t.shift.y,
                std::max(left, right) + t.shift.x, std::max(top, bottom) + t.shift.y};
  SetPen(&op, t);
  SetBrush(&op, t.brush.get());
  op.clip = std::move(t.clip);
  printer->page.push_back(std::move(op));
  return true;
}

bool RecordPrinterFill(HDC dc, const RECT& rect, HBRUSH handle) {
  std::shared_ptr<PrinterContext> printer;
  Taken t;
  if (!Take(dc, &printer, &t)) return false;
  if (!printer->inPage) return true;
  const auto value = reinterpret_cast<ULONG_PTR>(handle);
  // A handle value from 1 to kSysColorCount stands for a system colour plus one, so 6 means colour
  // index 5. Other values are looked up as real brush handles.
  auto brush = value >= 1 && value <= static_cast<ULONG_PTR>(kSysColorCount)
                   ? LookupAs<Brush>(GetSysColorBrush(static_cast<int>(value - 1)))
                   : LookupAs<Brush>(handle);
  PageOp op;
  op.kind = PageOp::kFill;
  op.box = RECT{rect.left + t.shift.x, rect.top + t.shift.y, rect.right + t.shift.x, rect.bottom + t.shift.y};
  SetBrush(&op, brush.get());
  op.clip = std::move(t.clip);
  // A null or unknown brush leaves fill false, and nothing is recorded.
  if (op.fill) printer->page.push_back(std::move(op));
  return true;
}

bool RecordPrinterPixel(HDC dc, int x, int y, COLORREF colour) {
  std::shared_ptr<PrinterContext> printer;
  Taken t;
  if (!Take(dc, &printer, &t)) return false;
  if (!printer->inPage) return true;
  PageOp op;
  op.kind = PageOp::kFill;
  // A pixel is recorded as a filled box one dot on each side.
  op.box = RECT{x + t.shift.x, y + t.shift.y, x + t.shift.x + 1, y + t.shift.y + 1};
  op.fill = true;
  op.fillColour = colour;
  op.clip = std::move(t.clip);
  printer->page.push_back(std::move(op));
  return true;
}

bool RecordPrinterText(HDC dc, int x, int y, LPCSTR text, UINT count) {
  std::shared_ptr<PrinterContext> printer;
  Taken t;
  if (!Take(dc, &printer, &t)) return false;
  if (!printer->inPage || !text) return true;
  std::shared_ptr<Font> font = AsFont(t.font);
  // If the selected object is not a font, the default font is used. Without a usable face the text
  // is dropped, but the call still counts as handled.
  if (!font) font = LookupFont(DefaultFont());
  std::shared_ptr<FaceSize> face = font ? FontFace(*font) : nullptr;
  if (!face) return true;
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, text, static_cast<int>(count), &size);
  const FaceMetrics& m = face->Metrics();
  PageOp op;
  op.kind = PageOp::kText;
  op.text.assign(text, count);
  op.face = face->Face();
  op.pixelsPerEm = m.pixelsPerEm;
  int left = x + t.shift.x;
  // The bits of TA_CENTER include those of TA_RIGHT, so centre is compared in full and tested
  // first. Text 200 wide centred at 1000 starts at 900. The vertical test below works the same way
  // with TA_BASELINE and TA_BOTTOM.
  if ((t.align & TA_CENTER) == TA_CENTER)
    left -= size.cx / 2;
  else if (t.align & TA_RIGHT)
    left -= size.cx;
  int top = y + t.shift.y;
  if ((t.align & TA_BASELINE) == TA_BASELINE)
    top -= m.ascent;
  else if (t.align & TA_BOTTOM)
    top -= m.height;
  op.baseX = left;
  // baseY is the top plus the ascent. For TA_BASELINE the two cancel out: y = 500 with an ascent
  // of 40 gives a top of 460 and a baseline of 500 again.
  op.baseY = top + m.ascent;
  op.penColour = t.textColour;
  op.opaque = t.bkMode == OPAQUE;
  op.background = t.bkColour;
  op.cell = RECT{left, top, left + size.cx, top + m.height};
  op.clip = std::move(t.clip);
  printer->page.push_back(std::move(op));
  return true;
}

// Passing null goes back to lp.
void SetPrinterSpooler(PrinterSpooler spooler) { g_spooler = spooler; }

}  // namespace gk::gdi

using namespace gk::gdi;

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR /*output*/, const void* /*devMode*/) {
  // A null or empty driver is accepted, as is "winspool" in any case. The device name is required,
  // and "winspool" there selects the default printer, stored as an empty name.
  if (driver && *driver && strcasecmp(driver, "winspool") != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!device || !*device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto context = std::make_shared<PrinterContext>();
  context->printer = strcasecmp(device, "winspool") == 0 ? "" : device;
  context->palette = StockPalette();
  context->state = DefaultDcState();
  DibLayout layout;
  // The context gets a 1-bit surface the size of the page, matching the BITSPIXEL answer. Its rows
  // are 312 bytes, so it takes about 1 MB.
  if (!MakeLayout(kPageWidth, kPageHeight, 1, 4, &layout) || !(context->surface = NewBitmap(layout))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HDC>(RegisterObject(context));
}

int StartDoc(HDC dc, const DOCINFO* info) {
  auto printer = PrinterOf(dc);
  if (!printer || printer->inDoc) {
    SetLastError(printer ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  // The strings are copied, so info need not outlive the call. Null info or null members become
  // empty strings.
  printer->output = info && info->lpszOutput ? info->lpszOutput : "";
  printer->document = info && info->lpszDocName ? info->lpszDocName : "";
  printer->bytes.clear();
  printer->page.clear();
  printer->pdf = cairo_pdf_surface_create_for_stream(AppendBytes, &printer->bytes, kPageWidth * 72.0 / kDpi,
                                                     kPageHeight * 72.0 / kDpi);
  if (cairo_surface_status(printer->pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(printer->pdf);
    printer->pdf = nullptr;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return SP_ERROR;
  }
  if (!printer->document.empty())
    cairo_pdf_surface_set_metadata(printer->pdf, CAIRO_PDF_METADATA_TITLE, printer->document.c_str());
  // Set only once the surface is usable, so after a failure the context is still outside a
  // document and StartDoc can be called again.
  printer->inDoc = true;
  return 1;
}

int StartPage(HDC dc) {
  auto printer = PrinterOf(dc);
  if (!printer || !printer->inDoc || printer->inPage) return SP_ERROR;
  printer->inPage = true;
  // Starts with an empty list, so nothing recorded earlier can reach the new page.
  printer->page.clear();
  return 1;
}

int EndPage(HDC dc) {
  auto printer = PrinterOf(dc);
  if (!printer || !printer->inPage) return SP_ERROR;
  // The page is closed before it is laid out, so a failure does not leave it open and StartPage
  // can be called again.
  printer->inPage = false;
  return LayPage(*printer) ? 1 : SP_ERROR;
}

int EndDoc(HDC dc) {
  auto printer = PrinterOf(dc);
  if (!printer || !printer->inDoc) return SP_ERROR;
  // A page still open is finished first, so its drawing is part of the document.
  if (printer->inPage) EndPage(dc);
  printer->inDoc = false;
  // Finishing writes the end of the PDF into bytes, so it must come before they are saved or sent.
  // The status is read before the surface is destroyed.
  cairo_surface_finish(printer->pdf);
  bool ok = cairo_surface_status(printer->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(printer->pdf);
  printer->pdf = nullptr;
  if (ok) ok = printer->output.empty() ? SendToPrinter(*printer)
                                       : ReplaceFileContents(printer->output, printer->bytes) == 0;
  printer->bytes.clear();
  return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc) {
  auto printer = PrinterOf(dc);
  if (!printer || !printer->inDoc) return SP_ERROR;
  printer->inDoc = printer->inPage = false;
  printer->page.clear();
  cairo_surface_destroy(printer->pdf);
  printer->pdf = nullptr;
  // Cleared after the surface is destroyed, because destroying it can append the rest of the PDF
  // to bytes. Nothing is saved or sent.
  printer->bytes.clear();
  return 1;
}
