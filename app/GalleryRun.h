// Making a web gallery into its output folder: the thumbnail batch into "Thumbs/" and
// the gallery picture job into "Images/", each waited for with the window system live,
// the sizes of what each wrote kept in the model's gallery lists, then the selected
// template's pages. The batch-run dialog and the gallery wizard's last step share it.
//
// The run stops where the sink's abort flag is found raised: after a job (no further
// job, no pages) or, with `stoppablePages`, inside the page's script. A job that took
// no picture (22000, the batch engine has said so) is not waited for; after the
// picture job's 22000 no page is written. The sink must be running (SetRunning).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/afx/cstring.h"

class CApplicationModel;
class CEventProgressSink;
class CWnd;

// The pictures that either job of a run did not write (source paths, each once, in
// the order the jobs met them) and how many pictures the run took.
struct GalleryRunFailures {
  std::vector<CString> pictures;
  size_t total = 0;
};

struct GalleryRunOptions {
  bool selectedOnly = false;
  bool overwrite = true;        // thumbnails over files of the same name
  bool nameAfterSource = true;  // thumbnail names from the source files, as JPEG
  // While the thumbnail job is built: flatten onto the template's default background
  // without transparency and save as JPEG with the gallery's thumbnail quality and
  // format; the batch settings get their values back at once.
  bool thumbnailSettings = true;
  bool reloadTemplates = false;  // read the catalogue again before the pages
  bool stoppablePages = true;    // the page's script asks the sink's abort flag
  GalleryRunFailures* failures = nullptr;  // when given, filled after each job
};

enum class GalleryRunStep { kThumbnails, kImages, kPages };

enum class GalleryRunResult {
  kFolderFailed,      // a sub-folder could not be made ready (message shown)
  kAborted,           // the abort flag stopped it
  kNothingToDo,       // the picture job took no picture: no pages
  kGenerationFailed,  // the pages failed (generation has shown why)
  kGenerated,
};

// `folder` is ready and ends with '/'. `onStep` is told before each step starts.
GalleryRunResult RunGalleryInto(CApplicationModel& model, CEventProgressSink& sink, const CString& folder,
                                const GalleryRunOptions& options,
                                const std::function<void(GalleryRunStep)>& onStep = {});

// The "..." button of an output folder edit: the folder picker (title string
// kOutputFolderTitle, with its edit box) starts at the edit's folder; a chosen folder
// goes into the edit and `folder`. False when the picker was cancelled.
constexpr UINT kOutputFolderTitle = 1196;
bool BrowseOutputFolder(CWnd* owner, int editId, CString& folder);
