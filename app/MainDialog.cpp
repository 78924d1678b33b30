/*
 * Runs the program's main window: it builds the child views, keeps the picture list and preview up
 * to date, carries out the buttons and menu commands, and lays the window out when its size
 * changes. A change of selection, rotation, setting or mode leads through StartPreviewTimer to
 * BuildPreview, which starts one reusable job for the focus picture; the job's finish message
 * brings OnPreviewReady, which copies the result into the preview view. OnInitDialog registers the
 * dialog with the model, the list and the hooks, and OnDestroy takes these registrations back.
 * ShutDownWork has to run before the windows go, because a job or the thumbnail loader may still
 * be working for them. Button states and the status line are refreshed from ContinueModal rather
 * than by the commands themselves.
 */
#include "app/MainDialog.h"

#include "app/AboutDialog.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/BatchWizard.h"
#include "app/MailPrepareDialog.h"
#include "app/MainOptionPages.h"
#include "app/SendFilesByMail.h"
#include "batch/applicationmodel.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/jobrunner.h"
#include "batch/progressrelay.h"
#include "batch/settings.h"
#include "controls/HoverHelp.h"
#include "controls/ThumbnailPopup.h"
#include "controls/ThumbnailView.h"
#include "controls/FolderBrowser.h"
#include "platform/afx/errorresult.h"
#include "platform/afx/filedialog.h"
#include "platform/afx/winapp.h"
#include "platform/gdi/icons.h"
#include "platform/user/accel.h"
#include "platform/user/resimages.h"
#include "platform/user/screen.h"

namespace {

// The numbers of these two messages are obtained at run time from the view classes, so they are
// variables that the message map refers to, not case constants.
const UINT kSelChangeMessage = CThumbnailView::SelChangeMessage();
const UINT kEndPopupMessage = CThumbnailPopup::EndPopupMessage();

// Replaceable pieces of the dialog, set through SetMainDialogParts. An empty runStartupWizard is
// allowed: RunStartup then behaves as if the wizard had been cancelled.
CMainDialogParts g_parts;

constexpr const char* kAddFolderTitle = "Добавление изображений";
// Characters for the whole answer of the file dialog: the folder plus every chosen name, one after
// the other. It is both the buffer's size and the limit told to the dialog, so the two must stay
// equal.
constexpr DWORD kAddFilesBufferSize = 32768;

// The text of a string resource ("" when there is none).
CString StringResource(UINT id) {
  // A failed load leaves an empty text instead of an error, so callers can use the result directly
  // in a caption or a format.
  CString text;
  if (!text.LoadString(id)) text.Empty();
  return text;
}

CParameterList& AppSettings() { return GetApplicationModel().GetApplicationSettings(); }

// Reads a number from the application settings. A missing parameter gives 0, which callers treat
// as an ordinary value: for the start image mode, 0 means reopening the last list.
int SettingInt(int index) {
  int value = 0;
  if (CGenericParameter* p = AppSettings().GetParameter(index)) p->GetInt(value);
  return value;
}

// A command's current list: the store's, else (LoadCommand keeps none there) the
// command's own.
CParameterList CurrentList(CApplicationModel& model, const char* name) {
  // The list is returned by value because callers go on to edit it: BuildPreview puts in a file
  // name and an angle, RotateSelection an angle. With neither a stored list nor a command the
  // result is an empty list, whose GetParameter answers are tested for null.
  if (const CParameterList* list = model.GetParameterStore().Find(name)) return *list;
  if (GenericCommand* command = model.FindCommand(name)) return command->GetParameters();
  return CParameterList();
}

}  // namespace

// Hands back the parts that were in force, so a caller can put them back with a second call.
CMainDialogParts SetMainDialogParts(const CMainDialogParts& parts) {
  const CMainDialogParts previous = g_parts;
  g_parts = parts;
  return previous;
}

// Pairs a button's control id with the resource number of its picture. OnInitDialog walks this
// table and m_buttons with the same index, so the number of rows and kPictureButtonCount belong
// together.
const CMainDialog::PictureButton CMainDialog::kPictureButtons[kPictureButtonCount] = {
    {kSaveStyleId, 153}, {kRotateLeftId, 154}, {kRotateRightId, 155}, {kDeleteStyleId, 157}, {kHelpId, 158},
    {kWebSiteId, 225},   {kZoomInId, 159},     {kZoomOutId, 160},     {kSaveAsId, 183},      {kMailId, 236},
    {kMoveUpId, 221},    {kMoveDownId, 222},   {kBatchWizardId, 234}, {kGalleryWizardId, 235}};

