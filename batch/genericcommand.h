// GenericCommand: one image operation of the batch engine.
//
// Every command is one object of a class derived from GenericCommand, created once
// by the application model and shared by every job and worker thread, so it keeps no
// per-picture state. It owns the parameter list with its current settings; the list
// is named like the command, and that name is also the key of the command in the
// model, in parameter stores, in preset files and under the registry.
//
// A command's constructor sets its name, builds its parameters from its table and
// (all but LoadCommand) loads them from the registry, so it starts with the user's
// last saved values and the built-in defaults for anything not stored.
//
// Execute, IsActive and the helpers below read only the list they are handed (for
// Execute the job's current list, never the command's own). A parameter missing from
// that list reads as 0, false or an empty text, so a short or empty list is harmless.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "batch/parameterlist.h"
#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"

class CBatchJob;
class CRasterImage;

// Status codes of commands and of the parameter operations they use.
namespace command_status {
constexpr int kOk = 0;              // success, also when there was nothing to do
constexpr int kFailed = -1;         // the runner goes on with the next command
constexpr int kOutOfRange = -2;     // a value was out of range; its default was taken
constexpr int kNotImplemented = -3;
constexpr int kNoParameters = -4;   // a pipeline command has no list in either store
constexpr int kRegistryMissing = -5;
constexpr int kCancelled = -6;      // ends the whole job, like 100
}  // namespace command_status

// One row of a command's parameter table. Integer, colour and Boolean parameters take
// their range and default from the numbers (a Boolean's default is `defaultValue !=
// 0`); strings start empty. The value starts equal to the default. `presets` false
// keeps the parameter out of preset files and preset resets.
struct CommandParameterRow {
  enum class Kind { kBoolean, kColor, kInteger, kString };

  int index;
  const char* name;
  Kind kind;
  int64_t minimum;
  int64_t maximum;
  int64_t defaultValue;
  bool presets;
};

class GenericCommand {
 public:
  GenericCommand();
  virtual ~GenericCommand() = default;
  GenericCommand(const GenericCommand&) = delete;
  GenericCommand& operator=(const GenericCommand&) = delete;

  // Creates the command's parameters and adds them to its list; the base has none.
  virtual void InitParameters() {}

  // Runs the command on the job's current picture with the job's current list.
  virtual int Execute(CBatchJob* job);

  // Kept for the command interface; nothing calls it.
  virtual int UnimplementedOperation(int, int) { return command_status::kNotImplemented; }

  // Whether the command would change a picture with these parameters (a list of this
  // command). The job runner leaves inactive commands out.
  virtual bool IsActive(const CParameterList& parameters) const;

  // Equal lists: a stored intermediate picture made with `a` can stand for `b`.
  virtual bool SameParameters(const CParameterList& a, const CParameterList& b) const;

  std::string GetName() const { return name_; }
  // A deep copy of the command's own list.
  CParameterList GetParameters() const { return parameters_.Clone(); }

  // Typed reads by index from any list; a missing parameter or one of another kind
  // gives 0, false or an empty text. ReadInt answers 0 or 1 for a Boolean.
  static int ReadInt(const CParameterList& list, int index);
  static bool ReadBool(const CParameterList& list, int index);
  static CString ReadString(const CParameterList& list, int index);
  // Typed writes by index into any list (a job's own copy); an index the list lacks is
  // passed over. Booleans and colours are marked to be kept, as the option pages do.
  static void WriteInt(CParameterList& list, int index, int value);
  static void WriteBool(CParameterList& list, int index, bool value);
  static void WriteColor(CParameterList& list, int index, COLORREF value);
  static void WriteString(CParameterList& list, int index, const CString& value);

 protected:
  // Names the command and its list, builds the parameters with InitParameters and,
  // when asked, loads them from the registry (a failed load keeps the defaults).
  // Called from the constructor of the final command class, so InitParameters is
  // that class's own.
  void Setup(const char* name, bool loadFromRegistry);

  // Adds one parameter per table row to the command's own list.
  void AddParameters(std::span<const CommandParameterRow> table);


  // The job's current picture when it has pixels, else null. A load that failed
  // leaves the job an empty picture (0 x 0, no pixel format); a command that gets
  // null answers command_status::kFailed instead of working on a zero size:
  //   CRasterImage* picture = PictureToWorkOn(job);
  //   if (picture == nullptr) return command_status::kFailed;
  static CRasterImage* PictureToWorkOn(const CBatchJob* job);

 private:
  std::string name_;
  CParameterList parameters_;
};
