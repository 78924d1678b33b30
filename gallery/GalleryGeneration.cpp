#include "gallery/GalleryGeneration.h"

#include <algorithm>
#include <string>

#include "batch/applicationmodel.h"
#include "platform/files/fileutils.h"
#include "gallery/ScriptErrorReport.h"
#include "gallery/TemplateScriptHost.h"
#include "platform/kernel/files.h"
#include "platform/kernel/paths.h"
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

// Copies the package's files into the gallery. Entries that cannot be read are
// reported and passed over; a failing copy inside a wildcard entry ends generation.
CErrorResult CopyTemplateFiles(const CGalleryTemplate& gallery, const CString& outputFolder) {
  const CString folder = PackageFolder(gallery);
  for (const auto& [key, destinationText] : gallery.GetFiles()) {
    CString source = key;
    if (source.Left(folder.GetLength()) == folder)
      source = folder + WithSlashes(source.Mid(folder.GetLength()));
    const CString destination = WithSlashes(destinationText);
    if (gk::templates::ReachesOutside(destination.GetString())) {
      ShowFormatted(IDS_GALLERY_PATH_OUTSIDE, destinationText);
      continue;
    }
    const std::string target = gk::JoinPath(outputFolder.str(), destination.str());
    try {
      CErrorResult copied = CopyFolder(source.GetString(), target.c_str());
      if (copied.GetCode() == ME_FILE_OPEN) ShowFormatted(IDS_GALLERY_COPY_UNREADABLE, source);
    } catch (const CMException& failure) {
      return CErrorResult(failure);
    }
  }
  return CErrorResult();
}

void CreateTemplateFolders(const CGalleryTemplate& gallery, const CString& outputFolder) {
  for (const CString& entry : gallery.GetDirectories()) {
    const CString relative = WithSlashes(entry);
    if (gk::templates::ReachesOutside(relative.GetString())) {
      ShowFormatted(IDS_GALLERY_PATH_OUTSIDE, entry);
      continue;
    }
    // An existing folder or one that cannot be made is passed over: the page's
    // output names the files it needs and fails there if they cannot be written.
    CreateDirectory(gk::JoinPath(outputFolder.str(), relative.str()).c_str(), nullptr);
  }
}

void ShowOutputFailure(const CTemplateScriptHost& host, int code) {
  CString text = "Executing template error: ";
  if (code == ME_FILE_CREATE) text += CString("can't create file:\n") + host.FailedFile;
  AfxMessageBox(text.GetString(), MB_OK);
}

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
                                  const CGalleryRequest& request) noexcept(false) {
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

  CErrorResult loaded = host.LoadPage(gallery.GetScriptFile());
  if (loaded.GetCode() != ME_SUCCESS) {
    AfxMessageBox((ResourceText(IDS_GALLERY_SCRIPT_UNREADABLE) + gallery.GetScriptFile()).GetString(), MB_OK);
    return loaded;
  }
  host.SetStartPage(request.StartPage);
  host.SetOutputFolder(request.OutputFolder);
  host.SetPackageFolder(PackageFolder(gallery));

  CErrorResult ran = host.Run();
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

CErrorResult GenerateGallery(CApplicationModel& model, const CGalleryRequest& request) noexcept(false) {
  return GenerateGalleryPages(model.GetCatalogue(), GalleryListsOf(model), request);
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