// The update entries take effect through ContinueModal, which offers each child window to this
// map. A control without an entry here keeps whatever state other code gave it.
BEGIN_MESSAGE_MAP(CMainDialog, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_TIMER()
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_WM_MOVE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_INITMENUPOPUP()
  ON_MESSAGE(WM_THUMBNAIL_LOADED, OnImageListChanged)
  ON_MESSAGE(WM_GK_JOB_FINISHED, OnPreviewReady)
  ON_REGISTERED_MESSAGE(kSelChangeMessage, OnThumbnailSelChange)
  ON_COMMAND(kAddFolderId, OnAddFolder)
  ON_COMMAND(kAddFilesId, OnAddFiles)
  ON_COMMAND(kRemoveFolderId, OnRemoveFolder)
  ON_COMMAND(kRemoveSelectedId, OnRemoveSelected)
  ON_COMMAND(kRemoveAllId, OnRemoveAll)
  ON_COMMAND(kRotateLeftId, OnRotateLeft)
  ON_COMMAND(kRotateRightId, OnRotateRight)
  ON_COMMAND(kMoveUpId, OnMoveUp)
  ON_COMMAND(kMoveDownId, OnMoveDown)
  ON_COMMAND(kMailId, OnSendMail)
  ON_COMMAND(kBatchWizardId, OnBatchWizard)
  ON_COMMAND(kZoomInId, OnZoomIn)
  ON_COMMAND(kZoomOutId, OnZoomOut)
  ON_CBN_SELCHANGE(kZoomId, OnZoomSelChange)
  ON_CBN_DROPDOWN(kZoomId, OnZoomDropDown)
  ON_CBN_KILLFOCUS(kZoomId, OnZoomKillFocus)
  ON_CBN_EDITCHANGE(kZoomId, OnZoomEditChange)
  ON_COMMAND(kSaveStyleId, OnSaveStyle)
  ON_COMMAND(kStyleId, OnLoadStyle)
  ON_COMMAND(kDeleteStyleId, OnDeleteStyle)
  ON_REGISTERED_MESSAGE(kEndPopupMessage, OnStyleChosen)
  ON_COMMAND(kSaveAsId, OnSaveAs)
  ON_UPDATE_COMMAND_UI(kBatchWizardId, OnUpdateBatchWizard)
  ON_UPDATE_COMMAND_UI(kGalleryWizardId, OnUpdateHasPictures)
  ON_UPDATE_COMMAND_UI(kRemoveAllId, OnUpdateHasPictures)
  ON_UPDATE_COMMAND_UI(kRotateLeftId, OnUpdateHasSelection)
  ON_UPDATE_COMMAND_UI(kRotateRightId, OnUpdateHasSelection)
  ON_UPDATE_COMMAND_UI(kSaveAsId, OnUpdateSaveAs)
  ON_UPDATE_COMMAND_UI(kRemoveSelectedId, OnUpdateRemoveSelected)
  ON_COMMAND(kHelpId, OnHelpContents)
  ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
  ON_COMMAND(kWebSiteId, OnWebSite)
  ON_COMMAND(kGalleryWizardId, OnGallery)
  ON_WM_MEASUREITEM()
  ON_WM_DRAWITEM()
  ON_WM_MENUCHAR()
END_MESSAGE_MAP()

CMainDialog::CMainDialog(CWnd* parent) : CDialog(IDD, parent), m_sheet(std::make_unique<CMainOptionPages>()) {
  // The option pages read their settings from the model: it is made here at the latest.
  GetApplicationModel();
  // Loaded at 16 x 16 for the title bar; OnPaint and OnQueryDragIcon use the same handle for the
  // minimised window.
  m_hSmallIcon = static_cast<HICON>(
      ::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(kIconId), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  m_accelerators = ::LoadAccelerators(AfxGetInstanceHandle(), MAKEINTRESOURCE(kAcceleratorsId));

  // One job serves every preview: BuildPreview refills its stores and starts it again. It holds a
  // single item, which is why BuildPreview can address item 0 without a check.
  m_previewJob = CSharedPointer<CBatchJob>(new CBatchJob);
  // The dialog owns this picture and the job merely points to it. The destructor therefore
  // detaches it from the job before deciding whether to delete it.
  m_previewJobPicture = new CRasterImage;
  m_previewJob->SetPicture(m_previewJobPicture);
  m_previewJob->SetKeepSnapshots(true);
  // Counterpart of the lock taken in OnPreviewReady: while a run holds it, the result cannot be
  // copied half written.
  m_previewJob->SetLockWhileRunning(true);
  // The item lends the job's picture, so the result stays where OnPreviewReady looks.
  m_previewJob->AddItem(CBatchItem(m_previewJobPicture));

  m_commandPictures[kRemoveAllId] = 239;
}

CMainDialog::~CMainDialog() {
  // Does nothing if closing the window has done this already; it matters for a dialog object that
  // goes away by another path. The worker has to be stopped before its picture is released below.
  ShutDownWork();
  // The job is held by a shared pointer and may outlive this object, so it must not keep a pointer
  // to a picture that is about to be deleted.
  m_previewJob->SetPicture(nullptr);
  // A worker that would not stop may still write into the picture: it is then kept.
  if (GetApplicationModel().GetJobRunner().GetStragglerCount() == 0) delete m_previewJobPicture;
  m_previewJobPicture = nullptr;
}

void CMainDialog::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

// The order of the steps matters: the child views come first, then the layout is recorded from
// them, then the stored placement is applied, and last the tracking of moves and the start-up
// timer are switched on.
BOOL CMainDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CApplicationModel& model = GetApplicationModel();
  CImageFileList& list = model.GetImageList();
  list.SetObserver(this);
  // The hooks in force before are kept so that OnDestroy can reinstall them.
  m_previousHooks = InstallWindowHooks(&m_hooks);
  // The finish message of the preview job goes to this window, where the message map passes it to
  // OnPreviewReady.
  m_previewJob->SetNotifyWindow(m_hWnd);

  SetWindowText(StringResource(kCaptionString));

  AppendAboutItem(this);

  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(AfxGetApp()->LoadIcon(kIconId)));

  // The list starts with "Fit", followed by the preset factors in the order of kZoomPresets,
  // written by the same formatter the zoom view provides.
  if (m_zoomBox.SubclassDlgItem(kZoomId, this)) {
    m_zoomBox.AddString("Fit");
    for (double factor : CZoomImageView::kZoomPresets) m_zoomBox.AddString(CZoomImageView::FormatZoomPercent(factor));
  }

  m_sheet->CreateFromDlgItem(this, kOptionSheetId);

  // The template holds a placeholder that marks place and size; the real thumbnail view takes over
  // its rectangle, its control id and its position among the siblings.
  if (CWnd* placeholder = GetDlgItem(kThumbnailsId)) {
    CRect rect;
    placeholder->GetWindowRect(&rect);
    ScreenToClient(&rect);
    // Has to be read before the placeholder is destroyed. The tab order of a dialog follows the
    // order of its child windows, so the new view is put behind the same neighbour; with no
    // neighbour it goes to the top.
    HWND before = ::GetWindow(placeholder->GetSafeHwnd(), GW_HWNDPREV);
    placeholder->DestroyWindow();
    auto* view = static_cast<CThumbnailView*>(RUNTIME_CLASS(CThumbnailView)->CreateObject());
    // If the object or its window cannot be made, m_pThumbnails stays null and the dialog runs
    // without the grid. This is why the other methods test the pointer before using it.
    if (view != nullptr &&
        view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, this, kThumbnailsId)) {
      ::SetWindowPos(view->GetSafeHwnd(), before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      m_pThumbnails = view;
      view->ShowWindow(SW_SHOW);
      view->OnInitialUpdate();
    } else {
      delete view;
    }
  }

  m_pPreview = CPreviewWnd::CreateFromDlgItem(this, kPreviewId);
  if (m_pPreview != nullptr) {
    m_pPreview->m_pZoomListener = this;
    m_pPreview->m_bCenter = true;
    m_pPreview->ShowWindow(SW_SHOW);
    m_pPreview->OnInitialUpdate();
  }

  if (m_contextMenu.LoadMenu(kMenuId) && m_pThumbnails != nullptr) m_pThumbnails->SetContextMenu(&m_contextMenu);

  m_styleButton.SubclassDlgItem(kStyleId, this);

  // The list reports loaded thumbnails straight to the view, and the view draws its items from the
  // list as its provider.
  if (m_pThumbnails != nullptr) {
    list.SetNotifyWindow(m_pThumbnails->m_hWnd);
    m_pThumbnails->SetProvider(&list);
  }

  for (int i = 0; i < kPictureButtonCount; ++i) {
    // A control missing from the template is skipped, and its slot in m_buttons stays unattached.
    if (!m_buttons[i].SubclassDlgItem(kPictureButtons[i].id, this)) continue;
    m_buttons[i].LoadImage(kPictureButtons[i].picture).GetCode();  // a failure leaves a plain button
    m_buttons[i].SetAutoSize(true);
  }

  m_styleButton.SetWindowText("");
  if (CWnd* w = GetDlgItem(kDeleteStyleId)) w->EnableWindow(FALSE);

  // Must come before RestorePlacement: the rectangles recorded here, at the template's size, are
  // the base for OnSize, which lays nothing out while the record is empty. It must also follow the
  // creation of the views, whose windows it measures.
  RecordLayout();
  RestorePlacement();

  CHoverHelp::Instance().Install();
  InstallMenus();

  // Progress of the preview job is shown by the preview view itself. ShutDownWork takes this
  // pointer back before the view goes.
  if (m_pPreview != nullptr) m_previewJob->SetSink(m_pPreview);

  model.GetParameterStore().AddListener(this);
  model.GetParameterStore().AddListener(&m_styleNameListener);

  // Set this late so that the sizes and moves during set-up do not overwrite the stored placement.
  m_trackPlacement = true;
  // The wizard and the first list are put off to a timer, so that this method can return and the
  // window can appear first.
  SetTimer(kStartupTimer, kStartupDelayMs, nullptr);

  // There is no result to save, mail or keep as a style yet; OnPreviewReady enables the three
  // controls.
  for (int id : {kSaveAsId, kMailId, kStyleId}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  }
  return TRUE;
}

// --- start-up --------------------------------------------------------------------------

void CMainDialog::RunStartup() {
  // The timer would repeat, and the wizard's own message loop could deliver it again, so it is
  // stopped before the wizard runs.
  KillTimer(kStartupTimer);
  // The wizard's answer true means cancelled. Without a wizard the right side is not evaluated and
  // the start counts as cancelled too.
  const bool cancelled = g_parts.runStartupWizard == nullptr || g_parts.runStartupWizard(this);
  // Must precede the mode switch: SetBatchMode writes the saved background and transparency back,
  // so they have to hold the user's values by then.
  ReadSavedFlatten();

  // Mode 2 is the gallery and mode 1 the batch; with another value the controls stay as the
  // template made them.
  const int mode = SettingInt(app_settings::kExecutionMode);
  if (mode == 2) {
    SetGalleryMode();
  } else if (mode == 1) {
    SetBatchMode();
  }
  FitSheetToTabRows();

  // Value 3 stands for a start that opens nothing, since no branch below handles it. Otherwise 1
  // asks for a folder, 2 for files and 0 reopens the last list.
  const int open = cancelled ? 3 : SettingInt(app_settings::kStartImageMode);
  if (open == 1) {
    OnAddFolder();
  } else if (open == 2) {
    OnAddFiles();
  } else if (open == 0) {
    CApplicationModel& model = GetApplicationModel();
    const CString path = model.GetLastListPath();
    // A list file that no longer exists is passed over silently; the message below is for a file
    // that is there but cannot be read.
    if (!CApplicationModel::FileExists(path)) return;
    bool failed = false;
    // Loading can fail by a non-zero code or by an exception; both lead to the same single
    // message.
    try {
      failed = model.LoadImageList(path).GetCode() != 0;
    } catch (const CMException&) {
      failed = true;
    }
    if (failed) MessageBox("Error reading the last opened file list", nullptr, MB_OK);
  }
}

