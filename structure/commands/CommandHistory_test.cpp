// Tests of the history: recording, groups, rollback, undo and redo, limit, saved mark, refresh,
// names, failing undo and the purge after a deletion without undo.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"

namespace {

// The "structure" the fake commands edit: a list of applied steps, and a count of live commands.
struct World {
  // The last entry is the newest applied tag; undoCmd checks its own tag against it, so an undo in
  // the wrong order fails the test.
  std::vector<std::string> applied;
  int live = 0;
  // Counts release() calls apart from deletions, so a test can tell that a dropped command was
  // released and not just deleted.
  int released = 0;
};

// Appends its tag on do and takes it off on undo; can be told to fail.
class TagCommand : public BaseCommand {
 public:
  // The body reads mTag and not tag, because tag has been moved from by then. The name matters to
  // the tests that look for error texts such as "Could not do z".
  TagCommand(World& w, std::string tag, uint32_t refresh = kRefreshProperties) : mWorld(w), mTag(std::move(tag)) {
    ++mWorld.live;
    setName(TStr(mTag.c_str()));
    setRefreshFlags(refresh);
  }
  ~TagCommand() override { --mWorld.live; }
  void doCmd() override {
    // Throws before the push, so a refused command leaves no trace in applied.
    if (failDo) throw std::runtime_error("refused " + mTag);
    mWorld.applied.push_back(mTag);
  }
  void undoCmd() override {
    if (failUndo) throw std::runtime_error("stuck " + mTag);
    // The ASSERT returns from this void function on failure, which keeps back() and pop_back() off
    // an empty vector.
    ASSERT_FALSE(mWorld.applied.empty());
    EXPECT_EQ(mWorld.applied.back(), mTag);
    mWorld.applied.pop_back();
  }
  void release() override { ++mWorld.released; }
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(refersTo) != 0; }

  bool failDo = false;
  bool failUndo = false;
  int32_t refersTo = -1;

 private:
  World& mWorld;
  std::string mTag;
};

TagCommand* Tag(World& w, const char* tag) { return new TagCommand(w, tag); }
TagCommand* Failing(World& w, const char* tag) {
  auto* c = new TagCommand(w, tag);
  c->failDo = true;
  return c;
}

std::vector<std::string> V(std::initializer_list<const char*> l) { return std::vector<std::string>(l.begin(), l.end()); }

class HistoryTest : public ::testing::Test {
 protected:
  // Must stay declared before h: members are destroyed in reverse order, and the commands h still
  // owns decrement live in this World when they are deleted.
  World w;
  CommandHistory h{nullptr};
};

// One table of operation sequences and what the structure and the history look like after them.
struct Case {
  const char* name;
  std::string ops;  // a..z execute that tag, U undo, R redo, ( ) group, S save
  std::vector<std::string> applied;
  bool canUndo, canRedo;
  int32_t steps;
};

