// Printer device contexts: documents of pages written as PDF.
//
// CreateDC makes a context for a printer; its pages are A4 at 300 dots per inch
// with a margin the printer cannot reach (PHYSICALOFFSETX / Y). While a page is
// open the context records what is drawn on it: lines (LineTo, Polyline and the
// other line calls), Rectangle, Ellipse, FillRect, SetPixel and text (TextOut,
// ExtTextOut) with the pen, brush, font, colours, alignment and clip selected at
// the time. EndPage lays the recorded page into the document through cairo's PDF
// surface; text is set in the same FreeType faces the screen draws with. EndDoc
// ends the document: with the DOCINFO's lpszOutput it is written to that file
// (under a hidden name beside it, renamed into place when complete, so a failure
// leaves an earlier file as it was); without one it goes to the printer through
// `lp`, started from an argument vector.
//
// The device "winspool" is the spooler's default printer; any other device name
// names a printer of the spooler. The context also draws into a monochrome page
// raster of its own, so the clip calls and GetClipBox work as on any device; what
// reaches the document is only the recorded calls above.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

struct DOCINFO {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;  // a file name, or null for the printer
  LPCSTR lpszDatatype;
  DWORD fwType;
};

// GetDeviceCaps indices of printers.
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_RASPRINTER = 2;

// `driver` may be null or "winspool"; `device` names the printer ("winspool" for
// the default one). Null (ERROR_INVALID_PARAMETER) without a device name.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devMode);
// A positive job number, or SP_ERROR (-1).
int StartDoc(HDC dc, const DOCINFO* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
constexpr int SP_ERROR = -1;

namespace gk::gdi {

// The printer a context prints to ("" for the spooler's default one); false for
// contexts that are not printers.
bool PrinterName(HDC dc, std::string* name);
// GetDeviceCaps of a printer context; false for other contexts.
bool PrinterDeviceCaps(HDC dc, int index, int* value);

// The recording hooks of the drawing calls: each answers false when `dc` is not a
// printer context (the call then draws as usual), else records and answers true.
// Coordinates are logical.
bool RecordPrinterLines(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
bool RecordPrinterShape(HDC dc, bool ellipse, int left, int top, int right, int bottom);
bool RecordPrinterFill(HDC dc, const RECT& rect, HBRUSH brush);
bool RecordPrinterPixel(HDC dc, int x, int y, COLORREF colour);
bool RecordPrinterText(HDC dc, int x, int y, LPCSTR text, UINT count);

// Sends a finished PDF file to a printer ("" the default); replaceable by tests.
using PrinterSpooler = bool (*)(const std::string& printer, const std::string& document,
                                const std::string& pdfPath);
void SetPrinterSpooler(PrinterSpooler spooler);  // null: `lp`

}  // namespace gk::gdi