// --- preview ---------------------------------------------------------------------------

int CMainDialog::StartPreviewTimer(bool deferred) {
  // Without delay the result is BuildPreview's own. With delay, setting the same timer again
  // restarts its countdown, so a quick run of selection changes ends in one preview. Here 0 means
  // the timer runs and -1 that it could not be set.
  if (!deferred) return BuildPreview();
  m_previewTimer = SetTimer(kPreviewTimer, kPreviewDelayMs, nullptr);
  return m_previewTimer != 0 ? 0 : -1;
}

void CMainDialog::OnTimer(UINT_PTR id) {
  if (id == kStartupTimer) {
    RunStartup();
    return;
  }
  // Every timer other than the start-up one is taken as the preview delay having run out.
  BuildPreview();
}

// Starts the preview job for the focus picture and returns 0, or returns -1 when there is nothing
// to start. The result is not ready on return: it arrives later in OnPreviewReady.
int CMainDialog::BuildPreview() {
  // Makes the repeating timer fire once, and also drops a waiting delayed build when a direct call
  // overtakes it, which would otherwise build the same preview twice.
  if (m_previewTimer != 0) {
    KillTimer(m_previewTimer);
    m_previewTimer = 0;
  }
  if (m_pThumbnails == nullptr || m_shutDown) return -1;
  // The picture on view no longer matches the settings, so saving and styles are blocked until
  // OnPreviewReady. The mail button is left to OnUpdateRemoveSelected, which turns it off while a
  // job runs.
  for (int id : {kSaveAsId, kStyleId}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  }

  CApplicationModel& model = GetApplicationModel();
  CImageFileList& list = model.GetImageList();
  const int focus = m_pThumbnails->GetFocusItem();
  // The focus index may be -1 or lie beyond the list after pictures were removed; both cases lead
  // to the empty preview at the end.
  if (focus >= 0 && focus < list.GetCount()) {
    const CPipeline pipeline = model.GetPreviewPipeline();
    // The job's store is refreshed from the model at each start, so the run uses the settings as
    // they stand now.
    m_previewJob->GetStore() = model.GetParameterStore();

    // What differs per picture, its path and its rotation, goes into the item's own store. The
    // model's load and rotate settings are not touched by looking at a picture.
    CParameterStore itemStore;
    itemStore["LoadCommand"] = CurrentList(model, "LoadCommand");
    itemStore["RotateCommand"] = CurrentList(model, "RotateCommand");
    if (CGenericParameter* p = itemStore["LoadCommand"].GetParameter(LoadCommand::kLoadFileName)) {
      p->SetString(list.GetPath(focus));
    }
    if (CGenericParameter* p = itemStore["RotateCommand"].GetParameter(RotateCommand::kRotationAngle)) {
      p->SetInt(list.GetRotation(focus));
    }
    m_previewJob->GetItems()[0].GetStore() = itemStore;
    model.GetJobRunner().Start(m_previewJob, pipeline, false);
    return 0;
  }

  // With no focus picture the old preview would be misleading: it is removed, and the size label
  // falls back to its caption without numbers.
  ClearPreviewPicture();
  SetResultSizeText(StringResource(kResultSizeString));
  return -1;
}

// Copies the finished result out of the job into a picture of the view's own. The copy lets the
// next run overwrite the job's picture while the view goes on painting.
LRESULT CMainDialog::OnPreviewReady(WPARAM, LPARAM) {
  if (m_pPreview == nullptr || m_shutDown) return 0;
  // The picture object the view had is used again; a new one is made for the first result or after
  // ClearPreviewPicture. The dialog is responsible for freeing it.
  CRasterImage* shown = m_pPreview->GetImage();
  if (shown == nullptr) shown = new CRasterImage;
  // The view keeps drawing the old pixels until it is handed the picture again.
  m_pPreview->SetImage(nullptr);
  shown->Clear();
  {
    // Held for the copy alone: the block ends before the view is given the picture, so repainting
    // does not keep the worker waiting.
    CSingleLock lock(m_previewJob->GetLock(), TRUE);
    const CRasterImage* result = m_previewJob->GetPicture();
    // Three steps must succeed: a valid result, a target of the same kind, and the copy of the
    // pixels. If the copy fails, the partly filled picture is cleared and the view gets an empty
    // one.
    if (result != nullptr && result->IsValid() && shown->CreateLike(*result, ACCESS_READ_WRITE).GetCode() == 0 &&
        CopyImagePixels(*shown, *result).GetCode() != 0) {
      shown->Clear();
    }
  }
  m_pPreview->SetImage(shown);
  CString text;
  // The caption is followed by the size: a result 800 wide and 600 high adds "800x600".
  text.Format("%s %dx%d", static_cast<LPCTSTR>(StringResource(kResultSizeString)), shown->GetWidth(),
              shown->GetHeight());
  SetResultSizeText(text);
  for (int id : {kSaveAsId, kMailId, kStyleId}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(TRUE);
  }
  return 0;
}

void CMainDialog::ClearPreviewPicture() {
  if (m_pPreview == nullptr) return;
  // The pointer is fetched first, the view is detached next and the picture is deleted last, so
  // the view is not left holding freed memory. Deleting null, when nothing was shown, has no
  // effect.
  CRasterImage* shown = m_pPreview->GetImage();
  m_pPreview->SetImage(nullptr);
  delete shown;
}

void CMainDialog::SetResultSizeText(const CString& text) { SetDlgItemText(kResultSizeId, text); }

// Answers the parameter store, at which the dialog is registered as a listener. A changed setting
// rebuilds the preview at once, without the delay used for selection changes.
int CMainDialog::OnSettingsChanged() {
  StartPreviewTimer(false);
  return 0;
}

LRESULT CMainDialog::OnThumbnailSelChange(WPARAM wParam, LPARAM) {
  // The view sends itself (its object) as wParam.
  if (m_pThumbnails != nullptr && wParam == reinterpret_cast<WPARAM>(m_pThumbnails)) StartPreviewTimer(true);
  return 0;
}

// --- the picture list ------------------------------------------------------------------

void CMainDialog::EnsureSelection() {
  // Leaves an existing selection alone. It is called after pictures were added, so that a list
  // which has just been filled shows a preview without a click.
  if (m_pThumbnails == nullptr || m_pThumbnails->HasSelection()) return;
  if (GetApplicationModel().GetImageList().GetCount() <= 0) return;
  // Taken before the selection changes, because UpdateSelection needs the earlier focus and
  // SelectItem may move it.
  const int oldFocus = m_pThumbnails->GetFocusItem();
  m_pThumbnails->SelectItem(0);
  m_pThumbnails->UpdateSelection(false, false, false, oldFocus);
  StartPreviewTimer(true);
}

void CMainDialog::AddFolderImages(const char* folder, bool includeSubFolders, bool startLoader) {
  CImageFileList& list = GetApplicationModel().GetImageList();
  if (m_pThumbnails != nullptr) list.SetNotifyWindow(m_pThumbnails->m_hWnd);
  list.AddFolder(folder, includeSubFolders, startLoader);
  if (m_pThumbnails != nullptr) m_pThumbnails->RecalcLayout();
}

