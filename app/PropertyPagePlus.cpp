#include "app/PropertyPagePlus.h"

#include "imaging/draw/ZoomedDrawing.h"
#include "imaging/filters/BlendModes.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/afx/dc.h"
#include "platform/afx/gdiobj.h"

IMPLEMENT_DYNCREATE(CPropertyPagePlus, CPropertyPageEx)

CPropertyPagePlus::CPropertyPagePlus() : CPropertyPageEx(static_cast<UINT>(-1), 0, 0, 0) {}

CPropertyPagePlus::CPropertyPagePlus(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId)
    : CPropertyPageEx(templateId, captionId, headerTitleId, headerSubTitleId) {}

CPropertyPagePlus::~CPropertyPagePlus() { m_headerPicture.Clear(); }

int CPropertyPagePlus::GetHeaderPictureID() { return 0; }

BOOL CPropertyPagePlus::OnInitDialog() {
  CPropertyPageEx::OnInitDialog();
  const int pictureId = GetHeaderPictureID();
  CWnd* control = GetDlgItem(kHeaderPictureControlId);
  if (pictureId == 0 || control == nullptr) return TRUE;

  LoadPngResource(&m_headerPicture, static_cast<UINT>(pictureId));
  if (!::IsWindow(m_hWnd) || !m_headerPicture.IsValid()) return TRUE;
  const int width = m_headerPicture.GetWidth();
  const int height = m_headerPicture.GetHeight();
  control->MoveWindow(kHeaderPictureMargin, kHeaderPictureMargin, width, height, FALSE);
  // The control only marks the place; its own frame would be drawn over the picture.
  control->ShowWindow(SW_HIDE);

  // The page's client area becomes as high as the picture plus the margin.
  CRect window;
  GetWindowRect(&window);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
  CRect client;
  GetClientRect(&client);
  window.bottom = window.top + height + kHeaderPictureMargin + (window.Height() - client.Height());
  MoveWindow(&window, FALSE);
  return TRUE;
}

void CPropertyPagePlus::PaintHeaderPicture() {
  // Without a picture the page is painted as any dialog: a paint handler that took
  // no paint context would be asked to paint again and again.
  if (!m_headerPicture.IsValid()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  CRect place;
  if (CWnd* control = GetDlgItem(kHeaderPictureControlId)) {
    control->GetWindowRect(&place);
    ScreenToClient(&place);
  }
  if (place.Width() <= 0 || place.Height() <= 0) return;

  // A bitmap of the place filled with the button face, the picture blended onto it,
  // copied into the page.
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  if (!bitmap.CreateCompatibleBitmap(&dc, place.Width(), place.Height())) return;
  CBitmap* previous = memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, place.Width(), place.Height(), ::GetSysColor(COLOR_BTNFACE));
  DrawImageBlended(memory.m_hDC, static_cast<HBITMAP>(bitmap.m_hObject), m_headerPicture, 255, kBlendNormal, 0, 0, 0,
                   0);
  dc.BitBlt(place.left, place.top, place.Width(), place.Height(), &memory, 0, 0, SRCCOPY);
  memory.SelectObject(previous);
}
