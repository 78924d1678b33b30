// Writing a web gallery's pages from a template package.
//
// The gallery jobs have already put the thumbnails into "Thumbs/" and the resized
// pictures into "Images/" of the output folder; the application model holds their
// names, sizes, creation times and file sizes (GalleryPictureLists, one entry per
// picture in job order). Generation injects those as the page script's gallery
// variables, followed by the template's parameters, copies the template's files,
// creates its folders, runs the template's page through the script host and writes
// the files the page's output names. It runs on the user-interface thread.
//
// Every failure is returned, and all but a template index outside the catalogue (a
// caller's mistake) are shown to the user here: in a message box, or for a page that
// failed to run in the script-error report. A caller only decides whether to show
// its success link.
#pragma once

#include <cstdint>
#include <vector>

#include "templates/TemplateCatalogue.h"
#include "platform/afx/errorresult.h"
#include "platform/afx/cstring.h"
#include "platform/afx/ctime.h"

class CApplicationModel;
class CProgressSink;

// String-table texts of generation.
constexpr UINT IDS_GALLERY_NO_TEMPLATES = 1155;
constexpr UINT IDS_GALLERY_SCRIPT_UNREADABLE = 1157;  // followed by the script path
constexpr UINT IDS_GALLERY_COPY_UNREADABLE = 1173;    // "%s" the source path
constexpr UINT IDS_GALLERY_PATH_OUTSIDE = 1177;       // "%s" the entry's path

struct CGalleryRequest {
  int TemplateIndex = -1;  // into the catalogue
  CString OutputFolder;    // the gallery folder
  CString StartPage = "index.html";
};

// What the gallery jobs left in the application model, one entry per picture.
struct GalleryPictureLists {
  std::vector<CString> ThumbnailNames;  // file names inside ThumbsFolder
  std::vector<CString> ImageNames;      // file names inside ImagesFolder
  std::vector<int> ThumbnailWidths;
  std::vector<int> ThumbnailHeights;
  std::vector<int> ImageWidths;
  std::vector<int> ImageHeights;
  std::vector<CTime> CreationTimes;      // Exif date and time, else the file time
  // Bytes of the written gallery pictures. The page sees each one as a 32-bit
  // signed number (larger ones as the largest) and their total exactly.
  std::vector<uint32_t> ImageFileSizes;
  CString ThumbsFolder = "Thumbs/";
  CString ImagesFolder = "Images/";
  CString MiscFolder = "Misc/";
};

// Results besides success:
//   ME_MISSING_SOURCE    the catalogue is empty (message 1155)
//   ME_BAD_ARGUMENT      the request's template index is outside the catalogue
//   ME_WRONG_STATE       called while a page runs (from a message handled meanwhile)
//   ME_FILE_OPEN/READ    the page script cannot be read (message 1157)
//   ME_GALLERY_SCRIPT    the page failed to run (script-error report) or an output
//                        file cannot be written (message box naming it)
//   200/201/202/203      a file of a wildcard entry could not be copied (returned,
//                        never thrown)
// Nothing is written after a failed run; files copied before a failure stay.
//
// With `progress`, the page can be stopped: while it runs, the thread's pending
// messages are handled every few thousand commands and inside its waits (so the
// window holding a Cancel button stays live), and when progress->IsAbortRequested()
// answers true the page ends with its script error ("Program stopped by the user"
// at the line it was running), reported like any other. kithost::RequestStop does
// the same from anywhere.
CErrorResult GenerateGalleryPages(const CTemplateCatalogue& catalogue, const GalleryPictureLists& lists,
                                  const CGalleryRequest& request, CProgressSink* progress = nullptr) noexcept(false);

// The model's operation: generation over the model's catalogue and the lists its
// gallery jobs filled (thumbnail names from the batch target names, picture names,
// sizes, creation times and file sizes).
CErrorResult GenerateGallery(CApplicationModel& model, const CGalleryRequest& request,
                             CProgressSink* progress = nullptr) noexcept(false);

// The two choice lists of the page-style page. Each empties `out`, fills it and
// answers success.
CErrorResult GetCssFontFamilies(std::vector<CString>& out);
CErrorResult GetCssFontSizes(std::vector<CString>& out);
