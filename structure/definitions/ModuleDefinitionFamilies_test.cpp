// Table tests of every definition family: memory counts, routine ids, value cells, growth limits,
// adaptivity, module defaults and the terminals' passing on of port states.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "structure/ModuleDefinition.h"
#include "structure/ModuleDefinitionTestSupport.h"
#include "structure/definitions/StructureDefs.h"
#include "structure/TInstr.h"

namespace {

using deftest::MakeModule;

constexpr int32_t kNone = -999;  // "left unchanged" / "nothing stored"

// Folds an empty answer into a number so that one comparison covers both outcomes. Zero stays a
// real answer: no links at all differs from a count that is left alone.
int32_t OrNone(const std::optional<int32_t>& v) { return v ? *v : kNone; }

// The state of input 0 comes before the wrap flag in this parameter list. Its default of -1 lies
// outside the port states 0 to 3, so tests that depend on the state must pass one.
ModuleShape Shape(int32_t nIn, int32_t nOut, bool audio, int32_t modeField = 0, int32_t in0State = -1,
                  bool wrap = false) {
  ModuleShape s;
  s.numIn = nIn;
  s.numOut = nOut;
  s.audio = audio;
  s.eventMode = !audio;
  s.modeField = modeField;
  s.in0State = in0State;
  s.wrap = wrap;
  return s;
}

// One row holds the shape handed to the definition and the two counts expected back. The state of
// input 0 matters because a sampled input needs a link and an event input does not.
struct CountCase {
  int32_t type;
  int32_t nIn, nOut;
  bool audio;
  int32_t modeField, in0State;
  int32_t links, cells;  // kNone: left as the catalogue gave it
};

TEST(DefinitionFamilies, MemoryCounts) {
  // An event module often keeps one extra cell per input: Divide needs 1 cell in audio mode and 1
  // + 2 = 3 in event mode, Compare/Equal 4 and 4 + 2 = 6. The links go the other way, from one per
  // input to none. Types with a layout of their own, such as the Distributor, also change with the
  // mode field.
  const CountCase cases[] = {
      {129, 1, 1, true, 0, 1, 1, kNone},   // Sine: only the links change
      {129, 1, 1, false, 0, 3, 0, kNone},
      {130, 1, 2, false, 0, 3, 0, kNone},  // Sine/Cosine keeps its two cells
      {114, 2, 1, false, 0, 3, 0, 3},      // Divide
      {114, 2, 1, true, 0, 1, 2, 1},
      {116, 3, 1, false, 0, 3, 0, 4},      // X+
      {126, 2, 1, true, 0, 1, 2, 1},       // Power
      {121, 2, 2, false, 0, 3, 0, 4},      // Modulo
      {121, 2, 2, true, 0, 1, 2, 2},
      {124, 2, 2, false, 0, 3, 0, 4},      // Compare
      {125, 2, 4, false, 0, 3, 0, 6},      // Compare/Equal
      {125, 2, 4, true, 0, 1, 2, 4},
      {110, 5, 1, true, 0, 1, 5, 1},       // Adder
      {110, 5, 1, false, 0, 3, 0, 6},
      {417, 3, 1, false, 0, 3, 0, 4},      // Merge
      {134, 3, 2, true, 0, 1, 3, 2},       // Quantize
      {134, 3, 2, false, 0, 3, 2, 2},
      {464, 1, 1, true, 0, 1, 1, 1},       // Snap Value
      {464, 1, 1, false, 0, 3, 0, 2},
      {24, 3, 1, true, 0, 1, kNone, kNone},  // Switch: as the catalogue gives it
      {450, 2, 1, true, 0, 0, 2, 1},       // To Voice
      {451, 2, 1, false, 0, 0, 1, 1},      // From Voice
      {5, 0, 1, true, 0, -1, kNone, kNone},  // In terminal
      {4, 3, 3, true, 0, 3, kNone, kNone},   // Macro
      {13, 4, 0, true, 0, 3, 0, 4},        // OSC Send: one cell per input
      {13, 4, 0, false, 0, 3, 0, 4},
      {14, 0, 3, false, 0, -1, 0, 3},      // OSC Receive: one cell per output
      {156, 2, 1, true, 0, 3, 1, 2},       // Mixer, one channel
      {156, 6, 1, false, 0, 3, 3, 4},      // three channels, either mode
      {157, 6, 2, true, 0, 3, 2, 10},      // Stereo Mixer, two channels
      {159, 2, 2, true, 1, 1, 2, 2},       // Stereo Pan, one channel
      {159, 2, 2, false, 1, 3, 0, 4},
      {158, 7, 3, false, 1, 3, 0, 10},     // Crossfade, three channels
      {158, 7, 3, true, 1, 1, 7, 3},
      {154, 3, 1, false, 1, 3, 0, 7},      // Selector, two inputs
      {154, 3, 1, false, 3, 3, 0, 4},
      {154, 3, 1, true, 1, 1, 3, 1},
      {155, 2, 4, true, 0, 1, 2, 6},       // Distributor, four outputs
      {155, 2, 4, true, 3, 1, 2, 5},
      {155, 2, 4, false, 3, 3, 0, 6},
      {155, 2, 4, false, 0, 3, 0, 9},
      {160, 3, 1, false, 0, 1, 1, 5},      // Router M->1: Pos sampled
      {160, 3, 1, false, 0, 3, 0, 5},
      {161, 2, 4, true, 0, 0, 1, 5},       // Router 1->M
      {161, 2, 4, true, 0, 2, 0, 5},
      {162, 2, 1, true, 0, 1, 2, 1},       // Relay
      {162, 2, 1, false, 0, 3, 0, 3},
      {162, 3, 1, false, 0, 3, 0, 4},
      {163, 3, 1, false, 0, 1, 1, 2},      // Router
      {163, 3, 1, false, 0, 3, 0, 2},
      {340, 2, 1, true, 1, 1, 2, 13},      // Single Delay, sampled Dly
      {340, 2, 1, true, 1, 3, 1, 13},      // event Dly
      {340, 2, 1, false, 1, 1, 1, 20},
      {340, 2, 1, false, 1, 3, 0, 20},
      {342, 3, 1, true, 1, 0, 2, 14},      // Diffuser Delay
      {342, 3, 1, false, 1, 2, 1, 14},
  };
  for (const CountCase& c : cases) {
    ModuleDefinition* def = GetModuleDefinition(c.type);
    // ASSERT ends the test here because the pointer is used right below; an unknown type would
    // otherwise crash the run instead of naming itself.
    ASSERT_NE(def, nullptr) << c.type;
    const ModuleShape s = Shape(c.nIn, c.nOut, c.audio, c.modeField, c.in0State);
    EXPECT_EQ(OrNone(def->WantedInputLinks(s)), c.links) << c.type << " audio " << c.audio << " n " << c.nIn;
    EXPECT_EQ(OrNone(def->WantedValueCells(s)), c.cells) << c.type << " audio " << c.audio << " n " << c.nIn;
  }
}

TEST(DefinitionFamilies, InputRoutineIds) {
  struct Case {
    int32_t type, index, id;
  };
  // Mixer levels sit at every second input, so input 38 is channel 19 and gives 10256 + 19 =
  // 10275. In the Stereo Mixer input 37 is the pan of channel 12, 10309 + 12 = 10321. An index
  // past a fixed range gives 0, while the Switch answers -1 throughout.
  const Case cases[] = {
      {110, 0, 10000}, {110, 4, 10004}, {110, 39, 10039}, {111, 0, 10064}, {111, 2, 10066},
      {417, 2, 10194}, {24, 0, -1},     {24, 5, -1},      {13, 0, 364},    {13, 9, 373},
      {156, 0, 10256}, {156, 2, 10257}, {156, 4, 10258},  {156, 38, 10275}, {157, 3, 10289},
      {157, 4, 10310}, {157, 36, 10300}, {157, 37, 10321}, {159, 0, 9058},  {159, 1, 9059},
      {159, 8, 9066},  {159, 9, 0},     {159, 16, 0},     {158, 0, 9000},  {158, 16, 9016},
      {158, 17, 0},    {154, 0, 9017},  {154, 16, 9033},  {154, 17, 0},    {155, 0, 9053},
      {155, 1, 9054},  {155, 2, 0},     {160, 0, 9034},   {160, 16, 9050}, {160, 17, 0},
      {161, 0, 9051},  {161, 1, 9052},  {161, 2, 0},      {162, 0, 9055},  {162, 2, 9057},
      {162, 3, 0},     {163, 0, 341},   {163, 1, 342},    {163, 2, 343},   {340, 0, 60},
      {340, 1, 61},    {340, 2, 0},     {342, 0, 60},     {342, 1, 62},    {342, 2, 0},
      {450, 1, 207},   {451, 1, 225},   {134, 0, 1},      {134, 1, 0},     {134, 2, 93},
      {464, 0, 363},   {112, 0, 9},     {123, 0, 354},    {115, 1, 330},   {116, 2, 333},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetModuleDefinition(c.type)->GetInPortRoutineId(c.index), c.id) << c.type << " input " << c.index;
}

TEST(DefinitionFamilies, AssignedRoutineIds) {
  struct Case {
    int32_t type;
    bool audio;
    int32_t nIn, index, portState, expected;
  };
  // For many inputs a sampled port (state 0 or 1) gets its position among the links and an event
  // port (2 or 3) its routine id: Adder input 3 gives 3 or 10003. Other types renumber the links.
  // The Mixer links just its In ports, so input 5 becomes link 2, and the Single Delay in audio
  // mode puts In at 0 and a sampled Dly at 1.
  const Case cases[] = {
      {110, true, 4, 3, 1, 3},        {110, false, 4, 3, 3, 10003},  // default: by port state
      {159, false, 3, 2, 1, 2},       {159, false, 3, 2, 3, 9060},
      {24, true, 3, 0, 3, kNone},     // Switch: nothing stored
      {4, true, 3, 1, 3, kNone},      // Macro: routine ids stay
      {11, true, 1, 0, 3, kNone},     // Send: keeps its routine id
      {451, true, 2, 0, 1, 0},        {451, false, 2, 0, 3, 0},      // From Voice "V"
      {451, true, 2, 1, 3, 1},        {451, false, 2, 1, 1, 225},    // "In" by the module's mode
      {450, false, 2, 1, 3, 207},     {450, true, 2, 2, 3, kNone},
      {134, true, 3, 0, 3, 1},        {134, true, 3, 1, 3, 2},       {134, true, 3, 2, 3, 0},
      {134, false, 3, 0, 3, 1},       {134, false, 3, 1, 3, 0},      {134, false, 3, 2, 3, 93},
      {13, true, 10, 9, 1, 373},      {13, false, 10, 0, 0, 364},    // OSC Send: always its id
      {156, true, 6, 0, 3, 10256},    {156, true, 6, 1, 1, 0},       {156, true, 6, 4, 1, 10258},
      {156, true, 6, 5, 3, 2},        {157, true, 6, 3, 1, 10289},   {157, true, 6, 4, 1, 10310},
      {157, true, 6, 5, 3, 1},
      {340, true, 2, 0, 1, 1},        {340, false, 2, 0, 1, 0},      {340, true, 2, 0, 3, 60},
      {340, true, 2, 1, 3, 0},        {340, false, 2, 1, 1, 61},     {340, true, 2, 2, 1, kNone},
      {342, true, 3, 0, 0, 1},        {342, false, 3, 0, 2, 60},     {342, true, 3, 1, 1, 62},
      {342, false, 3, 2, 3, 0},
  };
  for (const Case& c : cases) {
    // The number of outputs is fixed at 1 because the expected ids depend on the input side alone.
    const ModuleShape s = Shape(c.nIn, 1, c.audio);
    EXPECT_EQ(OrNone(GetModuleDefinition(c.type)->InPortRoutineIdFor(s, c.index, c.portState)), c.expected)
        << c.type << " input " << c.index << " audio " << c.audio;
  }
}

TEST(DefinitionFamilies, OutputValueCells) {
  struct Case {
    int32_t type;
    bool audio;
    int32_t nIn, nOut, modeField, index, cell;
  };
  // Where an event module stores its inputs too, the outputs are no longer numbered in sequence.
  // Crossfade channels take three cells each, so outputs 0, 1 and 2 are cells 1, 4 and 7; in audio
  // mode the cell equals the output. The Distributor's outputs start after its other cells, at 1,
  // 2 or 5 depending on signal mode and mode field.
  const Case cases[] = {
      {14, false, 0, 10, 0, 9, 9},    {156, true, 2, 1, 0, 0, 1},    {156, true, 6, 1, 0, 0, 3},
      {157, true, 6, 2, 0, 1, kNone}, {159, true, 3, 4, 1, 3, 3},    {159, false, 2, 2, 1, 0, 1},
      {159, false, 2, 2, 1, 1, 2},    {159, false, 3, 4, 1, 2, 4},   {159, false, 3, 4, 1, 3, 5},
      {158, false, 7, 3, 1, 0, 1},    {158, false, 7, 3, 1, 1, 4},   {158, false, 7, 3, 1, 2, 7},
      {158, true, 7, 3, 1, 2, 2},     {155, true, 2, 4, 0, 0, 2},    {155, true, 2, 4, 0, 3, 5},
      {155, true, 2, 4, 3, 0, 1},     {155, false, 2, 4, 3, 3, 5},   {155, false, 2, 4, 0, 0, 5},
      {155, false, 2, 4, 1, 3, 8},    {161, false, 2, 4, 0, 0, 1},   {161, true, 2, 4, 0, 3, 4},
      {340, true, 2, 1, 1, 0, 4},     {340, false, 2, 1, 1, 0, 0},   {342, false, 3, 1, 1, 0, 4},
      {154, false, 3, 1, 1, 0, kNone}, {110, true, 3, 1, 0, 0, kNone},
  };
  for (const Case& c : cases) {
    const ModuleShape s = Shape(c.nIn, c.nOut, c.audio, c.modeField);
    EXPECT_EQ(OrNone(GetModuleDefinition(c.type)->OutPortCellFor(s, c.index)), c.cell)
        << c.type << " output " << c.index << " audio " << c.audio;
  }
}

TEST(DefinitionFamilies, GrowthLimits) {
  struct Case {
    int32_t type, maxGroups, minGroups;
  };
  const Case cases[] = {
      {110, 40, 2}, {111, 40, 2}, {417, 40, 1}, {24, 40, 1},  {13, 10, 1},  {14, 10, 1},  {4, 40, 0},
      {9, 40, 0},   {156, 20, 1}, {157, 13, 1}, {159, 8, 1},  {158, 8, 1},  {154, 16, 1}, {155, 16, 1},
      {160, 16, 1}, {161, 16, 1}, {162, 2, 1},  {163, 2, 1},  {502, 9, 1},
  };
  // The cast gives null for a type that is not a growing definition, and the ASSERT reports it.
  // The tests below use static_cast on types from this table, so a type new to them should be
  // listed here as well.
  for (const Case& c : cases) {
    auto* def = dynamic_cast<GIOPModuleDefinition*>(GetModuleDefinition(c.type));
    ASSERT_NE(def, nullptr) << c.type;
    // The limit belongs to the type, so it has to be available without a module.
    EXPECT_EQ(def->GetMaxPortGroups(nullptr), c.maxGroups) << c.type;
    // An empty shape carries no minimum of its own, which leaves the definition's minimum visible,
    // down to 0 for the Macro.
    EXPECT_EQ(def->GetMinPortGroupsFor(ModuleShape{}), c.minGroups) << c.type;
  }
  // The module's own minimum raises the definition's.
  ModuleShape own;
  // The larger of the two minimums counts: 3 from the module beats the Adder's 2.
  own.minPortGroups = 3;
  EXPECT_EQ(static_cast<GIOPModuleDefinition*>(GetModuleDefinition(110))->GetMinPortGroupsFor(own), 3);
}

TEST(DefinitionFamilies, AddingGroupsStopsAtTheLimit) {
  struct Case {
    int32_t type, nIn, nOut;
    bool inputs;  // ask for an input group (else an output group)
    bool allowed;
  };
  // Limits are counted in groups, not ports. A Stereo Mixer with 36 inputs has 12 channels and may
  // take a thirteenth; with 39 it is full. Type 502 has 3 inputs and 2 outputs outside its groups
  // and adds 4 and 3 per group, so 35 and 26 are 8 groups and 39 and 29 are the full 9.
  const Case cases[] = {
      {110, 39, 1, true, true},    {110, 40, 1, true, false},   // Adder up to 40 inputs
      {13, 9, 0, true, true},      {13, 10, 0, true, false},    // OSC Send up to 10
      {14, 9, 9, false, true},     {14, 0, 10, false, false},   // OSC Receive up to 10
      {156, 38, 1, true, true},    {156, 40, 1, true, false},   // Mixer 20 channels
      {157, 36, 2, true, true},    {157, 39, 2, true, false},   // Stereo Mixer 13
      {159, 8, 14, true, true},    {159, 9, 16, true, false},   // Stereo Pan 8
      {159, 9, 16, false, false},  {158, 17, 8, true, false},   // Crossfade 8
      {154, 16, 1, true, true},    {154, 17, 1, true, false},   // Selector 16 inputs
      {155, 2, 16, false, false},  {162, 3, 1, true, false},    // Relay refuses a third input
      {4, 39, 40, true, true},     {4, 40, 0, true, false},     // Macro sides grow separately
      {4, 40, 39, false, true},    {502, 35, 26, true, true},   {502, 35, 26, false, true},
      {502, 39, 29, true, false},  {502, 39, 29, false, false},  {24, 40, 1, true, false},
  };
  for (const Case& c : cases) {
    auto* def = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(c.type));
    const ModuleShape s = Shape(c.nIn, c.nOut, true);
    // The second argument of 0 makes no demand on the signal kind of the new ports, so the group
    // limit alone decides. Where a group spans both sides, as in the Stereo Pan, either question
    // must give the same answer.
    const bool got = c.inputs ? def->CanAddInPortGroupFor(s, 0) : def->CanAddOutPortGroupFor(s, 0);
    EXPECT_EQ(got, c.allowed) << c.type << " in " << c.nIn << " out " << c.nOut;
  }
}

