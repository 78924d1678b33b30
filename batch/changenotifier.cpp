#include "batch/changenotifier.h"

#include <algorithm>

bool CChangeNotifier::HasListener(const CChangeListener* listener) const {
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void CChangeNotifier::AddListener(CChangeListener* listener) {
  if (listener != nullptr && !HasListener(listener)) listeners_.push_back(listener);
}

void CChangeNotifier::RemoveListener(CChangeListener* listener) {
  const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

void CChangeNotifier::NotifyListeners(CChangeListener* sender) {
  // A listener that adds or removes listeners (a page closing in reaction) must not
  // invalidate this walk, nor may a removed one still be called.
  const std::vector<CChangeListener*> round = listeners_;
  for (CChangeListener* listener : round) {
    if (listener == sender || !HasListener(listener)) continue;
    listener->OnChanged();
  }
}
