// A small observer: an object keeps the slots subscribed to it and calls them back when it
// reports a change. A slot is a callback one owner makes for one of its member functions; the
// list never owns its slots, their owners keep and delete them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "base/TStr.h"

class TSlot {
 public:
  virtual ~TSlot() = default;
  virtual void Invoke() = 0;
  // The identity of the subscriber that made the slot (compared with a notification's source).
  virtual const void* GetOwner() const = 0;
  virtual TStr GetName() const = 0;
};

// Calls one member function of T. The owner identity is the owner's address seen as T, the
// base through which the owner subscribes; null when there is no owner.
template <class T>
class Slot final : public TSlot {
 public:
  using Member = void (T::*)();
  Slot(T* owner, Member member, const TStr& name = TStr()) : mOwner(owner), mMember(member), mName(name) {}
  void Invoke() override {
    if (mOwner != nullptr && mMember != nullptr) (mOwner->*mMember)();
  }
  const void* GetOwner() const override { return mOwner; }
  TStr GetName() const override { return mName; }

 private:
  T* mOwner;
  Member mMember;
  TStr mName;
};

// Not thread-safe: subscribing, unsubscribing and notifying happen on one thread (the GUI's).
class TShared {
 public:
  explicit TShared(const TStr& name = TStr()) : mName(name) {}
  virtual ~TShared() { RemoveAllListeners(); }
  TShared(const TShared&) = delete;
  TShared& operator=(const TShared&) = delete;

  // Appends the slot (a slot added twice is called twice); with notifyNow it is called at once.
  void AddListener(TSlot* slot, bool notifyNow);
  // Unlinks every entry of the slot; the slot itself stays alive.
  void RemoveListener(TSlot* slot);
  void RemoveAllListeners() { mSlots.clear(); }
  // Calls every slot whose owner differs from the source, in subscription order. The walk goes
  // over a copy of the list, so a callback may unlink slots (its own among them); a slot
  // unlinked during the walk is not called any more.
  void UpdateListeners(const void* source);
  // Calls one slot; the current slot names it while it runs.
  virtual void UpdateListener(TSlot* slot);

  const TStr& GetSharedName() const { return mName; }
  TSlot* GetCurrentSlot() const { return mCurrent; }
  std::size_t GetListenerCount() const { return mSlots.size(); }

 private:
  TStr mName;
  std::list<TSlot*> mSlots;  // not owned
  TSlot* mCurrent = nullptr;
};

// AddListener without the call at once.
void AddListenerQuiet(TShared* shared, TSlot* slot);

class TReadBoolean : public TShared {
 public:
  explicit TReadBoolean(const TStr& name = TStr()) : TShared(name) {}
  bool GetValue() const { return mValue != 0; }

 protected:
  int32_t mValue = 0;
};

class TSharedBoolean : public TReadBoolean {
 public:
  explicit TSharedBoolean(const TStr& name = TStr()) : TReadBoolean(name) {}
  // Stores the value (also an unchanged one) and tells every subscriber but the source.
  void SetValue(bool value, const void* source);
};