// Undone steps still count in steps, since they wait for redo. In "a(bc)U" the group is the second
// step, so U takes back c and then b, leaving a applied with 2 steps. In "abcUUd" the new d drops
// the undone b and c, leaving a and d.
TEST_F(HistoryTest, OperationSequences) {
  const Case cases[] = {
      {"execute", "ab", V({"a", "b"}), true, false, 2},
      {"undo one", "abU", V({"a"}), true, true, 2},
      {"undo all", "abUU", V({}), false, true, 2},
      {"undo past the start", "aUUU", V({}), false, true, 1},
      {"redo", "abUUR", V({"a"}), true, true, 2},
      {"redo all", "abUURR", V({"a", "b"}), true, false, 2},
      {"new command drops redo", "abcUUd", V({"a", "d"}), true, false, 2},
      {"group is one step", "a(bc)U", V({"a"}), true, true, 2},
      {"nested groups are one step", "a(b(cd)e)U", V({"a"}), true, true, 2},
      {"group redo", "(bc)UR", V({"b", "c"}), true, false, 1},
      {"empty group records nothing", "a()", V({"a"}), true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    CommandHistory hist(nullptr);
    for (char op : c.ops) {
      if (op == 'U') hist.undo();
      else if (op == 'R') hist.redo();
      else if (op == '(') hist.beginGroup("G");
      else if (op == ')') hist.endGroup();
      else if (op == 'S') hist.markSaved();
      else hist.execute(new TagCommand(world, std::string(1, op)));
    }
    EXPECT_EQ(world.applied, c.applied);
    EXPECT_EQ(hist.canUndo(), c.canUndo);
    EXPECT_EQ(hist.canRedo(), c.canRedo);
    EXPECT_EQ(hist.countSteps(), c.steps);
    // The history must be emptied before live is compared, because until then it still owns the
    // recorded commands.
    hist.clear();
    EXPECT_EQ(world.live, 0);
  }
}

// Before the group there are 2 steps at position 1, with b waiting for redo. The failure of z, two
// levels deep, takes back y and x and closes both levels at once. Steps and position must be as
// before, which shows that an open group drops no redo step until it is recorded.
TEST_F(HistoryTest, ThrowInsideGroupRollsTheWholeGroupBack) {
  h.execute(Tag(w, "a"));
  h.execute(Tag(w, "b"));
  h.undo();  // a redo step exists before the group
  const int32_t steps = h.countSteps();
  const int32_t pos = h.getPosition();

  h.beginGroup("Paste");
  h.beginGroup("Inner");
  h.execute(Tag(w, "x"));
  h.execute(Tag(w, "y"));
  try {
    h.execute(Failing(w, "z"));
    FAIL() << "no exception";
  } catch (const BadDoCmdException& e) {
    EXPECT_EQ(e.commandName().ToStd(), "z");
    EXPECT_EQ(e.doErrorText().ToStd(), "Could not do z");
    EXPECT_NE(e.cause().find("refused z"), std::string::npos);
  }
  EXPECT_EQ(w.applied, V({"a"}));
  EXPECT_EQ(h.getGroupDepth(), 0);
  EXPECT_TRUE(h.wasRolledBack());
  EXPECT_EQ(h.countSteps(), steps);
  EXPECT_EQ(h.getPosition(), pos);
  EXPECT_EQ(w.live, 2);  // a and the redo step b; x, y and z are deleted
  // The callers' closing ends do nothing; the redo step is still there.
  h.endGroup();
  h.endGroup();
  EXPECT_EQ(h.countSteps(), steps);
  h.redo();
  EXPECT_EQ(w.applied, V({"a", "b"}));
}

// Exhausted memory stays std::bad_alloc and rolls the group back like any failure.
class OutOfMemoryCommand : public TagCommand {
 public:
  explicit OutOfMemoryCommand(World& w) : TagCommand(w, "m") {}
  void doCmd() override { throw std::bad_alloc(); }
};

TEST_F(HistoryTest, ExhaustedMemoryRollsBackAndStaysBadAlloc) {
  h.beginGroup("G");
  h.execute(Tag(w, "a"));
  EXPECT_THROW(h.execute(new OutOfMemoryCommand(w)), std::bad_alloc);
  EXPECT_TRUE(w.applied.empty());
  EXPECT_EQ(h.getGroupDepth(), 0);
  EXPECT_EQ(w.live, 0);
}

// Without an open group there is nothing to roll back, so the flag stays false although the
// command failed and was deleted.
TEST_F(HistoryTest, FailingSingleCommandLeavesHistoryAlone) {
  h.execute(Tag(w, "a"));
  EXPECT_THROW(h.execute(Failing(w, "b")), BadDoCmdException);
  EXPECT_EQ(h.countSteps(), 1);
  EXPECT_EQ(w.applied, V({"a"}));
  EXPECT_EQ(w.live, 1);
  EXPECT_FALSE(h.wasRolledBack());
}

TEST_F(HistoryTest, RollbackWithoutGroupDoesNothing) {
  h.execute(Tag(w, "a"));
  h.rollback();
  EXPECT_EQ(w.applied, V({"a"}));
  EXPECT_EQ(h.countSteps(), 1);
}

// With room for 3 steps, d pushes out a and e pushes out b. Both are released and deleted but not
// undone, so their tags remain in applied after the three possible undos.
TEST_F(HistoryTest, LimitDropsOldestSteps) {
  h.setLimit(3);
  for (const char* t : {"a", "b", "c", "d", "e"}) h.execute(Tag(w, t));
  EXPECT_EQ(h.countSteps(), 3);
  EXPECT_EQ(w.live, 3);
  EXPECT_EQ(w.released, 2);
  h.undo();
  h.undo();
  h.undo();
  EXPECT_FALSE(h.canUndo());
  EXPECT_EQ(w.applied, V({"a", "b"}));
}

// A limit of 0 is raised to 1, and setting it also discards the step already recorded. After that
// c displaces b, so the count stays at 1.
TEST_F(HistoryTest, LimitBelowOneBecomesOneAndClears) {
  h.execute(Tag(w, "a"));
  h.setLimit(0);
  EXPECT_EQ(h.getLimit(), 1);
  EXPECT_EQ(h.countSteps(), 0);
  h.execute(Tag(w, "b"));
  h.execute(Tag(w, "c"));
  EXPECT_EQ(h.countSteps(), 1);
}

// The mark sits at position 1. The position then runs 2, 1, 0, 1, and the history counts as
// unmodified just when the two are equal.
TEST_F(HistoryTest, SavedMarkFollowsPosition) {
  h.execute(Tag(w, "a"));
  h.markSaved();
  EXPECT_FALSE(h.isModified());
  h.execute(Tag(w, "b"));
  EXPECT_TRUE(h.isModified());
  h.undo();
  EXPECT_FALSE(h.isModified());
  h.undo();
  EXPECT_TRUE(h.isModified());
  h.redo();
  EXPECT_FALSE(h.isModified());
}

TEST_F(HistoryTest, SavedMarkUnreachableWhenItsStepIsDropped) {
  h.setLimit(2);
  h.execute(Tag(w, "a"));
  h.markSaved();  // the mark is on a
  h.execute(Tag(w, "b"));
  EXPECT_EQ(h.getSavedPosition(), 1);
  h.execute(Tag(w, "c"));  // a is dropped
  EXPECT_EQ(h.getSavedPosition(), -1);
  h.undo();
  h.undo();
  EXPECT_TRUE(h.isModified());
}

// The mark is at 2, undo goes to 1, and c brings the position back to 2. The number is the same
// but the content is a, c and not a, b, so the mark has to become -1 when b is dropped, or the
// history would look saved.
TEST_F(HistoryTest, SavedMarkUnreachableWhenRedoIsDropped) {
  h.execute(Tag(w, "a"));
  h.execute(Tag(w, "b"));
  h.markSaved();
  h.undo();
  h.execute(Tag(w, "c"));
  EXPECT_EQ(h.getSavedPosition(), -1);
  EXPECT_TRUE(h.isModified());
}

TEST_F(HistoryTest, NamesAndMenuTexts) {
  EXPECT_EQ(h.getUndoMenuText().ToStd(), "&Undo");
  EXPECT_EQ(h.getRedoMenuText().ToStd(), "&Redo");
  h.execute(Tag(w, "New Modul"));
  // A group is shown under its own name, not under that of its member x.
  h.beginGroup("Insert Module");
  h.execute(Tag(w, "x"));
  h.endGroup();
  EXPECT_EQ(h.getUndoName().ToStd(), "Insert Module");
  EXPECT_EQ(h.getUndoMenuText().ToStd(), "&Undo Insert Module");
  h.undo();
  EXPECT_EQ(h.getUndoName().ToStd(), "New Modul");
  EXPECT_EQ(h.getRedoMenuText().ToStd(), "&Redo Insert Module");
  h.undo();
  EXPECT_EQ(h.getUndoName().ToStd(), "");
}

TEST(BaseCommandTest, ErrorTextsFollowTheName) {
  World w;
  TagCommand c(w, "first");
  // The texts are built from the current name, so a rename after construction shows up in both.
  c.setName("Move Module");
  EXPECT_EQ(c.getDoErrorText().ToStd(), "Could not do Move Module");
  EXPECT_EQ(c.getUndoErrorText().ToStd(), "Could not undo Move Module");
  EXPECT_EQ(c.getRefreshFlags(), 1u);
}

TEST(BaseCommandTest, DefaultNameAndDirectRun) {
  World w;
  struct Plain : BaseCommand {
    void doCmd() override {}
    void undoCmd() override {}
  } plain;
  EXPECT_EQ(plain.getName().ToStd(), "undefined Command");
  RunCommandDirect(Tag(w, "a"));
  EXPECT_EQ(w.applied, V({"a"}));
  EXPECT_EQ(w.released, 1);
  EXPECT_EQ(w.live, 0);
  // A direct run lets the command's own exception through, where execute() would turn it into
  // BadDoCmdException. The command is deleted in either case.
  EXPECT_THROW(RunCommandDirect(Failing(w, "b")), std::runtime_error);
  EXPECT_EQ(w.live, 0);
}

struct CountingSink : ICommandRefreshSink {
  int properties = 0, snapshots = 0, browser = 0;
  void RefreshProperties() override { ++properties; }
  void RefreshSnapshotWindow() override { ++snapshots; }
  void RefreshBrowser() override { ++browser; }
};

TEST(HistoryRefreshTest, FlagsCarriedOutAtOutermostGroupEnd) {
  CountingSink sink;
  SetCommandRefreshSink(&sink);
  TEnsemble ensemble(nullptr);
  CommandHistory h(&ensemble);
  World w;
  // Resets the request so that the 1 expected later can only come from the group's engine flag.
  ensemble.RequestRebuild(0);
  h.execute(new TagCommand(w, "a", BaseCommand::kRefreshProperties));
  EXPECT_EQ(sink.properties, 1);
  h.beginGroup("G");
  h.beginGroup("H");
  h.execute(new TagCommand(w, "b", BaseCommand::kRefreshEngine | BaseCommand::kRefreshSnapshots));
  h.execute(new TagCommand(w, "c", BaseCommand::kRefreshBrowser));
  h.endGroup();
  // The inner end must not refresh: the flags of b and c stay pending until the outermost end,
  // which then carries each out once.
  EXPECT_EQ(sink.snapshots + sink.browser, 0);
  EXPECT_EQ(ensemble.GetRebuildRequest(), 0);
  h.endGroup();
  EXPECT_EQ(sink.snapshots, 1);
  EXPECT_EQ(sink.browser, 1);
  EXPECT_EQ(ensemble.GetRebuildRequest(), 1);
  EXPECT_TRUE(ensemble.IsModified());
  ensemble.RequestRebuild(0);
  // Undo asks for the refresh again with the flags of the commands it takes back, so the snapshot
  // count goes from 1 to 2.
  h.undo();
  EXPECT_EQ(sink.snapshots, 2);
  EXPECT_EQ(ensemble.GetRebuildRequest(), 1);
  // Needed here because w is declared after h and so is destroyed first; commands left in h would
  // decrement live in a dead World.
  h.clear();
  SetCommandRefreshSink(nullptr);
}

// A command whose undo executes another command: that one runs and is not recorded.
class NestingCommand : public TagCommand {
 public:
  NestingCommand(World& w, CommandHistory& h) : TagCommand(w, "n"), mWorld(w), mHistory(h) {}
  void undoCmd() override {
    // The base undo comes first because it expects "n" to be the last applied tag; running "side"
    // earlier would break that check.
    TagCommand::undoCmd();
    mHistory.execute(new TagCommand(mWorld, "side"));
  }

 private:
  World& mWorld;
  CommandHistory& mHistory;
};

// The side command runs during the undo and is deleted at once, so the one live command is the
// nesting one, kept for redo. Recording it would have dropped that redo step.
TEST_F(HistoryTest, CommandsRunDuringUndoAreNotRecorded) {
  h.execute(new NestingCommand(w, h));
  h.undo();
  EXPECT_EQ(w.applied, V({"side"}));
  EXPECT_EQ(h.countSteps(), 1);
  EXPECT_TRUE(h.canRedo());
  EXPECT_EQ(w.live, 1);
}

// Undo goes backwards: c is taken back, b refuses, and c is done again, so the group is whole and
// the position stays 1. The error reaches the user as a message box, not as an exception. The
// pointer b stays valid because the history keeps the step.
TEST_F(HistoryTest, FailingUndoRestoresTheStepAndReports) {
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink scope(&boxes);
  h.beginGroup("G");
  h.execute(Tag(w, "a"));
  auto* b = Tag(w, "b");
  h.execute(b);
  h.execute(Tag(w, "c"));
  h.endGroup();
  b->failUndo = true;
  h.undo();
  EXPECT_EQ(w.applied, V({"a", "b", "c"}));
  EXPECT_TRUE(h.canUndo());
  EXPECT_EQ(h.getPosition(), 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find("Could not undo b"), std::string::npos);
  b->failUndo = false;
  h.undo();
  EXPECT_EQ(w.applied, V({}));
}

// The mirror case: a is redone, b refuses, and a is undone again, so the step remains available
// for redo.
TEST_F(HistoryTest, FailingRedoRestoresTheStepAndReports) {
  platform::RecordingMessageBoxSink boxes;
  platform::ScopedMessageBoxSink scope(&boxes);
  h.beginGroup("G");
  h.execute(Tag(w, "a"));
  auto* b = Tag(w, "b");
  h.execute(b);
  h.endGroup();
  h.undo();
  b->failDo = true;
  h.redo();
  EXPECT_EQ(w.applied, V({}));
  EXPECT_TRUE(h.canRedo());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find("Could not do b"), std::string::npos);
}