// Shared by adding and removing. It starts from the stored folder and subfolder choice but writes
// neither back; OnAddFolder stores them itself, and OnRemoveFolder leaves them as they were. On
// false the caller must not use the outputs: the folder may already hold the stored path.
bool CMainDialog::BrowseFolder(CString* folder, bool* includeSubFolders) {
  CParameterList& settings = AppSettings();
  bool recursive = false;
  if (CGenericParameter* p = settings.GetParameter(app_settings::kLastOpenedDirectory)) p->GetString(*folder);
  if (CGenericParameter* p = settings.GetParameter(app_settings::kAddDirectoryRecursive)) p->GetBool(recursive);
  CFolderBrowser browser;
  browser.SetIncludeSubfolders(recursive ? TRUE : FALSE);
  if (!browser.Browse(this, *folder, kAddFolderTitle, CFolderBrowser::kModeSubfolders)) return false;
  *includeSubFolders = browser.GetIncludeSubfolders() != FALSE;
  return true;
}

void CMainDialog::OnAddFolder() {
  CString folder;
  bool include = false;
  if (!BrowseFolder(&folder, &include)) return;
  {
    CWaitCursor wait;
    AddFolderImages(folder, include, true);
  }
  // Stored after the folder was accepted, so a cancelled dialog does not change where the next one
  // starts.
  CParameterList& settings = AppSettings();
  if (CGenericParameter* p = settings.GetParameter(app_settings::kLastOpenedDirectory)) p->SetString(folder);
  if (CGenericParameter* p = settings.GetParameter(app_settings::kAddDirectoryRecursive)) p->SetBool(include, true);
  EnsureSelection();
}

void CMainDialog::OnRemoveFolder() {
  CString folder;
  bool include = false;
  if (!BrowseFolder(&folder, &include)) return;
  bool removed = false;
  {
    CWaitCursor wait;
    removed = GetApplicationModel().GetImageList().RemoveFolder(folder, include);
  }
  if (!removed || m_pThumbnails == nullptr) return;
  // The selection is kept by index, and removing pictures moves the later ones down. Left
  // standing, it would mark different pictures from those the user chose.
  m_pThumbnails->ClearSelection();
  m_pThumbnails->RecalcLayout();
  m_pThumbnails->Invalidate();
  m_pThumbnails->UpdateWindow();
  StartPreviewTimer(true);
}

void CMainDialog::OnRemoveSelected() {
  if (m_pThumbnails != nullptr) m_pThumbnails->DeleteSelection();
}

void CMainDialog::OnRemoveAll() {
  if (m_pThumbnails == nullptr) return;
  m_pThumbnails->DeleteAll();
  m_pThumbnails->DeleteSelection();
}

// A quarter turn to the left is written as 270 so that the angle stays within 0 to 359; it equals
// -90.
void CMainDialog::OnRotateLeft() { RotateSelection(270); }

void CMainDialog::OnRotateRight() { RotateSelection(90); }

// Turns each selected picture by the angle: the entry's rotation is added up, and a thumbnail that
// is already there is turned in place. The picture files themselves are not written.
void CMainDialog::RotateSelection(int angle) {
  if (m_pThumbnails == nullptr) return;
  CApplicationModel& model = GetApplicationModel();
  CImageFileList& list = model.GetImageList();
  GenericCommand* rotate = model.FindCommand("RotateCommand");
  if (rotate == nullptr) return;
  const CPipeline pipeline{rotate};
  CParameterStore turn;
  turn["RotateCommand"] = CurrentList(model, "RotateCommand");
  // This is the turn alone, not the entry's total: the thumbnail already shows the earlier turns,
  // so applying the total would count them twice.
  if (CGenericParameter* p = turn["RotateCommand"].GetParameter(RotateCommand::kRotationAngle)) p->SetInt(angle);
  const int count = list.GetCount();
  for (int i = 0; i < count; ++i) {
    if (!m_pThumbnails->IsSelected(i)) continue;
    // The loader writes thumbnails under the list's lock: the turn holds it too.
    list.Lock();
    if (CImageFileEntry* entry = list.GetEntry(i)) {
      // Brings the sum into 0 to 359. From 270 another left turn gives 540 and so 180; adding 360
      // before the second remainder also covers a negative sum, such as -90, which becomes 270.
      entry->m_rotation = ((entry->m_rotation + angle) % 360 + 360) % 360;
      if (entry->m_thumbnail.IsValid()) {
        CRunNowRecord record;
        record.picture = &entry->m_thumbnail;
        CJobRunner::RunNow(record, pipeline, turn, model.GetParameterStore());
        // The run may replace the record's picture with a new object. Its pixels are then moved
        // into the entry and the empty shell is deleted; if the pointer is unchanged, the
        // thumbnail was turned where it lies and must not be deleted.
        if (record.picture != nullptr && record.picture != &entry->m_thumbnail) {
          entry->m_thumbnail.MoveFrom(*record.picture);
          delete record.picture;
        }
      }
    }
    // Released before the redraw, so the lock is held for one picture at a time and the loader can
    // go on in between.
    list.Unlock();
    m_pThumbnails->RedrawItem(i);
  }
  StartPreviewTimer(true);
}

bool CMainDialog::SelectionBounds(int* lowest, int* highest) const {
  if (m_pThumbnails == nullptr || !m_pThumbnails->HasSelection()) return false;
  const int count = GetApplicationModel().GetImageList().GetCount();
  *lowest = -1;
  *highest = -1;
  // One pass finds both ends: with 2, 3 and 5 selected, lowest becomes 2 and highest 5. The
  // selection may have gaps.
  for (int i = 0; i < count; ++i) {
    if (!m_pThumbnails->IsSelected(i)) continue;
    if (*lowest < 0) *lowest = i;
    *highest = i;
  }
  // Still false if the view reports a selection but none of it lies within the list.
  return *lowest >= 0;
}

void CMainDialog::OnMoveUp() {
  int lowest = 0, highest = 0;
  if (!SelectionBounds(&lowest, &highest)) return;
  // The target is the place in front of the picture just above the selection. A selection that
  // reaches the top stays where it is.
  if (lowest > 0) m_pThumbnails->MoveSelection(lowest - 1);
}

void CMainDialog::OnMoveDown() {
  int lowest = 0, highest = 0;
  if (!SelectionBounds(&lowest, &highest)) return;
  // The target is a place to insert before, counted with the moved pictures still in the list.
  // With highest at 2, picture 3 has to be passed, so the place is 4. If highest is next to last,
  // the target equals the count, which is the end of the list.
  if (highest < GetApplicationModel().GetImageList().GetCount() - 1) m_pThumbnails->MoveSelection(highest + 2);
}

