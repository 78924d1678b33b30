// The part and state numbers of the visual-styles classes (OpenThemeData class names
// in the comments). Every part listed here is drawn by DrawThemeBackground.
#pragma once

// "BUTTON"
constexpr int BP_PUSHBUTTON = 1;
constexpr int BP_RADIOBUTTON = 2;
constexpr int BP_CHECKBOX = 3;
constexpr int BP_GROUPBOX = 4;
// State numbers mean something only together with their part: 2 is hot for a push button but
// disabled for a group box.
constexpr int PBS_NORMAL = 1;
constexpr int PBS_HOT = 2;
constexpr int PBS_PRESSED = 3;
constexpr int PBS_DISABLED = 4;
// Defaulted lies above disabled, so test for PBS_DISABLED by equality; a test with >= would take a
// default button for a disabled one.
constexpr int PBS_DEFAULTED = 5;
// Two runs of four in the same order, so checked is unchecked plus 4: hot 2 becomes 6.
constexpr int RBS_UNCHECKEDNORMAL = 1;
constexpr int RBS_UNCHECKEDHOT = 2;
constexpr int RBS_UNCHECKEDPRESSED = 3;
constexpr int RBS_UNCHECKEDDISABLED = 4;
constexpr int RBS_CHECKEDNORMAL = 5;
constexpr int RBS_CHECKEDHOT = 6;
constexpr int RBS_CHECKEDPRESSED = 7;
constexpr int RBS_CHECKEDDISABLED = 8;
// The first eight values equal those of the radio button, and the mixed run adds 8: mixed pressed
// is 8 + 3 = 11. Code that computes states this way depends on the order within each run.
constexpr int CBS_UNCHECKEDNORMAL = 1;
constexpr int CBS_UNCHECKEDHOT = 2;
constexpr int CBS_UNCHECKEDPRESSED = 3;
constexpr int CBS_UNCHECKEDDISABLED = 4;
constexpr int CBS_CHECKEDNORMAL = 5;
constexpr int CBS_CHECKEDHOT = 6;
constexpr int CBS_CHECKEDPRESSED = 7;
constexpr int CBS_CHECKEDDISABLED = 8;
constexpr int CBS_MIXEDNORMAL = 9;
constexpr int CBS_MIXEDHOT = 10;
constexpr int CBS_MIXEDPRESSED = 11;
constexpr int CBS_MIXEDDISABLED = 12;
constexpr int GBS_NORMAL = 1;
constexpr int GBS_DISABLED = 2;

// "EDIT"
constexpr int EP_EDITTEXT = 1;
constexpr int ETS_NORMAL = 1;
constexpr int ETS_HOT = 2;
constexpr int ETS_SELECTED = 3;
// Focused and read-only follow disabled here, so the highest number is not the disabled state.
constexpr int ETS_DISABLED = 4;
constexpr int ETS_FOCUSED = 5;
constexpr int ETS_READONLY = 6;

// "COMBOBOX": the drop-down button and the field's border.
constexpr int CP_DROPDOWNBUTTON = 1;
// Part numbers may have gaps: 2 and 3 have no name here, so don't loop from the first part to the
// last.
constexpr int CP_BORDER = 4;
constexpr int CBXS_NORMAL = 1;
constexpr int CBXS_HOT = 2;
constexpr int CBXS_PRESSED = 3;
constexpr int CBXS_DISABLED = 4;
constexpr int CBB_NORMAL = 1;
constexpr int CBB_HOT = 2;
// The border's 3 is focused while the button's 3 is pressed; a state computed for one part can't
// be passed on to the other unchanged.
constexpr int CBB_FOCUSED = 3;
constexpr int CBB_DISABLED = 4;

