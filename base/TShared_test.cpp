/*
 * Checks the observer list with small subscribers whose callbacks leave a trace: a tag in a log,
 * the current slot seen during the call, or a call count. The slots belong to the tests or to the
 * subscriber, and the shared object only borrows them.
 */
#include "base/TShared.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A subscriber that records every callback into a shared log.
struct Recorder {
  std::string tag;
  std::vector<std::string>* log;
  TShared* seen = nullptr;
  TSlot* currentDuringCall = nullptr;
  void Changed() {
    log->push_back(tag);
    // Read during the call, because the current slot is null again once the walk has returned.
    if (seen != nullptr) currentDuringCall = seen->GetCurrentSlot();
  }
};

TEST(SharedObserver, NotificationSkipsTheSourceAndSlotsWithoutOwner) {
  std::vector<std::string> log;
  Recorder a{"a", &log, nullptr}, b{"b", &log, nullptr};
  Slot<Recorder> sa(&a, &Recorder::Changed), sb(&b, &Recorder::Changed);
  Slot<Recorder> orphan(nullptr, &Recorder::Changed);
  TShared shared;
  shared.AddListener(&sa, false);
  shared.AddListener(&orphan, false);
  shared.AddListener(&sb, false);
  shared.AddListener(&sa, false);  // twice: called twice

  shared.UpdateListeners(nullptr);  // the orphan's owner is null, like the source
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
  log.clear();
  // The source is matched by owner, so both entries of sa are skipped. The orphan is called this
  // time, as null differs from &a, but Invoke does nothing without an owner.
  shared.UpdateListeners(&a);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST(SharedObserver, AddListenerNotifiesAtOnceOnlyWhenAsked) {
  std::vector<std::string> log;
  Recorder a{"a", &log, nullptr};
  Slot<Recorder> slot(&a, &Recorder::Changed);
  TShared shared;
  AddListenerQuiet(&shared, &slot);
  EXPECT_TRUE(log.empty());
  shared.AddListener(&slot, true);
  // The slot now has two entries, yet the immediate call is made once, for the entry just added.
  EXPECT_EQ(log.size(), 1u);
  AddListenerQuiet(nullptr, &slot);  // no object: nothing happens
}

TEST(SharedObserver, CurrentSlotIsSetOnlyDuringTheCallback) {
  std::vector<std::string> log;
  TShared shared;
  Recorder a{"a", &log, &shared};
  Slot<Recorder> slot(&a, &Recorder::Changed);
  shared.AddListener(&slot, false);
  EXPECT_EQ(shared.GetCurrentSlot(), nullptr);
  shared.UpdateListeners(nullptr);
  EXPECT_EQ(a.currentDuringCall, &slot);
  EXPECT_EQ(shared.GetCurrentSlot(), nullptr);
}

// A subscriber that unsubscribes (and deletes its slot) from inside its own callback.
struct Leaver {
  TShared* shared;
  std::unique_ptr<Slot<Leaver>> slot;
  int calls = 0;
  void Changed() {
    ++calls;
    shared->RemoveListener(slot.get());
    // This deletes the slot while its own Invoke is still running, so nothing may use the slot
    // after the callback returns. Unlinking it first lets the walk see that it is gone.
    slot.reset();
  }
};

TEST(SharedObserver, CallbackMayRemoveItsOwnSlotAndTheWalkGoesOn) {
  std::vector<std::string> log;
  TShared shared;
  Leaver leaver{&shared, nullptr};
  leaver.slot = std::make_unique<Slot<Leaver>>(&leaver, &Leaver::Changed);
  Recorder after{"after", &log, nullptr};
  Slot<Recorder> afterSlot(&after, &Recorder::Changed);
  shared.AddListener(leaver.slot.get(), false);
  shared.AddListener(leaver.slot.get(), false);  // the second entry goes with the first
  shared.AddListener(&afterSlot, false);
  shared.UpdateListeners(nullptr);
  // The walk's copy still holds the slot's second entry; it is skipped because the pointer is no
  // longer in the list, before the deleted slot could be read.
  EXPECT_EQ(leaver.calls, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
  EXPECT_EQ(shared.GetListenerCount(), 1u);
}

TEST(SharedObserver, SetValueNotifiesEvenWhenUnchangedAndDestructionLeavesSlots) {
  std::vector<std::string> log;
  Recorder a{"a", &log, nullptr};
  Slot<Recorder> slot(&a, &Recorder::Changed, "slot");
  {
    TSharedBoolean flag;
    EXPECT_FALSE(flag.GetValue());
    flag.AddListener(&slot, false);
    flag.SetValue(false, nullptr);
    flag.SetValue(true, nullptr);
    EXPECT_TRUE(flag.GetValue());
    flag.SetValue(true, &a);  // the source is not told
  }
  // One entry comes from storing false over false, the other from the first change to true.
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(slot.GetName(), TStr("slot"));  // still alive after the object went
  slot.Invoke();
  EXPECT_EQ(log.size(), 3u);
}

}  // namespace