void CMainDialog::OnAddFiles() {
  static const char kFilter[] =
      "All Image Files|*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.tif;*.tiff;*.gif;|(*.JPG,*.JPEG) JPEG - JFIF "
      "Compliant|*.jpg;*.jpeg|(*.GIF) GIF Files|*.gif|(*.BMP) Windows or OS/2 Bitmap|*.bmp;*.dib|(*.PNG) Portable "
      "Network Graphics|*.png|(*.TIF,*.TIFF) Tagged Image File Format|*.tif;*.tiff|All Files|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr,
                     OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER |
                         OFN_ENABLESIZING,
                     kFilter, this);
  // Replaces the dialog's own name buffer and must live until the names have been read below.
  // Filled with zeros, it offers no preset name and ends any list of names properly.
  std::string buffer(kAddFilesBufferSize, '\0');
  dialog.m_ofn.lpstrFile = buffer.data();
  dialog.m_ofn.nMaxFile = kAddFilesBufferSize;
  CParameterList& settings = AppSettings();
  CString start;
  if (CGenericParameter* p = settings.GetParameter(app_settings::kLastOpenedFileDirectory)) p->GetString(start);
  if (!start.IsEmpty()) dialog.m_ofn.lpstrInitialDir = start;
  if (dialog.DoModal() != IDOK) return;

  // The first string is the one file's path, or the folder of several names.
  const char* first = buffer.c_str();
  if (*first == '\0') return;
  // Tells the two layouts apart by where the first file name begins. "C:/pics/a.jpg" has length 13
  // and offset 8, so it is one file. For several files the folder "C:/pics" ends after 7
  // characters and the names start at 8, beyond that first string.
  const bool one = dialog.m_ofn.nFileOffset < std::strlen(first);
  std::string folder = one ? std::string(first, dialog.m_ofn.nFileOffset) : std::string(first);
  // The folder the user was in: where the next dialog starts.
  if (CGenericParameter* p = settings.GetParameter(app_settings::kLastOpenedFileDirectory)) {
    // A separate copy is trimmed, since the folder itself is still needed for the paths. "/pics/"
    // is stored as "/pics", while a lone "/" is kept as the root.
    std::string stored = folder;
    while (stored.size() > 1 && stored.back() == '/') stored.pop_back();
    p->SetString(stored.c_str());
  }
  CImageFileList& list = GetApplicationModel().GetImageList();
  if (m_pThumbnails != nullptr) list.SetNotifyWindow(m_pThumbnails->m_hWnd);
  if (one) {
    // The second argument points into the path at its file name, which becomes the name of the
    // entry.
    list.AddFile(first, first + dialog.m_ofn.nFileOffset);
  } else {
    // Skips the folder and its closing zero to reach the first name. The loop below goes from name
    // to name in the same way and stops at the empty string that ends the list.
    const char* name = first + std::strlen(first) + 1;
    if (*name == '\0') return;
    // The folder comes without a separator in this layout unless it is a root, so one is added
    // where it is missing.
    if (folder.empty() || folder.back() != '/') folder += '/';
    CWaitCursor wait;
    for (; *name != '\0'; name += std::strlen(name) + 1) list.AddFile((folder + name).c_str(), name);
  }
  if (m_pThumbnails != nullptr) m_pThumbnails->RecalcLayout();
  // Started once after the last file has been added, rather than for every file.
  list.StartLoader();
  EnsureSelection();
}

LRESULT CMainDialog::OnImageListChanged(WPARAM wParam, LPARAM lParam) {
  // Passes the message on with its parameters unchanged, for the case that a list notifies the
  // dialog instead of the view.
  if (m_pThumbnails != nullptr) m_pThumbnails->SendMessage(WM_THUMBNAIL_LOADED, wParam, lParam);
  return 0;
}

void CMainDialog::OnFolderScanStarted(CImageFileList* list, const char* folder) {
  // Repaint what is waiting before the scan holds the thread.
  MSG msg;
  // The limit of 256 keeps this from running forever: Windows produces a paint message again and
  // again for a window that does not validate its area.
  for (int i = 0; i < 256 && ::PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) ::DispatchMessage(&msg);
  // The repainting above serves any list that scans, but the status line belongs to the model's
  // own list.
  if (list != &GetApplicationModel().GetImageList()) return;
  SetDlgItemText(kStatusId, CString("Scanning Directory: ") + folder);
}

void CMainDialog::OnFolderRemoved(CImageFileList*, const char* folder) {
  SetDlgItemText(kStatusId, CString("Removing Directory: ") + folder);
}

// --- working modes ---------------------------------------------------------------------

void CMainDialog::ReadSavedFlatten() {
  // A parameter that does not exist leaves the saved member as it is.
  CParameterList& flatten = GetApplicationModel().GetCommandParameters("FlattenCommand");
  if (CGenericParameter* p = flatten.GetParameter(FlattenCommand::kBackgroundColor)) p->GetColor(m_savedBackground);
  if (CGenericParameter* p = flatten.GetParameter(FlattenCommand::kTransparent)) p->GetBool(m_savedTransparent);
}

void CMainDialog::ApplyFlatten(COLORREF colour, bool transparent, bool persist) {
  CParameterList& flatten = GetApplicationModel().GetCommandParameters("FlattenCommand");
  if (CGenericParameter* p = flatten.GetParameter(FlattenCommand::kBackgroundColor)) p->SetColor(colour, persist);
  if (CGenericParameter* p = flatten.GetParameter(FlattenCommand::kTransparent)) p->SetBool(transparent, persist);
}

void CMainDialog::SetGalleryMode() {
  if (CWnd* w = GetDlgItem(kBatchWizardId)) w->ShowWindow(SW_HIDE);
  if (CWnd* w = GetDlgItem(kGalleryWizardId)) w->ShowWindow(SW_SHOW);
  // The page goes first and the sheet is fitted afterwards, because one tab fewer can mean one row
  // of tabs fewer.
  m_sheet->RemoveBackgroundPage();
  FitSheetToTabRows();
  // Switching again keeps the batch values saved the first time.
  if (!m_galleryMode) ReadSavedFlatten();
  // White and not transparent for the gallery. This must follow the saving above, or the gallery's
  // values would be saved as the batch ones.
  ApplyFlatten(0xFFFFFF, false, false);
  StartPreviewTimer(false);
  m_galleryMode = true;
}

void CMainDialog::SetBatchMode() {
  if (CWnd* w = GetDlgItem(kBatchWizardId)) w->ShowWindow(SW_SHOW);
  if (CWnd* w = GetDlgItem(kGalleryWizardId)) w->ShowWindow(SW_HIDE);
  m_sheet->AddBackgroundPage();
  FitSheetToTabRows();
  // Puts back what ReadSavedFlatten kept, so changes made to these two values in gallery mode are
  // not carried over to batch mode.
  ApplyFlatten(m_savedBackground, m_savedTransparent, true);
  StartPreviewTimer(false);
  m_galleryMode = false;
}

void CMainDialog::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
  if (!sysMenu) {
    InitMenuItems(popup, index, sysMenu);
    return;
  }
  // Both commands are removed before one is added, because the menu keeps its items between
  // openings: otherwise each opening would add another line. Removing one that is absent simply
  // fails.
  popup->RemoveMenu(kGalleryModeCommand, MF_BYCOMMAND);
  popup->RemoveMenu(kBatchModeCommand, MF_BYCOMMAND);
  if (m_galleryMode) {
    popup->AppendMenu(MF_STRING, kBatchModeCommand, "Switch to Batch Mode");
  } else {
    popup->AppendMenu(MF_STRING, kGalleryModeCommand, "Switch to Gallery Mode");
  }
  InitMenuItems(popup, index, sysMenu);
}

void CMainDialog::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command for itself, so they are masked out before
  // comparing: 0xF063 counts as 0xF060. Commands added to this menu must therefore have these bits
  // zero.
  switch (id & 0xFFF0) {
    case kAboutCommand:
      RunAboutBoxForSysCommand(this, id);
      return;
    case kGalleryModeCommand:
      SetGalleryMode();
      return;
    case kBatchModeCommand:
      SetBatchMode();
      return;
    default:
      CDialog::OnSysCommand(id, lParam);
  }
}

// --- keys, painting, closing ---------------------------------------------------------------

