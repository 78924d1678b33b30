// Property sheets: pages made from dialog templates, shown one at a time in a dialog
// of the dialog class, either under a tab control with OK, Cancel and Apply (a tabbed
// sheet) or as a wizard with Back, Next, Finish and Cancel (PSH_WIZARD; PSH_WIZARD97
// adds the header band with the page's header title and subtitle, and an optional
// header bitmap, above every page without PSP_HIDEHEADER). The records and constants
// are in platform/controls/propsheetdefs.h.
//
// Pages are child dialogs (DS_CONTROL, so keyboard navigation runs through them) made
// when they are first shown, hidden while another one is; every page gets the size of
// the largest template (the page area), unless it sets its own size while it is
// initialised, which the sheet then keeps. The page's dialog procedure receives WM_INITDIALOG with lParam
// pointing at the sheet's copy of its PROPSHEETPAGEA record.
//
// Activation, in this order: PSN_KILLACTIVE to the page shown (TRUE keeps it), then
// PSN_SETACTIVE to the new one before it is shown (-1 passes it over in the direction
// of travel, a template id shows that page instead). Wizard buttons send PSN_WIZBACK or
// PSN_WIZNEXT first, PSN_WIZFINISH alone; OK sends PSN_KILLACTIVE and then PSN_APPLY
// to every page made so far; Cancel sends PSN_QUERYCANCEL to the page shown and then
// PSN_RESET to every page made. A click on a hidden or disabled button does nothing.
//
// A sheet whose template ends up with WS_CHILD (PSCB_PRECREATE may set it) is a child
// sheet: a control parent inside its parent dialog, its buttons hidden, the tab control
// and pages laid out by the parent (TCM_ADJUSTRECT gives the page area). A page shown
// later takes the tab control's display area.
//
// PropertySheetA: a modal sheet runs its own loop (the owner disabled meanwhile) and
// answers 1 after OK or Finish, 0 after Cancel, -1 when it could not be made; a
// modeless one (PSH_MODELESS) answers its window, and the caller hands its messages to
// PSM_ISDIALOGMESSAGE and destroys it once PSM_GETCURRENTPAGEHWND answers null.
// The sheet destroys every page it holds (PSM_REMOVEPAGE destroys that one).
#pragma once

#include "platform/controls/propsheetdefs.h"

// Copies the record (texts and an indirect template included); null when the template
// cannot be found or the record is too short.
HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page);
inline HPROPSHEETPAGE CreatePropertySheetPage(LPCPROPSHEETPAGEA page) { return CreatePropertySheetPageA(page); }
// For a page no sheet took (a sheet destroys its own); FALSE for an unknown handle.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);

INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header);
inline INT_PTR PropertySheet(LPCPROPSHEETHEADERA header) { return PropertySheetA(header); }
