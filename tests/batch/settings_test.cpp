/*
 * Checks the application and web gallery settings lists against two tables of index, name and
 * default value. The tables drive both directions: one helper reads a parameter according to the
 * kind of its default, another changes it, and the tests compare lists before and after a trip
 * through the registry. The create functions pick up stored values, while the build functions
 * yield plain defaults, so a test chooses between them by whether the registry should count. Tests
 * that write registry values by hand do so before creating the list that is to load them.
 */
#include "batch/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tests/support/registry_sandbox.h"

namespace {

using SettingsTest = gk::test::RegistrySandbox;
using Value = std::variant<bool, int, COLORREF, std::string>;

struct Entry {
  // The number handed to GetParameter, not the row's position: NamePrefixSuffixUsage is row 6 but
  // has index 10.
  int index;
  const char* name;
  // The held alternative also selects the getter and setter used on the parameter, and variant
  // equality compares it too, so a colour has to be stored as COLORREF rather than int.
  Value defaultValue;
};

// Row order matters: the test of a missing value skips the first three rows and expects defaults
// from LastOpenedFileDirectory onwards.
const std::vector<Entry> kApplicationEntries = {
    {0, "MainDialogPlacement", 0},       {1, "LastOpenedDirectory", std::string()},
    {2, "AddDirectoryRecursive", false}, {3, "LastOpenedFileDirectory", std::string()},
    {4, "LastSaveAsFileDirectory", std::string()}, {5, "LastOutputDirectory", std::string()},
    {10, "NamePrefixSuffixUsage", false}, {11, "NamePrefixSuffixMode", 0},
    {12, "NamePrefixSuffix", std::string()}, {13, "NameAutoincrementUsage", false},
    {14, "NameAutoincrementStart", 0},   {15, "NamePaddingZeroes", 0},
    {16, "NameIgnoreFilename", false},   {17, "OverwriteExisting", false},
    {18, "WindowTop", 0},                {19, "WindowLeft", 0},
    {20, "WindowBottom", 0},             {21, "WindowRight", 0},
    {22, "WindowMaximized", false},      {23, "ExecutionMode", 2},
    {24, "StartImageMode", 1},
};

const std::vector<Entry> kWebGalleryEntries = {
    {0, "WebConvertImages", false},     {1, "WebResizeImages", false},
    {2, "WebLargeImageWidth", 800},     {3, "WebLargeImageHeight", 600},
    {4, "WebLargeJPEGQuality", 85},     {5, "WebLargeJPEGFormat", 0},
    {6, "WebThumbJPEGQuality", 80},     {7, "WebThumbJPEGFormat", 0},
    {9, "WebBackgroundColor", COLORREF{0xFFFFFF}}, {10, "ShowGalleryAfterGenerate", true},
    {11, "LastOutputWebDir", std::string()},
};

// Each variable starts at something other than the table's default, so a getter that leaves it
// untouched makes the comparison fail. A default of false, for example, starts as true.
Value Read(const CGenericParameter& p, const Value& like) {
  if (std::holds_alternative<bool>(like)) {
    bool v = !std::get<bool>(like);
    p.GetBool(v);
    return v;
  }
  if (std::holds_alternative<int>(like)) {
    int v = -12345;
    p.GetInt(v);
    return v;
  }
  if (std::holds_alternative<COLORREF>(like)) {
    COLORREF v = 0x123456;
    p.GetColor(v);
    return v;
  }
  CString v("unset");
  p.GetString(v);
  return v.str();
}

// A value of the same kind other than the default.
void Change(CGenericParameter& p, const Value& like, int salt) {
  // The salt keeps integers, colours and texts distinct within a list, so values swapped between
  // two entries show up; booleans can only be inverted. WebLargeImageWidth, third in its table,
  // gets salt 3 and becomes 1003.
  if (std::holds_alternative<bool>(like)) p.SetBool(!std::get<bool>(like), true);
  else if (std::holds_alternative<int>(like)) p.SetInt(1000 + salt);
  else if (std::holds_alternative<COLORREF>(like)) p.SetColor(RGB(salt, 2, 3), true);
  else p.SetString(CString(("/home/u/dir" + std::to_string(salt)).c_str()));
}

void ExpectDefaults(const CParameterList& list, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    const CGenericParameter* p = list.GetParameter(e.index);
    // A failed assertion leaves only this helper, before the null pointer is used; the calling
    // test carries on.
    ASSERT_NE(p, nullptr) << e.name;
    EXPECT_EQ(p->GetName(), e.name);
    EXPECT_EQ(Read(*p, e.defaultValue), e.defaultValue) << e.name;
  }
}

// Creates the key if it is absent and opens it otherwise, so it works before and after a save. The
// caller closes the handle.
HKEY OpenGroupKey(const char* listName) {
  HKEY key = nullptr;
  const std::string path = std::string("Software\\Glimmerkit\\") + listName;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

void StoreDword(HKEY key, const char* name, DWORD value) {
  // REG_DWORD data is little-endian, so 77 is stored as the bytes 77, 0, 0, 0.
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                         static_cast<BYTE>(value >> 24)};
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, bytes, 4), ERROR_SUCCESS);
}

void StoreText(HKEY key, const char* name, const std::string& text) {
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                           static_cast<DWORD>(text.size())),
            ERROR_SUCCESS);
}

