// The program's main window: a resizable modal dialog with the main picture list as a
// grid of thumbnails, a live preview of the focus picture with the current settings
// applied, the option sheet of the batch commands and the picture commands.
//
// Start-up. OnInitDialog puts the thumbnail view, the preview and the option sheet in
// place of their placeholders and sets timer 18; its first tick runs the start-up
// wizard, applies the stored working mode (also when the wizard was cancelled) and
// opens what the wizard chose: a folder, files, the last-opened list or nothing.
//
// Preview. A change of the thumbnail selection (and anything that selects a first
// picture) starts timer 17, whose tick builds a preview job of LoadCommand and the
// current batch list for the focus picture and starts it; a change of any parameter
// and a switch of working mode build it at once. The job runner tells the dialog when
// the job ran through (WM_GK_JOB_FINISHED); the dialog then copies the job's picture,
// under the job's lock, into the picture the preview shows.
//
// Every way out of the dialog (the close box, Alt+F4, the system menu, Esc, Enter)
// first stops the job runner and the thumbnail loader and takes the picture out of
// the preview, so no worker outlives the window and the image library's tables.
//
// Interface thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "app/MainOptionSheet.h"
#include "batch/batchjob.h"
#include "batch/changenotifier.h"
#include "batch/imagefilelist.h"
#include "batch/sharedpointer.h"
#include "batch/windowhooks.h"
#include "controls/HoverButton.h"
#include "controls/ZoomImageView.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/dialog.h"
#include "platform/afx/listctrls.h"
#include "platform/afx/menu.h"
#include "platform/resources/resourceloaders.h"

class CThumbnailView;

// The windows of other parts of the program that the main window runs, installed by
// them at start-up. Until the start-up wizard is installed the start-up counts as
// cancelled (the stored working mode applies, nothing opens).
struct CMainDialogParts {
  // Runs the start-up wizard modally: true when it ended with Cancel.
  bool (*runStartupWizard)(CWnd* parent) = nullptr;
};
// Installs `parts` and answers the previous ones.
CMainDialogParts SetMainDialogParts(const CMainDialogParts& parts);

class CMainDialog : public CDialog, public CZoomListener, public CChangeListener, public CImageListObserver {
 public:
  static constexpr UINT IDD = 102;

  // Control and command ids.
  static constexpr int kThumbnailsId = 1000;
  static constexpr int kPreviewId = 1015;
  static constexpr int kOptionSheetId = 1009;
  static constexpr int kMinimumSizeId = 1011;
  static constexpr int kAddFolderId = 1010;
  static constexpr int kAddFilesId = 1002;
  static constexpr int kRemoveFolderId = 1013;
  static constexpr int kRemoveSelectedId = 1014;
  static constexpr int kRemoveAllId = 32772;
  static constexpr int kRotateLeftId = 1016;
  static constexpr int kRotateRightId = 1018;
  static constexpr int kMoveUpId = 1244;
  static constexpr int kMoveDownId = 1246;
  static constexpr int kStyleId = 1051;
  static constexpr int kSaveStyleId = 1049;
  static constexpr int kDeleteStyleId = 1048;
  static constexpr int kHelpId = 1086;
  static constexpr int kWebSiteId = 1262;
  static constexpr int kZoomOutId = 1047;
  static constexpr int kZoomInId = 1042;
  static constexpr int kZoomId = 1188;
  static constexpr int kSaveAsId = 1136;
  static constexpr int kMailId = 1171;
  static constexpr int kBatchWizardId = 1001;
  static constexpr int kGalleryWizardId = 1166;
  static constexpr int kResultSizeId = 1125;
  static constexpr int kStatusId = 1250;

  // System-menu items.
  static constexpr UINT kAboutCommand = 16;
  static constexpr UINT kGalleryModeCommand = 32;
  static constexpr UINT kBatchModeCommand = 48;

  // Timers.
  static constexpr UINT_PTR kPreviewTimer = 17;
  static constexpr UINT kPreviewDelayMs = 50;
  static constexpr UINT_PTR kStartupTimer = 18;
  static constexpr UINT kStartupDelayMs = 200;

  // Resources.
  static constexpr UINT kMenuId = 238;
  static constexpr UINT kAcceleratorsId = 166;
  static constexpr UINT kIconId = 128;
  static constexpr UINT kCaptionString = 1146;
  static constexpr UINT kResultSizeString = 1147;
  static constexpr UINT kSaveAsFailedString = 1149;  // format: the file's path

