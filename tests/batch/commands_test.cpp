/*
 * Checks the batch commands as holders of parameters, without running them on pictures: names,
 * tables of defaults, loading from the registry, the rule that makes a command active, and the
 * comparison of lists. A command is built by name, its list is copied out, the copy is changed and
 * then handed back to the command or saved. Expected tables and two helpers that switch on a
 * parameter's kind let one loop treat integers, colours, Booleans and texts alike. Constructing a
 * command may read the registry, so what a test saves affects the commands it creates afterwards,
 * and the order of saving and creating matters.
 */
#include "batch/genericcommand.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "batch/commands/copyfilecsscommands.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/markercommand.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/commands/webimagecommand.h"
#include "tests/support/registry_sandbox.h"

namespace {

// The numbers themselves are part of the contract, so renumbering a status stops the build here.
static_assert(command_status::kOk == 0 && command_status::kFailed == -1 && command_status::kOutOfRange == -2 &&
              command_status::kNotImplemented == -3 && command_status::kNoParameters == -4 &&
              command_status::kRegistryMissing == -5 && command_status::kCancelled == -6);

using CommandTest = gk::test::RegistrySandbox;

// Each call builds a new command, which reads the registry as it stands at that moment.
std::unique_ptr<GenericCommand> MakeCommand(const std::string& name) {
  if (name == "LoadCommand") return std::make_unique<LoadCommand>();
  if (name == "SaveCommand") return std::make_unique<SaveCommand>();
  if (name == "ResizeCommand") return std::make_unique<ResizeCommand>();
  if (name == "RotateCommand") return std::make_unique<RotateCommand>();
  if (name == "MarkerCommand") return std::make_unique<MarkerCommand>();
  if (name == "ShadowCommand") return std::make_unique<ShadowCommand>();
  if (name == "FlattenCommand") return std::make_unique<FlattenCommand>();
  if (name == "FrameCommand") return std::make_unique<FrameCommand>();
  if (name == "WebImageCommand") return std::make_unique<WebImageCommand>();
  if (name == "CopyFileCommand") return std::make_unique<CopyFileCommand>();
  if (name == "GenerateCSSCommand") return std::make_unique<GenerateCSSCommand>();
  // An unknown name is reported as a failure and gives null, so a caller that goes on must check
  // the pointer first.
  ADD_FAILURE() << "unknown command " << name;
  return nullptr;
}

// One expected parameter: kind b(oolean), c(olour), i(nteger), s(tring); the default
// value (strings: empty); whether presets carry it.
struct Expected {
  // The kind decides how the other columns are read. For a text the default is its length, so 0
  // means empty. The presets column is compared with whether the parameter's flags are non-zero.
  const char* name;
  char kind;
  int64_t defaultValue;
  bool presets;
};

struct CommandTable {
  const char* command;
  // A row's position is the parameter's index: Percents is the third row of ResizeCommand and so
  // has index 2. A row put in the middle shifts the indices of all rows after it.
  std::vector<Expected> parameters;  // at indices 0, 1, 2, ...
};

const std::vector<CommandTable>& AllTables() {
  // Built on the first call and shared afterwards; the returned reference stays valid until the
  // program ends.
  static const std::vector<CommandTable> tables = {
      {"LoadCommand",
       {{"LoadFileName", 's', 0, true}, {"DraftLoad", 'i', 0, true}, {"LoadWidth", 'i', 0, true},
        {"LoadHeight", 'i', 0, true}}},
      {"SaveCommand",
       {{"SaveFileName", 's', 0, false},
        {"OutputFormat", 'i', 1, false},
        {"OutputJPEGQuality", 'i', 80, false},
        {"JPEGFormat", 'i', 0, false},
        {"BMPCompression", 'i', 0, false},
        {"BMPType", 'i', 0, false},
        {"DeleteIterator", 'b', 1, false}}},
      {"ResizeCommand",
       {{"ThumbnailWidth", 'i', 150, true},
        {"ThumbnailHeight", 'i', 150, true},
        {"Percents", 'i', 100, true},
        {"ResizeMode", 'i', 0, true},
        {"EnableResize", 'b', 1, true},
        {"Sharpen", 'b', 0, true}}},
      {"RotateCommand", {{"RotationAngle", 'i', 0, false}}},
      {"MarkerCommand",
       {{"MarkerPlacement", 'i', 8, true},
        {"MarkerVerticalOffset", 'i', 0, true},
        {"MarkerHorizontalOffset", 'i', 0, true},
        {"MarkerOpacity", 'i', 75, true},
        {"MarkerSize", 'i', 100, true},
        {"MarkerFilePath", 's', 0, true},
        {"MarkerResourceID", 'i', 0, true},
        {"EnableMarker", 'b', 0, true}}},
      {"ShadowCommand",
       {{"EnableShadow", 'b', 0, true},
        {"ScreenAngle", 'i', 45, true},
        {"Distance", 'i', 8, true},
        {"Focus", 'i', 8, true},
        {"Intensity", 'i', 75, true}}},
      {"FlattenCommand", {{"BackgroundColor", 'c', 0xFFFFFF, false}, {"Transparent", 'b', 0, false}}},
      {"FrameCommand",
       {{"Width", 'i', 10, true},           {"Roundness", 'i', 0, true},
        {"FrameColor", 'c', 0xFFFFFF, true}, {"FrameThickness", 'i', 20, true},
        {"LightAngle", 'i', 45, true},       {"LightAltitude", 'i', 45, true},
        {"TextureName", 's', 0, true},       {"KeepTextureColour", 'b', 1, true},
        {"TextureAngle", 'i', 0, true},      {"TextureScale", 'i', 100, true},
        {"TextureOffsetX", 'i', 0, true},    {"TextureOffsetY", 'i', 0, true},
        {"TextureOpacity", 'i', 100, true},  {"3DStrength", 'i', 0, true},
        {"Mode", 'i', 2, true},              {"EnableMask", 'b', 0, true},
        {"MaskPathName", 's', 0, true},      {"Stretch", 'b', 1, true},
        {"MaskPosition", 'i', 0, true},      {"Randomize", 'b', 0, true}}},
      {"WebImageCommand",
       {{"SrcPath", 's', 0, true},
        {"TargetPath", 's', 0, true},
        {"RotationAngle", 'i', 0, true},
        {"TargetWidth", 'i', 800, true},
        {"TargetHeight", 'i', 600, true},
        {"JpegFormat", 'i', 0, true},
        {"JpegQuality", 'i', 80, true},
        {"ResizeImages", 'b', 0, true},
        {"ImageInfoData", 'i', 0, true}}},
      {"CopyFileCommand", {{"SrcFileName", 's', 0, true}, {"DestFileName", 's', 0, true}}},
      {"GenerateCSSCommand",
       {{"OutputFileName", 's', 0, true}, {"FontFamily", 's', 0, true}, {"FontSize", 's', 0, true}}},
  };
  return tables;
}

// The value of a parameter as a number (strings: their length).
int64_t ValueOf(const CGenericParameter& p, char kind) {
  // The variables start with values that no table lists as a default, so a getter that writes
  // nothing does not pass for a correct one. The Boolean is the exception: it has no third value,
  // so it starts as false.
  switch (kind) {
    case 'b': {
      bool v = false;
      p.GetBool(v);
      return v ? 1 : 0;
    }
    case 'c': {
      // Lies above 0xFFFFFF and so outside the range of colours.
      COLORREF v = 0x12345678;
      p.GetColor(v);
      return v;
    }
    case 'i': {
      int v = INT_MIN;
      p.GetInt(v);
      return v;
    }
    default: {
      // Length 1, whereas an untouched text parameter has length 0.
      CString v("x");
      p.GetString(v);
      return v.GetLength();
    }
  }
}

// Moves a parameter away from its default, so a reset shows the default it was given.
void Disturb(CGenericParameter& p, char kind) {
  switch (kind) {
    case 'b': {
      bool v = false;
      p.GetBool(v);
      // Flipped and not set to a fixed value, because the tables hold Booleans with either
      // default.
      p.SetBool(!v, true);
      break;
    }
    // RGB(1, 2, 3) is 0x030201, which differs from the white that both colour parameters start
    // with.
    case 'c': p.SetColor(RGB(1, 2, 3), true); break;
    case 'i': p.SetInt(12345); break;
    default: p.SetString(CString("changed")); break;
  }
}

// Booleans, colours and integers share one registry type, so the type alone cannot tell a colour
// from a number; the kind is checked separately for that.
DWORD RegistryTypeOf(char kind) { return kind == 's' ? REG_SZ : REG_DWORD; }

TEST_F(CommandTest, EveryCommandHasItsNameAndParameterTable) {
  for (const CommandTable& table : AllTables()) {
    SCOPED_TRACE(table.command);
    auto command = MakeCommand(table.command);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetName(), table.command);
    // A copy of the command's list, so disturbing the values below leaves the command alone.
    CParameterList list = command->GetParameters();
    EXPECT_EQ(list.GetName(), table.command);
    EXPECT_EQ(list.GetParameter(-1), nullptr);
    // The index just past the table must be empty. This catches a parameter added at the end of a
    // command without a row here, which the loop below would not notice.
    EXPECT_EQ(list.GetParameter(static_cast<int>(table.parameters.size())), nullptr);

    for (size_t i = 0; i < table.parameters.size(); ++i) {
      const Expected& e = table.parameters[i];
      SCOPED_TRACE(e.name);
      CGenericParameter* p = list.GetParameter(static_cast<int>(i));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->GetName(), e.name);
      // Looking up by name has to lead to the same object as looking up by index, so a name used
      // twice in one list would fail here.
      EXPECT_EQ(list.FindParameter(e.name), p);
      EXPECT_EQ(p->GetRegistryType(), RegistryTypeOf(e.kind));
      EXPECT_EQ(p->GetKind(), e.kind == 'c' ? CGenericParameter::kColorKind : CGenericParameter::kPlainKind);
      EXPECT_EQ(p->GetFlags() != 0, e.presets);
      EXPECT_EQ(ValueOf(*p, e.kind), e.defaultValue) << "starting value";
      Disturb(*p, e.kind);
      // Guards the last check: if the value had not moved, it would equal the default even with a
      // reset that did nothing.
      ASSERT_NE(ValueOf(*p, e.kind), e.defaultValue);
      p->ResetToDefault();
      EXPECT_EQ(ValueOf(*p, e.kind), e.defaultValue) << "default";
    }
  }
}