TEST(DefinitionFamilies, PortCountsFromFilesMustBeWholeGroups) {
  struct Case {
    int32_t type, nIn, nOut;
    bool valid;
  };
  // Both sides have to describe the same number of groups within the limit. A Stereo Pan with 3
  // inputs has two channels and needs 4 outputs, so 6 are refused. For type 502, 11 inputs mean
  // (11 - 3) / 4 = 2 groups and thus 2 + 2 * 3 = 8 outputs, not 5. 42 inputs on a Stereo Mixer
  // divide evenly but make 14 channels, one too many.
  const Case cases[] = {
      {157, 6, 2, true},   {157, 4, 2, false},  {157, 39, 2, true},  {157, 42, 2, false},  // Stereo Mixer
      {156, 40, 1, true},  {156, 5, 1, false},  {110, 40, 1, true},  {110, 41, 1, false},
      {159, 3, 4, true},   {159, 3, 6, false},  {159, 10, 18, false},                       // Stereo Pan
      {158, 5, 2, true},   {158, 4, 2, false},  {154, 17, 1, true},  {154, 18, 1, false},
      {162, 3, 1, true},   {162, 4, 1, false},  {4, 0, 40, true},    {4, 41, 0, false},
      {13, 10, 0, true},   {13, 11, 0, false},  {502, 11, 8, true},  {502, 11, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<GIOPModuleDefinition*>(GetModuleDefinition(c.type))->HoldsWholeGroups(c.nIn, c.nOut),
              c.valid)
        << c.type << " in " << c.nIn << " out " << c.nOut;
}

TEST(DefinitionFamilies, AskingForAGroupThatTakesAudioOrGivesEvents) {
  auto* adder = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(110));
  // A request of 1 asks for an input that takes audio, and 2, used below, for an output that gives
  // events.
  EXPECT_TRUE(adder->CanAddInPortGroupFor(Shape(2, 1, true), 1));
  EXPECT_FALSE(adder->CanAddInPortGroupFor(Shape(2, 1, false), 1));  // follows the event module
  auto* macro = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(4));
  EXPECT_TRUE(macro->CanAddInPortGroupFor(Shape(2, 1, false), 1));   // follows its source
  EXPECT_TRUE(macro->CanAddOutPortGroupFor(Shape(2, 1, true), 2));
  auto* mixer = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(156));
  EXPECT_TRUE(mixer->CanAddInPortGroupFor(Shape(2, 1, false), 1));   // its plain In is audio
  auto* oscReceive = static_cast<GIOPModuleDefinition*>(GetModuleDefinition(14));
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(14);
  // The expectation is read from the catalogue entry instead of being written down, so the test
  // holds whichever kind the entry gives the port.
  const bool eventEntry = (d->outPorts->entries[0].kind & 2) != 0;
  EXPECT_EQ(oscReceive->CanAddOutPortGroupFor(Shape(0, 1, false), 2), eventEntry);
}

