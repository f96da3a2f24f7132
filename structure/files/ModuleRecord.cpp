// The module record: writer, reader into a temporary tree, section hooks and read conversions.
#include "structure/files/ModuleRecord.h"

#include <algorithm>
#include <stdexcept>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "structure/ui-records/SharedPicture.h"
#include "structure/ModuleDefinition.h"
#include "structure/Port.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"
#include "structure/commands/PortBlocks.h"

namespace {

// "[", length 7, "KSModul", version 1.
constexpr unsigned char kModuleFrame[16] = {0x5B, 0x07, 0x00, 0x00, 0x00, 'K', 'S', 'M',
                                            'o',  'd',  'u',  'l',  0x01, 0x00, 0x00, 0x00};
constexpr unsigned char kRecordEnd = 0x5D;
// OSC Send and OSC Receive hold at most this many ports on their growing side.
constexpr int32_t kMaxOscPorts = 10;

IModuleRecordHook* gHooks[kNumRecordSections] = {};
// Type-part hooks of single module types; they come before the section's own hook.
std::vector<std::pair<int32_t, IModuleRecordHook*>> gTypePartHooks;

IModuleRecordHook* HookFor(ModuleRecordSection section, const TSModul& m) {
  if (section == kSectionTypePart) {
    for (const auto& [type, hook] : gTypePartHooks)
      if (type == m.mType) return hook;
  }
  return gHooks[section];
}

[[noreturn]] void Refuse() { ThrowMessageId(kMessageNotValidFile); }

void Require(bool condition) {
  if (!condition) Refuse();
}

bool IsTerminalType(int32_t type) {
  return type == kTypeIn || type == kTypeOut || type == kTypeSend || type == kTypeReceive;
}

// ---- sections of other subsystems ----

void WriteSection(TInOut& s, ModuleRecordSection section, TSModul& m) {
  IModuleRecordHook* hook = HookFor(section, m);
  const int32_t count = hook != nullptr ? hook->Count(m) : 0;
  s.WriteInt32(count);
  if (count != 0) hook->Write(s, m);
}

// rootRecord: the record is the ensemble root's own, exempt from the hooks' minimum.
void ReadSection(TInOut& s, ModuleRecordSection section, TSModul& m, int32_t version, bool rootRecord) {
  int32_t count = 0;
  s.ReadInt32(count);
  Require(!s.HasError());
  IModuleRecordHook* hook = HookFor(section, m);
  if (count == 0) {
    // A module without a part its type always owns would gain it when saved again.
    Require(hook == nullptr || rootRecord || hook->MinCount(m) <= 0);
    if (hook != nullptr) hook->ReadAbsent(m);
    return;
  }
  // A part nobody here can read, or more of it than the type holds.
  Require(hook != nullptr && count > 0 && count <= hook->MaxCount(m));
  hook->Read(s, m, count, version);
  Require(!s.HasError());
}

// ---- own part: fields 5..20 (the type id, field 4, is handled by the callers) ----

void WriteOwnFields(TInOut& s, TSModul& m) {
  s.WriteInt32(m.mId);
  s.WriteString(m.mName);
  s.WriteString(m.mInfo);
  s.WriteInt32(m.mSignalMode);
  ModuleFlags flags = m.mFlags;
  // A module waiting for samples holds the pending quality; the file keeps the real one.
  if (m.mWaitingForSamples != 0) flags.SetField(kFlagByte2, kFlag2ModeMask, 0, m.mStoredQuality);
  for (int i = 0; i < kNumFlagBytes; ++i) s.WriteInt8(static_cast<int8_t>(flags.bytes[i]));
  s.WriteInt32(m.mEventLoopsDisabled != 0 ? 1 : 0);
  s.WriteInt32(IsTerminalType(m.mType) ? m.mTerminalIndex : -1);
  s.WriteInt32(m.mMinPortGroups);
  s.WriteInt32(m.mButtonMode);
  s.WriteInt32(m.mSnapshotMode);
  s.WriteString(m.mType == kTypeReceive ? m.mReceiveSendName : TStr(""));
  WriteSection(s, kSectionViewData, m);
  WriteSection(s, kSectionPanelData, m);
  WriteSection(s, kSectionCtrlParams, m);
  if (m.mType == kTypeInstrument) {
    s.WriteInt32(m.mCurrentSnapshot);
    m.mpInstr->WriteRecord(s);
  }
  if (HasNoTypeRecordType(m.mType)) {
    if (m.mType == 240) {
      // Two 32-bit values of their own; the module keeps none, so both are 0.
      s.WriteInt32(0);
      s.WriteInt32(0);
    }
  } else {
    WriteSection(s, kSectionTypePart, m);
  }
}

void ReadOwnFields(TInOut& s, TSModul& m, int32_t version, bool rootRecord) {
  int32_t id = 0, signal = 0, guard = 0, terminal = 0, minGroups = 0, button = 0, snapMode = 0;
  TStr name, info, sendName;
  int8_t bytes[kNumFlagBytes] = {};
  s.ReadInt32(id).ReadString(name).ReadString(info).ReadInt32(signal);
  for (int i = 0; i < kNumFlagBytes; ++i) s.ReadInt8(bytes[i]);
  s.ReadInt32(guard).ReadInt32(terminal).ReadInt32(minGroups).ReadInt32(button).ReadInt32(snapMode);
  s.ReadString(sendName);
  Require(!s.HasError());
  Require(id >= 0);
  Require(signal >= kSignalUndecided && signal <= kSignalAudio);
  Require(minGroups >= 0 && minGroups <= kMaxPortsPerSide);
  Require(button >= 1 && button <= 3);
  Require(snapMode >= 0 && snapMode <= 2);
  if (IsTerminalType(m.mType)) {
    Require(terminal >= -1 && terminal < kMaxPortsPerSide);
    // An In or Out terminal stands for a port of the structure it is read into.
    if (terminal >= 0 && m.mpParent != nullptr) {
      if (m.mType == kTypeIn) Require(terminal < m.mpParent->mNumInPorts);
      if (m.mType == kTypeOut) Require(terminal < m.mpParent->mNumOutPorts);
    }
  } else {
    Require(terminal == -1);
  }
  Require(m.mType == kTypeReceive || sendName.IsEmpty());
  m.mId = id;
  m.mName = name;
  m.mInfo = info;
  m.mSignalMode = signal;
  for (int i = 0; i < kNumFlagBytes; ++i) m.mFlags.bytes[i] = static_cast<uint8_t>(bytes[i]);
  m.mEventLoopsDisabled = guard != 0 ? 1 : 0;
  m.mTerminalIndex = terminal;
  m.mMinPortGroups = minGroups;
  m.mButtonMode = button;
  m.mSnapshotMode = snapMode;
  m.mReceiveSendName = sendName;
  ReadSection(s, kSectionViewData, m, version, rootRecord);
  ReadSection(s, kSectionPanelData, m, version, rootRecord);
  ReadSection(s, kSectionCtrlParams, m, version, rootRecord);
  if (m.mType == kTypeInstrument) {
    Require(m.mpInstr != nullptr);
    int32_t current = 0;
    s.ReadInt32(current);
    Require(!s.HasError());
    m.mpInstr->ReadRecord(s, version);
    m.mCurrentSnapshot = current;
    m.mpInstr->DerivePanelColours();
    m.mpInstr->SetLoadedSnapshot(current);
  }
  if (HasNoTypeRecordType(m.mType)) {
    if (m.mType == 240) {
      int32_t unused = 0;
      s.ReadInt32(unused).ReadInt32(unused);
    }
  } else {
    ReadSection(s, kSectionTypePart, m, version, rootRecord);
  }
  Require(!s.HasError());
}

// Parses an own part (type id first) into the module; the type must be the module's.
void ParseOwnPart(const std::vector<uint8_t>& part, TSModul& m, int32_t byteOrder, int32_t version,
                  bool rootRecord) {
  MemoryFile sub;
  sub.openBuffer(1, const_cast<uint8_t*>(part.data()), static_cast<unsigned>(part.size()));
  sub.SetByteOrder(byteOrder);
  int32_t type = 0;
  sub.ReadInt32(type);
  Require(!sub.HasError() && type == m.mType);
  ReadOwnFields(sub, m, version, rootRecord);
}

// Reads the own part's bytes in pieces; a stream that ends first is a damaged file.
void ReadOwnPartBytes(TInOut& s, int32_t length, std::vector<uint8_t>& out) {
  Require(ReadStreamBytes(s, static_cast<size_t>(length), out));
}

// ---- ports ----

int32_t MaxPorts(int32_t type, bool inputs) {
  if ((type == 13 && inputs) || (type == 14 && !inputs)) return kMaxOscPorts;
  return kMaxPortsPerSide;
}

// Gives a freshly created module exactly the stored port counts: growing groups are added (or
// taken away down to the stored number) through the port-range operations; counts that are not
// the fixed ports plus whole groups are refused.
void MatchPortCounts(TSModul& m, int32_t nIn, int32_t nOut) {
  if (m.mNumInPorts == nIn && m.mNumOutPorts == nOut) return;
  auto* def = dynamic_cast<GIOPModuleDefinition*>(m.GetDefinition());
  Require(def != nullptr && def->HoldsWholeGroups(nIn, nOut));
  const int32_t gi = def->GetGrowingInCount();
  const int32_t go = def->GetGrowingOutCount();
  const bool separate = def->GrowsSidesSeparately(&m);
  try {
    std::vector<PortWire> none;
    if (m.mNumInPorts > nIn || m.mNumOutPorts > nOut) {
      const int32_t dropIn = std::max(m.mNumInPorts - nIn, 0);
      const int32_t dropOut = std::max(m.mNumOutPorts - nOut, 0);
      RemovePortRange(&m, m.mNumInPorts - dropIn, dropIn, m.mNumOutPorts - dropOut, dropOut, none);
    }
    for (int32_t guard = 0; guard <= kMaxPortsPerSide; ++guard) {
      const bool needIn = gi > 0 && m.mNumInPorts < nIn;
      const bool needOut = go > 0 && m.mNumOutPorts < nOut;
      if (!needIn && !needOut) break;
      if (separate) {
        if (needIn) InsertPortRange(&m, m.mNumInPorts, gi, m.mNumOutPorts, 0);
        if (needOut) InsertPortRange(&m, m.mNumInPorts, 0, m.mNumOutPorts, go);
      } else {
        InsertPortRange(&m, m.mNumInPorts, gi, m.mNumOutPorts, go);
      }
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    Refuse();
  }
  Require(m.mNumInPorts == nIn && m.mNumOutPorts == nOut);
}

// Inputs of types without a definition take the routine ids of their catalogue entries, as a
// new module does (a stored id is only a placeholder). An Audio Out's ids are its device
// channels, so they must come back as built.
void AssignCatalogueRoutineIds(TSModul& m) {
  if (m.GetDefinition() != nullptr) return;
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(m.mType);
  if (d == nullptr || d->inPorts == nullptr) return;
  const int32_t n = std::min(m.mNumInPorts, static_cast<int32_t>(d->inPorts->count));
  for (int32_t i = 0; i < n; ++i) m.mppInPort[i]->mRoutineId = d->inPorts->entries[i].routineId;
}

// The stored source of every input from its live wire, so the record names what is connected.
void RefreshStoredSources(TSModul& m) {
  for (int32_t i = 0; i < m.mNumInPorts; ++i) {
    TInPort* in = m.mppInPort[i];
    TOutPort* src = in->GetSource();
    if (src == nullptr) continue;
    int32_t index = m.mpParent != nullptr ? m.mpParent->IndexOfChild(src->GetOwner()) : -1;
    in->mSourceModuleIndex = index;
    in->mSourcePortIndex = index >= 0 ? src->GetIndex() : -1;
  }
}

void WriteRecordAt(TInOut& s, TSModul& m, const PortSaveContext* context, int32_t depth,
                   bool withChildren = true) {
  if (depth > kMaxRecordDepth) ThrowError("The structure is nested too deeply to be saved.");
  s.WriteRaw(kModuleFrame, sizeof kModuleFrame);
  s.WriteInt32(kModuleRecordVersionWord);
  MemoryFile own;
  own.openOwned(3, 4096, 4096);
  own.WriteInt32(m.mType);
  WriteOwnFields(own, m);
  if (own.HasError()) throw std::bad_alloc();
  s.WriteInt32(static_cast<int32_t>(own.usedSize()));
  s.WriteRaw(own.data(), own.usedSize());
  RefreshStoredSources(m);
  s.WriteInt32(m.mNumInPorts);
  s.WriteInt32(m.mNumOutPorts);
  for (int32_t i = 0; i < m.mNumInPorts; ++i) m.mppInPort[i]->Write(s, context);
  for (int32_t i = 0; i < m.mNumOutPorts; ++i) WriteOutPort(s, m.mppOutPort[i]);
  // Below the saved top the children are written whole; a selection writes only the chosen ones
  // at the top (the callers do that), so records below the top carry every child.
  const int32_t children = withChildren ? m.mNumChildren : 0;
  s.WriteInt32(children);
  for (int32_t i = 0; i < children; ++i) WriteRecordAt(s, *m.mppChild[i], context, depth + 1);
  s.WriteRaw(&kRecordEnd, 1);
}

TempModulePtr ReadRecordAt(TInOut& s, TSModul* parent, RecordReadContext& ctx, int32_t depth) {
  Require(depth <= kMaxRecordDepth);
  ReadAndCheckBytes(s, kModuleFrame, sizeof kModuleFrame);
  int32_t word = 0, length = 0;
  s.ReadInt32(word);
  Require(!s.HasError());
  const int32_t version = FileVersionOfWord(word);
  if (version > kStructureFileVersion) ThrowMessageId(kMessageNewerVersion);
  // Only records of this layout can be read.
  Require(version == kStructureFileVersion);
  s.ReadInt32(length);
  Require(!s.HasError() && length >= 4 && length <= kMaxOwnPartLength);
  std::vector<uint8_t> part;
  ReadOwnPartBytes(s, length, part);
  int32_t type = 0;
  for (int i = 3; i >= 0; --i) type = (type << 8) | part[static_cast<size_t>(i)];
  if (s.GetByteOrder() == 1) SwapBytes32(&type, 1);
  Require(GetModuleTypeDescriptor(type) != nullptr);
  TempModulePtr m(TSModul::CreateByType(parent, type, 0));
  if (!m) throw std::bad_alloc();
  m->mRecordVersion = version;
  m->mFileVersion = version;
  ParseOwnPart(part, *m, s.GetByteOrder(), version, depth == 0 && ctx.topIsRoot);
  ctx.highestId = std::max(ctx.highestId, m->mId);
  ++ctx.recordsRead;

  int32_t nIn = 0, nOut = 0;
  s.ReadInt32(nIn).ReadInt32(nOut);
  Require(!s.HasError());
  Require(nIn >= 0 && nIn <= MaxPorts(type, true) && nOut >= 0 && nOut <= MaxPorts(type, false));
  MatchPortCounts(*m, nIn, nOut);
  for (int32_t i = 0; i < nIn; ++i) {
    ReadInPort(s, m->mppInPort[i]);
    Require(!s.HasError());
  }
  for (int32_t i = 0; i < nOut; ++i) {
    ReadOutPort(s, m->mppOutPort[i]);
    Require(!s.HasError());
  }
  // Stored routine ids are placeholders: the definition assigns the real ones.
  RefreshModulePorts(m.get());
  AssignCatalogueRoutineIds(*m);
  int32_t n = 0;
  s.ReadInt32(n);
  Require(!s.HasError() && n >= 0 && n <= kMaxChildren);
  Require(n == 0 || m->IsStructureParent());
  const bool detach = depth == 0 && ctx.detachTopChildren;
  for (int32_t i = 0; i < n; ++i) {
    TempModulePtr child = ReadRecordAt(s, m.get(), ctx, depth + 1);
    if (detach) {
      ctx.topChildren.push_back(std::move(child));
    } else {
      Require(m->InsertChildModule(child.get()));
      child.release();
    }
  }
  ReadAndCheckBytes(s, &kRecordEnd, 1);
  ApplyRecordConversions(m.get(), version);
  if (depth == 0) {
    ctx.topOwnPart = std::move(part);
    ctx.byteOrder = s.GetByteOrder();
  }
  return m;
}

}  // namespace

void SetModuleRecordHook(ModuleRecordSection section, IModuleRecordHook* hook) {
  if (section >= 0 && section < kNumRecordSections) gHooks[section] = hook;
}

IModuleRecordHook* GetModuleRecordHook(ModuleRecordSection section) {
  return section >= 0 && section < kNumRecordSections ? gHooks[section] : nullptr;
}

void SetTypePartHook(int32_t type, IModuleRecordHook* hook) {
  std::erase_if(gTypePartHooks, [type](const auto& entry) { return entry.first == type; });
  if (hook != nullptr) gTypePartHooks.emplace_back(type, hook);
}

void DiscardTemporaryTree(TSModul* top) {
  if (top == nullptr) return;
  top->Walk([](TSModul* m) {
    for (IModuleRecordHook* hook : gHooks) {
      if (hook != nullptr) hook->Discard(*m);
    }
    for (const auto& entry : gTypePartHooks)
      if (entry.first == m->mType) entry.second->Discard(*m);
    return true;
  });
}

void TempTreeDeleter::operator()(TSModul* module) const {
  DiscardTemporaryTree(module);
  delete module;
}

namespace {

// Every installed hook once, section hooks first.
template <typename Fn>
void ForEachHook(Fn&& fn) {
  std::vector<IModuleRecordHook*> seen;
  auto visit = [&](IModuleRecordHook* hook) {
    if (hook == nullptr || std::find(seen.begin(), seen.end(), hook) != seen.end()) return;
    seen.push_back(hook);
    fn(*hook);
  };
  for (IModuleRecordHook* hook : gHooks) visit(hook);
  for (const auto& entry : gTypePartHooks) visit(entry.second);
}

}  // namespace

void NotifyStructureRead(TEnsemble* ensemble) {
  if (ensemble == nullptr) return;
  ForEachHook([ensemble](IModuleRecordHook& hook) { hook.AfterRead(*ensemble); });
}

void BeginRecordStream(TSModul& top) {
  // The first reference to each shared picture in the new stream carries its image.
  ClearPictureWrittenFlags();
  ForEachHook([&top](IModuleRecordHook& hook) { hook.BeginStream(top); });
}

void WriteModuleRecord(TInOut& stream, TSModul* module, const PortSaveContext* context,
                       bool withChildren, bool beginStream) {
  if (beginStream) BeginRecordStream(*module);
  WriteRecordAt(stream, *module, context, 0, withChildren);
}

TempModulePtr ReadModuleRecord(TInOut& stream, TSModul* parent, RecordReadContext& context) {
  context.topChildren.clear();
  context.topOwnPart.clear();
  return ReadRecordAt(stream, parent, context, 0);
}

void ApplyOwnPart(const std::vector<uint8_t>& ownPart, TSModul* module, int32_t byteOrder) {
  Require(module != nullptr);
  ParseOwnPart(ownPart, *module, byteOrder, kStructureFileVersion, module->IsRootModule());
  module->mRecordVersion = kStructureFileVersion;
  module->mFileVersion = kStructureFileVersion;
}

void ApplyRecordConversions(TSModul* m, int32_t version) {
  if (m == nullptr) return;
  const int32_t type = m->mType;
  // Selector, Distributor, Crossfade and Stereo Pan knew a mode 2 that is now 1.
  if (version <= 339 && (type == 154 || type == 155 || type == 158 || type == 159) && m->GetModeBits() == 2)
    m->SetModeBits(1, false);
  if (version <= 309) {
    if (type == 154) {
      m->SetWrapBit(0, false);
      m->SetModeBits(0, false);
    }
    if (type == 161) m->SetWrapBit(0, false);
    if (type == 158) m->SetModeBits(0, false);
  }
  // A Stereo Pan has the laws 0 and 1 only.
  if (type == 159 && m->GetModeBits() >= 2) m->SetModeBits(0, false);
  // Old records knew no loop guard: loops are allowed.
  if (version < kStructureFileVersion) m->mEventLoopsDisabled = 0;
}
