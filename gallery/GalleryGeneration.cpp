#include "gallery/GalleryGeneration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "batch/applicationmodel.h"
#include "Common/kitbasic/kithost.h"
#include "platform/files/fileutils.h"
#include "batch/progresssink.h"
#include "gallery/ScriptErrorReport.h"
#include "gallery/TemplateScriptHost.h"
#include "platform/kernel/files.h"
#include "platform/kernel/findfile.h"
#include "platform/kernel/paths.h"
#include "platform/user/message.h"
#include "platform/user/messagebox.h"

namespace {

CString ResourceText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

void ShowFormatted(UINT id, const CString& argument) {
  CString text;
  text.Format(ResourceText(id).GetString(), argument.GetString());
  AfxMessageBox(text.GetString(), MB_OK);
}

// Packages are written with '\' between folder names; the gallery's paths use '/'.
CString WithSlashes(CString path) {
  path.Replace('\\', '/');
  return path;
}

// The package folder: the package path up to and including its last separator.
CString PackageFolder(const CGalleryTemplate& gallery) {
  const CString& path = gallery.GetPath();
  const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return slash < 0 ? CString() : path.Left(slash + 1);
}

int Largest(const std::vector<int>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void InjectGalleryVariables(CTemplateScriptHost& host, const GalleryPictureLists& lists) {
  // Summed in 64 bits: a gallery of large pictures passes 2 GB long before any
  // single file does.
  int64_t gallerySize = 0;
  for (uint32_t size : lists.ImageFileSizes) gallerySize += size;
  std::vector<int> fileSizes;
  fileSizes.reserve(lists.ImageFileSizes.size());
  for (uint32_t size : lists.ImageFileSizes)
    fileSizes.push_back(static_cast<int>(std::min<uint32_t>(size, INT32_MAX)));

  // Each block goes in front of the ones before it, so the page sees these last
  // to first, directly followed by its own text.
  host.AddStringArray("__thumb_name$", lists.ThumbnailNames);
  host.AddString("__thumb_dir$", lists.ThumbsFolder);
  host.AddStringArray("__image_name$", lists.ImageNames);
  host.AddString("__image_dir$", lists.ImagesFolder);
  host.AddNumber("__image_count", static_cast<double>(lists.ThumbnailNames.size()));
  host.AddString("__misc_dir$", lists.MiscFolder);
  host.AddNumberArray("__image_width", lists.ImageWidths);
  host.AddNumberArray("__image_height", lists.ImageHeights);
  host.AddNumberArray("__thumb_width", lists.ThumbnailWidths);
  host.AddNumberArray("__thumb_height", lists.ThumbnailHeights);
  host.AddDateArray("__creation_date$", lists.CreationTimes);
  host.AddTimeArray("__creation_time$", lists.CreationTimes);
  host.AddNumberArray("__image_filesize", fileSizes);
  host.AddNumber("__max_image_width", Largest(lists.ImageWidths));
  host.AddNumber("__max_image_height", Largest(lists.ImageHeights));
  host.AddNumber("__max_thumb_width", Largest(lists.ThumbnailWidths));
  host.AddNumber("__max_thumb_height", Largest(lists.ThumbnailHeights));
  host.AddNumber("__gallery_filesize", static_cast<double>(gallerySize));
}

void InjectParameters(CTemplateScriptHost& host, const CGalleryTemplate& gallery) {
  for (const auto& [name, parameter] : gallery.GetParameters()) {
    if (parameter->Type == TPT_INTEGER)
      host.AddNumber(parameter->ScriptVariable,
                     static_cast<const CTemplateIntegerParameter&>(*parameter).Value);
    else if (parameter->Type == TPT_STRING)
      host.AddString(parameter->ScriptVariable,
                     static_cast<const CTemplateStringParameter&>(*parameter).Value);
  }
}

// Copies the package's files into the gallery. Sources stay inside the package
// folder and targets inside the gallery, with every link resolved: entries that
// would leave them are reported and passed over. A single file that cannot be
// copied is reported and passed over; a failing copy inside a wildcard entry is
// reported and ends generation.
CErrorResult CopyTemplateFiles(const CGalleryTemplate& gallery, const CString& outputFolder) {
  const CString folder = PackageFolder(gallery);
  const std::string packageRoot = folder.IsEmpty() ? std::string(".") : WithSlashes(folder).str();
  for (const auto& [key, destinationText] : gallery.GetFiles()) {
    CString source = key;
    if (source.Left(folder.GetLength()) == folder) source = source.Mid(folder.GetLength());
    source = WithSlashes(source);
    const CString destination = WithSlashes(destinationText);
    if (gk::templates::ReachesOutside(destination.GetString()) || gk::templates::ReachesOutside(source.GetString())) {
      ShowFormatted(IDS_GALLERY_PATH_OUTSIDE, destinationText);
      continue;
    }
    std::string failed;
    const int code = gk::inside::CopyFolder(
        packageRoot, source.str(), outputFolder.str(), destination.str(),
        [](const std::string& path) { ShowFormatted(IDS_GALLERY_PATH_OUTSIDE, CString(path)); }, &failed);
    if (code == ME_SUCCESS) continue;
    if (code == ME_FILE_OPEN || code == ME_FILE_READ)
      ShowFormatted(IDS_GALLERY_COPY_UNREADABLE, CString(failed));
    else
      AfxMessageBox((CString("Executing template error: can't create file:\n") + CString(failed)).GetString(), MB_OK);
    if (gk::kernel::HasWildcards(source.GetString())) return CErrorResult(code);
  }
  return CErrorResult();
}

void CreateTemplateFolders(const CGalleryTemplate& gallery, const CString& outputFolder) {
  for (const CString& entry : gallery.GetDirectories()) {
    const std::string relative = WithSlashes(entry).str();
    if (gk::templates::ReachesOutside(relative.c_str())) {
      ShowFormatted(IDS_GALLERY_PATH_OUTSIDE, entry);
      continue;
    }
    // One level, made inside a folder opened inside the gallery. An existing folder
    // or one that cannot be made is passed over: the page's output names the files
    // it needs and fails there if they cannot be written.
    const size_t slash = relative.rfind('/');
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") continue;
    const int parent =
        gk::inside::OpenFolder(outputFolder.str(), slash == std::string::npos ? "" : relative.substr(0, slash), false);
    if (parent < 0) {
      if (errno == EXDEV || errno == ELOOP) ShowFormatted(IDS_GALLERY_PATH_OUTSIDE, entry);
      continue;
    }
    mkdirat(parent, name.c_str(), 0777);
    close(parent);
  }
}

void ShowOutputFailure(const CTemplateScriptHost& host, int code) {
  CString text = "Executing template error: ";
  if (code == ME_FILE_CREATE) text += CString("can't create file:\n") + host.FailedFile;
  AfxMessageBox(text.GetString(), MB_OK);
}

// The progress of the generation that runs a page now (one at a time: the
// interpreter is process-wide).
CProgressSink* g_runningProgress = nullptr;

// Asked by the interpreter while the page runs: handles the thread's messages so
// that the Cancel button can be pressed, and answers whether it was.
int PollProgress() {
  MSG msg{};
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loops further out
      return 1;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return g_runningProgress != nullptr && g_runningProgress->IsAbortRequested() ? 1 : 0;
}

// A page is running (messages handled meanwhile must not start another one: the
// interpreter is process-wide).
bool g_pageRunning = false;

// Installs the poll for as long as the page runs.
class ProgressPoll {
 public:
  explicit ProgressPoll(CProgressSink* progress) : active_(progress != nullptr) {
    g_pageRunning = true;
    if (!active_) return;
    g_runningProgress = progress;
    kithost::SetStopPoll(PollProgress);
  }
  ~ProgressPoll() {
    g_pageRunning = false;
    if (!active_) return;
    kithost::SetStopPoll(nullptr);
    g_runningProgress = nullptr;
  }
  ProgressPoll(const ProgressPoll&) = delete;
  ProgressPoll& operator=(const ProgressPoll&) = delete;

 private:
  bool active_;
};

// The lists the model holds after its gallery jobs.
GalleryPictureLists GalleryListsOf(CApplicationModel& model) {
  GalleryPictureLists lists;
  lists.ThumbnailNames = model.GetBatchTargetNames();
  lists.ImageNames = model.m_galleryPictureNames;
  lists.ThumbnailWidths = model.m_thumbnailWidths;
  lists.ThumbnailHeights = model.m_thumbnailHeights;
  lists.ImageWidths = model.m_pictureWidths;
  lists.ImageHeights = model.m_pictureHeights;
  lists.CreationTimes = model.m_creationTimes;
  // The model keeps 32-bit sizes; read them back as the unsigned byte counts they are.
  for (int size : model.GetFileSizes()) lists.ImageFileSizes.push_back(static_cast<uint32_t>(size));
  lists.ThumbsFolder = model.GetThumbsFolderName();
  lists.ImagesFolder = model.GetImagesFolderName();
  lists.MiscFolder = model.GetMiscFolderName();
  return lists;
}

}  // namespace

CErrorResult GenerateGalleryPages(const CTemplateCatalogue& catalogue, const GalleryPictureLists& lists,
                                  const CGalleryRequest& request, CProgressSink* progress) noexcept(false) {
  if (g_pageRunning) return CErrorResult(ME_WRONG_STATE);
  if (catalogue.Templates.empty()) {
    AfxMessageBox(IDS_GALLERY_NO_TEMPLATES, MB_OK);
    return CErrorResult(ME_MISSING_SOURCE);
  }
  if (request.TemplateIndex < 0 || static_cast<size_t>(request.TemplateIndex) >= catalogue.Templates.size() ||
      catalogue.Templates[static_cast<size_t>(request.TemplateIndex)] == nullptr)
    return CErrorResult(ME_BAD_ARGUMENT);
  const CGalleryTemplate& gallery = *catalogue.Templates[static_cast<size_t>(request.TemplateIndex)];

  CTemplateScriptHost host;
  host.InitInterpreter();
  InjectGalleryVariables(host, lists);
  InjectParameters(host, gallery);

  CErrorResult copied = CopyTemplateFiles(gallery, request.OutputFolder);
  if (copied.GetCode() != ME_SUCCESS) return copied;
  CreateTemplateFolders(gallery, request.OutputFolder);

  host.SetPackageFolder(PackageFolder(gallery));
  CErrorResult loaded = host.LoadPage(gallery.GetScriptFile());
  if (loaded.GetCode() != ME_SUCCESS) {
    AfxMessageBox((ResourceText(IDS_GALLERY_SCRIPT_UNREADABLE) + gallery.GetScriptFile()).GetString(), MB_OK);
    return loaded;
  }
  host.SetStartPage(request.StartPage);
  host.SetOutputFolder(request.OutputFolder);

  CErrorResult ran;
  {
    ProgressPoll poll(progress);
    ran = host.Run();
  }
  if (ran.GetCode() != ME_SUCCESS) {
    ReportScriptError(host);
    return CErrorResult(ME_GALLERY_SCRIPT);
  }
  CErrorResult written = host.WriteOutput();
  if (const int code = written.GetCode(); code != ME_SUCCESS) {
    ShowOutputFailure(host, code);
    return CErrorResult(ME_GALLERY_SCRIPT);
  }
  return CErrorResult();
}

CErrorResult GenerateGallery(CApplicationModel& model, const CGalleryRequest& request,
                             CProgressSink* progress) noexcept(false) {
  return GenerateGalleryPages(model.GetCatalogue(), GalleryListsOf(model), request, progress);
}

CErrorResult GetCssFontFamilies(std::vector<CString>& out) {
  out = {"Arial, Helvetica, sans-serif",           "Times New Roman, Times, serif",
         "Courier New, Courier, mono",             "Georgia, Times New Roman, Times, serif",
         "Verdana, Arial, Helvetica, sans-serif",  "Geneva, Arial, Helvetica, sans-serif"};
  return CErrorResult();
}

CErrorResult GetCssFontSizes(std::vector<CString>& out) {
  out = {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large"};
  return CErrorResult();
}
