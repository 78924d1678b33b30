// CApplicationModel: the engine's state for the whole run.
//
// One model holds the registry of commands, the parameter store with every command's
// current list, the two settings groups, the image file lists the views show, the
// gallery template catalogue, the default batch list and the per-run lists a batch or
// a gallery run fills (target names, creation times, saved sizes, file sizes). The
// program reaches it through GetApplicationModel; it is built on first use and, at
// process exit, writes the last-opened image list and saves every list to the
// registry.
//
// Construction: every command is created (each loads its list from the registry) and
// registered, the current preset record is made, the two settings groups are loaded,
// and the default batch list (Rotate, Resize, Marker, Frame, Shadow, Flatten) is
// filled. Destruction: the main list is written to the last-opened list file when it
// holds pictures (a failure is dropped), every list is saved, the thumbnail loaders
// and the job runner are stopped, and only then are the commands deleted, so no
// worker still runs one of them (a worker that would not stop keeps them alive).
//
// Folders are computed on every call from the program folder (gk::ProgramFolder) and
// end with '/' where they name a folder.
//
// Tests construct their own model (with a temporary registry and program folder); the
// program has only the one that GetApplicationModel makes.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/batchjob.h"
#include "batch/genericcommand.h"
#include "batch/imagefilelist.h"
#include "batch/jobrunner.h"
#include "batch/parameterlist.h"
#include "batch/parameterstore.h"
#include "batch/presets.h"
#include "batch/sharedpointer.h"
#include "templates/TemplateCatalogue.h"
#include "platform/afx/errorresult.h"
#include "platform/afx/cstring.h"
#include "platform/afx/ctime.h"
#include "platform/afx/geometry.h"
#include "platform/base/wintypes.h"

class CGalleryTemplate;
class CProgressSink;
class CRasterImage;

class CApplicationModel {
 public:
  // The name of the list file at exit and start-up, in the program folder.
  static constexpr const char* kLastListFileName = "LastOpened.gklst";
  // The first line of a list file.
  static constexpr const char* kListFileHeader = "Glimmerkit listing file.";

  using CommandMap = std::map<std::string, GenericCommand*>;
  // Compared byte by byte (a set of CString would compare the text pointers).
  using NameSet = std::set<std::string>;

  CApplicationModel();
  ~CApplicationModel();
  CApplicationModel(const CApplicationModel&) = delete;
  CApplicationModel& operator=(const CApplicationModel&) = delete;

  // The program's one model (GetApplicationModel).
  static CApplicationModel& Instance();

  // --- Commands and parameters ------------------------------------------------------
  // Stores the command under its name (a later one of the same name replaces the
  // pointer; the model owns both). With keepParameters, a copy of its list goes into
  // the parameter store under the same name.
  void RegisterCommand(GenericCommand* command, bool keepParameters);
  void CreateCommands();
  void DeleteCommands();
  GenericCommand* FindCommand(const std::string& name) const;
  // The store's list for the name (a new name gets an empty list).
  CParameterList& GetCommandParameters(const std::string& name);
  const CommandMap& GetCommands() const { return m_commands; }
  const std::vector<GenericCommand*>& GetDefaultBatchList() const { return m_defaultBatch; }

  CParameterStore& GetParameterStore() { return m_store; }
  CParameterList& GetApplicationSettings() { return m_applicationSettings; }
  CParameterList& GetWebGallerySettings() { return m_webGallerySettings; }
  // Saves every list of the store in its order, then ApplicationSettings, then
  // WebGallerySettings; results are not checked.
  void SaveSettings();

  // --- Lists -----------------------------------------------------------------------
  CImageFileList& GetImageList() { return m_imageList; }
  CFolderImageList& GetMaskList() { return m_maskList; }
  CTextureImageList& GetTextureList() { return m_textureList; }
  CPresetList& GetPresetList() { return m_presetList; }

  // --- Windows ---------------------------------------------------------------------
  CJobRunner& GetJobRunner();
  HWND GetMainWindow();
  CRasterImage* GetPreviewImage();

