// The in-memory forms of the structured resources: dialog templates, menu templates
// and accelerator tables, and the byte format they are compiled into.
//
// res/rescomp builds these structures from the resource script and writes them with
// the Write* functions below; the program finds the bytes as RT_DIALOG, RT_MENU and
// RT_ACCELERATOR resources and reads them back with the Read* functions (or with
// the loaders of platform/resources/resources.h). The byte format is our own: every
// field little-endian, every text a 32-bit byte count followed by UTF-8 bytes; a
// version word leads so that stale data is refused rather than misread. Readers check
// every count and length against the bytes they were given.
//
// Dialog template, as the dialog manager reads it:
//   DialogTemplate      the dialog: style and extended style (WS_*, DS_* bits), the
//                       rectangle in dialog units (x, y, cx, cy), caption, window class
//                       (empty: the dialog class), menu (none, a number or a name), the
//                       font (point size 0: no FONT statement; DS_SETFONT is in style
//                       when the script gave one), help id, and the controls in
//                       script order (= z-order and tab order).
//   DialogItem          one control: window class as written in the script or implied
//                       by its short form ("Button", "Edit", "Static", "ListBox",
//                       "ScrollBar", "ComboBox", or any registered class such as
//                       "msctls_trackbar32"), text (UTF-8), or a resource number as
//                       text (ICON controls: the icon id), id (-1 for none, the
//                       script's IDC_STATIC), style (WS_CHILD | WS_VISIBLE already
//                       merged in as the short forms imply), extended style, rectangle
//                       in dialog units and help id.
//
// Menu template: MenuTemplate holds the top-level items; a MenuItemTemplate with
// `popup` set holds its own items. Type and state use the MFT_* and MFS_* bits.
//
// Accelerator table: a list of ACCEL entries (fVirt: FVIRTKEY, FSHIFT, FCONTROL, FALT;
// key: a virtual-key code with FVIRTKEY, else the character; cmd: the command id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Menu item types and states.
constexpr unsigned MFT_STRING = 0x00000000;
constexpr unsigned MFT_MENUBARBREAK = 0x00000020;
constexpr unsigned MFT_MENUBREAK = 0x00000040;
constexpr unsigned MFT_OWNERDRAW = 0x00000100;
constexpr unsigned MFT_RADIOCHECK = 0x00000200;
constexpr unsigned MFT_SEPARATOR = 0x00000800;
constexpr unsigned MFT_RIGHTORDER = 0x00002000;
constexpr unsigned MFT_RIGHTJUSTIFY = 0x00004000;
constexpr unsigned MFS_GRAYED = 0x00000003;
constexpr unsigned MFS_DISABLED = MFS_GRAYED;
constexpr unsigned MFS_CHECKED = 0x00000008;
constexpr unsigned MFS_HILITE = 0x00000080;
constexpr unsigned MFS_DEFAULT = 0x00001000;

namespace gk::res {

// A resource reference that is either a number or a name (a menu or class named in a
// dialog template). `name` empty and `id` 0 means none.
struct ResourceRef {
  unsigned id = 0;
  std::string name;

  bool Empty() const { return id == 0 && name.empty(); }
  bool operator==(const ResourceRef&) const = default;
};

struct DialogItem {
  std::string className;
  std::string text;
  unsigned textResource = 0;  // non-zero: the text names this resource (ICON controls)
  int id = -1;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t helpId = 0;

  bool operator==(const DialogItem&) const = default;
};

struct DialogTemplate {
  bool extended = false;  // written as DIALOGEX
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  ResourceRef menu;
  std::string className;
  uint16_t pointSize = 0;  // 0: no font given
  uint16_t weight = 0;
  bool italic = false;
  uint8_t charset = 0;
  std::string faceName;
  uint32_t helpId = 0;
  std::vector<DialogItem> items;

  bool operator==(const DialogTemplate&) const = default;
};

struct MenuItemTemplate {
  unsigned type = MFT_STRING;
  unsigned state = 0;
  unsigned id = 0;
  std::string text;  // UTF-8; "\t" separates the accelerator text
  uint32_t helpId = 0;
  bool popup = false;
  std::vector<MenuItemTemplate> items;  // the popup's items

  bool operator==(const MenuItemTemplate&) const = default;
};

struct MenuTemplate {
  bool extended = false;  // written as MENUEX
  uint32_t helpId = 0;
  std::vector<MenuItemTemplate> items;

  bool operator==(const MenuTemplate&) const = default;
};

}  // namespace gk::res

// Accelerator flags and entries.
constexpr unsigned char FVIRTKEY = 0x01;
constexpr unsigned char FNOINVERT = 0x02;
constexpr unsigned char FSHIFT = 0x04;
constexpr unsigned char FCONTROL = 0x08;
constexpr unsigned char FALT = 0x10;

struct ACCEL {
  unsigned char fVirt;
  unsigned short key;
  unsigned short cmd;

  bool operator==(const ACCEL&) const = default;
};

namespace gk::res {

// The limits the readers hold data to (counts of controls, items, nesting depth).
constexpr size_t kMaxDialogItems = 4096;
constexpr size_t kMaxMenuItems = 4096;
constexpr size_t kMaxMenuDepth = 16;
constexpr size_t kMaxAccelerators = 4096;

std::string WriteDialogTemplate(const DialogTemplate& dialog);
std::string WriteMenuTemplate(const MenuTemplate& menu);
std::string WriteAcceleratorTable(const std::vector<ACCEL>& table);

// False (and `out` unspecified) when the bytes are not a well-formed template.
bool ReadDialogTemplate(const void* data, size_t size, DialogTemplate* out);
bool ReadMenuTemplate(const void* data, size_t size, MenuTemplate* out);
bool ReadAcceleratorTable(const void* data, size_t size, std::vector<ACCEL>* out);

}  // namespace gk::res
