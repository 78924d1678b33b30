/*
 * Builds a command's parameters from its table and reads or writes them by index in whatever list
 * it is handed. A final command's constructor calls Setup, which sets the name, runs that class's
 * InitParameters and only then lets the registry replace the defaults. AddParameters turns table
 * rows into typed objects through MakeParameter and gives them to the command's own list. The Read
 * and Write helpers are static and never touch that list by themselves, which keeps a shared
 * command free of per-job state.
 */
#include "batch/genericcommand.h"

#include <memory>

#include "batch/batchjob.h"
#include "imaging/core/RasterImage.h"

namespace {

// The row's kind must be one of the four enumerators: the null at the end stands for anything
// else, and AddParameters uses the result without a test.
std::unique_ptr<CGenericParameter> MakeParameter(const CommandParameterRow& row) {
  using Kind = CommandParameterRow::Kind;
  switch (row.kind) {
    case Kind::kBoolean: {
      auto p = std::make_unique<CBooleanParameter>();
      p->SetDefault(row.defaultValue != 0);
      p->SetBool(row.defaultValue != 0, true);
      return p;
    }
    case Kind::kColor: {
      auto p = std::make_unique<CColorParameter>();
      p->SetRange(static_cast<COLORREF>(row.minimum), static_cast<COLORREF>(row.maximum));
      p->SetDefault(static_cast<COLORREF>(row.defaultValue));
      p->SetColor(static_cast<COLORREF>(row.defaultValue), true);
      return p;
    }
    case Kind::kInteger: {
      auto p = std::make_unique<CIntegerParameter>();
      // A maximum of "all bits set" is kept as the 32-bit pattern -1.
      p->SetRange(static_cast<int>(static_cast<uint32_t>(row.minimum)),
                  static_cast<int>(static_cast<uint32_t>(row.maximum)));
      p->SetDefault(static_cast<int>(row.defaultValue));
      p->SetInt(static_cast<int>(row.defaultValue));
      return p;
    }
    case Kind::kString:
      return std::make_unique<CStringParameter>();
  }
  return nullptr;
}

}  // namespace

GenericCommand::GenericCommand() {
  // The base names itself; the final command class renames itself in Setup.
  name_ = "GenericCommand";
  parameters_.SetName(name_);
  // Virtual calls do not reach a derived class while the base is being constructed, so a command's
  // own parameters can only be added later, by Setup.
  GenericCommand::InitParameters();
}

int GenericCommand::Execute(CBatchJob*) { return command_status::kNotImplemented; }

bool GenericCommand::IsActive(const CParameterList&) const { return true; }

bool GenericCommand::SameParameters(const CParameterList& a, const CParameterList& b) const {
  return a.IsEqual(b);
}

void GenericCommand::Setup(const char* name, bool loadFromRegistry) {
  name_ = name;
  parameters_.SetName(name_);
  // The list has its name by now, which is its registry key, and must hold its parameters before
  // stored values can be loaded into them.
  InitParameters();
  if (loadFromRegistry) parameters_.LoadFromRegistry();  // missing values keep their defaults
}

void GenericCommand::AddParameters(std::span<const CommandParameterRow> table) {
  for (const CommandParameterRow& row : table) {
    auto parameter = MakeParameter(row);
    parameter->SetName(row.name);
    // Only a false is written; otherwise the flag stays as the parameter's constructor left it.
    if (!row.presets) parameter->SetPresetFlag(false);
    parameters_.AddParameter(row.index, row.name, std::move(parameter));
  }
}

int GenericCommand::ReadInt(const CParameterList& list, int index) {
  // Stays the answer when the list has no parameter at this index.
  int value = 0;
  if (const CGenericParameter* p = list.GetParameter(index)) p->GetInt(value);
  return value;
}

bool GenericCommand::ReadBool(const CParameterList& list, int index) {
  bool value = false;
  if (const CGenericParameter* p = list.GetParameter(index)) p->GetBool(value);
  return value;
}

CString GenericCommand::ReadString(const CParameterList& list, int index) {
  CString value;
  if (const CGenericParameter* p = list.GetParameter(index)) p->GetString(value);
  return value;
}

void GenericCommand::WriteInt(CParameterList& list, int index, int value) {
  if (CGenericParameter* p = list.GetParameter(index)) p->SetInt(value);
}

void GenericCommand::WriteBool(CParameterList& list, int index, bool value) {
  if (CGenericParameter* p = list.GetParameter(index)) p->SetBool(value, true);
}

void GenericCommand::WriteColor(CParameterList& list, int index, COLORREF value) {
  if (CGenericParameter* p = list.GetParameter(index)) p->SetColor(value, true);
}

void GenericCommand::WriteString(CParameterList& list, int index, const CString& value) {
  if (CGenericParameter* p = list.GetParameter(index)) p->SetString(value);
}

CRasterImage* GenericCommand::PictureToWorkOn(const CBatchJob* job) {
  if (job == nullptr) return nullptr;
  CRasterImage* picture = job->GetPicture();
  if (picture == nullptr || !picture->IsValid()) return nullptr;
  if (picture->GetWidth() <= 0 || picture->GetHeight() <= 0) return nullptr;
  return picture;
}
