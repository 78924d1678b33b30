/*
 * Holds a named set of parameters keyed by index, with a second map from the same indexes to
 * parameter names. Copies are deep, through Clone, so no two lists share a parameter object.
 * Loading and saving go through one registry walk that opens the root key, then the list's own key
 * beneath it, and hands each parameter that key to read or write itself.
 */
#include "batch/parameterlist.h"

#include <ostream>

#include "platform/registry/registry.h"

namespace {

// Closes a key on every way out.
class KeyHolder {
 public:
  KeyHolder() = default;
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  ~KeyHolder() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // Gives out the raw slot without closing a key already in it, so each holder is to be filled
  // only once.
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

LONG OpenForReading(HKEY parent, const std::string& subKey, KeyHolder& key) {
  return RegOpenKeyExA(parent, subKey.c_str(), 0, KEY_READ, key.Out());
}

// Opens the key when it exists already, so saving again reuses it and keeps its other values.
LONG CreateForWriting(HKEY parent, const std::string& subKey, KeyHolder& key) {
  return RegCreateKeyExA(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, key.Out(), nullptr);
}

}  // namespace

CParameterList::CParameterList(const CParameterList& other) : name_(other.name_), names_(other.names_) {
  for (const auto& [index, parameter] : other.parameters_) parameters_.emplace(index, parameter->Clone());
}

CParameterList& CParameterList::operator=(const CParameterList& other) {
  if (this != &other) {
    // The cloning is finished before this list is touched, so an exception from Clone leaves it as
    // it was.
    CParameterList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void CParameterList::AddParameter(int index, const std::string& name, CGenericParameter* parameter) {
  AddParameter(index, name, std::unique_ptr<CGenericParameter>(parameter));
}

void CParameterList::AddParameter(int index, const std::string& name, std::unique_ptr<CGenericParameter> parameter) {
  if (!parameter) return;
  // An index already in use gets the new parameter and name; the old object is destroyed, so
  // pointers to it from GetParameter dangle.
  parameters_[index] = std::move(parameter);
  names_[index] = name;
}

CGenericParameter* CParameterList::GetParameter(int index) {
  const auto it = parameters_.find(index);
  return it == parameters_.end() ? nullptr : it->second.get();
}

const CGenericParameter* CParameterList::GetParameter(int index) const {
  const auto it = parameters_.find(index);
  return it == parameters_.end() ? nullptr : it->second.get();
}

// Searches the names one by one; if two entries share a name, the first one met wins.
CGenericParameter* CParameterList::FindParameter(const std::string& name) {
  for (const auto& [index, entryName] : names_) {
    if (entryName == name) return GetParameter(index);
  }
  return nullptr;
}

bool CParameterList::IsEqual(const CParameterList& other) const {
  if (name_ != other.name_) return false;
  for (const auto& [index, parameter] : parameters_) {
    const CGenericParameter* theirs = other.GetParameter(index);
    if (theirs == nullptr || !parameter->IsEqual(*theirs)) return false;
  }
  return true;
}

void CParameterList::ResetToDefaults(bool presetsOnly) {
  for (const auto& [index, parameter] : parameters_) {
    // With presetsOnly, a parameter whose flags are 0 keeps its value; WriteText leaves out the
    // same ones.
    if (!presetsOnly || parameter->GetFlags() != 0) parameter->ResetToDefault();
  }
}

int CParameterList::WriteText(std::ostream& out) const {
  out << name_ << std::endl;
  for (const auto& [index, parameter] : parameters_) {
    if (parameter->GetFlags() != 0) parameter->WriteText(out);
  }
  return 0;
}

namespace {

// Opens Software\Glimmerkit\<list name> (for writing, creating what is missing)
// and runs `step` on every parameter in index order; the first non-zero answer ends
// the walk. The keys are closed on every way out.
template <typename Parameters, typename Step>
int ForEachUnderListKey(bool forWriting, const std::string& listName, const Parameters& parameters, Step step) {
  const auto open = forWriting ? CreateForWriting : OpenForReading;
  KeyHolder root;
  if (open(HKEY_CURRENT_USER, CParameterList::kRegistryRoot, root) != ERROR_SUCCESS) return -5;
  KeyHolder list;
  if (open(root.Get(), listName, list) != ERROR_SUCCESS) return -5;
  for (const auto& [index, parameter] : parameters) {
    // Any non-zero answer becomes -5, and parameters handled before it stay read or written: if
    // the third fails, the first two are not undone.
    if (step(*parameter, list.Get()) != 0) return -5;
  }
  return 0;
}

}  // namespace

// When either key is missing the answer is -5 and no parameter has been touched.
int CParameterList::LoadFromRegistry() {
  return ForEachUnderListKey(false, name_, parameters_,
                             [](CGenericParameter& p, HKEY key) { return p.ReadRegistry(key); });
}

int CParameterList::SaveToRegistry() const {
  return ForEachUnderListKey(true, name_, parameters_,
                             [](CGenericParameter& p, HKEY key) { return p.WriteRegistry(key); });
}