BOOL CMainDialog::PreTranslateMessage(MSG* msg) {
  // The wheel message normally goes to the window with the focus. Here the view under the pointer
  // gets it, so it can be scrolled without a click.
  if (msg->message == WM_MOUSEWHEEL) {
    CWnd* under = CWnd::FromHandlePermanent(::WindowFromPoint(msg->pt));
    if (under != nullptr && under->IsKindOf(RUNTIME_CLASS(CView))) {
      under->SendMessage(msg->message, msg->wParam, msg->lParam);
      return TRUE;
    }
  }
  // The shortcuts apply while no other popup of this window is active; a key typed in an open
  // dialog must not trigger a command of the main window.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    CWnd* popup = GetLastActivePopup();
    if ((popup == this || popup == nullptr || !::IsWindow(popup->GetSafeHwnd())) && m_accelerators != nullptr &&
        ::TranslateAccelerator(m_hWnd, m_accelerators, msg)) {
      return TRUE;
    }
  }
  // The dialog's keyboard handling would take arrow keys and similar ones for moving between
  // controls, so the grid receives them directly while it has the focus. Escape is left out so
  // that it still reaches the dialog.
  if (msg->message == WM_KEYDOWN && msg->wParam != VK_ESCAPE && m_pThumbnails != nullptr &&
      ::GetFocus() == m_pThumbnails->m_hWnd) {
    m_pThumbnails->SendMessage(msg->message, msg->wParam, msg->lParam);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void CMainDialog::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  // The icon is centred in the small client area, with the odd pixel rounded up: a width of 36 and
  // an icon of 32 give (36 - 32 + 1) / 2 = 2.
  const int cx = ::GetSystemMetrics(SM_CXICON);
  const int cy = ::GetSystemMetrics(SM_CYICON);
  CRect client;
  GetClientRect(&client);
  ::DrawIcon(dc, (client.Width() - cx + 1) / 2, (client.Height() - cy + 1) / 2, m_hSmallIcon);
  ::EndPaint(m_hWnd, &ps);
}

HCURSOR CMainDialog::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hSmallIcon); }

// Called on each way out: close, OK, cancel, destruction of the window and the destructor. The
// first call does the work and the flag turns the later ones into no-ops.
void CMainDialog::ShutDownWork() {
  if (m_shutDown) return;
  // Set before anything is stopped: from here on BuildPreview starts no job and OnPreviewReady
  // ignores a finish message that is still queued.
  m_shutDown = true;
  if (m_previewTimer != 0 && m_hWnd != nullptr) KillTimer(m_previewTimer);
  m_previewTimer = 0;
  CApplicationModel& model = GetApplicationModel();
  CJobRunner& runner = model.GetJobRunner();
  // The job has to be stopped before its sink is taken away and the preview picture is freed in
  // the steps below.
  runner.Stop();
  // Progress of the stopped job may still be queued: the relay must not reach the
  // preview after its window has gone.
  m_previewJob->SetSink(nullptr);
  // The relay may be serving another sink by now, so it is cleared only if it still points to this
  // preview.
  if (m_pPreview != nullptr && runner.GetRelay().GetSink() == m_pPreview) runner.GetRelay().SetSink(nullptr);
  model.GetImageList().StopLoading();
  ClearPreviewPicture();
}

void CMainDialog::OnClose() {
  ShutDownWork();
  CDialog::OnClose();
}

void CMainDialog::OnOK() {
  // The window has no OK button: this is Enter in one of its fields (a typed zoom, a
  // page's number), which must not end the program. Esc and the close box still do.
  if (GetDlgItem(IDOK) == nullptr) return;
  ShutDownWork();
  CDialog::OnOK();
}

void CMainDialog::OnCancel() {
  ShutDownWork();
  CDialog::OnCancel();
}

void CMainDialog::OnDestroy() {
  // A last chance for a window that is destroyed without passing through close, OK or cancel: the
  // view windows still exist here.
  ShutDownWork();
  CApplicationModel& model = GetApplicationModel();
  // The model outlives the dialog and would otherwise go on calling a listener that no longer
  // exists.
  model.GetParameterStore().RemoveListener(&m_styleNameListener);
  model.GetParameterStore().RemoveListener(this);
  // Another observer may have taken the place meanwhile, and that one must stay.
  if (model.GetImageList().GetObserver() == this) model.GetImageList().SetObserver(nullptr);
  InstallWindowHooks(m_previousHooks);
  CHoverHelp::Instance().Uninstall();
  UninstallMenus();
  CDialog::OnDestroy();
}

// --- layout and placement ---------------------------------------------------------------

namespace {

// How a control follows the client size: its move and its growth, in parts of dx
// (the width change), h (half of it) and r (the rest), and of dy.
enum class Along { kNone, kHalfOfHalf, kHalf, kRest, kAll };
// One row of the resize rules: how far the control moves and how much it grows in each direction.
// Vertically it is all or nothing, horizontally a share chosen by Along.
struct Anchor {
  int id;
  Along moveX;
  bool moveY;
  Along growX;
  bool growY;
};

// The shares must add up across the width. The thumbnails grow by h, while the preview moves by h
// and grows by r, so the gap between them stays the same and the right edge follows the window.
constexpr Anchor kAnchors[] = {
    {CMainDialog::kAddFolderId, Along::kNone, true, Along::kNone, false},
    {CMainDialog::kAddFilesId, Along::kNone, true, Along::kNone, false},
    {CMainDialog::kRotateLeftId, Along::kHalfOfHalf, true, Along::kNone, false},
    {CMainDialog::kRotateRightId, Along::kHalfOfHalf, true, Along::kNone, false},
    {CMainDialog::kMoveUpId, Along::kHalfOfHalf, true, Along::kNone, false},
    {CMainDialog::kMoveDownId, Along::kHalfOfHalf, true, Along::kNone, false},
    {CMainDialog::kStatusId, Along::kNone, true, Along::kHalf, false},
    {CMainDialog::kRemoveFolderId, Along::kHalf, true, Along::kNone, false},
    {CMainDialog::kRemoveSelectedId, Along::kHalf, true, Along::kNone, false},
    {CMainDialog::kOptionSheetId, Along::kHalf, true, Along::kNone, false},
    {CMainDialog::kThumbnailsId, Along::kNone, false, Along::kHalf, true},
    {CMainDialog::kPreviewId, Along::kHalf, false, Along::kRest, true},
    {CMainDialog::kResultSizeId, Along::kHalf, true, Along::kRest, false},
    {CMainDialog::kSaveStyleId, Along::kHalf, true, Along::kNone, false},
    {CMainDialog::kStyleId, Along::kHalf, true, Along::kNone, false},
    {CMainDialog::kDeleteStyleId, Along::kHalf, true, Along::kNone, false},
    {1258, Along::kHalf, true, Along::kNone, false},
    {CMainDialog::kZoomOutId, Along::kAll, true, Along::kNone, false},
    {CMainDialog::kZoomInId, Along::kAll, true, Along::kNone, false},
    {1254, Along::kAll, true, Along::kNone, false},
    {CMainDialog::kZoomId, Along::kAll, true, Along::kNone, false},
    {CMainDialog::kHelpId, Along::kAll, true, Along::kNone, false},
    {CMainDialog::kWebSiteId, Along::kAll, true, Along::kNone, false},
    {1252, Along::kAll, true, Along::kNone, false},
    {CMainDialog::kSaveAsId, Along::kAll, true, Along::kNone, false},
    {CMainDialog::kMailId, Along::kAll, true, Along::kNone, false},
    {1256, Along::kAll, true, Along::kNone, false},
    {CMainDialog::kBatchWizardId, Along::kAll, true, Along::kNone, false},
    {CMainDialog::kGalleryWizardId, Along::kAll, true, Along::kNone, false},
};

// Turns a share into pixels. For a width change of 101, h is 50 and r is 51; kHalfOfHalf then
// gives 25, which keeps the rotate and move buttons in the middle of the growing left half.
int Part(Along along, int dx, int h, int r) {
  switch (along) {
    case Along::kHalfOfHalf: return h / 2;
    case Along::kHalf: return h;
    case Along::kRest: return r;
    case Along::kAll: return dx;
    default: return 0;
  }
}

// The frames that OnSize hides during the layout. They have rows in kAnchors as well, since they
// also move.
constexpr int kGroupBoxes[] = {1252, 1254, 1256, 1258};

// The thumbnail grid and the controls under it follow the window's bottom edge alone;
// the right-hand column gives the option sheet the room its extra tab rows take (the
// preview gets that much shorter).
constexpr int kLeftColumn[] = {1010, 1002, 1016, 1018, 1244, 1246, 1250, 1013, 1014, 1000};

bool InLeftColumn(int id) {
  return std::find(std::begin(kLeftColumn), std::end(kLeftColumn), id) != std::end(kLeftColumn);
}

// The controls whose rectangles the layout keeps, in the order they are recorded.
constexpr int kRecordedBeforeSheet[] = {1010, 1002, 1016, 1018, 1244, 1246, 1013, 1014, 1001, 1166, 1000,
                                        1015, 1047, 1042, 1254, 1188, 1049, 1051, 1048, 1258, 1125};
// An id that is in none of the recorded lists is not laid out, even with a row in kAnchors,
// because OnSize skips controls without a recorded rectangle. The option sheet is recorded between
// the two lists from its own window.
constexpr int kRecordedAfterSheet[] = {1086, 1262, 1252, 1136, 1171, 1256, 1250};

}  // namespace

