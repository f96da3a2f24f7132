// In-port and out-port records of structure files: the bracketed frames, current and older forms.
#include <vector>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "structure/Port.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

using namespace PortTypeIds;

namespace {

// "[", length 7, "KInPort", version 1.
constexpr unsigned char kInPortFrame[16] = {0x5B, 0x07, 0x00, 0x00, 0x00, 'K', 'I', 'n',
                                            'P',  'o',  'r',  't',  0x01, 0x00, 0x00, 0x00};
// "[", length 8, "KOutPort", version 1.
constexpr unsigned char kOutPortFrame[17] = {0x5B, 0x08, 0x00, 0x00, 0x00, 'K', 'O', 'u', 't',
                                             'P',  'o',  'r',  't',  0x01, 0x00, 0x00, 0x00};
// The "]" matching the "[" that opens both frames. It is compared after the last field, so a
// reader that took the wrong number of fields normally stops here instead of running on into the
// next record.
constexpr unsigned char kRecordEnd = 0x5D;

// Record versions at which the forms change.
constexpr int32_t kVersionSingleSource = 309;  // one source pair instead of a counted list
constexpr int32_t kVersionNoOldWords = 120;    // below it, three further int32 follow the source

// Most sources an old record may list; more cannot come from a valid file.
constexpr int32_t kMaxOldSources = kMaxWiresPerOutput;

// Shared by the whole program and null until SetMultiSourceSink is called. While it is null, an
// old input keeps its first source and the others are dropped.
MultiSourceSink gMultiSourceSink = nullptr;

// A port without a module counts as current, so it takes the newest form.
int32_t RecordVersionOf(const TSModul* module) {
  return module != nullptr ? module->mRecordVersion : kCurrentModuleRecordVersion;
}

// The values are dropped; they are read so that the stream stands at the flags word.
void SkipOldWords(TInOut& stream) {
  int32_t unused = 0;
  for (int i = 0; i < 3; ++i) stream.ReadInt32(unused);
}

// A stored routine id above 0 is replaced by 0: the definition or catalogue assigns the real one.
int32_t StoredRoutineId(int32_t id) { return id > 0 ? 0 : id; }

// A state outside 0..3 leaves the state the port got from its entry.
void ApplyStoredState(int32_t& state, int32_t stored) {
  // For example, a stored 7 changes nothing, while a stored 0 replaces the entry's state.
  if (stored >= 0 && stored <= 3) state = stored;
}

void CheckEnd(TInOut& stream) { ReadAndCheckBytes(stream, &kRecordEnd, 1); }

// The source count of an old record: negative counts are none; more than a port can hold, or a
// stream that ended, means the file is damaged.
int32_t ReadSourceCount(TInOut& stream) {
  // The check comes before the caller's loop, so a damaged count cannot drive allocations: 1000000
  // throws, -5 becomes 0.
  int32_t n = 0;
  stream.ReadInt32(n);
  if (stream.HasError() || n > kMaxOldSources) ThrowMessageId(kMessageNotValidFile);
  return n < 0 ? 0 : n;
}

// A set bit means the writer left that string out because it equals the entry's text. The port
// then keeps the text it already has, so it must have been filled from its entry before the record
// is read.
void ReadNameAndDescription(TInOut& stream, uint32_t flags, uint32_t nameBit, uint32_t descBit,
                            TStr& name, TStr& description) {
  if ((flags & nameBit) == 0) stream.ReadString(name);
  if ((flags & descBit) == 0) stream.ReadString(description);
}

// Null becomes an empty text, so an empty name or description matches an entry that has none.
TStr EntryText(const char* text) { return TStr(text != nullptr ? text : ""); }

}  // namespace

void SetMultiSourceSink(MultiSourceSink sink) { gMultiSourceSink = sink; }

// ---------------------------------------------------------------------------------------------
// Writing.