TEST(DefinitionFamilies, AdaptiveTypes) {
  // The flag of the type cannot be derived from its ports. Snap Value and the Macro have adaptive
  // inputs but are not adaptive types, while To Voice is adaptive although its first input is
  // plain.
  for (int32_t type : {112, 113, 117, 129, 130, 520, 114, 121, 125, 110, 111, 5, 6, 11, 12, 450, 451, 134, 24,
                       159, 158, 154, 155, 160, 161, 162, 163, 340, 342, 502})
    EXPECT_TRUE(GetModuleDefinition(type)->IsAdaptive()) << type;
  for (int32_t type : {417, 464, 13, 14, 4, 9, 156, 157}) EXPECT_FALSE(GetModuleDefinition(type)->IsAdaptive()) << type;
}

TEST(DefinitionFamilies, PortDefinitionFlags) {
  struct Case {
    int32_t type;
    bool input;
    int32_t index;
    PortMode mode;
  };
  // Several indexes lie past the first group on purpose, such as Merge input 7 and the inputs 8
  // and 9 of type 502. They check that a port added by growth gets the flags of its place within
  // the group.
  const Case cases[] = {
      {417, true, 0, kPlain},           {417, true, 7, kPlain},          {417, false, 0, kPlain},
      {110, true, 3, kAdaptiveFollows}, {464, true, 0, kAdaptive},       {464, false, 0, kPlain},
      {134, true, 0, kPlain},           {134, true, 2, kAdaptiveFollows}, {450, true, 0, kPlain},
      {451, true, 1, kAdaptiveFollows}, {4, true, 5, kAdaptive},         {9, false, 2, kAdaptive},
      {156, true, 1, kPlain},           {160, true, 0, kAdaptiveFollows}, {160, true, 3, kPlain},
      {161, false, 4, kPlain},          {340, true, 0, kAdaptive},       {340, true, 1, kAdaptiveFollows},
      {342, true, 1, kPlain},           {502, true, 1, kAdaptive},       {502, true, 5, kAdaptive},
      {502, true, 8, kAdaptiveFollows}, {502, true, 9, kAdaptive},        {502, false, 3, kAdaptive},      {502, false, 4, kAdaptiveFollows},
  };
  for (const Case& c : cases) {
    ModuleDefinition* def = GetModuleDefinition(c.type);
    // Input and output definitions are different types, and the conditional operator needs one
    // common type, hence the cast to the shared base on both branches.
    const PDefinition* p = c.input ? static_cast<const PDefinition*>(def->GetInPortDefinition(c.index))
                                   : static_cast<const PDefinition*>(def->GetOutPortDefinition(c.index));
    ASSERT_NE(p, nullptr) << c.type << " " << c.index;
    EXPECT_EQ(p->IsAdaptive(), c.mode.adaptive) << c.type << " " << c.index;
    EXPECT_EQ(p->FollowsModuleMode(), c.mode.follows) << c.type << " " << c.index;
  }
}