  // --- Templates -------------------------------------------------------------------
  std::vector<CGalleryTemplate*>& GetTemplates() { return m_catalogue.Templates; }
  // Null when the index is negative or not below the count.
  CGalleryTemplate* GetTemplate(int index);
  int GetSelectedTemplateIndex() const { return m_catalogue.CurrentIndex; }
  void SetSelectedTemplateIndex(int index) { m_catalogue.CurrentIndex = index; }
  CGalleryTemplate* GetSelectedTemplate() { return GetTemplate(m_catalogue.CurrentIndex); }
  CTemplateCatalogue& GetCatalogue() { return m_catalogue; }
  // Empties the catalogue and scans the Templates folder recursively.
  void LoadTemplates();

  // --- Folders (computed on every call) -----------------------------------------------
  CString GetProgramFolder() const;   // no trailing '/'
  CString GetStylesFolder() const;    // gk::ProgramDataFolder() + "/Styles/"
  CString GetTemplatesFolder() const; // program folder + "/Templates/"
  CString GetLastListPath() const;    // gk::ProgramDataFolder() + "/LastOpened.gklst"
  // The program's private folder below the system's temporary folder (made on first
  // use, owner only, removed at exit: gk::PrivateTempFolder); empty when it cannot be made.
  CString GetTempFolder() const;
  CString GetThumbsFolderName() const { return "Thumbs/"; }
  CString GetImagesFolderName() const { return "Images/"; }
  CString GetMiscFolderName() const { return "Misc/"; }

  // --- Per-run lists -----------------------------------------------------------------
  // Saved sizes and file sizes are recorded by the commands on the worker threads and
  // read on the user-interface thread after the job; a lock guards them. They are
  // kept in the order of the job's items, whichever worker finished first; sizes of
  // one item stay in the order they came, and those added without an item index
  // follow everything recorded so far.
  int GetSavedSizeCount() const;
  CSize GetSavedSize(int index) const;  // index must be in range
  void AddSavedSize(const CSize& size);
  void AddSavedSize(size_t itemIndex, const CSize& size);
  void ClearSavedSizes();
  void AddFileSize(int size);
  void AddFileSize(size_t itemIndex, int size);
  void ClearFileSizes();
  std::vector<int> GetFileSizes() const;
  std::vector<CString>& GetBatchTargetNames() { return m_batchTargetNames; }
  // The pictures the last started job did not write (its source could not be read,
  // its target could not be written), as the paths of their source files in the
  // order of the job's items; a picture the job never reached (an aborted run) is
  // not among them. Recorded by the workers, read after the job.
  std::vector<CString> GetFailedPictures() const;
  void AddFailedPicture(size_t itemIndex);
  void ClearFailedPictures();
  // How many pictures the last built job took.
  size_t GetRunPictureCount() const { return m_runPictures.size(); }

  // Filled by the gallery wizard and read by gallery generation.
  std::vector<int> m_thumbnailWidths;
  std::vector<int> m_thumbnailHeights;
  std::vector<int> m_pictureWidths;
  std::vector<int> m_pictureHeights;
  std::vector<CTime> m_creationTimes;     // one per target of the last batch
  std::vector<CString> m_galleryPictureNames;

  // True when the file can be opened for reading.
  static bool FileExists(const char* path);
  // The filter of the file dialogs that open pictures ("name|patterns|...||").
  static const char* GetImageFileFilter();

  // --- Pipelines and jobs ----------------------------------------------------------------
  // LoadCommand followed by the default batch list.
  CPipeline GetPreviewPipeline() const;
  CPipeline GetStylePreviewPipeline() const;
  // LoadCommand, the default batch list, SaveCommand.
  CPipeline GetBatchPipeline() const;

  // The output name of one picture under the naming rules of ApplicationSettings;
  // `extension` is ".bmp", ".jpg", ".tif" or ".png", `index` the running index.
  CString MakeOutputName(const CString& sourceName, const CString& extension, int index);
  // Makes `name` unique within `used` with "%s(%d)%s"; true when it changed it. The
  // caller adds the final name to the set.
  static bool MakeUniqueName(const NameSet& used, CString& name);

