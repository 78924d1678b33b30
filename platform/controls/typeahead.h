// Finding a row by typed letters, as the tree and the file lists do: the letters typed
// within kTypeAheadMs of each other make one search, compared without regard to case.
#pragma once

#include <cstdint>
#include <string>

namespace gk::controls {

// How long typed letters add to one search.
constexpr uint64_t kTypeAheadMs = 1000;

class TypeAhead {
 public:
  // Adds a typed character at `now` (the timer clock); false for a control character,
  // which is not searched for. A search that restarts has length 1.
  bool Add(uint64_t ch, uint64_t now);
  const std::u32string& Typed() const { return typed_; }
  // Whether `text` (UTF-8) starts with what was typed.
  bool Matches(const std::string& text) const;

 private:
  std::u32string typed_;
  uint64_t at_ = 0;
};

}  // namespace gk::controls
