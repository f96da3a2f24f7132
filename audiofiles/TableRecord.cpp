// The type part of the table modules in structure files: the module's table parameters, with
// the table's name and, the first time a table is written into a stream, the table itself.
#include "audiofiles/RealArray.h"

#include "base/MessageError.h"
#include "io/TInOut.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/ModuleRecord.h"

#include <memory>

namespace {

constexpr int32_t kTypeAudioTable = 208;
constexpr int32_t kTypeEventTable = 421;
constexpr unsigned kMessageNotValidFile = 20003;

TArrayModParams& ParamsOf(TSModul& m) {
  TableParamsOf(&m);
  if (m.mpArrayModParams->mpModule == nullptr) m.mpArrayModParams->mpModule = &m;
  return *m.mpArrayModParams;
}

TRealArray* FindByName(TSModul* m, const TStr& name) {
  TEnsemble* ensemble = m->mpEnsemble;
  return ensemble != nullptr ? TRealArray::FindByPath(name, ensemble->TableList()) : nullptr;
}

}  // namespace

void TArrayModParams::Write(TInOut& s) {
  TRealArray* t = mpModule != nullptr ? mpModule->mpTable : nullptr;
  s.WriteString(t != nullptr ? t->GetPath() : TStr());
  s.WriteInt32(mStoreFlag).WriteInt32(mReserved).WriteInt32(mInterpolation).WriteInt32(mRangeMode);
  if (mStoreFlag == 0) return;
  // An unnamed table cannot be found by its name on reading: each of its modules carries it.
  const int32_t data = t != nullptr && (t->mWritten == 0 || t->GetPath().IsEmpty()) ? 1 : 0;
  s.WriteInt32(data);
  if (data == 0) return;
  t->WriteTableFile(s);
  t->mWritten = 1;
}

void TArrayModParams::Read(TInOut& s) {
  TStr name;
  int32_t store = 0, reserved = 0, index = 0, clamp = 0;
  s.ReadString(name).ReadInt32(store).ReadInt32(reserved).ReadInt32(index).ReadInt32(clamp);
  if (s.HasError() || index < 0 || index > 3 || clamp < 0 || clamp > 1) throw TMessageError(kMessageNotValidFile);
  mStoreFlag = store;
  mReserved = reserved;
  mInterpolation = index;
  mRangeMode = clamp;
  TSModul* m = mpModule;
  if (m == nullptr) return;
  if (store == 0) {
    if (name.IsEmpty()) return;
    if (TRealArray* shared = FindByName(m, name)) {
      shared->AttachTo(m);
      return;
    }
    // The table's own file; "Cannot open $1 !" when it fails, and the module stays without.
    TRealArray::GetOrCreateFromFile(name, m, m->mpEnsemble);
    return;
  }
  int32_t data = 0;
  s.ReadInt32(data);
  if (s.HasError() || data < 0 || data > 1) throw TMessageError(kMessageNotValidFile);
  TRealArray* shared = FindByName(m, name);
  if (data == 0) {
    if (shared != nullptr) shared->AttachTo(m);
    return;
  }
  // The table body may be of the other byte order; the module record goes on in the stream's.
  const int order = s.GetByteOrder();
  if (shared == nullptr) {
    auto made = std::make_unique<TRealArray>(m->mpEnsemble);
    const bool read = made->ReadTableFile(s);
    s.SetByteOrder(order);
    if (!read) throw TMessageError(kMessageNotValidFile);
    made->SetPath(name);
    made.release()->AttachTo(m);
    return;
  }
  // A table of that name takes the stored data, for all its clients.
  shared->SetBusy(1);
  const bool read = shared->ReadTableFile(s);
  s.SetByteOrder(order);
  shared->SetBusy(0);
  if (!read) throw TMessageError(kMessageNotValidFile);
  shared->NotifyClientsChanged();
  shared->NotifyClientsViews();
  shared->AttachTo(m);
}

namespace {

class TableRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul&) override { return 1; }

  void BeginStream(TSModul& top) override {
    if (top.mpEnsemble != nullptr) TRealArray::ClearAllWrittenMarks(top.mpEnsemble->TableList());
  }

  void Write(TInOut& s, TSModul& m) override { ParamsOf(m).Write(s); }

  void Read(TInOut& s, TSModul& m, int32_t, int32_t) override { ParamsOf(m).Read(s); }

  void ReadAbsent(TSModul& m) override { ParamsOf(m); }

  void Discard(TSModul& m) override {
    if (m.mpTable != nullptr) m.mpTable->ReleaseFromModule(&m);
    delete m.mpArrayModParams;
    m.mpArrayModParams = nullptr;
  }
};

TableRecordHook gTableRecordHook;

}  // namespace

void InstallTableRecords() {
  SetTypePartHook(kTypeAudioTable, &gTableRecordHook);
  SetTypePartHook(kTypeEventTable, &gTableRecordHook);
}
