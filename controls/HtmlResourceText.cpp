/*
 * Finds RT_HTML resources of the program and copies their bytes out, writing the caller's string
 * only once the bytes are at hand.
 */
#include "controls/HtmlResourceText.h"

#include <algorithm>

#include "platform/resources/resources.h"

bool HasHtmlResource(UINT id) { return FindResource(nullptr, MAKEINTRESOURCE(id), RT_HTML) != nullptr; }

bool LoadHtmlResourceText(UINT id, CString* text, bool testOnly) {
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), RT_HTML);
  if (found == nullptr || testOnly || text == nullptr) return found != nullptr;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const char* bytes = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (bytes == nullptr) return false;
  // Without a zero byte std::find returns the end, so the length is the whole size.
  const size_t size = SizeofResource(nullptr, found);
  *text = CString(bytes, static_cast<int>(std::find(bytes, bytes + size, '\0') - bytes));
  return true;
}