  explicit CMainDialog(CWnd* parent = nullptr);
  ~CMainDialog() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // After every message of the modal loop: the command-state update of every direct
  // child (those without an update handler keep their state).
  BOOL ContinueModal() override;

  // Deferred: timer 17 (0, or -1 when it cannot be set); else the preview is built at
  // once (its result).
  int StartPreviewTimer(bool deferred);
  // Selects the first picture when nothing is selected and the list holds pictures.
  void EnsureSelection();
  // Adds a folder's pictures to the main list, the view being the list's notify window.
  void AddFolderImages(const char* folder, bool includeSubFolders, bool startLoader);
  void SetGalleryMode();
  void SetBatchMode();
  bool IsGalleryMode() const { return m_galleryMode; }

  CThumbnailView* GetThumbnailView() const { return m_pThumbnails; }
  CPreviewWnd* GetPreviewWnd() const { return m_pPreview; }
  CMainOptionSheet& GetOptionSheet() { return *m_sheet; }

  // Writes the preview picture to `path` in the format of the save dialog's filter
  // `filterIndex` (1 JPEG, 2 BMP, 3 PNG, 4 TIFF), asking for the JPEG options first.
  // At once, on this thread, so no preview rebuild can drop it. 0; -1 nothing to save
  // or the options dialog was cancelled; else the writer's error (reported to the user).
  int SaveAsPicture(const char* path, int filterIndex);

