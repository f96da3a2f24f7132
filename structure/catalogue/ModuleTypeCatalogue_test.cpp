// Tests of the module-type catalogue: the whole table's consistency, spot values and old codes.
#include "structure/catalogue/ModuleTypeCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Every type id with a descriptor, in id order.
const std::vector<int32_t> kDefinedIds = {
    4,   5,   6,   9,   11,  12,  13,  14,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,
    31,  32,  33,  34,  35,  36,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,
    63,  64,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  100, 110, 111, 112, 113, 114, 115,
    116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134,
    154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 170, 171, 172, 173, 174, 175, 176, 177, 178,
    179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 220, 221, 222, 223, 224, 225, 226, 227,
    240, 241, 242, 243, 244, 245, 246, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271,
    272, 273, 274, 275, 276, 277, 278, 279, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310,
    311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 340, 341, 342, 343, 344, 345, 360, 361,
    362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 375, 376, 400, 401, 402, 404,
    405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 417, 418, 419, 420, 421, 440, 441, 442,
    443, 444, 445, 446, 447, 448, 449, 450, 451, 452, 453, 454, 455, 456, 457, 458, 459, 460, 461,
    462, 463, 464, 500, 501, 502, 520, 522, 523,
};

// A linear search, so the order of ids does not matter. The longest list holds 256 ids and the
// widest sweep asks 1801 times, which stays cheap for a test.
bool Contains(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Both ends are included: IdRange(110, 121) gives 12 ids. If first is above last the loop never
// runs and the list is empty.
std::vector<int32_t> IdRange(int32_t first, int32_t last) {
  std::vector<int32_t> ids;
  for (int32_t id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// Appends the parts in argument order and keeps duplicates, so a size check on a joined list
// counts an id twice when two parts overlap. The outer braces let single ids stand beside ranges,
// as in Join({{26}, IdRange(262, 279)}).
std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Compares field by field because padding bytes have no defined value. A field added to
// InPortEntry has to be added here too, or leftovers in it would go unnoticed in the entries
// beyond a table's count.
bool IsZero(const InPortEntry& e) {
  return e.label == nullptr && e.labelKept == 0 && e.kind == 0 && e.routineId == 0 && e.extraWord == 0 &&
         e.longName == nullptr && e.minimum == 0 && e.maximum == 0 && e.step == 0 && e.defaultValue == 0 &&
         e.extraNumber == 0 && e.descriptionKept == 0 && e.description == nullptr;
}

// Overload for outputs. They have no range or long name, so fewer fields have to be empty than for
// an input.
bool IsZero(const OutPortEntry& e) {
  return e.label == nullptr && e.labelKept == 0 && e.kind == 0 && e.valueCell == 0 && e.descriptionKept == 0 &&
         e.description == nullptr;
}

// Routine ids the engine or the definitions serve.
bool IsKnownRoutineId(int32_t id) {
  // Three closed blocks. A routine numbered outside them makes EveryRecordIsConsistent fail for
  // the event input that uses it: 10329 passes, 10330 does not.
  return (id >= 0 && id <= 374) || (id >= 9000 && id <= 9066) || (id >= 10000 && id <= 10329);
}

// Types whose ports the definitions assign (routine id or value cell -1).
const std::vector<int32_t> kDefinitionAssigned = {4, 5, 6, 9, 11, 12, 24, 523};
// Types whose empty tables carry a template entry 0 for grown ports.
const std::vector<int32_t> kTemplateTypes = {4, 9};

// Compares the lookup with the list in both directions: a missing record fails for a listed id,
// and a record nobody listed fails for its id. A new type therefore needs an entry in kDefinedIds
// and a new expected size.
TEST(ModuleTypeCatalogue, ExactlyTheDefinedIdsAnswer) {
  EXPECT_EQ(kDefinedIds.size(), 256u);
  for (int32_t id = -600; id <= 1200; ++id) {
    EXPECT_EQ(GetModuleTypeDescriptor(id) != nullptr, Contains(kDefinedIds, id)) << "type " << id;
  }
  // Gaps inside the id span, such as 7 and 37, have to give null as well as ids outside it. The
  // two INT32 limits would catch a lookup that subtracts the first id before it checks the range.
  for (int32_t id : {3, 7, 8, 10, 15, 16, 17, 18, 19, 37, 45, 49, 524, -1, 0, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(GetModuleTypeDescriptor(id), nullptr) << "type " << id;
  }
}

// A set of record addresses drops repeats. With 256 ids and 255 distinct records just one pair can
// share, and the first check shows that the pair is 20 and 21.
TEST(ModuleTypeCatalogue, OnlyFadersShareARecord) {
  EXPECT_EQ(GetModuleTypeDescriptor(20), GetModuleTypeDescriptor(21));
  std::set<const ModuleTypeDescriptor*> records;
  for (int32_t id : kDefinedIds) records.insert(GetModuleTypeDescriptor(id));
  EXPECT_EQ(records.size(), 255u);
}

// Checks the rules that hold for a single record whatever its type. The ASSERT lines leave the
// whole test at the first failure, since the checks after them would read through a null pointer;
// the EXPECT lines go on to the next check.
TEST(ModuleTypeCatalogue, EveryRecordIsConsistent) {
  for (int32_t id : kDefinedIds) {
    SCOPED_TRACE("type " + std::to_string(id));
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(id);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->name, nullptr);
    EXPECT_GT(std::strlen(d->name), 0u);
    ASSERT_NE(d->description, nullptr);
    // 0 is accepted as the number of a type without help; types 502 and 520 use it.
    EXPECT_TRUE(d->helpNumber == 0 || (d->helpNumber >= 8000 && d->helpNumber <= 12044));
    EXPECT_GE(d->panelControlKind, kPanelNone);
    EXPECT_LE(d->panelControlKind, kPanelReceiveSelector);
    EXPECT_GE(d->eventOutputCount, 0);
    EXPECT_GE(d->inputLinkCount, 0);
    EXPECT_GE(d->valueCellCount, 0);
    EXPECT_TRUE(d->alwaysMonophonic == 0 || d->alwaysMonophonic == 1);
    EXPECT_TRUE(d->mayBecomeMonophonic == 0 || d->mayBecomeMonophonic == 1);
    // The two flags exclude each other, but both may be 0. Instrument is such a type: neither
    // always monophonic nor able to become so.
    EXPECT_FALSE(d->alwaysMonophonic == 1 && d->mayBecomeMonophonic == 1);
    EXPECT_EQ(d->portTablesNamePorts, 1);
    const bool assigned = Contains(kDefinitionAssigned, id);
    const bool templated = Contains(kTemplateTypes, id);

    const InPortTable* in = d->inPorts;
    ASSERT_NE(in, nullptr);
    ASSERT_GE(in->count, 0);
    ASSERT_LE(in->count, kMaxPortTableEntries);
    for (int32_t i = 0; i < kMaxPortTableEntries; ++i) {
      SCOPED_TRACE("input " + std::to_string(i));
      const InPortEntry& e = in->entries[i];
      // A template table has count 0 and still fills entry 0, so for types 4 and 9 that entry is
      // checked as a used one. Entries past the count have to be all zero, which catches a count
      // that is smaller than the list written behind it.
      const bool used = i < in->count || (i == 0 && templated);
      if (!used) {
        EXPECT_TRUE(IsZero(e));
        continue;
      }
      ASSERT_NE(e.label, nullptr);
      ASSERT_NE(e.longName, nullptr);
      ASSERT_NE(e.description, nullptr);
      EXPECT_GE(e.kind, kMonoAudio);
      EXPECT_LE(e.kind, kPolyEvent);
      // Together with the next check this keeps the default inside the range. The all-zero
      // kNoRange passes too, as 0 <= 0 <= 0.
      EXPECT_LE(e.minimum, e.defaultValue);
      EXPECT_LE(e.defaultValue, e.maximum);
      EXPECT_GE(e.step, 0.0f);
      // This test has to come before the kind is looked at: -1 stands for both a routine and a
      // link that are filled in later, and it would fail either range check.
      if (e.routineId == kAssignedByDefinition) {
        EXPECT_TRUE(assigned);
      } else if (e.kind & 2) {
        // Bit 1 of the kind marks an event input. There the field is a routine id and not a
        // position, so it is compared with the id blocks and not with the link count.
        EXPECT_TRUE(IsKnownRoutineId(e.routineId)) << e.routineId;
      } else {
        // For an audio input the same field is the index of an input link. With inputLinkCount 4
        // the indices 0 to 3 pass and 4 fails.
        EXPECT_GE(e.routineId, 0);
        EXPECT_LT(e.routineId, d->inputLinkCount);
      }
    }

    const OutPortTable* out = d->outPorts;
    ASSERT_NE(out, nullptr);
    ASSERT_GE(out->count, 0);
    ASSERT_LE(out->count, kMaxPortTableEntries);
    for (int32_t i = 0; i < kMaxPortTableEntries; ++i) {
      SCOPED_TRACE("output " + std::to_string(i));
      const OutPortEntry& e = out->entries[i];
      const bool used = i < out->count || (i == 0 && templated);
      if (!used) {
        EXPECT_TRUE(IsZero(e));
        continue;
      }
      ASSERT_NE(e.label, nullptr);
      ASSERT_NE(e.description, nullptr);
      EXPECT_GE(e.kind, kMonoAudio);
      EXPECT_LE(e.kind, kPolyEvent);
      if (e.valueCell == kAssignedByDefinition) {
        EXPECT_TRUE(assigned);
      } else {
        EXPECT_GE(e.valueCell, 0);
        // Audio and event outputs both name a cell, so one check serves both kinds. Mixer has 2
        // cells and its output uses cell 1, the highest that passes.
        EXPECT_LT(e.valueCell, d->valueCellCount);
      }
    }
  }
}

TEST(ModuleTypeCatalogue, TypeFlagAndAttributeSets) {
  const std::vector<int32_t> flagZero = Join({IdRange(110, 121),
                                              {345, 361, 417, 418, 442, 443, 446, 452, 453, 463, 464, 500,
                                               501, 502, 520}});
  const std::vector<int32_t> attribute =
      Join({{4, 5, 6, 9, 11, 12, 13, 14}, IdRange(20, 36), {208}, IdRange(220, 227), IdRange(300, 319),
            {343, 344, 421, 440, 441, 461, 522, 523}});
  // 12 ids from the range and 15 single ones. The size check guards the list itself: a duplicate
  // added by mistake would not change any lookup below.
  EXPECT_EQ(flagZero.size(), 27u);
  EXPECT_EQ(attribute.size(), 62u);
  for (int32_t id : kDefinedIds) {
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(id);
    EXPECT_EQ(d->typeFlag, Contains(flagZero, id) ? 0u : 1u) << "type " << id;
    EXPECT_EQ(d->typeAttribute, Contains(attribute, id) ? 1 : 0) << "type " << id;
  }
}

TEST(ModuleTypeCatalogue, PanelControlKinds) {
  struct Kind {
    int32_t kind;
    std::vector<int32_t> ids;
  };
  const std::vector<Kind> kinds = {
      {kPanelFader, {20, 21}},
      {kPanelButton, {22}},
      {kPanelSwitch, {24, 523}},
      {kPanelLamp, {27, 28}},
      {kPanelColourLamp, {29}},
      {kPanelMeter, {30, 31}},
      {kPanelGraph, Join({{26}, IdRange(262, 279), IdRange(300, 319), IdRange(367, 371), IdRange(405, 407)})},
      {kPanelXY, {25}},
      {kPanelMacro, {4}},
      {kPanelInstrument, {9}},
      {kPanelText, {35}},
      {kPanelMultiText, {36}},
      {kPanelPicture, {32, 33}},
      {kPanelSnapshot, {461}},
      {kPanelEventTable, {421}},
      {kPanelAudioTable, {208}},
      {kPanelTapeDeck, {440, 441}},
      {kPanelSamplePlayer, IdRange(220, 227)},
      {kPanelCloudDelay, {344}},
      {kPanelList, {23}},
      {kPanelReceiveSelector, {12}},
  };
  // Counts the types without a panel control. The groups above cover 80 of the 256 ids, which
  // leaves the 176 expected at the end.
  int32_t withNone = 0;
  for (int32_t id : kDefinedIds) {
    int32_t expected = kPanelNone;
    for (const Kind& k : kinds) {
      // A later group would win if an id stood in two of them. The groups do not overlap, so their
      // order has no effect.
      if (Contains(k.ids, id)) expected = k.kind;
    }
    if (expected == kPanelNone) ++withNone;
    EXPECT_EQ(GetModuleTypeDescriptor(id)->panelControlKind, expected) << "type " << id;
  }
  EXPECT_EQ(withNone, 176);
}

TEST(ModuleTypeCatalogue, SpotRecords) {
  struct Shape {
    int32_t id;
    const char* name;
    int32_t inputs, outputs;
    int32_t eventOutputs, inputLinks, valueCells;
    int32_t alwaysMono, mayBecomeMono;
  };
  const Shape shapes[] = {
      {4, "Macro", 0, 0, 0, 0, 0, 0, 1},
      {9, "Instrument", 0, 0, 0, 0, 0, 0, 0},
      {20, "Fader", 0, 1, 1, 0, 1, 1, 0},
      {21, "Fader", 0, 1, 1, 0, 1, 1, 0},
      {156, "Mixer", 2, 1, 0, 1, 2, 0, 1},
      {225, "Rovaz Ezazo", 17, 4, 2, 16, 8882, 0, 1},
      {245, "Sequencer", 19, 3, 3, 19, 6, 0, 1},
      {343, "Grain Delay", 7, 3, 1, 7, 56, 0, 1},
      {344, "Cloud Delay", 18, 4, 2, 16, 5611, 0, 1},
      {456, "Voice Info", 0, 4, 4, 4, 4, 0, 1},
      {461, "Snapshot", 12, 12, 12, 3, 12, 1, 0},
      {500, "Audio In", 0, 16, 0, 0, 48, 1, 0},
      {501, "Audio Out", 16, 0, 0, 16, 49, 1, 0},
      {523, "Sw. 2x2", 4, 2, 0, 0, 0, 0, 0},
  };
  // Both fader ids are listed although they share a record, so giving 21 a record of its own would
  // still have to keep these values.
  for (const Shape& s : shapes) {
    SCOPED_TRACE("type " + std::to_string(s.id));
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(s.id);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, s.name);
    EXPECT_EQ(d->inPorts->count, s.inputs);
    EXPECT_EQ(d->outPorts->count, s.outputs);
    EXPECT_EQ(d->eventOutputCount, s.eventOutputs);
    EXPECT_EQ(d->inputLinkCount, s.inputLinks);
    EXPECT_EQ(d->valueCellCount, s.valueCells);
    EXPECT_EQ(d->alwaysMonophonic, s.alwaysMono);
    EXPECT_EQ(d->mayBecomeMonophonic, s.mayBecomeMono);
  }
}

TEST(ModuleTypeCatalogue, LargestTables) {
  int32_t maxIn = 0, maxOut = 0, maxInId = 0, maxOutId = 0;
  for (int32_t id : kDefinedIds) {
    const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(id);
    // The strict comparison keeps the first id that reaches the maximum. A later table with 19
    // inputs would leave 245 as the answer, one with 20 would replace it.
    if (d->inPorts->count > maxIn) maxIn = d->inPorts->count, maxInId = id;
    if (d->outPorts->count > maxOut) maxOut = d->outPorts->count, maxOutId = id;
  }
  EXPECT_EQ(maxInId, 245);
  EXPECT_EQ(maxIn, 19);
  EXPECT_EQ(maxOutId, 500);
  EXPECT_EQ(maxOut, 16);
}

TEST(ModuleTypeCatalogue, SpotInputs) {
  struct Input {
    int32_t id, index;
    const char* label;
    const char* longName;
    int32_t kind, routineId, labelKept, descriptionKept;
  };
  const Input inputs[] = {
      {4, 0, "In", "In", kPolyEvent, -1, 1, 1},            // template entry
      {9, 0, "In", "In", kMonoEvent, -1, 1, 1},            // template entry
      {6, 0, "", "Out", kPolyEvent, -1, 0, 0},
      {24, 0, "In", "In", kPolyEvent, -1, 1, 0},
      {156, 0, "Lvl", "Level", kPolyEvent, 10256, 0, 0},
      {156, 1, "In", "In", kPolyAudio, 0, 0, 0},
      {157, 1, "Pan", "Pan", kPolyEvent, 10309, 0, 0},
      {225, 0, "Trig", "Trigger", kPolyEvent, 148, 0, 0},
      {225, 2, "D/F", "Direction/Frequency", kPolyAudio, 1, 0, 0},
      {225, 8, "Len", "GrainLen", kPolyAudio, 9, 0, 0},
      {225, 16, "A", "Amplitude", kPolyAudio, 15, 0, 0},
      {245, 18, "S16", "Step 16", kPolyAudio, 18, 0, 0},
      {344, 1, "Frz", "Freeze", kPolyEvent, 155, 0, 0},
      {344, 17, "In", "In", kPolyAudio, 15, 0, 0},
      {361, 4, "In", "Out", kPolyAudio, 0, 0, 0},
      {461, 7, "Sw", "Set Switches A/B", kMonoEvent, 258, 0, 0},
      {501, 15, "16", "16", kMonoAudio, 15, 0, 0},
      {502, 3, "0", "", kPolyEvent, 10003, 0, 0},
      {523, 3, "2B", "In 2B", kPolyAudio, -1, 1, 0},
  };
  for (const Input& s : inputs) {
    SCOPED_TRACE("type " + std::to_string(s.id) + " input " + std::to_string(s.index));
    // The index is not compared with the count, because the first two rows read the template entry
    // 0 of tables whose count is 0.
    const InPortEntry& e = GetModuleTypeDescriptor(s.id)->inPorts->entries[s.index];
    EXPECT_STREQ(e.label, s.label);
    EXPECT_STREQ(e.longName, s.longName);
    EXPECT_EQ(e.kind, s.kind);
    EXPECT_EQ(e.routineId, s.routineId);
    EXPECT_EQ(e.labelKept, s.labelKept);
    EXPECT_EQ(e.descriptionKept, s.descriptionKept);
  }
}

TEST(ModuleTypeCatalogue, SpotOutputs) {
  struct Output {
    int32_t id, index;
    const char* label;
    int32_t kind, valueCell, labelKept, descriptionKept;
  };
  const Output outputs[] = {
      {4, 0, "Out", kPolyEvent, -1, 1, 1},  // template entry
      {9, 0, "Out", kMonoEvent, -1, 1, 1},  // template entry
      {64, 1, "96a", kMonoAudio, 1, 0, 0},
      {156, 0, "Out", kPolyAudio, 1, 0, 0},
      {220, 0, "Out", kPolyAudio, 16, 0, 0},
      {222, 0, "L", kPolyAudio, 16, 0, 0},
      {222, 1, "R", kPolyAudio, 17, 0, 0},
      {225, 3, "GTr", kPolyEvent, 1, 0, 0},
      {227, 1, "R", kPolyAudio, 17, 0, 0},
      {343, 0, "L", kPolyAudio, 24, 0, 0},
      {343, 1, "R", kPolyAudio, 25, 0, 0},
      {344, 0, "L", kPolyAudio, 10, 0, 0},
      {344, 1, "R", kPolyAudio, 11, 0, 0},
      {440, 5, "Pos", kMonoAudio, 61, 0, 0},
      {500, 15, "16", kMonoAudio, 15, 0, 0},
      {523, 1, "", kPolyAudio, -1, 0, 0},
  };
  for (const Output& s : outputs) {
    SCOPED_TRACE("type " + std::to_string(s.id) + " output " + std::to_string(s.index));
    const OutPortEntry& e = GetModuleTypeDescriptor(s.id)->outPorts->entries[s.index];
    EXPECT_STREQ(e.label, s.label);
    EXPECT_EQ(e.kind, s.kind);
    EXPECT_EQ(e.valueCell, s.valueCell);
    EXPECT_EQ(e.labelKept, s.labelKept);
    EXPECT_EQ(e.descriptionKept, s.descriptionKept);
  }
}

TEST(ModuleTypeCatalogue, EmptyTables) {
  const InPortTable* voiceInfoIn = GetModuleTypeDescriptor(456)->inPorts;
  EXPECT_EQ(voiceInfoIn->count, 0);
  for (const InPortEntry& e : voiceInfoIn->entries) EXPECT_TRUE(IsZero(e));
  // Tables without ports are shared; the template tables of Macro and Instrument are their own.
  EXPECT_EQ(GetModuleTypeDescriptor(456)->inPorts, GetModuleTypeDescriptor(20)->inPorts);
  // Compares addresses and not contents: types without outputs point to one common table. The next
  // check shows that Macro's table, though its count is also 0, is a different object.
  EXPECT_EQ(GetModuleTypeDescriptor(501)->outPorts, GetModuleTypeDescriptor(26)->outPorts);
  EXPECT_NE(GetModuleTypeDescriptor(4)->outPorts, GetModuleTypeDescriptor(26)->outPorts);
}

TEST(ModuleTypeCatalogue, TypeSetQueries) {
  const std::vector<int32_t> valueSource =
      Join({{20, 22, 23, 25, 33}, IdRange(50, 60), {62, 63, 64, 100, 240}, IdRange(455, 460), {463}});
  const std::vector<int32_t> storedValue =
      Join({{12, 20, 22, 23, 24, 25}, IdRange(50, 62), {454, 456, 457, 459, 460, 461, 463, 464, 523}});
  const std::vector<int32_t> noTypeRecord =
      Join({{20, 22, 24, 25}, IdRange(50, 64), {100, 240}, IdRange(455, 460), {463, 523}});
  // The sweep starts below zero and ends above the last type, so the three queries also have to
  // answer false for ids that have no record.
  for (int32_t id = -2; id <= 600; ++id) {
    EXPECT_EQ(IsValueSourceType(id), Contains(valueSource, id)) << "type " << id;
    EXPECT_EQ(HasStoredValueType(id), Contains(storedValue, id)) << "type " << id;
    EXPECT_EQ(HasNoTypeRecordType(id), Contains(noTypeRecord, id)) << "type " << id;
  }
  // 61 is the odd one out: it has a stored value and no type record, yet it is not a value source.
  // A range written as 50 to 62 would break this.
  EXPECT_FALSE(IsValueSourceType(61));
}

TEST(ModuleTypeCatalogue, MapOldModuleCode) {
  struct Case {
    int32_t moduleClass, code, type;
  };
  const Case cases[] = {
      {4, 0, 4},     {5, 3, 5},     {6, 0, 6},     {9, 0, 9},     {11, 0, 11},   {12, 7, 12},
      {10, 0, 522},  {10, 99, 522}, {7, 14, 523},  {7, 0, 24},    {7, 13, 24},   {7, -5, 24},
      {1, 0, 100},   {1, 1, 20},    {1, 6, 52},    {1, 13, 60},   {1, 14, 0},    {1, 16, 0},
      {1, 19, 62},   {1, 20, 62},   {1, 21, 240},  {1, 22, 0},    {1, 25, 0},    {1, 33, 0},
      {1, 36, 457},  {1, 37, 0},    {1, -1, 0},    {0, 0, 110},   {0, 6, 110},   {0, 7, 112},
      {0, 82, 501},  {0, 129, 0},   {0, 147, 345}, {0, 213, 520}, {0, 214, 520}, {0, 230, 0},
      {0, 251, 84},  {0, 252, 0},   {0, -1, 0},    {2, 0, 0},     {3, 1, 0},     {8, 0, 0},
      {13, 0, 0},    {-1, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts with bits already set, so the second check notices a mapping that clears or
    // overwrites the flags and not just one that adds a bit.
    uint32_t flags = 0x5;
    EXPECT_EQ(MapOldModuleCode(c.moduleClass, c.code, &flags), c.type) << c.moduleClass << "," << c.code;
    EXPECT_EQ(flags, 0x5u) << c.moduleClass << "," << c.code;
  }
}

TEST(ModuleTypeCatalogue, OldGateCodeSetsTheFlagBit) {
  uint32_t flags = 0x5;
  EXPECT_EQ(MapOldModuleCode(1, 2, &flags), 52);
  // Bit 30 is added to the old contents: 0x5 becomes 0x40000005. Code 6 of the same class also
  // maps to 52 but leaves the flags alone.
  EXPECT_EQ(flags, 0x5u | (1u << 30));
  // The flags pointer is optional. This code is the one that sets a bit, so it is the case in
  // which a null pointer matters.
  EXPECT_EQ(MapOldModuleCode(1, 2, nullptr), 52);
}

TEST(ModuleTypeCatalogue, EveryMappedOldCodeHasADescriptor) {
  // Runs through 15 classes and 302 codes, 4530 pairs, with values below and above the valid ones
  // on both axes. A result of 0 means no type and is skipped.
  for (int32_t moduleClass = -1; moduleClass <= 13; ++moduleClass) {
    for (int32_t code = -1; code <= 300; ++code) {
      const int32_t type = MapOldModuleCode(moduleClass, code, nullptr);
      if (type != 0) {
        EXPECT_NE(GetModuleTypeDescriptor(type), nullptr) << moduleClass << "," << code;
      }
    }
  }
}

}  // namespace
