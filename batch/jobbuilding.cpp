// The pipelines, the output names and the jobs of CApplicationModel.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "batch/applicationmodel.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/webimagecommand.h"
#include "platform/files/fileutils.h"
#include "batch/settings.h"
#include "batch/windowhooks.h"
#include "imaging/core/JpegSections.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/kernel/files.h"
#include "platform/user/messagebox.h"

namespace {

// Strings of the program's table.
constexpr UINT IDS_DUPLICATE_NAMES = 1090;
constexpr UINT IDS_ALL_TARGETS_EXIST = 1093;

// Leading zeros beyond this many are not honoured (a damaged setting could ask for
// millions).
constexpr int kMaxPaddingZeroes = 64;

// The target extension of SaveCommand's OutputFormat.
constexpr const char* kFormatExtensions[] = {".bmp", ".jpg", ".tif", ".png"};

// The position of the dot that starts the extension of the name's file part, or
// npos when the file part has none (a dot in a folder name is no extension).
size_t ExtensionDot(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return dot;
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos && separator > dot) return std::string::npos;
  return dot;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  return text;
}

// The name without its extension, + ".jpg" (the gallery's and JPEG naming's rule).
CString JpegName(const CString& displayName) {
  std::string name = displayName.GetString();
  const size_t dot = ExtensionDot(name);
  if (dot != std::string::npos) name.erase(dot);
  return (name + ".jpg").c_str();
}

// The list of a registered command, or an empty one named after it.
CParameterList CommandList(const CApplicationModel& model, const char* name) {
  if (GenericCommand* command = model.FindCommand(name)) return command->GetParameters();
  CParameterList empty;
  empty.SetName(name);
  return empty;
}

// The entry's last-write time, or the time of capture its Exif record gives. An
// entry whose thumbnail has not been loaded yet knows no file time: the file is asked.
CTime CreationTime(const CImageFileEntry& entry) {
  FILETIME written = entry.m_info.attributes.ftLastWriteTime;
  if (written.dwLowDateTime == 0 && written.dwHighDateTime == 0) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExA(entry.m_path, GetFileExInfoStandard, &data)) written = data.ftLastWriteTime;
  }
  CTime time(written);
  const CJpegSectionList* sections = entry.m_info.sections;
  const ExifRecord* record = sections != nullptr ? sections->GetRecord() : nullptr;
  if (record != nullptr) {
    const std::string taken(record->dateTaken, strnlen(record->dateTaken, sizeof(record->dateTaken)));
    if (!taken.empty()) ParseExifDateTime(taken.c_str(), time);
  }
  return time;
}

// Pixels of the entry's picture as its file declares them: what the thumbnail load
// found, else nothing (0) and the path goes to `unknown` to be read from its header.
uint64_t DeclaredPixels(const CImageFileEntry& entry, std::vector<std::string>& unknown) {
  const CImageFileInfo& info = entry.m_info;
  if (info.pixelFormat != -1 && info.width > 0 && info.height > 0)
    return static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height);
  unknown.push_back(entry.m_path.GetString());
  return 0;
}

// The largest of `known` and the sizes the headers of `paths` declare; read outside
// the list's lock, so the thumbnail loader is not held up.
uint64_t LargestPicture(uint64_t known, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    int width = 0;
    int height = 0;
    if (ReadImageFileSize(path.c_str(), &width, &height) == 0)
      known = std::max(known, static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
  }
  return known;
}

// Holds a list's lock for one scope: the loader thread writes the entries' picture
// information while it decodes.
class ListLock {
 public:
  explicit ListLock(CImageFileList& list) : m_list(list) { m_list.Lock(); }
  ~ListLock() { m_list.Unlock(); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  CImageFileList& m_list;
};

// Visits the entries of the list that take part, in order, under the list's lock:
// every one, or with selected-only those the thumbnail view selects (none without a
// view).
template <class Visit>
void ForEachTaken(CImageFileList& list, bool selectedOnly, Visit visit) {
  ListLock hold(list);
  CWindowHooks& hooks = GetWindowHooks();
  const int count = list.GetCount();
  for (int k = 0; k < count; ++k) {
    if (selectedOnly && !(hooks.HasThumbnailView() && hooks.IsSelected(k))) continue;
    if (CImageFileEntry* entry = list.GetEntry(k)) visit(*entry);
  }
}

// The folder a path names, resolved the way the file system sees it ("a/./b/" and
// "a/b" are one folder), for comparing folders.
std::filesystem::path ResolvedFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
  if (ec) resolved = std::filesystem::path(folder).lexically_normal();
  if (!resolved.has_filename()) resolved = resolved.parent_path();
  return resolved;
}

