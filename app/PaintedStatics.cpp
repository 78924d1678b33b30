/*
 * Draws pictures and simple HTML text in child windows that replace dialog placeholders. The base
 * class swaps the window and sends painting to Draw. The HTML control parses its text anew at each
 * Draw, measures the runs, draws them and keeps them with their final rectangles in m_lines. The
 * mouse handlers search those rectangles, so links respond only once the text has been painted.
 */
#include "app/PaintedStatics.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dcstate.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/syscolor.h"
#include "platform/gdi/text.h"
#include "platform/resources/resources.h"
#include "platform/shell/launcher.h"
#include "platform/shell/shellexecute.h"
#include "platform/user/cursor.h"
#include "platform/user/resimages.h"

// --- CPaintedStatic ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPaintedStatic, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPaintedStatic::~CPaintedStatic() {
  if (m_hWnd != nullptr) DestroyWindow();
}

bool CPaintedStatic::CreateFromDlgItem(UINT placeholderId, CWnd* parent, DWORD extraStyle, DWORD exStyle) {
  if (parent == nullptr || parent->m_hWnd == nullptr) return false;
  HWND placeholder = ::GetDlgItem(parent->m_hWnd, static_cast<int>(placeholderId));
  if (placeholder == nullptr) return false;
  // Style and rectangle are read now because the placeholder is destroyed before the new window is
  // created. The new window then carries its style, position and id.
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtr(placeholder, GWL_STYLE));
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  ::DestroyWindow(placeholder);
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS);
  if (cls == nullptr) return false;
  return CreateEx(exStyle, cls, "", style | extraStyle | WS_CHILD, rect, parent, placeholderId) != FALSE;
}

void CPaintedStatic::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

BOOL CPaintedStatic::OnEraseBkgnd(CDC*) { return TRUE; }  // the parent's background shows through

// --- CPictureStatic ------------------------------------------------------------------

CPictureStatic::~CPictureStatic() {
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
}

CErrorResult CPictureStatic::LoadBitmapResource(UINT id) {
  // The new bitmap is loaded before the old one is released, so an unknown id returns an error and
  // keeps the current picture.
  HBITMAP bitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(id));
  if (bitmap == nullptr) return CErrorResult(ME_FILE_OPEN);
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  m_bitmap = bitmap;
  if (m_hWnd != nullptr) Invalidate();
  return CErrorResult();
}

void CPictureStatic::Draw(CDC* dc) {
  if (m_bitmap == nullptr) return;
  BITMAP info{};
  GetObject(m_bitmap, sizeof info, &info);
  CRect client;
  GetClientRect(&client);
  int x = 0, y = 0;
  // Alignment 2 centres the picture: 40 pixels wide in a client 100 wide starts at x = 30. A
  // picture larger than the client gets a negative start and is cut evenly on both sides. Other
  // values draw from the top left corner.
  if (m_alignment == 2) {
    x = (client.Width() - info.bmWidth) / 2;
    y = (client.Height() - info.bmHeight) / 2;
  }
  HDC memory = CreateCompatibleDC(dc->m_hDC);
  HGDIOBJ old = SelectObject(memory, m_bitmap);
  BitBlt(dc->m_hDC, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  // The bitmap is deselected before its DC goes, since a bitmap still selected into a DC cannot be
  // deleted or selected elsewhere.
  SelectObject(memory, old);
  DeleteDC(memory);
}

// --- CHtmlStatic ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CHtmlStatic, CPaintedStatic)
  ON_WM_LBUTTONDOWN()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
  // undefined.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The value of attribute `name` inside a tag's text (quoted or not); empty for none.
std::string Attribute(std::string_view tag, std::string_view name) {
  // The search runs on a lowercase copy of the same length, so its positions also fit the original
  // tag, from which the value is taken with its case intact.
  const std::string lower = Lower(tag);
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::string::npos) {
    // The name must follow white space, so looking for href passes over the tail of data-href and
    // goes on to the next match.
    const bool wordStart = at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1]));
    size_t p = at + name.size();
    while (p < tag.size() && tag[p] == ' ') ++p;
    if (!wordStart || p >= tag.size() || tag[p] != '=') {
      at += name.size();
      continue;
    }
    ++p;
    while (p < tag.size() && tag[p] == ' ') ++p;
    if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
      const size_t end = tag.find(tag[p], p + 1);
      // In a href="x.htm" the quotes stand at 7 and 13, giving 5 characters from position 8.
      // Without a closing quote the value runs to the end of the tag.
      return std::string(tag.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1));
    }
    size_t end = p;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
    return std::string(tag.substr(p, end - p));
  }
  return {};
}

