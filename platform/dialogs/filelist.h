// The painted list of the file dialogs: rows of cells under an optional header of
// columns, each row with a small picture (folder, file, picture, volume). One class
// serves the file list (names, sizes, dates; several rows may be selected), the places
// beside it, and the filter chooser (one row shown; a click, Alt+Down or F4 drops the
// whole list below it, where a click or Enter picks a row and Esc or a click outside
// closes it; Up and Down step through the rows directly).
//
// The owner sorts: a click on a column title tells it (kListHeaderClick), and it hands
// the rows back in the new order with the sort mark set. The keyboard: Up, Down, Home,
// End, Page Up, Page Down move the focus row (with Shift they extend the selection,
// with Ctrl they leave it), Space selects the focus row (Ctrl+Space toggles it),
// Ctrl+A selects all, Backspace asks the owner to go up; typed letters find the next
// row whose first cell starts with what was typed in the last second. The mouse: a
// click selects the row (Ctrl toggles, Shift extends), a double click activates it, the
// wheel scrolls. The owner hears WM_COMMAND (id, code) with the list as lParam.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/controls/typeahead.h"

namespace gk::dialogs {

constexpr char kFileListClass[] = "GkFileList";

// Notification codes (the high word of WM_COMMAND's wParam).
constexpr WORD kListSelChange = 1;
constexpr WORD kListActivate = 2;     // double click
constexpr WORD kListHeaderClick = 3;  // FileList::ClickedColumn says which
constexpr WORD kListGoUp = 4;         // Backspace

enum class RowPicture { kNone, kFolder, kFile, kPicture, kVolume, kHome };

struct ListColumn {
  std::string title;
  int width = 100;  // the last column takes what is left
  bool alignRight = false;
};

struct ListRow {
  std::vector<std::string> cells;
  RowPicture picture = RowPicture::kNone;
};

class FileList {
 public:
  static void Register();
  // The list behind a window of kFileListClass (null for any other window).
  static FileList* Of(HWND hwnd);

  void SetColumns(std::vector<ListColumn> columns, bool header);
  void SetMultiple(bool multiple) { multiple_ = multiple; }
  // One row shown with a drop mark and a list to drop.
  void SetChooser(bool chooser) { chooser_ = chooser; }
  // The chooser's dropped list (null while it is closed).
  HWND DroppedList() const { return dropped_; }
  // Replaces the rows: nothing is selected, the focus is on the first row.
  void SetRows(std::vector<ListRow> rows);
  void SetSortMark(int column, bool descending);

  int Count() const { return static_cast<int>(rows_.size()); }
  const ListRow& Row(int index) const { return rows_[static_cast<size_t>(index)]; }
  int FocusRow() const { return focus_; }
  std::vector<int> Selection() const;
  bool IsSelected(int row) const;
  // Selects `row` alone, makes it the focus row and scrolls it into view (-1: none).
  void SelectOnly(int row, bool notify);
  int ClickedColumn() const { return clickedColumn_; }
  // The screen rectangle of a row (empty when it is scrolled away).
  RECT RowRect(int row) const;
  int RowHeight() const;
  int HeaderHeight() const { return header_ ? RowHeight() + 4 : 0; }

  // For the window procedure.
  HWND self = nullptr;
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Paint();
  void Key(WPARAM vk);
  void Char(WPARAM ch);
  void Click(POINT at, WPARAM keys, bool dbl);
  void MoveFocus(int row, bool extend, bool keepSelection);
  void EnsureVisible(int row);
  void UpdateScroll();
  void Scroll(int rows);
  int PageRows() const;
  int RowAt(POINT at) const;
  void Notify(WORD code);
  void Repaint();
  void Drop();
  void CloseDrop();
  void Pick(int row);
  bool DroppedKey(WPARAM vk);

  std::vector<ListColumn> columns_;
  std::vector<ListRow> rows_;
  std::vector<bool> selected_;
  bool header_ = false;
  bool multiple_ = false;
  bool chooser_ = false;
  int focus_ = -1;
  int anchor_ = -1;
  int top_ = 0;
  int sortColumn_ = -1;
  bool sortDown_ = false;
  int clickedColumn_ = -1;
  HWND dropped_ = nullptr;    // a chooser's open list
  HWND dropOwner_ = nullptr;  // a dropped list's chooser
  HFONT font_ = nullptr;
  gk::controls::TypeAhead typed_;
};

// "12 КБ": byte counts as the lists show them.
std::string FormatFileSize(unsigned long long bytes);

}  // namespace gk::dialogs
