// Structure files and the structure builder: ensemble, instrument, macro and selection streams,
// instantiation through the create commands, wiring, paste with undo, and the file stage.
#include "structure/files/StructureFiles.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "base/TMessage.h"
#include "io/FileHeader.h"
#include "io/RefusedFile.h"
#include "io/TInOut.h"
#include "qb/FileTypes.h"
#include "structure/ICommandHistory.h"
#include "structure/Port.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/commands/CommandHistory.h"
#include "structure/commands/ModuleCommands.h"
#include "structure/files/Backups.h"
#include "structure/files/PasteTerminals.h"
#include "structure/files/StructureBuilder.h"

namespace {

[[noreturn]] void Refuse() { ThrowMessageId(kMessageNotValidFile); }

void Require(bool condition) {
  if (!condition) Refuse();
}

// Message 20003 naming the file kind.
TMessageError NotValid(const TStr& kind) { return TMessageError(kMessageNotValidFile, kind); }

// Runs fn; a refusal without a file kind gets the kind named.
template <typename Fn>
auto WithFileKind(const TStr& kind, Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const TMessageError& e) {
    if (e.Id() == kMessageNotValidFile && e.Arg(1).IsEmpty()) throw NotValid(kind);
    throw;
  }
}

// Ends the ensemble's partial write when the writer leaves.
class PartialWrite {
 public:
  explicit PartialWrite(TEnsemble* e) : mpEnsemble(e) {
    if (mpEnsemble != nullptr) mpEnsemble->SetPartialWrite(1);
  }
  ~PartialWrite() {
    if (mpEnsemble != nullptr) mpEnsemble->SetPartialWrite(0);
  }
  PartialWrite(const PartialWrite&) = delete;
  PartialWrite& operator=(const PartialWrite&) = delete;

 private:
  TEnsemble* mpEnsemble;
};

// Sets one load-state word of the ensemble while a file of that kind is read.
class LoadingFile {
 public:
  LoadingFile(TEnsemble* e, int word) : mpEnsemble(e), mWord(word) {
    if (mpEnsemble != nullptr) mpEnsemble->LoadState()[static_cast<size_t>(mWord)] = 1;
  }
  ~LoadingFile() {
    if (mpEnsemble != nullptr) mpEnsemble->LoadState()[static_cast<size_t>(mWord)] = 0;
  }
  LoadingFile(const LoadingFile&) = delete;
  LoadingFile& operator=(const LoadingFile&) = delete;

 private:
  TEnsemble* mpEnsemble;
  int mWord;
};

// Runs a command through the history (recorded in the open group) or directly.
void Run(BaseCommand* command, CommandHistory* history) {
  if (history != nullptr) {
    history->execute(command);
  } else {
    RunCommandDirect(command);
  }
}

// Inserts a read module as the last child of parent through the create command, then shows it.
TSModul* Instantiate(TSModul* parent, TempModulePtr& child, CommandHistory* history) {
  TSModul* m = child.get();
  m->mpParent = parent;
  auto* create = new ModulCreateCommand(m);  // throws with the module still ours
  child.release();
  Run(create, history);
  if (!m->IsVoiceSpreader()) Run(new ShowInVisibleViewsCommand(m, 0, 1), history);
  return m;
}

// Every module of the subtree gets a fresh id.
void TakeFreshIds(TEnsemble* ensemble, TSModul* top) {
  top->Walk([ensemble](TSModul* m) {
    m->mId = ensemble->TakeModuleId(true);
    return true;
  });
}

// The stored sources of a file's top module name its outside, which is not in the file.
void ClearOwnStoredSources(TSModul* m) {
  for (int32_t i = 0; i < m->mNumInPorts; ++i) {
    if (m->mppInPort[i]->GetSource() != nullptr) continue;
    m->mppInPort[i]->mSourceModuleIndex = -1;
    m->mppInPort[i]->mSourcePortIndex = -1;
  }
}

void SetNextIdPast(TEnsemble* ensemble, int32_t highest) {
  if (ensemble != nullptr && highest >= ensemble->GetNextModuleId()) ensemble->SetNextModuleId(highest + 1);
}

void CheckSelectionWord(TInOut& s) {
  int32_t word = 0;
  s.ReadInt32(word);
  Require(!s.HasError());
  const int32_t version = FileVersionOfWord(word);
  if (version > kStructureFileVersion) ThrowMessageId(kMessageNewerVersion);
  Require(version == kStructureFileVersion);
}

