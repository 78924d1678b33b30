/*
 * Finds a command's list by exact name; returned pointers survive later insertions, since map
 * nodes never move.
 */
#include "batch/parameterstore.h"

CParameterList* CParameterStore::Find(const std::string& name) {
  const auto it = lists_.find(name);
  return it == lists_.end() ? nullptr : &it->second;
}

const CParameterList* CParameterStore::Find(const std::string& name) const {
  const auto it = lists_.find(name);
  return it == lists_.end() ? nullptr : &it->second;
}
