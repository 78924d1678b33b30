/*
 * Carries the marker settings between the command's parameters and the page's controls.
 * OnInitDialog attaches the controls and calls OnChanged, which fills them from the parameters and
 * enables or disables them. In the other direction each handler stores its control's value first
 * and then calls Notify, so whoever is told finds the new value. File paths are compacted against
 * the program folder when stored and expanded when shown or tested.
 */
#include "app/MarkerPage.h"

#include "batch/applicationmodel.h"
#include "batch/commands/markercommand.h"
#include "platform/afx/filedialog.h"
#include "platform/files/fileutils.h"

// The range 1079 to 1097 also contains kEnableId, 1080. The first matching entry wins, so the
// enable entry has to stay ahead of the range.
BEGIN_MESSAGE_MAP(CMarkerPage, COptionsPage)
  ON_BN_CLICKED(kEnableId, OnEnableClicked)
  ON_BN_CLICKED(kBrowseId, OnBrowse)
  ON_CONTROL_RANGE(BN_CLICKED, 1079, 1097, OnPlacementClicked)
  ON_EN_CHANGE(kHorizontalOffsetId, OnOffsetXChange)
  ON_EN_CHANGE(kVerticalOffsetId, OnOffsetYChange)
  ON_EN_CHANGE(kOpacityId, OnOpacityChange)
  ON_EN_CHANGE(kSizeId, OnSizeChange)
  ON_EN_CHANGE(kFileId, OnFileChange)
END_MESSAGE_MAP()

CMarkerPage::CMarkerPage() : COptionsPage(IDD, "MarkerCommand") {}

BOOL CMarkerPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  // The rows hold references, so the loop below sets up the page's own members and not copies.
  struct {
    CNumericEditCtrl& edit;
    int id;
    int minimum, maximum;
  } edits[] = {{m_opacityEdit, kOpacityId, 0, 100},
               {m_offsetYEdit, kVerticalOffsetId, -kOffsetLimit, kOffsetLimit},
               {m_offsetXEdit, kHorizontalOffsetId, -kOffsetLimit, kOffsetLimit},
               {m_sizeEdit, kSizeId, 5, 500}};
  for (auto& e : edits) e.edit.CreateFromDlgItem(static_cast<UINT>(e.id), this, e.minimum, e.maximum, 0);
  for (int n = 0; n < kPlacementCount; ++n) {
    CPngButton& button = m_placements[n];
    button.LoadImage(static_cast<UINT>(kPlacementPictures[n]));
    button.SubclassDlgItem(static_cast<UINT>(kPlacementIds[n]), this);
    button.SetAutoSize(false);
  }
  // Comes last because OnChanged writes to the controls set up above.
  OnChanged();
  return TRUE;
}

int CMarkerPage::OnChanged() {
  // Before the dialog exists there is nothing to fill; OnInitDialog makes the first refresh
  // itself.
  if (m_hWnd == nullptr) return 0;
  m_offsetYEdit.SetPos(GetInt(MarkerCommand::kMarkerVerticalOffset), false);
  m_offsetXEdit.SetPos(GetInt(MarkerCommand::kMarkerHorizontalOffset), false);
  m_opacityEdit.SetPos(GetInt(MarkerCommand::kMarkerOpacity), false);
  m_sizeEdit.SetPos(GetInt(MarkerCommand::kMarkerSize), false);
  CheckPlacement(GetInt(MarkerCommand::kMarkerPlacement));

  // The box is set only when it shows something else, so typing into it keeps the
  // caret where it is when the page refreshes.
  const CString path = ExpandAppPath(GetModel().GetProgramFolder(), GetString(MarkerCommand::kMarkerFilePath));
  CString shown;
  GetDlgItemText(kFileId, shown);
  if (shown != path) SetDlgItemText(kFileId, path);

  // The values are filled in above whatever this flag says, so a disabled page still shows its
  // settings.
  const bool enabled = GetBool(MarkerCommand::kEnableMarker);
  CheckDlgButton(kEnableId, enabled ? BST_CHECKED : BST_UNCHECKED);
  for (CNumericEditCtrl* edit : {&m_offsetXEdit, &m_offsetYEdit, &m_opacityEdit, &m_sizeEdit})
    edit->EnableWindow(enabled);
  for (CPngButton& button : m_placements) button.EnableWindow(enabled);
  for (int id : {kFileId, kBrowseId})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enabled);
  return 0;
}

