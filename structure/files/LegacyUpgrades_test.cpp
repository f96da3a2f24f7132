// Tests of the upgrades of old structures: value, step-filter and merge records built by hand.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/MessageBox.h"
#include "structure/commands/ViewHooks.h"
#include "structure/files/LegacyUpgrades.h"
#include "structure/files/StructureFilesTestSupport.h"

namespace {

using namespace commands_test;
using namespace files_test;

// Checks the list-driven upgrades by building small module graphs under the root, queueing
// hand-made records on the ensemble and running ProcessUpgradeLists, then reading the resulting
// wires. Connections have to exist before that call, because the upgrades move or read them while
// they run. The module an upgrade creates is looked up as the root's last child, so nothing may be
// added between the call and the lookup. The version passed in matters only to the step-filter
// list.
class UpgradeTest : public FilesTest {
 public:
  static TSModul* Last(TSModul* parent) { return parent->mppChild[parent->mNumChildren - 1]; }
};

TEST_F(UpgradeTest, ValueReplacesAModuleWithOneInput) {
  TSModul* src = Add(Root(), kInvert);
  TSModul* old = Add(Root(), kInvert);
  TSModul* dst = Add(Root(), kSubtract);
  Connect(src, 0, old, 0);
  Connect(old, 0, dst, 0);
  Connect(old, 0, dst, 1);
  ensemble->ValueUpgrades().push_back(std::make_unique<ModuleUpgradeRecord>(old));
  // Outputs are moved first, then the old input's source is copied to the Value module, and only
  // then is the old module deleted; deleting it earlier would lose the source.
  ProcessUpgradeLists(ensemble.get(), 349);
  EXPECT_TRUE(ensemble->ValueUpgrades().empty());
  ASSERT_EQ(Root()->mNumChildren, 3);  // the old module is gone
  TSModul* v = Last(Root());
  EXPECT_EQ(v->mType, kTypeValue);
  EXPECT_EQ(v->mppInPort[0]->GetSource(), src->mppOutPort[0]);
  EXPECT_EQ(dst->mppInPort[0]->GetSource(), v->mppOutPort[0]);
  EXPECT_EQ(dst->mppInPort[1]->GetSource(), v->mppOutPort[0]);
  EXPECT_EQ(History().countSteps(), 0);  // not undoable
}

TEST_F(UpgradeTest, ValueAndStepFilterGoBehindAModuleWithTwoInputs) {
  // With two inputs there is no single source to take over, so the old module stays and feeds the
  // new one. The modules of the first pass remain under the root during the second.
  for (const bool stepFilter : {false, true}) {
    SCOPED_TRACE(stepFilter);
    TSModul* old = Add(Root(), kSubtract);
    TSModul* dst = Add(Root(), kInvert);
    old->ApplyMonoSwitch();
    Connect(old, 0, dst, 0);
    auto& list = stepFilter ? ensemble->StepFilterUpgrades() : ensemble->ValueUpgrades();
    list.push_back(std::make_unique<ModuleUpgradeRecord>(old));
    // 309 is the highest version at which the step-filter list is still processed.
    ProcessUpgradeLists(ensemble.get(), 309);
    TSModul* v = Last(Root());
    EXPECT_EQ(v->mType, stepFilter ? kTypeStepFilter : kTypeValue);
    EXPECT_EQ(v->mppInPort[0]->GetSource(), old->mppOutPort[0]);
    EXPECT_EQ(dst->mppInPort[0]->GetSource(), v->mppOutPort[0]);
    EXPECT_TRUE(v->IsMonophonic());
  }
  // The step-filter list is only worked off for files up to version 309; its records go anyway.
  TSModul* old = Add(Root(), kSubtract);
  // Counted after the module is added, so any difference would come from the upgrade itself.
  const int32_t count = Root()->mNumChildren;
  ensemble->StepFilterUpgrades().push_back(std::make_unique<ModuleUpgradeRecord>(old));
  ProcessUpgradeLists(ensemble.get(), 310);
  EXPECT_EQ(Root()->mNumChildren, count);
  EXPECT_TRUE(ensemble->StepFilterUpgrades().empty());
}

TEST_F(UpgradeTest, MergeGathersTheSourcesInOrder) {
  TSModul* a = Add(Root(), kInvert);
  TSModul* b = Add(Root(), kInvert);
  TSModul* dst = Add(Root(), kInvert);
  dst->ApplyMonoSwitch();
  auto rec = std::make_unique<MergeUpgradeRecord>();
  rec->port = dst->mppInPort[0];
  // Sources are handled from last to first, each later one getting a fresh input inserted at 0.
  // Here 99 uses the initial input and leaves it empty, then b and a are put in front, giving a,
  // b, none.
  rec->childIndex = {0, 1, 99};  // 99 names no child: left out
  rec->outputIndex = {0, 0, 0};
  ensemble->MergeUpgrades().push_back(std::move(rec));
  ProcessUpgradeLists(ensemble.get(), 349);
  TSModul* x = Last(Root());
  ASSERT_EQ(x->mType, kTypeMerge);
  EXPECT_TRUE(x->IsMonophonic());
  EXPECT_EQ(dst->mppInPort[0]->GetSource(), x->mppOutPort[0]);
  ASSERT_EQ(x->mNumInPorts, 3);
  EXPECT_EQ(x->mppInPort[0]->GetSource(), a->mppOutPort[0]);
  EXPECT_EQ(x->mppInPort[1]->GetSource(), b->mppOutPort[0]);
  EXPECT_EQ(x->mppInPort[2]->GetSource(), nullptr);
}

TEST_F(UpgradeTest, MergeOfFortyOneSourcesStopsAtFortyInputs) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  TSModul* dst = Add(Root(), kInvert);
  auto rec = std::make_unique<MergeUpgradeRecord>();
  rec->port = dst->mppInPort[0];
  // dst is child 0, so source i is child i + 1. Source 40 takes the existing input and sources 39
  // to 1 add 39 more, which makes 40; source 0 finds no room and triggers the message.
  for (int i = 0; i < 41; ++i) {
    ASSERT_NE(Add(Root(), kInvert), nullptr);
    rec->childIndex.push_back(i + 1);
    rec->outputIndex.push_back(0);
  }
  ensemble->MergeUpgrades().push_back(std::move(rec));
  ProcessUpgradeLists(ensemble.get(), 349);
  TSModul* x = Last(Root());
  ASSERT_EQ(x->mType, kTypeMerge);
  EXPECT_EQ(x->mNumInPorts, 40);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "No more In-Terminals in this module allowed.");
  // The sources handled stay connected: the last 40, source i feeding input i - 1.
  EXPECT_EQ(x->mppInPort[0]->GetSource(), Root()->mppChild[2]->mppOutPort[0]);
  EXPECT_EQ(x->mppInPort[39]->GetSource(), Root()->mppChild[41]->mppOutPort[0]);
}