  // What a job build produced: the job (null when no picture is left) and whether
  // a name had to be made unique.
  struct BuiltJob {
    CSharedPointer<CBatchJob> job;
    bool renamed = false;
  };
  // The job RunBatch starts, built without starting it and without messages.
  BuiltJob BuildBatchJob(CProgressSink* sink, const CString& outputFolder, bool selectedOnly, bool overwrite,
                         bool jpegNaming, int workerCount = CBatchJob::kAllProcessors);
  // The job RunGalleryImages starts, built without starting it.
  BuiltJob BuildGalleryImageJob(CProgressSink* sink, const CString& outputFolder, bool selectedOnly);

  // Builds and starts a batch job: 0 started, 22000 nothing left to do (after the
  // message that every target exists). The job runs on as many workers as the
  // machine allows, or on at most `workerCount` (the e-mail preparation passes 1).
  CErrorResult RunBatch(CProgressSink* sink, const CString& outputFolder, bool selectedOnly, bool overwrite,
                        bool jpegNaming, int workerCount = CBatchJob::kAllProcessors);
  // The thumbnail job of a gallery: RunBatch with overwrite and JPEG naming, whose
  // pictures are turned upright by their Exif orientation as they are loaded, so the
  // thumbnails stand as the browser shows the gallery's pictures.
  CErrorResult RunGalleryThumbnails(CProgressSink* sink, const CString& outputFolder, bool selectedOnly);
  // Builds and starts the gallery image job: 0 started, 22000 no picture taken.
  CErrorResult RunGalleryImages(CProgressSink* sink, const CString& outputFolder, bool selectedOnly);

  // --- The list file ------------------------------------------------------------------
  // Writes the main list (header line, one path per line, CR LF): 0, 200 when the
  // file cannot be created, 203 when it cannot be written (an older file is kept in
  // both cases: the list is written beside it and renamed into place).
  CErrorResult SaveImageList(const char* path);
  // Replaces the main list by the existing files the list file names (lines after
  // the first), re-lays the view out, starts the thumbnail loader and makes sure
  // something is selected: 0; 201 when the file cannot be opened, 202 when it cannot
  // be read, is over 256 MiB or holds a zero byte (the current list is then kept).
  CErrorResult LoadImageList(const char* path);

 private:
  struct ProcessWide {};
  explicit CApplicationModel(ProcessWide);
  void Construct();
  static void RecordSavedSize(size_t itemIndex, CSize size);
  static void RecordFailedPicture(size_t itemIndex);
  // Starts a built batch job: message 1093 and 22000 without one, message 1090 when a
  // name was made unique without JPEG naming.
  CErrorResult StartBatchJob(const BuiltJob& built, bool jpegNaming);

  // Values kept in item order (see the per-run lists above).
  template <class T>
  class ItemOrdered {
   public:
    void Add(size_t itemIndex, const T& value);
    void Append(const T& value);
    void Clear() { m_entries.clear(); }
    size_t Size() const { return m_entries.size(); }
    const T& At(size_t i) const { return m_entries.at(i).second; }
    std::vector<T> Values() const;

   private:
    std::vector<std::pair<size_t, T>> m_entries;  // sorted by item index
  };

  bool m_processWide = false;

  mutable std::mutex m_sizesLock;
  ItemOrdered<int> m_fileSizes;
  CImageFileList m_imageList;
  CFolderImageList m_maskList;
  CTextureImageList m_textureList;
  CPresetList m_presetList;
  CommandMap m_commands;
  CParameterStore m_store;
  CParameterList m_applicationSettings;
  CParameterList m_webGallerySettings;
  std::vector<GenericCommand*> m_defaultBatch;
  std::vector<CString> m_batchTargetNames;
  std::vector<CString> m_runPictures;  // the source of each item of the last built job
  std::set<size_t> m_failedItems;      // guarded by m_sizesLock
  CTemplateCatalogue m_catalogue;
  ItemOrdered<CSize> m_savedSizes;
};

// The program's one model, built on the first call.
CApplicationModel& GetApplicationModel();

