// The shared observable object: a name and the listeners told about its changes.
// Until the application shell brings its own, this minimal one serves the panel controls.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/TStr.h"

class TShared;

class TSharedListener {
 public:
  virtual ~TSharedListener() = default;
  virtual void SharedChanged(TShared& source, int32_t hint) = 0;
};

class TShared {
 public:
  explicit TShared(const TStr& name = TStr()) : mSharedName(name) {}
  virtual ~TShared() = default;
  // Tells one listener about a change.
  virtual void UpdateListener(TSharedListener* listener, int32_t hint) { listener->SharedChanged(*this, hint); }

  void AddListener(TSharedListener* l) { mListeners.push_back(l); }
  void RemoveListener(TSharedListener* l) { mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), l), mListeners.end()); }
  void NotifyListeners(int32_t hint) {
    const std::vector<TSharedListener*> copy = mListeners;
    for (TSharedListener* l : copy) UpdateListener(l, hint);
  }
  const TStr& GetSharedName() const { return mSharedName; }

 private:
  TStr mSharedName;
  std::vector<TSharedListener*> mListeners;
};
