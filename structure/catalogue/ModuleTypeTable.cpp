// The values of every module type: one descriptor per type id with its port tables, in id order.
#include <array>
#include <cstddef>

#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/catalogue/ControlRoutines.h"
#include "structure/catalogue/CountingRoutines.h"
#include "structure/catalogue/EnvelopeRoutines.h"
#include "structure/catalogue/FilterRoutines.h"
#include "structure/catalogue/MathRoutines.h"
#include "structure/catalogue/MixerRoutines.h"
#include "structure/catalogue/OscillatorRoutines.h"
#include "structure/catalogue/PerInputRoutines.h"
#include "structure/catalogue/PitchRoutines.h"
#include "structure/catalogue/ShaperRoutines.h"
#include "structure/catalogue/TableRoutines.h"
#include "structure/catalogue/VoiceRoutingRoutines.h"

namespace {

// Value range of an input: lower end, upper end, step, default, and the opaque extra number.
struct PortRange {
  // The constants below fill these fields by position, so the order is part of their meaning. Four
  // neighbours are floats, and swapping two of them would compile without a message and shift the
  // values of each range.
  float minimum;        // lower end
  float maximum;        // upper end
  float step;           // step size
  // Has to lie between minimum and maximum; the tests check this for each used input. It need not
  // be 0: kCountRange starts at 1 because its minimum is 1.
  float defaultValue;   // default value
  // In() copies it into the entry unchanged. Of the constants below, amplitude and level carry 20,
  // gates 4, kNoRange 0 and the others 10.
  int32_t extraNumber;  // opaque number kept with the entry
};

// Cutoff, rate and formant inputs that are given as a pitch use this range too. Twelve semitones
// are one octave, so the span of 128 semitones covers 10 octaves and 8 semitones.
constexpr PortRange kPitchRange{-64.0f, 64.0f, 1.0f, 0.0f, 10};  // pitch in semitones, 0 = the reference pitch
// Reaches below zero because it serves modulation inputs, which may lower a frequency as well as
// raise it. The default 0 is the neutral amount for an added frequency.
constexpr PortRange kFreqRange{-20000.0f, 20000.0f, 1.0f, 0.0f, 10};  // frequency in Hz
// The same span and step as kUnitRange, but the default is full amplitude. Taking the other
// constant by mistake would turn the default of a volume input from 1 to 0.
constexpr PortRange kAmplRange{0.0f, 1.0f, 0.01f, 1.0f, 20};  // amplitude factor
// In decibels the default 0 is a factor of 1, not silence. By the usual 20 dB per factor of ten,
// 12 dB is about 3.98 and -96 dB about 0.000016.
constexpr PortRange kLevelRange{-96.0f, 12.0f, 0.5f, 0.0f, 20};  // level in decibels
// The range of plain audio inputs as well as of step levels and limits. From -1 to 1 in steps of
// 0.01 gives 201 settings.
constexpr PortRange kSignalRange{-1.0f, 1.0f, 0.01f, 0.0f, 10};  // bipolar signal
// For amounts that are neutral at 0, such as resonance, jitter or a phase. Inputs whose neutral
// point is 1 take kAmplRange, those that rest in the middle take kHalfRange.
constexpr PortRange kUnitRange{0.0f, 1.0f, 0.01f, 0.0f, 10};  // unipolar amount
// A width of 0.5 gives two equal halves, so a pulse with this default is a square wave.
constexpr PortRange kHalfRange{0.0f, 1.0f, 0.01f, 0.5f, 10};  // unipolar amount centred by default (widths, symmetry)
// A step as large as the span leaves 0 and 1 as the two settings. The range describes the port; it
// does not show that a value is limited to it, and a gate may carry a velocity as its value.
constexpr PortRange kGateRange{0.0f, 1.0f, 1.0f, 0.0f, 4};  // off or on (gates, triggers, clocks, resets)
// Up to ten seconds. Envelope times, hold times and grain lengths use it; delays have their own
// range with a finer step and a longer default.
constexpr PortRange kTimeRange{0.0f, 10000.0f, 1.0f, 10.0f, 10};  // time in milliseconds
// The same span as kTimeRange with a step ten times finer, 0.1 ms, and a default of 100 ms in
// place of 10 ms.
constexpr PortRange kDelayRange{0.0f, 10000.0f, 0.1f, 100.0f, 10};  // delay in milliseconds
// Whole numbers counted from 0, 128 of them. The numbers equal those of kMidiRange, but entries
// for MIDI data name that constant, so changing one leaves the other alone.
constexpr PortRange kIndexRange{0.0f, 127.0f, 1.0f, 0.0f, 10};  // index or position
// A MIDI data byte has seven bits, which gives the top value 127.
constexpr PortRange kMidiRange{0.0f, 127.0f, 1.0f, 0.0f, 10};  // MIDI data value
// Equal to kSignalRange in its numbers. The default 0 is the centre between both sides.
constexpr PortRange kPanRange{-1.0f, 1.0f, 0.01f, 0.0f, 10};  // pan position, -1 left, 1 right
// Symmetric, with 0 as neither boost nor cut. 24 dB is a factor of about 15.8, and -24 dB its
// reciprocal, about 0.063.
constexpr PortRange kBoostRange{-24.0f, 24.0f, 0.5f, 0.0f, 10};  // boost or cut in decibels
// A slope of 1 leaves the shape as it is, hence that default. Negative values turn the direction
// round.
constexpr PortRange kSlopeRange{-4.0f, 4.0f, 0.01f, 1.0f, 10};  // slope factor
// One octave either way. The step of 0.01 semitone is one cent, so the span holds 2400 steps.
constexpr PortRange kTuneRange{-12.0f, 12.0f, 0.01f, 0.0f, 10};  // tuning in semitones
// For inputs that take a number without a unit. The default 0 is neutral for a sum; factors and
// divisors use kFactorRange for that reason.
constexpr PortRange kValueRange{-1000.0f, 1000.0f, 0.001f, 0.0f, 10};  // any value
// Differs from kValueRange in the default alone. With 0 as default a product would vanish and a
// quotient would have no value, while 1 changes neither.
constexpr PortRange kFactorRange{-1000.0f, 1000.0f, 0.001f, 1.0f, 10};  // factor or divisor
// Starts at 1, so 0 is not offered for a divisor or a number of steps.
constexpr PortRange kCountRange{1.0f, 64.0f, 1.0f, 1.0f, 10};  // count
// The same numbers as kSlopeRange. 1 is the normal speed, 2 twice that speed, and the negative
// half describes running backwards.
constexpr PortRange kSpeedRange{-4.0f, 4.0f, 0.01f, 1.0f, 10};  // speed factor
// MIDI has 16 channels. They are counted from 0 here, so channel 16 of a user's count is 15.
constexpr PortRange kChannelRange{0.0f, 15.0f, 1.0f, 0.0f, 10};  // MIDI channel
// 1024 voices counted from 0.
constexpr PortRange kVoiceRange{0.0f, 1023.0f, 1.0f, 0.0f, 10};  // voice index
// Goes with the routine id -1: the entry does not know yet what will be connected, so it offers no
// range. All zeros still satisfy minimum <= default <= maximum.
constexpr PortRange kNoRange{0.0f, 0.0f, 0.0f, 0.0f, 0};  // no value (terminals and grown ports)

// Builds one input entry. The meaning of routineId depends on kind: an event input names the
// routine that handles its events, an audio input gives the index of an input link, and -1 leaves
// the choice to the definition. The range is unpacked into the entry, so no reference to it stays
// behind.
constexpr InPortEntry In(const char* label, const char* longName, int32_t kind, int32_t routineId,
                         const PortRange& range, const char* description) {
  // Filled by position, so the values have to follow the field order of InPortEntry. The zeros
  // after the label, after the routine id and before the description are labelKept, extraWord and
  // descriptionKept; the helpers below set the two kept flags later.
  return InPortEntry{label, 0, kind, routineId, 0, longName, range.minimum, range.maximum,
                     range.step, range.defaultValue, range.extraNumber, 0, description};
}

// Counterpart for outputs. Audio and event outputs both name the value cell they read, and cells
// are counted from 0 within the module. It has to stay below the type's valueCellCount unless it
// is -1.
constexpr OutPortEntry Out(const char* label, int32_t kind, int32_t valueCell, const char* description) {
  // The two zeros are labelKept and descriptionKept, which makes both texts replaceable unless a
  // Keep helper wraps the call.
  return OutPortEntry{label, 0, kind, valueCell, 0, description};
}

// Marks an entry whose label a port keeps when definitions are applied again.
template <typename Entry>
constexpr Entry KeepLabel(Entry entry) {
  // Works on the copy that was passed by value, so the same call can wrap an input or an output
  // entry and can still be evaluated at compile time. The description stays unmarked.
  entry.labelKept = 1;
  return entry;
}

// Marks an entry whose label and description a port keeps when definitions are applied again.
template <typename Entry>
constexpr Entry KeepLabelAndDescription(Entry entry) {
  // Used for the four template entries of Macro and Instrument. Both marks are set because ports
  // copied from a template are to keep their label as well as their description.
  entry.labelKept = 1;
  entry.descriptionKept = 1;
  return entry;
}

// The all-zero tables shared by the types without inputs or without outputs.
constexpr InPortTable kNoInPorts{};
// Value initialisation gives count 0 and null labels. Types share this one object, so a caller may
// compare addresses, but count is what tells whether a table is empty: the template tables are
// empty too and live elsewhere.
constexpr OutPortTable kNoOutPorts{};

// 4 "Macro"
constexpr InPortTable kIn4{0, {  // count 0: entry 0 is the template of grown ports
    KeepLabelAndDescription(In("In", "In", kPolyEvent, -1, kNoRange, "Input of the macro")),
}};
// The entry behind count 0 is not a port. A loop up to count never sees it, and code that adds a
// port has to read entry 0 on purpose. The rest of the array is zero because the braces name one
// entry.
constexpr OutPortTable kOut4{0, {  // count 0: entry 0 is the template of grown ports
    KeepLabelAndDescription(Out("Out", kPolyEvent, -1, "Output of the macro")),
}};
// A record is filled with named fields, which C++20 accepts only in the order of their
// declaration. The pointers refer to static constants, so they stay valid for the whole run. All
// three counts are 0 since the ports, cells and links of a macro depend on its contents.
constexpr ModuleTypeDescriptor kType4{
    .name = "Macro", .typeFlag = 1, .helpNumber = 8004,
    .inPorts = &kIn4, .outPorts = &kOut4, .panelControlKind = kPanelMacro,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A macro: a container that groups modules; its inputs and outputs are the In and Out terminals inside."};

// 5 "In"
constexpr OutPortTable kOut5{1, {
    Out("", kPolyEvent, -1, "Signal of the macro's input"),
}};
// Cell -1 explains how an output can exist while valueCellCount is 0: the terminal has no value of
// its own and is given the cell to read later. The empty label leaves the port without a caption.
constexpr ModuleTypeDescriptor kType5{
    .name = "In", .typeFlag = 1, .helpNumber = 8005,
    .inPorts = &kNoInPorts, .outPorts = &kOut5, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Input terminal of a macro: passes the signal of the macro's input into the macro."};

// 6 "Out"
constexpr InPortTable kIn6{1, {
    In("", "Out", kPolyEvent, -1, kNoRange, "Signal passed to the output of the macro"),
}};
// The port's long name is Out although the port is an input, since it stands for the output of the
// macro around it. Like the In terminal it holds no cells.
constexpr ModuleTypeDescriptor kType6{
    .name = "Out", .typeFlag = 1, .helpNumber = 8006,
    .inPorts = &kIn6, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Output terminal of a macro: passes a signal from inside the macro to the macro's output."};

// 9 "Instrument"
constexpr InPortTable kIn9{0, {  // count 0: entry 0 is the template of grown ports
    KeepLabelAndDescription(In("In", "In", kMonoEvent, -1, kNoRange, "Input of the instrument")),
}};
// Mono kinds, where the templates of Macro are polyphonic. Ports added to an instrument therefore
// start as mono events, whereas those of a macro start as polyphonic events.
constexpr OutPortTable kOut9{0, {  // count 0: entry 0 is the template of grown ports
    KeepLabelAndDescription(Out("Out", kMonoEvent, -1, "Output of the instrument")),
}};
// Both monophonic flags are 0, which differs from Macro, where the second is 1. The table so marks
// an instrument as neither fixed to one voice nor able to be switched to it.
constexpr ModuleTypeDescriptor kType9{
    .name = "Instrument", .typeFlag = 1, .helpNumber = 8009,
    .inPorts = &kIn9, .outPorts = &kOut9, .panelControlKind = kPanelInstrument,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "An instrument: a container with its own voices, MIDI settings and panel."};

// 11 "Send"
constexpr InPortTable kIn11{1, {
    In("", "Send", kPolyEvent, -1, kNoRange, "Signal to send"),
}};
// Like the macro terminals it holds no cell and no link; the routine id -1 is filled in once the
// signal is known. It has no panel control, whereas the receiving side has one.
constexpr ModuleTypeDescriptor kType11{
    .name = "Send", .typeFlag = 1, .helpNumber = 8011,
    .inPorts = &kIn11, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Send: makes a signal available by name to Receive modules elsewhere in the instrument."};

// 12 "Receive"
constexpr OutPortTable kOut12{1, {
    Out("", kPolyEvent, -1, "Signal of the chosen Send"),
}};
// The panel kind is used by this type alone. The output keeps cell -1 because the source is chosen
// on the panel and cannot be known in the table.
constexpr ModuleTypeDescriptor kType12{
    .name = "Receive", .typeFlag = 1, .helpNumber = 8012,
    .inPorts = &kNoInPorts, .outPorts = &kOut12, .panelControlKind = kPanelReceiveSelector,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Receive: picks up the signal of a Send chosen on the panel."};

// 13 "OSC Send"
constexpr InPortTable kIn13{1, {
    In("In", "OSC Send", kMonoEvent, routines::kOscSendFirstInput, kValueRange, "Value to send as an OSC message"),
}};
// Unlike Send, this type names a real routine for its input, so it is not among those the
// definitions complete. Its one value cell is not shown at a port, as there are no outputs.
constexpr ModuleTypeDescriptor kType13{
    .name = "OSC Send", .typeFlag = 1, .helpNumber = 8013,
    .inPorts = &kIn13, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Sends the events at its input as OSC messages."};

// 14 "OSC Receive"
constexpr OutPortTable kOut14{1, {
    Out("Out", kMonoEvent, 0, "Output"),
}};
// The single output is an event output reading cell 0, so eventOutputCount and valueCellCount are
// both 1. No input and no link is needed because the values come from outside the structure.
constexpr ModuleTypeDescriptor kType14{
    .name = "OSC Receive", .typeFlag = 1, .helpNumber = 8014,
    .inPorts = &kNoInPorts, .outPorts = &kOut14, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Outputs the values of incoming OSC messages as events."};

// 20 "Fader"
constexpr OutPortTable kOut20{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// This record serves two ids: the slot table points 21 here as well. A change made for one kind of
// fader reaches the other, and a difference between them would need a second record and a change
// to the tests.
constexpr ModuleTypeDescriptor kType20{
    .name = "Fader", .typeFlag = 1, .helpNumber = 8020,
    .inPorts = &kNoInPorts, .outPorts = &kOut20, .panelControlKind = kPanelFader,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel fader or knob: sends its value as an event."};

// 22 "Button"
constexpr OutPortTable kOut22{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// Has the same shape as Fader: one mono event output on cell 0, no inputs. The panel kind is what
// separates the two records in behaviour that a reader of the table can see.
constexpr ModuleTypeDescriptor kType22{
    .name = "Button", .typeFlag = 1, .helpNumber = 8022,
    .inPorts = &kNoInPorts, .outPorts = &kOut22, .panelControlKind = kPanelButton,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel button: sends its state as an event."};

// 23 "List"
constexpr OutPortTable kOut23{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// The value sent is an index and not the text of the entry. The record has the port and cell
// layout of Fader and Button.
constexpr ModuleTypeDescriptor kType23{
    .name = "List", .typeFlag = 1, .helpNumber = 8023,
    .inPorts = &kNoInPorts, .outPorts = &kOut23, .panelControlKind = kPanelList,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel list: sends the index of the chosen entry as an event."};

// 24 "Switch"
constexpr InPortTable kIn24{1, {
    KeepLabel(In("In", "In", kPolyEvent, -1, kNoRange, "Input of the switch")),
}};
// No cell is given because a switch passes on what its chosen input delivers. The definitions put
// the real cell in place of -1, and until then the entry must not be used as an index.
constexpr OutPortTable kOut24{1, {
    Out("", kPolyEvent, -1, "Output"),
}};
// The table lists one input whose label is kept when definitions are applied again. No links or
// cells are counted since both port entries are filled in later. Both monophonic flags are 0.
constexpr ModuleTypeDescriptor kType24{
    .name = "Switch", .typeFlag = 1, .helpNumber = 8024,
    .inPorts = &kIn24, .outPorts = &kOut24, .panelControlKind = kPanelSwitch,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel switch: passes on the input chosen on the panel."};

// 25 "XY"
constexpr InPortTable kIn25{4, {
    In("X1", "X1", kPolyAudio, 0, kSignalRange, "X of point 1"),
    In("Y1", "Y1", kPolyAudio, 1, kSignalRange, "Y of point 1"),
    In("X2", "X2", kPolyAudio, 2, kSignalRange, "X of point 2"),
    In("Y2", "Y2", kPolyAudio, 3, kSignalRange, "Y of point 2"),
}};
// The three mouse outputs take cells 0 to 2 of the module's four, so the last cell has no port.
// The inputs above are audio and use links 0 to 3 in the order of the table.
constexpr OutPortTable kOut25{3, {
    Out("MX", kMonoEvent, 0, "Mouse X"),
    Out("MY", kMonoEvent, 1, "Mouse Y"),
    Out("MB", kMonoEvent, 2, "Mouse button"),
}};
// inputLinkCount is 4 because the four coordinates are all read through links. The two points need
// a pair each: links 0 and 1 for the first, 2 and 3 for the second.
constexpr ModuleTypeDescriptor kType25{
    .name = "XY", .typeFlag = 1, .helpNumber = 8025,
    .inPorts = &kIn25, .outPorts = &kOut25, .panelControlKind = kPanelXY,
    .eventOutputCount = 4, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "XY field: shows up to two points and sends the mouse position and button state."};

// 26 "Scope"
constexpr PortRange kScopeTimePosRange{0.0f, 10.0f, 0.01f, 0.0f, 10};  // ms after the trigger
// Starts at 1 and not at 0, since a view of no width could not show anything. At 10 the view spans
// ten times as many milliseconds as at the default.
constexpr PortRange kScopeTimeScaleRange{1.0f, 10.0f, 0.01f, 1.0f, 10};  // ms across the view
// The offset may go either way, so the range is symmetric and rests at 0.
constexpr PortRange kScopeYPosRange{-5.0f, 5.0f, 0.01f, 0.0f, 10};
// The minimum 1 also keeps a division by the scale away from zero. A scale of 2 makes the view
// cover twice the amplitude.
constexpr PortRange kScopeYScaleRange{1.0f, 10.0f, 0.01f, 1.0f, 10};  // amplitude of the view's height
// Mixes both meanings of the fourth argument. The five controls are events, and 139 to 143 are
// their routine ids; the signal is audio, so its 0 is link 0 and not routine 0. Mixing the two up
// would still compile.
constexpr InPortTable kIn26{6, {
    In("Trg", "Trigger", kMonoEvent, 139, kGateRange, "Trigger"),
    In("TP", "T-Pos", kMonoEvent, 140, kScopeTimePosRange, "Trigger position"),
    In("TS", "T-Scale", kMonoEvent, 141, kScopeTimeScaleRange, "Time scale"),
    In("YP", "Y-Pos", kMonoEvent, 142, kScopeYPosRange, "Vertical position"),
    In("YS", "Y-Scale", kMonoEvent, 143, kScopeYScaleRange, "Vertical scale"),
    In("In", "In", kMonoAudio, 0, kSignalRange, "Signal shown"),
}};
// Only the signal is read through a link, hence inputLinkCount 1 beside six inputs. The 13 cells
// are internal, as the type has no outputs.
constexpr ModuleTypeDescriptor kType26{
    .name = "Scope", .typeFlag = 1, .helpNumber = 8026,
    .inPorts = &kIn26, .outPorts = &kNoOutPorts, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 13,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Oscilloscope on the panel: shows the signal at its input."};

// 27 "Lmp"
constexpr InPortTable kIn27{1, {
    In("", "Lamp", kMonoAudio, 0, kSignalRange, "Lights the lamp above zero"),
}};
// The lamp needs no cell: it reads link 0 and shows the result. Its signal range runs below zero,
// where the lamp is dark.
constexpr ModuleTypeDescriptor kType27{
    .name = "Lmp", .typeFlag = 1, .helpNumber = 8027,
    .inPorts = &kIn27, .outPorts = &kNoOutPorts, .panelControlKind = kPanelLamp,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel lamp: lights when its input is above zero."};

// 28 "Lvl"
constexpr InPortTable kIn28{1, {
    In("", "Level", kMonoAudio, 0, kSignalRange, "Signal whose level is shown"),
}};
// Uses the same panel kind as the plain lamp but has two cells, which a display of a level needs
// and a display of the present value does not. Neither cell has a port.
constexpr ModuleTypeDescriptor kType28{
    .name = "Lvl", .typeFlag = 1, .helpNumber = 8028,
    .inPorts = &kIn28, .outPorts = &kNoOutPorts, .panelControlKind = kPanelLamp,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 2,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel level display of its input."};

// 29 "RGB Lamp"
constexpr InPortTable kIn29{3, {
    In("R", "R", kMonoAudio, 0, kUnitRange, "Red"),
    In("G", "G", kMonoAudio, 1, kUnitRange, "Green"),
    In("B", "B", kMonoAudio, 2, kUnitRange, "Blue"),
}};
// One link for each colour in the order red, green, blue. The three inputs start at 0, so the
// default colour is black.
constexpr ModuleTypeDescriptor kType29{
    .name = "RGB Lamp", .typeFlag = 1, .helpNumber = 8029,
    .inPorts = &kIn29, .outPorts = &kNoOutPorts, .panelControlKind = kPanelColourLamp,
    .eventOutputCount = 0, .inputLinkCount = 3, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel lamp whose colour follows its red, green and blue inputs."};

// 30 "Mtr"
constexpr InPortTable kIn30{1, {
    In("", "Meter", kMonoAudio, 0, kUnitRange, "Value shown"),
}};
// Shows the value as it stands, from 0 to 1, and so keeps no cells. The level meter that follows
// has two.
constexpr ModuleTypeDescriptor kType30{
    .name = "Mtr", .typeFlag = 1, .helpNumber = 8030,
    .inPorts = &kIn30, .outPorts = &kNoOutPorts, .panelControlKind = kPanelMeter,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel meter: shows the value at its input."};

// 31 "Lvl"
constexpr InPortTable kIn31{1, {
    In("", "Level", kMonoAudio, 0, kSignalRange, "Signal whose level is shown"),
}};
// Shares name, port and cell count with type 28; the panel kind tells the two apart. Code that
// looks types up by name would find both.
constexpr ModuleTypeDescriptor kType31{
    .name = "Lvl", .typeFlag = 1, .helpNumber = 8031,
    .inPorts = &kIn31, .outPorts = &kNoOutPorts, .panelControlKind = kPanelMeter,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 2,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel level meter of its input."};

// 32 "Picture"
constexpr ModuleTypeDescriptor kType32{
    .name = "Picture", .typeFlag = 1, .helpNumber = 8032,
    .inPorts = &kNoInPorts, .outPorts = &kNoOutPorts, .panelControlKind = kPanelPicture,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A picture shown on the panel."};

// 33 "Multi Picture"
constexpr InPortTable kIn33{1, {
    In("Sel", "Select", kMonoAudio, 0, kIndexRange, "Frame shown"),
}};
// The last output gives the number of frames less one, which is the highest index the Select input
// can use when frames are counted from 0. With 8 frames it sends 7.
constexpr OutPortTable kOut33{4, {
    Out("MX", kMonoEvent, 0, "Mouse X"),
    Out("MY", kMonoEvent, 1, "Mouse Y"),
    Out("MB", kMonoEvent, 2, "Mouse button"),
    Out("N-1", kMonoEvent, 3, "Number of frames less one"),
}};
// The four outputs are all events and take the four cells in order, so both counts are 4. The
// frame is selected through link 0, an audio input that can change at any time without an event
// routine.
constexpr ModuleTypeDescriptor kType33{
    .name = "Multi Picture", .typeFlag = 1, .helpNumber = 8033,
    .inPorts = &kIn33, .outPorts = &kOut33, .panelControlKind = kPanelPicture,
    .eventOutputCount = 4, .inputLinkCount = 1, .valueCellCount = 4,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A panel picture with several frames: the input selects the frame; the outputs send the mouse."};

// 34 "Comment"
constexpr ModuleTypeDescriptor kType34{
    .name = "Comment", .typeFlag = 1, .helpNumber = 8034,
    .inPorts = &kNoInPorts, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A comment in the structure."};

// 35 "Text"
constexpr ModuleTypeDescriptor kType35{
    .name = "Text", .typeFlag = 1, .helpNumber = 8035,
    .inPorts = &kNoInPorts, .outPorts = &kNoOutPorts, .panelControlKind = kPanelText,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A text shown on the panel."};

// 36 "Multi Text"
constexpr InPortTable kIn36{1, {
    In("", "Sel", kMonoAudio, 0, kIndexRange, "Entry shown"),
}};
// The port has no short label; Sel is its long name. The index arrives over link 0, so no routine
// and no cell is needed.
constexpr ModuleTypeDescriptor kType36{
    .name = "Multi Text", .typeFlag = 1, .helpNumber = 8036,
    .inPorts = &kIn36, .outPorts = &kNoOutPorts, .panelControlKind = kPanelMultiText,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A panel text with several entries: the input selects the entry shown."};

// 50 "NotePitch"
constexpr OutPortTable kOut50{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// The output is polyphonic because each voice has its own note. mayBecomeMonophonic matches that,
// while the MIDI sources that belong to the whole channel are fixed to mono.
constexpr ModuleTypeDescriptor kType50{
    .name = "NotePitch", .typeFlag = 1, .helpNumber = 8050,
    .inPorts = &kNoInPorts, .outPorts = &kOut50, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Pitch of the voice's MIDI note."};

// 51 "PitchBend"
constexpr OutPortTable kOut51{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// Pitch bend is a channel message in MIDI and so the same for each voice, which is why the output
// kind is mono and alwaysMonophonic is 1. The two have to be changed together.
constexpr ModuleTypeDescriptor kType51{
    .name = "PitchBend", .typeFlag = 1, .helpNumber = 8051,
    .inPorts = &kNoInPorts, .outPorts = &kOut51, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "MIDI pitch bend of the instrument's channel."};

// 52 "Gate"
constexpr OutPortTable kOut52{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// Two cells but one output: the output reads cell 0 and cell 1 stays internal. A gate therefore
// carries two facts in one event, on or off and how hard the key was struck.
constexpr ModuleTypeDescriptor kType52{
    .name = "Gate", .typeFlag = 1, .helpNumber = 8052,
    .inPorts = &kNoInPorts, .outPorts = &kOut52, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Gate of the voice: the note's velocity while the key is held, 0 after release."};

// 53 "ST Gate"
constexpr OutPortTable kOut53{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// Mono, as the gate belongs to the instrument and not to a voice. With three keys held it stays on
// until the last one is released. As for Gate, a second cell is kept without a port.
constexpr ModuleTypeDescriptor kType53{
    .name = "ST Gate", .typeFlag = 1, .helpNumber = 8053,
    .inPorts = &kNoInPorts, .outPorts = &kOut53, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Gate that is on while any key of the instrument is held."};

// 54 "Sel. Gate"
constexpr OutPortTable kOut54{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// A selected note is one fixed note, not the note of a voice, so this gate is mono where Gate is
// polyphonic. It manages with one cell.
constexpr ModuleTypeDescriptor kType54{
    .name = "Sel. Gate", .typeFlag = 1, .helpNumber = 8054,
    .inPorts = &kNoInPorts, .outPorts = &kOut54, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Gate of a selected note."};

// 55 "On. Vel"
constexpr OutPortTable kOut55{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// Carries the velocity apart from the gate. After release the gate falls to 0, while an output of
// its own can keep the velocity of the note that was played.
constexpr ModuleTypeDescriptor kType55{
    .name = "On. Vel", .typeFlag = 1, .helpNumber = 8055,
    .inPorts = &kNoInPorts, .outPorts = &kOut55, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Note-on velocity of the voice's note."};

// 56 "Off Vel."
constexpr OutPortTable kOut56{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// Polyphonic for the same reason as the note-on velocity: notes in different voices may be
// released differently. One event output reads the one cell.
constexpr ModuleTypeDescriptor kType56{
    .name = "Off Vel.", .typeFlag = 1, .helpNumber = 8056,
    .inPorts = &kNoInPorts, .outPorts = &kOut56, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Release velocity of the voice's note."};

// 57 "Controller"
constexpr OutPortTable kOut57{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// Same name as type 82, which sends a controller. Here the value comes in, so the record has an
// output and no input; the id and not the name identifies a type.
constexpr ModuleTypeDescriptor kType57{
    .name = "Controller", .typeFlag = 1, .helpNumber = 8057,
    .inPorts = &kNoInPorts, .outPorts = &kOut57, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Value of a MIDI controller."};

// 58 "Chan. AT"
constexpr OutPortTable kOut58{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// One pressure value for the whole channel, hence mono. The polyphonic form below has a value for
// each note instead.
constexpr ModuleTypeDescriptor kType58{
    .name = "Chan. AT", .typeFlag = 1, .helpNumber = 8058,
    .inPorts = &kNoInPorts, .outPorts = &kOut58, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "MIDI channel aftertouch."};

// 59 "Poly AT"
constexpr OutPortTable kOut59{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// MIDI sends this pressure for a single note, so the output follows the voice that plays it and
// the type may be switched to mono.
constexpr ModuleTypeDescriptor kType59{
    .name = "Poly AT", .typeFlag = 1, .helpNumber = 8059,
    .inPorts = &kNoInPorts, .outPorts = &kOut59, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "MIDI polyphonic aftertouch of the voice's note."};

// 60 "SelPolyAT"
constexpr OutPortTable kOut60{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// Follows one chosen note whatever voice plays it, and is therefore mono although the MIDI message
// behind it is the polyphonic one.
constexpr ModuleTypeDescriptor kType60{
    .name = "SelPolyAT", .typeFlag = 1, .helpNumber = 8060,
    .inPorts = &kNoInPorts, .outPorts = &kOut60, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "MIDI polyphonic aftertouch of a selected note."};

// 61 "Prog. Ch."
constexpr OutPortTable kOut61{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// A program change holds for the channel, so one mono cell is enough. Unlike the other simple MIDI
// sources around it, type 61 is not among the value sources in the tests.
constexpr ModuleTypeDescriptor kType61{
    .name = "Prog. Ch.", .typeFlag = 1, .helpNumber = 8061,
    .inPorts = &kNoInPorts, .outPorts = &kOut61, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Number of the last MIDI program change."};

// 62 "Start/Stop"
constexpr OutPortTable kOut62{2, {
    Out("G", kMonoEvent, 0, "Gate"),
    Out("Rst", kMonoEvent, 1, "Reset on start"),
}};
// Gate and reset are separate events on cells 0 and 1. A receiver that needs to restart at each
// start uses the second one and does not have to watch the gate for a rise.
constexpr ModuleTypeDescriptor kType62{
    .name = "Start/Stop", .typeFlag = 1, .helpNumber = 8062,
    .inPorts = &kNoInPorts, .outPorts = &kOut62, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "MIDI start and stop: a gate while the transport runs and a reset on start."};

// 63 "Clock"
constexpr OutPortTable kOut63{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// MIDI clock runs at 24 ticks per quarter note, so at 120 beats per minute there are 48 events in
// a second. The second cell has no port.
constexpr ModuleTypeDescriptor kType63{
    .name = "Clock", .typeFlag = 1, .helpNumber = 8063,
    .inPorts = &kNoInPorts, .outPorts = &kOut63, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "MIDI clock: one event per clock tick."};

// 64 "Song Position"
constexpr OutPortTable kOut64{2, {
    Out("96", kMonoEvent, 0, "Song position in MIDI clocks"),
    Out("96a", kMonoAudio, 1, "Song position in MIDI clocks as a signal"),
}};
// The same position is offered twice. The first output is an event on cell 0, the second an audio
// signal on cell 1, which is why eventOutputCount is 1 with two outputs. Counting the second one
// as well would treat a signal cell as an event.
constexpr ModuleTypeDescriptor kType64{
    .name = "Song Position", .typeFlag = 1, .helpNumber = 8064,
    .inPorts = &kNoInPorts, .outPorts = &kOut64, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Song position in MIDI clocks."};

// 80 "Note"
constexpr InPortTable kIn80{2, {
    In("P", "NotePitch", kPolyAudio, 0, kPitchRange, "Pitch of the note"),
    In("G", "Gate", kPolyEvent, routines::kMidiOutNoteGate, kGateRange, "Gate of the note; its value is the velocity"),
}};
// Pitch is audio and arrives through link 0; the gate is an event with a routine. The gate event
// starts the note and the pitch can be read from the link at that moment, so a change of pitch
// alone causes no event here.
constexpr ModuleTypeDescriptor kType80{
    .name = "Note", .typeFlag = 1, .helpNumber = 8080,
    .inPorts = &kIn80, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Plays notes at the instrument's MIDI output."};

// 81 "Pitchbend"
constexpr InPortTable kIn81{1, {
    In("", "P-Bend", kMonoEvent, routines::kMidiOutPitchBend, kSignalRange, "Pitch bend"),
}};
// A single mono event input handled by its routine. Nothing has to be read later, so there is
// neither a link nor a cell. The range from -1 to 1 has its rest position at 0, as the bend wheel
// has.
constexpr ModuleTypeDescriptor kType81{
    .name = "Pitchbend", .typeFlag = 1, .helpNumber = 8081,
    .inPorts = &kIn81, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends MIDI pitch bend."};

// 82 "Controller"
constexpr InPortTable kIn82{1, {
    In("", "Ctrl", kMonoEvent, routines::kMidiOutController, kMidiRange, "Controller value"),
}};
// The sending side of type 57. The range of 0 to 127 is that of the MIDI data byte, so the event's
// value needs no scaling to fit the range.
constexpr ModuleTypeDescriptor kType82{
    .name = "Controller", .typeFlag = 1, .helpNumber = 8082,
    .inPorts = &kIn82, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends a MIDI controller."};

// 83 "Chan. AT"
constexpr InPortTable kIn83{1, {
    In("", "ChannelAT", kMonoEvent, routines::kMidiOutChannelPressure, kMidiRange, "Channel aftertouch"),
}};
// Differs from the controller output in the routine that handles the event; ports, range and
// counts are the same.
constexpr ModuleTypeDescriptor kType83{
    .name = "Chan. AT", .typeFlag = 1, .helpNumber = 8083,
    .inPorts = &kIn83, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends MIDI channel aftertouch."};

// 84 "Poly AT"
constexpr InPortTable kIn84{2, {
    In("P", "NotePitch", kPolyAudio, 0, kPitchRange, "Pitch of the note"),
    In("AT", "Poly AT", kPolyEvent, routines::kMidiOutPolyPressure, kMidiRange, "Polyphonic aftertouch"),
}};
// Built like Note: the pitch tells through link 0 which note is meant, and the aftertouch event
// does the sending. One link and no cell follow from that.
constexpr ModuleTypeDescriptor kType84{
    .name = "Poly AT", .typeFlag = 1, .helpNumber = 8084,
    .inPorts = &kIn84, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends MIDI polyphonic aftertouch."};

// 85 "SelPolyAT"
constexpr InPortTable kIn85{1, {
    In("", "Sel.PolyAT", kMonoEvent, routines::kMidiOutSelectedPolyPressure, kMidiRange, "Polyphonic aftertouch"),
}};
// The note is fixed by the module and not given at a port, so the pitch input and the link of the
// polyphonic form are missing and the type is mono.
constexpr ModuleTypeDescriptor kType85{
    .name = "SelPolyAT", .typeFlag = 1, .helpNumber = 8085,
    .inPorts = &kIn85, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends polyphonic aftertouch of a selected note."};

// 86 "Prog. Ch."
constexpr InPortTable kIn86{1, {
    In("", "ProgChange", kMonoEvent, routines::kMidiOutProgramChange, kMidiRange, "Program number"),
}};
// Program numbers are counted from 0 to 127 in the message. Some devices show them from 1, so
// number 0 may appear there as program 1.
constexpr ModuleTypeDescriptor kType86{
    .name = "Prog. Ch.", .typeFlag = 1, .helpNumber = 8086,
    .inPorts = &kIn86, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends MIDI program changes."};

// 87 "Start/Stop"
constexpr InPortTable kIn87{2, {
    In("G", "Gate", kMonoEvent, routines::kStartStopGate, kGateRange, "Gate"),
    In("Rst", "Reset", kMonoEvent, routines::kStartStopReset, kGateRange, "Reset"),
}};
// Two event inputs with a routine each, and one cell without a port. A shared cell is what lets
// the gate and the reset, which arrive as separate events, depend on each other.
constexpr ModuleTypeDescriptor kType87{
    .name = "Start/Stop", .typeFlag = 1, .helpNumber = 8087,
    .inPorts = &kIn87, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends MIDI start, stop and continue."};

// 88 "Clock"
constexpr InPortTable kIn88{1, {
    In("", "Clock", kMonoEvent, routines::kMidiOutClock, kGateRange, "Clock"),
}};
// One clock message for an incoming event, so the tempo is set by the sender of the events. The
// module keeps no state: links and cells are 0.
constexpr ModuleTypeDescriptor kType88{
    .name = "Clock", .typeFlag = 1, .helpNumber = 8088,
    .inPorts = &kIn88, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends MIDI clock."};

// 89 "Song Position"
constexpr InPortTable kIn89{2, {
    In("Trg", "Trigger", kMonoEvent, routines::kSongPositionTrigger, kGateRange, "Trigger"),
    In("Pos", "Position", kMonoAudio, 0, kValueRange, "Song position in MIDI clocks"),
}};
// The position is audio on link 0 and is read when the trigger's event arrives. Moving the
// position alone sends nothing, which keeps a running position signal from flooding the output.
constexpr ModuleTypeDescriptor kType89{
    .name = "Song Position", .typeFlag = 1, .helpNumber = 8089,
    .inPorts = &kIn89, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends the MIDI song position."};

// 100 "1"
constexpr OutPortTable kOut100{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// The name is the constant the module shows when new. It needs one cell for the value and one
// event output to hand it on, like the panel controls but without a panel kind.
constexpr ModuleTypeDescriptor kType100{
    .name = "1", .typeFlag = 1, .helpNumber = 8100,
    .inPorts = &kNoInPorts, .outPorts = &kOut100, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "A constant value."};

// 110 "+"
constexpr InPortTable kIn110{2, {
    In("", "Add", kPolyEvent, routines::PerInputAdd(0), kValueRange, "Summand"),
    In("", "Add", kPolyEvent, routines::PerInputAdd(1), kValueRange, "Summand"),
}};
// The two inputs above differ in the argument of PerInputAdd alone. It is the position of the
// input: each input has a routine of its own, so that a routine can tell which summand has
// changed.
constexpr OutPortTable kOut110{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// typeFlag is 0 for this type and the other arithmetic types up to 121, and 1 from Rectify on. The
// second cell has no port; the output reads cell 0.
constexpr ModuleTypeDescriptor kType110{
    .name = "+", .typeFlag = 0, .helpNumber = 8110,
    .inPorts = &kIn110, .outPorts = &kOut110, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Adds its inputs."};

// 111 "X"
constexpr InPortTable kIn111{2, {
    In("", "Mult", kPolyEvent, routines::PerInputMult(0), kFactorRange, "Factor"),
    In("", "Mult", kPolyEvent, routines::PerInputMult(1), kFactorRange, "Factor"),
}};
// As with the adder, the routine id is derived from the input's position. The inputs use
// kFactorRange, so two untouched inputs at 1 give a product of 1 and not 0.
constexpr OutPortTable kOut111{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// The same counts as the adder: one event output, two cells, no links. Both are event types, so a
// result is computed when an input event arrives and not for each sample.
constexpr ModuleTypeDescriptor kType111{
    .name = "X", .typeFlag = 0, .helpNumber = 8111,
    .inPorts = &kIn111, .outPorts = &kOut111, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Multiplies its inputs."};

// 112 "-1"
constexpr InPortTable kIn112{1, {
    In("", "Invert", kPolyEvent, routines::kMathNegate, kValueRange, "Input"),
}};
constexpr OutPortTable kOut112{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// One input, so a single cell for the result is enough. The operations on two operands that follow
// have three cells. An input of 0.75 comes out as -0.75.
constexpr ModuleTypeDescriptor kType112{
    .name = "-1", .typeFlag = 0, .helpNumber = 8112,
    .inPorts = &kIn112, .outPorts = &kOut112, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Inverts the sign of its input."};

// 113 "1/x"
constexpr InPortTable kIn113{1, {
    In("", "1/x In", kPolyEvent, routines::kMathReciprocal, kFactorRange, "Input"),
}};
// The input uses kFactorRange with default 1, whose reciprocal is 1 as well. An input of 4 gives
// 0.25.
constexpr OutPortTable kOut113{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
constexpr ModuleTypeDescriptor kType113{
    .name = "1/x", .typeFlag = 0, .helpNumber = 8113,
    .inPorts = &kIn113, .outPorts = &kOut113, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Reciprocal of its input."};

// 114 "/"
constexpr InPortTable kIn114{2, {
    In("", "Div X", kPolyEvent, routines::kTwoOperandDivX, kValueRange, "Dividend"),
    In("", "Div Y", kPolyEvent, routines::kTwoOperandDivY, kFactorRange, "Divisor"),
}};
// The two operands have separate routines because their roles differ: exchanging the ids would
// compute Y / X. The dividend starts at 0 and the divisor at 1, so the default quotient is 0.
constexpr OutPortTable kOut114{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// Three cells for one output. An event brings just one operand, so the other has to be remembered
// between events. With X = 6 and Y = 4 the result 1.5 goes to cell 0.
constexpr ModuleTypeDescriptor kType114{
    .name = "/", .typeFlag = 0, .helpNumber = 8114,
    .inPorts = &kIn114, .outPorts = &kOut114, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Divides X by Y."};

// 115 "-"
constexpr InPortTable kIn115{2, {
    In("", "Sub X", kPolyEvent, routines::kTwoOperandMinusX, kValueRange, "Minuend"),
    In("", "Sub Y", kPolyEvent, routines::kTwoOperandMinusY, kValueRange, "Subtrahend"),
}};
// Both operands start at 0, since 0 is neutral on either side of a difference. The ids for X and Y
// must not be swapped: 5 - 3 is 2, but 3 - 5 is -2.
constexpr OutPortTable kOut115{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// Has the shape of the divider, with one output cell out of three. The adder needs no such named
// pair of routines because the order of summands makes no difference.
constexpr ModuleTypeDescriptor kType115{
    .name = "-", .typeFlag = 0, .helpNumber = 8115,
    .inPorts = &kIn115, .outPorts = &kOut115, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Subtracts Y from X."};

// 116 "X+"
constexpr InPortTable kIn116{3, {
    In("", "Mult A", kPolyEvent, routines::kMulAddA, kFactorRange, "Factor A"),
    In("", "Mult B", kPolyEvent, routines::kMulAddB, kFactorRange, "Factor B"),
    In("", "Add C", kPolyEvent, routines::kMulAddC, kValueRange, "Summand C"),
}};
// Factors start at 1 and the summand at 0, so the untouched module gives 1 * 1 + 0 = 1.
constexpr OutPortTable kOut116{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// One cell more than the operations on two operands, in line with its third input. With A = 2, B =
// 3 and C = 4 the output is 10; the product comes before the sum.
constexpr ModuleTypeDescriptor kType116{
    .name = "X+", .typeFlag = 0, .helpNumber = 8116,
    .inPorts = &kIn116, .outPorts = &kOut116, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Multiplies A by B and adds C."};

// 117 "Exp"
constexpr InPortTable kIn117{1, {
    In("P", "Pitch", kPolyEvent, routines::kMathExpPitch, kPitchRange, "Pitch"),
}};
constexpr OutPortTable kOut117{1, {
    Out("F", kPolyEvent, 0, "Frequency"),
}};
// Pitch is logarithmic and frequency linear: 12 semitones more double the result, 24 more make it
// four times as large. Type 120 goes the other way.
constexpr ModuleTypeDescriptor kType117{
    .name = "Exp", .typeFlag = 0, .helpNumber = 8117,
    .inPorts = &kIn117, .outPorts = &kOut117, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts a pitch into a frequency."};

// 118 "Exp"
constexpr InPortTable kIn118{1, {
    In("Lvl", "Level", kPolyEvent, routines::kMathExpLevel, kLevelRange, "Level in decibels"),
}};
constexpr OutPortTable kOut118{1, {
    Out("A", kPolyEvent, 0, "Amplitude"),
}};
// Shares its name with the pitch converter above, so the port labels are what tells them apart:
// Lvl to A here, P to F there. A level of 0 dB gives amplitude 1, -20 dB gives 0.1.
constexpr ModuleTypeDescriptor kType118{
    .name = "Exp", .typeFlag = 0, .helpNumber = 8118,
    .inPorts = &kIn118, .outPorts = &kOut118, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts a level in decibels into an amplitude."};

// 119 "Log"
constexpr InPortTable kIn119{1, {
    In("A", "Ampl", kPolyEvent, routines::kMathLogAmplitude, kAmplRange, "Amplitude"),
}};
constexpr OutPortTable kOut119{1, {
    Out("Lvl", kPolyEvent, 0, "Level in decibels"),
}};
// The inverse of type 118: amplitude 1 gives 0 dB and 0.5 about -6.02 dB. The default amplitude of
// 1 therefore means a default level of 0.
constexpr ModuleTypeDescriptor kType119{
    .name = "Log", .typeFlag = 0, .helpNumber = 8119,
    .inPorts = &kIn119, .outPorts = &kOut119, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts an amplitude into a level in decibels."};

// 120 "Log"
constexpr InPortTable kIn120{1, {
    In("F", "Freq", kPolyEvent, routines::kMathLogFrequency, kFreqRange, "Frequency in Hz"),
}};
constexpr OutPortTable kOut120{1, {
    Out("P", kPolyEvent, 0, "Pitch"),
}};
// The inverse of type 117. Doubling the frequency raises the result by 12, so equal steps at the
// output stand for equal musical intervals.
constexpr ModuleTypeDescriptor kType120{
    .name = "Log", .typeFlag = 0, .helpNumber = 8120,
    .inPorts = &kIn120, .outPorts = &kOut120, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts a frequency into a pitch."};

// 121 "Modulo"
constexpr InPortTable kIn121{2, {
    In("A", "Modulo A", kPolyEvent, routines::kModuloA, kValueRange, "Dividend"),
    In("B", "Modulo B", kPolyEvent, routines::kModuloB, kFactorRange, "Divisor"),
}};
// The ports are listed in another order than their cells: Div comes first and reads cell 1, Mod
// reads cell 0. Sorting the cell numbers to match the list would exchange the two results.
constexpr OutPortTable kOut121{2, {
    Out("Div", kPolyEvent, 1, "Integer quotient"),
    Out("Mod", kPolyEvent, 0, "Remainder"),
}};
// With A = 17 and B = 5 Div is 3 and Mod is 2, and B * Div + Mod gives A again. Four cells hold
// two outputs and leave two without a port.
constexpr ModuleTypeDescriptor kType121{
    .name = "Modulo", .typeFlag = 0, .helpNumber = 8121,
    .inPorts = &kIn121, .outPorts = &kOut121, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Integer division of A by B with remainder."};

// 122 "Rectify"
constexpr InPortTable kIn122{1, {
    In("In", "In", kPolyEvent, routines::kMathRectify, kSignalRange, "Input"),
}};
constexpr OutPortTable kOut122{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Negative values change their sign and positive ones pass: -0.3 and 0.3 both give 0.3. From here
// on typeFlag is 1, unlike the arithmetic types before.
constexpr ModuleTypeDescriptor kType122{
    .name = "Rectify", .typeFlag = 1, .helpNumber = 8122,
    .inPorts = &kIn122, .outPorts = &kOut122, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Absolute value of its input."};

// 123 "Rectify/Sign"
constexpr InPortTable kIn123{1, {
    In("In", "In", kPolyEvent, routines::kRectifySign, kSignalRange, "Input"),
}};
// As in Modulo, the first port reads cell 1 and the second cell 0. Cell 0 is the main result and
// cell 1 the additional one, whatever order the ports are shown in.
constexpr OutPortTable kOut123{2, {
    Out("Sign", kPolyEvent, 1, "Sign of the input"),
    Out("Out", kPolyEvent, 0, "Sign of the input"),
}};
// The record has one cell for each output and none to spare, as a single input needs nothing
// remembered. Plain Rectify has the same input with one output.
constexpr ModuleTypeDescriptor kType123{
    .name = "Rectify/Sign", .typeFlag = 1, .helpNumber = 8123,
    .inPorts = &kIn123, .outPorts = &kOut123, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Absolute value and sign of its input."};

// 124 "Compare"
constexpr InPortTable kIn124{2, {
    In("A", "A", kPolyEvent, routines::kCompareA, kValueRange, "A"),
    In("B", "B", kPolyEvent, routines::kCompareB, kValueRange, "B"),
}};
// For ordinary numbers the two conditions exclude each other and one of them holds: 3 against 5
// makes <= true, and so does 5 against 5.
constexpr OutPortTable kOut124{2, {
    Out(">", kPolyEvent, 0, "A greater than B"),
    Out("<=", kPolyEvent, 1, "A less than or equal to B"),
}};
// Two of the four cells belong to the outputs. An event changes one side, so the comparison also
// needs the last value of the other side.
constexpr ModuleTypeDescriptor kType124{
    .name = "Compare", .typeFlag = 1, .helpNumber = 8124,
    .inPorts = &kIn124, .outPorts = &kOut124, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Compares A with B."};

// 125 "Compare/Equal"
constexpr InPortTable kIn125{2, {
    In("A", "A", kPolyEvent, routines::kCompareEqualA, kValueRange, "A"),
    In("B", "B", kPolyEvent, routines::kCompareEqualB, kValueRange, "B"),
}};
// Splits equality off from <=, which the simpler comparison cannot do. For A = B = 2 the third and
// not the fourth condition holds, and neither of the first two.
constexpr OutPortTable kOut125{4, {
    Out(">", kPolyEvent, 0, "A greater than B"),
    Out("<", kPolyEvent, 1, "A less than B"),
    Out("=", kPolyEvent, 2, "A equal to B"),
    Out("!=", kPolyEvent, 3, "A not equal to B"),
}};
// Two cells more than Compare for its two additional outputs. The rule for the count is the same:
// four output cells and two without a port.
constexpr ModuleTypeDescriptor kType125{
    .name = "Compare/Equal", .typeFlag = 1, .helpNumber = 8125,
    .inPorts = &kIn125, .outPorts = &kOut125, .panelControlKind = kPanelNone,
    .eventOutputCount = 4, .inputLinkCount = 0, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Compares A with B for greater, less, equal and not equal."};

// 126 "Power"
constexpr InPortTable kIn126{2, {
    In("X", "X", kPolyEvent, routines::kTwoOperandPowerX, kValueRange, "Base"),
    In("Y", "Y", kPolyEvent, routines::kTwoOperandPowerY, kFactorRange, "Exponent"),
}};
// The exponent uses kFactorRange and so starts at 1, which passes the base through unchanged.
constexpr OutPortTable kOut126{1, {
    Out("X^Y", kPolyEvent, 0, "X to the power Y"),
}};
// The base and the exponent have routines of their own as their order matters: 2 to the power 3 is
// 8, 3 to the power 2 is 9. The three cells match those of the divider.
constexpr ModuleTypeDescriptor kType126{
    .name = "Power", .typeFlag = 1, .helpNumber = 8126,
    .inPorts = &kIn126, .outPorts = &kOut126, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Raises X to the power Y."};

// 127 "Square Root"
constexpr InPortTable kIn127{1, {
    In("In", "Sq.Root", kPolyEvent, routines::kMathSquareRoot, kValueRange, "Input"),
}};
constexpr OutPortTable kOut127{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// An input of 9 gives 3 and one of 2 about 1.414. One input and one result need a single cell, as
// for the other functions of one value.
constexpr ModuleTypeDescriptor kType127{
    .name = "Square Root", .typeFlag = 1, .helpNumber = 8127,
    .inPorts = &kIn127, .outPorts = &kOut127, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Square root of its input."};

// 128 "1 / Sq. Root"
constexpr InPortTable kIn128{1, {
    In("In", "DivSqrt In", kPolyEvent, routines::kMathInvSquareRoot, kFactorRange, "Input"),
}};
constexpr OutPortTable kOut128{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Joins two operations: an input of 4 has the root 2 and gives 0.5. The default of 1 gives 1, in
// contrast to the plain root, whose input starts at 0.
constexpr ModuleTypeDescriptor kType128{
    .name = "1 / Sq. Root", .typeFlag = 1, .helpNumber = 8128,
    .inPorts = &kIn128, .outPorts = &kOut128, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Reciprocal of the square root of its input."};

// 129 "Sine"
constexpr InPortTable kIn129{1, {
    In("In", "Sine In", kPolyEvent, routines::kMathSine, kValueRange, "Phase"),
}};
constexpr OutPortTable kOut129{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
constexpr ModuleTypeDescriptor kType129{
    .name = "Sine", .typeFlag = 1, .helpNumber = 8129,
    .inPorts = &kIn129, .outPorts = &kOut129, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sine of its input (one period per unit)."};

// 130 "Sine/Cosine"
constexpr InPortTable kIn130{1, {
    In("In", "Sin/Cos In", kPolyEvent, routines::kSineCosine, kValueRange, "Phase"),
}};
constexpr OutPortTable kOut130{2, {
    Out("Sin", kPolyEvent, 0, "Sine output"),
    Out("Cos", kPolyEvent, 1, "Cosine output"),
}};
// Both results come from one input event, the cosine on cell 1. At phase 0 the sine is 0 and the
// cosine 1; at 0.25 they have changed places.
constexpr ModuleTypeDescriptor kType130{
    .name = "Sine/Cosine", .typeFlag = 1, .helpNumber = 8130,
    .inPorts = &kIn130, .outPorts = &kOut130, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sine and cosine of its input (one period per unit)."};

// 131 "ArcSin"
constexpr InPortTable kIn131{1, {
    In("In", "ArcSin In", kPolyEvent, routines::kMathArcSin, kSignalRange, "Input"),
}};
constexpr OutPortTable kOut131{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// The input range from -1 to 1 is the domain of the function; there is no angle whose sine lies
// outside it.
constexpr ModuleTypeDescriptor kType131{
    .name = "ArcSin", .typeFlag = 1, .helpNumber = 8131,
    .inPorts = &kIn131, .outPorts = &kOut131, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Arc sine of its input."};

// 132 "ArcCos"
constexpr InPortTable kIn132{1, {
    In("In", "ArcCos", kPolyEvent, routines::kMathArcCos, kSignalRange, "Input"),
}};
constexpr OutPortTable kOut132{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Takes the same input range as the arc sine, as the cosine is bounded in the same way. The two
// results for one input always add up to a quarter turn.
constexpr ModuleTypeDescriptor kType132{
    .name = "ArcCos", .typeFlag = 1, .helpNumber = 8132,
    .inPorts = &kIn132, .outPorts = &kOut132, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Arc cosine of its input."};

// 133 "ArcTan"
constexpr InPortTable kIn133{1, {
    In("In", "ArcTan In", kPolyEvent, routines::kMathArcTan, kValueRange, "Input"),
}};
constexpr OutPortTable kOut133{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Accepts any value, hence kValueRange where the two functions above use the bipolar range. The
// result approaches a quarter turn for large inputs and never passes it.
constexpr ModuleTypeDescriptor kType133{
    .name = "ArcTan", .typeFlag = 1, .helpNumber = 8133,
    .inPorts = &kIn133, .outPorts = &kOut133, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Arc tangent of its input."};

// 134 "Quantize"
constexpr InPortTable kIn134{3, {
    In("St", "Stepsize", kPolyAudio, 1, kUnitRange, "Step size"),
    In("Ofs", "Offset", kPolyAudio, 0, kSignalRange, "Offset of the grid"),
    In("In", "Quant. In", kPolyEvent, routines::kQuantizeEvent, kSignalRange, "Input"),
}};
// Step and offset are audio on links 1 and 0, in that order, although Step is listed first. They
// are read when an event arrives at In, so changing them alone sends nothing.
constexpr OutPortTable kOut134{2, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("Err", kPolyEvent, 1, "Rounding error"),
}};
// With step 0.25 and offset 0 an input of 0.3 becomes 0.25, and the error has the size 0.05. The
// offset moves the grid: with 0.1 its points near the input are 0.1 and 0.35.
constexpr ModuleTypeDescriptor kType134{
    .name = "Quantize", .typeFlag = 1, .helpNumber = 8134,
    .inPorts = &kIn134, .outPorts = &kOut134, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 2, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Rounds its input to a grid of step size and offset."};

// 154 "Selector"
constexpr InPortTable kIn154{2, {
    In("Pos", "Pos", kPolyEvent, 9017, kIndexRange, "Number of the input passed on"),
    In("In", "In 0", kPolyEvent, 9018, kSignalRange, "Input 0"),
}};
// The position and the signal are events with neighbouring routine ids, 9017 and 9018. They are
// written as plain numbers here because this type takes no constants from the included headers.
constexpr OutPortTable kOut154{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Three cells and one output. Positions are counted from 0, as the long name In 0 of the signal
// input shows.
constexpr ModuleTypeDescriptor kType154{
    .name = "Selector", .typeFlag = 1, .helpNumber = 8154,
    .inPorts = &kIn154, .outPorts = &kOut154, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Passes on the input chosen by the position."};

// 155 "Distributor"
constexpr InPortTable kIn155{2, {
    In("Pos", "Pos", kPolyEvent, 9053, kIndexRange, "Number of the output that gets the input"),
    In("In", "In", kPolyEvent, 9054, kSignalRange, "Input"),
}};
// The mirror image of the selector: the position now picks an output. The input keeps the long
// name In without a number, since there is just one.
constexpr OutPortTable kOut155{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Has the same counts as the selector, so the two differ in their routine ids and texts alone.
// Exchanging the ids 9053 and 9054 would treat the signal as a position.
constexpr ModuleTypeDescriptor kType155{
    .name = "Distributor", .typeFlag = 1, .helpNumber = 8155,
    .inPorts = &kIn155, .outPorts = &kOut155, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends its input to the output chosen by the position."};

// 156 "Mixer"
constexpr InPortTable kIn156{2, {
    In("Lvl", "Level", kPolyEvent, routines::kMixerLevelBase, kLevelRange, "Level of the channel in decibels"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input of the channel"),
}};
// The output reads cell 1 of two, not cell 0. It is audio, and so eventOutputCount stays 0.
constexpr OutPortTable kOut156{1, {
    Out("Out", kPolyAudio, 1, "Output"),
}};
// The level is an event and the signal is audio: the level routine can work out a gain in advance,
// and the samples are then read through link 0. The test expects 10256 as the id behind
// kMixerLevelBase.
constexpr ModuleTypeDescriptor kType156{
    .name = "Mixer", .typeFlag = 1, .helpNumber = 8156,
    .inPorts = &kIn156, .outPorts = &kOut156, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Mixes its inputs, each at its own level."};

// 157 "Stereo Mixer"
constexpr InPortTable kIn157{3, {
    In("Lvl", "Level", kPolyEvent, routines::kStereoMixerLevelBase, kLevelRange, "Level of the channel in decibels"),
    In("Pan", "Pan", kPolyEvent, routines::kStereoMixerPanBase, kPanRange, "Pan position of the channel"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input of the channel"),
}};
// Left and right take cells 0 and 1, whereas the mono mixer's output reads cell 1. The outputs of
// the two types cannot be handled with one fixed cell number.
constexpr OutPortTable kOut157{2, {
    Out("L", kPolyAudio, 0, "Left output"),
    Out("R", kPolyAudio, 1, "Right output"),
}};
// Six cells, two of them outputs. Level and pan each have their own routine, and the test expects
// 10309 for the pan. At a pan of 0 the signal sits in the middle.
constexpr ModuleTypeDescriptor kType157{
    .name = "Stereo Mixer", .typeFlag = 1, .helpNumber = 8157,
    .inPorts = &kIn157, .outPorts = &kOut157, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Mixes its inputs into a stereo pair, each at its own level and pan position."};

// 158 "Crossfade"
constexpr InPortTable kIn158{3, {
    In("X", "X-Fade", kPolyEvent, 9000, kHalfRange, "Crossfade position"),
    In("In0", "In 0", kPolyEvent, 9001, kSignalRange, "Input 0"),
    In("In1", "In 1", kPolyEvent, 9002, kSignalRange, "Input 1"),
}};
// The position starts at 0.5, halfway between both inputs. Towards 0 and towards 1 one of the two
// inputs takes over.
constexpr OutPortTable kOut158{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// All three inputs are events, with the routine ids 9000 to 9002 in the order of the ports. Four
// cells leave three without a port, one for each input that has to be remembered.
constexpr ModuleTypeDescriptor kType158{
    .name = "Crossfade", .typeFlag = 1, .helpNumber = 8158,
    .inPorts = &kIn158, .outPorts = &kOut158, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Crossfades between two inputs."};

// 159 "Stereo Pan"
constexpr InPortTable kIn159{2, {
    In("Pan", "Pan", kPolyEvent, 9058, kPanRange, "Pan position"),
    In("In", "In", kPolyEvent, 9059, kSignalRange, "Input"),
}};
// Cells 1 and 2 and not 0 and 1. A count of the outputs does not give the cell number, so the
// entry's own cell has to be used.
constexpr OutPortTable kOut159{2, {
    Out("L", kPolyEvent, 1, "Left output"),
    Out("R", kPolyEvent, 2, "Right output"),
}};
// Works on events, whereas the stereo mixer pans audio. eventOutputCount is 2 for the two sides,
// and two of the four cells stay without a port.
constexpr ModuleTypeDescriptor kType159{
    .name = "Stereo Pan", .typeFlag = 1, .helpNumber = 8159,
    .inPorts = &kIn159, .outPorts = &kOut159, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Places its input in the stereo field."};

// 160 "Router M->1"
constexpr InPortTable kIn160{2, {
    In("Pos", "Pos", kPolyEvent, 9034, kIndexRange, "Number of the input connected"),
    In("In", "In 0", kPolyEvent, 9035, kSignalRange, "Input 0"),
}};
// The routines 9034 and 9035 take the position and the signal. The input is called In 0, so a
// position of 0 means this input.
constexpr OutPortTable kOut160{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Has the shape of the selector: two event inputs, one output, three cells. What differs are the
// routines, so the two behave differently behind equal ports.
constexpr ModuleTypeDescriptor kType160{
    .name = "Router M->1", .typeFlag = 1, .helpNumber = 8160,
    .inPorts = &kIn160, .outPorts = &kOut160, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Connects the input chosen by the position to the output."};

// 161 "Router 1->M"
constexpr InPortTable kIn161{2, {
    In("Pos", "Pos", kPolyEvent, 9051, kIndexRange, "Number of the output connected"),
    In("In", "In", kPolyEvent, 9052, kSignalRange, "Input"),
}};
// Reads cell 1, where the counterpart M->1 reads cell 0. Copying the other record's output table
// would make the port show a different cell.
constexpr OutPortTable kOut161{1, {
    Out("Out", kPolyEvent, 1, "Output"),
}};
// Again a position and a signal, this time with one signal input and the position choosing the
// output. The three cells match those of type 160.
constexpr ModuleTypeDescriptor kType161{
    .name = "Router 1->M", .typeFlag = 1, .helpNumber = 8161,
    .inPorts = &kIn161, .outPorts = &kOut161, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Connects its input to the output chosen by the position."};

// 162 "Relay"
constexpr InPortTable kIn162{2, {
    In("Ctl", "Ctl", kPolyEvent, 9055, kGateRange, "Control"),
    In("In", "In 1", kPolyEvent, 9056, kSignalRange, "Input 1"),
}};
// The control comes first and has the lower routine id, 9055; the signal has 9056. The control
// uses the gate range, so it is either on or off.
constexpr OutPortTable kOut162{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Four cells for one output. The long name of the signal input counts from 1 here, whereas the
// routers above begin with In 0.
constexpr ModuleTypeDescriptor kType162{
    .name = "Relay", .typeFlag = 1, .helpNumber = 8162,
    .inPorts = &kIn162, .outPorts = &kOut162, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Passes on its input while the control is on."};

// 163 "Router"
constexpr InPortTable kIn163{2, {
    In("Ctl", "Ctl", kPolyEvent, 341, kGateRange, "Control"),
    In("In", "In 1", kPolyEvent, 342, kSignalRange, "Input 1"),
}};
constexpr OutPortTable kOut163{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Same ports as Relay but half as many cells and routine ids from a different block: 341 and 342
// in place of 9055 and 9056.
constexpr ModuleTypeDescriptor kType163{
    .name = "Router", .typeFlag = 1, .helpNumber = 8163,
    .inPorts = &kIn163, .outPorts = &kOut163, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Routes its input by the control."};

// 170 "Sawtooth"
constexpr InPortTable kIn170{2, {
    In("P", "Pitch", kPolyEvent, routines::kPitchInc, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// Cell 2 is the output of nearly all oscillators from here to type 203, which keeps cells 0 and 1
// free of ports. The exceptions are 178 and 186, with further outputs, and 191, which uses cell 4.
constexpr OutPortTable kOut170{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Pitch is an event and amplitude is audio. The costly conversion of the pitch is done when an
// event arrives, while the amplitude is read through link 0 and can follow a signal.
constexpr ModuleTypeDescriptor kType170{
    .name = "Sawtooth", .typeFlag = 1, .helpNumber = 8170,
    .inPorts = &kIn170, .outPorts = &kOut170, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sawtooth oscillator."};

// 171 "Saw FM"
constexpr InPortTable kIn171{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
}};
// The pitch is handled by kPitchHz, where the plain sawtooth uses kPitchInc. The modulation input
// is given in Hz and can be added directly to a pitch that is held in the same unit.
constexpr OutPortTable kOut171{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// The modulation takes link 0 and pushes the amplitude to link 1. A link number therefore has no
// fixed meaning across types; in the plain sawtooth link 0 is the amplitude.
constexpr ModuleTypeDescriptor kType171{
    .name = "Saw FM", .typeFlag = 1, .helpNumber = 8171,
    .inPorts = &kIn171, .outPorts = &kOut171, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sawtooth oscillator with frequency modulation."};

// 172 "Saw Sync"
constexpr InPortTable kIn172{5, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("Snc", "Sync", kPolyAudio, 2, kGateRange, "Sync: restarts the period"),
    In("Ph", "SncPhase", kPolyAudio, 3, kUnitRange, "Phase set on sync"),
}};
// Sync and its phase follow on links 2 and 3. The phase is a fraction of a period, so 0.5 restarts
// the oscillator in the middle.
constexpr OutPortTable kOut172{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Four audio inputs make four links; the pitch does not count, as it is an event. The additional
// cell compared with Saw FM goes with the sync, which needs the last sync value to see a rise.
constexpr ModuleTypeDescriptor kType172{
    .name = "Saw Sync", .typeFlag = 1, .helpNumber = 8172,
    .inPorts = &kIn172, .outPorts = &kOut172, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 5,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sawtooth oscillator with frequency modulation and sync."};

// 173 "Saw Pulse"
constexpr InPortTable kIn173{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchInc, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("Slp", "Slope", kPolyAudio, 1, kSlopeRange, "Slope"),
}};
// The slope is audio on link 1 and starts at 1 by its range. The pitch goes through kPitchInc,
// since there is no modulation in Hz to add.
constexpr OutPortTable kOut173{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Five cells where the plain sawtooth has four. The output is still cell 2, so the additional cell
// lies behind it.
constexpr ModuleTypeDescriptor kType173{
    .name = "Saw Pulse", .typeFlag = 1, .helpNumber = 8173,
    .inPorts = &kIn173, .outPorts = &kOut173, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 5,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sawtooth oscillator with adjustable slope."};

// 174 "Bi-Saw"
constexpr InPortTable kIn174{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchInc, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("W", "P-Width", kPolyAudio, 1, kHalfRange, "Pulse width"),
}};
// The width rests at 0.5, where both ramps take half of the period. At 0.25 one takes a quarter
// and the other three quarters.
constexpr OutPortTable kOut174{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Two links, amplitude first and width second. The layout is that of Saw Pulse with a width in the
// place of the slope and one cell less.
constexpr ModuleTypeDescriptor kType174{
    .name = "Bi-Saw", .typeFlag = 1, .helpNumber = 8174,
    .inPorts = &kIn174, .outPorts = &kOut174, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sawtooth oscillator with two ramps of adjustable width."};

// 175 "Triangle"
constexpr InPortTable kIn175{2, {
    In("P", "Pitch", kPolyEvent, routines::kPitchIncTri, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// The pitch has its own routine here, kPitchIncTri, which the parabola oscillator uses as well.
// The sawtooth's routine must not be put in its place without a check of the value it stores.
constexpr OutPortTable kOut175{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// The counts are those of the plain sawtooth: one link for the amplitude and four cells with the
// output in cell 2.
constexpr ModuleTypeDescriptor kType175{
    .name = "Triangle", .typeFlag = 1, .helpNumber = 8175,
    .inPorts = &kIn175, .outPorts = &kOut175, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Triangle oscillator."};

// 176 "Tri FM"
constexpr InPortTable kIn176{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
}};
// With modulation the pitch goes through kPitchHz, as in Saw FM. The table lists the pitch first,
// yet the links are counted from the modulation, because the pitch has none.
constexpr OutPortTable kOut176{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// The ports, links and cells all equal those of Saw FM, so the id alone decides which waveform is
// produced.
constexpr ModuleTypeDescriptor kType176{
    .name = "Tri FM", .typeFlag = 1, .helpNumber = 8176,
    .inPorts = &kIn176, .outPorts = &kOut176, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Triangle oscillator with frequency modulation."};

// 177 "Tri Sync"
constexpr InPortTable kIn177{5, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("Snc", "Sync", kPolyAudio, 2, kGateRange, "Sync: restarts the period"),
    In("Ph", "SncPhase", kPolyAudio, 3, kUnitRange, "Phase set on sync"),
}};
// The sync inputs keep the links they have in Saw Sync, 2 and 3. The same link order in the three
// sync types 172, 177 and 181 makes their tables interchangeable.
constexpr OutPortTable kOut177{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Four cells suffice here, one less than for the synced sawtooth. The counts have to be taken from
// each type and cannot be copied along a family.
constexpr ModuleTypeDescriptor kType177{
    .name = "Tri Sync", .typeFlag = 1, .helpNumber = 8177,
    .inPorts = &kIn177, .outPorts = &kOut177, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Triangle oscillator with frequency modulation and sync."};

// 178 "Tri/Par Symm"
constexpr InPortTable kIn178{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchIncSymm, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("W", "Symm", kPolyEvent, routines::kOscillatorSymmetry, kHalfRange, "Symmetry"),
}};
// Both waveforms are available at once on cells 2 and 3, so they share one pitch, one phase and
// one symmetry.
constexpr OutPortTable kOut178{2, {
    Out("Tri", kPolyAudio, 2, "Triangle output"),
    Out("Par", kPolyAudio, 3, "Parabola output"),
}};
// The symmetry is an event with a routine, unlike the widths of the pulse types, which are read
// through a link. Hence there is one link, and eight cells leave room for what the routine works
// out.
constexpr ModuleTypeDescriptor kType178{
    .name = "Tri/Par Symm", .typeFlag = 1, .helpNumber = 8178,
    .inPorts = &kIn178, .outPorts = &kOut178, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 8,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Triangle and parabola oscillator with adjustable symmetry."};

// 179 "Parabol"
constexpr InPortTable kIn179{2, {
    In("P", "Pitch", kPolyEvent, routines::kPitchIncTri, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// Takes the pitch through the same routine as the triangle. The two plain types have equal tables
// and counts and differ in the shape of the wave.
constexpr OutPortTable kOut179{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// A parabola has weaker overtones than a triangle and comes close to a sine. One link serves the
// amplitude; six of the entry's neighbours in this family add modulation, sync or width to it.
constexpr ModuleTypeDescriptor kType179{
    .name = "Parabol", .typeFlag = 1, .helpNumber = 8179,
    .inPorts = &kIn179, .outPorts = &kOut179, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Parabola oscillator."};

// 180 "Par FM"
constexpr InPortTable kIn180{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
}};
// Follows Saw FM and Tri FM in each entry: pitch by event, modulation on link 0, amplitude on link
// 1.
constexpr OutPortTable kOut180{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Two links and four cells, with the audio output in cell 2. Because no output is an event,
// eventOutputCount is 0, as for the other waveforms here.
constexpr ModuleTypeDescriptor kType180{
    .name = "Par FM", .typeFlag = 1, .helpNumber = 8180,
    .inPorts = &kIn180, .outPorts = &kOut180, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Parabola oscillator with frequency modulation."};

// 181 "Par Sync"
constexpr InPortTable kIn181{5, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("Snc", "Sync", kPolyAudio, 2, kGateRange, "Sync: restarts the period"),
    In("Ph", "SncPhase", kPolyAudio, 3, kUnitRange, "Phase set on sync"),
}};
// The default phase of 0 restarts the wave at its beginning. The phase has a link of its own, so
// it may differ at each sync.
constexpr OutPortTable kOut181{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Equal in its counts to Tri Sync. One link each is needed for modulation, amplitude, sync and
// phase.
constexpr ModuleTypeDescriptor kType181{
    .name = "Par Sync", .typeFlag = 1, .helpNumber = 8181,
    .inPorts = &kIn181, .outPorts = &kOut181, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Parabola oscillator with frequency modulation and sync."};

// 182 "Par PWM"
constexpr InPortTable kIn182{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchInc, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("W", "P-Width", kPolyEvent, routines::kOscillatorPulseWidthPar, kHalfRange, "Pulse width"),
}};
// The width goes to a routine made for this type, kOscillatorPulseWidthPar, and is an event. A
// width that has to move smoothly needs a stream of events here.
constexpr OutPortTable kOut182{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Eight cells as in Tri/Par Symm, the other type whose shape is set by an event routine. The
// amplitude is the one input read through a link.
constexpr ModuleTypeDescriptor kType182{
    .name = "Par PWM", .typeFlag = 1, .helpNumber = 8182,
    .inPorts = &kIn182, .outPorts = &kOut182, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 8,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Parabola oscillator with pulse-width modulation."};

// 183 "Sine"
constexpr InPortTable kIn183{2, {
    In("P", "Pitch", kPolyEvent, routines::kPitchIncSine, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// The sine has its own pitch routine, kPitchIncSine, which is also used by Multi-Sine but not by
// the modulated sines.
constexpr OutPortTable kOut183{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Three cells, one less than the sawtooth and the triangle. The output in cell 2 is thus the last
// one.
constexpr ModuleTypeDescriptor kType183{
    .name = "Sine", .typeFlag = 1, .helpNumber = 8183,
    .inPorts = &kIn183, .outPorts = &kOut183, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sine oscillator."};

// 184 "Sine FM"
constexpr InPortTable kIn184{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 1, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// Here the amplitude keeps link 0 and the modulation takes link 1, the reverse of Saw FM, Tri FM
// and Par FM. The ports are shown in the same order, so the difference is visible in the link
// numbers alone.
constexpr OutPortTable kOut184{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Two links and three cells, the same number of cells as the plain sine. Modulation therefore
// costs a link but no cell.
constexpr ModuleTypeDescriptor kType184{
    .name = "Sine FM", .typeFlag = 1, .helpNumber = 8184,
    .inPorts = &kIn184, .outPorts = &kOut184, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sine oscillator with frequency modulation."};

// 185 "Sine Sync"
constexpr InPortTable kIn185{5, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 1, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("Snc", "Sync", kPolyAudio, 2, kGateRange, "Sync: restarts the period"),
    In("Ph", "SncPhase", kPolyAudio, 3, kUnitRange, "Phase set on sync"),
}};
// Keeps the swapped links of Sine FM for modulation and amplitude and adds sync and phase on 2 and
// 3, where the other synced waveforms have them.
constexpr OutPortTable kOut185{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// The fourth cell is the one that sync adds to Sine FM. Cell 3 has no port and lies behind the
// output.
constexpr ModuleTypeDescriptor kType185{
    .name = "Sine Sync", .typeFlag = 1, .helpNumber = 8185,
    .inPorts = &kIn185, .outPorts = &kOut185, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sine oscillator with frequency modulation and sync."};

// 186 "Multi-Sine"
constexpr InPortTable kIn186{9, {
    In("P", "Pitch", kPolyEvent, routines::kPitchIncSine, kPitchRange, "Pitch"),
    In("F1", "F1", kPolyAudio, 1, kFreqRange, "Frequency offset of partial 1"),
    In("A1", "A1", kPolyAudio, 0, kAmplRange, "Amplitude of partial 1"),
    In("F2", "F2", kPolyAudio, 3, kFreqRange, "Frequency offset of partial 2"),
    In("A2", "A2", kPolyAudio, 2, kAmplRange, "Amplitude of partial 2"),
    In("F3", "F3", kPolyAudio, 5, kFreqRange, "Frequency offset of partial 3"),
    In("A3", "A3", kPolyAudio, 4, kAmplRange, "Amplitude of partial 3"),
    In("F4", "F4", kPolyAudio, 7, kFreqRange, "Frequency offset of partial 4"),
    In("A4", "A4", kPolyAudio, 6, kAmplRange, "Amplitude of partial 4"),
}};
// The single partials use cells 3 to 6 and the common output cell 2, listed last. Keeping the sum
// in cell 2 gives it the place of an ordinary oscillator's output.
constexpr OutPortTable kOut186{5, {
    Out("S1", kPolyAudio, 3, "Partial 1"),
    Out("S2", kPolyAudio, 4, "Partial 2"),
    Out("S3", kPolyAudio, 5, "Partial 3"),
    Out("S4", kPolyAudio, 6, "Partial 4"),
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Each partial has a pair of links, amplitude on the even one and frequency on the odd one:
// partial n uses 2n - 2 and 2n - 1, so partial 3 has amplitude on link 4 and frequency on link 5.
// Four pairs make 8 links, and the one pitch event adds none.
constexpr ModuleTypeDescriptor kType186{
    .name = "Multi-Sine", .typeFlag = 1, .helpNumber = 8186,
    .inPorts = &kIn186, .outPorts = &kOut186, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 8, .valueCellCount = 7,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Four sine oscillators on one pitch, each with its own frequency offset and amplitude."};

// 187 "Pulse"
constexpr InPortTable kIn187{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchInc, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("W", "P-Width", kPolyAudio, 1, kHalfRange, "Pulse width"),
}};
// The width is audio and is read through link 1, so it can be modulated by a signal without
// events. At its default of 0.5 the pulse is a square wave.
constexpr OutPortTable kOut187{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Two links and five cells, one cell more than Bi-Pulse, which has the same ports. The output
// stays in cell 2.
constexpr ModuleTypeDescriptor kType187{
    .name = "Pulse", .typeFlag = 1, .helpNumber = 8187,
    .inPorts = &kIn187, .outPorts = &kOut187, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 5,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Pulse oscillator with adjustable pulse width."};

// 188 "Pulse FM"
constexpr InPortTable kIn188{4, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 2, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("W", "P-Width", kPolyAudio, 1, kHalfRange, "Pulse width"),
}};
// The modulation takes link 2 and leaves amplitude and width on links 0 and 1, where the plain
// pulse has them. In the port list it still stands second.
constexpr OutPortTable kOut188{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Compared with Pulse there is one link more and the same five cells. The pitch routine changes
// with the modulation from kPitchInc to kPitchHz.
constexpr ModuleTypeDescriptor kType188{
    .name = "Pulse FM", .typeFlag = 1, .helpNumber = 8188,
    .inPorts = &kIn188, .outPorts = &kOut188, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 3, .valueCellCount = 5,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Pulse oscillator with frequency modulation."};

// 189 "Pulse Sync"
constexpr InPortTable kIn189{6, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 2, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("W", "P-Width", kPolyAudio, 1, kHalfRange, "Pulse width"),
    In("Snc", "Sync", kPolyAudio, 3, kGateRange, "Sync: restarts the period"),
    In("Ph", "SncPhase", kPolyAudio, 4, kUnitRange, "Phase set on sync"),
}};
// Sync and phase go to links 3 and 4 because the width has already taken one. In the other synced
// waveforms they are links 2 and 3.
constexpr OutPortTable kOut189{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Five links for the five audio inputs and six cells, one more than Pulse FM. The pitch is the
// sixth input and has a routine instead of a link.
constexpr ModuleTypeDescriptor kType189{
    .name = "Pulse Sync", .typeFlag = 1, .helpNumber = 8189,
    .inPorts = &kIn189, .outPorts = &kOut189, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 5, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Pulse oscillator with frequency modulation and sync."};

// 190 "Pulse 1-Ramp"
constexpr InPortTable kIn190{5, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("W", "P-Width", kPolyAudio, 2, kHalfRange, "Pulse width"),
    In("Slp", "Slope", kPolyAudio, 3, kSlopeRange, "Slope"),
}};
// Links follow the port order here, from modulation on 0 to slope on 3, and not the order of Pulse
// FM, which puts the amplitude on 0.
constexpr OutPortTable kOut190{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Just three cells, so the output in cell 2 is the last one. The modulation input is present
// although the name does not say so, and the pitch goes through kPitchHz accordingly.
constexpr ModuleTypeDescriptor kType190{
    .name = "Pulse 1-Ramp", .typeFlag = 1, .helpNumber = 8190,
    .inPorts = &kIn190, .outPorts = &kOut190, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Pulse oscillator with one ramp of adjustable slope."};

// 191 "Pulse 2-Ramp"
constexpr InPortTable kIn191{6, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("W", "P-Width", kPolyAudio, 2, kHalfRange, "Pulse width"),
    In("Up", "Up", kPolyAudio, 3, kUnitRange, "Rise"),
    In("Dn", "Down", kPolyAudio, 4, kUnitRange, "Fall"),
}};
// The output is in cell 4 and not in cell 2 as in the neighbouring types. Two more cells lie in
// front of it, and a copied cell number would show one of those.
constexpr OutPortTable kOut191{1, {
    Out("Out", kPolyAudio, 4, "Output"),
}};
// Rise and fall have a link each, 3 and 4, which gives five links. valueCellCount is 5, the
// smallest number that allows cell 4.
constexpr ModuleTypeDescriptor kType191{
    .name = "Pulse 2-Ramp", .typeFlag = 1, .helpNumber = 8191,
    .inPorts = &kIn191, .outPorts = &kOut191, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 5, .valueCellCount = 5,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Pulse oscillator with rising and falling ramps."};

// 192 "Bi-Pulse"
constexpr InPortTable kIn192{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchInc, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("W", "P-Width", kPolyAudio, 1, kHalfRange, "Pulse width"),
}};
// Has the ports of Pulse with the same ranges. Both set the width by link 1, so a change of type
// keeps the meaning of each connection.
constexpr OutPortTable kOut192{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Four cells where Pulse has five. The pitch uses kPitchInc, as there is no input in Hz.
constexpr ModuleTypeDescriptor kType192{
    .name = "Bi-Pulse", .typeFlag = 1, .helpNumber = 8192,
    .inPorts = &kIn192, .outPorts = &kOut192, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Bipolar pulse oscillator."};

// 193 "Impulse"
constexpr InPortTable kIn193{2, {
    In("P", "Pitch", kPolyEvent, routines::kPitchInc, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// An impulse has no width, so the two inputs are those of the sawtooth: pitch by event and
// amplitude on link 0.
constexpr OutPortTable kOut193{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Three cells, one less than the sawtooth; the output is the last of them.
constexpr ModuleTypeDescriptor kType193{
    .name = "Impulse", .typeFlag = 1, .helpNumber = 8193,
    .inPorts = &kIn193, .outPorts = &kOut193, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Impulse oscillator."};

// 194 "Impulse FM"
constexpr InPortTable kIn194{3, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
}};
// Modulation on link 0 and amplitude on link 1, as in Saw FM. The sine and pulse types number
// these two differently.
constexpr OutPortTable kOut194{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Adds a link to the plain impulse and no cell. The frequency decides how many impulses come in a
// second: at 100 Hz they are 10 ms apart.
constexpr ModuleTypeDescriptor kType194{
    .name = "Impulse FM", .typeFlag = 1, .helpNumber = 8194,
    .inPorts = &kIn194, .outPorts = &kOut194, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Impulse oscillator with frequency modulation."};

// 195 "Impulse Sync"
constexpr InPortTable kIn195{5, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("Snc", "Sync", kPolyAudio, 2, kGateRange, "Sync: restarts the period"),
    In("Ph", "SncPhase", kPolyAudio, 3, kUnitRange, "Phase set on sync"),
}};
// The link order is that of Saw Sync, with sync on 2 and the phase on 3.
constexpr OutPortTable kOut195{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Four links and four cells. As with the sine, the synced form has one cell more than the
// modulated one.
constexpr ModuleTypeDescriptor kType195{
    .name = "Impulse Sync", .typeFlag = 1, .helpNumber = 8195,
    .inPorts = &kIn195, .outPorts = &kOut195, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Impulse oscillator with frequency modulation and sync."};

// 196 "4-Step"
constexpr InPortTable kIn196{6, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("S1", "Step 1", kPolyAudio, 1, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyAudio, 2, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyAudio, 3, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyAudio, 4, kSignalRange, "Step 4"),
}};
// The four levels are audio on links 1 to 4, after the amplitude on link 0: step n is link n. Each
// step lasts a quarter of the period.
constexpr OutPortTable kOut196{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// The cells stay at three for all the step types, whatever the number of steps, since the levels
// are read from links and need not be stored. Links are the number of steps plus one, here 5.
constexpr ModuleTypeDescriptor kType196{
    .name = "4-Step", .typeFlag = 1, .helpNumber = 8196,
    .inPorts = &kIn196, .outPorts = &kOut196, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 5, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Oscillator stepping through four levels."};

// 197 "4-Ramp"
constexpr InPortTable kIn197{6, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("S1", "Step 1", kPolyEvent, routines::kOscillatorRampStep1Of4, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyEvent, routines::kOscillatorRampStep2, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyEvent, routines::kOscillatorRampStep3, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyEvent, routines::kOscillatorRampStep4Of4, kSignalRange, "Step 4"),
}};
// The levels are events here, not audio. The first and the last step have routines that name the
// number of steps, while those between are shared by all ramp types, because the first and last
// ones meet where the period starts again.
constexpr OutPortTable kOut197{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// One link for the amplitude, as the levels come by events. The cells grow with the steps: 16 for
// 4 steps, 17 for 5, 18 for 6 and 20 for 8, which is the number of steps plus 12.
constexpr ModuleTypeDescriptor kType197{
    .name = "4-Ramp", .typeFlag = 1, .helpNumber = 8197,
    .inPorts = &kIn197, .outPorts = &kOut197, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 16,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Oscillator ramping through four levels."};

// 198 "5-Step"
constexpr InPortTable kIn198{7, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("S1", "Step 1", kPolyAudio, 1, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyAudio, 2, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyAudio, 3, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyAudio, 4, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyAudio, 5, kSignalRange, "Step 5"),
}};
// One more level than 4-Step, on link 5. The rule that step n uses link n still holds, so no
// earlier entry had to change its number.
constexpr OutPortTable kOut198{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Six links: one for the amplitude and five for the levels. With five equal steps each level lasts
// a fifth of the period.
constexpr ModuleTypeDescriptor kType198{
    .name = "5-Step", .typeFlag = 1, .helpNumber = 8198,
    .inPorts = &kIn198, .outPorts = &kOut198, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 6, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Oscillator stepping through five levels."};

// 199 "5-Ramp"
constexpr InPortTable kIn199{7, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("S1", "Step 1", kPolyEvent, routines::kOscillatorRampStep1Of5, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyEvent, routines::kOscillatorRampStep2, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyEvent, routines::kOscillatorRampStep3, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyEvent, routines::kOscillatorRampStep4, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyEvent, routines::kOscillatorRampStep5Of5, kSignalRange, "Step 5"),
}};
// Step 4 uses the shared routine kOscillatorRampStep4 here, as it is no longer the last one. In
// 4-Ramp the same port has kOscillatorRampStep4Of4. A table copied from there has to change this
// line too.
constexpr OutPortTable kOut199{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// 17 cells by the rule of steps plus 12. The output in cell 2 does not move when steps are added.
constexpr ModuleTypeDescriptor kType199{
    .name = "5-Ramp", .typeFlag = 1, .helpNumber = 8199,
    .inPorts = &kIn199, .outPorts = &kOut199, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 17,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Oscillator ramping through five levels."};

// 200 "6-Step"
constexpr InPortTable kIn200{8, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("S1", "Step 1", kPolyAudio, 1, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyAudio, 2, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyAudio, 3, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyAudio, 4, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyAudio, 5, kSignalRange, "Step 5"),
    In("S6", "Step 6", kPolyAudio, 6, kSignalRange, "Step 6"),
}};
// The levels end at link 6. There is no event input besides the pitch, so each of the other seven
// inputs has a link.
constexpr OutPortTable kOut200{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Seven links and the three cells common to the step types. At 100 Hz a period lasts 10 ms and one
// of the six steps about 1.67 ms.
constexpr ModuleTypeDescriptor kType200{
    .name = "6-Step", .typeFlag = 1, .helpNumber = 8200,
    .inPorts = &kIn200, .outPorts = &kOut200, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 7, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Oscillator stepping through six levels."};

// 201 "6-Ramp"
constexpr InPortTable kIn201{8, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("S1", "Step 1", kPolyEvent, routines::kOscillatorRampStep1Of6, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyEvent, routines::kOscillatorRampStep2, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyEvent, routines::kOscillatorRampStep3, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyEvent, routines::kOscillatorRampStep4, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyEvent, routines::kOscillatorRampStep5, kSignalRange, "Step 5"),
    In("S6", "Step 6", kPolyEvent, routines::kOscillatorRampStep6Of6, kSignalRange, "Step 6"),
}};
// Steps 2 to 5 take the shared routines, and the first and last those for six steps. Using a first
// step made for another length would join the wrong pair of levels.
constexpr OutPortTable kOut201{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// The single link is again the amplitude. Eighteen cells are counted for the six levels and the
// parts that do not depend on them.
constexpr ModuleTypeDescriptor kType201{
    .name = "6-Ramp", .typeFlag = 1, .helpNumber = 8201,
    .inPorts = &kIn201, .outPorts = &kOut201, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 18,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Oscillator ramping through six levels."};

// 202 "8-Step"
constexpr InPortTable kIn202{10, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("S1", "Step 1", kPolyAudio, 1, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyAudio, 2, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyAudio, 3, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyAudio, 4, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyAudio, 5, kSignalRange, "Step 5"),
    In("S6", "Step 6", kPolyAudio, 6, kSignalRange, "Step 6"),
    In("S7", "Step 7", kPolyAudio, 7, kSignalRange, "Step 7"),
    In("S8", "Step 8", kPolyAudio, 8, kSignalRange, "Step 8"),
}};
// The step types go from six to eight; the table has none with seven. Link 8 is the highest one
// used.
constexpr OutPortTable kOut202{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Nine links, one for the amplitude and eight for the levels, are more than any other oscillator
// in this group needs. A ninth level would ask for a tenth link, and inputLinkCount would have to
// follow.
constexpr ModuleTypeDescriptor kType202{
    .name = "8-Step", .typeFlag = 1, .helpNumber = 8202,
    .inPorts = &kIn202, .outPorts = &kOut202, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 9, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Oscillator stepping through eight levels."};

// 203 "8-Ramp"
constexpr InPortTable kIn203{10, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
    In("S1", "Step 1", kPolyEvent, routines::kOscillatorRampStep1Of8, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyEvent, routines::kOscillatorRampStep2, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyEvent, routines::kOscillatorRampStep3, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyEvent, routines::kOscillatorRampStep4, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyEvent, routines::kOscillatorRampStep5, kSignalRange, "Step 5"),
    In("S6", "Step 6", kPolyEvent, routines::kOscillatorRampStep6, kSignalRange, "Step 6"),
    In("S7", "Step 7", kPolyEvent, routines::kOscillatorRampStep7, kSignalRange, "Step 7"),
    In("S8", "Step 8", kPolyEvent, routines::kOscillatorRampStep8Of8, kSignalRange, "Step 8"),
}};
// Steps 6 and 7 use shared routines that no shorter ramp type needs. Just step 1 and step 8 are
// bound to this length.
constexpr OutPortTable kOut203{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// 20 cells, two more than 6-Ramp for two more steps. The counts are written as numbers and not
// derived, so they have to be changed by hand with the table.
constexpr ModuleTypeDescriptor kType203{
    .name = "8-Ramp", .typeFlag = 1, .helpNumber = 8203,
    .inPorts = &kIn203, .outPorts = &kOut203, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 20,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Oscillator ramping through eight levels."};

// 204 "Noise"
constexpr InPortTable kIn204{1, {
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// The output reads cell 0, since there is no pitch and no phase to keep in front of it.
constexpr OutPortTable kOut204{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Noise has no frequency, so the amplitude on link 0 is its one input, and its only cell is the
// output.
constexpr ModuleTypeDescriptor kType204{
    .name = "Noise", .typeFlag = 1, .helpNumber = 8204,
    .inPorts = &kIn204, .outPorts = &kOut204, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "White noise."};

// 205 "Random"
constexpr InPortTable kIn205{2, {
    In("P", "Pitch", kPolyEvent, routines::kPitchHz, kPitchRange, "Pitch"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// Reads cell 3, the last of four, and not cell 2 like the periodic waveforms. The pitch goes
// through kPitchHz although there is no modulation input.
constexpr OutPortTable kOut205{1, {
    Out("Out", kPolyAudio, 3, "Output"),
}};
// The pitch sets how often a new random value is taken. Twelve semitones more double the number of
// steps in a second.
constexpr ModuleTypeDescriptor kType205{
    .name = "Random", .typeFlag = 1, .helpNumber = 8205,
    .inPorts = &kIn205, .outPorts = &kOut205, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Random steps at the rate of the pitch."};

// 206 "Geiger"
constexpr InPortTable kIn206{2, {
    In("P", "P", kPolyEvent, routines::kOscillatorGeigerRate, kPitchRange, "Average rate as a pitch"),
    In("Rnd", "Random", kPolyEvent, routines::kOscillatorGeigerRandom, kUnitRange, "Randomness: 0 random, 1 regular"),
}};
// The click is audio on cell 1, while the event output has cell 0. They are listed the other way
// round, so the first port is the signal and the second the event.
constexpr OutPortTable kOut206{2, {
    Out("Clk", kPolyAudio, 1, "Click"),
    Out("Out", kPolyEvent, 0, "Output"),
}};
// eventOutputCount counts the event output alone and is 1. Both inputs are events with routines,
// so there are no links; the five cells leave three without a port.
constexpr ModuleTypeDescriptor kType206{
    .name = "Geiger", .typeFlag = 1, .helpNumber = 8206,
    .inPorts = &kIn206, .outPorts = &kOut206, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 5,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Random clicks at an average rate."};

// 207 "Ramp Osc"
constexpr InPortTable kIn207{4, {
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("Snc", "Sync", kPolyAudio, 2, kGateRange, "Sync: restarts the period"),
    In("Ph", "SncPhase", kPolyAudio, 3, kUnitRange, "Phase set on sync"),
}};
// The output reads cell 0. With the frequency on link 0 and no pitch event, this type does not use
// the cell layout of the other oscillators.
constexpr OutPortTable kOut207{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// The frequency input is the whole frequency here, as no pitch is there to add it to. Four audio
// inputs give four links, and no routine is involved.
constexpr ModuleTypeDescriptor kType207{
    .name = "Ramp Osc", .typeFlag = 1, .helpNumber = 8207,
    .inPorts = &kIn207, .outPorts = &kOut207, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Ramp oscillator with sync."};

// 208 "Audio Table"
constexpr InPortTable kIn208{10, {
    In("RX", "ReadX", kPolyAudio, 0, kUnitRange, "Read position"),
    In("RY", "ReadY", kPolyAudio, 1, kUnitRange, "Read row"),
    In("WX", "WriteX", kPolyAudio, 2, kUnitRange, "Write position"),
    In("WY", "WriteY", kPolyAudio, 3, kUnitRange, "Write row"),
    In("In", "Input", kPolyAudio, 4, kSignalRange, "Input"),
    In("W", "Write", kPolyAudio, 5, kGateRange, "Writes the input into the table"),
    In("XO", "XOffset", kPolyEvent, routines::kTableXOffset, kValueRange, "Offset of the display in X"),
    In("XR", "XRange", kPolyEvent, routines::kTableXRange, kValueRange, "Range of the display in X"),
    In("YO", "YOffset", kPolyEvent, routines::kTableYOffset, kValueRange, "Offset of the display in Y"),
    In("YR", "YRange", kPolyEvent, routines::kTableYRange, kValueRange, "Range of the display in Y"),
}};
// The two display outputs are mono events on cells 0 and 1, and the table's audio output follows
// on cell 2. The size shown is one for the whole module, the value read is one for each voice.
constexpr OutPortTable kOut208{3, {
    Out("Out", kPolyAudio, 2, "Output"),
    Out("DX", kMonoEvent, 0, "Displayed X range"),
    Out("DY", kMonoEvent, 1, "Displayed Y range"),
}};
// Six of the ten inputs are audio and use links 0 to 5; the four display inputs are events that
// Event Table handles with the same routines. The counts of links, event outputs and cells are all
// larger than the ports need, and equal to those of Event Table.
constexpr ModuleTypeDescriptor kType208{
    .name = "Audio Table", .typeFlag = 1, .helpNumber = 8208,
    .inPorts = &kIn208, .outPorts = &kOut208, .panelControlKind = kPanelAudioTable,
    .eventOutputCount = 15, .inputLinkCount = 10, .valueCellCount = 20,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A table of audio values that can be read and written."};

// 220 "Sampler"
constexpr InPortTable kIn220{3, {
    In("P", "Pitch", kPolyEvent, 129, kPitchRange, "Pitch"),
    In("Trig", "Trigger", kPolyEvent, 130, kGateRange, "Trigger"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// The outputs of the sample players begin at cell 16, and the low cells hold their event outputs
// where they have any. This type has none.
constexpr OutPortTable kOut220{1, {
    Out("Out", kPolyAudio, 16, "Output"),
}};
// The trigger has the routine 130, where Sampler FM uses 131; the pitch routine 129 is common to
// both and to the loop player. 39 cells are counted, with cell 16 as the only one at a port.
constexpr ModuleTypeDescriptor kType220{
    .name = "Sampler", .typeFlag = 1, .helpNumber = 8220,
    .inPorts = &kIn220, .outPorts = &kOut220, .panelControlKind = kPanelSamplePlayer,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 39,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Plays a sample."};

// 221 "Sampler FM"
constexpr InPortTable kIn221{5, {
    In("P", "Pitch", kPolyEvent, 129, kPitchRange, "Pitch"),
    In("F", "Freq", kPolyAudio, 1, kFreqRange, "Frequency modulation in Hz"),
    In("St", "Start", kPolyAudio, 2, kUnitRange, "Start position in the sample"),
    In("Trig", "Trigger", kPolyEvent, 131, kGateRange, "Trigger"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// The length is an event on cell 0 and the signal stays on cell 16. The two are far apart, so the
// first port must not be taken for the first cell.
constexpr OutPortTable kOut221{2, {
    Out("Out", kPolyAudio, 16, "Output"),
    Out("Lng", kPolyEvent, 0, "Length of the sample"),
}};
// Types 221 to 224 and 226 share a numbering of links: 0 amplitude, 2 start, 3 selection, 4 loop
// start and 5 loop length, as far as a type has them. Here 0 to 2 are in use, with the modulation
// on 1.
constexpr ModuleTypeDescriptor kType221{
    .name = "Sampler FM", .typeFlag = 1, .helpNumber = 8221,
    .inPorts = &kIn221, .outPorts = &kOut221, .panelControlKind = kPanelSamplePlayer,
    .eventOutputCount = 1, .inputLinkCount = 3, .valueCellCount = 39,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Plays a sample with frequency modulation and start position."};

// 222 "Sampler Loop"
constexpr InPortTable kIn222{8, {
    In("G", "Gate", kPolyEvent, 132, kGateRange, "Gate"),
    In("P", "Pitch", kPolyEvent, 129, kPitchRange, "Pitch"),
    In("Sel", "Select", kPolyAudio, 3, kIndexRange, "Selection"),
    In("F", "Freq", kPolyAudio, 1, kFreqRange, "Frequency modulation in Hz"),
    In("St", "Start", kPolyAudio, 2, kUnitRange, "Start position in the sample"),
    In("LS", "LoopStrt", kPolyAudio, 4, kUnitRange, "Loop start"),
    In("LL", "LoopLen", kPolyAudio, 5, kUnitRange, "Loop length"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// Stereo takes cells 16 and 17, so the left side stays where the mono players have their output.
constexpr OutPortTable kOut222{3, {
    Out("L", kPolyAudio, 16, "Left output"),
    Out("R", kPolyAudio, 17, "Right output"),
    Out("Lng", kPolyEvent, 0, "Length of the sample"),
}};
// Six links for the six audio inputs, numbered 0 to 5 but listed in another order. The gate
// replaces the trigger of the simpler players, since a loop has to know when the key is released.
constexpr ModuleTypeDescriptor kType222{
    .name = "Sampler Loop", .typeFlag = 1, .helpNumber = 8222,
    .inPorts = &kIn222, .outPorts = &kOut222, .panelControlKind = kPanelSamplePlayer,
    .eventOutputCount = 1, .inputLinkCount = 6, .valueCellCount = 44,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Plays a sample with a loop."};

// 223 "Resynth"
constexpr InPortTable kIn223{12, {
    In("G", "Gate", kPolyEvent, 133, kGateRange, "Gate"),
    In("P", "Pitch", kPolyAudio, 6, kPitchRange, "Pitch"),
    In("Sel", "Select", kPolyAudio, 3, kIndexRange, "Selection"),
    In("St", "Start", kPolyAudio, 2, kUnitRange, "Start position in the sample"),
    In("LS", "LoopStrt", kPolyAudio, 4, kUnitRange, "Loop start"),
    In("LL", "LoopLen", kPolyAudio, 5, kUnitRange, "Loop length"),
    In("Sp", "Speed", kPolyAudio, 7, kSpeedRange, "Playback speed"),
    In("Gr", "Grainy", kPolyAudio, 8, kUnitRange, "Grain density"),
    In("SO", "SmpOff", kPolyAudio, 9, kUnitRange, "Sample offset"),
    In("Sm", "Smooth", kPolyAudio, 10, kUnitRange, "Smoothing between grains"),
    In("Pan", "Pan", kPolyAudio, 11, kPanRange, "Pan position"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// Two event outputs on cells 0 and 1, length and position. The audio outputs are the same cells as
// in Sampler Loop.
constexpr OutPortTable kOut223{4, {
    Out("L", kPolyAudio, 16, "Left output"),
    Out("R", kPolyAudio, 17, "Right output"),
    Out("Lng", kPolyEvent, 0, "Length of the sample"),
    Out("Pos", kPolyEvent, 1, "Position"),
}};
// The pitch is audio on link 6 here and no longer an event. Link 1, the modulation of the simpler
// players, has no port, so eleven audio inputs need a count of 12: the count follows the highest
// link, 11, and not the number of inputs.
constexpr ModuleTypeDescriptor kType223{
    .name = "Resynth", .typeFlag = 1, .helpNumber = 8223,
    .inPorts = &kIn223, .outPorts = &kOut223, .panelControlKind = kPanelSamplePlayer,
    .eventOutputCount = 2, .inputLinkCount = 12, .valueCellCount = 104,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Resynthesises a sample from grains."};

// 224 "Pitch Former"
constexpr InPortTable kIn224{12, {
    In("G", "Gate", kPolyEvent, 134, kGateRange, "Gate"),
    In("P", "Pitch", kPolyAudio, 6, kPitchRange, "Pitch"),
    In("Sel", "Select", kPolyAudio, 3, kIndexRange, "Selection"),
    In("St", "Start", kPolyAudio, 2, kUnitRange, "Start position in the sample"),
    In("LS", "LoopStrt", kPolyAudio, 4, kUnitRange, "Loop start"),
    In("LL", "LoopLen", kPolyAudio, 5, kUnitRange, "Loop length"),
    In("Sp", "Speed", kPolyAudio, 7, kSpeedRange, "Playback speed"),
    In("FS", "Formants", kPolyAudio, 12, kPitchRange, "Shift of the formants as a pitch"),
    In("SO", "SmpOff", kPolyAudio, 9, kUnitRange, "Sample offset"),
    In("Sm", "Smooth", kPolyAudio, 10, kUnitRange, "Smoothing between grains"),
    In("Pan", "Pan", kPolyAudio, 11, kPanRange, "Pan position"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// The four outputs equal those of Resynth, entry for entry, and a switch between both types keeps
// each output connected to the same meaning.
constexpr OutPortTable kOut224{4, {
    Out("L", kPolyAudio, 16, "Left output"),
    Out("R", kPolyAudio, 17, "Right output"),
    Out("Lng", kPolyEvent, 0, "Length of the sample"),
    Out("Pos", kPolyEvent, 1, "Position"),
}};
// The formants are on link 12, behind the links of Resynth, and take the place of the grain input
// on link 8. The highest link is 12, so inputLinkCount has to be 13 although there are eleven
// audio inputs.
constexpr ModuleTypeDescriptor kType224{
    .name = "Pitch Former", .typeFlag = 1, .helpNumber = 8224,
    .inPorts = &kIn224, .outPorts = &kOut224, .panelControlKind = kPanelSamplePlayer,
    .eventOutputCount = 2, .inputLinkCount = 13, .valueCellCount = 104,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Resynthesises a sample with shifted formants."};

// 225 "Rovaz Ezazo"
constexpr InPortTable kIn225{17, {
    In("Trig", "Trigger", kPolyEvent, 148, kGateRange, "Trigger"),
    In("P", "Pitch", kPolyAudio, 0, kPitchRange, "Pitch"),
    In("D/F", "Direction/Frequency", kPolyAudio, 1, kSignalRange, "Playing direction or grain frequency"),
    In("PJ", "PitchJitter", kPolyAudio, 2, kUnitRange, "Random deviation of the grain pitch"),
    In("PS", "PitchSlide", kPolyAudio, 3, kSignalRange, "Pitch slide within a grain"),
    In("Sel", "Select", kPolyAudio, 4, kIndexRange, "Selection"),
    In("Pos", "Position", kPolyAudio, 5, kUnitRange, "Position"),
    In("PsJ", "PosJitter", kPolyAudio, 6, kUnitRange, "Random deviation of the grain position"),
    In("Len", "GrainLen", kPolyAudio, 9, kTimeRange, "Grain length"),
    In("LnJ", "LenJitter", kPolyAudio, 10, kUnitRange, "Random deviation of the grain length"),
    In("Att", "Attack", kPolyAudio, 11, kTimeRange, "Attack time"),
    In("Dec", "Decay", kPolyAudio, 12, kTimeRange, "Decay time"),
    In("Dist", "Distance", kPolyAudio, 7, kTimeRange, "Distance between grains"),
    In("DisJ", "DistJitter", kPolyAudio, 8, kUnitRange, "Random deviation of the grain distance"),
    In("Pan", "Pan", kPolyAudio, 13, kPanRange, "Pan position"),
    In("PnJ", "PanJitter", kPolyAudio, 14, kUnitRange, "Random deviation of the grain pan"),
    In("A", "Amplitude", kPolyAudio, 15, kAmplRange, "Amplitude"),
}};
// The length keeps cell 0, and the grain trigger uses cell 1, where Resynth has its position. Left
// and right stay on 16 and 17.
constexpr OutPortTable kOut225{4, {
    Out("L", kPolyAudio, 16, "Left output"),
    Out("R", kPolyAudio, 17, "Right output"),
    Out("Lng", kPolyEvent, 0, "Length of the sample"),
    Out("GTr", kPolyEvent, 1, "Trigger of each grain"),
}};
// Has a link order of its own: pitch is 0 and amplitude 15, the reverse end of the other players.
// Sixteen audio inputs fill links 0 to 15 without a gap, and the trigger is an event. The large
// cell count belongs to each grain's data, as many grains sound at once.
constexpr ModuleTypeDescriptor kType225{
    .name = "Rovaz Ezazo", .typeFlag = 1, .helpNumber = 8225,
    .inPorts = &kIn225, .outPorts = &kOut225, .panelControlKind = kPanelSamplePlayer,
    .eventOutputCount = 2, .inputLinkCount = 16, .valueCellCount = 8882,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Granular player of a sample."};

// 226 "Vizu Reze"
constexpr InPortTable kIn226{11, {
    In("C", "Clock", kPolyEvent, 135, kGateRange, "Clock"),
    In("Rst", "Reset", kPolyEvent, 136, kGateRange, "Reset"),
    In("P", "Pitch", kPolyAudio, 6, kPitchRange, "Pitch"),
    In("Sel", "Select", kPolyAudio, 3, kIndexRange, "Selection"),
    In("St", "Start", kPolyAudio, 2, kUnitRange, "Start position in the sample"),
    In("LS", "LoopStrt", kPolyAudio, 4, kUnitRange, "Loop start"),
    In("LL", "LoopLen", kPolyAudio, 5, kUnitRange, "Loop length"),
    In("SO", "SmpOff", kPolyAudio, 9, kUnitRange, "Sample offset"),
    In("Sm", "Smooth", kPolyAudio, 10, kUnitRange, "Smoothing between grains"),
    In("Pan", "Pan", kPolyAudio, 11, kPanRange, "Pan position"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// Four event outputs on cells 0 to 3 describe the sample and its slices. They come after the two
// audio ports in the list, but before them in the cells.
constexpr OutPortTable kOut226{6, {
    Out("L", kPolyAudio, 16, "Left output"),
    Out("R", kPolyAudio, 17, "Right output"),
    Out("Len", kPolyEvent, 0, "Length of the sample"),
    Out("L16", kPolyEvent, 1, "Slice length"),
    Out("P16", kPolyEvent, 2, "Slice position"),
    Out("Ct16", kPolyEvent, 3, "Slice count"),
}};
// Clock and reset are events with the ids 135 and 136, so a slice starts at a clock and not by
// itself. The audio inputs keep the shared link numbers; 1, 7 and 8 have no port, and the highest
// link, 11, gives the count of 12.
constexpr ModuleTypeDescriptor kType226{
    .name = "Vizu Reze", .typeFlag = 1, .helpNumber = 8226,
    .inPorts = &kIn226, .outPorts = &kOut226, .panelControlKind = kPanelSamplePlayer,
    .eventOutputCount = 4, .inputLinkCount = 12, .valueCellCount = 112,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Plays a sample in slices at a clock."};

// 227 "Lookup"
constexpr InPortTable kIn227{2, {
    In("Pos", "Position", kPolyAudio, 1, kUnitRange, "Position"),
    In("A", "Ampl", kPolyAudio, 0, kAmplRange, "Amplitude"),
}};
// The outputs are those of Sampler Loop, with left and right on 16 and 17 and the length on cell
// 0.
constexpr OutPortTable kOut227{3, {
    Out("L", kPolyAudio, 16, "Left output"),
    Out("R", kPolyAudio, 17, "Right output"),
    Out("Lng", kPolyEvent, 0, "Length of the sample"),
}};
// No pitch, gate or trigger: the position on link 1 decides what is heard, and a signal from 0 to
// 1 plays through the sample. A position of 0.5 reads the middle. Both inputs are audio, so no
// routine is called.
constexpr ModuleTypeDescriptor kType227{
    .name = "Lookup", .typeFlag = 1, .helpNumber = 8227,
    .inPorts = &kIn227, .outPorts = &kOut227, .panelControlKind = kPanelSamplePlayer,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 24,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Reads a sample at a position."};

// 240 "Sync Pls."
constexpr OutPortTable kOut240{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// One pulse source for the whole ensemble, thus mono with a single cell. The old code 21 of class
// 1 leads to this type in the tests.
constexpr ModuleTypeDescriptor kType240{
    .name = "Sync Pls.", .typeFlag = 1, .helpNumber = 8240,
    .inPorts = &kNoInPorts, .outPorts = &kOut240, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sync pulse of the transport."};

// 241 "Clock Osc"
constexpr InPortTable kIn241{4, {
    In("F", "Freq", kPolyEvent, routines::kClockOscFreq, kFreqRange, "Frequency modulation in Hz"),
    In("W", "P-Width", kPolyAudio, 0, kHalfRange, "Pulse width"),
    In("Snc", "Sync", kPolyEvent, routines::kClockOscSync, kGateRange, "Sync: restarts the period"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
}};
// The output is an event although two of the inputs are audio. Width and amplitude are read when
// an edge is sent, so a change between two edges shows at the next one.
constexpr OutPortTable kOut241{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Frequency and sync are events with routines, width and amplitude use links 0 and 1. With a width
// of 0.5 the output is on for half of each period.
constexpr ModuleTypeDescriptor kType241{
    .name = "Clock Osc", .typeFlag = 1, .helpNumber = 8241,
    .inPorts = &kIn241, .outPorts = &kOut241, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Clock oscillator with sync."};

// 242 "Sequencer"
constexpr InPortTable kIn242{9, {
    In("C", "Clock", kPolyAudio, 0, kGateRange, "Clock"),
    In("Rst", "Reset", kPolyAudio, 1, kGateRange, "Reset"),
    In("GA", "Gate", kPolyAudio, 2, kGateRange, "Gate"),
    In("S1", "Step 1", kPolyAudio, 3, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyAudio, 4, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyAudio, 5, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyAudio, 6, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyAudio, 7, kSignalRange, "Step 5"),
    In("S6", "Step 6", kPolyAudio, 8, kSignalRange, "Step 6"),
}};
// Value, gate and step number are separate events on cells 0 to 2. The step number lets a display
// or another sequencer follow this one.
constexpr OutPortTable kOut242{3, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("G", kPolyEvent, 1, "Gate"),
    Out("Stp", kPolyEvent, 2, "Number of the current step"),
}};
// Clock, reset and gate are audio links 0 to 2, and step n is link n + 2, so step 6 is link 8 and
// the count is 9. The sequencers with more steps follow the same rule.
constexpr ModuleTypeDescriptor kType242{
    .name = "Sequencer", .typeFlag = 1, .helpNumber = 8242,
    .inPorts = &kIn242, .outPorts = &kOut242, .panelControlKind = kPanelNone,
    .eventOutputCount = 3, .inputLinkCount = 9, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Step sequencer with six steps."};

// 243 "Sequencer"
constexpr InPortTable kIn243{11, {
    In("C", "Clock", kPolyAudio, 0, kGateRange, "Clock"),
    In("Rst", "Reset", kPolyAudio, 1, kGateRange, "Reset"),
    In("GA", "Gate", kPolyAudio, 2, kGateRange, "Gate"),
    In("S1", "Step 1", kPolyAudio, 3, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyAudio, 4, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyAudio, 5, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyAudio, 6, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyAudio, 7, kSignalRange, "Step 5"),
    In("S6", "Step 6", kPolyAudio, 8, kSignalRange, "Step 6"),
    In("S7", "Step 7", kPolyAudio, 9, kSignalRange, "Step 7"),
    In("S8", "Step 8", kPolyAudio, 10, kSignalRange, "Step 8"),
}};
// Output table equal to that of the six-step form. The number of steps shows at the inputs alone.
constexpr OutPortTable kOut243{3, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("G", kPolyEvent, 1, "Gate"),
    Out("Stp", kPolyEvent, 2, "Number of the current step"),
}};
// Step 8 sits on link 10, which makes 11 links. The six cells are the same as with six steps,
// because the step values stay at the inputs and are not copied.
constexpr ModuleTypeDescriptor kType243{
    .name = "Sequencer", .typeFlag = 1, .helpNumber = 8243,
    .inPorts = &kIn243, .outPorts = &kOut243, .panelControlKind = kPanelNone,
    .eventOutputCount = 3, .inputLinkCount = 11, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Step sequencer with eight steps."};

// 244 "Sequencer"
constexpr InPortTable kIn244{15, {
    In("C", "Clock", kPolyAudio, 0, kGateRange, "Clock"),
    In("Rst", "Reset", kPolyAudio, 1, kGateRange, "Reset"),
    In("GA", "Gate", kPolyAudio, 2, kGateRange, "Gate"),
    In("S1", "Step 1", kPolyAudio, 3, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyAudio, 4, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyAudio, 5, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyAudio, 6, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyAudio, 7, kSignalRange, "Step 5"),
    In("S6", "Step 6", kPolyAudio, 8, kSignalRange, "Step 6"),
    In("S7", "Step 7", kPolyAudio, 9, kSignalRange, "Step 7"),
    In("S8", "Step 8", kPolyAudio, 10, kSignalRange, "Step 8"),
    In("S9", "Step 9", kPolyAudio, 11, kSignalRange, "Step 9"),
    In("S10", "Step 10", kPolyAudio, 12, kSignalRange, "Step 10"),
    In("S11", "Step 11", kPolyAudio, 13, kSignalRange, "Step 11"),
    In("S12", "Step 12", kPolyAudio, 14, kSignalRange, "Step 12"),
}};
// The three outputs keep cells 0 to 2 in each of the four sequencers, so a patch can move to a
// longer one without a change at its outputs.
constexpr OutPortTable kOut244{3, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("G", kPolyEvent, 1, "Gate"),
    Out("Stp", kPolyEvent, 2, "Number of the current step"),
}};
// 3 + 12 inputs, all audio, give 15 links. The cell count remains 6.
constexpr ModuleTypeDescriptor kType244{
    .name = "Sequencer", .typeFlag = 1, .helpNumber = 8244,
    .inPorts = &kIn244, .outPorts = &kOut244, .panelControlKind = kPanelNone,
    .eventOutputCount = 3, .inputLinkCount = 15, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Step sequencer with twelve steps."};

// 245 "Sequencer"
constexpr InPortTable kIn245{19, {
    In("C", "Clock", kPolyAudio, 0, kGateRange, "Clock"),
    In("Rst", "Reset", kPolyAudio, 1, kGateRange, "Reset"),
    In("GA", "Gate", kPolyAudio, 2, kGateRange, "Gate"),
    In("S1", "Step 1", kPolyAudio, 3, kSignalRange, "Step 1"),
    In("S2", "Step 2", kPolyAudio, 4, kSignalRange, "Step 2"),
    In("S3", "Step 3", kPolyAudio, 5, kSignalRange, "Step 3"),
    In("S4", "Step 4", kPolyAudio, 6, kSignalRange, "Step 4"),
    In("S5", "Step 5", kPolyAudio, 7, kSignalRange, "Step 5"),
    In("S6", "Step 6", kPolyAudio, 8, kSignalRange, "Step 6"),
    In("S7", "Step 7", kPolyAudio, 9, kSignalRange, "Step 7"),
    In("S8", "Step 8", kPolyAudio, 10, kSignalRange, "Step 8"),
    In("S9", "Step 9", kPolyAudio, 11, kSignalRange, "Step 9"),
    In("S10", "Step 10", kPolyAudio, 12, kSignalRange, "Step 10"),
    In("S11", "Step 11", kPolyAudio, 13, kSignalRange, "Step 11"),
    In("S12", "Step 12", kPolyAudio, 14, kSignalRange, "Step 12"),
    In("S13", "Step 13", kPolyAudio, 15, kSignalRange, "Step 13"),
    In("S14", "Step 14", kPolyAudio, 16, kSignalRange, "Step 14"),
    In("S15", "Step 15", kPolyAudio, 17, kSignalRange, "Step 15"),
    In("S16", "Step 16", kPolyAudio, 18, kSignalRange, "Step 16"),
}};
// The step output can give sixteen different numbers here. Its port entry has no range, as ranges
// belong to inputs.
constexpr OutPortTable kOut245{3, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("G", kPolyEvent, 1, "Gate"),
    Out("Stp", kPolyEvent, 2, "Number of the current step"),
}};
// The largest input table of the catalogue, with 19 entries. The fixed array of InPortTable has to
// hold at least this many, so a sequencer with more steps may need a larger kMaxPortTableEntries.
constexpr ModuleTypeDescriptor kType245{
    .name = "Sequencer", .typeFlag = 1, .helpNumber = 8245,
    .inPorts = &kIn245, .outPorts = &kOut245, .panelControlKind = kPanelNone,
    .eventOutputCount = 3, .inputLinkCount = 19, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Step sequencer with sixteen steps."};

// 246 "Multiplex 16"
constexpr InPortTable kIn246{18, {
    In("Pos", "Position", kPolyEvent, 144, kIndexRange, "Step position"),
    In("Len", "Length", kPolyAudio, 0, kCountRange, "Number of steps"),
    In("0", "0", kPolyAudio, 1, kSignalRange, "Value of step 0"),
    In("1", "1", kPolyAudio, 2, kSignalRange, "Value of step 1"),
    In("2", "2", kPolyAudio, 3, kSignalRange, "Value of step 2"),
    In("3", "3", kPolyAudio, 4, kSignalRange, "Value of step 3"),
    In("4", "4", kPolyAudio, 5, kSignalRange, "Value of step 4"),
    In("5", "5", kPolyAudio, 6, kSignalRange, "Value of step 5"),
    In("6", "6", kPolyAudio, 7, kSignalRange, "Value of step 6"),
    In("7", "7", kPolyAudio, 8, kSignalRange, "Value of step 7"),
    In("8", "8", kPolyAudio, 9, kSignalRange, "Value of step 8"),
    In("9", "9", kPolyAudio, 10, kSignalRange, "Value of step 9"),
    In("10", "10", kPolyAudio, 11, kSignalRange, "Value of step 10"),
    In("11", "11", kPolyAudio, 12, kSignalRange, "Value of step 11"),
    In("12", "12", kPolyAudio, 13, kSignalRange, "Value of step 12"),
    In("13", "13", kPolyAudio, 14, kSignalRange, "Value of step 13"),
    In("14", "14", kPolyAudio, 15, kSignalRange, "Value of step 14"),
    In("15", "15", kPolyAudio, 16, kSignalRange, "Value of step 15"),
}};
// The value is listed last and has the highest cell, 2, whereas the sequencers above put it first.
// Bar is an event of its own, so the start of a bar need not be derived from the step.
constexpr OutPortTable kOut246{3, {
    Out("Stp", kPolyEvent, 0, "Number of the current step"),
    Out("Bar", kPolyEvent, 1, "Start of each bar"),
    Out("Out", kPolyEvent, 2, "Output"),
}};
// The step is set from outside by an event at Pos, not counted by a clock. Length is link 0 and
// the value of step n is link n + 1, so step 15 uses link 16 and 17 links are needed. Steps are
// counted from 0, in contrast to the sequencers.
constexpr ModuleTypeDescriptor kType246{
    .name = "Multiplex 16", .typeFlag = 1, .helpNumber = 8246,
    .inPorts = &kIn246, .outPorts = &kOut246, .panelControlKind = kPanelNone,
    .eventOutputCount = 3, .inputLinkCount = 17, .valueCellCount = 10,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sequencer that steps through sixteen values."};

// 260 "LFO"
constexpr InPortTable kIn260{5, {
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("W", "Width", kPolyAudio, 2, kHalfRange, "Pulse width"),
    In("Snc", "Sync", kPolyAudio, 3, kGateRange, "Sync: restarts the period"),
    In("Ph", "SncPhase", kPolyAudio, 4, kUnitRange, "Phase set on sync"),
}};
// Three waveforms of one phase, each on its own cell. The width concerns the pulse, whose default
// of 0.5 makes it symmetric.
constexpr OutPortTable kOut260{3, {
    Out("Sin", kPolyEvent, 0, "Sine output"),
    Out("Tri", kPolyEvent, 1, "Triangle output"),
    Out("Pls", kPolyEvent, 2, "Pulse output"),
}};
// Its outputs are events, which is what separates it from the audio oscillators: they change at a
// control rate and can drive event inputs. All five inputs are audio and use the links in order.
constexpr ModuleTypeDescriptor kType260{
    .name = "LFO", .typeFlag = 1, .helpNumber = 8260,
    .inPorts = &kIn260, .outPorts = &kOut260, .panelControlKind = kPanelNone,
    .eventOutputCount = 3, .inputLinkCount = 5, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Low-frequency oscillator with sine, triangle and pulse outputs."};

// 261 "Slow Random"
constexpr InPortTable kIn261{2, {
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
}};
// A single event output on cell 0. The type name Random of the audio family is a different module
// with a pitch input.
constexpr OutPortTable kOut261{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// The frequency is given directly on link 0 and no pitch is used. A low frequency of 0.5 Hz sets a
// new target about each two seconds.
constexpr ModuleTypeDescriptor kType261{
    .name = "Slow Random", .typeFlag = 1, .helpNumber = 8261,
    .inPorts = &kIn261, .outPorts = &kOut261, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Slowly changing random values."};

// 262 "H - Env"
constexpr InPortTable kIn262{3, {
    In("Trig", "Trigger", kPolyAudio, 0, kGateRange, "Trigger"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("H", "Hold", kPolyEvent, routines::kEnvelopeHold, kTimeRange, "Hold time"),
}};
// The one envelope of the group from 262 to 276 whose output is an event. A hold envelope just
// switches between two levels, so there is no curve that would need a signal.
constexpr OutPortTable kOut262{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Trigger and amplitude are audio on links 0 and 1, and the hold time is an event. With a hold of
// 10 ms the output stays up for that time after the trigger, however short the trigger was.
constexpr ModuleTypeDescriptor kType262{
    .name = "H - Env", .typeFlag = 1, .helpNumber = 8262,
    .inPorts = &kIn262, .outPorts = &kOut262, .panelControlKind = kPanelGraph,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Hold envelope."};

// 263 "HR - Env"
constexpr InPortTable kIn263{4, {
    In("Trig", "Trigger", kPolyAudio, 0, kGateRange, "Trigger"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("H", "Hold", kPolyEvent, routines::kEnvelopeHold, kTimeRange, "Hold time"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeRelease, kTimeRange, "Release time"),
}};
// The output is audio from here on, as a release is a curve and not a step. It reads cell 0.
constexpr OutPortTable kOut263{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// One cell more than the plain hold envelope for the release. The hold routine is the same one, so
// both types keep the hold time in the same way.
constexpr ModuleTypeDescriptor kType263{
    .name = "HR - Env", .typeFlag = 1, .helpNumber = 8263,
    .inPorts = &kIn263, .outPorts = &kOut263, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 7,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Hold and release envelope."};

// 264 "D - Env"
constexpr InPortTable kIn264{3, {
    In("Trig", "Trigger", kPolyAudio, 0, kGateRange, "Trigger"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("D", "Decay", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Decay time"),
}};
// The trigger is a signal, so it has to be watched for a rise; the decay time is an event and is
// converted when it arrives.
constexpr OutPortTable kOut264{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Four cells are the fewest of the envelopes with a panel graph. There is no gate, so the decay
// runs to its end whether or not the trigger goes down.
constexpr ModuleTypeDescriptor kType264{
    .name = "D - Env", .typeFlag = 1, .helpNumber = 8264,
    .inPorts = &kIn264, .outPorts = &kOut264, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Decay envelope."};

// 265 "DR - Env"
constexpr InPortTable kIn265{3, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeNewGate, kGateRange, "Gate"),
    In("D", "Decay", kPolyEvent, routines::kEnvelopeNewDecay, kTimeRange, "Decay time"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeNewRelease, kTimeRange, "Release time"),
}};
// All three inputs are events, handled by the routines whose names begin with kEnvelopeNew. These
// work on one cell layout and must not be mixed with the kEnvelopeDecay and kEnvelopeRelease of
// other types.
constexpr OutPortTable kOut265{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// No links, since the gate is an event too. 14 cells are counted for this type as for 266, 270,
// 271 and 272, which use the same set of routines.
constexpr ModuleTypeDescriptor kType265{
    .name = "DR - Env", .typeFlag = 1, .helpNumber = 8265,
    .inPorts = &kIn265, .outPorts = &kOut265, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Decay and release envelope."};

// 266 "DSR - Env"
constexpr InPortTable kIn266{4, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeNewGate, kGateRange, "Gate"),
    In("D", "Decay", kPolyEvent, routines::kEnvelopeNewDecay, kTimeRange, "Decay time"),
    In("S", "Sustain", kPolyEvent, routines::kEnvelopeNewSustain, kUnitRange, "Sustain level"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeNewRelease, kTimeRange, "Release time"),
}};
// The sustain is a level from 0 to 1 and not a time, so it has another range than its neighbours D
// and R.
constexpr OutPortTable kOut266{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// The level falls to the sustain and stays there while the gate is on. A sustain of 0 therefore
// lets the sound die away even with the key held, as in the envelope without sustain.
constexpr ModuleTypeDescriptor kType266{
    .name = "DSR - Env", .typeFlag = 1, .helpNumber = 8266,
    .inPorts = &kIn266, .outPorts = &kOut266, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Decay, sustain and release envelope."};

// 267 "DBDR - Env"
constexpr InPortTable kIn267{5, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeGateBreakpoint, kGateRange, "Gate"),
    In("D1", "Decay 1", kPolyEvent, routines::kEnvelopeDecay1, kTimeRange, "First decay time"),
    In("B", "Breakp.", kPolyEvent, routines::kEnvelopeBreakpoint, kHalfRange, "Breakpoint level"),
    In("D2", "Decay 2", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Second decay time"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeRelease, kTimeRange, "Release time"),
}};
// The breakpoint starts at 0.5, halfway down. The first decay leads to this level and the second
// one on from it.
constexpr OutPortTable kOut267{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Uses the breakpoint gate with the older decay and release routines. The second decay has the
// routine of a plain decay, and just the first has one of its own.
constexpr ModuleTypeDescriptor kType267{
    .name = "DBDR - Env", .typeFlag = 1, .helpNumber = 8267,
    .inPorts = &kIn267, .outPorts = &kOut267, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Envelope with two decays around a breakpoint and release."};

// 268 "DBDSR - Env"
constexpr InPortTable kIn268{6, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeGateBreakpoint, kGateRange, "Gate"),
    In("D1", "Decay 1", kPolyEvent, routines::kEnvelopeDecay1, kTimeRange, "First decay time"),
    In("B", "Breakp.", kPolyEvent, routines::kEnvelopeBreakpoint, kHalfRange, "Breakpoint level"),
    In("D2", "Decay 2", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Second decay time"),
    In("S", "Sustain", kPolyEvent, routines::kEnvelopeSustain, kUnitRange, "Sustain level"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeRelease, kTimeRange, "Release time"),
}};
// Adds the sustain to the previous table between second decay and release, in the order in which
// the stages run.
constexpr OutPortTable kOut268{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Still 14 cells, as for the type without a sustain input, so the sustain has its place there in
// both. A gate routine common to both types needs such a common layout.
constexpr ModuleTypeDescriptor kType268{
    .name = "DBDSR - Env", .typeFlag = 1, .helpNumber = 8268,
    .inPorts = &kIn268, .outPorts = &kOut268, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Envelope with two decays around a breakpoint, sustain and release."};

// 269 "AD - Env"
constexpr InPortTable kIn269{4, {
    In("Trig", "Trig", kPolyAudio, 0, kGateRange, "Trigger"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude"),
    In("A", "Attack", kPolyEvent, routines::kEnvelopeAttack, kTimeRange, "Attack time"),
    In("D", "Decay", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Decay time"),
}};
// Two inputs above carry the label A, for amplitude and attack. They can be told apart by the long
// name, the kind and the position, but not by the label.
constexpr OutPortTable kOut269{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Triggered by a signal on link 0 like the other types with an amplitude input. Attack and decay
// are events; eight cells hold the curve and the settings.
constexpr ModuleTypeDescriptor kType269{
    .name = "AD - Env", .typeFlag = 1, .helpNumber = 8269,
    .inPorts = &kIn269, .outPorts = &kOut269, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 8,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Attack and decay envelope."};

// 270 "AR - Env"
constexpr InPortTable kIn270{3, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeNewGate, kGateRange, "Gate"),
    In("A", "Attack", kPolyEvent, routines::kEnvelopeNewAttack, kTimeRange, "Attack time"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeNewRelease, kTimeRange, "Release time"),
}};
// The attack comes from the new set of routines, like the release. AD above uses the other attack
// routine, although the ports look alike.
constexpr OutPortTable kOut270{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// The level rises while the gate is on and falls after it. With an attack of 100 ms and a gate of
// 50 ms the release begins before the top is reached.
constexpr ModuleTypeDescriptor kType270{
    .name = "AR - Env", .typeFlag = 1, .helpNumber = 8270,
    .inPorts = &kIn270, .outPorts = &kOut270, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Attack and release envelope."};

// 271 "ADR - Env"
constexpr InPortTable kIn271{4, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeNewGate, kGateRange, "Gate"),
    In("A", "Attack", kPolyEvent, routines::kEnvelopeNewAttack, kTimeRange, "Attack time"),
    In("D", "Decay", kPolyEvent, routines::kEnvelopeNewDecay, kTimeRange, "Decay time"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeNewRelease, kTimeRange, "Release time"),
}};
// Gate, attack, decay and release, without a sustain level. Each entry is one that AR and DR also
// have, with the same routine.
constexpr OutPortTable kOut271{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// As in DR, there is no port to set a level to stay at. The cell count of 14 is that of the full
// ADSR, so leaving out a port does not change the layout.
constexpr ModuleTypeDescriptor kType271{
    .name = "ADR - Env", .typeFlag = 1, .helpNumber = 8271,
    .inPorts = &kIn271, .outPorts = &kOut271, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Attack, decay and release envelope."};

// 272 "ADSR - Env"
constexpr InPortTable kIn272{5, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeNewGate, kGateRange, "Gate"),
    In("A", "Attack", kPolyEvent, routines::kEnvelopeNewAttack, kTimeRange, "Attack time"),
    In("D", "Decay", kPolyEvent, routines::kEnvelopeNewDecay, kTimeRange, "Decay time"),
    In("S", "Sustain", kPolyEvent, routines::kEnvelopeNewSustain, kUnitRange, "Sustain level"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeNewRelease, kTimeRange, "Release time"),
}};
// The complete set of the new routines: gate, attack, decay, sustain and release. The shorter
// types of this set are this table with entries left out.
constexpr OutPortTable kOut272{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// The cell layout has to serve this longest form of the set, and that is why the shorter ones
// count 14 cells as well. A routine changed for this type changes 265, 266, 270 and 271 too.
constexpr ModuleTypeDescriptor kType272{
    .name = "ADSR - Env", .typeFlag = 1, .helpNumber = 8272,
    .inPorts = &kIn272, .outPorts = &kOut272, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Attack, decay, sustain and release envelope."};

// 273 "ADBDR - Env"
constexpr InPortTable kIn273{6, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeGateBreakpoint, kGateRange, "Gate"),
    In("A", "Attack", kPolyEvent, routines::kEnvelopeAttack, kTimeRange, "Attack time"),
    In("D1", "Decay 1", kPolyEvent, routines::kEnvelopeDecay1, kTimeRange, "First decay time"),
    In("B", "Breakp.", kPolyEvent, routines::kEnvelopeBreakpoint, kHalfRange, "Breakpoint level"),
    In("D2", "Decay 2", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Second decay time"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeRelease, kTimeRange, "Release time"),
}};
// The attack uses the older routine kEnvelopeAttack, since the breakpoint types do not belong to
// the new set.
constexpr OutPortTable kOut273{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// The gate routine is shared with 267, 268, 274 and 276. A change to it has to hold for envelopes
// with and without attack, hold and sustain.
constexpr ModuleTypeDescriptor kType273{
    .name = "ADBDR - Env", .typeFlag = 1, .helpNumber = 8273,
    .inPorts = &kIn273, .outPorts = &kOut273, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Attack envelope with two decays around a breakpoint and release."};

// 274 "ADBDSR-Env"
constexpr InPortTable kIn274{7, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeGateBreakpoint, kGateRange, "Gate"),
    In("A", "Attack", kPolyEvent, routines::kEnvelopeAttack, kTimeRange, "Attack time"),
    In("D1", "Decay 1", kPolyEvent, routines::kEnvelopeDecay1, kTimeRange, "First decay time"),
    In("B", "Breakp.", kPolyEvent, routines::kEnvelopeBreakpoint, kHalfRange, "Breakpoint level"),
    In("D2", "Decay 2", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Second decay time"),
    In("S", "Sustain", kPolyEvent, routines::kEnvelopeSustain, kUnitRange, "Sustain level"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeRelease, kTimeRange, "Release time"),
}};
// Seven inputs, the breakpoint envelope with each of its stages except the hold.
constexpr OutPortTable kOut274{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
constexpr ModuleTypeDescriptor kType274{
    .name = "ADBDSR-Env", .typeFlag = 1, .helpNumber = 8274,
    .inPorts = &kIn274, .outPorts = &kOut274, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Attack envelope with two decays around a breakpoint, sustain and release."};

// 275 "AHDSR - Env"
constexpr InPortTable kIn275{6, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeGateAHDSR, kGateRange, "Gate"),
    In("A", "Attack", kPolyEvent, routines::kEnvelopeAttack, kTimeRange, "Attack time"),
    In("H", "Hold", kPolyEvent, routines::kEnvelopeHold, kTimeRange, "Hold time"),
    In("D", "Decay", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Decay time"),
    In("S", "Sustain", kPolyEvent, routines::kEnvelopeSustain, kUnitRange, "Sustain level"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeRelease, kTimeRange, "Release time"),
}};
// Has a gate routine of its own, kEnvelopeGateAHDSR, as no other type here has a hold together
// with a plain decay and sustain.
constexpr OutPortTable kOut275{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// 12 cells, fewer than the 14 of ADSR in spite of the additional stage. The two come from
// different sets of routines, so the number of stages does not tell the number of cells.
constexpr ModuleTypeDescriptor kType275{
    .name = "AHDSR - Env", .typeFlag = 1, .helpNumber = 8275,
    .inPorts = &kIn275, .outPorts = &kOut275, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 12,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Attack, hold, decay, sustain and release envelope."};

// 276 "AHDBDR - Env"
constexpr InPortTable kIn276{7, {
    In("G", "Gate", kPolyEvent, routines::kEnvelopeGateBreakpoint, kGateRange, "Gate"),
    In("A", "Attack", kPolyEvent, routines::kEnvelopeAttack, kTimeRange, "Attack time"),
    In("H", "Hold", kPolyEvent, routines::kEnvelopeHold, kTimeRange, "Hold time"),
    In("D1", "Decay 1", kPolyEvent, routines::kEnvelopeDecay1, kTimeRange, "First decay time"),
    In("B", "Breakp.", kPolyEvent, routines::kEnvelopeBreakpoint, kHalfRange, "Breakpoint level"),
    In("D2", "Decay 2", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Second decay time"),
    In("R", "Release", kPolyEvent, routines::kEnvelopeRelease, kTimeRange, "Release time"),
}};
// The hold stands between the attack and the first decay and uses the hold routine of types 262,
// 263 and 275.
constexpr OutPortTable kOut276{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Two cells more than the breakpoint types without a hold. The gate routine is the same, so the
// additional cells must not move those that it uses.
constexpr ModuleTypeDescriptor kType276{
    .name = "AHDBDR - Env", .typeFlag = 1, .helpNumber = 8276,
    .inPorts = &kIn276, .outPorts = &kOut276, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 16,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Attack and hold envelope with two decays around a breakpoint and release."};

// 277 "4-Ramp - Env"
constexpr InPortTable kIn277{8, {
    In("G", "Gate", kPolyEvent, routines::kRampEnvelopeGate, kGateRange, "Gate"),
    In("T1", "Time 1", kPolyEvent, routines::RampEnvelopeTime(1), kTimeRange, "Time of ramp 1"),
    In("L1", "Level 1", kPolyEvent, routines::RampEnvelopeLevel(1), kUnitRange, "Level after ramp 1"),
    In("T2", "Time 2", kPolyEvent, routines::RampEnvelopeTime(2), kTimeRange, "Time of ramp 2"),
    In("L2", "Level 2", kPolyEvent, routines::RampEnvelopeLevel(2), kUnitRange, "Level after ramp 2"),
    In("T3", "Time 3", kPolyEvent, routines::RampEnvelopeTime(3), kTimeRange, "Time of ramp 3"),
    In("LS", "SustLevel", kPolyEvent, routines::RampEnvelopeLevel(3), kUnitRange, "Sustain level"),
    In("TR", "RelTime", kPolyEvent, routines::kRampEnvelopeTimeRelease, kTimeRange, "Release time"),
}};
// The state is an event on cell 0 and the curve is audio on cell 1, so the audio port listed first
// does not have the first cell. The other envelopes have their curve in cell 0.
constexpr OutPortTable kOut277{2, {
    Out("Out", kPolyAudio, 1, "Output"),
    Out("St", kPolyEvent, 0, "State of the envelope"),
}};
// Four ramps need three times and levels plus the release time. The last level, number 3, is the
// sustain: RampEnvelopeLevel(3) stands behind the port LS. The release has its own routine
// whatever the number of ramps.
constexpr ModuleTypeDescriptor kType277{
    .name = "4-Ramp - Env", .typeFlag = 1, .helpNumber = 8277,
    .inPorts = &kIn277, .outPorts = &kOut277, .panelControlKind = kPanelGraph,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 12,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Envelope of four ramps with free times and levels."};

// 278 "5-Ramp - Env"
constexpr InPortTable kIn278{10, {
    In("G", "Gate", kPolyEvent, routines::kRampEnvelopeGate, kGateRange, "Gate"),
    In("T1", "Time 1", kPolyEvent, routines::RampEnvelopeTime(1), kTimeRange, "Time of ramp 1"),
    In("L1", "Level 1", kPolyEvent, routines::RampEnvelopeLevel(1), kUnitRange, "Level after ramp 1"),
    In("T2", "Time 2", kPolyEvent, routines::RampEnvelopeTime(2), kTimeRange, "Time of ramp 2"),
    In("L2", "Level 2", kPolyEvent, routines::RampEnvelopeLevel(2), kUnitRange, "Level after ramp 2"),
    In("T3", "Time 3", kPolyEvent, routines::RampEnvelopeTime(3), kTimeRange, "Time of ramp 3"),
    In("L3", "Level 3", kPolyEvent, routines::RampEnvelopeLevel(3), kUnitRange, "Level after ramp 3"),
    In("T4", "Time 4", kPolyEvent, routines::RampEnvelopeTime(4), kTimeRange, "Time of ramp 4"),
    In("LS", "SustLevel", kPolyEvent, routines::RampEnvelopeLevel(4), kUnitRange, "Sustain level"),
    In("TR", "RelTime", kPolyEvent, routines::kRampEnvelopeTimeRelease, kTimeRange, "Release time"),
}};
// The same two outputs as in the four-ramp form, so the state remains on cell 0.
constexpr OutPortTable kOut278{2, {
    Out("Out", kPolyAudio, 1, "Output"),
    Out("St", kPolyEvent, 0, "State of the envelope"),
}};
// Level 3 is an ordinary level here, and the sustain moves to number 4. One more ramp brings two
// inputs and two cells: 8 and 12 become 10 and 14.
constexpr ModuleTypeDescriptor kType278{
    .name = "5-Ramp - Env", .typeFlag = 1, .helpNumber = 8278,
    .inPorts = &kIn278, .outPorts = &kOut278, .panelControlKind = kPanelGraph,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Envelope of five ramps with free times and levels."};

// 279 "6-Ramp - Env"
constexpr InPortTable kIn279{12, {
    In("G", "Gate", kPolyEvent, routines::kRampEnvelopeGate, kGateRange, "Gate"),
    In("T1", "Time 1", kPolyEvent, routines::RampEnvelopeTime(1), kTimeRange, "Time of ramp 1"),
    In("L1", "Level 1", kPolyEvent, routines::RampEnvelopeLevel(1), kUnitRange, "Level after ramp 1"),
    In("T2", "Time 2", kPolyEvent, routines::RampEnvelopeTime(2), kTimeRange, "Time of ramp 2"),
    In("L2", "Level 2", kPolyEvent, routines::RampEnvelopeLevel(2), kUnitRange, "Level after ramp 2"),
    In("T3", "Time 3", kPolyEvent, routines::RampEnvelopeTime(3), kTimeRange, "Time of ramp 3"),
    In("L3", "Level 3", kPolyEvent, routines::RampEnvelopeLevel(3), kUnitRange, "Level after ramp 3"),
    In("T4", "Time 4", kPolyEvent, routines::RampEnvelopeTime(4), kTimeRange, "Time of ramp 4"),
    In("L4", "Level 4", kPolyEvent, routines::RampEnvelopeLevel(4), kUnitRange, "Level after ramp 4"),
    In("T5", "Time 5", kPolyEvent, routines::RampEnvelopeTime(5), kTimeRange, "Time of ramp 5"),
    In("LS", "SustLevel", kPolyEvent, routines::RampEnvelopeLevel(5), kUnitRange, "Sustain level"),
    In("TR", "RelTime", kPolyEvent, routines::kRampEnvelopeTimeRelease, kTimeRange, "Release time"),
}};
// The third table with this pair of outputs. The state tells a receiver which part of the envelope
// is running.
constexpr OutPortTable kOut279{2, {
    Out("Out", kPolyAudio, 1, "Output"),
    Out("St", kPolyEvent, 0, "State of the envelope"),
}};
// Five numbered times and levels, the fifth level being the sustain, and the release as sixth
// ramp. The series continues with 12 inputs and 16 cells; the next longer form would need 14
// inputs.
constexpr ModuleTypeDescriptor kType279{
    .name = "6-Ramp - Env", .typeFlag = 1, .helpNumber = 8279,
    .inPorts = &kIn279, .outPorts = &kOut279, .panelControlKind = kPanelGraph,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 16,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Envelope of six ramps with free times and levels."};

// 300 "1-Pole Filter"
constexpr InPortTable kIn300{2, {
    In("P", "P Cutoff", kPolyEvent, routines::kOnePoleCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// High-pass and low-pass come from one calculation and are offered together on cells 1 and 2. Cell
// 0 has no port.
constexpr OutPortTable kOut300{2, {
    Out("HP", kPolyAudio, 1, "High-pass output"),
    Out("LP", kPolyAudio, 2, "Low-pass output"),
}};
// The cutoff is an event and is converted once by its routine, while the signal is read through
// link 0. A cutoff that has to follow a signal needs the next type. typeAttribute is 1 from here
// to 319.
constexpr ModuleTypeDescriptor kType300{
    .name = "1-Pole Filter", .typeFlag = 1, .helpNumber = 8300,
    .inPorts = &kIn300, .outPorts = &kOut300, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "One-pole high-pass and low-pass filter."};

// 301 "1-Pole Filter"
constexpr InPortTable kIn301{3, {
    In("P", "P Cutoff", kPolyEvent, routines::kPitchHz, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The two outputs keep the cells of the simpler form.
constexpr OutPortTable kOut301{2, {
    Out("HP", kPolyAudio, 1, "High-pass output"),
    Out("LP", kPolyAudio, 2, "Low-pass output"),
}};
// The cutoff modulation in Hz is audio on link 1, and the pitch changes its routine to kPitchHz.
// The signal stays on link 0 although it is listed last, so the filter types with and without
// modulation agree on it.
constexpr ModuleTypeDescriptor kType301{
    .name = "1-Pole Filter", .typeFlag = 1, .helpNumber = 8301,
    .inPorts = &kIn301, .outPorts = &kOut301, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "One-pole high-pass and low-pass filter with cutoff modulation."};

// 302 "1-Pole Allpass"
constexpr InPortTable kIn302{2, {
    In("P", "Allpass P", kPolyEvent, routines::kAllpassCutoff, kPitchRange, "Allpass frequency as a pitch"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// An allpass has a single result, found in cell 2, where the one-pole filters have their low-pass.
constexpr OutPortTable kOut302{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// An allpass leaves the strength of each frequency alone and turns its phase, by 90 degrees at the
// given frequency for one pole. On its own it is hardly heard; mixed with the input it cancels
// parts of it.
constexpr ModuleTypeDescriptor kType302{
    .name = "1-Pole Allpass", .typeFlag = 1, .helpNumber = 8302,
    .inPorts = &kIn302, .outPorts = &kOut302, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "One-pole allpass filter."};

// 303 "2-Pole Filter"
constexpr InPortTable kIn303{3, {
    In("P", "P Cutoff", kPolyEvent, routines::kSvfGridCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("Res", "Reson", kPolyEvent, routines::kSvfGridResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Three responses of one filter on cells 1 to 3. The larger filters below keep these three cells
// and add theirs behind.
constexpr OutPortTable kOut303{3, {
    Out("HP", kPolyAudio, 1, "High-pass output"),
    Out("BP", kPolyAudio, 2, "Band-pass output"),
    Out("LP", kPolyAudio, 3, "Low-pass output"),
}};
// Cutoff and resonance each have a routine named for a grid. Both are events, so one link is left
// for the signal. The nine cells, 0 to 8, are the base on which types 305, 307, 309 and 314 build.
constexpr ModuleTypeDescriptor kType303{
    .name = "2-Pole Filter", .typeFlag = 1, .helpNumber = 8303,
    .inPorts = &kIn303, .outPorts = &kOut303, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 9,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Two-pole high-pass, band-pass and low-pass filter."};

// 304 "2-Pole Filter"
constexpr InPortTable kIn304{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kPitchHz, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("Res", "Reson", kPolyEvent, routines::kSvfResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The same responses on the same cells as without modulation; what changes lies behind cell 3.
constexpr OutPortTable kOut304{3, {
    Out("HP", kPolyAudio, 1, "High-pass output"),
    Out("BP", kPolyAudio, 2, "Band-pass output"),
    Out("LP", kPolyAudio, 3, "Low-pass output"),
}};
// The resonance has another routine than in the type before, because the cutoff moves with the
// signal and nothing can be worked out for a fixed one. Six cells form the base of types 306, 308,
// 310 and 315.
constexpr ModuleTypeDescriptor kType304{
    .name = "2-Pole Filter", .typeFlag = 1, .helpNumber = 8304,
    .inPorts = &kIn304, .outPorts = &kOut304, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 6,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Two-pole high-pass, band-pass and low-pass filter with cutoff modulation."};

// 305 "2-Pole Notch"
constexpr InPortTable kIn305{3, {
    In("P", "P Cutoff", kPolyEvent, routines::kSvfGridCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("Res", "Reson", kPolyEvent, routines::kSvfGridResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The notch takes cell 9, the first one after the nine cells of the plain two-pole filter. The
// other three outputs are unchanged.
constexpr OutPortTable kOut305{4, {
    Out("HP", kPolyAudio, 1, "High-pass output"),
    Out("BP", kPolyAudio, 2, "Band-pass output"),
    Out("LP", kPolyAudio, 3, "Low-pass output"),
    Out("N", kPolyAudio, 9, "Notch output"),
}};
// Ten cells: the nine of type 303 and one for the notch. The two cutoff and resonance routines are
// shared, so the first nine cells must keep their meaning.
constexpr ModuleTypeDescriptor kType305{
    .name = "2-Pole Notch", .typeFlag = 1, .helpNumber = 8305,
    .inPorts = &kIn305, .outPorts = &kOut305, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 10,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Two-pole filter with notch output."};

// 306 "2-Pole Notch"
constexpr InPortTable kIn306{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kPitchHz, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("Res", "Reson", kPolyEvent, routines::kSvfResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Here the notch is cell 6, since the modulated filter has six cells and not nine. The port tables
// of the two notch types look alike except for this number.
constexpr OutPortTable kOut306{4, {
    Out("HP", kPolyAudio, 1, "High-pass output"),
    Out("BP", kPolyAudio, 2, "Band-pass output"),
    Out("LP", kPolyAudio, 3, "Low-pass output"),
    Out("N", kPolyAudio, 6, "Notch output"),
}};
// Seven cells, again the base filter plus one. A notch lets through everything but the
// surroundings of the cutoff frequency, so it is what the band-pass leaves out.
constexpr ModuleTypeDescriptor kType306{
    .name = "2-Pole Notch", .typeFlag = 1, .helpNumber = 8306,
    .inPorts = &kIn306, .outPorts = &kOut306, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 7,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Two-pole filter with notch output and cutoff modulation."};

// 307 "4-Pole Filter"
constexpr InPortTable kIn307{3, {
    In("P", "P Cutoff", kPolyEvent, routines::kSvfGridCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("Res", "Reson", kPolyEvent, routines::kSvfGridResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The second stage adds cells 9 to 11 to the two-pole filter. The two-pole outputs remain
// available on cells 1 to 3.
constexpr OutPortTable kOut307{6, {
    Out("HP2", kPolyAudio, 1, "Two-pole high-pass output"),
    Out("BP2", kPolyAudio, 2, "Two-pole band-pass output"),
    Out("LP2", kPolyAudio, 3, "Two-pole low-pass output"),
    Out("BP4", kPolyAudio, 9, "Four-pole band-pass output"),
    Out("BL4", kPolyAudio, 10, "Four-pole band-pass and low-pass output"),
    Out("LP4", kPolyAudio, 11, "Four-pole low-pass output"),
}};
// Nine cells of the base filter and three new ones give 12. Each pole takes away 6 dB per octave,
// so LP4 falls by 24 dB per octave where LP2 falls by 12.
constexpr ModuleTypeDescriptor kType307{
    .name = "4-Pole Filter", .typeFlag = 1, .helpNumber = 8307,
    .inPorts = &kIn307, .outPorts = &kOut307, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 12,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Four-pole filter with two- and four-pole outputs."};

// 308 "4-Pole Filter"
constexpr InPortTable kIn308{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kPitchHz, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("Res", "Reson", kPolyEvent, routines::kSvfResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The second stage lies on cells 6 to 8 here, right behind the smaller base of the modulated
// filter.
constexpr OutPortTable kOut308{6, {
    Out("HP2", kPolyAudio, 1, "Two-pole high-pass output"),
    Out("BP2", kPolyAudio, 2, "Two-pole band-pass output"),
    Out("LP2", kPolyAudio, 3, "Two-pole low-pass output"),
    Out("BP4", kPolyAudio, 6, "Four-pole band-pass output"),
    Out("BL4", kPolyAudio, 7, "Four-pole band-pass and low-pass output"),
    Out("LP4", kPolyAudio, 8, "Four-pole low-pass output"),
}};
// Nine cells in total, six plus three. The count happens to equal that of the two-pole filter
// without modulation, but the cells are used differently.
constexpr ModuleTypeDescriptor kType308{
    .name = "4-Pole Filter", .typeFlag = 1, .helpNumber = 8308,
    .inPorts = &kIn308, .outPorts = &kOut308, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 9,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Four-pole filter with two- and four-pole outputs and cutoff modulation."};

// 309 "4-Pole HP"
constexpr InPortTable kIn309{3, {
    In("P", "P Cutoff", kPolyEvent, routines::kSvfGridCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("Res", "Res", kPolyEvent, routines::kSvfGridResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The high-pass form of the second stage uses the same cells, 9 to 11, as the low-pass form. BP4
// is cell 11 here and cell 9 there, so its number must not be carried over.
constexpr OutPortTable kOut309{6, {
    Out("HP2", kPolyAudio, 1, "Two-pole high-pass output"),
    Out("BP2", kPolyAudio, 2, "Two-pole band-pass output"),
    Out("LP2", kPolyAudio, 3, "Two-pole low-pass output"),
    Out("HP4", kPolyAudio, 9, "Four-pole high-pass output"),
    Out("BH4", kPolyAudio, 10, "Four-pole band-pass and high-pass output"),
    Out("BP4", kPolyAudio, 11, "Four-pole band-pass output"),
}};
// Ports, routines and counts of the first stage are those of type 307. The two differ in which of
// the first stage's results goes on to the second.
constexpr ModuleTypeDescriptor kType309{
    .name = "4-Pole HP", .typeFlag = 1, .helpNumber = 8309,
    .inPorts = &kIn309, .outPorts = &kOut309, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 12,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Four-pole high-pass filter."};

// 310 "4-Pole HP"
constexpr InPortTable kIn310{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kPitchHz, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("Res", "Res", kPolyEvent, routines::kSvfResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The second stage begins at cell 6, as in the modulated low-pass form. The fourth to sixth
// outputs are in the order HP4, BH4, BP4.
constexpr OutPortTable kOut310{6, {
    Out("HP2", kPolyAudio, 1, "Two-pole high-pass output"),
    Out("BP2", kPolyAudio, 2, "Two-pole band-pass output"),
    Out("LP2", kPolyAudio, 3, "Two-pole low-pass output"),
    Out("HP4", kPolyAudio, 6, "Four-pole high-pass output"),
    Out("BH4", kPolyAudio, 7, "Four-pole band-pass and high-pass output"),
    Out("BP4", kPolyAudio, 8, "Four-pole band-pass output"),
}};
// Completes the four combinations of low-pass or high-pass with a fixed or a modulated cutoff. Two
// links and nine cells match type 308.
constexpr ModuleTypeDescriptor kType310{
    .name = "4-Pole HP", .typeFlag = 1, .helpNumber = 8310,
    .inPorts = &kIn310, .outPorts = &kOut310, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 9,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Four-pole high-pass filter with cutoff modulation."};

// 311 "Dralen Filter"
constexpr InPortTable kIn311{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kDralenCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("Res", "Res", kPolyEvent, routines::kDralenResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// A single output in cell 6, in the middle of 13 cells. The two-pole and four-pole stages of the
// other filters are not offered here.
constexpr OutPortTable kOut311{1, {
    Out("Out", kPolyAudio, 6, "Output"),
}};
// Although it has a modulation input, the pitch goes to a routine of its own, kDralenCutoff, and
// not to kPitchHz. The routines for cutoff and resonance belong together as a pair.
constexpr ModuleTypeDescriptor kType311{
    .name = "Dralen Filter", .typeFlag = 1, .helpNumber = 8311,
    .inPorts = &kIn311, .outPorts = &kOut311, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 13,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Resonant low-pass filter with cutoff modulation."};

// 312 "Ladder Filter"
constexpr InPortTable kIn312{3, {
    In("P", "P Cutoff", kPolyEvent, routines::kLadderCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("Res", "Res", kPolyEvent, routines::kLadderResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The outputs are listed from one to four poles, yet the last one has the lowest cell: LP4 is cell
// 5 and the others are 10 to 12. The full filter is the main result, and the taps before it are
// additional ones.
constexpr OutPortTable kOut312{4, {
    Out("LP1", kPolyAudio, 10, "One-pole low-pass output"),
    Out("LP2", kPolyAudio, 11, "Two-pole low-pass output"),
    Out("LP3", kPolyAudio, 12, "Three-pole low-pass output"),
    Out("LP4", kPolyAudio, 5, "Four-pole low-pass output"),
}};
// Four stages in a row with an output after each one. By 6 dB per octave and pole the outputs fall
// by 6, 12, 18 and 24 dB. The modulated form has the same cells.
constexpr ModuleTypeDescriptor kType312{
    .name = "Ladder Filter", .typeFlag = 1, .helpNumber = 8312,
    .inPorts = &kIn312, .outPorts = &kOut312, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 13,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Ladder low-pass filter with one- to four-pole outputs."};

// 313 "Ladder Filter"
constexpr InPortTable kIn313{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kLadderCutoffFM, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("Res", "Res", kPolyEvent, routines::kLadderResonance, kUnitRange, "Resonance"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The cells of the four taps equal those without modulation. In the two-pole family the modulated
// form has other cells, so this holds for the ladder alone.
constexpr OutPortTable kOut313{4, {
    Out("LP1", kPolyAudio, 10, "One-pole low-pass output"),
    Out("LP2", kPolyAudio, 11, "Two-pole low-pass output"),
    Out("LP3", kPolyAudio, 12, "Three-pole low-pass output"),
    Out("LP4", kPolyAudio, 5, "Four-pole low-pass output"),
}};
// The cutoff routine changes to the FM form while the resonance routine stays. Both ladder types
// count 13 cells, which lets one resonance routine serve both.
constexpr ModuleTypeDescriptor kType313{
    .name = "Ladder Filter", .typeFlag = 1, .helpNumber = 8313,
    .inPorts = &kIn313, .outPorts = &kOut313, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 13,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Ladder low-pass filter with one- to four-pole outputs and cutoff modulation."};

// 314 "Peak EQ"
constexpr InPortTable kIn314{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kSvfGridCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("Res", "Res", kPolyEvent, routines::kSvfGridResonance, kUnitRange, "Resonance"),
    In("B", "Boost", kPolyEvent, routines::kPeakEqBoost, kBoostRange, "Boost or cut in decibels"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The result is cell 9, behind the nine cells of the filter it is built on. The responses of that
// filter have no ports here.
constexpr OutPortTable kOut314{1, {
    Out("Out", kPolyAudio, 9, "Output"),
}};
// Cutoff and resonance are the routines of the two-pole filter, and the boost adds one more. At a
// boost of 0 dB the output equals the input; the resonance sets how narrow the peak is.
constexpr ModuleTypeDescriptor kType314{
    .name = "Peak EQ", .typeFlag = 1, .helpNumber = 8314,
    .inPorts = &kIn314, .outPorts = &kOut314, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 10,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Peak equaliser."};

// 315 "Peak EQ"
constexpr InPortTable kIn315{5, {
    In("P", "P Cutoff", kPolyEvent, routines::kPitchHz, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("Res", "Res", kPolyEvent, routines::kSvfResonance, kUnitRange, "Resonance"),
    In("B", "Boost", kPolyEvent, routines::kPeakEqBoost, kBoostRange, "Boost or cut in decibels"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Cell 6 in place of 9, again because the modulated base filter is smaller. The boost routine is
// the same in both peak types although their cells differ.
constexpr OutPortTable kOut315{1, {
    Out("Out", kPolyAudio, 6, "Output"),
}};
// Seven cells and two links. The input stays on link 0 and the modulation on link 1, the rule of
// the filters in this group.
constexpr ModuleTypeDescriptor kType315{
    .name = "Peak EQ", .typeFlag = 1, .helpNumber = 8315,
    .inPorts = &kIn315, .outPorts = &kOut315, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 7,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Peak equaliser with cutoff modulation."};

// 316 "Hi Shelf EQ"
constexpr InPortTable kIn316{3, {
    In("P", "P Cutoff", kPolyEvent, routines::kShelfCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("B", "Boost", kPolyEvent, routines::kShelfHiBoost, kBoostRange, "Boost or cut in decibels"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The high shelf reads cell 3 and the low shelf cell 2, with the same cutoff routine and the same
// number of cells. The output cell is one of the few places where the two differ.
constexpr OutPortTable kOut316{1, {
    Out("Out", kPolyAudio, 3, "Output"),
}};
// Changes the level above the cutoff and leaves the part below it alone. There is no resonance, as
// a shelf of this kind has no peak to shape.
constexpr ModuleTypeDescriptor kType316{
    .name = "Hi Shelf EQ", .typeFlag = 1, .helpNumber = 8316,
    .inPorts = &kIn316, .outPorts = &kOut316, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 7,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "High-shelf equaliser."};

// 317 "Hi Shelf EQ"
constexpr InPortTable kIn317{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kPitchHz, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("B", "Boost", kPolyEvent, routines::kShelfHiBoost, kBoostRange, "Boost or cut in decibels"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The output cell is the same as without modulation, unlike in the peak types, because both shelf
// forms count seven cells.
constexpr OutPortTable kOut317{1, {
    Out("Out", kPolyAudio, 3, "Output"),
}};
// The boost routine is shared with type 316 and the cutoff goes through kPitchHz, since the
// modulation is added in Hz. The second link is that modulation.
constexpr ModuleTypeDescriptor kType317{
    .name = "Hi Shelf EQ", .typeFlag = 1, .helpNumber = 8317,
    .inPorts = &kIn317, .outPorts = &kOut317, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 7,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "High-shelf equaliser with cutoff modulation."};

// 318 "Lo Shelf EQ"
constexpr InPortTable kIn318{3, {
    In("P", "P Cutoff", kPolyEvent, routines::kShelfCutoff, kPitchRange, "Cutoff frequency as a pitch"),
    In("B", "Boost", kPolyEvent, routines::kShelfLoBoost, kBoostRange, "Boost or cut in decibels"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Cell 2 and not 3 as for the high shelf. Exchanging the two would send out another intermediate
// value of the filter.
constexpr OutPortTable kOut318{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// Has its own boost routine, kShelfLoBoost; the cutoff routine is that of the high shelf. At 12 dB
// the part below the cutoff is raised to about four times its amplitude.
constexpr ModuleTypeDescriptor kType318{
    .name = "Lo Shelf EQ", .typeFlag = 1, .helpNumber = 8318,
    .inPorts = &kIn318, .outPorts = &kOut318, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 7,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Low-shelf equaliser."};

// 319 "Lo Shelf EQ"
constexpr InPortTable kIn319{4, {
    In("P", "P Cutoff", kPolyEvent, routines::kPitchHz, kPitchRange, "Cutoff frequency as a pitch"),
    In("F", "F Cutoff", kPolyAudio, 1, kFreqRange, "Cutoff modulation in Hz"),
    In("B", "Boost", kPolyEvent, routines::kShelfLoBoost, kBoostRange, "Boost or cut in decibels"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The last of the four shelf outputs. High shelves read cell 3 and low shelves cell 2, whether
// modulated or not.
constexpr OutPortTable kOut319{1, {
    Out("Out", kPolyAudio, 2, "Output"),
}};
// The last type of the filter group with a panel graph. The next two also work on a signal but
// have neither a graph nor the type attribute.
constexpr ModuleTypeDescriptor kType319{
    .name = "Lo Shelf EQ", .typeFlag = 1, .helpNumber = 8319,
    .inPorts = &kIn319, .outPorts = &kOut319, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 7,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Low-shelf equaliser with cutoff modulation."};

// 320 "Differentiator"
constexpr InPortTable kIn320{1, {
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The output is cell 1; cell 0 has no port. A difference needs the sample before, and one cell
// beside the result is there to keep it.
constexpr OutPortTable kOut320{1, {
    Out("Out", kPolyAudio, 1, "Output"),
}};
// A constant input gives 0, and a ramp that grows by 0.01 with each sample gives 0.01.
// typeAttribute returns to 0 after the filters.
constexpr ModuleTypeDescriptor kType320{
    .name = "Differentiator", .typeFlag = 1, .helpNumber = 8320,
    .inPorts = &kIn320, .outPorts = &kOut320, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Difference between successive samples of its input."};

// 321 "Integrator"
constexpr InPortTable kIn321{2, {
    In("Set", "Set", kPolyEvent, routines::kIntegratorSet, kValueRange, "Sets the sum to this value"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The result is the sum itself, so the one cell is both memory and output.
constexpr OutPortTable kOut321{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// The Set event writes the running sum, and the signal on link 0 is added to it sample by sample.
// An input that stays at 0.001 reaches 1 after 1000 samples. An input that is not centred on 0
// therefore drifts.
constexpr ModuleTypeDescriptor kType321{
    .name = "Integrator", .typeFlag = 1, .helpNumber = 8321,
    .inPorts = &kIn321, .outPorts = &kOut321, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sum of the samples of its input."};

// 340 "Single Delay"
constexpr InPortTable kIn340{2, {
    In("Dly", "Delay", kPolyEvent, 60, kDelayRange, "Delay time in milliseconds"),
    In("In", "In", kPolyEvent, 61, kSignalRange, "Input"),
}};
// The input of this delay is an event with the routine 61, not a link, and so is the output.
constexpr OutPortTable kOut340{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// No link is counted, since delay time and input both arrive as events. Twenty cells are reserved
// and the output reads cell 0. The delay time routine 60 also serves Diffuser Delay.
constexpr ModuleTypeDescriptor kType340{
    .name = "Single Delay", .typeFlag = 1, .helpNumber = 8340,
    .inPorts = &kIn340, .outPorts = &kOut340, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 20,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Delay with one tap."};

// 341 "Multi-Tap Delay"
constexpr InPortTable kIn341{9, {
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
    In("Dly1", "Delay1", kPolyAudio, 1, kDelayRange, "Delay of tap 1 in milliseconds"),
    In("Dly2", "Delay2", kPolyAudio, 2, kDelayRange, "Delay of tap 2 in milliseconds"),
    In("Dly3", "Delay3", kPolyAudio, 3, kDelayRange, "Delay of tap 3 in milliseconds"),
    In("Dly4", "Delay4", kPolyAudio, 4, kDelayRange, "Delay of tap 4 in milliseconds"),
    In("Dly5", "Delay5", kPolyAudio, 5, kDelayRange, "Delay of tap 5 in milliseconds"),
    In("Dly6", "Delay6", kPolyAudio, 6, kDelayRange, "Delay of tap 6 in milliseconds"),
    In("Dly7", "Delay7", kPolyAudio, 7, kDelayRange, "Delay of tap 7 in milliseconds"),
    In("Dly8", "Delay8", kPolyAudio, 8, kDelayRange, "Delay of tap 8 in milliseconds"),
}};
// Tap n is cell n - 1 and its time is link n, so tap 3 is cell 2 and link 3. The shift of one
// comes from the signal, which occupies link 0.
constexpr OutPortTable kOut341{8, {
    Out("1", kPolyAudio, 0, "Tap 1"),
    Out("2", kPolyAudio, 1, "Tap 2"),
    Out("3", kPolyAudio, 2, "Tap 3"),
    Out("4", kPolyAudio, 3, "Tap 4"),
    Out("5", kPolyAudio, 4, "Tap 5"),
    Out("6", kPolyAudio, 5, "Tap 6"),
    Out("7", kPolyAudio, 6, "Tap 7"),
    Out("8", kPolyAudio, 7, "Tap 8"),
}};
// All nine inputs are audio, so each tap can be modulated by a signal. The cells beyond the eight
// outputs have no port. The taps share one input and thus one recording of the past.
constexpr ModuleTypeDescriptor kType341{
    .name = "Multi-Tap Delay", .typeFlag = 1, .helpNumber = 8341,
    .inPorts = &kIn341, .outPorts = &kOut341, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 9, .valueCellCount = 25,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Delay with eight taps."};

// 342 "Diffuser Delay"
constexpr InPortTable kIn342{3, {
    In("Dly", "Delay", kPolyEvent, 60, kDelayRange, "Delay time in milliseconds"),
    In("Dffs", "Diffusion", kPolyEvent, 62, kUnitRange, "Diffusion"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The signal comes from cell 4. Here the output is audio, unlike that of Single Delay, which uses
// the same routine for its delay time.
constexpr OutPortTable kOut342{1, {
    Out("Out", kPolyAudio, 4, "Output"),
}};
// Time and diffusion are events, the signal uses link 0. The 14 cells include the one at the
// output and those the two routines write.
constexpr ModuleTypeDescriptor kType342{
    .name = "Diffuser Delay", .typeFlag = 1, .helpNumber = 8342,
    .inPorts = &kIn342, .outPorts = &kOut342, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 14,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Delay with diffusion."};

// 343 "Grain Delay"
constexpr InPortTable kIn343{7, {
    In("P", "Pitch", kPolyAudio, 1, kPitchRange, "Pitch"),
    In("Dly", "Delay", kPolyAudio, 2, kDelayRange, "Delay time in milliseconds"),
    In("Gr", "Grainy", kPolyAudio, 3, kUnitRange, "Grain density"),
    In("Sm", "Smooth", kPolyAudio, 4, kUnitRange, "Smoothing between grains"),
    In("Pan", "Pan", kPolyAudio, 5, kPanRange, "Pan position"),
    In("A", "Ampl", kPolyAudio, 6, kAmplRange, "Amplitude"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Left and right are cells 24 and 25 and the delay time is an event on cell 0. The sample players
// have their stereo pair on 16 and 17, so the two granular families do not share a layout.
constexpr OutPortTable kOut343{3, {
    Out("L", kPolyAudio, 24, "Left output"),
    Out("R", kPolyAudio, 25, "Right output"),
    Out("Dly", kPolyEvent, 0, "Delay time"),
}};
// Links 1 to 6 follow the order of the ports, and the signal, listed last, is link 0. No input is
// an event. typeAttribute is 1, which it shares with Cloud Delay but not with the simpler delays.
constexpr ModuleTypeDescriptor kType343{
    .name = "Grain Delay", .typeFlag = 1, .helpNumber = 8343,
    .inPorts = &kIn343, .outPorts = &kOut343, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 7, .valueCellCount = 56,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Delay that plays its buffer in grains."};

// 344 "Cloud Delay"
constexpr InPortTable kIn344{18, {
    In("Trig", "Trigger", kPolyEvent, 154, kGateRange, "Trigger"),
    In("Frz", "Freeze", kPolyEvent, 155, kGateRange, "Freezes the buffer"),
    In("P", "Pitch", kPolyAudio, 0, kPitchRange, "Pitch"),
    In("D/F", "Direction/Frequency", kPolyAudio, 1, kSignalRange, "Playing direction or grain frequency"),
    In("PJ", "PitchJitter", kPolyAudio, 2, kUnitRange, "Random deviation of the grain pitch"),
    In("PS", "PitchSlide", kPolyAudio, 3, kSignalRange, "Pitch slide within a grain"),
    In("Dly", "Delay", kPolyAudio, 4, kDelayRange, "Delay time in milliseconds"),
    In("DlJ", "DelJitter", kPolyAudio, 5, kUnitRange, "Random deviation of the grain delay"),
    In("Len", "GrainLen", kPolyAudio, 6, kTimeRange, "Grain length"),
    In("LnJ", "LenJitter", kPolyAudio, 7, kUnitRange, "Random deviation of the grain length"),
    In("Att", "Attack", kPolyAudio, 8, kTimeRange, "Attack time"),
    In("Dec", "Decay", kPolyAudio, 9, kTimeRange, "Decay time"),
    In("Dist", "Distance", kPolyAudio, 10, kTimeRange, "Distance between grains"),
    In("DisJ", "DistJitter", kPolyAudio, 11, kUnitRange, "Random deviation of the grain distance"),
    In("Pan", "Pan", kPolyAudio, 12, kPanRange, "Pan position"),
    In("PnJ", "PanJitter", kPolyAudio, 13, kUnitRange, "Random deviation of the grain pan"),
    In("A", "Amplitude", kPolyAudio, 14, kAmplRange, "Amplitude"),
    In("In", "In", kPolyAudio, 15, kSignalRange, "Input"),
}};
// The stereo pair is on cells 10 and 11. Trigger of each grain and delay time are the two events,
// on cells 1 and 0.
constexpr OutPortTable kOut344{4, {
    Out("L", kPolyAudio, 10, "Left output"),
    Out("R", kPolyAudio, 11, "Right output"),
    Out("Dly", kPolyEvent, 0, "Delay time"),
    Out("GTr", kPolyEvent, 1, "Trigger of each grain"),
}};
// Built like type 225, with a delay in place of a position in a sample. Sixteen audio inputs use
// links 0 to 15 in the order of the ports, here with the signal last on 15. Trigger and freeze are
// the events 154 and 155.
constexpr ModuleTypeDescriptor kType344{
    .name = "Cloud Delay", .typeFlag = 1, .helpNumber = 8344,
    .inPorts = &kIn344, .outPorts = &kOut344, .panelControlKind = kPanelCloudDelay,
    .eventOutputCount = 2, .inputLinkCount = 16, .valueCellCount = 5611,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Granular delay playing clouds of grains."};

// 345 "T"
constexpr InPortTable kIn345{1, {
    In("", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
constexpr OutPortTable kOut345{1, {
    Out("", kPolyAudio, 1, "Output"),
}};
// Two cells, with the output on the second. typeFlag is 0 as for the basic arithmetic, and the
// ports have no labels.
constexpr ModuleTypeDescriptor kType345{
    .name = "T", .typeFlag = 0, .helpNumber = 8345,
    .inPorts = &kIn345, .outPorts = &kOut345, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Passes its input through unchanged."};

// 360 "Saturator"
constexpr InPortTable kIn360{1, {
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Cell 0 is the output of each of the shapers from here to 372, as they compute a sample from
// their inputs and show it directly.
constexpr OutPortTable kOut360{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// The curve is fixed, so the signal on link 0 is the one input. Small values pass nearly
// unchanged, and large ones are held back more and more.
constexpr ModuleTypeDescriptor kType360{
    .name = "Saturator", .typeFlag = 1, .helpNumber = 8360,
    .inPorts = &kIn360, .outPorts = &kOut360, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Soft saturation."};

// 361 "Saturator 2"
constexpr InPortTable kIn361{5, {
    In("LA", "LA", kPolyEvent, routines::kSaturator2Level, kUnitRange, "Linear amount"),
    In("KH", "KH", kPolyEvent, routines::kSaturator2Hardness, kUnitRange, "Knee height"),
    In("KHA", "KHA", kPolyEvent, routines::kSaturator2Asymmetry, kUnitRange, "Knee height of the asymptote"),
    In("Offs", "Offs", kPolyEvent, routines::kSaturator2Offset, kSignalRange, "Offset"),
    In("In", "Out", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The four settings above are events that prepare the curve; the signal is the one audio input.
// Its long name is Out, and the test pins that text as it stands.
constexpr OutPortTable kOut361{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// 16 cells where the simple saturator has one, since the curve is described by values that the
// four routines write. typeFlag is 0 here, unlike the shapers around it.
constexpr ModuleTypeDescriptor kType361{
    .name = "Saturator 2", .typeFlag = 0, .helpNumber = 8361,
    .inPorts = &kIn361, .outPorts = &kOut361, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 16,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Saturation with adjustable curve."};

// 362 "Clipper"
constexpr InPortTable kIn362{3, {
    In("Max", "Max", kPolyAudio, 1, kSignalRange, "Upper limit"),
    In("Min", "Min", kPolyAudio, 2, kSignalRange, "Lower limit"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The limits are links 1 and 2 and the signal is link 0. The ports list the signal last, so a
// position in the table does not equal the link number.
constexpr OutPortTable kOut362{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// With limits of 0.5 and -0.25 an input of 0.8 gives 0.5 and one of -0.8 gives -0.25. Both limits
// are signals and may move. One cell is enough, as no sample depends on an earlier one.
constexpr ModuleTypeDescriptor kType362{
    .name = "Clipper", .typeFlag = 1, .helpNumber = 8362,
    .inPorts = &kIn362, .outPorts = &kOut362, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 3, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Clips its input to a range."};

// 363 "Mod. Clipper"
constexpr InPortTable kIn363{2, {
    In("M", "Mod", kPolyAudio, 0, kUnitRange, "Clipping level"),
    In("In", "In", kPolyAudio, 1, kSignalRange, "Input"),
}};
// Here the modulator has link 0 and the signal link 1, the reverse of the plain clipper. Chopper
// is the other shaper that numbers them this way.
constexpr OutPortTable kOut363{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// One level in place of two limits. Its range is 0 to 1, so it is a size without a sign and not a
// limit on one side.
constexpr ModuleTypeDescriptor kType363{
    .name = "Mod. Clipper", .typeFlag = 1, .helpNumber = 8363,
    .inPorts = &kIn363, .outPorts = &kOut363, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Clips its input to a modulated range."};

// 364 "Mirror 1"
constexpr InPortTable kIn364{2, {
    In("Max", "Max", kPolyAudio, 1, kSignalRange, "Upper limit"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The limit is link 1, as in the clipper. With the lower limit left out there are two links.
constexpr OutPortTable kOut364{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// What goes beyond the limit is folded back by the same amount: with a limit of 0.5 an input of
// 0.7 gives 0.3. A clipper would give 0.5 and lose the shape above the limit.
constexpr ModuleTypeDescriptor kType364{
    .name = "Mirror 1", .typeFlag = 1, .helpNumber = 8364,
    .inPorts = &kIn364, .outPorts = &kOut364, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Mirrors its input at an upper limit."};

// 365 "Mirror 2"
constexpr InPortTable kIn365{3, {
    In("Max", "Max", kPolyAudio, 1, kSignalRange, "Upper limit"),
    In("Min", "Min", kPolyAudio, 2, kSignalRange, "Lower limit"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Ports and links are those of the clipper, so the two types can be exchanged without
// reconnecting.
constexpr OutPortTable kOut365{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Folds at both limits: between -0.5 and 0.5 an input of -0.6 gives -0.4. Three links serve the
// limits and the signal, and one cell the result.
constexpr ModuleTypeDescriptor kType365{
    .name = "Mirror 2", .typeFlag = 1, .helpNumber = 8365,
    .inPorts = &kIn365, .outPorts = &kOut365, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 3, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Mirrors its input at an upper and a lower limit."};

// 366 "Chopper"
constexpr InPortTable kIn366{3, {
    In("M", "Mod", kPolyAudio, 0, kSignalRange, "Modulator"),
    In("X", "Factor", kPolyAudio, 2, kFactorRange, "Factor"),
    In("In", "In", kPolyAudio, 1, kSignalRange, "Input"),
}};
// The links are 0 for the modulator, 2 for the factor and 1 for the signal, which is neither the
// order of the ports nor that of the clippers.
constexpr OutPortTable kOut366{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// The factor starts at 1, which leaves the signal as it is. All three inputs are audio, so
// chopping can happen at audio speed.
constexpr ModuleTypeDescriptor kType366{
    .name = "Chopper", .typeFlag = 1, .helpNumber = 8366,
    .inPorts = &kIn366, .outPorts = &kOut366, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 3, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Chops its input by a modulator."};

// 367 "Shaper 1 BP"
constexpr InPortTable kIn367{3, {
    In("Bp", "Breakpt", kPolyAudio, 1, kSignalRange, "Breakpoint"),
    In("Sl", "Slope", kPolyAudio, 2, kSlopeRange, "Slope"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Breakpoint and slope are links 1 and 2, the signal is link 0. The larger shapers add pairs
// behind these.
constexpr OutPortTable kOut367{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// A panel graph can show the curve, hence the panel kind that the clippers lack. With slope 1 the
// line has no bend; with breakpoint 0.5 and slope 0 beyond it, an input of 0.8 would stay at 0.5.
constexpr ModuleTypeDescriptor kType367{
    .name = "Shaper 1 BP", .typeFlag = 1, .helpNumber = 8367,
    .inPorts = &kIn367, .outPorts = &kOut367, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 3, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Wave shaper with one breakpoint."};

// 368 "Shaper 2 BP"
constexpr InPortTable kIn368{5, {
    In("Bp1", "Brkpt Up", kPolyAudio, 1, kSignalRange, "Upper breakpoint"),
    In("Sl1", "Slope Up", kPolyAudio, 2, kSlopeRange, "Slope above the upper breakpoint"),
    In("Bp2", "Brkpt Dn", kPolyAudio, 3, kSignalRange, "Lower breakpoint"),
    In("Sl2", "Slope Dn", kPolyAudio, 4, kSlopeRange, "Slope below the lower breakpoint"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Two pairs of breakpoint and slope, upper on links 1 and 2, lower on 3 and 4. The part between
// them keeps its own course.
constexpr OutPortTable kOut368{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Five links: two pairs and the signal. The first pair has the link numbers of the single
// breakpoint shaper, so the meaning of links 1 and 2 carries over.
constexpr ModuleTypeDescriptor kType368{
    .name = "Shaper 2 BP", .typeFlag = 1, .helpNumber = 8368,
    .inPorts = &kIn368, .outPorts = &kOut368, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 5, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Wave shaper with two breakpoints."};

// 369 "Shaper 3 BP"
constexpr InPortTable kIn369{7, {
    In("Bp1", "Brkpt Up", kPolyAudio, 1, kSignalRange, "Upper breakpoint"),
    In("Sl1", "Slope Up", kPolyAudio, 2, kSlopeRange, "Slope above the upper breakpoint"),
    In("Bp2", "Brkpt Dn", kPolyAudio, 3, kSignalRange, "Lower breakpoint"),
    In("SL2", "Slope Dn", kPolyAudio, 4, kSlopeRange, "Slope below the lower breakpoint"),
    In("Sl+", "Slope +", kPolyAudio, 5, kSlopeRange, "Slope of the positive part"),
    In("Sl-", "Slope -", kPolyAudio, 6, kSlopeRange, "Slope of the negative part"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The third breakpoint has no port of its own: the inputs offer two breakpoints and slopes for the
// positive and the negative part, which meet at zero.
constexpr OutPortTable kOut369{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Seven links, the five of the type before and two slopes on 5 and 6. The output is computed from
// the present inputs alone, so the single cell suffices even here.
constexpr ModuleTypeDescriptor kType369{
    .name = "Shaper 3 BP", .typeFlag = 1, .helpNumber = 8369,
    .inPorts = &kIn369, .outPorts = &kOut369, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 7, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Wave shaper with three breakpoints."};

// 370 "Parabol Shp"
constexpr InPortTable kIn370{3, {
    In("Lin", "Linear", kPolyAudio, 1, kSignalRange, "Linear part"),
    In("Par", "Parabol", kPolyAudio, 2, kSignalRange, "Parabolic part"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The factors of the linear and the parabolic part are links 1 and 2. Both use the signal range
// and start at 0.
constexpr OutPortTable kOut370{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
constexpr ModuleTypeDescriptor kType370{
    .name = "Parabol Shp", .typeFlag = 1, .helpNumber = 8370,
    .inPorts = &kIn370, .outPorts = &kOut370, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 3, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Wave shaper with linear and parabolic parts."};

// 371 "Cubic Shp"
constexpr InPortTable kIn371{4, {
    In("Lin", "Linear", kPolyAudio, 1, kSignalRange, "Linear part"),
    In("Par", "Parabol", kPolyAudio, 2, kSignalRange, "Parabolic part"),
    In("Cub", "Cubic", kPolyAudio, 3, kSignalRange, "Cubic part"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Adds the cubic factor on link 3 and leaves the two others where they are. The signal is link 0
// again.
constexpr OutPortTable kOut371{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Four links and one cell. The cube keeps the sign of the input, so with Par at 0 the curve is
// symmetric about zero: 0.5 gives a cubic part of 0.125 and -0.5 one of -0.125.
constexpr ModuleTypeDescriptor kType371{
    .name = "Cubic Shp", .typeFlag = 1, .helpNumber = 8371,
    .inPorts = &kIn371, .outPorts = &kOut371, .panelControlKind = kPanelGraph,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Wave shaper with linear, parabolic and cubic parts."};

// 372 "Slew Limiter"
constexpr InPortTable kIn372{3, {
    In("Up", "Up", kPolyAudio, 1, kUnitRange, "Rise"),
    In("Dn", "Down", kPolyAudio, 2, kUnitRange, "Fall"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The output cell also serves as the memory: the next sample starts from the last output and moves
// towards the input by a limited amount.
constexpr OutPortTable kOut372{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Rise and fall are limited separately on links 1 and 2. A sudden jump of the input becomes a
// ramp; changes slower than the limits pass unchanged.
constexpr ModuleTypeDescriptor kType372{
    .name = "Slew Limiter", .typeFlag = 1, .helpNumber = 8372,
    .inPorts = &kIn372, .outPorts = &kOut372, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 3, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Limits how fast its input may rise and fall."};

// 373 "Peak Detect."
constexpr InPortTable kIn373{2, {
    In("Rel", "Release", kPolyEvent, routines::kEnvelopeDecay, kTimeRange, "Release time"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The follower's level is read from cell 0. The release input above uses the decay routine of the
// envelopes, so both store a falling rate in the same way.
constexpr OutPortTable kOut373{1, {
    Out("Out", kPolyAudio, 0, "Output"),
}};
// Jumps up with the signal and falls with the release time, which is why there is a release but no
// attack. Two cells hold the level and one more value without a port.
constexpr ModuleTypeDescriptor kType373{
    .name = "Peak Detect.", .typeFlag = 1, .helpNumber = 8373,
    .inPorts = &kIn373, .outPorts = &kOut373, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Follows the peaks of its input."};

// 374 "Sample & H."
constexpr InPortTable kIn374{2, {
    In("C", "Clock", kPolyAudio, 0, kGateRange, "Clock: samples the input when it rises"),
    In("In", "In", kPolyAudio, 1, kSignalRange, "Input"),
}};
// Cell 1 is the held value. Cell 0 has no port; a rise of the clock can be seen only by comparing
// it with its last value, which has to be kept somewhere.
constexpr OutPortTable kOut374{1, {
    Out("Out", kPolyAudio, 1, "Output"),
}};
// The clock is link 0 and the signal link 1. Between two rises the output does not follow the
// input: a signal that goes from 0.2 to 0.9 after the clock still gives 0.2.
constexpr ModuleTypeDescriptor kType374{
    .name = "Sample & H.", .typeFlag = 1, .helpNumber = 8374,
    .inPorts = &kIn374, .outPorts = &kOut374, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Samples its input when the clock rises and holds it."};

// 375 "Quantize"
constexpr InPortTable kIn375{2, {
    In("St", "Stepsize", kPolyAudio, 1, kUnitRange, "Step size"),
    In("In", "Quant.In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Both outputs are audio, result on cell 0 and error on cell 1, the same cells as in the event
// type of this name.
constexpr OutPortTable kOut375{2, {
    Out("Out", kPolyAudio, 0, "Output"),
    Out("Err", kPolyAudio, 1, "Rounding error"),
}};
// The audio form of type 134, without the offset. Step is link 1 in both, but the signal here is
// link 0, where the event form has its offset. With step 0.5 an input of 0.6 gives 0.5.
constexpr ModuleTypeDescriptor kType375{
    .name = "Quantize", .typeFlag = 1, .helpNumber = 8375,
    .inPorts = &kIn375, .outPorts = &kOut375, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 2, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Rounds its input to a step size."};

// 376 "Freq. Divider"
constexpr InPortTable kIn376{4, {
    In("C+", "C+", kPolyAudio, 1, kSignalRange, "Upper switching threshold"),
    In("C-", "C-", kPolyAudio, 2, kSignalRange, "Lower switching threshold"),
    In("A", "A", kPolyAudio, 3, kAmplRange, "Amplitude"),
    In("In", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The result is cell 1 of five. The other cells have no port and can hold the state that the two
// thresholds switch.
constexpr OutPortTable kOut376{1, {
    Out("Out", kPolyAudio, 1, "Output"),
}};
// Two thresholds give a hysteresis: small noise around one of them does not switch the state twice
// as long as it stays clear of the other. The event type 404 has the same name and divides by a
// number, which this one has no input for.
constexpr ModuleTypeDescriptor kType376{
    .name = "Freq. Divider", .typeFlag = 1, .helpNumber = 8376,
    .inPorts = &kIn376, .outPorts = &kOut376, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 4, .valueCellCount = 5,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Divides the frequency of its input."};

// 400 "Accumulator"
constexpr InPortTable kIn400{2, {
    In("Set", "Set", kPolyEvent, routines::kCountingStoreAndSend, kValueRange, "Sets the sum to this value"),
    In("In", "In", kPolyEvent, routines::kCountingAccumulate, kSignalRange, "Input"),
}};
// The sum is kept in cell 0, which is also the output.
constexpr OutPortTable kOut400{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Events 0.5, 0.5 and 1 bring the sum from 0 to 2. Set replaces the sum by a given value; 0 starts
// it again. Unlike Integrator it works with events, so time between events adds nothing.
constexpr ModuleTypeDescriptor kType400{
    .name = "Accumulator", .typeFlag = 1, .helpNumber = 8400,
    .inPorts = &kIn400, .outPorts = &kOut400, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Adds up the events at its input."};

// 401 "Counter"
constexpr InPortTable kIn401{3, {
    In("Set", "Set", kPolyEvent, routines::kCountingCounterSet, kValueRange, "Sets the count to this value"),
    In("Up", "Up", kPolyEvent, routines::kCountingCounterUp, kGateRange, "Counts up"),
    In("Dn", "Down", kPolyEvent, routines::kCountingCounterDown, kGateRange, "Counts down"),
}};
// One cell as counter and output. Up and Down have separate routines, as the direction is given by
// the port and not by the value.
constexpr OutPortTable kOut401{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Set brings the counter to a value, and the two other inputs move it from there: after Set 5, Up,
// Up and Down it stands at 6. No links are needed.
constexpr ModuleTypeDescriptor kType401{
    .name = "Counter", .typeFlag = 1, .helpNumber = 8401,
    .inPorts = &kIn401, .outPorts = &kOut401, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Counts up and down."};

// 402 "Randomize"
constexpr InPortTable kIn402{2, {
    In("Rng", "Range", kPolyAudio, 0, kUnitRange, "Range of the random amount"),
    In("In", "In", kPolyEvent, routines::kEventShaperRandomize, kValueRange, "Input"),
}};
// The result is cell 0 and the second cell has no port. The range is read through link 0 when an
// event arrives.
constexpr OutPortTable kOut402{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// A range of 0 adds nothing and passes events unchanged. The range is a signal and causes no
// output by itself; one event in gives one event out.
constexpr ModuleTypeDescriptor kType402{
    .name = "Randomize", .typeFlag = 1, .helpNumber = 8402,
    .inPorts = &kIn402, .outPorts = &kOut402, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 1, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Adds a random amount to each event."};

// 404 "Freq. Divider"
constexpr InPortTable kIn404{4, {
    In("N", "Div by", kPolyAudio, 0, kCountRange, "Divisor"),
    In("W", "Width", kPolyAudio, 1, kHalfRange, "Width of the output pulse"),
    In("In", "Div In", kPolyEvent, routines::kDividerIn, kGateRange, "Events to divide"),
    In("Rst", "Div Rst", kPolyEvent, routines::kDividerReset, kGateRange, "Reset"),
}};
// One event output on cell 0. The state between the input events has the second cell.
constexpr OutPortTable kOut404{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// With a divisor of 4 there is one output pulse for four input events; with a width of 0.5 it
// lasts for two of them. Reset starts the count again, so two dividers can be brought into step.
// Divisor and width are links 0 and 1.
constexpr ModuleTypeDescriptor kType404{
    .name = "Freq. Divider", .typeFlag = 1, .helpNumber = 8404,
    .inPorts = &kIn404, .outPorts = &kOut404, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Divides the rate of the events at its input."};

// 405 "Ctrl. Shp 1"
constexpr InPortTable kIn405{4, {
    In("100", "100", kPolyAudio, 2, kSignalRange, "Output value at 100 % of the input range"),
    In("50", "50", kPolyAudio, 1, kSignalRange, "Output value at 50 % of the input range"),
    In("0", "0", kPolyAudio, 0, kSignalRange, "Output value at 0 % of the input range"),
    In("In", "In", kPolyEvent, routines::kEventShaperShaper3, kSignalRange, "Input"),
}};
// The points are listed from 100 down to 0 so that the highest stands on top, while their links
// rise from 0 to 2. The lowest point is link 0.
constexpr OutPortTable kOut405{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Three points, the middle one being the breakpoint. Between them the curve runs in straight
// parts: with values 0, 0.8 and 1, an input a quarter of the way up gives 0.4. The points are read
// when an event arrives.
constexpr ModuleTypeDescriptor kType405{
    .name = "Ctrl. Shp 1", .typeFlag = 1, .helpNumber = 8405,
    .inPorts = &kIn405, .outPorts = &kOut405, .panelControlKind = kPanelGraph,
    .eventOutputCount = 1, .inputLinkCount = 3, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Control shaper with one breakpoint."};

// 406 "Ctrl. Shp 2"
constexpr InPortTable kIn406{5, {
    In("100", "100", kPolyAudio, 3, kSignalRange, "Output value at 100 % of the input range"),
    In("66", "66", kPolyAudio, 2, kSignalRange, "Output value at 66 % of the input range"),
    In("33", "33", kPolyAudio, 1, kSignalRange, "Output value at 33 % of the input range"),
    In("0", "0", kPolyAudio, 0, kSignalRange, "Output value at 0 % of the input range"),
    In("In", "In", kPolyEvent, routines::kEventShaperShaper4, kSignalRange, "Input"),
}};
// The links run against the list again, from 0 for the lowest point to 3 for the highest. The
// points at 33 and 66 divide the input into three parts.
constexpr OutPortTable kOut406{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Each shaper has a routine made for its number of points, kEventShaperShaper4 here, and as many
// links as points. A routine for another number would read the wrong links.
constexpr ModuleTypeDescriptor kType406{
    .name = "Ctrl. Shp 2", .typeFlag = 1, .helpNumber = 8406,
    .inPorts = &kIn406, .outPorts = &kOut406, .panelControlKind = kPanelGraph,
    .eventOutputCount = 1, .inputLinkCount = 4, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Control shaper with two breakpoints."};

// 407 "Ctr. Shp 3"
constexpr InPortTable kIn407{6, {
    In("100", "100", kPolyAudio, 4, kSignalRange, "Output value at 100 % of the input range"),
    In("75", "75", kPolyAudio, 3, kSignalRange, "Output value at 75 % of the input range"),
    In("50", "50", kPolyAudio, 2, kSignalRange, "Output value at 50 % of the input range"),
    In("25", "25", kPolyAudio, 1, kSignalRange, "Output value at 25 % of the input range"),
    In("0", "0", kPolyAudio, 0, kSignalRange, "Output value at 0 % of the input range"),
    In("In", "In", kPolyEvent, routines::kEventShaperShaper5, kSignalRange, "Input"),
}};
// Point 0 is link 0 and point 100 is link 4, so a point at p percent is link p / 25.
constexpr OutPortTable kOut407{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Five links and one cell. With all points at 0, their default, each event gives 0; the points
// have to be set before the shaper passes anything.
constexpr ModuleTypeDescriptor kType407{
    .name = "Ctr. Shp 3", .typeFlag = 1, .helpNumber = 8407,
    .inPorts = &kIn407, .outPorts = &kOut407, .panelControlKind = kPanelGraph,
    .eventOutputCount = 1, .inputLinkCount = 5, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Control shaper with three breakpoints."};

// 408 "And"
constexpr InPortTable kIn408{2, {
    In("A", "A", kPolyEvent, routines::kLogicAndA, kGateRange, "A"),
    In("B", "B", kPolyEvent, routines::kLogicAndB, kGateRange, "B"),
}};
// Each logic type offers its result and the opposite, on cells 0 and 1, so that no extra inverter
// is needed.
constexpr OutPortTable kOut408{2, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("Not", kPolyEvent, 1, "Inverted output"),
}};
// Four cells: the two outputs and two more without a port. An event brings the state of one input,
// so the result needs the last state of the other.
constexpr ModuleTypeDescriptor kType408{
    .name = "And", .typeFlag = 1, .helpNumber = 8408,
    .inPorts = &kIn408, .outPorts = &kOut408, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Logical AND of A and B."};

// 409 "Or"
constexpr InPortTable kIn409{2, {
    In("A", "A", kPolyEvent, routines::kLogicOrA, kGateRange, "A"),
    In("B", "B", kPolyEvent, routines::kLogicOrB, kGateRange, "B"),
}};
// The two outputs have the cells of And. All four logic types agree in this.
constexpr OutPortTable kOut409{2, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("Not", kPolyEvent, 1, "Inverted output"),
}};
// On as soon as one of the inputs is on. Its two input routines are separate, one for each side,
// as for And.
constexpr ModuleTypeDescriptor kType409{
    .name = "Or", .typeFlag = 1, .helpNumber = 8409,
    .inPorts = &kIn409, .outPorts = &kOut409, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Logical OR of A and B."};

// 410 "Exor"
constexpr InPortTable kIn410{2, {
    In("A", "A", kPolyEvent, routines::kLogicExorA, kGateRange, "A"),
    In("B", "B", kPolyEvent, routines::kLogicExorB, kGateRange, "B"),
}};
// The inverted output is on when both inputs are equal.
constexpr OutPortTable kOut410{2, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("Not", kPolyEvent, 1, "Inverted output"),
}};
// On when just one of the two is on: 1 and 0 give 1, while 1 and 1 give 0. Layout and counts are
// those of And and Or, so the routines make the whole difference.
constexpr ModuleTypeDescriptor kType410{
    .name = "Exor", .typeFlag = 1, .helpNumber = 8410,
    .inPorts = &kIn410, .outPorts = &kOut410, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Logical exclusive OR of A and B."};

// 411 "Not"
constexpr InPortTable kIn411{1, {
    In("In", "In", kPolyEvent, routines::kLogicNot, kGateRange, "Input"),
}};
// Here the first output carries the inverted input and the second undoes that again, by the rule
// that the second output is the opposite of the first.
constexpr OutPortTable kOut411{2, {
    Out("Out", kPolyEvent, 0, "Output"),
    Out("Not", kPolyEvent, 1, "Inverted output"),
}};
// Two cells and not four, because one input leaves nothing to remember for another.
constexpr ModuleTypeDescriptor kType411{
    .name = "Not", .typeFlag = 1, .helpNumber = 8411,
    .inPorts = &kIn411, .outPorts = &kOut411, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Logical NOT of its input."};

// 412 "Order"
constexpr InPortTable kIn412{1, {
    In("In", "In", kPolyEvent, routines::kOrder, kValueRange, "Input"),
}};
// The cells follow the turn: output n reads cell n - 1. Their order is the purpose of the module,
// so the entries must not be sorted differently.
constexpr OutPortTable kOut412{3, {
    Out("1", kPolyEvent, 0, "Output in turn 1"),
    Out("2", kPolyEvent, 1, "Output in turn 2"),
    Out("3", kPolyEvent, 2, "Output in turn 3"),
}};
// Use it when a value has to arrive at one place before another, such as an operand before the
// event that starts the calculation. The value is the same at the three outputs.
constexpr ModuleTypeDescriptor kType412{
    .name = "Order", .typeFlag = 1, .helpNumber = 8412,
    .inPorts = &kIn412, .outPorts = &kOut412, .panelControlKind = kPanelNone,
    .eventOutputCount = 3, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends each event to its outputs one after the other."};

// 413 "Iteration"
constexpr InPortTable kIn413{3, {
    In("Trg", "Trg", kPolyEvent, routines::kCountingIteration, kGateRange, "Trigger"),
    In("Inc", "Increment", kPolyAudio, 0, kFactorRange, "Increment between values"),
    In("N", "N", kPolyAudio, 1, kCountRange, "Number of values"),
}};
// All values of a series leave through this one output, one after the other.
constexpr OutPortTable kOut413{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Increment and number are links 0 and 1, read at the trigger. Each value is the one before plus
// the increment, so N = 4 gives four events. One cell is enough, as the present value is all that
// goes on from step to step.
constexpr ModuleTypeDescriptor kType413{
    .name = "Iteration", .typeFlag = 1, .helpNumber = 8413,
    .inPorts = &kIn413, .outPorts = &kOut413, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends a series of values on each trigger."};

// 414 "Separator"
constexpr InPortTable kIn414{2, {
    In("Thld", "Threshld", kPolyAudio, 0, kSignalRange, "Threshold"),
    In("In", "In", kPolyEvent, routines::kEventShaperSeparator, kValueRange, "Input"),
}};
// Hi is listed first but reads cell 1; Lo reads cell 0. The description of the type sends the
// events that are not above the threshold to Lo, which includes a value equal to it.
constexpr OutPortTable kOut414{2, {
    Out("Hi", kPolyEvent, 1, "Events above the threshold"),
    Out("Lo", kPolyEvent, 0, "Events below the threshold"),
}};
constexpr ModuleTypeDescriptor kType414{
    .name = "Separator", .typeFlag = 1, .helpNumber = 8414,
    .inPorts = &kIn414, .outPorts = &kOut414, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 2, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends events above the threshold to Hi and the others to Lo."};

// 415 "Value"
constexpr InPortTable kIn415{2, {
    In("In", "In", kPolyEvent, routines::kCountingValueIn, kGateRange, "Sends the value"),
    In("Val", "Value", kPolyAudio, 0, kValueRange, "Value"),
}};
// The output shows what the link delivered at the last event. The incoming value itself does not
// matter, just its arrival.
constexpr OutPortTable kOut415{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Separates the moment from the value: In is the event, Val is link 0. It can also be used to turn
// a signal into events at chosen times.
constexpr ModuleTypeDescriptor kType415{
    .name = "Value", .typeFlag = 1, .helpNumber = 8415,
    .inPorts = &kIn415, .outPorts = &kOut415, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 1, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends the value when an event arrives at its input."};

// 417 ">>"
constexpr InPortTable kIn417{1, {
    In("", "In", kPolyEvent, routines::PerInputForward(0), kValueRange, "Input"),
}};
// The single input takes the routine for position 0, PerInputForward(0), by the scheme that the
// adder and multiplier use for their inputs.
constexpr OutPortTable kOut417{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// Passing on needs no calculation, yet two cells are counted as for the adder, whose way of
// building routine ids it shares. typeFlag is 0 as well.
constexpr ModuleTypeDescriptor kType417{
    .name = ">>", .typeFlag = 0, .helpNumber = 8417,
    .inPorts = &kIn417, .outPorts = &kOut417, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Forwards its input events."};

// 418 "StpFlt"
constexpr InPortTable kIn418{2, {
    In("In", "In", kPolyEvent, routines::kEventShaperStepFilterIn, kValueRange, "Input"),
    In("Tol", "Tolerance", kPolyEvent, routines::kEventShaperStepFilterTolerance, kUnitRange, "Tolerance"),
}};
// The output is cell 0; the other cell has no port and can hold the tolerance, which comes by an
// event.
constexpr OutPortTable kOut418{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// Thins out a stream of events. After 0.50 with a tolerance of 0.1 the values 0.55 and 0.58 are
// dropped and 0.65 passes. The tolerance starts at 0, which drops repeated values and nothing
// else.
constexpr ModuleTypeDescriptor kType418{
    .name = "StpFlt", .typeFlag = 0, .helpNumber = 8418,
    .inPorts = &kIn418, .outPorts = &kOut418, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Passes on events that differ from the last by more than the tolerance."};

// 419 "Timer"
constexpr InPortTable kIn419{1, {
    In("In", "Timer In", kPolyEvent, routines::kEventShaperTimer, kGateRange, "Events to time"),
}};
// The frequency comes first in the list but has cell 1, the time has cell 0. One is the reciprocal
// of the other.
constexpr OutPortTable kOut419{2, {
    Out("F", kPolyEvent, 1, "Frequency of the events"),
    Out("T", kPolyEvent, 0, "Time between events"),
}};
// Needs two events before it can measure. The third cell, without a port, can keep the moment of
// the last one. At 500 ms between events the frequency is 2 Hz if the time is counted in seconds.
constexpr ModuleTypeDescriptor kType419{
    .name = "Timer", .typeFlag = 1, .helpNumber = 8419,
    .inPorts = &kIn419, .outPorts = &kOut419, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Measures the time between events."};

// 420 "Hold"
constexpr InPortTable kIn420{2, {
    In("T", "Trigger", kPolyEvent, routines::kHoldTrigger, kGateRange, "Trigger"),
    In("H", "Hold", kPolyAudio, 0, kValueRange, "Value held"),
}};
// One output cell and one cell more without a port.
constexpr OutPortTable kOut420{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// The trigger is an event and the value is link 0. When the trigger comes on, the present value is
// taken; later changes at the input do not reach the output while it stays on.
constexpr ModuleTypeDescriptor kType420{
    .name = "Hold", .typeFlag = 1, .helpNumber = 8420,
    .inPorts = &kIn420, .outPorts = &kOut420, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 1, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Holds the value of its input while the trigger is on."};

// 421 "Event Table"
constexpr InPortTable kIn421{10, {
    In("RX", "ReadX", kPolyAudio, 0, kUnitRange, "Read position"),
    In("RY", "ReadY", kPolyAudio, 1, kUnitRange, "Read row"),
    In("R", "Read", kPolyEvent, routines::kTableRead, kGateRange, "Reads the table"),
    In("WX", "WriteX", kPolyAudio, 2, kUnitRange, "Write position"),
    In("WY", "WriteY", kPolyAudio, 3, kUnitRange, "Write row"),
    In("In", "Input", kPolyEvent, routines::kTableWrite, kValueRange, "Value written into the table"),
    In("XO", "XOffset", kPolyEvent, routines::kTableXOffset, kValueRange, "Offset of the display in X"),
    In("XR", "XRange", kPolyEvent, routines::kTableXRange, kValueRange, "Range of the display in X"),
    In("YO", "YOffset", kPolyEvent, routines::kTableYOffset, kValueRange, "Offset of the display in Y"),
    In("YR", "YRange", kPolyEvent, routines::kTableYRange, kValueRange, "Range of the display in Y"),
}};
// The same two display outputs as in Audio Table, on cells 0 and 1. The value read is cell 2 again
// but an event, since this table is read by an event.
constexpr OutPortTable kOut421{3, {
    Out("Out", kPolyEvent, 2, "Output"),
    Out("DX", kMonoEvent, 0, "Displayed X range"),
    Out("DY", kMonoEvent, 1, "Displayed Y range"),
}};
// Reading and writing are separate events here, R and In, and the positions are links 0 to 3, read
// at that moment. Set the position before the event is sent, or the old one is used. Counts and
// display routines equal those of Audio Table, so a change there has to fit both.
constexpr ModuleTypeDescriptor kType421{
    .name = "Event Table", .typeFlag = 1, .helpNumber = 8421,
    .inPorts = &kIn421, .outPorts = &kOut421, .panelControlKind = kPanelEventTable,
    .eventOutputCount = 15, .inputLinkCount = 10, .valueCellCount = 20,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A table of event values that can be read and written."};

// 440 "Tapedeck 1-Ch"
constexpr InPortTable kIn440{7, {
    In("Rec", "Rec", kMonoEvent, 119, kGateRange, "Records"),
    In("Play", "Play", kMonoEvent, 120, kGateRange, "Plays"),
    In("Lp", "Loop", kMonoEvent, 121, kGateRange, "Loops the tape"),
    In("In", "In", kMonoAudio, 0, kSignalRange, "Input"),
    In("Pse", "Pause", kMonoEvent, 238, kGateRange, "Pauses"),
    In("Pos", "Pos", kMonoEvent, 239, kIndexRange, "Position"),
    In("Spd", "Speed", kMonoEvent, 247, kSpeedRange, "Playback speed"),
}};
// The position is audio on cell 61 and the tape's signal is cell 10; the five states and the
// length are events on cells 0 to 4. Wrp has no input of its own, since it reports what the tape
// did.
constexpr OutPortTable kOut440{7, {
    Out("Out", kMonoAudio, 10, "Output"),
    Out("Rec", kMonoEvent, 0, "Recording"),
    Out("Play", kMonoEvent, 1, "Playing"),
    Out("Wrp", kMonoEvent, 2, "Tape wrapped around"),
    Out("Pse", kMonoEvent, 3, "Paused"),
    Out("Pos", kMonoAudio, 61, "Position"),
    Out("Lng", kMonoEvent, 4, "Length of the sample"),
}};
// Seven inputs but one link, as all controls are events with routine ids and just the signal is
// audio. The five event outputs fill the first five of 64 cells. The highest cell at a port is 61.
constexpr ModuleTypeDescriptor kType440{
    .name = "Tapedeck 1-Ch", .typeFlag = 1, .helpNumber = 8440,
    .inPorts = &kIn440, .outPorts = &kOut440, .panelControlKind = kPanelTapeDeck,
    .eventOutputCount = 5, .inputLinkCount = 1, .valueCellCount = 64,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Mono tape deck: records and plays its input."};

// 441 "Tapedeck 2-Ch"
constexpr InPortTable kIn441{8, {
    In("Rec", "Rec", kMonoEvent, 119, kGateRange, "Records"),
    In("Play", "Play", kMonoEvent, 120, kGateRange, "Plays"),
    In("Lp", "Loop", kMonoEvent, 121, kGateRange, "Loops the tape"),
    In("In L", "In L", kMonoAudio, 0, kSignalRange, "Left input"),
    In("In R", "In R", kMonoAudio, 1, kSignalRange, "Right input"),
    In("Pse", "Pause", kMonoEvent, 238, kGateRange, "Pauses"),
    In("Pos", "Pos", kMonoEvent, 239, kIndexRange, "Position"),
    In("Spd", "Speed", kMonoEvent, 247, kSpeedRange, "Playback speed"),
}};
// The second channel is cell 11, next to the first. All other outputs keep the cells of the mono
// deck, so their numbers are not moved by the added port.
constexpr OutPortTable kOut441{8, {
    Out("L", kMonoAudio, 10, "Left output"),
    Out("R", kMonoAudio, 11, "Right output"),
    Out("Rec", kMonoEvent, 0, "Recording"),
    Out("Play", kMonoEvent, 1, "Playing"),
    Out("Wrp", kMonoEvent, 2, "Tape wrapped around"),
    Out("Pse", kMonoEvent, 3, "Paused"),
    Out("Pos", kMonoAudio, 61, "Position"),
    Out("Lng", kMonoEvent, 4, "Length of the sample"),
}};
// Two links for the two channels; the controls use the same seven-input scheme and ids as the mono
// deck. 64 cells are counted in both types, so the mono deck already has room for the second
// channel.
constexpr ModuleTypeDescriptor kType441{
    .name = "Tapedeck 2-Ch", .typeFlag = 1, .helpNumber = 8441,
    .inPorts = &kIn441, .outPorts = &kOut441, .panelControlKind = kPanelTapeDeck,
    .eventOutputCount = 5, .inputLinkCount = 2, .valueCellCount = 64,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Stereo tape deck: records and plays its inputs."};

// 442 "}"
constexpr InPortTable kIn442{1, {
    In("", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// Mono output behind a polyphonic input: the number of voices changes inside the module.
constexpr OutPortTable kOut442{1, {
    Out("", kMonoAudio, 0, "Output"),
}};
// Both monophonic flags are 0, because the type joins a polyphonic and a mono side and belongs to
// neither. Three voices at 0.2 give 0.6, so the level rises with the number of voices.
constexpr ModuleTypeDescriptor kType442{
    .name = "}", .typeFlag = 0, .helpNumber = 8442,
    .inPorts = &kIn442, .outPorts = &kOut442, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 1, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sums the voices of its input into one mono signal."};

// 443 "}"
constexpr InPortTable kIn443{1, {
    In("", "In", kPolyEvent, routines::kVoiceRoutingMerge, kValueRange, "Input"),
}};
// The event form of the type above, with the same name and the same step from polyphonic to mono.
constexpr OutPortTable kOut443{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// Events are not added up but passed on singly: three voices that each send a value cause three
// mono events. The input has a routine and thus no link.
constexpr ModuleTypeDescriptor kType443{
    .name = "}", .typeFlag = 0, .helpNumber = 8443,
    .inPorts = &kIn443, .outPorts = &kOut443, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Passes polyphonic events on as mono events."};

// 444 "Select Max"
constexpr InPortTable kIn444{2, {
    In("In", "In", kPolyEvent, routines::kVoiceSelectMaxIn, kValueRange, "Input"),
    In("G", "Gate", kPolyEvent, routines::kVoiceSelectMaxGate, kGateRange, "Gate"),
}};
// One mono event for all voices. The gate decides which of them take part.
constexpr OutPortTable kOut444{1, {
    Out("Out", kMonoEvent, 0, "Output"),
}};
// With values 3, 7 and 5, and the gate of the second voice off, the result is 5. Value and gate
// are separate events, so the module has to keep the state of its voices between them; three cells
// are counted.
constexpr ModuleTypeDescriptor kType444{
    .name = "Select Max", .typeFlag = 1, .helpNumber = 8444,
    .inPorts = &kIn444, .outPorts = &kOut444, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends the largest value of the voices whose gate is on."};

// 445 "Select Min"
constexpr InPortTable kIn445{2, {
    In("In", "In", kPolyEvent, routines::kVoiceSelectMinIn, kValueRange, "Input"),
    In("G", "Gate", kPolyEvent, routines::kVoiceSelectMinGate, kGateRange, "Gate"),
}};
// The output entry equals that of Select Max.
constexpr OutPortTable kOut445{1, {
    Out("Out", kMonoEvent, 0, "Output"),
}};
// The counterpart of type 444 with its own pair of routines. With the same voices as in the
// example there, 3 is sent. Voices whose gate is off must not count, or one released at 0 would
// always win.
constexpr ModuleTypeDescriptor kType445{
    .name = "Select Min", .typeFlag = 1, .helpNumber = 8445,
    .inPorts = &kIn445, .outPorts = &kOut445, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends the smallest value of the voices whose gate is on."};

// 446 "A/E"
constexpr InPortTable kIn446{1, {
    In("", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The step from audio to events shows in the kinds: link 0 at the input, an event cell at the
// output.
constexpr OutPortTable kOut446{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// Runs without a clock or a rate input, which the two types that follow add. typeFlag is 0, as for
// the other small converters without labels.
constexpr ModuleTypeDescriptor kType446{
    .name = "A/E", .typeFlag = 0, .helpNumber = 8446,
    .inPorts = &kIn446, .outPorts = &kOut446, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 1, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts an audio signal into events."};

// 447 "A to E Trig"
constexpr InPortTable kIn447{2, {
    In("C", "Clock", kPolyAudio, 0, kGateRange, "Clock"),
    In("In", "In", kPolyAudio, 1, kSignalRange, "Input"),
}};
// The event output has cell 0 and the second cell no port, as the clock's last value is needed to
// see it rise.
constexpr OutPortTable kOut447{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// An event is sent when the clock signal rises, with the value of the input at that sample. A
// clock that is fixed at 1 sends nothing after its first rise.
constexpr ModuleTypeDescriptor kType447{
    .name = "A to E Trig", .typeFlag = 1, .helpNumber = 8447,
    .inPorts = &kIn447, .outPorts = &kOut447, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts an audio signal into events at a clock."};

// 448 "A to E Perm"
constexpr InPortTable kIn448{2, {
    In("F", "Freq", kPolyAudio, 0, kFreqRange, "Frequency modulation in Hz"),
    In("In", "In", kPolyAudio, 1, kSignalRange, "Input"),
}};
// Output as in the clocked converter. The rate decides how many events arrive there.
constexpr OutPortTable kOut448{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// The rate is a frequency on link 0 and takes the place of the clock. At 100 Hz there is an event
// each 10 ms. A higher rate follows the signal better and costs more events for all modules behind
// it.
constexpr ModuleTypeDescriptor kType448{
    .name = "A to E Perm", .typeFlag = 1, .helpNumber = 8448,
    .inPorts = &kIn448, .outPorts = &kOut448, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts an audio signal into events at a rate."};

// 449 "A to Gate"
constexpr InPortTable kIn449{2, {
    In("T", "Trigger", kPolyAudio, 0, kGateRange, "Trigger"),
    In("A", "Ampl", kPolyAudio, 1, kAmplRange, "Amplitude of the gate"),
}};
// Labelled G, as the result can drive the gate input of an envelope directly.
constexpr OutPortTable kOut449{1, {
    Out("G", kPolyEvent, 0, "Gate"),
}};
// The amplitude on link 1 becomes the value of the gate, so it can act as a velocity; its default
// is 1. Events are sent at the edges of the trigger and not for each sample.
constexpr ModuleTypeDescriptor kType449{
    .name = "A to Gate", .typeFlag = 1, .helpNumber = 8449,
    .inPorts = &kIn449, .outPorts = &kOut449, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 2, .valueCellCount = 2,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Turns an audio trigger into a gate."};

// 450 "To Voice"
constexpr InPortTable kIn450{2, {
    In("V", "V", kMonoAudio, 0, kVoiceRange, "Voice"),
    In("In", "In", kMonoEvent, routines::kVoiceRoutingToVoice, kValueRange, "Input"),
}};
// From mono to polyphonic: the output has a value for each voice, of which one is changed.
constexpr OutPortTable kOut450{1, {
    Out("Out", kPolyEvent, 0, "Output"),
}};
// The voice number is link 0 and is read when the event arrives, so set it first. Both monophonic
// flags are 0, as in the other types that change between mono and polyphonic.
constexpr ModuleTypeDescriptor kType450{
    .name = "To Voice", .typeFlag = 1, .helpNumber = 8450,
    .inPorts = &kIn450, .outPorts = &kOut450, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 1, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends its input to one voice."};

// 451 "From Voice"
constexpr InPortTable kIn451{2, {
    In("V", "V", kMonoAudio, 0, kVoiceRange, "Voice"),
    In("In", "In", kPolyEvent, routines::kVoiceRoutingFromVoice, kValueRange, "Input"),
}};
// The reverse direction, polyphonic in and mono out. The voice number is mono in both types, since
// it selects one voice for the whole module.
constexpr OutPortTable kOut451{1, {
    Out("Out", kMonoEvent, 0, "Output"),
}};
// Events of the chosen voice pass and those of the others do not. The counts equal those of To
// Voice: one link for the number, one cell for the result.
constexpr ModuleTypeDescriptor kType451{
    .name = "From Voice", .typeFlag = 1, .helpNumber = 8451,
    .inPorts = &kIn451, .outPorts = &kOut451, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 1, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Takes its input from one voice."};

// 452 "S"
constexpr InPortTable kIn452{1, {
    In("", "In", kPolyEvent, routines::kSmootherIn, kValueRange, "Input"),
}};
// The output is audio on cell 0, although the input is an event. The routine has the name of a
// smoother.
constexpr OutPortTable kOut452{1, {
    Out("", kPolyAudio, 0, "Output"),
}};
// Three cells: the output and two without a port, enough for a present value that moves towards a
// target. A jump from 0 to 1 in one event would otherwise be heard as a click.
constexpr ModuleTypeDescriptor kType452{
    .name = "S", .typeFlag = 0, .helpNumber = 8452,
    .inPorts = &kIn452, .outPorts = &kOut452, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts events into an audio signal."};

// 453 "S"
constexpr InPortTable kIn453{1, {
    In("", "In", kPolyAudio, 0, kSignalRange, "Input"),
}};
// The opposite direction under the same name, from link 0 to an event output.
constexpr OutPortTable kOut453{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// As many cells as the type above, but one link and one event output. Type 446 converts in the
// same direction with a single cell.
constexpr ModuleTypeDescriptor kType453{
    .name = "S", .typeFlag = 0, .helpNumber = 8453,
    .inPorts = &kIn453, .outPorts = &kOut453, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 1, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Converts an audio signal into events."};

// 454 "Master"
constexpr InPortTable kIn454{2, {
    In("Tun", "Tune", kMonoEvent, routines::kInstrumentSettingMasterTune, kTuneRange, "Master tuning"),
    In("Lvl", "Level", kMonoEvent, routines::kInstrumentSettingMasterLevel, kLevelRange, "Master level in decibels"),
}};
// The outputs repeat the two inputs, so other modules can see the present tuning and level.
constexpr OutPortTable kOut454{2, {
    Out("Tun", kMonoEvent, 0, "Tuning"),
    Out("Lvl", kMonoEvent, 1, "Level in decibels"),
}};
// Inputs and outputs are mono events, since the settings hold for the whole ensemble. The two
// routines change settings outside the module; its two cells are those of the outputs.
constexpr ModuleTypeDescriptor kType454{
    .name = "Master", .typeFlag = 1, .helpNumber = 8454,
    .inPorts = &kIn454, .outPorts = &kOut454, .panelControlKind = kPanelNone,
    .eventOutputCount = 2, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Master tune and level of the ensemble."};

// 455 "Tempo Info"
constexpr OutPortTable kOut455{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// Built like the simple MIDI sources, with no input and a mono event output on cell 0. A receiver
// gets an event when the tempo changes and need not ask for it.
constexpr ModuleTypeDescriptor kType455{
    .name = "Tempo Info", .typeFlag = 1, .helpNumber = 8455,
    .inPorts = &kNoInPorts, .outPorts = &kOut455, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Tempo of the ensemble."};

// 456 "Voice Info"
constexpr OutPortTable kOut456{4, {
    Out("V", kPolyEvent, 0, "Voice number"),
    Out("Vcs", kMonoEvent, 1, "Number of voices"),
    Out("Min", kMonoEvent, 2, "Lowest voice"),
    Out("Max", kMonoEvent, 3, "Highest voice"),
}};
// The first output is polyphonic, as each voice has its own number, while the other three are the
// same for all. Four links are counted here although the type has no inputs, so a link count does
// not tell how many ports there are.
constexpr ModuleTypeDescriptor kType456{
    .name = "Voice Info", .typeFlag = 1, .helpNumber = 8456,
    .inPorts = &kNoInPorts, .outPorts = &kOut456, .panelControlKind = kPanelNone,
    .eventOutputCount = 4, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Number and range of the instrument's voices."};

// 457 "Tuning"
constexpr InPortTable kIn457{3, {
    In("Tun", "Tune", kMonoEvent, routines::kInstrumentSettingTune, kTuneRange, "Tuning"),
    In("Spr", "Spread", kMonoEvent, routines::kInstrumentSettingSpread, kUnitRange, "Spread of the voices"),
    In("Shft", "Shift", kMonoEvent, routines::kInstrumentSettingShift, kTuneRange, "Shift of the tuning"),
}};
// Each input has an output with the same label on cells 0 to 2.
constexpr OutPortTable kOut457{3, {
    Out("Tun", kMonoEvent, 0, "Tuning"),
    Out("Spr", kMonoEvent, 1, "Spread"),
    Out("Shft", kMonoEvent, 2, "Shift"),
}};
// Works like Master but for one instrument. The inputs are events with routines, and the three
// links are counted without a port that names one. Tune and shift are in semitones with a step of
// one cent.
constexpr ModuleTypeDescriptor kType457{
    .name = "Tuning", .typeFlag = 1, .helpNumber = 8457,
    .inPorts = &kIn457, .outPorts = &kOut457, .panelControlKind = kPanelNone,
    .eventOutputCount = 3, .inputLinkCount = 3, .valueCellCount = 3,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Tuning of the instrument."};

// 458 "System Info"
constexpr OutPortTable kOut458{4, {
    Out("SR", kMonoEvent, 0, "Sample rate"),
    Out("CR", kMonoEvent, 1, "Control rate"),
    Out("DClk", kMonoEvent, 2, "Device clock"),
    Out("CPU", kMonoEvent, 3, "Processor load"),
}};
// Four mono event outputs on cells 0 to 3, for values that concern the whole program. The control
// rate matters to a patch that counts events in order to measure time.
constexpr ModuleTypeDescriptor kType458{
    .name = "System Info", .typeFlag = 1, .helpNumber = 8458,
    .inPorts = &kNoInPorts, .outPorts = &kOut458, .panelControlKind = kPanelNone,
    .eventOutputCount = 4, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sample rate, control rate, clock and processor load."};

// 459 "Note Range"
constexpr InPortTable kIn459{2, {
    In("Upr", "Upper", kMonoEvent, routines::kInstrumentSettingUpperNote, kMidiRange, "Highest note"),
    In("Lwr", "Lower", kMonoEvent, routines::kInstrumentSettingLowerNote, kMidiRange, "Lowest note"),
}};
// The upper limit comes first, in the inputs as in the outputs.
constexpr OutPortTable kOut459{2, {
    Out("Upr", kMonoEvent, 0, "Highest note"),
    Out("Lwr", kMonoEvent, 1, "Lowest note"),
}};
// Notes outside the two limits do not belong to the instrument, which allows several instruments
// to share a keyboard. The limits are MIDI note numbers from 0 to 127.
constexpr ModuleTypeDescriptor kType459{
    .name = "Note Range", .typeFlag = 1, .helpNumber = 8459,
    .inPorts = &kIn459, .outPorts = &kOut459, .panelControlKind = kPanelNone,
    .eventOutputCount = 4, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Note range of the instrument."};

// 460 "Midi Channel"
constexpr InPortTable kIn460{2, {
    In("ICh", "In Channel", kMonoEvent, routines::kInstrumentSettingReceiveChannel, kChannelRange, "MIDI input channel"),
    In("OCh", "Out Channel", kMonoEvent, routines::kInstrumentSettingSendChannel, kChannelRange, "MIDI output channel"),
}};
// Input and output channel are kept apart on cells 0 and 1.
constexpr OutPortTable kOut460{2, {
    Out("ICh", kMonoEvent, 0, "MIDI input channel"),
    Out("OCh", kMonoEvent, 1, "MIDI output channel"),
}};
// An instrument may receive on one channel and send on another, so there is a routine for each.
// Channel numbers start at 0 here.
constexpr ModuleTypeDescriptor kType460{
    .name = "Midi Channel", .typeFlag = 1, .helpNumber = 8460,
    .inPorts = &kIn460, .outPorts = &kOut460, .panelControlKind = kPanelNone,
    .eventOutputCount = 4, .inputLinkCount = 4, .valueCellCount = 4,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "MIDI channels of the instrument."};

// 461 "Snapshot"
constexpr InPortTable kIn461{12, {
    In("Snp", "SnapShot", kMonoAudio, 0, kIndexRange, "Snapshot"),
    In("Bnk", "Bank", kMonoAudio, 1, kIndexRange, "Bank"),
    In("Recl", "Recall", kMonoEvent, 241, kGateRange, "Recalls the snapshot"),
    In("St", "Store", kMonoEvent, 242, kGateRange, "Stores the snapshot"),
    In("A", "Snapshot A", kMonoEvent, 250, kIndexRange, "Snapshot A of the morph"),
    In("B", "Snapshot B", kMonoEvent, 251, kIndexRange, "Snapshot B of the morph"),
    In("Mph", "Morph Position", kMonoEvent, 252, kUnitRange, "Morph position between A and B"),
    In("Sw", "Set Switches A/B", kMonoEvent, 258, kGateRange, "Sets the switches to A or B"),
    In("MT", "Morph Time", kMonoEvent, 253, kTimeRange, "Morph time"),
    In("Rnd", "Random", kMonoEvent, 255, kGateRange, "Random"),
    In("Amt", "Random Amount", kMonoEvent, 256, kUnitRange, "Random amount"),
    In("Mrg", "Random Merge", kMonoEvent, 257, kUnitRange, "Random merge"),
}};
// Output n has the label of input n, so each of the twelve settings can be read back. The cells
// run from 0 to 11 without a gap.
constexpr OutPortTable kOut461{12, {
    Out("Snp", kMonoEvent, 0, "Snapshot"),
    Out("Bnk", kMonoEvent, 1, "Bank"),
    Out("Recl", kMonoEvent, 2, "Recall"),
    Out("St", kMonoEvent, 3, "Store"),
    Out("A", kMonoEvent, 4, "Snapshot A"),
    Out("B", kMonoEvent, 5, "Snapshot B"),
    Out("Mph", kMonoEvent, 6, "Morph position"),
    Out("Sw", kMonoEvent, 7, "Switches A/B"),
    Out("MT", kMonoEvent, 8, "Morph time"),
    Out("Rnd", kMonoEvent, 9, "Random"),
    Out("Amt", kMonoEvent, 10, "Random amount"),
    Out("Mrg", kMonoEvent, 11, "Random merge"),
}};
// Snapshot and bank are audio on links 0 and 1, and the ten other inputs are events. Choose
// snapshot and bank first: Recall and Store read them when their event arrives. inputLinkCount is
// 3, one above the two that ports use.
constexpr ModuleTypeDescriptor kType461{
    .name = "Snapshot", .typeFlag = 1, .helpNumber = 8461,
    .inPorts = &kIn461, .outPorts = &kOut461, .panelControlKind = kPanelSnapshot,
    .eventOutputCount = 12, .inputLinkCount = 3, .valueCellCount = 12,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Stores, recalls and morphs snapshots of the panel."};

// 462 "Set Random"
constexpr InPortTable kIn462{1, {
    In("", "Random", kMonoEvent, routines::kInstrumentSettingRandomSeed, kGateRange, "Sets new random values"),
}};
// An event at the input starts a new choice of values. There is nothing to show at an output, so
// neither links nor cells are counted.
constexpr ModuleTypeDescriptor kType462{
    .name = "Set Random", .typeFlag = 1, .helpNumber = 8462,
    .inPorts = &kIn462, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sets the random values of the voices."};

// 463 "Spread"
constexpr InPortTable kIn463{1, {
    In("", "Spread", kPolyEvent, routines::kSpreadIn, kUnitRange, "Spread of the voices"),
}};
// Polyphonic event output, with a different value for each voice.
constexpr OutPortTable kOut463{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// Type 457 spreads the tuning of the voices, whereas this one gives out the spread as a value that
// any input can use. Both monophonic flags are 0, as a spread over one voice has no meaning.
constexpr ModuleTypeDescriptor kType463{
    .name = "Spread", .typeFlag = 0, .helpNumber = 8463,
    .inPorts = &kIn463, .outPorts = &kOut463, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 1, .valueCellCount = 3,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Spread of the voices."};

// 464 "Snap Value"
constexpr InPortTable kIn464{1, {
    In("", "Snap Value", kMonoEvent, routines::kWordStoreSnapValue, kValueRange, "Value to store"),
}};
// The output repeats the stored value, so a recalled snapshot reaches the structure as an event.
constexpr OutPortTable kOut464{1, {
    Out("", kMonoEvent, 0, "Output"),
}};
// The value has no panel control, yet it is kept with the snapshots, which makes it useful for
// settings that a patch changes itself. Two cells are counted and one is at a port.
constexpr ModuleTypeDescriptor kType464{
    .name = "Snap Value", .typeFlag = 0, .helpNumber = 8464,
    .inPorts = &kIn464, .outPorts = &kOut464, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 2,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Sends a value stored in the snapshots."};

// 500 "Audio In"
constexpr OutPortTable kOut500{16, {
    Out("1", kMonoAudio, 0, "Channel of the audio device 1"),
    Out("2", kMonoAudio, 1, "Channel of the audio device 2"),
    Out("3", kMonoAudio, 2, "Channel of the audio device 3"),
    Out("4", kMonoAudio, 3, "Channel of the audio device 4"),
    Out("5", kMonoAudio, 4, "Channel of the audio device 5"),
    Out("6", kMonoAudio, 5, "Channel of the audio device 6"),
    Out("7", kMonoAudio, 6, "Channel of the audio device 7"),
    Out("8", kMonoAudio, 7, "Channel of the audio device 8"),
    Out("9", kMonoAudio, 8, "Channel of the audio device 9"),
    Out("10", kMonoAudio, 9, "Channel of the audio device 10"),
    Out("11", kMonoAudio, 10, "Channel of the audio device 11"),
    Out("12", kMonoAudio, 11, "Channel of the audio device 12"),
    Out("13", kMonoAudio, 12, "Channel of the audio device 13"),
    Out("14", kMonoAudio, 13, "Channel of the audio device 14"),
    Out("15", kMonoAudio, 14, "Channel of the audio device 15"),
    Out("16", kMonoAudio, 15, "Channel of the audio device 16"),
}};
// Channel n is cell n - 1. Just 16 of the 48 cells have ports. Audio devices deliver channels and
// not voices, so the outputs are mono, and eventOutputCount is 0. No other type has as many
// outputs.
constexpr ModuleTypeDescriptor kType500{
    .name = "Audio In", .typeFlag = 0, .helpNumber = 8500,
    .inPorts = &kNoInPorts, .outPorts = &kOut500, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 48,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Inputs of the audio device."};

// 501 "Audio Out"
constexpr InPortTable kIn501{16, {
    In("1", "1", kMonoAudio, 0, kSignalRange, "Channel 1 of the audio device"),
    In("2", "2", kMonoAudio, 1, kSignalRange, "Channel 2 of the audio device"),
    In("3", "3", kMonoAudio, 2, kSignalRange, "Channel 3 of the audio device"),
    In("4", "4", kMonoAudio, 3, kSignalRange, "Channel 4 of the audio device"),
    In("5", "5", kMonoAudio, 4, kSignalRange, "Channel 5 of the audio device"),
    In("6", "6", kMonoAudio, 5, kSignalRange, "Channel 6 of the audio device"),
    In("7", "7", kMonoAudio, 6, kSignalRange, "Channel 7 of the audio device"),
    In("8", "8", kMonoAudio, 7, kSignalRange, "Channel 8 of the audio device"),
    In("9", "9", kMonoAudio, 8, kSignalRange, "Channel 9 of the audio device"),
    In("10", "10", kMonoAudio, 9, kSignalRange, "Channel 10 of the audio device"),
    In("11", "11", kMonoAudio, 10, kSignalRange, "Channel 11 of the audio device"),
    In("12", "12", kMonoAudio, 11, kSignalRange, "Channel 12 of the audio device"),
    In("13", "13", kMonoAudio, 12, kSignalRange, "Channel 13 of the audio device"),
    In("14", "14", kMonoAudio, 13, kSignalRange, "Channel 14 of the audio device"),
    In("15", "15", kMonoAudio, 14, kSignalRange, "Channel 15 of the audio device"),
    In("16", "16", kMonoAudio, 15, kSignalRange, "Channel 16 of the audio device"),
}};
// Channel n uses link n - 1, so 16 links are needed. 49 cells are counted although there is no
// output, one more than for Audio In.
constexpr ModuleTypeDescriptor kType501{
    .name = "Audio Out", .typeFlag = 0, .helpNumber = 8501,
    .inPorts = &kIn501, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 16, .valueCellCount = 49,
    .alwaysMonophonic = 1, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Outputs of the audio device."};

// 502 "GIOPTest"
constexpr InPortTable kIn502{7, {
    In("+", "+", kPolyEvent, routines::PerInputAdd(0), kValueRange, ""),
    In("-", "-", kPolyEvent, routines::kTwoOperandMinusY, kValueRange, ""),
    In("*", "*", kPolyEvent, routines::PerInputMult(2), kValueRange, ""),
    In("0", "", kPolyEvent, routines::PerInputAdd(3), kValueRange, ""),
    In("1", "", kPolyEvent, routines::PerInputAdd(4), kValueRange, ""),
    In("2", "", kPolyEvent, routines::PerInputAdd(5), kValueRange, ""),
    In("3", "", kPolyEvent, routines::PerInputAdd(6), kValueRange, ""),
}};
// The cells follow the ports from 0 to 4. Descriptions are empty strings and not null, since the
// tests ask for a description at each used entry.
constexpr OutPortTable kOut502{5, {
    Out("Out1", kPolyEvent, 0, ""),
    Out("Out2", kPolyEvent, 1, ""),
    Out("0", kPolyEvent, 2, ""),
    Out("1", kPolyEvent, 3, ""),
    Out("2", kPolyEvent, 4, ""),
}};
// The number given to PerInputAdd and PerInputMult is the position of the port: 0, 2 and then 3 to
// 6. Position 1 has the fixed subtraction routine instead. For position 3 the test expects the id
// 10003. helpNumber 0 stands for no help page.
constexpr ModuleTypeDescriptor kType502{
    .name = "GIOPTest", .typeFlag = 0, .helpNumber = 0,
    .inPorts = &kIn502, .outPorts = &kOut502, .panelControlKind = kPanelNone,
    .eventOutputCount = 5, .inputLinkCount = 0, .valueCellCount = 9,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 1, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = ""};

// 520 "{"
constexpr InPortTable kIn520{1, {
    In("", "In", kMonoEvent, routines::kCountingBraceIn, kValueRange, "Input"),
}};
// Mono at the input and polyphonic at the output, the opposite of type 443 with its closing brace.
constexpr OutPortTable kOut520{1, {
    Out("", kPolyEvent, 0, "Output"),
}};
// One mono event is given to each voice. As with the other converters between mono and polyphonic
// both flags are 0. In the tests the old codes 213 and 214 of class 0 both lead here.
constexpr ModuleTypeDescriptor kType520{
    .name = "{", .typeFlag = 0, .helpNumber = 0,
    .inPorts = &kIn520, .outPorts = &kOut520, .panelControlKind = kPanelNone,
    .eventOutputCount = 1, .inputLinkCount = 0, .valueCellCount = 1,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 0,
    .description = "Voice spreader: turns events into polyphonic events."};

// 522 "Deco"
constexpr ModuleTypeDescriptor kType522{
    .name = "Deco", .typeFlag = 1, .helpNumber = 8522,
    .inPorts = &kNoInPorts, .outPorts = &kNoOutPorts, .panelControlKind = kPanelNone,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "A decoration of the panel."};

// 523 "Sw. 2x2"
constexpr InPortTable kIn523{4, {
    KeepLabel(In("1A", "In 1A", kPolyAudio, -1, kNoRange, "Input 1 of pair A")),
    KeepLabel(In("2A", "In 2A", kPolyAudio, -1, kNoRange, "Input 2 of pair A")),
    KeepLabel(In("1B", "In 1B", kPolyAudio, -1, kNoRange, "Input 1 of pair B")),
    KeepLabel(In("2B", "In 2B", kPolyAudio, -1, kNoRange, "Input 2 of pair B")),
}};
// Cell -1 marks outputs without a cell of their own. Both are audio, while the plain switch has an
// event output.
constexpr OutPortTable kOut523{2, {
    Out("", kPolyAudio, -1, "Output 1 of the switch"),
    Out("", kPolyAudio, -1, "Output 2 of the switch"),
}};
// The labels of the four inputs are kept when definitions are applied again, their descriptions
// are not. Since links and cells are chosen later, all counts are 0. Type 24 shares the panel
// kind, and the old class 7 maps to one or the other.
constexpr ModuleTypeDescriptor kType523{
    .name = "Sw. 2x2", .typeFlag = 1, .helpNumber = 8523,
    .inPorts = &kIn523, .outPorts = &kOut523, .panelControlKind = kPanelSwitch,
    .eventOutputCount = 0, .inputLinkCount = 0, .valueCellCount = 0,
    .alwaysMonophonic = 0, .mayBecomeMonophonic = 0, .portTablesNamePorts = 1, .typeAttribute = 1,
    .description = "Panel switch that exchanges two pairs of inputs."};

// Pairs an id with its record, so the list can name each id openly and two ids can share a record.
// It is used to build the index below and is not read at lookup.
struct TypeSlot {
  int32_t id;                              // type id
  const ModuleTypeDescriptor* descriptor;  // its record
};

// Each defined type needs a line here; a record without one is never found. The order has no
// effect on the result as long as no id occurs twice, in which case the later line would win
// without a message. The 256 lines name 255 records.
constexpr TypeSlot kTypes[] = {
    {4, &kType4},
    {5, &kType5},
    {6, &kType6},
    {9, &kType9},
    {11, &kType11},
    {12, &kType12},
    {13, &kType13},
    {14, &kType14},
    {20, &kType20},
    {21, &kType20},  // "Fader" shares the record of 20
    {22, &kType22},
    {23, &kType23},
    {24, &kType24},
    {25, &kType25},
    {26, &kType26},
    {27, &kType27},
    {28, &kType28},
    {29, &kType29},
    {30, &kType30},
    {31, &kType31},
    {32, &kType32},
    {33, &kType33},
    {34, &kType34},
    {35, &kType35},
    {36, &kType36},
    {50, &kType50},
    {51, &kType51},
    {52, &kType52},
    {53, &kType53},
    {54, &kType54},
    {55, &kType55},
    {56, &kType56},
    {57, &kType57},
    {58, &kType58},
    {59, &kType59},
    {60, &kType60},
    {61, &kType61},
    {62, &kType62},
    {63, &kType63},
    {64, &kType64},
    {80, &kType80},
    {81, &kType81},
    {82, &kType82},
    {83, &kType83},
    {84, &kType84},
    {85, &kType85},
    {86, &kType86},
    {87, &kType87},
    {88, &kType88},
    {89, &kType89},
    {100, &kType100},
    {110, &kType110},
    {111, &kType111},
    {112, &kType112},
    {113, &kType113},
    {114, &kType114},
    {115, &kType115},
    {116, &kType116},
    {117, &kType117},
    {118, &kType118},
    {119, &kType119},
    {120, &kType120},
    {121, &kType121},
    {122, &kType122},
    {123, &kType123},
    {124, &kType124},
    {125, &kType125},
    {126, &kType126},
    {127, &kType127},
    {128, &kType128},
    {129, &kType129},
    {130, &kType130},
    {131, &kType131},
    {132, &kType132},
    {133, &kType133},
    {134, &kType134},
    {154, &kType154},
    {155, &kType155},
    {156, &kType156},
    {157, &kType157},
    {158, &kType158},
    {159, &kType159},
    {160, &kType160},
    {161, &kType161},
    {162, &kType162},
    {163, &kType163},
    {170, &kType170},
    {171, &kType171},
    {172, &kType172},
    {173, &kType173},
    {174, &kType174},
    {175, &kType175},
    {176, &kType176},
    {177, &kType177},
    {178, &kType178},
    {179, &kType179},
    {180, &kType180},
    {181, &kType181},
    {182, &kType182},
    {183, &kType183},
    {184, &kType184},
    {185, &kType185},
    {186, &kType186},
    {187, &kType187},
    {188, &kType188},
    {189, &kType189},
    {190, &kType190},
    {191, &kType191},
    {192, &kType192},
    {193, &kType193},
    {194, &kType194},
    {195, &kType195},
    {196, &kType196},
    {197, &kType197},
    {198, &kType198},
    {199, &kType199},
    {200, &kType200},
    {201, &kType201},
    {202, &kType202},
    {203, &kType203},
    {204, &kType204},
    {205, &kType205},
    {206, &kType206},
    {207, &kType207},
    {208, &kType208},
    {220, &kType220},
    {221, &kType221},
    {222, &kType222},
    {223, &kType223},
    {224, &kType224},
    {225, &kType225},
    {226, &kType226},
    {227, &kType227},
    {240, &kType240},
    {241, &kType241},
    {242, &kType242},
    {243, &kType243},
    {244, &kType244},
    {245, &kType245},
    {246, &kType246},
    {260, &kType260},
    {261, &kType261},
    {262, &kType262},
    {263, &kType263},
    {264, &kType264},
    {265, &kType265},
    {266, &kType266},
    {267, &kType267},
    {268, &kType268},
    {269, &kType269},
    {270, &kType270},
    {271, &kType271},
    {272, &kType272},
    {273, &kType273},
    {274, &kType274},
    {275, &kType275},
    {276, &kType276},
    {277, &kType277},
    {278, &kType278},
    {279, &kType279},
    {300, &kType300},
    {301, &kType301},
    {302, &kType302},
    {303, &kType303},
    {304, &kType304},
    {305, &kType305},
    {306, &kType306},
    {307, &kType307},
    {308, &kType308},
    {309, &kType309},
    {310, &kType310},
    {311, &kType311},
    {312, &kType312},
    {313, &kType313},
    {314, &kType314},
    {315, &kType315},
    {316, &kType316},
    {317, &kType317},
    {318, &kType318},
    {319, &kType319},
    {320, &kType320},
    {321, &kType321},
    {340, &kType340},
    {341, &kType341},
    {342, &kType342},
    {343, &kType343},
    {344, &kType344},
    {345, &kType345},
    {360, &kType360},
    {361, &kType361},
    {362, &kType362},
    {363, &kType363},
    {364, &kType364},
    {365, &kType365},
    {366, &kType366},
    {367, &kType367},
    {368, &kType368},
    {369, &kType369},
    {370, &kType370},
    {371, &kType371},
    {372, &kType372},
    {373, &kType373},
    {374, &kType374},
    {375, &kType375},
    {376, &kType376},
    {400, &kType400},
    {401, &kType401},
    {402, &kType402},
    {404, &kType404},
    {405, &kType405},
    {406, &kType406},
    {407, &kType407},
    {408, &kType408},
    {409, &kType409},
    {410, &kType410},
    {411, &kType411},
    {412, &kType412},
    {413, &kType413},
    {414, &kType414},
    {415, &kType415},
    {417, &kType417},
    {418, &kType418},
    {419, &kType419},
    {420, &kType420},
    {421, &kType421},
    {440, &kType440},
    {441, &kType441},
    {442, &kType442},
    {443, &kType443},
    {444, &kType444},
    {445, &kType445},
    {446, &kType446},
    {447, &kType447},
    {448, &kType448},
    {449, &kType449},
    {450, &kType450},
    {451, &kType451},
    {452, &kType452},
    {453, &kType453},
    {454, &kType454},
    {455, &kType455},
    {456, &kType456},
    {457, &kType457},
    {458, &kType458},
    {459, &kType459},
    {460, &kType460},
    {461, &kType461},
    {462, &kType462},
    {463, &kType463},
    {464, &kType464},
    {500, &kType500},
    {501, &kType501},
    {502, &kType502},
    {520, &kType520},
    {522, &kType522},
    {523, &kType523},
};

// Record pointers indexed by type id - 4; null for undefined ids.
constexpr std::array<const ModuleTypeDescriptor*, kLastModuleTypeId - kFirstModuleTypeId + 1> kById = [] {
  // The empty braces set each slot to null, so an id that the list does not name stays undefined.
  // Without them the gaps, such as 7 or 37, would have no value.
  std::array<const ModuleTypeDescriptor*, kLastModuleTypeId - kFirstModuleTypeId + 1> byId{};
  // Runs at compile time. An id outside the span from the first to the last type would index past
  // the array, which the compiler has to reject in a constant expression, so a wrong id cannot
  // reach the program. Id 20 goes to slot 16 and id 21 to slot 17, both with the same pointer.
  for (const TypeSlot& slot : kTypes) byId[static_cast<std::size_t>(slot.id - kFirstModuleTypeId)] = slot.descriptor;
  // The finished array becomes the constant, so the program needs no set-up step and the lookup
  // can be used by other static initialisers.
  return byId;
}();

}  // namespace

// The single way to the table for other code. Any number may be asked for; null means that no such
// type exists, so callers have to check the result. The record is constant, lives as long as the
// program and must not be freed. Nothing is written, so threads may call it at once.
const ModuleTypeDescriptor* GetModuleTypeDescriptor(int32_t typeId) {
  // Both ends have to be checked before the subtraction: for INT32_MIN it would overflow, and a
  // small id such as 3 would turn into a huge unsigned index.
  if (typeId < kFirstModuleTypeId || typeId > kLastModuleTypeId) return nullptr;
  // An id inside the span can still be undefined: 7 gives slot 3, which is null. The answer takes
  // one array access, however many types there are.
  return kById[static_cast<std::size_t>(typeId - kFirstModuleTypeId)];
}
