// CParameterList: a named, index-ordered set of typed parameters.
//
// Every command owns one, the settings groups are one each, and parameter stores,
// jobs and job items hold copies. The list owns its parameters; copies are deep.
// Iteration is always in ascending index order (the order of registry and preset
// output), whatever the order the parameters were added in.
//
// Persistence: HKEY_CURRENT_USER\Software\Glimmerkit\<list name>, one value per
// parameter named like it. A load stops at the first value that is missing or
// refused (a colour out of range); that parameter and the later ones keep what they
// had, so the built-in defaults stand in for anything not stored. Results: 0
// success, -5 key or value not available or not writable.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "batch/parameters.h"

class CParameterList {
 public:
  static constexpr const char* kRegistryRoot = "Software\\Glimmerkit";

  CParameterList() = default;
  CParameterList(const CParameterList& other);
  CParameterList(CParameterList&& other) noexcept = default;
  CParameterList& operator=(const CParameterList& other);
  CParameterList& operator=(CParameterList&& other) noexcept = default;
  ~CParameterList() = default;

  CParameterList Clone() const { return *this; }

  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetName() const { return name_; }

  // The list takes ownership. Adding under an index that is already used replaces
  // (and deletes) the parameter there; a null parameter is not added.
  void AddParameter(int index, const std::string& name, CGenericParameter* parameter);
  void AddParameter(int index, const std::string& name, std::unique_ptr<CGenericParameter> parameter);

  // Null for an index the list does not hold (the list is not changed).
  CGenericParameter* GetParameter(int index);
  const CGenericParameter* GetParameter(int index) const;

  // The first parameter in index order whose list name equals `name` exactly; null
  // when there is none.
  CGenericParameter* FindParameter(const std::string& name);

  // Same name, and every parameter of this list equal to the other's parameter of
  // the same index.
  bool IsEqual(const CParameterList& other) const;

  // With presetsOnly, only the parameters whose flags word is non-zero.
  void ResetToDefaults(bool presetsOnly);

  // The name line, then the line of every parameter whose flags word is non-zero.
  int WriteText(std::ostream& out) const;

  int LoadFromRegistry();
  int SaveToRegistry() const;

 private:
  std::string name_;
  std::map<int, std::unique_ptr<CGenericParameter>> parameters_;
  std::map<int, std::string> names_;
};
