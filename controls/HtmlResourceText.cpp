#include "controls/HtmlResourceText.h"

#include "platform/resources/resources.h"

bool HasHtmlResource(UINT id) { return FindResource(nullptr, MAKEINTRESOURCE(id), RT_HTML) != nullptr; }

bool LoadHtmlResourceText(UINT id, CString* text) {
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), RT_HTML);
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const char* bytes = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (bytes == nullptr) return false;
  if (text != nullptr) *text = CString(bytes, static_cast<int>(SizeofResource(nullptr, found)));
  return true;
}
