// Tests of the library start-up, its version check, message box, fatal error and processor probe.
#include "qb/Init.h"

#include "platform/MessageBox.h"
#include "qb/Diagnostics.h"
#include "qb/Mutex.h"
#include "qb/Processor.h"
#include "qb/Thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace VM::QB {
namespace {

// Exercises the library's start-up and shutdown, its fatal errors, message boxes, out-of-memory
// handler and processor queries. The library state is process-wide, so a test that starts the
// library also calls Exit, and the message-box test puts the default application name back. Calls
// that end the process run as death tests in a child process, where the parent checks the exit
// code and the error text. Message boxes go to a recording sink that can be given answers, and
// most processor queries run on hand-built probes, so their results do not depend on the machine.
TEST(LibraryInit, StartsAndStopsInOrder) {
  ASSERT_TRUE(Init(kLibraryVersion, kLibraryBuild));
  EXPECT_TRUE(IsInitialized());
  EXPECT_NE(MainThread(), nullptr);
  Mutex m;
  EXPECT_TRUE(m.create());  // the lock pool is up
  m.destroy();
  EXPECT_EQ(Exit(), 1);
  EXPECT_FALSE(IsInitialized());
  EXPECT_EQ(MainThread(), nullptr);
  ASSERT_TRUE(Init(kLibraryVersion, kLibraryBuild));  // and again after Exit
  Exit();
}

TEST(LibraryInit, FailingStepUndoesTheStartUp) {
  // Init gets as far as its own InitThreads, which fails because the service is running. Its
  // clean-up then also ends the service started here, which is why MainThread is null below.
  ASSERT_TRUE(InitThreads());  // the thread service is already running: its start-up fails
  EXPECT_FALSE(Init(kLibraryVersion, kLibraryBuild));
  EXPECT_FALSE(IsInitialized());
  EXPECT_EQ(MainThread(), nullptr);  // undone by Exit
  Mutex m;
  EXPECT_FALSE(m.create());  // the lock pool is down again
  // A complete start-up after the failed one shows that nothing was left half open.
  ASSERT_TRUE(Init(kLibraryVersion, kLibraryBuild));
  Exit();
}

TEST(LibraryInitDeathTest, WrongVersionsAndSecondStartEndTheProcess) {
  // In this style the child runs the test program afresh up to the death statement, rather than
  // carrying on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case { uint32_t version, build; const char* text; };
  // Each row changes one part only: the version, then the low half of the build word (0x0030 for
  // 0x0031), then the high half (0x0007 for 0x0006).
  const Case cases[] = {
      {0x01020001, kLibraryBuild, "Error qb/src/Common/Init_QB:121"},
      {kLibraryVersion, 0x00060030, "Error qb/src/Common/Init_QB:124"},
      {kLibraryVersion, 0x00070031, "Error qb/src/Common/Init_QB:127"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(Init(c.version, c.build), ::testing::ExitedWithCode(1), c.text);
  }
  // Both calls happen in the child, so the parent's library stays stopped.
  EXPECT_EXIT(
      {
        Init(kLibraryVersion, kLibraryBuild);
        Init(kLibraryVersion, kLibraryBuild);
      },
      ::testing::ExitedWithCode(1), "Error qb/src/Common/Init_QB:51");
}

TEST(LibraryInitDeathTest, FatalErrorFlushesStreamsAndCutsLongPaths) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalError("x.cpp", 12), ::testing::ExitedWithCode(1), "Error x.cpp:12");
  const std::string path = ::testing::TempDir() + "fatal_flush.txt";
  // A file left by an earlier run would let the check below pass without any flush.
  std::remove(path.c_str());
  // The stream is neither flushed nor closed, so its text reaches the disk only if FatalError ends
  // the process in a way that flushes open streams. In the message, "Error " takes 6 of the 99
  // characters and leaves room for 93 of the 200 letters; the ":7" is cut off.
  EXPECT_EXIT(
      {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("buffered before the end", f);  // not flushed by hand
        FatalError(std::string(200, 'p').c_str(), 7);
      },
      ::testing::ExitedWithCode(1), "Error p{93}\n");  // cut to 99 characters
  char text[64] = {};
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(std::fgets(text, sizeof text, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(text, "buffered before the end");
}

TEST(MessageBoxTest, DefaultButtonsAndAnswers) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope(&sink);
  // Null selects "Vellmark", so the first caption does not depend on a name set earlier.
  SetApplicationName(nullptr);
  // set, default code -> the default button's answer when nothing is pressed
  struct Case { int set; int def; int answer; };
  const Case cases[] = {
      {kButtonsOk, kAnswerNone, kAnswerOk},
      {kButtonsOkCancel, kAnswerCancel, kAnswerCancel},
      {kButtonsOkCancel, kAnswerNone, kAnswerOk},
      {kButtonsYesNo, kAnswerNo, kAnswerNo},
      {kButtonsYesNo, kAnswerCancel, kAnswerYes},  // not in the set: first button
      {kButtonsYesNoCancel, kAnswerNo, kAnswerNo},
      {kButtonsYesNoCancel, kAnswerCancel, kAnswerCancel},
      {kButtonsYesNoCancel, kAnswerYes, kAnswerYes},
      {kButtonsRetryCancel, kAnswerCancel, kAnswerCancel},
      {kButtonsRetryCancel, kAnswerRetry, kAnswerRetry},
      {kButtonsAbortRetryIgnore, kAnswerRetry, kAnswerRetry},
      {kButtonsAbortRetryIgnore, kAnswerIgnore, kAnswerIgnore},
      {kButtonsAbortRetryIgnore, kAnswerNone, kAnswerAbort},
      {9, kAnswerCancel, kAnswerOk},  // unknown set: OK only
  };
  // No answers are queued yet, so each box returns its default button.
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBox("t", c.set, c.def), c.answer) << c.set << " " << c.def;
  }
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.shown[0].caption, "Vellmark");
  // The last row used the unknown set 9, which is shown with a single OK button.
  EXPECT_EQ(sink.shown.back().buttons, platform::MessageButtons::Ok);
  // Pressed buttons map to the library's codes.
  sink.answers = {platform::MessageAnswer::No, platform::MessageAnswer::Ignore,
                  platform::MessageAnswer::None};
  EXPECT_EQ(MessageBox("t", kButtonsYesNo, kAnswerNone), kAnswerNo);
  EXPECT_EQ(MessageBox("t", kButtonsAbortRetryIgnore, kAnswerNone), kAnswerIgnore);
  // The third queued answer is None. The result is OK even though the set offers only yes and no,
  // so a caller cannot assume the answer belongs to its set.
  EXPECT_EQ(MessageBox("t", kButtonsYesNo, kAnswerNone), kAnswerOk);  // a failed box
  SetApplicationName("Orvendel");
  MessageBox("t", kButtonsOk, kAnswerNone);
  EXPECT_EQ(sink.shown.back().caption, "Orvendel");
  // The buffer holds 256 bytes, so 255 of the 300 letters and the terminator fit.
  SetApplicationName(std::string(300, 'n').c_str());
  EXPECT_EQ(std::strlen(ApplicationName()), 255u);
  // The name is global and would otherwise stay changed for later tests.
  SetApplicationName(nullptr);
}

