/*
 * Fills Templates with the packages found below a folder. ScanFolder walks the tree by calling
 * itself and hands each package file to LoadTemplate, which lists it only after a successful Load.
 * All levels add to the same vector, so only the outermost call may clear it.
 */
#include "templates/TemplateCatalogue.h"

#include <memory>
#include <string>

#include "platform/kernel/findfile.h"
#include "platform/kernel/paths.h"

namespace {

constexpr const char kPackageExtension[] = ".gkt";

bool IsPackageName(const std::string& path) { return gk::HasExtensionNoCase(path, kPackageExtension); }

}  // namespace

CTemplateCatalogue::~CTemplateCatalogue() { Clear(); }

void CTemplateCatalogue::Clear() {
  // The vector holds plain pointers that it owns, so copies of them kept elsewhere dangle after
  // this.
  for (CGalleryTemplate* entry : Templates) delete entry;
  Templates.clear();
}

CErrorResult CTemplateCatalogue::ScanFolder(const char* folder, bool clearFirst) noexcept(false) {
  if (clearFirst) Clear();
  std::string base = folder != nullptr ? folder : "";
  gk::AppendSlash(base);
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFile((base + "*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return CErrorResult();
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = gk::JoinPath(base, name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Passing true here would delete the packages already listed.
        CErrorResult nested = ScanFolder(path.c_str(), false);
        (void)nested.GetCode();
      }
    } else if (IsPackageName(path)) {
      CErrorResult loaded = LoadTemplate(path.c_str());
      (void)loaded.GetCode();
    }
  } while (FindNextFile(search, &data));
  FindClose(search);
  return CErrorResult();
}

CErrorResult CTemplateCatalogue::LoadTemplate(const char* path) noexcept(false) {
  try {
    auto entry = std::make_unique<CGalleryTemplate>();
    CErrorResult result = entry->Load(path);
    if (result.GetCode() == ME_SUCCESS) {
      // The vector gets the pointer before entry gives it up: should push_back throw, entry still
      // frees the package.
      Templates.push_back(entry.get());
      entry.release();
    }
    // A refused package is freed here, with the messages it showed.
  } catch (const CMException& exception) {
    return CErrorResult(exception);
  }
  return CErrorResult();
}