// Decoding is a single pass: the position moves beyond each replaced entity, so &amp;lt; yields
// the text &lt; and not a bracket. Unlisted entities are copied as they stand.
void AppendEntityDecoded(std::string& out, std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}};
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    if (text[i] == '&')
      for (auto [name, value] : kEntities)
        if (text.substr(i, name.size()) == name) {
          out += value;
          i += name.size();
          done = true;
          break;
        }
    if (!done) {
      const char c = text[i++];
      // Line breaks and tabs of the source are dropped, not turned into spaces; visible breaks
      // come from br tags.
      if (c != '\r' && c != '\n' && c != '\t') out += c;
    }
  }
}

}  // namespace

void CHtmlStatic::SetText(const char* text) {
  m_text = text != nullptr ? text : "";
  // The old link areas go at once, so a click before the next paint cannot open a link of the
  // previous text.
  m_lines.clear();
  if (m_hWnd != nullptr) Invalidate();
}

bool CHtmlStatic::LoadHtmlResource(UINT id) {
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), RT_HTML);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return false;
  // Resource data has no terminating zero, so it is copied by its size first; the string then
  // supplies the terminator.
  SetText(std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found)).c_str());
  return true;
}

void CHtmlStatic::Draw(CDC* dc) {
  // Read the text into lines of runs.
  std::vector<std::vector<Run>> lines(1);
  const std::string text = m_text.GetString();
  std::string link;
  // A depth, not a flag, so nested tags work: in a heading that contains a b element it goes 1, 2,
  // 1, and the rest of the heading stays bold.
  int bold = 0;
  m_centred = false;
  auto add = [&](std::string_view piece) {
    std::string decoded;
    AppendEntityDecoded(decoded, piece);
    if (decoded.empty()) return;
    std::vector<Run>& line = lines.back();
    // Neighbouring pieces with the same link and weight are merged into one run, so tags that
    // change neither do not split the text.
    if (!line.empty() && line.back().link == link && line.back().bold == (bold > 0)) {
      line.back().text += decoded;
    } else {
      Run run;
      run.text = decoded;
      run.link = link;
      run.bold = bold > 0;
      line.push_back(run);
    }
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '<') {
      const size_t next = text.find('<', i);
      add(std::string_view(text).substr(i, next == std::string::npos ? std::string::npos : next - i));
      i = next == std::string::npos ? text.size() : next;
      continue;
    }
    const size_t end = text.find('>', i);
    // A bracket that is never closed ends the parsing, and the text from there on is not shown.
    if (end == std::string::npos) break;
    const std::string_view tag = std::string_view(text).substr(i + 1, end - i - 1);
    i = end + 1;
    const bool closing = !tag.empty() && tag[0] == '/';
    std::string name = Lower(tag.substr(closing ? 1 : 0));
    // Cutting at a blank or slash leaves the bare name, so br/ and br are treated alike.
    name = name.substr(0, name.find_first_of(" \t/"));
    if (name == "br") {
      lines.emplace_back();
    } else if (name == "center") {
      // One opening tag centres all lines, including earlier ones; the closing tag does not end
      // it.
      m_centred = m_centred || !closing;
    } else if ((name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') || name == "b" ||
               name == "strong") {
      bold += closing ? -1 : 1;
    } else if (name == "a") {
      link = closing ? std::string() : Attribute(tag, "href");
    } else if (name == "string" && !closing) {
      char buffer[1024] = {};
      const long id = std::strtol(Attribute(tag, "idres").c_str(), nullptr, 10);
      // The buffer starts zeroed, so an id out of range or without a string adds nothing. A string
      // that is found takes on the current link and weight.
      if (id > 0 && id < 65536) LoadString(nullptr, static_cast<UINT>(id), buffer, sizeof buffer);
      add(buffer);
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();

  // Place and draw them.
  CWnd* parent = GetParent();
  // The parent's font is used so that the text matches the dialog's other controls.
  HFONT font = parent != nullptr ? reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT)) : nullptr;
  if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONT boldLog{};
  GetObject(font, sizeof boldLog, &boldLog);
  boldLog.lfWeight = FW_BOLD;
  HFONT boldFont = CreateFontIndirect(&boldLog);
  HDC hdc = dc->m_hDC;
  // The saved state covers font, text colour and background mode, so one RestoreDC undoes all
  // changes below.
  const int saved = SaveDC(hdc);
  SetBkMode(hdc, TRANSPARENT);
  CRect client;
  GetClientRect(&client);
  std::vector<int> widths(lines.size()), heights(lines.size());
  int total = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    int height = 0;
    for (Run& run : lines[l]) {
      SelectObject(hdc, run.bold ? boldFont : font);
      SIZE size{};
      GetTextExtentPoint32(hdc, run.text.c_str(), static_cast<int>(run.text.size()), &size);
      // Rectangles are first relative to their own line, starting where the previous run ended;
      // the drawing loop moves them to client coordinates once the totals are known.
      run.rect = RECT{widths[l], 0, widths[l] + size.cx, size.cy};
      widths[l] += size.cx;
      height = std::max<int>(height, size.cy);
    }
    // A line without runs, as between two br tags, still takes the height of the normal font.
    if (height == 0) {
      TEXTMETRIC tm{};
      SelectObject(hdc, font);
      GetTextMetrics(hdc, &tm);
      height = tm.tmHeight;
    }
    heights[l] = height;
    total += height;
  }
  // Alignments 0 and 2 centre the block vertically: two lines of 16 in a client 100 high start at
  // (100 - 32) / 2 = 34. Other values start at the top.
  int y = m_alignment == 2 || m_alignment == 0 ? (client.Height() - total) / 2 : 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    const int x = m_centred || m_alignment == 2 ? (client.Width() - widths[l]) / 2 : 0;
    for (Run& run : lines[l]) {
      // Runs are aligned at the bottom of their line: one 16 high in a line of 20 moves down by 4.
      OffsetRect(&run.rect, x, y + heights[l] - (run.rect.bottom - run.rect.top));
      SelectObject(hdc, run.bold ? boldFont : font);
      SetTextColor(hdc, run.link.empty() ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_HOTLIGHT));
      TextOut(hdc, run.rect.left, run.rect.top, run.text.c_str(), static_cast<int>(run.text.size()));
      if (!run.link.empty()) {
        // FillRect leaves out the bottom edge, so this is a line one pixel high: for a bottom of
        // 50 it fills row 48.
        RECT underline{run.rect.left, run.rect.bottom - 2, run.rect.right, run.rect.bottom - 1};
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_HOTLIGHT));
        FillRect(hdc, &underline, brush);
        DeleteObject(brush);
      }
    }
    y += heights[l];
  }
  // Restoring deselects the bold font, which has to happen before it is deleted.
  RestoreDC(hdc, saved);
  DeleteObject(boldFont);
  m_lines = std::move(lines);
}

