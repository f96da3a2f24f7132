// The constant catalogue of module types: one descriptor per type id with its port tables.
#pragma once

#include <cstdint>

// Signal kind of a port or port entry: bit 1 = event, bit 0 = polyphonic.
enum PortKind : int32_t {
  kMonoAudio = 0,
  kPolyAudio = 1,
  kMonoEvent = 2,
  kPolyEvent = 3,
};

// The kind of panel control a module of the type shows (descriptor field 6).
enum PanelControlKind : int32_t {
  kPanelNone = 0,
  kPanelFader = 1,
  kPanelButton = 2,
  kPanelSwitch = 3,
  kPanelLamp = 4,
  kPanelColourLamp = 5,
  kPanelMeter = 6,
  kPanelGraph = 7,
  kPanelXY = 8,
  kPanelMacro = 9,
  kPanelInstrument = 10,
  kPanelText = 11,
  kPanelMultiText = 12,
  kPanelPicture = 13,
  kPanelSnapshot = 14,
  kPanelEventTable = 15,
  kPanelAudioTable = 16,
  kPanelTapeDeck = 17,
  kPanelSamplePlayer = 18,
  kPanelCloudDelay = 19,
  kPanelList = 20,
  kPanelReceiveSelector = 21,
};

// The lowest and highest type id that may have a descriptor.
constexpr int32_t kFirstModuleTypeId = 4;
constexpr int32_t kLastModuleTypeId = 523;
// The most ports a port table (and a module side) can hold.
constexpr int32_t kMaxPortTableEntries = 40;
// Routine id (inputs) or value cell (outputs) that the module's definition assigns.
constexpr int32_t kAssignedByDefinition = -1;

// One input of a type's input table.
struct InPortEntry {
  const char* label;            // short label shown at the port; may be empty
  int32_t labelKept;            // 1: a port keeps its own label when definitions are applied again
  int32_t kind;                 // PortKind
  int32_t routineId;            // event routine key, or input-link index of an audio input; -1 = definition
  uint32_t extraWord;           // opaque word (the bits of 1.0f in a few entries); not interpreted
  const char* longName;         // longer name of the input
  float minimum;                // lower end of the value range
  float maximum;                // upper end of the value range
  float step;                   // step size of the range
  float defaultValue;           // default value
  int32_t extraNumber;          // opaque number; not interpreted
  int32_t descriptionKept;      // 1: a port keeps its own description when definitions are applied again
  const char* description;      // help text of the input
};

// One output of a type's output table.
struct OutPortEntry {
  const char* label;            // short label shown at the port; may be empty
  int32_t labelKept;            // as for inputs
  int32_t kind;                 // PortKind
  int32_t valueCell;            // index of the output's value cell in the module memory; -1 = definition
  int32_t descriptionKept;      // as for inputs
  const char* description;      // help text of the output
};

// A port table: the count, then room for 40 entries. Entries past the count are zero, except
// entry 0 of a table with count 0, which may hold the template for ports created by growth.
struct InPortTable {
  int32_t count;                                    // number of ports of the table
  InPortEntry entries[kMaxPortTableEntries];        // the ports, then zero entries
};

struct OutPortTable {
  int32_t count;                                    // number of ports of the table
  OutPortEntry entries[kMaxPortTableEntries];       // the ports, then zero entries
};

// The constant record of one module type.
struct ModuleTypeDescriptor {
  const char* name;                  // short name shown on the module
  uint32_t typeFlag;                 // 0 for a few types, 1 for all others; not interpreted
  int32_t helpNumber;                // 0 or 8000..12044; not interpreted
  const InPortTable* inPorts;        // the type's input ports
  const OutPortTable* outPorts;      // the type's output ports
  int32_t panelControlKind;          // PanelControlKind
  int32_t eventOutputCount;          // initial fan-out count of the module memory
  int32_t inputLinkCount;            // initial input-link count of the module memory
  int32_t valueCellCount;            // initial value-cell count of the module memory
  int32_t alwaysMonophonic;          // 1: the memory gets one voice whatever the voice count
  int32_t mayBecomeMonophonic;       // 1: the module-level mono switch may mark it monophonic
  int32_t portTablesNamePorts;       // 1: the tables give the default label and description
  int32_t typeAttribute;             // 1 for structure, terminal, panel and a few DSP types
  const char* description;           // description of the type shown to the user (may be empty)
};

// The record of the type id; null for ids outside 4..523 and for undefined ids.
const ModuleTypeDescriptor* GetModuleTypeDescriptor(int32_t typeId);

// Types whose current value the initialisation pass sends to their targets on a rebuild.
bool IsValueSourceType(int32_t typeId);

// Types whose stored output value is written into new module memory.
bool HasStoredValueType(int32_t typeId);

// Types whose module record has no type-specific part.
bool HasNoTypeRecordType(int32_t typeId);

// Bit of the flag word that MapOldModuleCode sets for old class 1 code 2.
constexpr uint32_t kOldCodeFlagBit = 1u << 30;

// Maps the (class, code) pair of old module records to a type id; 0 when the pair has no type.
// For class 1 code 2 it sets bit 30 of *flagWord (nothing is written when flagWord is null).
int32_t MapOldModuleCode(int32_t moduleClass, int32_t code, uint32_t* flagWord);
