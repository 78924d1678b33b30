// The image list file: the main list's paths, one per line, after a header line.
//
//   Glimmerkit listing file.<CR LF>
//   <full path><CR LF>          one line per picture, in list order
//
// Lines end in CR LF; a reader takes LF too. The header is written but not checked
// when reading. A path is only ever taken as a whole line, so a long path cannot be
// cut into pieces that name other files, and a path holding a line break is not
// written at all (it could not be read back as itself).
//
// Writing goes to a new file beside the target that replaces it only once complete,
// so a failed write keeps the list that was there. Reading checks the whole file
// before it touches the list: a file that cannot be read, is implausibly large or
// holds a zero byte (no path does) is refused and the current list stays.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/applicationmodel.h"
#include "platform/files/fileutils.h"
#include "batch/windowhooks.h"

namespace {

// A list file beyond this size is taken for damaged (a million long paths).
constexpr long long kMaxListFileBytes = 256LL * 1024 * 1024;

class File {
 public:
  explicit File(FILE* file) : m_file(file) {}
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  FILE* Get() const { return m_file; }
  // False when the close (the final flush) failed.
  bool Close() {
    if (m_file == nullptr) return true;
    const bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
  }

 private:
  FILE* m_file;
};

// The whole file, or false when it cannot be read or is too large.
bool ReadWhole(FILE* file, std::string& text) {
  char buffer[64 * 1024];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof(buffer), file);
    text.append(buffer, got);
    if (static_cast<long long>(text.size()) > kMaxListFileBytes) return false;
    if (got < sizeof(buffer)) return std::ferror(file) == 0;
  }
}

// The paths of a list file's text: every line after the first, line ends dropped.
// False for text no list file holds.
bool ParseListText(const std::string& text, std::vector<std::string>& paths) {
  if (text.find('\0') != std::string::npos) return false;
  size_t start = text.find('\n');
  while (start != std::string::npos && start + 1 < text.size()) {
    ++start;
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(std::move(line));
    start = end;
  }
  return true;
}

}  // namespace

CErrorResult CApplicationModel::SaveImageList(const char* path) {
  std::string text = kListFileHeader;
  text += "\r\n";
  {
    m_imageList.Lock();
    const int count = m_imageList.GetCount();
    for (int k = 0; k < count; ++k) {
      const std::string entry = m_imageList.GetPath(k).GetString();
      if (entry.empty() || entry.find_first_of("\r\n") != std::string::npos) continue;
      text += entry;
      text += "\r\n";
    }
    m_imageList.Unlock();
  }

  return CErrorResult(ReplaceFileContents(path != nullptr ? path : "", text));
}

CErrorResult CApplicationModel::LoadImageList(const char* path) {
  if (path == nullptr || *path == '\0') return CErrorResult(ME_FILE_OPEN);
  struct stat info {};
  if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return CErrorResult(ME_FILE_OPEN);
  File file(std::fopen(path, "rb"));
  if (file.Get() == nullptr) return CErrorResult(ME_FILE_OPEN);
  std::string text;
  std::vector<std::string> paths;
  if (!ReadWhole(file.Get(), text) || !ParseListText(text, paths)) return CErrorResult(ME_FILE_READ);
  file.Close();

  m_imageList.RemoveAll();
  for (const std::string& picture : paths) {
    if (FileExists(picture.c_str())) m_imageList.AddFile(picture.c_str(), "");
  }

  CWindowHooks& hooks = GetWindowHooks();
  if (hooks.HasThumbnailView()) hooks.RecalcLayout(RECT{-1, -1, -1, -1});
  m_imageList.StartLoader();
  hooks.EnsureSelection();
  return CErrorResult();
}
