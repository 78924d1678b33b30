// The records and constants of property sheets and their pages: what a caller fills
// in for PropertySheet and CreatePropertySheetPage, the PSM_ messages a sheet answers,
// the PSN_ notifications its pages receive and the PSWIZB_ wizard-button bits.
//
// Texts (titles, header titles, captions) are UTF-8 pointers or string resource ids
// (MAKEINTRESOURCE) of the record's hInstance; a sheet copies them when it takes a page.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/dialog.h"
#include "platform/user/message.h"
#include "platform/user/notify.h"

GK_DECLARE_HANDLE(HPROPSHEETPAGE);

struct PROPSHEETPAGEA;
using LPFNPSPCALLBACKA = UINT (*)(HWND hwnd, UINT message, PROPSHEETPAGEA* page);
using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM lParam);

// Page flags.
constexpr DWORD PSP_DEFAULT = 0x00000000;
constexpr DWORD PSP_DLGINDIRECT = 0x00000001;  // pResource instead of pszTemplate
constexpr DWORD PSP_USETITLE = 0x00000008;     // pszTitle instead of the template's caption
constexpr DWORD PSP_HASHELP = 0x00000020;      // the Help button is enabled on this page
constexpr DWORD PSP_USECALLBACK = 0x00000080;
constexpr DWORD PSP_HIDEHEADER = 0x00000800;   // a wizard page without the header band
constexpr DWORD PSP_USEHEADERTITLE = 0x00001000;
constexpr DWORD PSP_USEHEADERSUBTITLE = 0x00002000;

// What a page's callback is told.
constexpr UINT PSPCB_ADDREF = 0;   // the page was made
constexpr UINT PSPCB_RELEASE = 1;  // the page is going
constexpr UINT PSPCB_CREATE = 2;   // its window is about to be made; 0 refuses

struct PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCSTR pszTemplate;
    const gk::res::DialogTemplate* pResource;
  };
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  LPCSTR pszHeaderTitle;
  LPCSTR pszHeaderSubTitle;
};
using PROPSHEETPAGE = PROPSHEETPAGEA;
using LPPROPSHEETPAGEA = PROPSHEETPAGEA*;
using LPCPROPSHEETPAGEA = const PROPSHEETPAGEA*;

// Sheet flags.
constexpr DWORD PSH_DEFAULT = 0x00000000;
constexpr DWORD PSH_PROPTITLE = 0x00000001;   // "Свойства: " before the caption
constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;  // ppsp holds records, not handles
constexpr DWORD PSH_WIZARDHASFINISH = 0x00000010;
constexpr DWORD PSH_WIZARD = 0x00000020;
constexpr DWORD PSH_USEPSTARTPAGE = 0x00000040;  // pStartPage: the title of the first page
constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_USECALLBACK = 0x00000100;
constexpr DWORD PSH_HASHELP = 0x00000200;
constexpr DWORD PSH_MODELESS = 0x00000400;
constexpr DWORD PSH_WATERMARK = 0x00008000;
constexpr DWORD PSH_USEHBMWATERMARK = 0x00010000;
constexpr DWORD PSH_HEADER = 0x00080000;
constexpr DWORD PSH_USEHBMHEADER = 0x00100000;
constexpr DWORD PSH_WIZARD97 = 0x01000000;
constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

// What the sheet's callback is told.
constexpr UINT PSCB_INITIALIZED = 1;  // the sheet window stands (lParam 0)
constexpr UINT PSCB_PRECREATE = 2;    // lParam the sheet's gk::res::DialogTemplate*, to change its styles

struct PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  LPCSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEA ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  union {
    HBITMAP hbmWatermark;
    LPCSTR pszbmWatermark;
  };
  union {
    HBITMAP hbmHeader;
    LPCSTR pszbmHeader;
  };
};
using PROPSHEETHEADER = PROPSHEETHEADERA;
using LPCPROPSHEETHEADERA = const PROPSHEETHEADERA*;

// The sheet's buttons and its tab control.
constexpr int ID_APPLY_NOW = 0x3021;
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;
constexpr int IDHELP = 9;
constexpr int kSheetTabControlId = 0x3020;

// Messages to the sheet.
constexpr UINT PSM_SETCURSEL = WM_USER + 101;     // wParam index, lParam page (preferred); TRUE when shown
constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;    // wParam index, lParam page (preferred)
constexpr UINT PSM_ADDPAGE = WM_USER + 103;       // lParam page; TRUE when added
constexpr UINT PSM_CHANGED = WM_USER + 104;       // wParam the page window: Apply enabled
constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;     // wParam the page window
constexpr UINT PSM_APPLY = WM_USER + 110;         // TRUE when every page accepted
constexpr UINT PSM_SETTITLE = WM_USER + 111;      // wParam PSH_PROPTITLE or 0, lParam the text
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;  // lParam PSWIZB_ bits
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;   // wParam PSBTN_
constexpr UINT PSM_SETCURSELID = WM_USER + 114;   // lParam the page's template id
constexpr UINT PSM_SETFINISHTEXT = WM_USER + 115;  // lParam the text
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;  // lParam a MSG*
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;  // null once a modeless sheet ended
constexpr UINT PSM_SETHEADERTITLE = WM_USER + 125;   // wParam index, lParam the text
constexpr UINT PSM_SETHEADERSUBTITLE = WM_USER + 127;
constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;   // wParam the page window; -1 when not a page
constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;
constexpr UINT PSM_PAGETOINDEX = WM_USER + 131;   // lParam the page
constexpr UINT PSM_INDEXTOPAGE = WM_USER + 132;   // wParam index
constexpr UINT PSM_IDTOINDEX = WM_USER + 133;     // lParam the template id
constexpr UINT PSM_INDEXTOID = WM_USER + 134;
constexpr UINT PSM_GETRESULT = WM_USER + 135;     // a modeless sheet's result once it ended, else -1

// Wizard buttons.
constexpr DWORD PSWIZB_BACK = 0x00000001;
constexpr DWORD PSWIZB_NEXT = 0x00000002;
constexpr DWORD PSWIZB_FINISH = 0x00000004;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x00000008;

// PSM_PRESSBUTTON's buttons.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// Notifications to the pages (WM_NOTIFY from the sheet, idFrom 0). A page answers
// through DWLP_MSGRESULT:
//   PSN_SETACTIVE   0 shows the page, -1 passes it over, a template id shows that page
//   PSN_KILLACTIVE  TRUE keeps the page
//   PSN_WIZBACK, PSN_WIZNEXT  0 the neighbour, -1 stays, a template id that page
//   PSN_WIZFINISH   TRUE keeps the wizard open
//   PSN_APPLY       PSNRET_NOERROR, PSNRET_INVALID (the sheet stays open) or
//                   PSNRET_INVALID_NOCHANGEPAGE (and this page is shown)
//   PSN_QUERYCANCEL TRUE keeps the sheet open
constexpr UINT PSN_FIRST = 0u - 200u;
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;

constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;
constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

// PSN_APPLY's lParam is TRUE when OK closes the sheet, FALSE for Apply.
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};
