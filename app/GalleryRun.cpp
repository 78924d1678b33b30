/*
 * Runs a gallery as a fixed chain: thumbnails, pictures, then pages, with the abort flag checked
 * after each. Both jobs go through the same model and sink, so one is waited for and its failures
 * and sizes are collected before the next starts. A small scope object swaps batch settings for
 * the thumbnail job. The folder browsing helper at the end is independent of the run.
 */
#include "app/GalleryRun.h"

#include <algorithm>
#include <vector>

#include "batch/applicationmodel.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/progresssink.h"
#include "batch/settings.h"
#include "controls/FolderBrowser.h"
#include "gallery/GalleryGeneration.h"
#include "platform/files/fileutils.h"
#include "templates/GalleryTemplate.h"

namespace {

constexpr int kNothingToDo = 22000;  // what a job start answers when it took no picture

// The sizes the last job wrote, in job order: what the gallery's pages give the
// browser for each thumbnail and picture.
// Adds the pictures the job just waited for did not write.
void TakeFailures(const CApplicationModel& model, GalleryRunFailures* failures) {
  if (failures == nullptr) return;
  // Takes the larger count, not the sum, since both jobs work on the same gallery: 10 thumbnails
  // and 10 pictures give a total of 10.
  failures->total = std::max(failures->total, model.GetRunPictureCount());
  for (const CString& path : model.GetFailedPictures()) {
    // A picture that failed in both jobs is listed once, at the place where it first failed.
    if (std::find(failures->pictures.begin(), failures->pictures.end(), path) == failures->pictures.end())
      failures->pictures.push_back(path);
  }
}

// Refills both lists from nothing, so no size of an earlier run remains. Index i in the two lists
// belongs to the same saved file.
void TakeSavedSizes(const CApplicationModel& model, std::vector<int>& widths, std::vector<int>& heights) {
  widths.clear();
  heights.clear();
  for (int i = 0; i < model.GetSavedSizeCount(); ++i) {
    widths.push_back(model.GetSavedSize(i).cx);
    heights.push_back(model.GetSavedSize(i).cy);
  }
}

// The thumbnail job's settings for as long as the object lives; the old values come
// back when it goes, also when the job start throws.
class ThumbnailSettings {
 public:
  // Reads the old values of five parameters, then overwrites them. An inactive object returns with
  // flatten_ still null, which tells the destructor that there is nothing to put back.
  ThumbnailSettings(CApplicationModel& model, bool active) {
    if (!active) return;
    CParameterList& web = model.GetWebGallerySettings();
    flatten_ = &model.GetCommandParameters("FlattenCommand");
    save_ = &model.GetCommandParameters("SaveCommand");
    background_ = Param(flatten_, FlattenCommand::kBackgroundColor);
    transparent_ = Param(flatten_, FlattenCommand::kTransparent);
    format_ = Param(save_, SaveCommand::kOutputFormat);
    quality_ = Param(save_, SaveCommand::kOutputJPEGQuality);
    jpegFormat_ = Param(save_, SaveCommand::kJPEGFormat);
    // All or nothing: checked before the first write, and flatten_ is cleared so that the
    // destructor does not reach for a parameter that was not found.
    if (!background_ || !transparent_ || !format_ || !quality_ || !jpegFormat_) {
      flatten_ = nullptr;
      return;
    }
    background_->GetColor(oldBackground_);
    transparent_->GetBool(oldTransparent_);
    format_->GetInt(oldFormat_);
    quality_->GetInt(oldQuality_);
    jpegFormat_->GetInt(oldJpegFormat_);
    const CGalleryTemplate* selected = model.GetSelectedTemplate();
    // With no template selected the background keeps its present colour.
    background_->SetColor(selected != nullptr ? selected->GetDefaultBackground() : oldBackground_, true);
    transparent_->SetBool(false, true);
    format_->SetInt(SaveCommand::kFormatJpeg);
    int value = 0;
    // The comma makes both calls part of the if: the gallery's value is read and handed on only
    // when the parameter exists. Otherwise the batch quality stays as it was.
    if (CGenericParameter* p = web.GetParameter(web_settings::kWebThumbJPEGQuality)) p->GetInt(value), quality_->SetInt(value);
    if (CGenericParameter* p = web.GetParameter(web_settings::kWebThumbJPEGFormat)) p->GetInt(value), jpegFormat_->SetInt(value);
  }
  ~ThumbnailSettings() {
    if (flatten_ == nullptr) return;
    background_->SetColor(oldBackground_, true);
    transparent_->SetBool(oldTransparent_, true);
    format_->SetInt(oldFormat_);
    quality_->SetInt(oldQuality_);
    jpegFormat_->SetInt(oldJpegFormat_);
  }
  // A copy would restore the same settings a second time, possibly over newer values.
  ThumbnailSettings(const ThumbnailSettings&) = delete;
  ThumbnailSettings& operator=(const ThumbnailSettings&) = delete;