[[noreturn]] void ThrowTooManyModules() {
  throw TMessageError(kMessageTooManyModules, TStr(std::to_string(kMaxChildren).c_str()));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void PasteFrom(TSModul* target, TInOut& s, int32_t flag) {
  TEnsemble* ensemble = target->mpEnsemble;
  Require(ensemble != nullptr && target->IsStructureParent());
  std::vector<TempModulePtr> read;
  RecordReadContext ctx;
  WithFileKind("Structure", [&] {
    CheckSelectionWord(s);
    int32_t n = 0;
    s.ReadInt32(n);
    Require(!s.HasError() && n >= 1 && n <= kMaxChildren);
    for (int32_t i = 0; i < n; ++i) read.push_back(ReadModuleRecord(s, target, ctx));
  });
  const int32_t n = static_cast<int32_t>(read.size());
  if (target->mNumChildren + n > kMaxChildren) ThrowTooManyModules();
  std::vector<TSModul*> readTops;
  for (auto& m : read) {
    TakeFreshIds(ensemble, m.get());
    HoldReceiveLists(m.get());
    readTops.push_back(m.get());
  }
  const auto sendNames = CollectSendNames(readTops);

  CommandHistory* history = GetCommandHistory(ensemble);
  if (history != nullptr) history->beginGroup(kPasteGroupName);
  std::vector<TSModul*> pasted;
  try {
    ReceiveListHold hold(target);
    const int32_t first = target->mNumChildren;
    for (auto& m : read) pasted.push_back(Instantiate(target, m, history));
    ConnectStoredWires(target, first, n);
    RunBuilderPasses(pasted, BuildKind::kPaste);
    AdaptInsertedTerminals(target, first, kPasteGroupName, sendNames);
    if (flag == 1) {
      TSModul* root = ensemble->GetRootModule();
      (root != nullptr ? root : target)->DeselectAll();
      for (TSModul* m : pasted) m->Select();
    }
  } catch (...) {
    if (history != nullptr) history->rollback();
    throw;
  }
  if (history != nullptr) history->endGroup();
  NotifyStructureRead(ensemble);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

StructureFileKind StructureFileKindOf(const VM::QB::FileName& name) {
  const std::string ext = Lower(name.extension());
  if (ext == ".ens") return kFileEnsemble;
  if (ext == ".ism") return kFileInstrument;
  if (ext == ".mdl") return kFileMacro;
  return kFileUnknown;
}

TStr StructureFileKindText(StructureFileKind kind) {
  switch (kind) {
    case kFileEnsemble:
      return TStr(20117u);
    case kFileInstrument:
      return "Instrument";
    case kFileMacro:
      return "Macro";
    default:
      return "Structure";
  }
}

void ConnectStoredWires(TSModul* parent, int32_t first, int32_t count) {
  if (parent == nullptr) return;
  const int32_t end = std::min(first + count, parent->mNumChildren);
  for (int32_t i = std::max(first, 0); i < end; ++i) {
    TSModul* c = parent->mppChild[i];
    for (int32_t k = 0; k < c->mNumInPorts; ++k) {
      TInPort* in = c->mppInPort[k];
      if (in->GetSource() != nullptr) continue;
      const int32_t mi = in->mSourceModuleIndex;
      const int32_t pi = in->mSourcePortIndex;
      in->mSourceModuleIndex = -1;
      in->mSourcePortIndex = -1;
      // Only modules of the same block can be named; anything else stays unconnected.
      if (mi < 0 || mi >= count) continue;
      TSModul* src = parent->mppChild[first + mi];
      if (pi < 0 || pi >= src->mNumOutPorts) continue;
      in->Connect(src->mppOutPort[pi]);
    }
    if (c->IsStructureParent()) ConnectStoredWires(c, 0, c->mNumChildren);
  }
}

void FreeBuilderBuffers() {
  // The index tables of the builder and of the save context live on each call's stack, so two
  // threads (a batch job and the GUI) never share them; nothing is cached between calls.
}

// ---- ensemble ----

void WriteEnsembleStructure(TEnsemble* ensemble, TInOut& s) {
  WriteFileHeader(s);
  ensemble->WriteHeader(s);
  WriteModuleRecord(s, ensemble->GetRootModule(), nullptr);
}

void ReadEnsembleStructure(TEnsemble* ensemble, TInOut& s, const std::function<void()>& beforeReplace) {
  TSModul* root = ensemble->GetRootModule();
  // The header applies itself when it is complete; keep the current one to put back when the
  // structure after it turns out damaged.
  MemoryFile saved;
  saved.openOwned(3, 4096, 4096);
  ensemble->WriteHeader(saved);
  std::vector<uint8_t> savedHeader(saved.data(), saved.data() + saved.usedSize());
  RecordReadContext ctx;
  ctx.detachTopChildren = true;
  ctx.topIsRoot = true;
  TempModulePtr top;
  ensemble->ClearFileStage();
  try {
    WithFileKind(StructureFileKindText(kFileEnsemble), [&] {
      ReadFileHeader(s);
      ensemble->ReadHeader(s);
      ensemble->SetRecordStage();
      LoadingFile loading(ensemble, kLoadingEnsembleFile);
      top = ReadModuleRecord(s, root, ctx);
      Require(top->mType == kTypeInstrument);
    });
  } catch (...) {
    ensemble->ClearFileStage();
    MemoryFile back;
    back.openBuffer(1, savedHeader.data(), static_cast<unsigned>(savedHeader.size()));
    try {
      ensemble->ReadHeader(back);
    } catch (const std::exception& e) {
      // The header was written from the ensemble a moment ago: failing to read it back is a
      // fault of the program, reported beside the file's own error.
      ReportAssertion("the ensemble header is restored", e.what(), __FILE__, __LINE__);
    }
    ensemble->ClearFileStage();
    throw;
  }
  // Everything was read: the old structure goes, the read one comes in.
  if (beforeReplace) {
    // The ids the records took while the old structure was there stay taken.
    const int32_t next = ensemble->GetNextModuleId();
    beforeReplace();
    if (ensemble->GetNextModuleId() < next) ensemble->SetNextModuleId(next);
  }
  if (ICommandHistory* h = ensemble->GetHistory()) h->clear();
  root->ResetToEmpty();
  ApplyOwnPart(ctx.topOwnPart, root, ctx.byteOrder);
  std::swap(root->mppInPort, top->mppInPort);
  std::swap(root->mNumInPorts, top->mNumInPorts);
  std::swap(root->mppOutPort, top->mppOutPort);
  std::swap(root->mNumOutPorts, top->mNumOutPorts);
  for (int32_t i = 0; i < root->mNumInPorts; ++i) root->mppInPort[i]->mpOwner = root;
  for (int32_t i = 0; i < root->mNumOutPorts; ++i) root->mppOutPort[i]->mpOwner = root;
  for (int32_t i = 0; i < top->mNumInPorts; ++i) top->mppInPort[i]->mpOwner = top.get();
  for (int32_t i = 0; i < top->mNumOutPorts; ++i) top->mppOutPort[i]->mpOwner = top.get();
  ClearOwnStoredSources(root);
  ReceiveListHold hold(root);
  for (auto& child : ctx.topChildren) HoldReceiveLists(child.get());
  try {
    for (auto& child : ctx.topChildren) Instantiate(root, child, nullptr);
  } catch (...) {
    // A child the root refuses cannot come from a valid file (the reader bounded the count).
    root->ResetToEmpty();
    ensemble->ClearFileStage();
    throw;
  }
  ConnectStoredWires(root, 0, root->mNumChildren);
  RunBuilderPasses({root}, BuildKind::kEnsemble);
  // Instruments of older files sent their MIDI to the instruments on their send channel.
  if (TConnectionManager* cm = ensemble->GetConnections()) cm->ConvertLegacyInternalMidi();
  SetNextIdPast(ensemble, ctx.highestId);
  ensemble->ClearFileStage();
  if (ICommandHistory* h = ensemble->GetHistory()) h->clear();
  NotifyStructureRead(ensemble);
}

// ---- instrument and macro ----

void WriteModuleStructure(TSModul* module, TInOut& s) {
  std::vector<int32_t> index(static_cast<size_t>(module->mNumChildren));
  for (int32_t i = 0; i < module->mNumChildren; ++i) index[static_cast<size_t>(i)] = i;
  PortSaveContext context{module, index.data(), module->mNumChildren};
  WriteFileHeader(s);
  WriteModuleRecord(s, module, &context);
}

TSModul* ReadModuleStructure(TSModul* parent, TInOut& s, int32_t expectedType, const TStr& groupName) {
  TEnsemble* ensemble = parent->mpEnsemble;
  Require(ensemble != nullptr && parent->IsStructureParent());
  const TStr kind = expectedType == kTypeInstrument ? StructureFileKindText(kFileInstrument)
                    : expectedType == kTypeMacro    ? StructureFileKindText(kFileMacro)
                                                    : StructureFileKindText(kFileUnknown);
  RecordReadContext ctx;
  TempModulePtr top = WithFileKind(kind, [&] {
    ReadFileHeader(s);
    LoadingFile loading(expectedType == kTypeInstrument ? ensemble : nullptr, kLoadingInstrumentFile);
    TempModulePtr m = ReadModuleRecord(s, parent, ctx);
    Require(m->IsStructureParent() && (expectedType == 0 || m->mType == expectedType));
    return m;
  });
  if (parent->mNumChildren + 1 > kMaxChildren) ThrowTooManyModules();
  TakeFreshIds(ensemble, top.get());
  ClearOwnStoredSources(top.get());
  HoldReceiveLists(top.get());
  const auto sendNames = CollectSendNames({top.get()});
  CommandHistory* history = GetCommandHistory(ensemble);
  if (history != nullptr) history->beginGroup(groupName);
  TSModul* m = nullptr;
  try {
    ReceiveListHold hold(parent);
    m = Instantiate(parent, top, history);
    ConnectStoredWires(m, 0, m->mNumChildren);
    RunBuilderPasses({m}, BuildKind::kFile);
    if (m->mType == kTypeMacro) AdaptInsertedTerminals(parent, parent->mNumChildren - 1, kReadMacroCommandName, sendNames);
  } catch (...) {
    if (history != nullptr) history->rollback();
    throw;
  }
  if (history != nullptr) history->endGroup();
  NotifyStructureRead(ensemble);
  return m;
}

// ---- selections ----

bool WriteSelection(TSModul* parent, TInOut& s) {
  std::vector<int32_t> index(static_cast<size_t>(parent->mNumChildren), -1);
  int32_t n = 0;
  for (int32_t i = 0; i < parent->mNumChildren; ++i)
    if (parent->mppChild[i]->mSelected != 0) index[static_cast<size_t>(i)] = n++;
  if (n == 0) return false;
  PortSaveContext context{parent, index.data(), parent->mNumChildren};
  PartialWrite partial(parent->mpEnsemble);
  s.WriteInt32(kModuleRecordVersionWord);
  s.WriteInt32(n);
  // One stream: what is written once per stream is written once for all the records.
  BeginRecordStream(*parent);
  for (int32_t i = 0; i < parent->mNumChildren; ++i)
    if (index[static_cast<size_t>(i)] >= 0) WriteModuleRecord(s, parent->mppChild[i], &context, true, false);
  return true;
}

void PasteStructure(TSModul* target, TInOut& stream, int32_t flag) { PasteFrom(target, stream, flag); }

void PasteStructure(TSModul* target, const std::vector<uint8_t>& block, int32_t flag) {
  MemoryFile s;
  s.openBuffer(1, const_cast<uint8_t*>(block.data()), static_cast<unsigned>(block.size()));
  PasteFrom(target, s, flag);
}

bool TryPasteStructure(TSModul* target, const std::vector<uint8_t>& block, int32_t flag) {
  try {
    PasteStructure(target, block, flag);
    return true;
  } catch (const std::bad_alloc&) {
    ShowMessageTextOk(std::string(kPasteFailedPrefix) + "Not enough memory");
  } catch (const std::exception& e) {
    ShowMessageTextOk(std::string(kPasteFailedPrefix) + e.what());
  }
  return false;
}

bool StructureClipboard::Copy(TSModul* parent) {
  MemoryFile s;
  s.openOwned(3, 4096, 4096);
  if (parent == nullptr || !WriteSelection(parent, s) || s.HasError()) return false;
  mBlock.assign(s.data(), s.data() + s.usedSize());
  return true;
}

bool StructureClipboard::Paste(TSModul* target, int32_t flag) const {
  return !mBlock.empty() && TryPasteStructure(target, mBlock, flag);
}

// ---- own record ----

TSModul* CopyOwnRecordAsChild(TSModul* module, TSModul* parent) {
  TEnsemble* ensemble = parent->mpEnsemble;
  Require(ensemble != nullptr && parent->IsStructureParent());
  if (parent->mNumChildren + 1 > kMaxChildren) ThrowTooManyModules();
  MemoryFile out;
  out.openOwned(3, 4096, 4096);
  WriteModuleRecord(out, module, nullptr, false);
  std::vector<uint8_t> bytes(out.data(), out.data() + out.usedSize());
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  RecordReadContext ctx;
  // The root's own record holds no control parameter; its copy keeps the one it is made with.
  ctx.topIsRoot = module->IsRootModule();
  TempModulePtr copy = ReadModuleRecord(in, parent, ctx);
  TakeFreshIds(ensemble, copy.get());
  ClearOwnStoredSources(copy.get());
  HoldReceiveLists(copy.get());
  ReceiveListHold hold(parent);
  TSModul* m = Instantiate(parent, copy, nullptr);
  RunBuilderPasses({m}, BuildKind::kOwnRecord);
  return m;
}

// ---- files ----

TSModul* LoadChildFromFile(TSModul* parent, const VM::QB::FileName& name, int32_t flag) {
  (void)flag;
  const StructureFileKind kind = StructureFileKindOf(name);
  try {
    return NamingRefusedFile(StructureFileKindText(kind), name.path(), [&] {
      if (parent == nullptr || (kind != kFileInstrument && kind != kFileMacro))
        throw NotValid(StructureFileKindText(kind));
      TFile file;
      file.OpenRead(name);
      TSModul* m = kind == kFileInstrument
                       ? ReadModuleStructure(parent, file, kTypeInstrument, kOpenInstrumentGroupName)
                       : ReadModuleStructure(parent, file, kTypeMacro, kOpenMacroGroupName);
      file.Close();
      SetModuleFileName(m, name);
      return m;
    });
  } catch (const std::bad_alloc&) {
    ShowMessageTextOk("Not enough memory to read " + name.path());
  } catch (const std::exception& e) {
    ShowMessageTextOk(e.what());
  }
  return nullptr;
}

bool SaveToFile(TSModul* module, const VM::QB::FileName& name) {
  const StructureFileKind kind = StructureFileKindOf(name);
  const bool fits = module != nullptr &&
                    ((kind == kFileEnsemble && module->IsRootModule()) ||
                     (kind == kFileInstrument && module->mType == kTypeInstrument) ||
                     (kind == kFileMacro && module->mType == kTypeMacro));
  if (!fits) {
    ShowMessageOk(NotValid(StructureFileKindText(kind)).Message());
    return false;
  }
  VM::QB::FileName target(name);
  // The open for writing needs a file type; a name made here may not have looked one up yet.
  if (target.type() == nullptr) target.setType(VM::QB::FindFileTypeByExtension(target.extension()));
  SaveStage stage;
  if (!stage.Prepare(target)) return false;
  bool ok = false;
  TFile file;
  try {
    file.OpenWrite(target);
    if (kind == kFileEnsemble) {
      WriteEnsembleStructure(module->mpEnsemble, file);
    } else {
      WriteModuleStructure(module, file);
    }
    ok = !file.HasError() && file.Close();
    if (!ok) {
      TMessage m(20095);
      m.SetArg(1, TStr::FromStd(name.path()));
      ShowMessageOk(m);
    }
  } catch (const std::exception& e) {
    file.discard();
    ShowMessageTextOk(e.what());
    ok = false;
  }
  if (!ok) file.discard();
  stage.Finish(ok);
  if (ok) SetModuleFileName(module, target);
  return ok;
}

namespace {

// Runs read; a failure is shown and answers false.
template <typename Fn>
bool ShowingReadFailure(const std::string& name, Fn&& read) {
  try {
    read();
    return true;
  } catch (const std::bad_alloc&) {
    ShowMessageTextOk("Not enough memory to read " + name);
  } catch (const std::exception& e) {
    ShowMessageTextOk(e.what());
  }
  return false;
}

}  // namespace

bool LoadEnsembleFile(TEnsemble* ensemble, const VM::QB::FileName& name, const std::function<void()>& beforeReplace) {
  return ShowingReadFailure(name.path(), [&] {
    NamingRefusedFile(StructureFileKindText(kFileEnsemble), name.path(), [&] {
      TFile file;
      file.OpenRead(name);
      ReadEnsembleStructure(ensemble, file, beforeReplace);
      file.Close();
    });
    SetModuleFileName(ensemble->GetRootModule(), name);
  });
}

bool LoadEnsembleStream(TEnsemble* ensemble, TInOut& stream, const std::string& name,
                        const std::function<void()>& beforeReplace) {
  return ShowingReadFailure(name, [&] { ReadEnsembleStructure(ensemble, stream, beforeReplace); });
}