TEST(DefinitionFamilies, PortsAreBuiltFromTheRightEntries) {
  struct Case {
    int32_t type;
    bool input;
    int32_t index, entry;
  };
  // Ports beyond the described ones repeat the entries of the group. Stereo Mixer input 6 starts
  // channel 2 and returns to entry 0. The Crossfade leaves its control input out of the cycle, so
  // inputs 3 and 4 are entries 1 and 2 again. For type 502 input 7 is the first of the second
  // group, which is entry 3.
  const Case cases[] = {
      {110, true, 17, 0}, {125, false, 3, 3}, {116, true, 2, 2},  {157, true, 5, 2},  {157, true, 6, 0},
      {159, false, 5, 1}, {158, true, 4, 2},  {158, true, 3, 1},  {155, false, 7, 0}, {502, true, 7, 3},
      {502, false, 5, 2}, {130, false, 1, 1}, {4, false, 12, 0},  {14, false, 9, 0},
  };
  for (const Case& c : cases) {
    ModuleDefinition* def = GetModuleDefinition(c.type);
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(c.type);
    if (c.input)
      EXPECT_EQ(def->GetInPortDefinition(c.index)->GetPortEntry(), &d->inPorts->entries[c.entry]) << c.type;
    else
      EXPECT_EQ(def->GetOutPortDefinition(c.index)->GetPortEntry(), &d->outPorts->entries[c.entry]) << c.type;
  }
}

