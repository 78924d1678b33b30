// The program's own settings: two named parameter lists kept apart from the commands'.
//
//   ApplicationSettings  window placement, last folders, output naming rules, the
//                        overwrite choice and the start-up choices;
//   WebGallerySettings   sizes, qualities and colours of web galleries.
//
// Both are ordinary CParameterLists, so they persist exactly like a command's list:
// HKEY_CURRENT_USER\Software\Glimmerkit\<list name>, one value per entry named like
// the entry. Readers find an entry by its index (the constants below, gaps included:
// indices 6 to 9 of ApplicationSettings and 8 of WebGallerySettings hold nothing) and
// use the typed getters and setters. Every Boolean and colour entry keeps its persist
// flag set, so it is always written. Integer ranges are declared only: neither the
// registry load nor the setter checks a value against them.
//
// The application model builds both lists once and saves them at exit; nothing else
// writes them to the registry.
#pragma once

#include "batch/parameterlist.h"

namespace app_settings {

constexpr const char* kListName = "ApplicationSettings";

enum Index : int {
  kMainDialogPlacement = 0,
  kLastOpenedDirectory = 1,
  kAddDirectoryRecursive = 2,
  kLastOpenedFileDirectory = 3,
  kLastSaveAsFileDirectory = 4,
  kLastOutputDirectory = 5,
  kNamePrefixSuffixUsage = 10,
  kNamePrefixSuffixMode = 11,  // 0 the text is a prefix, 1 a suffix
  kNamePrefixSuffix = 12,
  kNameAutoincrementUsage = 13,
  kNameAutoincrementStart = 14,
  kNamePaddingZeroes = 15,
  kNameIgnoreFilename = 16,
  kOverwriteExisting = 17,
  kWindowTop = 18,
  kWindowLeft = 19,
  kWindowBottom = 20,
  kWindowRight = 21,
  kWindowMaximized = 22,
  kExecutionMode = 23,   // 1 batch processing, 2 web gallery creation, 0 neither
  kStartImageMode = 24,  // 0 last-opened list, 1 a folder, 2 picture files, 3 nothing
};

}  // namespace app_settings

namespace web_settings {

constexpr const char* kListName = "WebGallerySettings";

enum Index : int {
  kWebConvertImages = 0,
  kWebResizeImages = 1,
  kWebLargeImageWidth = 2,
  kWebLargeImageHeight = 3,
  kWebLargeJPEGQuality = 4,
  kWebLargeJPEGFormat = 5,
  kWebThumbJPEGQuality = 6,
  kWebThumbJPEGFormat = 7,
  kWebBackgroundColor = 9,
  kShowGalleryAfterGenerate = 10,
  kLastOutputWebDir = 11,
};

}  // namespace web_settings

// Replace `list` by the group with every entry at its default; the registry is not
// touched.
void BuildApplicationSettings(CParameterList& list);
void BuildWebGallerySettings(CParameterList& list);

// Build the group, then load what the registry holds. A missing key or value ends the
// load there; that entry and the later ones keep their defaults.
void CreateApplicationSettings(CParameterList& list);
void CreateWebGallerySettings(CParameterList& list);