 private:
  static CGenericParameter* Param(CParameterList* list, int index) { return list->GetParameter(index); }

  CParameterList* flatten_ = nullptr;
  CParameterList* save_ = nullptr;
  CGenericParameter *background_ = nullptr, *transparent_ = nullptr, *format_ = nullptr, *quality_ = nullptr,
                    *jpegFormat_ = nullptr;
  COLORREF oldBackground_ = 0;
  bool oldTransparent_ = false;
  int oldFormat_ = 0, oldQuality_ = 0, oldJpegFormat_ = 0;
};

}  // namespace

GalleryRunResult RunGalleryInto(CApplicationModel& model, CEventProgressSink& sink, const CString& folder,
                                const GalleryRunOptions& options, const std::function<void(GalleryRunStep)>& onStep) {
  auto step = [&](GalleryRunStep s) {
    if (onStep) onStep(s);
  };

  // Plain joining, which is why `folder` must end with '/': "/out/" and "Thumbs/" give
  // "/out/Thumbs/".
  CString thumbs = folder + model.GetThumbsFolderName();
  if (PrepareOutputFolder(thumbs, true, false, false) != output_folder::kReady) return GalleryRunResult::kFolderFailed;
  step(GalleryRunStep::kThumbnails);
  int started = 0;
  {
    // Lives only until RunBatch returns, so the user's batch settings are back before the wait
    // below, during which windows still respond.
    ThumbnailSettings settings(model, options.thumbnailSettings);
    started = model.RunBatch(&sink, thumbs, options.selectedOnly, options.overwrite, options.nameAfterSource).GetCode();
  }
  // With no job started there is nothing to wait for. The run still goes on to the pictures; only
  // the picture job's answer can end it with kNothingToDo.
  if (started != kNothingToDo) {
    sink.WaitUntilDone();
    TakeFailures(model, options.failures);
  }
  if (sink.IsAbortRequested()) return GalleryRunResult::kAborted;
  // Has to happen before the picture job starts, because the model holds only the last job's
  // sizes.
  TakeSavedSizes(model, model.m_thumbnailWidths, model.m_thumbnailHeights);

  CString images = folder + model.GetImagesFolderName();
  if (PrepareOutputFolder(images, true, false, false) != output_folder::kReady) return GalleryRunResult::kFolderFailed;
  step(GalleryRunStep::kImages);
  started = model.RunGalleryImages(&sink, images, options.selectedOnly).GetCode();
  if (started != kNothingToDo) {
    sink.WaitUntilDone();
    TakeFailures(model, options.failures);
  }
  // Asked before the answer is looked at, so an abort is reported as kAborted even when the job
  // took no picture.
  if (sink.IsAbortRequested()) return GalleryRunResult::kAborted;
  if (started == kNothingToDo) return GalleryRunResult::kNothingToDo;
  TakeSavedSizes(model, model.m_pictureWidths, model.m_pictureHeights);

  // Precedes the request, so that the template index below is read from the catalogue as just
  // loaded.
  if (options.reloadTemplates) model.LoadTemplates();
  step(GalleryRunStep::kPages);
  CGalleryRequest request;
  request.TemplateIndex = model.GetSelectedTemplateIndex();
  request.OutputFolder = folder;
  request.StartPage = "index.html";
  int generated = 0;
  try {
    generated = GenerateGallery(model, request, options.stoppablePages ? &sink : nullptr).GetCode();
  } catch (const CMException& e) {
    // Zero means success further down, so an exception that carries code 0 is turned into -1 and
    // still ends as kGenerationFailed.
    generated = e.GetCode() != 0 ? e.GetCode() : -1;
  }
  // A script stopped by the user may also return an error code; testing the flag first reports it
  // as an abort, not as a failure.
  if (sink.IsAbortRequested()) return GalleryRunResult::kAborted;
  return generated == 0 ? GalleryRunResult::kGenerated : GalleryRunResult::kGenerationFailed;
}

bool BrowseOutputFolder(CWnd* owner, int editId, CString& folder) {
  CString start;
  owner->GetDlgItemText(editId, start);
  CString title;
  title.LoadString(kOutputFolderTitle);
  CFolderBrowser browser;
  // `start` goes in as the starting folder and comes back as the chosen one. On cancel neither the
  // edit nor `folder` is touched.
  if (!browser.Browse(owner, start, title, CFolderBrowser::kModeEditBox)) return false;
  folder = start;
  owner->SetDlgItemText(editId, folder);
  return true;
}