TInOut& TInPort::Write(TInOut& stream, const PortSaveContext* context) {
  stream.WriteRaw(kInPortFrame, sizeof kInPortFrame);
  // Both bits are worked out anew, as the texts may have changed since they were set. This alters
  // the port itself; the other bits stay as they are.
  mFlags &= ~(kInNameIsEntry | kInDescIsEntry);
  if (const InPortEntry* entry = GetPortEntry()) {
    if (mName == EntryText(entry->label)) mFlags |= kInNameIsEntry;
    if (mDescription == EntryText(entry->description)) mFlags |= kInDescIsEntry;
  }
  stream.WriteInt32(mState);
  stream.WriteInt32(mRoutineId);
  int32_t moduleIndex = mSourceModuleIndex;
  int32_t portIndex = mSourcePortIndex;
  if (context != nullptr && context->top == mpOwner) {
    // The top module's connections to its outside are not stored.
    moduleIndex = -1;
    portIndex = -1;
  } else if (context != nullptr && context->top == mpOwner->mpParent) {
    // Children can get other indices in the file than in memory, so the source is translated
    // through the table. With childIndex {-1, 0, 1}, source 1 is stored as 0 and source 0, which
    // is not written, as -1.
    int32_t written = -1;
    if (mSourceModuleIndex >= 0 && context->childIndex != nullptr &&
        mSourceModuleIndex < context->numChildren)
      written = context->childIndex[mSourceModuleIndex];
    moduleIndex = written < 0 ? -1 : written;
    // The pair goes together: a source that is not written must not leave a port index behind.
    portIndex = written < 0 ? -1 : mSourcePortIndex;
  }
  stream.WriteInt32(moduleIndex);
  stream.WriteInt32(portIndex);
  // The flags must come before the strings, because the reader learns from them which strings
  // follow.
  stream.WriteInt32(static_cast<int32_t>(mFlags));
  if ((mFlags & kInNameIsEntry) == 0) stream.WriteString(mName);
  if ((mFlags & kInDescIsEntry) == 0) stream.WriteString(mDescription);
  stream.WriteRaw(&kRecordEnd, 1);
  return stream;
}

TInOut& TOutPort::Write(TInOut& stream) {
  stream.WriteRaw(kOutPortFrame, sizeof kOutPortFrame);
  // The flags compare with the catalogue's entry (not the definition's).
  mFlags &= ~(kOutNameIsEntry | kOutDescIsEntry);
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(mpOwner->mType);
  const int32_t index = GetIndex();
  if (d != nullptr && d->portTablesNamePorts != 0 && d->outPorts != nullptr && index >= 0 &&
      index < d->outPorts->count) {
    const OutPortEntry& entry = d->outPorts->entries[index];
    // An empty label never counts as a match, so an empty name is then stored as a string of
    // length 0. The description has no such exception.
    if (entry.label != nullptr && entry.label[0] != '\0' && mName == EntryText(entry.label))
      mFlags |= kOutNameIsEntry;
    if (mDescription == EntryText(entry.description)) mFlags |= kOutDescIsEntry;
  }
  stream.WriteInt32(mState);
  stream.WriteInt32(mValueCell);
  // The blocked bit is masked in the stored word only; the port in memory keeps it.
  stream.WriteInt32(static_cast<int32_t>(mFlags & ~kOutBlocked));
  if ((mFlags & kOutNameIsEntry) == 0) stream.WriteString(mName);
  if ((mFlags & kOutDescIsEntry) == 0) stream.WriteString(mDescription);
  stream.WriteRaw(&kRecordEnd, 1);
  return stream;
}

TInOut& WriteOutPort(TInOut& stream, TOutPort* output) { return output->Write(stream); }

// ---------------------------------------------------------------------------------------------
// Reading.

void TInPort::Read(TInOut& stream) {
  ReadAndCheckBytes(stream, kInPortFrame, sizeof kInPortFrame);
  int32_t state = 0;
  int32_t routine = 0;
  // The source is taken over as plain numbers and not checked here; ConnectStoredSource later
  // turns it into a connection or resets it to -1.
  stream.ReadInt32(state).ReadInt32(routine).ReadInt32(mSourceModuleIndex).ReadInt32(mSourcePortIndex);
  ApplyStoredState(mState, state);
  mRoutineId = StoredRoutineId(routine);
  if (RecordVersionOf(mpOwner) < kVersionNoOldWords) SkipOldWords(stream);
  int32_t flags = 0;
  stream.ReadInt32(flags);
  // Both bits are cleared here, whereas ReadOld clears only kInTransient.
  mFlags = static_cast<uint32_t>(flags) & ~(kInTransient | kInPolyBlocked);
  ReadNameAndDescription(stream, mFlags, kInNameIsEntry, kInDescIsEntry, mName, mDescription);
  CheckEnd(stream);
}

