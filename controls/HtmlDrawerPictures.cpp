// Pictures of the HTML drawer: icon, bmp, png and ilst tags take their room in the
// line and are drawn by the draw manager (png pictures blended onto the button face).
//
// A picture is loaded in both passes and freed at once; one that cannot be had takes
// no room. The drawn size: an icon its own size; bmp and png a percentage of their
// own size or pixels; a cell of a strip a percentage of the cell size or pixels. A
// picture with a shadow in its normal or its hot style takes the shadow offset more
// room in each direction.
#include <algorithm>
#include <memory>

#include "controls/HtmlDrawer.h"
#include "controls/HtmlPicture.h"
#include "controls/ScopedGdi.h"
#include "imaging/core/RasterImage.h"
#include "imaging/draw/ZoomedDrawing.h"
#include "imaging/filters/BlendModes.h"
#include "platform/base/rect.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/syscolor.h"

namespace {

// Pictures are drawn at most this many pixels on a side.
constexpr int kMaxPictureSide = 16384;

int Side(int value, bool percent, int own) {
  const int64_t side = percent ? int64_t{own} * value / 100 : value;
  return static_cast<int>(std::clamp<int64_t>(side, 0, kMaxPictureSide));
}

// Cell `index` of a strip `columns` cells wide, copied into a bitmap of the cell's size.
HBITMAP CutCell(HDC like, HBITMAP strip, const SIZE& cell, int columns, int index) {
  ScopedGdiObject<HBITMAP> copy(CreateCompatibleBitmap(like, cell.cx, cell.cy));
  ScopedMemoryDc from(like, strip);
  ScopedMemoryDc to(like, copy.Get());
  if (!copy || !from || !to) return nullptr;
  BitBlt(to.Get(), 0, 0, cell.cx, cell.cy, from.Get(), (index % columns) * cell.cx, (index / columns) * cell.cy,
         SRCCOPY);
  return copy.Release();
}

// `image` over a bitmap of width x height filled with the button face, drawn at (x, y).
void DrawPng(HDC dc, CRasterImage& image, int x, int y, int width, int height) {
  ScopedGdiObject<HBITMAP> back(CreateCompatibleBitmap(dc, width, height));
  if (!back) return;
  {
    ScopedMemoryDc fill(dc, back.Get());
    if (!fill) return;
    RECT all{0, 0, width, height};
    FillRect(fill.Get(), &all, GetSysColorBrush(COLOR_BTNFACE));
  }
  DrawImageBlended(dc, back.Get(), image, 255, kBlendNormal, 0, 0, x, y);
}

}  // namespace

void CHtmlDrawer::LayoutPicture(HtmlTagKind kind, const HtmlTag& tag) {
  HtmlImageAttributes a = HtmlImageAttributes::Defaults(kind);
  ParseImageAttributes(tag, &a);
  const bool hasSource = a.resourceId != 0 || !a.file.empty() || a.moduleResourceId != 0 || a.handle != 0;
  // The drawer's own image list is empty: an ilst entry without a source has nothing.
  if (kind == HtmlTagKind::ImageList && !hasSource) return;
  CHtmlPicture picture;
  if (!picture.Load(kind, a)) return;

  int width = 0, height = 0;
  ScopedGdiObject<HBITMAP> cell;
  HBITMAP bitmap = picture.GetBitmap();
  switch (kind) {
    case HtmlTagKind::Icon: {
      const SIZE own = CHtmlDrawManager::GetIconSize(picture.GetIcon());
      width = own.cx;
      height = own.cy;
      break;
    }
    case HtmlTagKind::Bitmap: {
      const SIZE own = CHtmlDrawManager::GetBitmapSize(bitmap);
      width = Side(a.width, a.widthIsPercent, own.cx);
      height = Side(a.height, a.heightIsPercent, own.cy);
      break;
    }
    case HtmlTagKind::Png: {
      width = Side(a.width, a.widthIsPercent, picture.GetImage()->GetWidth());
      height = Side(a.height, a.heightIsPercent, picture.GetImage()->GetHeight());
      break;
    }
    case HtmlTagKind::ImageList: {
      const SIZE cellSize{a.cellWidth, a.cellHeight};
      const SIZE own = CHtmlDrawManager::GetBitmapSize(bitmap);
      if (cellSize.cx <= 0 || cellSize.cy <= 0 || a.index < 0) return;
      const int columns = own.cx / cellSize.cx, rows = own.cy / cellSize.cy;
      if (columns == 0 || rows == 0 || a.index >= int64_t{columns} * rows) return;
      width = Side(a.width, a.widthIsPercent, cellSize.cx);
      height = Side(a.height, a.heightIsPercent, cellSize.cy);
      if (!m_measuring) {
        cell.Reset(CutCell(m_dc, bitmap, cellSize, columns, a.index));
        if (!cell) return;
        bitmap = cell.Get();
      }
      break;
    }
    default: return;
  }
  if (width <= 0 || height <= 0) return;

  const bool shadow = a.HasShadow();
  const int roomWidth = ClampToInt(int64_t{width} + (shadow ? std::abs(int64_t{m_shadowOffsetX}) : 0));
  const int roomHeight = ClampToInt(int64_t{height} + (shadow ? std::abs(int64_t{m_shadowOffsetY}) : 0));
  const int top = PlaceImage(roomHeight);
  if (m_measuring) {
    m_line.align = m_style.align;
  } else {
    const bool inLink = m_style.linkType != kHtmlLinkNone;
    if (inLink)
      AddHotArea(m_x, top, ClampToInt(int64_t{m_x} + roomWidth), ClampToInt(int64_t{top} + roomHeight));
    const int style = inLink && m_linkCounter == m_hoveredLink ? a.hotStyle : a.normalStyle;
    switch (kind) {
      case HtmlTagKind::Icon:
        CHtmlDrawManager::DrawIcon(m_dc, m_x, top, width, height, picture.GetIcon(), style, shadow, m_shadowOffsetX,
                                   m_shadowOffsetY, m_shadowBlurX, m_shadowBlurY, m_shadowColor);
        break;
      case HtmlTagKind::Png: DrawPng(m_dc, *picture.GetImage(), m_x, top, width, height); break;
      default:
        CHtmlDrawManager::DrawBitmap(m_dc, m_x, top, width, height, bitmap, a.useMask, a.maskColor, style, shadow,
                                     m_shadowOffsetX, m_shadowOffsetY, m_shadowBlurX, m_shadowBlurY, m_shadowColor);
        break;
    }
  }
  m_x = ClampToInt(int64_t{m_x} + roomWidth);
}
