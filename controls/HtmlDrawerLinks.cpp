// Links of the HTML drawer: the hot areas of the drawing pass, the link cursor, the
// hover notice and opening a link.
//
// The hovered link takes effect at the next layout (a:hover and the hot picture
// style); the drawer never repaints by itself.
#include "controls/HtmlDrawer.h"
#include "controls/UrlOpener.h"
#include "platform/base/rect.h"
#include "platform/gdi/icons.h"
#include "platform/user/cursor.h"
#include "platform/user/message.h"
#include "platform/user/resimages.h"
#include "platform/user/windowpos.h"

int CHtmlDrawer::HitTestHotArea(POINT point) const {
  for (size_t i = 0; i < m_hotAreas.size(); ++i)
    if (PtInRect(&m_hotAreas[i].rect, point)) return static_cast<int>(i);
  return -1;
}

bool CHtmlDrawer::OnLinkCursor(POINT point) {
  const int index = HitTestHotArea(point);
  if (index < 0) {
    if (m_hoveredLink != -2) {
      m_hoveredLink = -2;
      NotifyHover(-2);
    }
    return false;
  }
  const HtmlHotArea& area = m_hotAreas[static_cast<size_t>(index)];
  if (area.linkNumber != m_hoveredLink) {
    m_hoveredLink = area.linkNumber;
    NotifyHover(m_hoveredLink);
  }
  if (area.target.IsEmpty() || m_linkCursor == nullptr) return false;
  SetCursor(m_linkCursor);
  return true;
}

void CHtmlDrawer::OnLinkClick(POINT point) {
  const int index = HitTestHotArea(point);
  if (index >= 0) ActivateHotArea(index);
}

void CHtmlDrawer::ActivateHotArea(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_hotAreas.size()) return;
  // A copy: opening or notifying may lay the text out again.
  const HtmlHotArea area = m_hotAreas[static_cast<size_t>(index)];
  if (area.target.IsEmpty()) return;
  if (area.linkType == kHtmlLinkHref) {
    OpenLink(area.target);
  } else if (area.linkType == kHtmlLinkMessage) {
    NotifyMessageLink(area.target);
  }
}

void CHtmlDrawer::OpenLink(const CString& target) {
  LoadLinkCursor();
  // The program's one link opener: "mailto:" to the mail program, other targets to the
  // default browser, each as one argument.
  static CUrlOpener opener;
  opener.Open(target, TRUE);
}

void CHtmlDrawer::NotifyHover(int number) {
  if (m_hoverNotify.window == nullptr || m_hoverNotify.message == 0) return;
  SendMessage(m_hoverNotify.window, m_hoverNotify.message, static_cast<WPARAM>(static_cast<INT_PTR>(number)),
              m_hoverNotify.parameter);
}

void CHtmlDrawer::NotifyMessageLink(const CString& target) {
  if (m_messageLinkNotify.window == nullptr || m_messageLinkNotify.message == 0) return;
  SendMessage(m_messageLinkNotify.window, m_messageLinkNotify.message,
              reinterpret_cast<WPARAM>(static_cast<LPCSTR>(target)), m_messageLinkNotify.parameter);
}

void CHtmlDrawer::SetLinkCursor(HCURSOR cursor) {
  if (cursor == nullptr) {
    LoadLinkCursor();
    return;
  }
  if (m_linkCursor != nullptr && m_linkCursor != cursor) {
    if (GetCursor() == m_linkCursor) SetCursor(cursor);
    DestroyCursor(m_linkCursor);
  }
  m_linkCursor = cursor;
}

// The system's hand cursor, copied, so that the drawer owns what it destroys. A link
// cursor on the screen is replaced there before it goes.
void CHtmlDrawer::LoadLinkCursor() {
  HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
  HCURSOR fresh = hand != nullptr ? CopyIcon(hand) : nullptr;
  if (m_linkCursor != nullptr) {
    if (GetCursor() == m_linkCursor) SetCursor(fresh);
    DestroyCursor(m_linkCursor);
  }
  m_linkCursor = fresh;
}