// Clears every toggled button before checking one, so at most one stays checked. Placement 4
// checks the button with id 1087; a value outside 0 to 8 leaves none checked.
void CMarkerPage::CheckPlacement(int placement) {
  for (CPngButton& button : m_placements)
    if (button.IsToggled()) button.SetCheck(BST_UNCHECKED);
  if (placement >= 0 && placement < kPlacementCount) m_placements[placement].SetCheck(BST_CHECKED);
}

// Only the flag is stored here; the other controls are enabled or disabled in OnChanged.
void CMarkerPage::OnEnableClicked() {
  SetInt(MarkerCommand::kEnableMarker, IsDlgButtonChecked(kEnableId) == BST_CHECKED);
  Notify(nullptr);
}

// Turns the button id into its index in kPlacementIds: 1087 is stored as 4. The index is what the
// setting keeps, so reordering that table would change what stored settings mean. An id missing
// from the table is ignored.
void CMarkerPage::OnPlacementClicked(UINT id) {
  for (int n = 0; n < kPlacementCount; ++n) {
    if (kPlacementIds[n] != static_cast<int>(id)) continue;
    CheckPlacement(n);
    SetInt(MarkerCommand::kMarkerPlacement, n);
    Notify(this);
    return;
  }
}

void CMarkerPage::StoreEdit(CNumericEditCtrl& edit, int index) {
  SetInt(index, edit.GetPos());
  Notify(this);
}

void CMarkerPage::OnOffsetXChange() { StoreEdit(m_offsetXEdit, MarkerCommand::kMarkerHorizontalOffset); }
void CMarkerPage::OnOffsetYChange() { StoreEdit(m_offsetYEdit, MarkerCommand::kMarkerVerticalOffset); }
void CMarkerPage::OnOpacityChange() { StoreEdit(m_opacityEdit, MarkerCommand::kMarkerOpacity); }
void CMarkerPage::OnSizeChange() { StoreEdit(m_sizeEdit, MarkerCommand::kMarkerSize); }

void CMarkerPage::OnFileChange() {
  CString text;
  GetDlgItemText(kFileId, text);
  const CString folder = GetModel().GetProgramFolder();
  const CString stored = CompactAppPath(folder, text);
  // OnChanged writing the box raises this handler too. The text then compacts to the stored path
  // and the handler stops here, so a refresh does not set off another notification.
  if (stored == GetString(MarkerCommand::kMarkerFilePath)) return;
  SetString(MarkerCommand::kMarkerFilePath, stored);
  // The stored form may hold the program folder's placeholder, so it is expanded before the disk
  // is asked.
  if (CApplicationModel::FileExists(ExpandAppPath(folder, stored))) Notify(nullptr);
}

// Being virtual, the choice can be replaced by a derived class. The path is written only after OK.
bool CMarkerPage::ChooseMarkerFile(CString& path) {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_HIDEREADONLY, CApplicationModel::GetImageFileFilter(),
                     this);
  if (dialog.DoModal() != IDOK) return false;
  path = dialog.GetPathName();
  return true;
}

// Cancelling leaves the setting alone. The box is not written here; it takes the new path when
// OnChanged runs.
void CMarkerPage::OnBrowse() {
  CString path;
  if (!ChooseMarkerFile(path)) return;
  SetString(MarkerCommand::kMarkerFilePath, CompactAppPath(GetModel().GetProgramFolder(), path));
  Notify(nullptr);
}
