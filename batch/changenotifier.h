// Change notification: windows that show or use parameters register a listener and
// are told when someone changed them.
//
// The notifier keeps listener pointers (not owned) in the order they were added, each
// at most once. It never notifies by itself: whoever changed parameters calls
// NotifyListeners naming its own listener as the sender, so every other listener
// hears of the change but not the one that made it; a null sender tells everyone.
//
// A listener may add or remove listeners from inside OnChanged: the round works on
// the listeners registered when it began, skips any removed meanwhile (they may be
// gone) and does not call ones added meanwhile. One thread (the user interface).
#pragma once

#include <vector>

class CChangeListener {
 public:
  virtual ~CChangeListener() = default;
  // Re-read whatever depends on the parameters. The notifier ignores the result.
  virtual int OnChanged() = 0;
};

class CChangeNotifier {
 public:
  CChangeNotifier() = default;
  CChangeNotifier(const CChangeNotifier&) = default;
  CChangeNotifier& operator=(const CChangeNotifier&) = default;
  virtual ~CChangeNotifier() = default;

  // Appends the listener unless it is already there; null is ignored.
  virtual void AddListener(CChangeListener* listener);
  // Erases the listener when it is there.
  virtual void RemoveListener(CChangeListener* listener);
  // OnChanged on every listener in order except `sender` (null: on every listener).
  virtual void NotifyListeners(CChangeListener* sender);

 private:
  bool HasListener(const CChangeListener* listener) const;

  std::vector<CChangeListener*> listeners_;
};