// A pushed command is taken as done already, so applied stays empty. Only b is undone here;
// undoing a would fail the check in undoCmd, because its tag was never applied.
TEST_F(HistoryTest, PushRecordsWithoutRunning) {
  h.push(Tag(w, "a"));
  EXPECT_TRUE(w.applied.empty());
  EXPECT_TRUE(h.canUndo());
  h.execute(Tag(w, "b"));
  h.undo();
  h.push(Tag(w, "c"));  // drops the redo step b
  EXPECT_EQ(h.countSteps(), 2);
  EXPECT_EQ(w.live, 2);
}

// While the group is open even the earlier step a cannot be undone, since b was applied on top of
// it.
TEST_F(HistoryTest, UndoRefusedWhileGroupIsOpen) {
  h.execute(Tag(w, "a"));
  h.beginGroup("G");
  h.execute(Tag(w, "b"));
  EXPECT_FALSE(h.canUndo());
  h.undo();
  EXPECT_EQ(w.applied, V({"a", "b"}));
  h.endGroup();
  h.undo();
  EXPECT_EQ(w.applied, V({"a"}));
}

// The module has id 7, so the purge ignores a, which refers to 3. Once b refers to 7 the whole
// history goes, a included, and the saved mark must not match the emptied history.
TEST_F(HistoryTest, PurgeClearsOnlyWhenAStepRefersIntoTheSubtree) {
  TSModul module(nullptr, nullptr, 0);
  module.mId = 7;
  auto* a = Tag(w, "a");
  a->refersTo = 3;
  h.execute(a);
  h.forgetSubtree(&module);
  EXPECT_EQ(h.countSteps(), 1);
  auto* b = Tag(w, "b");
  b->refersTo = 7;
  h.execute(b);
  h.forgetSubtree(&module);
  EXPECT_EQ(h.countSteps(), 0);
  EXPECT_EQ(w.live, 0);
  EXPECT_TRUE(h.isModified());
}

}  // namespace