// The two outputs of Modulo must keep separate fan-out indexes, each equal to its own position.
TEST(DefinitionFamilies, FanOutIndexOfModulo) {
  ModuleDefinition* modulo = GetModuleDefinition(121);
  EXPECT_EQ(modulo->GetFanOutIndex(0), 0);
  EXPECT_EQ(modulo->GetFanOutIndex(1), 1);
}

TEST(DefinitionFamilies, NewModulesGetTheirModeAndWrapDefaults) {
  struct Case {
    int32_t type, mode;
    bool wrap;
  };
  const Case cases[] = {{159, 1, true}, {158, 1, true}, {154, 1, false}, {155, 1, false},
                        {160, 0, false}, {161, 0, false}, {162, 0, true}, {340, 0, true}};
  for (const Case& c : cases) {
    std::unique_ptr<TSModul> m(MakeModule(c.type, 0, 0, kSignalAudio));
    // The wrap bit is set beforehand, so an expected false shows that the defaults cleared it.
    // Where true is expected, the defaults must at least not have taken it away.
    m->SetWrapBit(1, false);
    GetModuleDefinition(c.type)->ApplyModuleDefaults(m.get());
    EXPECT_EQ(m->GetModeBits(), c.mode) << c.type;
    EXPECT_EQ(m->GetWrapBit(), c.wrap) << c.type;
  }
}

