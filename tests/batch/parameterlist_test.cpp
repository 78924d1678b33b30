#include "batch/parameterlist.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/registry_sandbox.h"

namespace {

using ParameterListTest = gk::test::RegistrySandbox;

// A list shaped like a command's: mixed kinds, added out of index order, with
// defaults as values. Indices: 0 Width, 1 Height, 2 Enable, 3 Background, 4 Path,
// 6 Mode (no 5).
CParameterList MakeList(const char* name = "TestList") {
  CParameterList list;
  list.SetName(name);

  auto* mode = new CIntegerParameter;
  mode->SetName("Mode");
  mode->SetRange(0, 7);
  mode->SetDefault(2);
  mode->SetInt(2);
  list.AddParameter(6, "Mode", mode);

  for (int index : {0, 1}) {
    auto p = std::make_unique<CIntegerParameter>();
    const char* n = index == 0 ? "Width" : "Height";
    p->SetName(n);
    p->SetRange(1, 4096);
    p->SetDefault(150);
    p->SetInt(150);
    list.AddParameter(index, n, std::move(p));
  }

  auto* enable = new CBooleanParameter;
  enable->SetName("Enable");
  enable->SetDefault(true);
  enable->SetBool(true, true);
  list.AddParameter(2, "Enable", enable);

  auto* background = new CColorParameter;
  background->SetName("Background");
  background->SetRange(0, 0xFFFFFF);
  background->SetDefault(RGB(255, 255, 255));
  background->SetColor(RGB(255, 255, 255), true);
  list.AddParameter(3, "Background", background);

  auto* path = new CStringParameter;
  path->SetName("Path");
  list.AddParameter(4, "Path", path);
  return list;
}

int IntAt(const CParameterList& list, int index) {
  int v = -1;
  list.GetParameter(index)->GetInt(v);
  return v;
}

COLORREF ColorAt(const CParameterList& list, int index) {
  COLORREF v = 0;
  list.GetParameter(index)->GetColor(v);
  return v;
}

CString StringAt(const CParameterList& list, int index) {
  CString v;
  list.GetParameter(index)->GetString(v);
  return v;
}

// Gives every parameter of MakeList a value other than its default.
void ChangeAll(CParameterList& list) {
  list.GetParameter(0)->SetInt(640);
  list.GetParameter(1)->SetInt(480);
  list.GetParameter(2)->SetBool(false, true);
  list.GetParameter(3)->SetColor(RGB(10, 20, 30), true);
  list.GetParameter(4)->SetString("/home/u/Masks/m.png");
  list.GetParameter(6)->SetInt(5);
}

std::string Text(const CParameterList& list) {
  std::ostringstream out;
  EXPECT_EQ(list.WriteText(out), 0);
  return out.str();
}

TEST(ParameterList, WriteTextInIndexOrderSkippingClearedFlags) {
  CParameterList list = MakeList();
  ChangeAll(list);
  EXPECT_EQ(Text(list),
            "TestList\n"
            "\tWidth : 640\n"
            "\tHeight : 480\n"
            "\tEnable : False\n"
            "\tBackground : Red 10 Green 20 Blue 30\n"
            "\tPath : /home/u/Masks/m.png\n"
            "\tMode : 5\n");
  list.GetParameter(1)->SetPresetFlag(false);
  list.GetParameter(4)->SetPresetFlag(false);
  EXPECT_EQ(Text(list),
            "TestList\n"
            "\tWidth : 640\n"
            "\tEnable : False\n"
            "\tBackground : Red 10 Green 20 Blue 30\n"
            "\tMode : 5\n");
  for (int index : {0, 1, 2, 3, 4, 6}) list.GetParameter(index)->SetPresetFlag(false);
  EXPECT_EQ(Text(list), "TestList\n");
}

TEST(ParameterList, ResetToDefaultsAllOrPresetsOnly) {
  CParameterList list = MakeList();
  ChangeAll(list);
  list.GetParameter(0)->SetPresetFlag(false);
  list.GetParameter(4)->SetPresetFlag(false);
  list.ResetToDefaults(true);
  EXPECT_EQ(IntAt(list, 0), 640);  // kept: flag cleared
  EXPECT_EQ(IntAt(list, 1), 150);
  EXPECT_EQ(IntAt(list, 2), 1);
  EXPECT_EQ(ColorAt(list, 3), RGB(255, 255, 255));
  EXPECT_EQ(StringAt(list, 4), "/home/u/Masks/m.png");
  EXPECT_EQ(IntAt(list, 6), 2);
  list.ResetToDefaults(false);
  EXPECT_EQ(IntAt(list, 0), 150);
  EXPECT_EQ(StringAt(list, 4), "");
}

TEST(ParameterList, FindAndGetParameter) {
  CParameterList list = MakeList();
  EXPECT_EQ(list.FindParameter("Height"), list.GetParameter(1));
  EXPECT_EQ(list.FindParameter("height"), nullptr);  // names match with case
  EXPECT_EQ(list.FindParameter("Nothing"), nullptr);
  EXPECT_EQ(list.GetParameter(5), nullptr);  // a gap
  EXPECT_EQ(list.GetParameter(-1), nullptr);
  // Asking for a missing index does not add one: the text output is unchanged.
  EXPECT_EQ(Text(list), Text(MakeList()));

  // The first index in order wins when two entries share a name.
  CParameterList twice;
  twice.AddParameter(9, "Same", new CIntegerParameter);
  twice.AddParameter(3, "Same", new CBooleanParameter);
  EXPECT_EQ(twice.FindParameter("Same"), twice.GetParameter(3));

  // Adding under a used index replaces the parameter; a null one is not added.
  twice.AddParameter(3, "Other", new CStringParameter);
  EXPECT_EQ(twice.FindParameter("Same"), twice.GetParameter(9));
  EXPECT_EQ(twice.GetParameter(3)->GetRegistryType(), REG_SZ);
  twice.AddParameter(4, "Null", static_cast<CGenericParameter*>(nullptr));
  EXPECT_EQ(twice.GetParameter(4), nullptr);
  EXPECT_EQ(twice.FindParameter("Null"), nullptr);
}

TEST(ParameterList, CopiesAreDeepAndEqualUntilChanged) {
  CParameterList list = MakeList();
  ChangeAll(list);
  CParameterList copy(list);
  CParameterList clone = list.Clone();
  CParameterList assigned = MakeList("Elsewhere");
  assigned = list;
  for (const CParameterList* other : {&copy, &clone, &assigned}) {
    EXPECT_EQ(other->GetName(), "TestList");
    EXPECT_TRUE(list.IsEqual(*other));
    EXPECT_TRUE(other->IsEqual(list));
    EXPECT_NE(other->GetParameter(0), list.GetParameter(0));  // own objects
    EXPECT_EQ(Text(*other), Text(list));
  }
  copy.GetParameter(4)->SetString("changed");
  EXPECT_EQ(StringAt(list, 4), "/home/u/Masks/m.png");
  EXPECT_FALSE(list.IsEqual(copy));

  const CParameterList& self = assigned;
  assigned = self;
  EXPECT_TRUE(assigned.IsEqual(list));

  CParameterList renamed = list;
  renamed.SetName("Other");
  EXPECT_FALSE(list.IsEqual(renamed));

  // An index the other list lacks makes the lists unequal; extra indices of the
  // other list do not.
  CParameterList shorter;
  shorter.SetName("TestList");
  shorter.AddParameter(0, "Width", list.GetParameter(0)->Clone());
  EXPECT_FALSE(list.IsEqual(shorter));
  EXPECT_TRUE(shorter.IsEqual(list));

  // A parameter kind that is never equal makes even clones unequal.
  CParameterList generic;
  generic.AddParameter(0, "g", new CGenericParameter);
  EXPECT_FALSE(generic.IsEqual(generic.Clone()));
  EXPECT_TRUE(CParameterList().IsEqual(CParameterList()));
}

TEST_F(ParameterListTest, LoadWithoutAnyKeyFailsAndChangesNothing) {
  CParameterList list = MakeList();
  ChangeAll(list);
  const CParameterList before = list;
  EXPECT_EQ(list.LoadFromRegistry(), -5);
  EXPECT_TRUE(list.IsEqual(before));

  // The root key alone is not enough either.
  HKEY root = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Glimmerkit", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &root, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(root);
  EXPECT_EQ(list.LoadFromRegistry(), -5);
  EXPECT_TRUE(list.IsEqual(before));
}

TEST_F(ParameterListTest, SaveCreatesTheKeysAndLoadReadsEverythingBack) {
  CParameterList saved = MakeList();
  ChangeAll(saved);
  std::string longPath = "/home/u/" + std::string(400, 'p') + "/m.png";
  saved.GetParameter(4)->SetString(longPath.c_str());
  EXPECT_EQ(saved.SaveToRegistry(), 0);
  for (const char* name : {"Width", "Height", "Enable", "Background", "Path", "Mode"}) {
    EXPECT_TRUE(HasValue(name)) << name;
  }

  // Read cold, as the next start of the program would.
  gk::registry::DropCachedStores();
  CParameterList loaded = MakeList();
  EXPECT_EQ(loaded.LoadFromRegistry(), 0);
  EXPECT_TRUE(loaded.IsEqual(saved));
  // A path longer than 255 bytes is read whole and does not end the load.
  EXPECT_EQ(StringAt(loaded, 4).str(), longPath);
  EXPECT_EQ(IntAt(loaded, 6), 5);
}

TEST_F(ParameterListTest, LoadStopsAtTheFirstMissingValue) {
  CParameterList saved = MakeList();
  ChangeAll(saved);
  ASSERT_EQ(saved.SaveToRegistry(), 0);
  ASSERT_EQ(RegDeleteValueA(Key(), "Background"), ERROR_SUCCESS);  // index 3

  CParameterList loaded = MakeList();
  EXPECT_EQ(loaded.LoadFromRegistry(), -5);
  EXPECT_EQ(IntAt(loaded, 0), 640);
  EXPECT_EQ(IntAt(loaded, 1), 480);
  EXPECT_EQ(IntAt(loaded, 2), 0);
  // From index 3 on the defaults stay, although Path and Mode are stored.
  EXPECT_EQ(ColorAt(loaded, 3), RGB(255, 255, 255));
  EXPECT_EQ(StringAt(loaded, 4), "");
  EXPECT_EQ(IntAt(loaded, 6), 2);
}

TEST_F(ParameterListTest, ColourOutOfRangeTakesItsDefaultAndEndsTheLoad) {
  CParameterList saved = MakeList();
  ChangeAll(saved);
  ASSERT_EQ(saved.SaveToRegistry(), 0);
  PutDword("Background", 0x01000000);

  CParameterList loaded = MakeList();
  loaded.GetParameter(3)->SetColor(RGB(1, 1, 1), true);
  EXPECT_EQ(loaded.LoadFromRegistry(), -5);
  EXPECT_EQ(IntAt(loaded, 2), 0);                     // before it: loaded
  EXPECT_EQ(ColorAt(loaded, 3), RGB(255, 255, 255));  // the default
  EXPECT_EQ(StringAt(loaded, 4), "");                 // after it: untouched
}

TEST_F(ParameterListTest, ClearedPersistFlagsKeepTheStoredChoice) {
  CParameterList list = MakeList();
  list.GetParameter(2)->SetBool(true, true);
  list.GetParameter(3)->SetColor(RGB(0, 0, 255), true);
  ASSERT_EQ(list.SaveToRegistry(), 0);

  // A temporary background (as gallery mode sets) must not reach the registry.
  list.GetParameter(2)->SetBool(false, false);
  list.GetParameter(3)->SetColor(RGB(255, 255, 255), false);
  list.GetParameter(0)->SetInt(99);
  EXPECT_EQ(list.SaveToRegistry(), 0);

  CParameterList loaded = MakeList();
  loaded.GetParameter(2)->SetBool(false, true);
  EXPECT_EQ(loaded.LoadFromRegistry(), 0);
  EXPECT_EQ(IntAt(loaded, 0), 99);  // the others were still written
  EXPECT_EQ(IntAt(loaded, 2), 1);
  EXPECT_EQ(ColorAt(loaded, 3), RGB(0, 0, 255));

  // A first save with the flags clear leaves those two out; the load then stops there.
  RegDeleteValueA(Key(), "Enable");
  RegDeleteValueA(Key(), "Background");
  EXPECT_EQ(list.SaveToRegistry(), 0);
  EXPECT_FALSE(HasValue("Enable"));
  EXPECT_FALSE(HasValue("Background"));
  EXPECT_TRUE(HasValue("Mode"));
}

TEST_F(ParameterListTest, SaveFailsWhenTheStoreCannotBeWritten) {
  // The configuration folder is a plain file, so no store can be created there.
  const std::string blocker = home_ + "/not-a-folder";
  std::ofstream(blocker) << "x";
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  gk::registry::DropCachedStores();
  CParameterList list = MakeList();
  EXPECT_EQ(list.SaveToRegistry(), -5);
  EXPECT_EQ(list.LoadFromRegistry(), -5);
}

}  // namespace