  // CZoomListener, CChangeListener, CImageListObserver.
  void OnZoomChanged(double newZoom, double oldZoom) override;
  int OnChanged() override { return OnSettingsChanged(); }
  void OnFolderScanStarted(CImageFileList* list, const char* folder) override;
  void OnFolderRemoved(CImageFileList* list, const char* folder) override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  // The preview build (timer 17, or id 0 when called directly); timer 18 the start-up.
  afx_msg void OnAddFolder();
  afx_msg void OnAddFiles();
  afx_msg void OnRemoveFolder();
  afx_msg void OnRemoveSelected();
  afx_msg void OnRemoveAll();
  afx_msg void OnRotateLeft();
  afx_msg void OnRotateRight();
  afx_msg void OnMoveUp();
  afx_msg void OnMoveDown();
  // The mail of the selected pictures: one goes as its previewed result
  // (SendPictureByMail), more through the mail-prepare dialog.
  afx_msg void OnSendMail();
  // The batch wizard over the main list (RunBatchWizard), when it holds pictures.
  afx_msg void OnBatchWizard();
  // The zoom (MainDialogZoom.cpp).
  afx_msg void OnZoomIn();
  afx_msg void OnZoomOut();
  afx_msg void OnZoomSelChange();
  afx_msg void OnZoomDropDown();
  afx_msg void OnZoomKillFocus();
  afx_msg void OnZoomEditChange();
  // Styles (MainDialogStyles.cpp).
  afx_msg void OnSaveStyle();
  afx_msg void OnLoadStyle();
  afx_msg LRESULT OnStyleChosen(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDeleteStyle();
  // Save as (MainDialogSaveAs.cpp).
  afx_msg void OnSaveAs();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  afx_msg LRESULT OnImageListChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPreviewReady(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnThumbnailSelChange(WPARAM wParam, LPARAM lParam);
  int OnSettingsChanged();
  afx_msg void OnUpdateBatchWizard(CCmdUI* ui);
  afx_msg void OnUpdateHasPictures(CCmdUI* ui);
  afx_msg void OnUpdateHasSelection(CCmdUI* ui);
  afx_msg void OnUpdateSaveAs(CCmdUI* ui);
  afx_msg void OnUpdateRemoveSelected(CCmdUI* ui);

  // Help, the web site, mail, the menus and the wizards (MainDialogCommands.cpp).
  afx_msg void OnHelpContents();
  afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  afx_msg void OnWebSite();
  afx_msg void OnGallery();
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg LRESULT OnMenuChar(UINT character, UINT flags, CMenu* menu);
  DECLARE_MESSAGE_MAP()

  // Turns the flat menus on for the dialog and registers the pictures beside their
  // items (from OnInitDialog); OnDestroy forgets the pictures again.
  void InstallMenus();
  void UninstallMenus();
  // What every popup gets when it opens, after the system-menu items are in place:
  // the items' command states, the default handling, then the flat drawing.
  void InitMenuItems(CMenu* popup, UINT index, BOOL sysMenu);
  // The help context of the window with the focus: the template of the innermost
  // dialog (an option page, or this dialog) holding it; 0 on the help button itself
  // or when the focus is elsewhere.
  UINT FocusHelpContext() const;
  // Opens the help page of `context` (the contents for 0).
  void ShowHelp(UINT context);

  // The status line under the grid, rewritten when the picture count, the selected
  // count or the focus changed.
  void UpdateStatusLine(int count, int selected, int focus);
  int SelectedCount() const;

  int BuildPreview();
  // The client size and the controls' rectangles the layout moves them from.
  void RecordLayout();
  // Makes the option sheet as much taller as its tab rows past the first take (the
  // window grows when it is too small for that) and lays the controls out again.
  void FitSheetToTabRows();
  // The stored window placement, never smaller than the dialog's own size, maximised
  // when it was, and brought into the work area when it no longer lies in it.
  void RestorePlacement();
  // Stores whether the window is maximised and, when it is neither maximised nor
  // minimised, its rectangle.
  void StorePlacement();
  // Turns every selected picture by `angle` (90 or 270) degrees clockwise: its stored
  // rotation and its thumbnail.
  void RotateSelection(int angle);
  // The lowest and highest selected index; false without a selection.
  bool SelectionBounds(int* lowest, int* highest) const;
  // The folder picker of adding and removing folders, from the stored settings.
  bool BrowseFolder(CString* folder, bool* includeSubFolders);
  void RunStartup();
  // What every way out does before the dialog ends.
  void ShutDownWork();
  // Takes the picture out of the preview and frees it.
  void ClearPreviewPicture();
  void SetResultSizeText(const CString& text);
  void ReadSavedFlatten();
  void ApplyFlatten(COLORREF colour, bool transparent, bool persist);

  // Clears the style button's caption on any change of a parameter.
  class CStyleNameListener : public CChangeListener {
   public:
    explicit CStyleNameListener(CMainDialog* owner) : m_owner(owner) {}
    int OnChanged() override;

   private:
    CMainDialog* m_owner;
  };
  CStyleNameListener m_styleNameListener{this};

  // The engine's questions for the main window.
  class Hooks : public CWindowHooks {
   public:
    explicit Hooks(CMainDialog* owner) : m_owner(owner) {}
    bool HasThumbnailView() override;
    bool IsSelected(int index) override;
    void RecalcLayout(const RECT& area) override;
    void EnsureSelection() override { m_owner->EnsureSelection(); }
    CRasterImage* GetPreviewImage() override;
    HWND GetMainWindow() override { return m_owner->m_hWnd; }
    int AskPresetName(CString& fileName) override;

   private:
    CMainDialog* m_owner;
  };

  // The picture buttons in the order they are set up, with their "PNGImage" pictures.
  static constexpr int kPictureButtonCount = 14;
  struct PictureButton {
    int id;
    UINT picture;
  };
  static const PictureButton kPictureButtons[kPictureButtonCount];

  CMenu m_contextMenu;
  std::map<UINT, UINT> m_commandPictures;  // command id -> "PNGImage" resource
  CThumbnailView* m_pThumbnails = nullptr;  // deleted with its window
  std::unique_ptr<CMainOptionSheet> m_sheet;
  CPngButton m_buttons[kPictureButtonCount];
  CDropDownButton m_styleButton;
  CComboBox m_zoomBox;
  CPreviewWnd* m_pPreview = nullptr;  // deleted with its window
  bool m_zoomTyping = false;
  bool m_galleryMode = false;
  COLORREF m_savedBackground = 0xFFFFFF;
  bool m_savedTransparent = false;
  HICON m_hSmallIcon = nullptr;
  UINT_PTR m_previewTimer = 0;
  int m_layoutWidth = 0;
  int m_layoutHeight = 0;
  int m_sheetRowsExtra = 0;  // what the option sheet has grown by for its tab rows
  std::map<int, CRect> m_layout;
  CSharedPointer<CBatchJob> m_previewJob;
  CRasterImage* m_previewJobPicture = nullptr;  // the job's picture, lent to it
  bool m_trackPlacement = false;
  HACCEL m_accelerators = nullptr;
  bool m_shutDown = false;
  // The last (count, selected, focus) the status line shows.
  int m_statusCount = -1;
  int m_statusSelected = -1;
  int m_statusFocus = -1;
  bool m_statusWaitsForSize = false;  // the line shows a size of 0 x 0
  std::map<UINT, CRasterImage> m_menuPictures;  // the command-picture map's pictures, loaded
  std::vector<UINT> m_menuPictureIds;           // every command given a menu picture
  Hooks m_hooks{this};
  CWindowHooks* m_previousHooks = nullptr;
};