// ---- terminals ----

TEST(DefinitionTerminals, OutTerminalPassesItsStateToTheMacrosOutput) {
  std::unique_ptr<TSModul> macro(MakeModule(4, 0, 2, kSignalAudio));
  std::unique_ptr<TSModul> out(MakeModule(6, 1, 0, kSignalEvent));
  out->mpParent = macro.get();
  // The terminal index picks the port of the macro that the terminal stands for, here its second
  // output.
  out->mTerminalIndex = 1;
  // Both ports start as polyphonic event ports and the event mark is set by hand below, so the
  // switch to audio has to change the three of them visibly.
  out->mppInPort[0]->mState = kPolyEvent;
  macro->mppOutPort[1]->mState = kPolyEvent;
  out->SetEventMark(true);
  // The argument true asks for audio, and the result tells whether anything changed. The number of
  // voices is kept: polyphonic event becomes polyphonic audio, not monophonic.
  EXPECT_TRUE(GetModuleDefinition(6)->SetSignalMode(out.get(), true));
  EXPECT_EQ(out->mppInPort[0]->mState, kPolyAudio);
  EXPECT_EQ(macro->mppOutPort[1]->mState, kPolyAudio);
  EXPECT_FALSE(out->HasEventMark());
  EXPECT_FALSE(out->IsMonophonic());
  // No change: nothing is passed on.
  macro->mppOutPort[1]->mState = kMonoEvent;
  EXPECT_FALSE(GetModuleDefinition(6)->SetSignalMode(out.get(), true));
  // The macro's port was set to a state that differs from the terminal's, so any repeated passing
  // on would overwrite it and show up here.
  EXPECT_EQ(macro->mppOutPort[1]->mState, kMonoEvent);
  // Takes the terminal out of its parent before the two modules are destroyed, so no link remains
  // between them at that point.
  out->mpParent = nullptr;
}