void CMainDialog::RecordLayout() {
  CRect client;
  GetClientRect(&client);
  // Base size and base rectangles belong together. OnSize works from them each time and not from
  // the current positions, so rounding errors do not add up over many size changes.
  m_layoutWidth = client.Width();
  m_layoutHeight = client.Height();
  m_layout.clear();
  auto record = [this](int id, CWnd* control) {
    if (control == nullptr || control->m_hWnd == nullptr) return;
    CRect rect;
    control->GetWindowRect(&rect);
    ScreenToClient(&rect);
    m_layout[id] = rect;
  };
  for (int id : kRecordedBeforeSheet) record(id, GetDlgItem(id));
  record(kOptionSheetId, m_sheet->GetWnd());
  for (int id : kRecordedAfterSheet) record(id, GetDlgItem(id));
}

void CMainDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // A minimised window has no client area to lay out.
  if (m_layout.empty() || type == SIZE_MINIMIZED) return;
  const int dx = cx - m_layoutWidth, dy = cy - m_layoutHeight;
  // The rest takes the odd pixel, so h + r is exactly dx: 101 splits into 50 and 51, and -3 into
  // -1 and -2.
  const int h = dx / 2, r = dx - h;
  // A group box paints only its frame and the dialog clips its children out: the
  // dialog paints the insides of the frames while they are hidden.
  std::vector<CWnd*> frames;
  for (int id : kGroupBoxes) {
    CWnd* frame = GetDlgItem(id);
    // Frames that are already hidden are not collected, so the end of this method does not make
    // them visible.
    if (frame == nullptr || !frame->IsWindowVisible()) continue;
    frame->ShowWindow(SW_HIDE);
    frames.push_back(frame);
  }
  for (const Anchor& anchor : kAnchors) {
    auto at = m_layout.find(anchor.id);
    CWnd* control = anchor.id == kOptionSheetId ? m_sheet->GetWnd() : GetDlgItem(anchor.id);
    if (at == m_layout.end() || control == nullptr || control->m_hWnd == nullptr) continue;
    CRect rect = at->second;
    // Outside the left column the extra tab rows are taken off. With dy 100 and 20 extra, the
    // preview grows by 80; the sheet moves down by 80 and grows by 20, so its lower edge follows
    // the window by the full 100.
    const int along = InLeftColumn(anchor.id) ? dy : dy - m_sheetRowsExtra;
    rect.OffsetRect(Part(anchor.moveX, dx, h, r), anchor.moveY ? along : 0);
    rect.right += Part(anchor.growX, dx, h, r);
    rect.bottom += anchor.growY ? along : 0;
    if (anchor.id == kOptionSheetId) rect.bottom += m_sheetRowsExtra;
    control->MoveWindow(&rect, TRUE);
    if (anchor.id == kOptionSheetId) m_sheet->LayoutPages();
    control->UpdateWindow();
  }
  if (m_pThumbnails != nullptr) {
    m_pThumbnails->RecalcLayout();
    if (type == SIZE_MAXIMIZED) m_pThumbnails->UpdateWindow();
  }
  Invalidate();
  if (!frames.empty()) {
    // Paints at once while the frames are hidden, which fills their insides; showing them
    // afterwards adds just the frames. SW_SHOWNA does this without activating them.
    UpdateWindow();
    for (CWnd* frame : frames) frame->ShowWindow(SW_SHOWNA);
  }
  if (m_trackPlacement) StorePlacement();
}

void CMainDialog::FitSheetToTabRows() {
  const int extra = m_sheet->ExtraRowsHeight();
  // Ends early when the number of rows has not changed. A minimised window is left out as well:
  // the new height is not noted, so a later call still sees the difference.
  if (m_layout.empty() || extra == m_sheetRowsExtra || IsIconic()) return;
  // Must be stored before the window is resized: SetWindowPos leads to OnSize and OnGetMinMaxInfo,
  // and both read it.
  m_sheetRowsExtra = extra;
  CRect client, window;
  GetClientRect(&client);
  GetWindowRect(&window);
  // Shorter than the minimum that grew with the sheet: the window grows to it; with
  // fewer rows it keeps its size.
  int least = m_layoutHeight;
  // The lower edge of this control marks the smallest client height of the template. Without the
  // control the recorded height is used.
  if (CWnd* corner = GetDlgItem(kMinimumSizeId)) {
    CRect rect;
    corner->GetWindowRect(&rect);
    ScreenToClient(&rect);
    least = rect.bottom;
  }
  // With a least height of 500, 20 extra and a client height of 510, 10 pixels are missing and the
  // window grows by them. A maximised window is not resized and just divides its space anew.
  const int missing = least + extra - client.Height();
  if (missing > 0 && !IsZoomed()) {
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + missing, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect now;
    GetClientRect(&now);
    if (now.Height() != client.Height()) return;  // laid out by WM_SIZE
  }
  // Reached when the window's height did not change, so no size message has done the layout; the
  // controls still have to be moved for the new number of rows.
  OnSize(IsZoomed() ? SIZE_MAXIMIZED : SIZE_RESTORED, client.Width(), client.Height());
}

void CMainDialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  // Windows asks for these limits while the window is still being created, when there is no
  // control to measure; the defaults then stand.
  if (CWnd* corner = m_hWnd != nullptr ? GetDlgItem(kMinimumSizeId) : nullptr) {
    CRect rect;
    corner->GetWindowRect(&rect);
    ScreenToClient(&rect);
    // With the left and top edge at zero the rectangle reaches from the client origin to the
    // marker, which is the smallest client area. CalcWindowRect then adds borders and caption,
    // since the limit applies to the whole window.
    rect.left = 0;
    rect.top = 0;
    rect.bottom += m_sheetRowsExtra;
    CalcWindowRect(&rect);
    info->ptMinTrackSize.x = rect.Width();
    info->ptMinTrackSize.y = rect.Height();
  }
  CDialog::OnGetMinMaxInfo(info);
}

void CMainDialog::OnMove(int x, int y) {
  CDialog::OnMove(x, y);
  if (m_trackPlacement) StorePlacement();
}

void CMainDialog::StorePlacement() {
  CParameterList& settings = AppSettings();
  const bool maximized = IsZoomed() != FALSE;
  if (CGenericParameter* p = settings.GetParameter(app_settings::kWindowMaximized)) p->SetBool(maximized, true);
  // A minimised window's rectangle lies off the screen: the last normal one stays.
  if (maximized || IsIconic()) return;
  CRect rect;
  GetWindowRect(&rect);
  const std::pair<int, int> values[] = {{app_settings::kWindowTop, rect.top},
                                        {app_settings::kWindowLeft, rect.left},
                                        {app_settings::kWindowBottom, rect.bottom},
                                        {app_settings::kWindowRight, rect.right}};
  for (const auto& [index, value] : values) {
    if (CGenericParameter* p = settings.GetParameter(index)) p->SetInt(value);
  }
}

