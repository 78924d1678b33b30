/*
 * Edits the texture settings of "FrameCommand" directly in the model, with no separate copy to
 * apply or discard at the end. Changes in the number edits go through StoreEdits, and a new
 * selection in the thumbnail view arrives in WindowProc; both finish by notifying the parameter
 * store's listeners. Done and a double click close the parent picker rather than this dialog
 * alone.
 */
#include "app/TextureDialog.h"

#include "batch/applicationmodel.h"
#include "batch/commands/framecommand.h"
#include "batch/parameters.h"
#include "controls/ThumbnailView.h"
#include "platform/files/fileutils.h"

BEGIN_MESSAGE_MAP(CTextureDialog, CDialog)
  ON_EN_CHANGE(CTextureDialog::kAngleId, OnEditChange)
  ON_EN_CHANGE(CTextureDialog::kScaleId, OnEditChange)
  ON_EN_CHANGE(CTextureDialog::kOffsetXId, OnEditChange)
  ON_EN_CHANGE(CTextureDialog::kOffsetYId, OnEditChange)
  ON_EN_CHANGE(CTextureDialog::kOpacityId, OnEditChange)
  ON_BN_CLICKED(CTextureDialog::kResetId, OnReset)
  ON_BN_CLICKED(CTextureDialog::kDoneId, OnDone)
END_MESSAGE_MAP()

namespace {

// Ties a control id to the index of the frame parameter it edits.
struct EditBinding {
  int id;
  int index;
};

// The position in this table is also the position in m_edits, so creating, storing and resetting
// all walk it with the same i.
constexpr EditBinding kBindings[CTextureDialog::kEditCount] = {
    {CTextureDialog::kAngleId, FrameCommand::kTextureAngle},
    {CTextureDialog::kScaleId, FrameCommand::kTextureScale},
    {CTextureDialog::kOffsetXId, FrameCommand::kTextureOffsetX},
    {CTextureDialog::kOffsetYId, FrameCommand::kTextureOffsetY},
    {CTextureDialog::kOpacityId, FrameCommand::kTextureOpacity},
};

int IntOf(const CGenericParameter* parameter) {
  int value = 0;
  if (parameter != nullptr) parameter->GetInt(value);
  return value;
}

// Resets a clone, so that reading the default leaves the live parameter as it is. A missing
// parameter gives 0.
int DefaultOf(const CGenericParameter* parameter) {
  if (parameter == nullptr) return 0;
  std::unique_ptr<CGenericParameter> copy = parameter->Clone();
  copy->ResetToDefault();
  return IntOf(copy.get());
}

}  // namespace

CTextureDialog::CTextureDialog(CApplicationModel& model, CThumbnailProvider& textures)
    : CDialog(IDD, nullptr), m_model(model), m_textures(textures) {}

CParameterList& CTextureDialog::FrameParameters() { return m_model.GetCommandParameters("FrameCommand"); }

BOOL CTextureDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CParameterList& list = FrameParameters();
  for (int i = 0; i < kEditCount; ++i) {
    const CGenericParameter* parameter = list.GetParameter(kBindings[i].index);
    // Used when the parameter is missing or is not an integer parameter; otherwise its own limits
    // replace them.
    int minimum = 0, maximum = 100;
    if (const auto* integer = dynamic_cast<const CIntegerParameter*>(parameter)) {
      minimum = integer->GetMinimum();
      maximum = integer->GetMaximum();
    }
    m_edits[i].CreateFromDlgItem(static_cast<UINT>(kBindings[i].id), this, minimum, maximum, IntOf(parameter));
  }
  return TRUE;
}

// Writes all five values whichever edit changed, then notifies once, so listeners find the
// complete set.
void CTextureDialog::StoreEdits() {
  CParameterList& list = FrameParameters();
  for (int i = 0; i < kEditCount; ++i) {
    if (CGenericParameter* parameter = list.GetParameter(kBindings[i].index)) parameter->SetInt(m_edits[i].GetPos());
  }
  m_model.GetParameterStore().NotifyListeners(nullptr);
}

void CTextureDialog::OnEditChange() { StoreEdits(); }

void CTextureDialog::OnReset() {
  CParameterList& list = FrameParameters();
  for (int i = 0; i < kEditCount; ++i) m_edits[i].SetPos(DefaultOf(list.GetParameter(kBindings[i].index)), false);
  // Stores the defaults from the edits just filled, so the model follows them without waiting for
  // Done.
  StoreEdits();
}

// The picker deletes this dialog with its window, so it goes after this handler.
void CTextureDialog::Close() {
  if (CWnd* picker = GetParent()) picker->PostMessage(WM_CLOSE, 0, 0);
}

void CTextureDialog::OnDone() { Close(); }

// The thumbnail view's message numbers come from function calls, so they are compared here at run
// time; all other messages go on to CDialog.
LRESULT CTextureDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CThumbnailView::SelChangeMessage()) {
    const int item = static_cast<int>(lParam);
    CString path;
    // An index outside the provider's list, such as -1, leaves the path empty instead of being
    // looked up.
    if (item >= 0 && item < m_textures.GetCount()) path = m_textures.GetPath(item);
    if (CGenericParameter* name = FrameParameters().GetParameter(FrameCommand::kTextureName)) {
      name->SetString(CompactAppPath(m_model.GetProgramFolder().GetString(), path.GetString()));
    }
    m_model.GetParameterStore().NotifyListeners(nullptr);
    return 0;
  }
  if (message == CThumbnailView::SelDblClkMessage()) {
    Close();
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
