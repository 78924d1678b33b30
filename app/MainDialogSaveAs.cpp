// The main dialog's "save as": the previewed picture (the focus picture with every
// current setting applied) written under a name and in a format the user chooses.
//
// The save runs at once on this thread with the save command alone: a preview rebuild
// restarts the job runner, and a save handed to the runner would be dropped by it. A
// failed save is reported; the writer keeps a file that was there.
#include <new>
#include <string>

#include "app/JpegOptionsDialog.h"
#include "app/MainDialog.h"
#include "batch/applicationmodel.h"
#include "batch/batchjob.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/settings.h"
#include "controls/ThumbnailView.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/errorresult.h"
#include "platform/afx/filedialog.h"

namespace {

constexpr DWORD kSaveAsBufferSize = 32768;
constexpr const char* kSaveAsFilter =
    "(*.JPG) JPEG - JFIF Compliant|*.jpg|(*.BMP) Windows or OS/2 Bitmap|*.bmp|(*.PNG) Portable Network "
    "Graphics|*.png|(*.TIF) Tagged Image File Format|*.tif||";

// The writer's format for the filter the user chose: JPEG, BMP, PNG, TIFF; -1 for none.
int FormatOfFilter(int filterIndex) {
  switch (filterIndex) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 3;
    case 4: return 2;
    default: return -1;
  }
}

void SetInt(CParameterList& list, int index, int value) {
  if (CGenericParameter* p = list.GetParameter(index)) p->SetInt(value);
}

int GetInt(const CParameterList& list, int index) {
  int value = 0;
  if (const CGenericParameter* p = list.GetParameter(index)) p->GetInt(value);
  return value;
}

}  // namespace

void CMainDialog::OnSaveAs() {
  CString name;
  CImageFileList& images = GetApplicationModel().GetImageList();
  const int focus = m_pThumbnails != nullptr ? m_pThumbnails->GetFocusItem() : -1;
  if (focus >= 0 && focus < images.GetCount()) {
    name = images.GetDisplayName(focus);
    const int dot = name.ReverseFind('.');
    if (dot >= 0) name = name.Left(dot);
  }
  CFileDialog dialog(FALSE, "jpg", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING,
                     kSaveAsFilter, this);
  std::string buffer(kSaveAsBufferSize, '\0');
  buffer.replace(0, std::min<size_t>(name.GetLength(), kSaveAsBufferSize - 1), static_cast<LPCTSTR>(name));
  dialog.m_ofn.lpstrFile = buffer.data();
  dialog.m_ofn.nMaxFile = kSaveAsBufferSize;
  CParameterList& settings = GetApplicationModel().GetApplicationSettings();
  CString start;
  if (CGenericParameter* p = settings.GetParameter(app_settings::kLastSaveAsFileDirectory)) p->GetString(start);
  if (!start.IsEmpty()) dialog.m_ofn.lpstrInitialDir = start;
  if (dialog.DoModal() != IDOK) return;

  const CString path = dialog.GetPathName();
  if (path.IsEmpty()) return;
  // The folder the user saved in: where the next save starts.
  const int slash = path.ReverseFind('/');
  if (slash > 0) {
    if (CGenericParameter* p = settings.GetParameter(app_settings::kLastSaveAsFileDirectory)) {
      p->SetString(path.Left(slash));
    }
  }
  SaveAsPicture(path, static_cast<int>(dialog.m_ofn.nFilterIndex));
}

int CMainDialog::SaveAsPicture(const char* path, int filterIndex) {
  CRasterImage* shown = m_pPreview != nullptr ? m_pPreview->GetImage() : nullptr;
  const int format = FormatOfFilter(filterIndex);
  CApplicationModel& model = GetApplicationModel();
  GenericCommand* save = model.FindCommand("SaveCommand");
  CParameterList* current = model.GetParameterStore().Find("SaveCommand");
  if (shown == nullptr || !shown->IsValid() || format < 0 || save == nullptr || current == nullptr) return -1;

  CParameterList parameters = *current;
  if (CGenericParameter* p = parameters.GetParameter(SaveCommand::kSaveFileName)) p->SetString(path);
  if (CGenericParameter* p = parameters.GetParameter(SaveCommand::kDeleteIterator)) p->SetBool(false, false);
  SetInt(parameters, SaveCommand::kOutputFormat, format);
  if (format == 1) {
    CJpegOptionsDialog options(this);
    options.SetSourceImage(shown);
    options.m_nQuality = GetInt(*current, SaveCommand::kOutputJPEGQuality);
    options.m_nMode = GetInt(*current, SaveCommand::kJPEGFormat);
    if (options.DoModal() != IDOK) return -1;
    // The chosen options become the current settings too.
    SetInt(*current, SaveCommand::kOutputJPEGQuality, options.m_nQuality);
    SetInt(*current, SaveCommand::kJPEGFormat, options.m_nMode);
    SetInt(parameters, SaveCommand::kOutputJPEGQuality, options.m_nQuality);
    SetInt(parameters, SaveCommand::kJPEGFormat, options.m_nMode);
  }

  // The save works on a copy: the preview keeps its picture whatever the writer does.
  CRasterImage picture;
  int status = picture.Duplicate(*shown).GetCode();
  if (status == 0) {
    CBatchJob job;
    CBatchItem item(&picture);
    job.SetParameters(&parameters);
    job.TakeItemPicture(item);
    bool returned = false;
    try {
      status = save->Execute(&job);
      returned = true;
    } catch (const CMException& e) {
      status = e.GetCode();
    } catch (const std::bad_alloc&) {
      status = ME_OUT_OF_MEMORY;
    } catch (...) {
      status = -1;
    }
    job.ReturnItemPicture(item, returned);
    delete item.ReleasePicture();
  }
  if (status != 0) {
    CString format, text;
    format.LoadString(kSaveAsFailedString);
    text.Format(format, path);
    MessageBox(text, nullptr, MB_OK | MB_ICONERROR);
  }
  return status;
}
