// The catalogue of gallery template packages found below a folder (the program's
// Templates folder). The application model owns one; the gallery wizard lists it and
// keeps the user's choice in CurrentIndex; gallery generation takes a template by index.
#pragma once

#include <vector>

#include "templates/GalleryTemplate.h"
#include "platform/afx/errorresult.h"

class CTemplateCatalogue {
 public:
  CTemplateCatalogue() = default;
  CTemplateCatalogue(const CTemplateCatalogue&) = delete;
  CTemplateCatalogue& operator=(const CTemplateCatalogue&) = delete;
  virtual ~CTemplateCatalogue();

  // Deletes every template; CurrentIndex keeps its value.
  void Clear();

  // With clearFirst, Clear first. Lists every entry of the folder ("." and ".."
  // skipped) in the order the file system gives: sub-folders are scanned the same way
  // (depth first, without clearing; symbolic links to folders are not followed, so a
  // link loop cannot recurse for ever), and files whose name ends in ".gkt" in any
  // letter case are loaded. Always success, also for a missing or empty folder.
  CErrorResult ScanFolder(const char* folder, bool clearFirst) noexcept(false);

  // Reads one package and lists it when it loaded. Success also when the package was
  // refused (its messages were shown); the code of a CMException that escaped.
  CErrorResult LoadTemplate(const char* path) noexcept(false);

  // The loaded packages (owned), in the order the scan met them.
  std::vector<CGalleryTemplate*> Templates;
  // The template chosen in the wizard; -1 when none.
  int CurrentIndex = -1;
};