// The first of name, stem(1)tail, stem(2)tail, ... that `taken` refuses; true when
// that is not the name itself.
template <class Taken>
bool UniqueName(CString& name, Taken taken) {
  const std::string original = name.GetString();
  if (!taken(original)) return false;
  const size_t dot = ExtensionDot(original);
  const std::string stem = dot == std::string::npos ? original : original.substr(0, dot);
  const std::string tail = dot == std::string::npos ? std::string() : original.substr(dot);
  for (size_t n = 1;; ++n) {
    const std::string candidate = stem + "(" + std::to_string(n) + ")" + tail;
    if (!taken(candidate)) {
      name = candidate.c_str();
      return true;
    }
  }
}

// The target names of one run into one folder: each unique among the run's names,
// and never the name of another picture of the run that lies in that folder, which
// the workers could write over before its own turn reads it. A picture's own name
// stays its target only with `ownNameMayStay` (the user chose to overwrite).
class TargetNames {
 public:
  TargetNames(CImageFileList& list, bool selectedOnly, const CString& outputFolder, bool ownNameMayStay)
      : m_folder(ResolvedFolder(outputFolder.GetString())), m_ownNameMayStay(ownNameMayStay) {
    ForEachTaken(list, selectedOnly, [this](CImageFileEntry& entry) {
      const std::string own = NameInFolder(entry.m_path);
      if (!own.empty()) m_sources.insert(own);
    });
  }

  // Makes `name` the entry's unique target name and takes it; true when it changed.
  bool Take(const CImageFileEntry& entry, CString& name) {
    const std::string own =
        m_sources.empty() || !m_ownNameMayStay ? std::string() : NameInFolder(entry.m_path);
    const bool changed = UniqueName(name, [&](const std::string& candidate) {
      return m_used.count(candidate) != 0 || (candidate != own && m_sources.count(candidate) != 0);
    });
    m_used.insert(name.GetString());
    return changed;
  }

 private:
  // The file name of `path` when it lies directly in the output folder, else "".
  std::string NameInFolder(const CString& path) {
    const std::filesystem::path file(path.GetString());
    const std::string parent = file.parent_path().string();
    auto known = m_inFolder.find(parent);
    if (known == m_inFolder.end()) known = m_inFolder.emplace(parent, ResolvedFolder(parent) == m_folder).first;
    return known->second ? file.filename().string() : std::string();
  }

  std::filesystem::path m_folder;
  bool m_ownNameMayStay;
  std::map<std::string, bool> m_inFolder;  // folders of the pictures: the output folder?
  CApplicationModel::NameSet m_sources;
  CApplicationModel::NameSet m_used;
};

}  // namespace

// --- Pipelines ---------------------------------------------------------------------------

CPipeline CApplicationModel::GetPreviewPipeline() const {
  CPipeline pipeline{FindCommand("LoadCommand")};
  pipeline.insert(pipeline.end(), m_defaultBatch.begin(), m_defaultBatch.end());
  return pipeline;
}

CPipeline CApplicationModel::GetStylePreviewPipeline() const { return GetPreviewPipeline(); }

CPipeline CApplicationModel::GetBatchPipeline() const {
  CPipeline pipeline = GetPreviewPipeline();
  pipeline.push_back(FindCommand("SaveCommand"));
  return pipeline;
}

// --- Names -------------------------------------------------------------------------------

CString CApplicationModel::MakeOutputName(const CString& sourceName, const CString& extension, int index) {
  const std::string source = sourceName.GetString();
  std::string target = extension.GetString();

  // Keep the source's way of writing an equivalent extension (".JPG", ".jpeg").
  const size_t dot = ExtensionDot(source);
  const std::string sourceExtension = dot == std::string::npos ? std::string() : source.substr(dot);
  const std::string lowered = Lower(sourceExtension);
  if (!lowered.empty()) {
    if (lowered == target) target = sourceExtension;
    if (target == ".jpg" && (lowered == ".jpeg" || lowered == ".jif" || lowered == ".jpe")) target = sourceExtension;
    if (target == ".tif" && lowered == ".tiff") target = sourceExtension;
  }

  std::string base = dot == std::string::npos ? source : source.substr(0, dot);
  const size_t separator = base.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? std::string() : base.substr(0, separator + 1);
  if (separator != std::string::npos) base.erase(0, separator + 1);

  CParameterList& settings = m_applicationSettings;
  const bool affix = GenericCommand::ReadInt(settings, app_settings::kNamePrefixSuffixUsage) != 0;
  const bool numbered = GenericCommand::ReadInt(settings, app_settings::kNameAutoincrementUsage) != 0;
  const int mode = GenericCommand::ReadInt(settings, app_settings::kNamePrefixSuffixMode);
  const std::string text = GenericCommand::ReadString(settings, app_settings::kNamePrefixSuffix).GetString();
  const int start = GenericCommand::ReadInt(settings, app_settings::kNameAutoincrementStart);
  int padding = std::clamp(GenericCommand::ReadInt(settings, app_settings::kNamePaddingZeroes), 0, kMaxPaddingZeroes);
  const bool ignoreName = GenericCommand::ReadInt(settings, app_settings::kNameIgnoreFilename) != 0;

  // The file name is dropped only together with the running number.
  if (ignoreName && numbered) base.clear();
  if (affix) {
    if (mode == 0) base = text + base;
    else if (mode == 1) base += text;
  }
  if (numbered) {
    if (base.empty()) padding = std::max(padding, 1);
    if (padding != 0 || index != 0) {
      char digits[kMaxPaddingZeroes + 32];
      std::snprintf(digits, sizeof(digits), "%.*lld", padding,
                    static_cast<long long>(start) + static_cast<long long>(index));
      if (!ignoreName || mode == 0) base += digits;
      else if (mode == 1) base = digits + base;
    }
  }
  return (folder + base + target).c_str();
}