TEST(MessageBoxTest, OutOfMemoryTexts) {
  platform::RecordingMessageBoxSink sink;
  platform::ScopedMessageBoxSink scope(&sink);
  OutOfMemory(nullptr);
  OutOfMemory("loading the ensemble");
  OutOfMemory(std::string(3000, 'x').c_str());
  // The indexed checks below need all three boxes, so a wrong count stops the test here.
  ASSERT_EQ(sink.shown.size(), 3u);
  EXPECT_EQ(sink.shown[0].text, "Out of memory!");
  EXPECT_EQ(sink.shown[1].text, "Out of memory:\nloading the ensemble\n");
  // The heading and its line break take 15 characters, so 2032 of the 3000 letters remain and the
  // closing line break is lost.
  EXPECT_EQ(sink.shown[2].text.size(), 2047u);
  EXPECT_EQ(sink.shown[2].text.rfind("Out of memory:\nxxx", 0), 0u);
}

TEST(MemoryHandler, EmergencyBlockIsGivenUpOnce) {
  ReserveEmergencyMemory(kEmergencyMemoryKilobytes);
  ASSERT_TRUE(InstallMemoryHandler());
  EXPECT_EQ(std::get_new_handler(), &NewHandler);
  EXPECT_TRUE(HasEmergencyMemory());
  // Calling the handler directly stands for a failed allocation, with no need to use up the
  // memory.
  NewHandler();  // the first failure frees the block and lets the allocation retry
  EXPECT_FALSE(HasEmergencyMemory());
  EXPECT_THROW(NewHandler(), std::bad_alloc);  // later failures fail
  // A new small block gives RemoveMemoryHandler something to free, so the next check is not true
  // beforehand.
  ReserveEmergencyMemory(1);
  RemoveMemoryHandler();
  EXPECT_FALSE(HasEmergencyMemory());
  EXPECT_NE(std::get_new_handler(), &NewHandler);
}