TEST(DefinitionTerminals, InTerminalPassesItsStateToTheMacrosInput) {
  std::unique_ptr<TSModul> macro(MakeModule(4, 3, 0, kSignalAudio));
  std::unique_ptr<TSModul> in(MakeModule(5, 0, 1, kSignalAudio));
  in->mpParent = macro.get();
  in->mTerminalIndex = 2;
  // A monophonic start covers the other half of the rule: switching to events must keep the port
  // monophonic, and the module is then marked as both.
  in->mppOutPort[0]->mState = kMonoAudio;
  EXPECT_TRUE(GetModuleDefinition(5)->SetSignalMode(in.get(), false));
  // The macro's input was given no state in this test, so the value found here has to come from
  // the terminal.
  EXPECT_EQ(macro->mppInPort[2]->mState, kMonoEvent);
  EXPECT_TRUE(in->HasEventMark());
  EXPECT_TRUE(in->IsMonophonic());
  in->mpParent = nullptr;
}

TEST(DefinitionTerminals, ModeMarksFromState) {
  // One module goes through the four states in turn, so the function has to remove marks as well
  // as set them. Going from state 0 to 1, for instance, the monophonic mark must disappear.
  std::unique_ptr<TSModul> m(MakeModule(5, 0, 1, kSignalAudio));
  // The state works as two bits: the lowest means polyphonic and the next one means event. State 2
  // is therefore monophonic with events, and state 3 polyphonic with events.
  const bool mono[] = {true, false, true, false};
  const bool event[] = {false, false, true, true};
  for (int32_t s = 0; s < 4; ++s) {
    MODDEFS::SetModeMarksFromState(m.get(), s);
    EXPECT_EQ(m->IsMonophonic(), mono[s]) << s;
    EXPECT_EQ(m->HasEventMark(), event[s]) << s;
  }
}