bool CApplicationModel::MakeUniqueName(const NameSet& used, CString& name) {
  // Among n = 1 .. size + 1 one candidate is always free.
  return UniqueName(name, [&used](const std::string& candidate) { return used.count(candidate) != 0; });
}

// --- Batch jobs --------------------------------------------------------------------------

CApplicationModel::BuiltJob CApplicationModel::BuildBatchJob(CProgressSink* sink, const CString& outputFolder,
                                                             bool selectedOnly, bool overwrite, bool jpegNaming,
                                                             int workerCount) {
  BuiltJob built;
  uint64_t largest = 0;
  std::vector<std::string> unsized;
  CSharedPointer<CBatchJob> job(new CBatchJob);
  job->GetStore() = m_store;

  CParameterStore itemStore;
  itemStore["LoadCommand"] = CommandList(*this, "LoadCommand");
  itemStore["RotateCommand"] = CommandList(*this, "RotateCommand");
  itemStore["SaveCommand"] = CommandList(*this, "SaveCommand");

  CParameterList& saveList = m_store["SaveCommand"];
  const int format = GenericCommand::ReadInt(saveList, SaveCommand::kOutputFormat);
  const CString extension =
      format >= 0 && format < static_cast<int>(std::size(kFormatExtensions)) ? kFormatExtensions[format] : ".bmp";

  m_batchTargetNames.clear();
  m_creationTimes.clear();
  m_runPictures.clear();
  // Naming after the sources is the program's own runs (the gallery's thumbnails, the
  // mail's pictures), which overwrite without the user having chosen it: they never
  // replace a picture's own file.
  TargetNames names(m_imageList, selectedOnly, outputFolder, !jpegNaming);
  int runningIndex = 0;
  ForEachTaken(m_imageList, selectedOnly, [&](CImageFileEntry& entry) {
    CString name;
    if (jpegNaming) {
      name = JpegName(entry.m_displayName);
    } else {
      name = MakeOutputName(entry.m_displayName, extension, runningIndex);
      ++runningIndex;
    }
    if (names.Take(entry, name)) built.renamed = true;
    m_batchTargetNames.push_back(name);
    m_creationTimes.push_back(CreationTime(entry));

    const CString target = outputFolder + name;
    if (!overwrite && FileExists(target)) return;

    GenericCommand::WriteString(itemStore["LoadCommand"], LoadCommand::kLoadFileName, entry.m_path);
    GenericCommand::WriteInt(itemStore["RotateCommand"], RotateCommand::kRotationAngle, entry.m_rotation);
    CParameterList save = saveList;
    GenericCommand::WriteString(save, SaveCommand::kSaveFileName, target);
    itemStore["SaveCommand"] = std::move(save);
    job->AddItem(CBatchItem(nullptr, itemStore));
    m_runPictures.push_back(entry.m_path);
    largest = std::max(largest, DeclaredPixels(entry, unsized));
  });

  job->SetWorkerCount(workerCount);
  job->SetLargestPicturePixels(LargestPicture(largest, unsized));
  job->SetSink(sink);
  job->SetNotifyWindow(nullptr);
  job->SetKeepSnapshots(false);
  job->SetLockWhileRunning(false);
  if (job->GetItemCount() > 0) built.job = job;
  return built;
}

CErrorResult CApplicationModel::RunBatch(CProgressSink* sink, const CString& outputFolder, bool selectedOnly,
                                         bool overwrite, bool jpegNaming, int workerCount) {
  return StartBatchJob(BuildBatchJob(sink, outputFolder, selectedOnly, overwrite, jpegNaming, workerCount), jpegNaming);
}