void CMainDialog::RestorePlacement() {
  const CRect stored(SettingInt(app_settings::kWindowLeft), SettingInt(app_settings::kWindowTop),
                     SettingInt(app_settings::kWindowRight), SettingInt(app_settings::kWindowBottom));
  bool maximized = false;
  if (CGenericParameter* p = AppSettings().GetParameter(app_settings::kWindowMaximized)) p->GetBool(maximized);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  placement.showCmd = maximized ? SW_MAXIMIZE : 0;
  if (!stored.IsRectEmpty()) {
    CRect own;
    GetWindowRect(&own);
    // The stored size is raised to at least the window's present one: a stored width of 300 with a
    // window 640 wide gives 640, measured from the stored left edge.
    CRect normal(stored.left, stored.top, std::max(stored.right, stored.left + own.Width()),
                 std::max(stored.bottom, stored.top + own.Height()));
    // A placement from a larger or another screen is brought back into the work area.
    RECT work{};
    if (::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left && work.bottom > work.top) {
      // The size is limited first, so that the upper bounds of the clamps below cannot fall under
      // the lower ones. On a work area from 0 to 1920, a window 800 wide stored at 1500 is moved
      // to 1120.
      const int width = std::min<int>(normal.Width(), work.right - work.left);
      const int height = std::min<int>(normal.Height(), work.bottom - work.top);
      const int left = std::clamp<int>(normal.left, work.left, work.right - width);
      const int top = std::clamp<int>(normal.top, work.top, work.bottom - height);
      normal = CRect(left, top, left + width, top + height);
    }
    placement.rcNormalPosition = normal;
  }
  SetWindowPlacement(&placement);
}

// --- command states ------------------------------------------------------------------------

BOOL CMainDialog::ContinueModal() {
  CCmdUI state;
  UINT count = 0;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) ++count;
  state.m_nIndexMax = count;
  // The count limits the walk should the chain of windows change while handlers run.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr && state.m_nIndex < count;
       child = ::GetWindow(child, GW_HWNDNEXT), ++state.m_nIndex) {
    state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
    state.m_pOther = CWnd::FromHandle(child);
    state.m_bEnableChanged = FALSE;
    state.m_bContinueRouting = FALSE;
    // FALSE means that a control without an update handler is left alone instead of being
    // disabled.
    state.DoUpdate(this, FALSE);
  }
  return CDialog::ContinueModal();
}

void CMainDialog::OnSendMail() {
  CApplicationModel& model = GetApplicationModel();
  CImageFileList& list = model.GetImageList();
  try {
    if (SelectedCount() == 1 && m_pThumbnails != nullptr) {
      // One picture: the previewed result itself, named after the focus picture.
      const int focus = m_pThumbnails->GetFocusItem();
      // The selection and the focus are separate, so the focus index is checked on its own even
      // though one picture is selected.
      if (focus < 0 || focus >= list.GetCount()) return;
      SendPictureByMail(model.GetPreviewImage(), list.GetDisplayName(focus)).GetCode();
    } else if (list.GetCount() > 0) {
      // In the other cases the pictures must first be produced as files, which this dialog does
      // and then hands to the mail program itself.
      CMailPrepareDialog dialog;
      dialog.DoModal();
    }
  } catch (const CMException&) {
    // The sender has shown its message.
  }
}

void CMainDialog::OnBatchWizard() {
  if (GetApplicationModel().GetImageList().GetCount() == 0) return;
  RunBatchWizard(SelectedCount());
}

int CMainDialog::SelectedCount() const {
  if (m_pThumbnails == nullptr) return 0;
  const int count = GetApplicationModel().GetImageList().GetCount();
  int selected = 0;
  // The view is asked for each index of the list, so pictures it may still mark beyond the list's
  // end are not counted.
  for (int i = 0; i < count; ++i) selected += m_pThumbnails->IsSelected(i) ? 1 : 0;
  return selected;
}

void CMainDialog::OnUpdateBatchWizard(CCmdUI* ui) {
  const BOOL any = GetApplicationModel().GetImageList().GetCount() > 0;
  ui->Enable(any);
  // The button for removing a folder has no update entry of its own; its state is set along with
  // the wizard's.
  if (CWnd* w = GetDlgItem(kRemoveFolderId)) w->EnableWindow(any);
}

void CMainDialog::OnUpdateHasPictures(CCmdUI* ui) { ui->Enable(GetApplicationModel().GetImageList().GetCount() > 0); }

void CMainDialog::OnUpdateHasSelection(CCmdUI* ui) { ui->Enable(m_pThumbnails != nullptr && m_pThumbnails->HasSelection()); }

void CMainDialog::OnUpdateSaveAs(CCmdUI*) {
  // The preview drives this button.
}

// Besides its own button, this handler sets the others that depend on a selection and refreshes
// the status line. Without its entry in the message map, those would stand still too.
void CMainDialog::OnUpdateRemoveSelected(CCmdUI* ui) {
  const bool selection = m_pThumbnails != nullptr && m_pThumbnails->HasSelection();
  ui->Enable(selection);
  for (int id : {kRotateLeftId, kRotateRightId, kMoveUpId, kMoveDownId, kZoomOutId, kZoomInId, kZoomId}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(selection);
  }
  // While a job runs the preview picture is out of date, so mail waits for its end as well as for
  // a selection.
  if (CWnd* w = GetDlgItem(kMailId)) w->EnableWindow(selection && !GetApplicationModel().GetJobRunner().IsRunning());
  CImageFileList& list = GetApplicationModel().GetImageList();
  UpdateStatusLine(list.GetCount(), SelectedCount(), m_pThumbnails != nullptr ? m_pThumbnails->GetFocusItem() : -1);
}

void CMainDialog::UpdateStatusLine(int count, int selected, int focus) {
  CImageFileList& list = GetApplicationModel().GetImageList();
  const bool same = count == m_statusCount && selected == m_statusSelected && focus == m_statusFocus;
  CSize size(0, 0);
  // The size is asked for only when the line would change or is still waiting for it, because this
  // method runs with every state update.
  if (selected > 0 && focus >= 0 && focus < count && (!same || m_statusWaitsForSize)) size = list.GetImageSize(focus);
  // The same line stands, unless it waits for a size the loader has read meanwhile.
  // (Waiting here for the loader would hold up input and painting.)
  if (same && (!m_statusWaitsForSize || size.cx == 0 || size.cy == 0)) return;
  m_statusCount = count;
  m_statusSelected = selected;
  m_statusFocus = focus;
  m_statusWaitsForSize = false;
  CString text;
  if (selected > 0) {
    const CString name = focus >= 0 ? list.GetDisplayName(focus) : CString();
    // A zero width or height means that the size is not known yet. The line is written with zeros
    // for now, and a later call replaces it once the loader has read the size.
    m_statusWaitsForSize = size.cx == 0 || size.cy == 0;
    text.Format("Файлов открыто: %u   Выбрано: %u   %s   %u x %u", static_cast<unsigned>(count),
                static_cast<unsigned>(selected), static_cast<LPCTSTR>(name), static_cast<unsigned>(size.cx),
                static_cast<unsigned>(size.cy));
  } else {
    text.Format("Файлов открыто: %u", static_cast<unsigned>(count));
  }
  SetDlgItemText(kStatusId, text);
}

// --- the engine's questions ----------------------------------------------------------------

bool CMainDialog::Hooks::HasThumbnailView() { return m_owner->m_pThumbnails != nullptr; }

// Lets code outside this window ask about the selection without knowing the view. Without a view
// nothing counts as selected.
bool CMainDialog::Hooks::IsSelected(int index) {
  return m_owner->m_pThumbnails != nullptr && m_owner->m_pThumbnails->IsSelected(index);
}

void CMainDialog::Hooks::RecalcLayout(const RECT& area) {
  if (m_owner->m_pThumbnails != nullptr) m_owner->m_pThumbnails->RecalcLayout(area);
}

CRasterImage* CMainDialog::Hooks::GetPreviewImage() {
  // Lends the picture on view; the dialog keeps ownership. The next OnPreviewReady changes its
  // contents and ClearPreviewPicture deletes it, so callers must not hold on to the pointer.
  return m_owner->m_pPreview != nullptr ? m_owner->m_pPreview->GetImage() : nullptr;
}