void TInPort::ReadOld(TInOut& stream) {
  ReadAndCheckBytes(stream, kInPortFrame, sizeof kInPortFrame);
  int32_t state = 0;
  int32_t routine = 0;
  stream.ReadInt32(state).ReadInt32(routine);
  ApplyStoredState(mState, state);
  mRoutineId = StoredRoutineId(routine);
  const int32_t n = ReadSourceCount(stream);
  MultiSourceRecord record;
  for (int32_t i = 0; i < n; ++i) {
    int32_t module = -1;
    int32_t port = -1;
    stream.ReadInt32(module).ReadInt32(port);
    // The port has room for one source pair, so it takes the first. With a count of 0 its source
    // fields stay untouched.
    if (i == 0) {
      mSourceModuleIndex = module;
      mSourcePortIndex = port;
    }
    // The list includes the first source too, so the sink gets all of them in file order.
    record.moduleIndex.push_back(module);
    record.portIndex.push_back(port);
  }
  if (n > 1 && gMultiSourceSink != nullptr) {
    record.input = this;
    // The sink runs before the flags, texts and end byte are read, so it must not rely on them. It
    // gets a plain pointer to the input, which it does not own.
    gMultiSourceSink(mpOwner->mpEnsemble, std::move(record));
  }
  if (RecordVersionOf(mpOwner) < kVersionNoOldWords) SkipOldWords(stream);
  int32_t flags = 0;
  stream.ReadInt32(flags);
  mFlags = static_cast<uint32_t>(flags) & ~kInTransient;
  ReadNameAndDescription(stream, mFlags, kInNameIsEntry, kInDescIsEntry, mName, mDescription);
  CheckEnd(stream);
}

void TOutPort::Read(TInOut& stream) {
  ReadAndCheckBytes(stream, kOutPortFrame, sizeof kOutPortFrame);
  int32_t state = 0;
  stream.ReadInt32(state).ReadInt32(mValueCell);
  ApplyStoredState(mState, state);
  if (RecordVersionOf(mpOwner) < kVersionNoOldWords) SkipOldWords(stream);
  int32_t flags = 0;
  stream.ReadInt32(flags);
  mFlags = static_cast<uint32_t>(flags) & ~kOutBlocked;
  if ((mFlags & kOutNameIsEntry) == 0) {
    stream.ReadString(mName);
    // The stored name has to be read even though it is dropped, or the description would be read
    // from the wrong place.
    if (mpOwner->mType == kIn || mpOwner->mType == kSelPolyAT) mName = TStr();
  }
  if ((mFlags & kOutDescIsEntry) == 0) stream.ReadString(mDescription);
  // This comes after ApplyStoredState so that it overrides the stored state.
  if (mpOwner->mType == kGate) mState = kPolyEvent;
  CheckEnd(stream);
}

// Version 308 still takes the old form, 309 the current one.
void ReadInPort(TInOut& stream, TInPort* input) {
  if (RecordVersionOf(input->mpOwner) < kVersionSingleSource)
    input->ReadOld(stream);
  else
    input->Read(stream);
}

void ReadOutPort(TInOut& stream, TOutPort* output) { output->Read(stream); }

// Old files keep all sources of such a module in one input record; this gives each source an input
// of its own. A count of 3 makes three inputs, a count of 0 or 1 makes one.
TInOut& ReadMergeInPortsOld(TSModul* module, TInOut& stream) {
  TInPort* in0 = new TInPort(module);
  ReadAndCheckBytes(stream, kInPortFrame, sizeof kInPortFrame);
  int32_t state = 0;
  int32_t routine = 0;
  stream.ReadInt32(state).ReadInt32(routine);
  ApplyStoredState(in0->mState, state);
  in0->mRoutineId = StoredRoutineId(routine);
  int32_t n = 0;
  try {
    n = ReadSourceCount(stream);
  } catch (...) {
    // The module does not own in0 yet, so it is freed here. The module's own inputs are still
    // untouched at this point.
    delete in0;
    throw;
  }
  std::vector<TInPort*> ports{in0};
  for (int32_t i = 0; i < n; ++i) {
    TInPort* in = i == 0 ? in0 : new TInPort(module);
    if (i > 0) ports.push_back(in);
    stream.ReadInt32(in->mSourceModuleIndex).ReadInt32(in->mSourcePortIndex);
  }
  // The module's inputs become the ports read: input 0, then one per further source.
  for (int32_t i = 0; i < module->mNumInPorts; ++i) delete module->mppInPort[i];
  // The former inputs are gone from here on, so pointers to them taken before the call are no
  // longer valid.
  delete[] module->mppInPort;
  module->mppInPort = new TInPort*[ports.size()];
  for (size_t i = 0; i < ports.size(); ++i) module->mppInPort[i] = ports[i];
  module->mNumInPorts = static_cast<int32_t>(ports.size());

  if (RecordVersionOf(module) < kVersionNoOldWords) SkipOldWords(stream);
  int32_t flags = 0;
  stream.ReadInt32(flags);
  // The record has one set of flags and texts, and it goes to input 0. Further inputs keep the
  // values of a new port apart from their source.
  in0->mFlags = static_cast<uint32_t>(flags) & ~kInTransient;
  ReadNameAndDescription(stream, in0->mFlags, kInNameIsEntry, kInDescIsEntry, in0->mName,
                         in0->mDescription);
  CheckEnd(stream);
  return stream;
}
