// CParameterStore: the current parameter list of every command, by command name.
//
// The application model owns the store with the user's current settings; every batch
// job and job item carries a store of its own (a copy or a hand-filled map) from
// which the worker takes each command's list. The map is ordered by the names' bytes
// and that is the order of iteration (registry save, preset files). Lists are held by
// value; copying a store duplicates every parameter, so a copy is independent of its
// source.
//
// The store is also the change notifier of its lists, but never notifies by itself:
// the code that changed a list calls NotifyListeners. A copied store carries the
// source's listener pointers too; jobs never notify through theirs.
//
// No locking: the model's store lives on the user-interface thread, a job's store is
// filled before the job starts and only read afterwards.
#pragma once

#include <map>
#include <string>

#include "batch/changenotifier.h"
#include "batch/parameterlist.h"

class CParameterStore : public CChangeNotifier {
 public:
  using Map = std::map<std::string, CParameterList>;

  CParameterStore() = default;
  CParameterStore(const CParameterStore& other) = default;
  // Replaces the lists and the listeners by copies of the other's.
  CParameterStore& operator=(const CParameterStore& other) = default;
  ~CParameterStore() override = default;

  // The list stored under the name; a new name first gets an empty list (no name,
  // no parameters), which later iterations visit too.
  CParameterList& operator[](const std::string& name) { return lists_[name]; }

  // The list stored under the name, or null; never adds an entry.
  CParameterList* Find(const std::string& name);
  const CParameterList* Find(const std::string& name) const;

  size_t GetCount() const { return lists_.size(); }

  Map::iterator begin() { return lists_.begin(); }
  Map::iterator end() { return lists_.end(); }
  Map::const_iterator begin() const { return lists_.begin(); }
  Map::const_iterator end() const { return lists_.end(); }

 private:
  Map lists_;
};