TEST_F(SettingsTest, WithoutRegistryEveryEntryHasItsDefaultAndGapsStayEmpty) {
  CParameterList app, web;
  CreateApplicationSettings(app);
  CreateWebGallerySettings(web);
  EXPECT_EQ(app.GetName(), "ApplicationSettings");
  EXPECT_EQ(web.GetName(), "WebGallerySettings");
  ExpectDefaults(app, kApplicationEntries);
  ExpectDefaults(web, kWebGalleryEntries);
  // 6 to 9 are holes in the numbering, and 25 is one past the last index.
  for (int gap : {6, 7, 8, 9, 25}) EXPECT_EQ(app.GetParameter(gap), nullptr) << gap;
  for (int gap : {8, 12}) EXPECT_EQ(web.GetParameter(gap), nullptr) << gap;
}

TEST_F(SettingsTest, EveryEntryRoundTripsThroughTheRegistry) {
  struct Group {
    void (*create)(CParameterList&);
    void (*build)(CParameterList&);
    const std::vector<Entry>* entries;
    const char* name;
  };
  for (const Group& g : {Group{CreateApplicationSettings, BuildApplicationSettings, &kApplicationEntries, "ApplicationSettings"},
                         Group{CreateWebGallerySettings, BuildWebGallerySettings, &kWebGalleryEntries, "WebGallerySettings"}}) {
    CParameterList list;
    g.create(list);
    int salt = 1;
    for (const Entry& e : *g.entries) Change(*list.GetParameter(e.index), e.defaultValue, salt++);
    ASSERT_EQ(list.SaveToRegistry(), 0);
    // Has to stand between the save and the reads below, so that they are not answered from cached
    // data.
    gk::registry::DropCachedStores();

    // One value per entry, each named like its entry.
    HKEY key = OpenGroupKey(g.name);
    for (const Entry& e : *g.entries) {
      DWORD size = 0;
      // With no data buffer the query only proves that the value exists; the contents are checked
      // by the reload below.
      EXPECT_EQ(RegQueryValueExA(key, e.name, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS) << e.name;
    }
    RegCloseKey(key);

    CParameterList loaded;
    g.create(loaded);
    EXPECT_TRUE(loaded.IsEqual(list)) << g.name;
    CParameterList defaults;
    g.build(defaults);
    EXPECT_FALSE(loaded.IsEqual(defaults)) << g.name;  // the comparison can fail
  }
}

TEST_F(SettingsTest, LoadStopsAtTheFirstMissingValue) {
  HKEY key = OpenGroupKey("ApplicationSettings");
  StoreDword(key, "MainDialogPlacement", 7);
  StoreText(key, "LastOpenedDirectory", "/home/u/pictures");
  StoreDword(key, "AddDirectoryRecursive", 1);
  // LastOpenedFileDirectory is missing: everything after it keeps its default, even
  // values that are stored.
  StoreText(key, "LastOutputDirectory", "/home/u/out");
  // Differs from the default of 2, so the final check would notice if this value were loaded.
  StoreDword(key, "ExecutionMode", 1);
  RegCloseKey(key);

  CParameterList app;
  CreateApplicationSettings(app);
  int placement = -1;
  app.GetParameter(app_settings::kMainDialogPlacement)->GetInt(placement);
  EXPECT_EQ(placement, 7);  // the declared range 0..0 is not enforced
  CString folder;
  app.GetParameter(app_settings::kLastOpenedDirectory)->GetString(folder);
  EXPECT_EQ(folder, "/home/u/pictures");
  bool recursive = false;
  app.GetParameter(app_settings::kAddDirectoryRecursive)->GetBool(recursive);
  EXPECT_TRUE(recursive);
  ExpectDefaults(app, {kApplicationEntries.begin() + 3, kApplicationEntries.end()});
}

TEST_F(SettingsTest, StoredIntegerOutsideItsRangeIsLoadedUnchanged) {
  CParameterList app;
  BuildApplicationSettings(app);
  // Loading ends at the first missing value, so a full set is saved first; otherwise the two
  // values overwritten below would not be reached.
  ASSERT_EQ(app.SaveToRegistry(), 0);
  HKEY key = OpenGroupKey("ApplicationSettings");
  StoreDword(key, "NamePaddingZeroes", 9);
  StoreDword(key, "StartImageMode", 77);
  RegCloseKey(key);

  CParameterList loaded;
  CreateApplicationSettings(loaded);
  int padding = 0, start = 0;
  loaded.GetParameter(app_settings::kNamePaddingZeroes)->GetInt(padding);
  loaded.GetParameter(app_settings::kStartImageMode)->GetInt(start);
  EXPECT_EQ(padding, 9);
  EXPECT_EQ(start, 77);
}

TEST_F(SettingsTest, BooleansAndColoursAreAlwaysWritten) {
  // The persist flags are set, so the defaults themselves reach the registry.
  CParameterList web;
  BuildWebGallerySettings(web);
  ASSERT_EQ(web.SaveToRegistry(), 0);
  HKEY key = OpenGroupKey("WebGallerySettings");
  // Covers a boolean that defaults to false, one that defaults to true, and the colour. Only the
  // stored type is compared, not the value.
  for (const char* name : {"WebConvertImages", "ShowGalleryAfterGenerate", "WebBackgroundColor"}) {
    // The size goes in as the buffer's capacity, so a value longer than four bytes fails the
    // query.
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS)
        << name;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << name;
  }
  RegCloseKey(key);
}

}  // namespace