CpuProbe probeOf(const char* vendor, uint32_t signature) {
  CpuProbe p;
  p.state = 1;
  // Exactly 12 bytes are copied, without a terminator, so a vendor string must have at least 12
  // characters.
  std::memcpy(p.vendor, vendor, 12);
  p.extendedSignature = signature;
  return p;
}

TEST(Processor, QueriesOverAProbe) {
  CpuProbe none;
  none.state = -1;
  // With state -1 each query from 0 to 13 answers 0, including query 2, which is 1 for the filled
  // probes below.
  for (int n = 0; n <= 13; ++n) EXPECT_EQ(CpuFeatureOf(none, n), 0) << n;

  struct Case { const char* vendor; uint32_t family, model; int vendorCode, modelCode; };
  const Case cases[] = {
      {"AuthenticAMD", 4, 0, 1, 1}, {"AuthenticAMD", 5, 3, 1, 2}, {"AuthenticAMD", 5, 7, 1, 3},
      {"AuthenticAMD", 5, 8, 1, 4}, {"AuthenticAMD", 5, 9, 1, 5}, {"AuthenticAMD", 6, 2, 1, 6},
      {"GenuineIntel", 4, 1, 2, 7}, {"GenuineIntel", 4, 5, 2, 11}, {"GenuineIntel", 4, 6, 2, 0},
      {"GenuineIntel", 4, 8, 2, 13}, {"GenuineIntel", 5, 2, 2, 14}, {"GenuineIntel", 5, 4, 2, 15},
      {"GenuineIntel", 6, 5, 2, 17}, {"GenuineIntel", 6, 7, 2, 19}, {"GenuineIntel", 15, 0, 2, 0},
      {"CyrixInstead", 5, 0, 3, 0}, {"CentaurHauls", 6, 0, 4, 0}, {"SomethingNew", 6, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The family goes into the bits from 8 up and the model into bits 4 to 7. Family 6 with model
    // 5 gives 0x650, for which the table expects model code 17.
    const CpuProbe p = probeOf(c.vendor, (c.family << 8) | (c.model << 4));
    EXPECT_EQ(CpuFeatureOf(p, 0), c.vendorCode) << c.vendor;
    EXPECT_EQ(CpuFeatureOf(p, 1), c.modelCode) << c.vendor << " " << c.family << " " << c.model;
    EXPECT_EQ(CpuFeatureOf(p, 2), 1);
  }
  CpuProbe bits = probeOf("GenuineIntel", 0);
  // Standard bits 0, 4 and 23 show up in queries 3, 7 and 11, and extended bit 31 in query 12.
  // Queries 4 and 13 must stay 0, which shows that a set bit does not leak into its neighbours.
  bits.standardFeatures = (1u << 0) | (1u << 4) | (1u << 23);
  bits.extendedFeatures = 1u << 31;
  EXPECT_EQ(CpuFeatureOf(bits, 3), 1);   // FPU
  EXPECT_EQ(CpuFeatureOf(bits, 4), 0);
  EXPECT_EQ(CpuFeatureOf(bits, 7), 1);   // TSC
  EXPECT_EQ(CpuFeatureOf(bits, 11), 1);  // MMX
  EXPECT_EQ(CpuFeatureOf(bits, 12), 1);  // 3DNow!
  EXPECT_EQ(CpuFeatureOf(bits, 13), 0);
}

TEST(Processor, ThisMachineMayRunTheVectorKernels) {
  // The probe has to run first because it decides the feature bits read below.
  ASSERT_TRUE(ProbeSystem());
#if defined(__x86_64__)
  // SSE and MMX are part of every x86-64 processor, so these checks hold on any such machine;
  // other platforms skip them.
  EXPECT_TRUE(HasSse());
  EXPECT_TRUE(gProcessorFeatures & kFeatureSse);
  EXPECT_TRUE(gProcessorFeatures & kFeatureMmx);
  EXPECT_EQ(CpuFeature(2), 1);
#endif
  EXPECT_EQ(CpuFeature(13), 0);
}

}  // namespace
}  // namespace VM::QB