// Presets keep only the style: the save, rotate and flatten values never appear.
TEST_F(CommandTest, PresetTextLeavesOutOutputAndPerPictureValues) {
  for (const char* name : {"SaveCommand", "RotateCommand", "FlattenCommand"}) {
    // A parameter line in the preset text starts with a tab, so a text without any tab carries no
    // parameters.
    std::ostringstream out;
    MakeCommand(name)->GetParameters().WriteText(out);
    EXPECT_EQ(out.str().find('\t'), std::string::npos) << name << ": " << out.str();
  }
  std::ostringstream out;
  // The counter-check: a command whose values belong to presets does write such a line, so the
  // search for tabs above means something.
  MakeCommand("ShadowCommand")->GetParameters().WriteText(out);
  EXPECT_NE(out.str().find("\tIntensity : 75"), std::string::npos) << out.str();
}

TEST_F(CommandTest, ConstructorLoadsSavedValuesExceptForLoadCommand) {
  {
    // The temporary command is gone after this statement; the list is a copy and remains valid.
    CParameterList saved = ResizeCommand().GetParameters();
    saved.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(640);
    saved.GetParameter(ResizeCommand::kEnableResize)->SetBool(false, true);
    ASSERT_EQ(saved.SaveToRegistry(), 0);
  }
  // Made after the save, so 640 and false can come only from the registry, the defaults being 150
  // and true.
  CParameterList loaded = ResizeCommand().GetParameters();
  EXPECT_EQ(ValueOf(*loaded.GetParameter(ResizeCommand::kThumbnailWidth), 'i'), 640);
  EXPECT_EQ(ValueOf(*loaded.GetParameter(ResizeCommand::kEnableResize), 'b'), 0);

  {
    // The same save with LoadCommand. It succeeds, so the empty path and the zero width read below
    // show that the constructor ignores the stored entry, not that nothing was stored. A path left
    // from an earlier run must not come back.
    CParameterList saved = LoadCommand().GetParameters();
    saved.GetParameter(LoadCommand::kLoadFileName)->SetString(CString("/tmp/stale.jpg"));
    saved.GetParameter(LoadCommand::kLoadWidth)->SetInt(99);
    ASSERT_EQ(saved.SaveToRegistry(), 0);
  }
  CParameterList fresh = LoadCommand().GetParameters();
  EXPECT_EQ(ValueOf(*fresh.GetParameter(LoadCommand::kLoadFileName), 's'), 0);
  EXPECT_EQ(ValueOf(*fresh.GetParameter(LoadCommand::kLoadWidth), 'i'), 0);
}