CErrorResult CApplicationModel::RunGalleryThumbnails(CProgressSink* sink, const CString& outputFolder,
                                                     bool selectedOnly) {
  BuiltJob built = BuildBatchJob(sink, outputFolder, selectedOnly, true, true, CBatchJob::kAllProcessors);
  if (built.job) built.job->SetLoadUpright(true);
  return StartBatchJob(built, true);
}

CErrorResult CApplicationModel::StartBatchJob(const BuiltJob& built, bool jpegNaming) {
  if (!built.job) {
    AfxMessageBox(IDS_ALL_TARGETS_EXIST, MB_ICONINFORMATION);
    return CErrorResult(ME_JOB_EMPTY);
  }
  if (built.renamed && !jpegNaming) AfxMessageBox(IDS_DUPLICATE_NAMES, MB_ICONINFORMATION);
  ClearSavedSizes();
  ClearFileSizes();
  ClearFailedPictures();
  GetJobRunner().Start(built.job, GetBatchPipeline(), false);
  return CErrorResult();
}

// --- Gallery image jobs ------------------------------------------------------------------

CApplicationModel::BuiltJob CApplicationModel::BuildGalleryImageJob(CProgressSink* sink,
                                                                    const CString& outputFolder,
                                                                    bool selectedOnly) {
  BuiltJob built;
  m_galleryPictureNames.clear();
  m_pictureWidths.clear();
  m_pictureHeights.clear();
  m_runPictures.clear();

  CParameterList& web = m_webGallerySettings;
  const int resize = GenericCommand::ReadInt(web, web_settings::kWebResizeImages);
  const int width = GenericCommand::ReadInt(web, web_settings::kWebLargeImageWidth);
  const int height = GenericCommand::ReadInt(web, web_settings::kWebLargeImageHeight);
  const int quality = GenericCommand::ReadInt(web, web_settings::kWebLargeJPEGQuality);

  CSharedPointer<CBatchJob> job(new CBatchJob);
  const CParameterList webList = CommandList(*this, "WebImageCommand");
  // The gallery overwrites without asking: its pictures never replace their source.
  TargetNames names(m_imageList, selectedOnly, outputFolder, false);
  uint64_t largest = 0;
  std::vector<std::string> unsized;
  ForEachTaken(m_imageList, selectedOnly, [&](CImageFileEntry& entry) {
    CString name = JpegName(entry.m_displayName);
    if (names.Take(entry, name)) built.renamed = true;
    m_galleryPictureNames.push_back(name);

    CParameterStore itemStore;
    CParameterList& list = itemStore["WebImageCommand"] = webList;
    GenericCommand::WriteString(list, WebImageCommand::kSrcPath, entry.m_path);
    GenericCommand::WriteString(list, WebImageCommand::kTargetPath, outputFolder + name);
    GenericCommand::WriteInt(list, WebImageCommand::kTargetWidth, width);
    GenericCommand::WriteInt(list, WebImageCommand::kTargetHeight, height);
    GenericCommand::WriteInt(list, WebImageCommand::kRotationAngle, entry.m_rotation);
    GenericCommand::WriteInt(list, WebImageCommand::kJpegFormat, 0);
    GenericCommand::WriteInt(list, WebImageCommand::kJpegQuality, quality);
    GenericCommand::WriteBool(list, WebImageCommand::kResizeImages, resize != 0);
    // The item carries its own copy of what the list knows of the picture, so the list
    // may change while the job runs.
    CBatchItem item(nullptr, itemStore);
    if (entry.m_info.pixelFormat != -1)
      item.SetPictureInfo({entry.m_info.width, entry.m_info.height, entry.m_info.fileFormat});
    job->AddItem(item);
    m_runPictures.push_back(entry.m_path);
    largest = std::max(largest, DeclaredPixels(entry, unsized));
  });
  job->SetWorkerCount(CBatchJob::kAllProcessors);
  job->SetLargestPicturePixels(LargestPicture(largest, unsized));
  job->SetSink(sink);
  if (job->GetItemCount() > 0) built.job = job;
  return built;
}

CErrorResult CApplicationModel::RunGalleryImages(CProgressSink* sink, const CString& outputFolder,
                                                 bool selectedOnly) {
  BuiltJob built = BuildGalleryImageJob(sink, outputFolder, selectedOnly);
  if (!built.job) return CErrorResult(ME_JOB_EMPTY);
  ClearSavedSizes();
  ClearFileSizes();
  ClearFailedPictures();
  CPipeline pipeline{FindCommand("WebImageCommand")};
  GetJobRunner().Start(built.job, pipeline, false);
  return CErrorResult();
}
