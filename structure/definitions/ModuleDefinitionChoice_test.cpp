// Tests of kernel and event-routine choice: every table slot holds its own sentinel, so a
// definition that reads a wrong slot answers a wrong number.
#include <gtest/gtest.h>

#include <memory>

#include "structure/definitions/DelayDefs.h"
#include "structure/definitions/KernelTables.h"
#include "structure/ModuleDefinition.h"
#include "structure/ModuleDefinitionTestSupport.h"

namespace {

namespace KT = KernelTables;
using deftest::KernelNumber;
using deftest::RoutineNumber;

// Hands out distinct sentinels in order.
struct Sentinels {
  // One counter serves both overloads, so a kernel number and a routine number handed out in the
  // same test never coincide. The number is also the position in the sentinel tables; the Selector
  // test draws the most, 448 numbers from 0 to 447.
  int32_t next = 0;
  // Stores the next sentinel in the slot and returns its number, which the test keeps and later
  // compares with what the definition chose.
  int32_t Put(Kernel* slot) {
    EXPECT_NE(slot, nullptr);
    // EXPECT_NE records a failure but lets the function run on, so this return is what keeps the
    // write below from going through a null pointer. The -1 does not use up a number.
    if (slot == nullptr) return -1;
    *slot = deftest::Kernels()[static_cast<size_t>(next)];
    return next++;
  }
  // Routines come from their own table but at the same running number: after two kernels, numbered
  // 0 and 1, the first routine stored is number 2.
  int32_t Put(EventRoutine* slot) {
    EXPECT_NE(slot, nullptr);
    if (slot == nullptr) return -1;
    *slot = deftest::Routines()[static_cast<size_t>(next)];
    return next++;
  }
};

// Describes a module by its shape alone, so a choice can be tested without building a module. The
// audio and event flags are kept opposite here, and input 0 counts as a polyphonic event port
// (state 3) unless a test says otherwise.
ModuleShape Shape(int32_t nIn, int32_t nOut, bool audio, int32_t modeField, bool wrap = false,
                  int32_t in0State = 3) {
  ModuleShape s;
  s.numIn = nIn;
  s.numOut = nOut;
  s.audio = audio;
  s.eventMode = !audio;
  s.modeField = modeField;
  s.wrap = wrap;
  s.in0State = in0State;
  return s;
}

// The tables have two voice columns, 0 for one voice and 1 for more. 2 tests the border between
// them, and 16 shows that a larger count still falls in the second column.
const int32_t kVoiceCounts[] = {1, 2, 16};

// The kernel tables are shared by the whole program, so they are emptied on both sides of a test.
// Otherwise a sentinel left by one test could answer for a slot that the next test expects to be
// empty.
class DefinitionChoice : public ::testing::Test {
 protected:
  void SetUp() override { KT::ClearAll(); }
  void TearDown() override { KT::ClearAll(); }
  // GoogleTest builds a new fixture for each test, so the numbering starts again at 0 together
  // with the emptied tables.
  Sentinels s;
};

// A slot function has to answer null for an index just outside its range, because an unchecked
// index would land in a neighbouring row and hand back a slot that belongs to another shape.
TEST_F(DefinitionChoice, TableSlotsOutsideTheirRangesDoNotExist) {
  EXPECT_EQ(KT::StereoPanKernel(2, 1, 0), nullptr);
  // Channel counts run from 1 to 8, so both 0 and 9 are refused.
  EXPECT_EQ(KT::StereoPanKernel(0, 0, 0), nullptr);
  EXPECT_EQ(KT::StereoPanKernel(0, 9, 0), nullptr);
  EXPECT_EQ(KT::StereoPanKernel(0, 1, 2), nullptr);
  EXPECT_EQ(KT::StereoPanInputRoutine(1, 9, 0), nullptr);
  EXPECT_EQ(KT::CrossfadeInputRoutine(1, 17, 0), nullptr);
  // Eight channels with two inputs each give 16 input routines: 16 is the last slot and 17, above,
  // is the first one refused.
  EXPECT_NE(KT::CrossfadeInputRoutine(1, 16, 1), nullptr);
  EXPECT_EQ(KT::SelectorKernel(2, 3, 2, 0), nullptr);
  // The second argument is the module's mode field, not a row number. Fields 3, 0 and 1 have rows;
  // field 2 has none, so no slot exists for it.
  EXPECT_EQ(KT::SelectorKernel(0, 2, 2, 0), nullptr);
  EXPECT_EQ(KT::SelectorKernel(0, 3, 1, 0), nullptr);
  EXPECT_EQ(KT::SelectorKernel(0, 3, 18, 0), nullptr);
  // The Distributor is counted by outputs, 1 to 16, while the Selector above is counted by inputs
  // including the position, 2 to 17.
  EXPECT_EQ(KT::DistributorPositionRoutine(0, 1, 0, 0), nullptr);
  EXPECT_EQ(KT::DistributorPositionRoutine(0, 1, 17, 0), nullptr);
  EXPECT_EQ(KT::RouterManyOneKernel(0, 18, 1), nullptr);
  EXPECT_EQ(KT::RouterOneManyKernel(1, 0, 1), nullptr);
  // A Relay has two or three inputs, so the counts on either side, 1 and 4, have no slot.
  EXPECT_EQ(KT::RelayKernel(4, 0), nullptr);
  EXPECT_EQ(KT::RelayKernel(1, 0), nullptr);
  EXPECT_EQ(KT::SingleDelayAudioKernel(false, 3, 0), nullptr);
  EXPECT_EQ(KT::DiffuserDelayKernel(true, -1, 0), nullptr);
  EXPECT_EQ(KT::DelayTimeRoutine(-1), nullptr);
  // Turns the mode field into a table row: 3 gives row 0, 0 gives row 1, 1 gives row 2. Field 2
  // gives -1, which must not be used as an index.
  EXPECT_EQ(KT::SwitchModeRow(3), 0);
  EXPECT_EQ(KT::SwitchModeRow(0), 1);
  EXPECT_EQ(KT::SwitchModeRow(1), 2);
  EXPECT_EQ(KT::SwitchModeRow(2), -1);
}

// ---- Stereo Pan and Crossfade ----

TEST_F(DefinitionChoice, StereoPanByLawChannelsAndVoices) {
  // The channel dimension is 9 so that k from 1 to 8 can be used directly; index 0 is neither
  // filled nor read.
  int32_t kernel[2][9][2], control[2][9][2], input[2][9][2];
  for (int32_t law = 0; law < 2; ++law)
    for (int32_t k = 1; k <= 8; ++k)
      for (int32_t v = 0; v < 2; ++v) {
        // Each combination takes three numbers in a row. Law 0 uses 0 to 47 (8 channels, 2 voice
        // columns, 3 slots), so kernel[1][1][0] is 48.
        kernel[law][k][v] = s.Put(KT::StereoPanKernel(law, k, v));
        control[law][k][v] = s.Put(KT::StereoPanControlRoutine(law, k, v));
        input[law][k][v] = s.Put(KT::StereoPanInputRoutine(law, k, v));
      }
  ModuleDefinition* def = GetModuleDefinition(159);
  for (int32_t mode = 0; mode < 4; ++mode) {
    const int32_t law = mode == 1 ? 1 : 0;  // 2 and 3 act as linear
    for (int32_t k = 1; k <= 8; ++k)
      for (int32_t voices : kVoiceCounts) {
        const int32_t v = voices == 1 ? 0 : 1;
        // One control input is shared by the k channels, and each channel adds one input and two
        // outputs: three channels make 4 inputs and 6 outputs.
        const ModuleShape sh = Shape(k + 1, 2 * k, true, mode);
        EXPECT_EQ(KernelNumber(def->ChooseKernel(sh, voices)), kernel[law][k][v]) << mode << " " << k;
        EXPECT_EQ(RoutineNumber(def->ChooseEventRoutine(sh, voices, 9058)), control[law][k][v]);
        // Id 9058 is the control input and 9058 + k the input of channel k, so channel 8 ends the
        // range at 9066. Each shape is asked for its last channel.
        EXPECT_EQ(RoutineNumber(def->ChooseEventRoutine(sh, voices, 9058 + k)), input[law][k][v]);
      }
  }
  // A ninth channel, ports that do not make whole channels, and ids outside the class: none.
  EXPECT_EQ(def->ChooseKernel(Shape(10, 18, true, 1), 1), nullptr);
  // Nine channels are refused for the control id as well, although 9058 itself is a valid id,
  // because the routine is looked up by channel count.
  EXPECT_EQ(def->ChooseEventRoutine(Shape(10, 18, true, 1), 1, 9058), nullptr);
  // Two inputs mean one channel but four outputs mean two, so the counts contradict each other and
  // no kernel fits.
  EXPECT_EQ(def->ChooseKernel(Shape(2, 4, true, 1), 1), nullptr);
  // 9067 is one past the input of the eighth channel, and 9000 below is the first id of the
  // Crossfade.
  EXPECT_EQ(def->ChooseEventRoutine(Shape(3, 4, false, 1), 1, 9067), nullptr);
  EXPECT_EQ(def->ChooseEventRoutine(Shape(3, 4, false, 1), 1, 9000), nullptr);
}

TEST_F(DefinitionChoice, CrossfadeByLawChannelsAndVoices) {
  // Kernels and control routines are stored by channel, 1 to 8, but input routines by input, 1 to
  // 16, which is why the last array is longer.
  int32_t kernel[2][9][2], control[2][9][2], input[2][17][2];
  for (int32_t law = 0; law < 2; ++law)
    for (int32_t v = 0; v < 2; ++v) {
      for (int32_t k = 1; k <= 8; ++k) {
        kernel[law][k][v] = s.Put(KT::CrossfadeKernel(law, k, v));
        control[law][k][v] = s.Put(KT::CrossfadeControlRoutine(law, k, v));
      }
      for (int32_t i = 1; i <= 16; ++i) input[law][i][v] = s.Put(KT::CrossfadeInputRoutine(law, i, v));
    }
  ModuleDefinition* def = GetModuleDefinition(158);
  for (int32_t mode = 0; mode < 4; ++mode) {
    const int32_t law = mode == 1 ? 1 : 0;
    for (int32_t voices : kVoiceCounts) {
      const int32_t v = voices == 1 ? 0 : 1;
      for (int32_t k = 1; k <= 8; ++k) {
        // A channel has two inputs and one output beside the shared control input, so three
        // channels make 7 inputs and 3 outputs.
        const ModuleShape sh = Shape(2 * k + 1, k, false, mode);
        EXPECT_EQ(KernelNumber(def->ChooseKernel(sh, voices)), kernel[law][k][v]);
        EXPECT_EQ(RoutineNumber(def->ChooseEventRoutine(sh, voices, 9000)), control[law][k][v]);
      }
      // The input routines depend only on the input.
      for (int32_t i = 1; i <= 16; ++i)
        EXPECT_EQ(RoutineNumber(def->ChooseEventRoutine(Shape(3, 1, false, mode), voices, 9000 + i)),
                  input[law][i][v]);
    }
  }
  // The input ids end at 9016; 9017 is the position input of the Selector and must not be taken as
  // a seventeenth input.
  EXPECT_EQ(def->ChooseEventRoutine(Shape(3, 1, false, 1), 1, 9017), nullptr);
  EXPECT_EQ(def->ChooseKernel(Shape(19, 9, true, 1), 1), nullptr);
}

// Goes through a real module instead of a shape, which checks that the mode bits and the port
// counts are read from it correctly. Three inputs and four outputs make two channels, and 8 voices
// pick the second column.
TEST_F(DefinitionChoice, ModuleOperationsReadTheModulesLaw) {
  const int32_t linear = s.Put(KT::StereoPanKernel(0, 2, 1));
  const int32_t curved = s.Put(KT::StereoPanKernel(1, 2, 1));
  std::unique_ptr<TSModul> m(deftest::MakeModule(159, 3, 4, kSignalAudio));
  ModuleDefinition* def = GetModuleDefinition(159);
  // The defaults set the mode field to 1, so the curved law is expected without any explicit mode
  // call.
  def->ApplyModuleDefaults(m.get());
  EXPECT_EQ(KernelNumber(def->GetAudioRoutine(m.get(), 8)), curved);
  // Mode 3 has no law of its own and falls back to law 0, so the same module now has to answer the
  // other sentinel.
  m->SetModeBits(3, false);
  EXPECT_EQ(KernelNumber(def->GetAudioRoutine(m.get(), 8)), linear);
}

// ---- relays and routers ----

TEST_F(DefinitionChoice, SelectorByWrapModeAndInputCount) {
  // Listed in the order of the table rows, so mi is the row and modes[mi] the mode field that
  // leads to it.
  const int32_t modes[] = {3, 0, 1};
  int32_t kernel[2][3][18][2], position[2][3][18][2], switching[17][2], crossfade[17][2];
  for (int32_t w = 0; w < 2; ++w)
    for (int32_t mi = 0; mi < 3; ++mi)
      for (int32_t n = 2; n <= 17; ++n)
        for (int32_t v = 0; v < 2; ++v) {
          kernel[w][mi][n][v] = s.Put(KT::SelectorKernel(w, modes[mi], n, v));
          position[w][mi][n][v] = s.Put(KT::SelectorPositionRoutine(w, modes[mi], n, v));
        }
  for (int32_t i = 1; i <= 16; ++i)
    for (int32_t v = 0; v < 2; ++v) {
      switching[i][v] = s.Put(KT::SelectorSwitchInputRoutine(i, v));
      crossfade[i][v] = s.Put(KT::SelectorCrossfadeInputRoutine(i, v));
    }
  ModuleDefinition* def = GetModuleDefinition(154);
  for (int32_t w = 0; w < 2; ++w)
    for (int32_t mi = 0; mi < 3; ++mi)
      for (int32_t voices : kVoiceCounts) {
        const int32_t v = voices == 1 ? 0 : 1;
        for (int32_t n = 2; n <= 17; ++n) {
          const ModuleShape sh = Shape(n, 1, true, modes[mi], w == 1);
          EXPECT_EQ(KernelNumber(def->ChooseKernel(sh, voices)), kernel[w][mi][n][v]);
          EXPECT_EQ(RoutineNumber(def->ChooseEventRoutine(sh, voices, 9017)), position[w][mi][n][v]);
        }
        // The shape keeps 17 inputs so that the sixteen signal inputs all exist; the expected
        // routine depends on the input, the mode and the voice column.
        for (int32_t i = 1; i <= 16; ++i) {
          const ModuleShape sh = Shape(17, 1, false, modes[mi], w == 1);
          // Mode 3 has its own input routines, while modes 0 and 1 share the crossfade ones. The
          // wrap flag plays no part here, though it does for the kernel and the position routine.
          const int32_t expected = modes[mi] == 3 ? switching[i][v] : crossfade[i][v];
          EXPECT_EQ(RoutineNumber(def->ChooseEventRoutine(sh, voices, 9017 + i)), expected);
        }
      }
  // Mode field 2, a count outside 2..17 and foreign ids select nothing.
  EXPECT_EQ(def->ChooseKernel(Shape(3, 1, true, 2), 1), nullptr);
  EXPECT_EQ(def->ChooseEventRoutine(Shape(3, 1, false, 2), 1, 9017), nullptr);
  EXPECT_EQ(def->ChooseEventRoutine(Shape(3, 1, false, 2), 1, 9018), nullptr);
  EXPECT_EQ(def->ChooseKernel(Shape(18, 1, true, 1), 1), nullptr);
  EXPECT_EQ(def->ChooseKernel(Shape(1, 1, true, 1), 1), nullptr);
  // 9017 + 16 = 9033 is the last Selector input; 9034 already belongs to the position input of the
  // M->1 router.
  EXPECT_EQ(def->ChooseEventRoutine(Shape(3, 1, false, 1), 1, 9034), nullptr);
}

TEST_F(DefinitionChoice, DistributorByWrapModeAndOutputCount) {
  const int32_t modes[] = {3, 0, 1};
  // The first index of xfadeIn tells a single output (0) from several (1); switchIn needs no such
  // split.
  int32_t kernel[2][3][17][2], position[2][3][17][2], switchIn[2], xfadeIn[2][2];
  for (int32_t w = 0; w < 2; ++w)
    for (int32_t mi = 0; mi < 3; ++mi)
      for (int32_t m = 1; m <= 16; ++m)
        for (int32_t v = 0; v < 2; ++v) {
          kernel[w][mi][m][v] = s.Put(KT::DistributorKernel(w, modes[mi], m, v));
          position[w][mi][m][v] = s.Put(KT::DistributorPositionRoutine(w, modes[mi], m, v));
        }
  for (int32_t v = 0; v < 2; ++v) {
    switchIn[v] = s.Put(KT::DistributorSwitchInRoutine(v));
    xfadeIn[0][v] = s.Put(KT::DistributorCrossfadeInRoutine(false, v));
    xfadeIn[1][v] = s.Put(KT::DistributorCrossfadeInRoutine(true, v));
  }
  ModuleDefinition* def = GetModuleDefinition(155);
  for (int32_t w = 0; w < 2; ++w)
    for (int32_t mi = 0; mi < 3; ++mi)
      for (int32_t voices : kVoiceCounts) {
        const int32_t v = voices == 1 ? 0 : 1;
        for (int32_t m = 1; m <= 16; ++m) {
          const ModuleShape sh = Shape(2, m, false, modes[mi], w == 1);
          EXPECT_EQ(KernelNumber(def->ChooseKernel(sh, voices)), kernel[w][mi][m][v]);
          EXPECT_EQ(RoutineNumber(def->ChooseEventRoutine(sh, voices, 9053)), position[w][mi][m][v]);
          // In the crossfade modes one output uses routine 0 and two or more use routine 1, so m =
          // 2 is where the choice changes.
          const int32_t in = modes[mi] == 3 ? switchIn[v] : xfadeIn[m > 1 ? 1 : 0][v];
          EXPECT_EQ(RoutineNumber(def->ChooseEventRoutine(sh, voices, 9054)), in);
        }
      }
  EXPECT_EQ(def->ChooseEventRoutine(Shape(2, 4, false, 2), 1, 9054), nullptr);
  // The table of switch input routines has no output count in its index, so it cannot refuse 17
  // outputs. The definition has to check the count itself before it looks up the slot.
  EXPECT_EQ(def->ChooseEventRoutine(Shape(2, 17, false, 3), 1, 9054), nullptr);
  EXPECT_EQ(def->ChooseKernel(Shape(2, 17, true, 3), 1), nullptr);
  EXPECT_EQ(def->ChooseEventRoutine(Shape(2, 4, false, 3), 1, 9055), nullptr);
}

TEST_F(DefinitionChoice, RoutersByWrapAndCount) {
  int32_t m1Kernel[2][18][2], m1Position[2][18][2], switching[17][2];
  int32_t oneMKernel[2][17][2], oneMPosition[2][17][2], oneMIn[2];
  for (int32_t w = 0; w < 2; ++w)
    for (int32_t v = 0; v < 2; ++v) {
      for (int32_t n = 2; n <= 17; ++n) {
        m1Kernel[w][n][v] = s.Put(KT::RouterManyOneKernel(w, n, v));
        m1Position[w][n][v] = s.Put(KT::RouterManyOnePositionRoutine(w, n, v));
      }
      for (int32_t m = 1; m <= 16; ++m) {
        oneMKernel[w][m][v] = s.Put(KT::RouterOneManyKernel(w, m, v));
        oneMPosition[w][m][v] = s.Put(KT::RouterOneManyPositionRoutine(w, m, v));
      }
    }
  for (int32_t v = 0; v < 2; ++v) {
    oneMIn[v] = s.Put(KT::RouterOneManyInRoutine(v));
    // The M->1 router has no input routines of its own and reads the Selector's switching ones, so
    // a change to those slots reaches both modules.
    for (int32_t i = 1; i <= 16; ++i) switching[i][v] = s.Put(KT::SelectorSwitchInputRoutine(i, v));
  }
  ModuleDefinition* m1 = GetModuleDefinition(160);
  ModuleDefinition* oneM = GetModuleDefinition(161);
  for (int32_t w = 0; w < 2; ++w)
    for (int32_t voices : kVoiceCounts) {
      const int32_t v = voices == 1 ? 0 : 1;
      for (int32_t n = 2; n <= 17; ++n) {
        // Mode field 2 is a deliberate choice: the Selector picks nothing for it, so a router that
        // consulted the field would fail here.
        const ModuleShape sh = Shape(n, 1, true, 2, w == 1);  // the mode field does not matter
        EXPECT_EQ(KernelNumber(m1->ChooseKernel(sh, voices)), m1Kernel[w][n][v]);
        EXPECT_EQ(RoutineNumber(m1->ChooseEventRoutine(sh, voices, 9034)), m1Position[w][n][v]);
        // Asks for the last input of each size. With n = 17 that is id 9050, which must give
        // switching[16].
        EXPECT_EQ(RoutineNumber(m1->ChooseEventRoutine(sh, voices, 9034 + n - 1)), switching[n - 1][v]);
      }
      for (int32_t m = 1; m <= 16; ++m) {
        const ModuleShape sh = Shape(2, m, false, 0, w == 1);
        EXPECT_EQ(KernelNumber(oneM->ChooseKernel(sh, voices)), oneMKernel[w][m][v]);
        EXPECT_EQ(RoutineNumber(oneM->ChooseEventRoutine(sh, voices, 9051)), oneMPosition[w][m][v]);
        EXPECT_EQ(RoutineNumber(oneM->ChooseEventRoutine(sh, voices, 9052)), oneMIn[v]);
      }
    }
  EXPECT_EQ(m1->ChooseEventRoutine(Shape(17, 1, false, 0), 1, 9051), nullptr);
  EXPECT_EQ(m1->ChooseKernel(Shape(18, 1, true, 0), 1), nullptr);
  EXPECT_EQ(oneM->ChooseEventRoutine(Shape(2, 17, false, 0), 1, 9051), nullptr);
  EXPECT_EQ(oneM->ChooseEventRoutine(Shape(2, 4, false, 0), 1, 9053), nullptr);
}

TEST_F(DefinitionChoice, RelayAndRouterByInputCount) {
  int32_t relayKernel[4][2], relayCtl[4][2], relayIn1[4][2], relayIn2[2];
  int32_t routerKernel[2], routerCtl[2], routerIn1[2], routerIn2[2];
  for (int32_t v = 0; v < 2; ++v) {
    for (int32_t n = 2; n <= 3; ++n) {
      relayKernel[n][v] = s.Put(KT::RelayKernel(n, v));
      relayCtl[n][v] = s.Put(KT::RelayCtlRoutine(n, v));
      relayIn1[n][v] = s.Put(KT::RelayInput1Routine(n, v));
    }
    relayIn2[v] = s.Put(KT::RelayInput2Routine(v));
    routerKernel[v] = s.Put(KT::RouterKernel(v));
    routerCtl[v] = s.Put(KT::RouterCtlRoutine(v));
    routerIn1[v] = s.Put(KT::RouterInput1Routine(v));
    routerIn2[v] = s.Put(KT::RouterInput2Routine(v));
  }
  ModuleDefinition* relay = GetModuleDefinition(162);
  ModuleDefinition* router = GetModuleDefinition(163);
  for (int32_t voices : kVoiceCounts) {
    const int32_t v = voices == 1 ? 0 : 1;
    for (int32_t n = 2; n <= 3; ++n) {
      const ModuleShape sh = Shape(n, 1, true, 0);
      EXPECT_EQ(KernelNumber(relay->ChooseKernel(sh, voices)), relayKernel[n][v]);
      EXPECT_EQ(RoutineNumber(relay->ChooseEventRoutine(sh, voices, 9055)), relayCtl[n][v]);
      EXPECT_EQ(RoutineNumber(relay->ChooseEventRoutine(sh, voices, 9056)), relayIn1[n][v]);
      // The second signal input exists only with three inputs. With two, the id must give no
      // routine, for which -1 stands in the comparison.
      EXPECT_EQ(RoutineNumber(relay->ChooseEventRoutine(sh, voices, 9057)), n == 3 ? relayIn2[v] : -1);
      // The Router's kernel and routines are stored by voice column alone, so both input counts
      // must give the same sentinels, unlike the Relay's.
      EXPECT_EQ(KernelNumber(router->ChooseKernel(sh, voices)), routerKernel[v]);
      EXPECT_EQ(RoutineNumber(router->ChooseEventRoutine(sh, voices, 341)), routerCtl[v]);
      EXPECT_EQ(RoutineNumber(router->ChooseEventRoutine(sh, voices, 342)), routerIn1[v]);
      EXPECT_EQ(RoutineNumber(router->ChooseEventRoutine(sh, voices, 343)), n == 3 ? routerIn2[v] : -1);
    }
  }
  EXPECT_EQ(relay->ChooseKernel(Shape(4, 1, true, 0), 1), nullptr);
  EXPECT_EQ(relay->ChooseEventRoutine(Shape(3, 1, true, 0), 1, 9058), nullptr);
  EXPECT_EQ(router->ChooseEventRoutine(Shape(3, 1, true, 0), 1, 344), nullptr);
}

// ---- delays ----

TEST_F(DefinitionChoice, DelayKernelsByModeDlyStateAndQuality) {
  int32_t eventMode[2][2], audio[2][3][2], diffuser[2][3][2];
  int32_t delayTime[2], eventTime[2], eventInput[2], diffusion[2][2];
  for (int32_t v = 0; v < 2; ++v) {
    for (int32_t d = 0; d < 2; ++d) {
      eventMode[d][v] = s.Put(KT::SingleDelayEventModeKernel(d == 1, v));
      diffusion[d][v] = s.Put(KT::DiffusionRoutine(d == 1, v));
      for (int32_t q = 0; q < 3; ++q) {
        audio[d][q][v] = s.Put(KT::SingleDelayAudioKernel(d == 1, q, v));
        diffuser[d][q][v] = s.Put(KT::DiffuserDelayKernel(d == 1, q, v));
      }
    }
    delayTime[v] = s.Put(KT::DelayTimeRoutine(v));
    eventTime[v] = s.Put(KT::SingleDelayEventTimeRoutine(v));
    eventInput[v] = s.Put(KT::SingleDelayEventInputRoutine(v));
  }
  ModuleDefinition* single = GetModuleDefinition(340);
  ModuleDefinition* allPass = GetModuleDefinition(342);
  for (int32_t voices : kVoiceCounts) {
    const int32_t v = voices == 1 ? 0 : 1;
    for (int32_t d = 0; d < 2; ++d) {
      const int32_t dlyState = d == 1 ? 3 : 1;  // event or sampled Dly
      // Qualities 0 to 2 have kernels. 3 is included to show that it picks none in the audio
      // tables, while the event-mode kernel is still found.
      for (int32_t q = 0; q < 4; ++q) {
        const ModuleShape audioShape = Shape(2, 1, true, q, false, dlyState);
        const ModuleShape eventShape = Shape(2, 1, false, q, false, dlyState);
        EXPECT_EQ(KernelNumber(single->ChooseKernel(audioShape, voices)), q < 3 ? audio[d][q][v] : -1);
        // The event-mode kernel does not depend on the quality.
        EXPECT_EQ(KernelNumber(single->ChooseKernel(eventShape, voices)), eventMode[d][v]);
        // The Diffuser looks at the state of its delay input and not at the module's own mode, so
        // both modes must give the same kernel and routines.
        for (bool audioMode : {true, false}) {
          const ModuleShape sh = Shape(3, 1, audioMode, q, false, dlyState);
          EXPECT_EQ(KernelNumber(allPass->ChooseKernel(sh, voices)), q < 3 ? diffuser[d][q][v] : -1);
          EXPECT_EQ(RoutineNumber(allPass->ChooseEventRoutine(sh, voices, 60)), delayTime[v]);
          EXPECT_EQ(RoutineNumber(allPass->ChooseEventRoutine(sh, voices, 62)), diffusion[d][v]);
          // The Diffuser uses ids 60 and 62; 61 is the signal input of the Single Delay in event
          // mode.
          EXPECT_EQ(allPass->ChooseEventRoutine(sh, voices, 61), nullptr);
        }
        // Audio mode: the delay-time routine for every id; event mode by id.
        for (int32_t id : {60, 61, 7})
          EXPECT_EQ(RoutineNumber(single->ChooseEventRoutine(audioShape, voices, id)), delayTime[v]);
        EXPECT_EQ(RoutineNumber(single->ChooseEventRoutine(eventShape, voices, 60)), eventTime[v]);
        EXPECT_EQ(RoutineNumber(single->ChooseEventRoutine(eventShape, voices, 61)), eventInput[v]);
        EXPECT_EQ(single->ChooseEventRoutine(eventShape, voices, 62), nullptr);
      }
    }
  }
}

bool gVectorOn = false;
bool gGive2to4 = false, gGive5to8 = false, gGiveAny = false;
bool VectorOn(const TSModul*) { return gVectorOn; }
// 390 to 392 lie far above the two numbers this test draws with Put, so a vector result cannot be
// mistaken for a scalar one.
Kernel Select2to4(TSModul*) { return gGive2to4 ? deftest::Kernels()[390] : nullptr; }
Kernel Select5to8(TSModul*) { return gGive5to8 ? deftest::Kernels()[391] : nullptr; }
Kernel SelectAny(TSModul*) { return gGiveAny ? deftest::Kernels()[392] : nullptr; }

TEST_F(DefinitionChoice, SingleDelayAsksTheVectorSelectorsFirst) {
  KT::DelayServices& services = KT::GetDelayServices();
  services.vectorKernelsOn = &VectorOn;
  services.selectTemplate2to4 = &Select2to4;
  services.selectTemplate5to8 = &Select5to8;
  services.selectTemplateAny = &SelectAny;
  const int32_t scalarMany = s.Put(KT::SingleDelayAudioKernel(false, 1, KT::kManyVoices));
  const int32_t scalarOne = s.Put(KT::SingleDelayAudioKernel(false, 1, KT::kOneVoice));
  std::unique_ptr<TSModul> m(deftest::MakeModule(340, 2, 1, kSignalAudio));
  // State 1 makes the delay input sampled rather than event-driven, and the mode bits below set
  // quality 1. Together they lead to the two scalar slots filled above, which serve as the
  // fallback.
  m->mppInPort[0]->mState = 1;
  m->SetModeBits(1, false);
  ModuleDefinition* def = GetModuleDefinition(340);
  struct Case {
    bool on, give2to4, give5to8, giveAny;
    int32_t voices, expected;
  };
  // With 4 voices the 2-to-4 selector is asked first, then the general one, then the scalar table.
  // With 6 voices the 5-to-8 selector comes first, and 12 voices have just the general one. One
  // voice or a switched-off vector setting goes straight to the scalar kernel.
  const Case cases[] = {
      {true, true, true, true, 4, 390},    {true, false, true, true, 4, 392},
      {true, false, false, false, 4, scalarMany}, {true, true, true, true, 6, 391},
      {true, true, false, true, 6, 392},   {true, true, true, true, 12, 392},
      {true, true, true, true, 1, scalarOne}, {false, true, true, true, 4, scalarMany},
  };
  for (const Case& c : cases) {
    gVectorOn = c.on;
    gGive2to4 = c.give2to4;
    gGive5to8 = c.give5to8;
    gGiveAny = c.giveAny;
    EXPECT_EQ(KernelNumber(def->GetAudioRoutine(m.get(), c.voices)), c.expected) << c.voices;
  }
  // The diffuser never asks the vector selectors.
  std::unique_ptr<TSModul> diffuser(deftest::MakeModule(342, 3, 1, kSignalAudio));
  gVectorOn = gGiveAny = true;
  // The Diffuser's table is empty in this test, so null is right; had the general selector been
  // asked, the answer would be sentinel 392.
  EXPECT_EQ(GetModuleDefinition(342)->GetAudioRoutine(diffuser.get(), 4), nullptr);
}

// Records which factory ran and with what arguments. Form 1 is the plain factory and form 2 the
// one with a flag; 0 means neither has been called.
struct BufferCall {
  int32_t voices = -1, length = -1, form = 0;
  bool flag = true;
};
BufferCall gBufferCall;
IDelayBuffer* CreateBuffer(TSModul*, int32_t voices, int32_t length) {
  gBufferCall = {voices, length, 1, true};
  // The address of the record serves as a buffer that is not null. It is no real IDelayBuffer, so
  // nothing may call through it or delete it.
  return reinterpret_cast<IDelayBuffer*>(&gBufferCall);
}
IDelayBuffer* CreateBufferFlag(TSModul*, int32_t voices, int32_t length, bool flag) {
  gBufferCall = {voices, length, 2, flag};
  return reinterpret_cast<IDelayBuffer*>(&gBufferCall);
}

TEST_F(DefinitionChoice, DelayBufferByTheModulesSignalMode) {
  KT::DelayServices& services = KT::GetDelayServices();
  std::unique_ptr<TSModul> m(deftest::MakeModule(340, 2, 1, kSignalAudio));
  IDelayBuffer* buffer = nullptr;
  // This call has to come before the factories are set below, since it checks that the caller's
  // pointer stays null without one.
  MODDEFS::DelayDef::MakeDelayBuffer(m.get(), &buffer, 4, 1000);  // no factory: nothing made
  EXPECT_EQ(buffer, nullptr);
  services.createDelayBuffer = &CreateBuffer;
  services.createDelayBufferFlag = &CreateBufferFlag;
  MODDEFS::DelayDef::MakeDelayBuffer(m.get(), &buffer, 4, 1000);
  EXPECT_NE(buffer, nullptr);
  EXPECT_EQ(gBufferCall.form, 1);
  EXPECT_EQ(gBufferCall.voices, 4);
  EXPECT_EQ(gBufferCall.length, 1000);
  m->mSignalMode = kSignalEvent;
  // In event mode the length is doubled, 1000 to 2000, and the flagged factory is used. In audio
  // mode above, the length went through unchanged.
  MODDEFS::DelayDef::MakeDelayBuffer(m.get(), &buffer, 2, 1000);
  EXPECT_EQ(gBufferCall.form, 2);
  EXPECT_EQ(gBufferCall.voices, 2);
  EXPECT_EQ(gBufferCall.length, 2000);
  EXPECT_FALSE(gBufferCall.flag);
  // Twice 0x7FFFFFF0 does not fit in 32 signed bits, so the length must stop at the largest value
  // instead of turning negative. With one voice this also shows that the doubling does not come
  // from the voice count.
  MODDEFS::DelayDef::MakeDelayBuffer(m.get(), &buffer, 1, 0x7FFFFFF0);
  EXPECT_EQ(gBufferCall.length, 0x7FFFFFFF);
}

TEST_F(DefinitionChoice, TemplateTypesLeaveTheChoiceToTheEngine) {
  for (int32_t type : {110, 111, 114, 129, 156, 157, 24, 4, 5, 13, 450})
    EXPECT_EQ(GetModuleDefinition(type)->ChooseKernel(Shape(2, 1, true, 1), 1), nullptr) << type;
  // The same answer is checked through a module for an event routine; 10000 is the id of the
  // Adder's first input.
  std::unique_ptr<TSModul> adder(deftest::MakeModule(110, 3, 1, kSignalEvent));
  EXPECT_EQ(GetModuleDefinition(110)->GetEventRoutine(adder.get(), 1, 10000), nullptr);
}

}  // namespace