// The colour range is 0 to 0xFFFFFF: a stored colour inside it is taken, one outside
// gives way to the default (white).
TEST_F(CommandTest, StoredColoursAreCheckedAgainstTheirRange) {
  struct Case {
    DWORD stored;
    // The three rows are a colour inside the range, its lower bound, and the first value above its
    // upper bound. The stored 0 must stay black: it is a real colour and not a sign that the value
    // is missing.
    COLORREF expected;
  } cases[] = {{0x00123456, 0x00123456}, {0x00000000, 0x00000000}, {0x01000000, 0x00FFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    CParameterList raw;
    raw.SetName("FlattenCommand");
    // The entry is written through an integer parameter with the same list and value names, since
    // 0x01000000 lies outside what a colour may be.
    auto* value = new CIntegerParameter;
    value->SetName("BackgroundColor");
    value->SetInt(static_cast<int>(c.stored));
    raw.AddParameter(0, "BackgroundColor", value);
    ASSERT_EQ(raw.SaveToRegistry(), 0);
    // A new command for every row, because the registry is read on construction. Each row
    // overwrites the value the previous one saved.
    EXPECT_EQ(ValueOf(*FlattenCommand().GetParameters().GetParameter(FlattenCommand::kBackgroundColor), 'c'),
              static_cast<int64_t>(c.expected));
  }
}

// One change of a command's list: an integer, a Boolean or a text at an index.
struct Change {
  int index;
  // The alternative is chosen by the type of the literal: 90 is stored as an int, false as a bool,
  // and a quoted text as a const char*, which is a closer match for it than bool.
  std::variant<int, bool, const char*> value;
};

void Apply(CParameterList& list, const Change& change) {
  CGenericParameter* p = list.GetParameter(change.index);
  // A failed ASSERT returns from this helper only; the test that called it carries on with its
  // next statement.
  ASSERT_NE(p, nullptr) << "index " << change.index;
  // At most one of the three pointers is not null, so a change sets its parameter once.
  if (const int* i = std::get_if<int>(&change.value)) p->SetInt(*i);
  if (const bool* b = std::get_if<bool>(&change.value)) p->SetBool(*b, true);
  if (const char* const* s = std::get_if<const char*>(&change.value)) p->SetString(CString(*s));
}

TEST_F(CommandTest, IsActiveFollowsEachCommandsRule) {
  struct Case {
    const char* command;
    std::vector<Change> changes;
    bool active;
  };
  // Rotation counts when the angle is not a multiple of 360: 450 leaves 90, 720 and -360 leave 0,
  // and INT_MIN leaves -128, so it is active. A marker needs both its switch and a path. A frame
  // is active for any non-zero mode tried here; with mode 0 it needs the mask switch and a mask
  // path together. Resizing follows EnableResize alone, so sharpening by itself does not activate
  // it.
  const Case cases[] = {
      {"LoadCommand", {}, true},
      {"SaveCommand", {{SaveCommand::kOutputFormat, 7}, {SaveCommand::kDeleteIterator, false}}, true},
      {"WebImageCommand", {}, true},
      {"CopyFileCommand", {}, true},
      {"GenerateCSSCommand", {}, true},

      {"ResizeCommand", {}, true},
      {"ResizeCommand", {{ResizeCommand::kEnableResize, false}}, false},
      {"ResizeCommand", {{ResizeCommand::kEnableResize, false}, {ResizeCommand::kSharpen, true}}, false},

      {"RotateCommand", {}, false},
      {"RotateCommand", {{RotateCommand::kRotationAngle, 90}}, true},
      {"RotateCommand", {{RotateCommand::kRotationAngle, -90}}, true},
      {"RotateCommand", {{RotateCommand::kRotationAngle, 450}}, true},
      {"RotateCommand", {{RotateCommand::kRotationAngle, 45}}, true},
      {"RotateCommand", {{RotateCommand::kRotationAngle, 720}}, false},
      {"RotateCommand", {{RotateCommand::kRotationAngle, -360}}, false},
      {"RotateCommand", {{RotateCommand::kRotationAngle, INT_MIN}}, true},

      {"MarkerCommand", {}, false},
      {"MarkerCommand", {{MarkerCommand::kEnableMarker, true}}, false},
      {"MarkerCommand", {{MarkerCommand::kMarkerFilePath, "/logos/a.png"}}, false},
      {"MarkerCommand", {{MarkerCommand::kEnableMarker, true}, {MarkerCommand::kMarkerFilePath, "/logos/a.png"}},
       true},

      {"ShadowCommand", {}, false},
      {"ShadowCommand", {{ShadowCommand::kEnableShadow, true}}, true},

      {"FlattenCommand", {}, true},
      {"FlattenCommand", {{FlattenCommand::kTransparent, true}}, false},

      {"FrameCommand", {}, true},  // mode 2 by default
      {"FrameCommand", {{FrameCommand::kMode, 0}}, false},
      {"FrameCommand", {{FrameCommand::kMode, 0}, {FrameCommand::kEnableMask, true}}, false},
      {"FrameCommand", {{FrameCommand::kMode, 0}, {FrameCommand::kMaskPathName, "/masks/oval.png"}}, false},
      {"FrameCommand",
       {{FrameCommand::kMode, 0}, {FrameCommand::kEnableMask, true}, {FrameCommand::kMaskPathName, "/m.png"}},
       true},
      {"FrameCommand", {{FrameCommand::kMode, 1}, {FrameCommand::kEnableMask, true}}, true},
      {"FrameCommand", {{FrameCommand::kMode, 5}}, true},
  };
  for (const Case& c : cases) {
    auto command = MakeCommand(c.command);
    CParameterList list = command->GetParameters();
    // The changes go into the copy, one after the other, and that copy is what IsActive is asked
    // about.
    for (const Change& change : c.changes) Apply(list, change);
    SCOPED_TRACE(testing::Message() << c.command << " case with " << c.changes.size() << " changes");
    EXPECT_EQ(command->IsActive(list), c.active);
    // Only the given list counts: the command's own list is untouched.
    EXPECT_TRUE(command->SameParameters(command->GetParameters(), MakeCommand(c.command)->GetParameters()));
  }
}

// A list without the command's parameters (an empty store entry) reads as zeros,
// false and empty texts: nothing crashes.
TEST_F(CommandTest, IsActiveOnAnEmptyListReadsZeros) {
  // Two results differ from those with default values: ResizeCommand is off because EnableResize
  // reads as false, and FrameCommand is off because its mode reads as 0 and not 2. FlattenCommand
  // stays on, as Transparent reads as false either way.
  const std::pair<const char*, bool> cases[] = {
      {"LoadCommand", true},    {"SaveCommand", true},     {"ResizeCommand", false},
      {"RotateCommand", false}, {"MarkerCommand", false},  {"ShadowCommand", false},
      {"FlattenCommand", true}, {"FrameCommand", false},   {"WebImageCommand", true},
      {"CopyFileCommand", true}, {"GenerateCSSCommand", true},
  };
  // One constant list serves all commands, so asking cannot add the parameters it finds missing.
  const CParameterList empty;
  for (const auto& [name, active] : cases) EXPECT_EQ(MakeCommand(name)->IsActive(empty), active) << name;
}

TEST_F(CommandTest, SameParametersComparesListsByValue) {
  FrameCommand frame;
  CParameterList a = frame.GetParameters();
  CParameterList b = frame.GetParameters();
  EXPECT_TRUE(frame.SameParameters(a, b));

  b.GetParameter(FrameCommand::kTextureName)->SetString(CString("wood.jpg"));
  EXPECT_FALSE(frame.SameParameters(a, b));
  // The two texts are separate objects with equal contents, so equality here is by value and not
  // by identity.
  a.GetParameter(FrameCommand::kTextureName)->SetString(CString("wood.jpg"));
  EXPECT_TRUE(frame.SameParameters(a, b));

  // The values are still equal at this point; the list's name alone makes the difference.
  b.SetName("Other");
  EXPECT_FALSE(frame.SameParameters(a, b));
}

TEST_F(CommandTest, GetParametersHandsOutIndependentCopies) {
  MarkerCommand marker;
  CParameterList copy = marker.GetParameters();
  copy.GetParameter(MarkerCommand::kMarkerOpacity)->SetInt(10);
  // A second copy is taken after the first was changed, and it still holds the default of 75.
  EXPECT_EQ(ValueOf(*marker.GetParameters().GetParameter(MarkerCommand::kMarkerOpacity), 'i'), 75);
}

TEST_F(CommandTest, BaseCommandIsNamedAndImplementsNothing) {
  GenericCommand base;
  EXPECT_EQ(base.GetName(), "GenericCommand");
  EXPECT_EQ(base.GetParameters().GetName(), "GenericCommand");
  EXPECT_EQ(base.GetParameters().GetParameter(0), nullptr);
  // The base returns its status without needing a job, so null is acceptable here.
  EXPECT_EQ(base.Execute(nullptr), command_status::kNotImplemented);
  EXPECT_EQ(base.UnimplementedOperation(1, 2), command_status::kNotImplemented);
  // The base rule is "active", even for a list with no name and no parameters.
  EXPECT_TRUE(base.IsActive(CParameterList()));
}

}  // namespace