// "SCROLLBAR"
constexpr int SBP_ARROWBTN = 1;
constexpr int SBP_THUMBBTNHORZ = 2;
constexpr int SBP_THUMBBTNVERT = 3;
// The vertical track parts are the horizontal ones plus 2: 4 and 5 become 6 and 7.
constexpr int SBP_LOWERTRACKHORZ = 4;
constexpr int SBP_UPPERTRACKHORZ = 5;
constexpr int SBP_LOWERTRACKVERT = 6;
constexpr int SBP_UPPERTRACKVERT = 7;
constexpr int SBP_SIZEBOX = 10;
// Arrow buttons: four states (normal, hot, pressed, disabled) per direction.
constexpr int ABS_UPNORMAL = 1;
constexpr int ABS_UPHOT = 2;
constexpr int ABS_UPPRESSED = 3;
constexpr int ABS_UPDISABLED = 4;
// Each direction starts 4 higher: up 0, down 4, left 8, right 12, plus 1 to 4 for the state. Left
// pressed is 8 + 3 = 11; backwards, (11 - 1) / 4 = 2 gives the direction and (11 - 1) % 4 = 2 the
// state, both counted from 0.
constexpr int ABS_DOWNNORMAL = 5;
constexpr int ABS_DOWNHOT = 6;
constexpr int ABS_DOWNPRESSED = 7;
constexpr int ABS_DOWNDISABLED = 8;
constexpr int ABS_LEFTNORMAL = 9;
constexpr int ABS_LEFTHOT = 10;
constexpr int ABS_LEFTPRESSED = 11;
constexpr int ABS_LEFTDISABLED = 12;
constexpr int ABS_RIGHTNORMAL = 13;
constexpr int ABS_RIGHTHOT = 14;
constexpr int ABS_RIGHTPRESSED = 15;
constexpr int ABS_RIGHTDISABLED = 16;
constexpr int SCRBS_NORMAL = 1;
constexpr int SCRBS_HOT = 2;
constexpr int SCRBS_PRESSED = 3;
constexpr int SCRBS_DISABLED = 4;
constexpr int SZB_RIGHTALIGN = 1;

// "SPIN"
constexpr int SPNP_UP = 1;
constexpr int SPNP_DOWN = 2;
constexpr int SPNP_UPHORZ = 3;
constexpr int SPNP_DOWNHORZ = 4;
// The states of all four parts: 1 normal, 2 hot, 3 pressed, 4 disabled.
constexpr int UPS_NORMAL = 1;
constexpr int UPS_HOT = 2;
constexpr int UPS_PRESSED = 3;
constexpr int UPS_DISABLED = 4;
// Kept equal to the UPS_ values, so one computed state serves both buttons of a pair.
constexpr int DNS_NORMAL = 1;
constexpr int DNS_HOT = 2;
constexpr int DNS_PRESSED = 3;
constexpr int DNS_DISABLED = 4;

// "TRACKBAR"
constexpr int TKP_TRACK = 1;
constexpr int TKP_TRACKVERT = 2;
// The three thumb shapes come first for a horizontal bar (3 to 5) and then for a vertical one (6
// to 8).
constexpr int TKP_THUMB = 3;
constexpr int TKP_THUMBBOTTOM = 4;
constexpr int TKP_THUMBTOP = 5;
constexpr int TKP_THUMBVERT = 6;
constexpr int TKP_THUMBLEFT = 7;
constexpr int TKP_THUMBRIGHT = 8;
constexpr int TKP_TICS = 9;
constexpr int TKP_TICSVERT = 10;
constexpr int TRS_NORMAL = 1;
constexpr int TUS_NORMAL = 1;
constexpr int TUS_HOT = 2;
constexpr int TUS_PRESSED = 3;
constexpr int TUS_FOCUSED = 4;
// Disabled is 5 here because 4 is focused; the 4 that means disabled for buttons would give a
// focused thumb.
constexpr int TUS_DISABLED = 5;
constexpr int TSS_NORMAL = 1;

// "PROGRESS"
constexpr int PP_BAR = 1;
// In each pair the vertical part is the horizontal one plus 1: chunk 3 becomes 4.
constexpr int PP_BARVERT = 2;
constexpr int PP_CHUNK = 3;
constexpr int PP_CHUNKVERT = 4;
constexpr int PP_FILL = 5;
constexpr int PP_FILLVERT = 6;
constexpr int PBBS_NORMAL = 1;
constexpr int PBFS_NORMAL = 1;