// Counts the calls of the send-list hook, which is a plain function pointer and so cannot keep a
// count of its own.
int gSendListUpdates = 0;
void CountSendListUpdate(TSModul*) { ++gSendListUpdates; }

TEST(DefinitionTerminals, SendReachesEveryLinkedReceive) {
  // The owner is declared before the instrument built on it and is therefore destroyed after it.
  std::unique_ptr<TSModul> owner(MakeModule(9, 0, 0, kSignalAudio));
  TInstr instr(owner.get());
  std::unique_ptr<TSModul> send(MakeModule(11, 1, 0, kSignalAudio));
  // Sends and receives find each other by this name, so it has to match the name stored in the
  // receives below exactly.
  send->mName = "Bus";
  send->mpInstr = &instr;
  std::unique_ptr<TSModul> r[3];
  for (auto& receive : r) {
    receive.reset(MakeModule(12, 0, 1, kSignalAudio));
    receive->mReceiveSendName = "Bus";
    receive->mpInstr = &instr;
    receive->mppOutPort[0]->mState = kPolyAudio;
    // Registration makes the receive reachable through the instrument, which is where a Send looks
    // for the modules to inform.
    instr.RegisterReceive(receive.get());
  }
  std::unique_ptr<TSModul> other(MakeModule(12, 0, 1, kSignalAudio));
  // Registered with the same instrument but under another name, this one shows that the Send
  // selects by name and does not change every receive it can reach.
  other->mReceiveSendName = "Other";
  other->mppOutPort[0]->mState = kPolyAudio;
  instr.RegisterReceive(other.get());
  send->mppInPort[0]->mState = kPolyAudio;
  // One call on the Send has to bring the three linked receives to event mode, including their
  // marks, without a call on the receives themselves.
  EXPECT_TRUE(GetModuleDefinition(11)->SetSignalMode(send.get(), false));
  for (auto& receive : r) {
    EXPECT_EQ(receive->mppOutPort[0]->mState, kPolyEvent);
    EXPECT_TRUE(receive->HasEventMark());
  }
  EXPECT_EQ(other->mppOutPort[0]->mState, kPolyAudio);
  // The instrument is given raw pointers, and the receives, declared after it, are destroyed
  // first. Unregistering them here keeps it from holding pointers to modules that are gone.
  for (auto& receive : r) instr.UnregisterReceive(receive.get());
  instr.UnregisterReceive(other.get());
}

TEST(DefinitionTerminals, ReceiveWithoutSendUpdatesItsSendListAlways) {
  // The hook is shared by the whole program. It is set back to null at the end of the test so that
  // later tests do not run the counter.
  MODDEFS::GetTerminalServices().updateReceiveSendList = &CountSendListUpdate;
  gSendListUpdates = 0;
  std::unique_ptr<TSModul> owner(MakeModule(9, 0, 0, kSignalAudio));
  TInstr instr(owner.get());
  std::unique_ptr<TSModul> receive(MakeModule(12, 0, 1, kSignalAudio));
  // No Send carries this name, so the state must come from the requested mode alone: polyphonic
  // audio turns into polyphonic event.
  receive->mReceiveSendName = "Nowhere";
  receive->mpInstr = &instr;
  receive->mppOutPort[0]->mState = kPolyAudio;
  EXPECT_TRUE(GetModuleDefinition(12)->SetSignalMode(receive.get(), false));
  EXPECT_EQ(receive->mppOutPort[0]->mState, kPolyEvent);
  EXPECT_TRUE(receive->HasEventMark());
  EXPECT_EQ(gSendListUpdates, 1);
  // The second call finds the receive in event mode and reports no change, yet the hook still has
  // to run, so the count rises to 2. A shortcut that returned before the hook when nothing changed
  // would fail here.
  EXPECT_FALSE(GetModuleDefinition(12)->SetSignalMode(receive.get(), false));
  EXPECT_EQ(gSendListUpdates, 2);
  MODDEFS::GetTerminalServices().updateReceiveSendList = nullptr;
}

}  // namespace