// The returned pointer refers into m_lines and holds until the next Draw or SetText replaces them.
const CHtmlStatic::Run* CHtmlStatic::LinkAt(POINT point) const {
  for (const auto& line : m_lines)
    for (const Run& run : line)
      if (!run.link.empty() && PtInRect(&run.rect, point)) return &run;
  return nullptr;
}

void CHtmlStatic::OnLButtonDown(UINT flags, CPoint point) {
  if (const Run* run = LinkAt(point)) OpenHtmlLink(run->link);
  CPaintedStatic::OnLButtonDown(flags, point);
}

BOOL CHtmlStatic::OnSetCursor(CWnd*, UINT, UINT) {
  POINT point{};
  // The message carries no position, so the cursor is queried and converted to the client
  // coordinates the runs use.
  GetCursorPos(&point);
  ScreenToClient(&point);
  ::SetCursor(LoadCursor(nullptr, LinkAt(point) != nullptr ? IDC_HAND : IDC_ARROW));
  // TRUE ends the handling here; otherwise default processing could set another cursor over this
  // one.
  return TRUE;
}

bool OpenHtmlLink(const std::string& target) {
  if (target.empty()) return false;
  if (Lower(target.substr(0, 7)) == "mailto:") {
    // One argument vector: the address cannot become an option or another command.
    return gk::shell::Launch({"xdg-email", target}, 0).started;
  }
  // ShellExecute reports success as a value above 32; smaller ones are error codes.
  return reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}