// "TAB"
constexpr int TABP_TABITEM = 1;
// The numbers jump from 1 to 9, so a table indexed by part needs room for the gap.
constexpr int TABP_PANE = 9;
constexpr int TABP_BODY = 10;
constexpr int TIS_NORMAL = 1;
constexpr int TIS_HOT = 2;
constexpr int TIS_SELECTED = 3;
constexpr int TIS_DISABLED = 4;
// Focused lies above disabled, as with the edit field, so compare for equality.
constexpr int TIS_FOCUSED = 5;

// "TOOLTIP"
constexpr int TTP_STANDARD = 1;
constexpr int TTSS_NORMAL = 1;

// "MENU"
constexpr int MENU_BARBACKGROUND = 7;
constexpr int MENU_BARITEM = 8;
constexpr int MENU_POPUPBACKGROUND = 9;
constexpr int MENU_POPUPBORDERS = 10;
constexpr int MENU_POPUPCHECK = 11;
constexpr int MENU_POPUPCHECKBACKGROUND = 12;
constexpr int MENU_POPUPGUTTER = 13;
constexpr int MENU_POPUPITEM = 14;
constexpr int MENU_POPUPSEPARATOR = 15;
constexpr int MENU_POPUPSUBMENU = 16;
// States of the menu bar's background; despite the prefix they are not MessageBox flags.
constexpr int MB_ACTIVE = 1;
constexpr int MB_INACTIVE = 2;
constexpr int MBI_NORMAL = 1;
constexpr int MBI_HOT = 2;
constexpr int MBI_PUSHED = 3;
constexpr int MBI_DISABLED = 4;
constexpr int MPI_NORMAL = 1;
constexpr int MPI_HOT = 2;
// A popup item has no pushed state, so disabled is 3 here but 4 for a bar item. Passing
// MBI_DISABLED to a popup item would mean MPI_DISABLEDHOT.
constexpr int MPI_DISABLED = 3;
constexpr int MPI_DISABLEDHOT = 4;
constexpr int MC_CHECKMARKNORMAL = 1;
constexpr int MC_CHECKMARKDISABLED = 2;
// Bullets follow the check marks by 2, and disabled is normal plus 1: a disabled bullet is 1 + 2 +
// 1 = 4.
constexpr int MC_BULLETNORMAL = 3;
constexpr int MC_BULLETDISABLED = 4;
constexpr int MCB_NORMAL = 1;
constexpr int MCB_DISABLED = 2;
constexpr int MSM_NORMAL = 1;
constexpr int MSM_DISABLED = 2;

// "WINDOW": caption, frame sides and caption buttons.
constexpr int WP_CAPTION = 1;
constexpr int WP_SMALLCAPTION = 2;
constexpr int WP_FRAMELEFT = 7;
constexpr int WP_FRAMERIGHT = 8;
constexpr int WP_FRAMEBOTTOM = 9;
// The caption buttons are not numbered in sequence, so the part has to be chosen by name and not
// by counting up from the first.
constexpr int WP_SYSBUTTON = 13;
constexpr int WP_MINBUTTON = 15;
constexpr int WP_MAXBUTTON = 17;
constexpr int WP_CLOSEBUTTON = 18;
constexpr int WP_RESTOREBUTTON = 21;
constexpr int WP_HELPBUTTON = 23;
constexpr int CS_ACTIVE = 1;
constexpr int CS_INACTIVE = 2;
constexpr int CS_DISABLED = 3;
// Frames have only active and inactive; CS_DISABLED (3) has no counterpart here, so a caption
// state can't always be reused for the frame.
constexpr int FS_ACTIVE = 1;
constexpr int FS_INACTIVE = 2;
// The states of every caption button.
constexpr int WBS_NORMAL = 1;
constexpr int WBS_HOT = 2;
constexpr int WBS_PUSHED = 3;
constexpr int WBS_DISABLED = 4;