TEST_F(UpgradeTest, MergeTakesEachSourceAtItsOwnOutputIndex) {
  TSModul* src = Add(Root(), kTypeXY);
  ASSERT_NE(src, nullptr);
  ASSERT_GE(src->mNumOutPorts, 2);
  TSModul* dst = Add(Root(), kInvert);
  dst->ApplyMonoSwitch();
  struct Source {
    int32_t output;
    int32_t expected;  // the output the merge input reads, -1 none
  };
  // Outputs 7 and -1 fail the range check, so nothing is connected, yet their inputs are still
  // created and keep the later positions aligned. Output 1 appears twice to show that repeated
  // sources are not merged.
  const Source sources[] = {{1, 1}, {0, 0}, {1, 1}, {7, -1}, {-1, -1}};
  auto rec = std::make_unique<MergeUpgradeRecord>();
  rec->port = dst->mppInPort[0];
  for (const Source& s : sources) {
    rec->childIndex.push_back(0);
    rec->outputIndex.push_back(s.output);
  }
  ensemble->MergeUpgrades().push_back(std::move(rec));
  ProcessUpgradeLists(ensemble.get(), 349);
  TSModul* x = Last(Root());
  ASSERT_EQ(x->mType, kTypeMerge);
  ASSERT_EQ(x->mNumInPorts, 5);
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const int32_t out = sources[i].expected;
    EXPECT_EQ(x->mppInPort[i]->GetSource(), out >= 0 ? src->mppOutPort[out] : nullptr);
  }
}

// Views that cannot be made: the upgrade goes on and the user is told.
class FailingViews : public IStructureViewHooks {
 public:
  // Thrown while the new module is being shown, after it was inserted, so the module stays and its
  // wiring continues. The exception's text becomes the cause in the message.
  void CreateViews(TSModul*, int32_t, int32_t) override { throw std::runtime_error("no panel"); }
};

TEST_F(UpgradeTest, AFailedStepIsReportedAndTheUpgradeGoesOn) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scoped(&sink);
  FailingViews views;
  SetStructureViewHooks(&views);
  TSModul* old = Add(Root(), kSubtract);
  TSModul* dst = Add(Root(), kInvert);
  Connect(old, 0, dst, 0);
  ensemble->ValueUpgrades().push_back(std::make_unique<ModuleUpgradeRecord>(old));
  ProcessUpgradeLists(ensemble.get(), 349);
  // Reset before the first ASSERT, which could leave the test early while the hook still pointed
  // at the local `views`.
  SetStructureViewHooks(nullptr);
  TSModul* v = Last(Root());
  ASSERT_EQ(v->mType, kTypeValue);
  EXPECT_EQ(dst->mppInPort[0]->GetSource(), v->mppOutPort[0]);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "An old structure could not be fully upgraded:\nno panel");
}

}  // namespace
