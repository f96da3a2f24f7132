// The type part of the table modules in structure files: the module's table path, and the table
// file itself the first time the table is written into a stream.
#include "audiofiles/RealArray.h"

#include "base/MessageError.h"
#include "io/TInOut.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/ModuleRecord.h"

#include <memory>
#include <stdexcept>

namespace {

constexpr int32_t kTypeAudioTable = 208;
constexpr int32_t kTypeEventTable = 421;
constexpr unsigned kMessageNotValidFile = 20003;

class TableRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul& m) override { return m.mpTable != nullptr ? 1 : 0; }

  void BeginStream(TSModul& top) override {
    if (top.mpEnsemble != nullptr) TRealArray::ClearAllWrittenMarks(top.mpEnsemble->TableList());
  }

  void Write(TInOut& s, TSModul& m) override {
    TRealArray* t = m.mpTable;
    const int32_t embed = t->mWritten == 0 ? 1 : 0;
    s.WriteInt32(embed);
    s.WriteString(t->GetPath());
    if (embed != 0) {
      t->WriteTableFile(s);
      t->mWritten = 1;
    }
  }

  void Read(TInOut& s, TSModul& m, int32_t, int32_t) override {
    int32_t embed = 0;
    TStr path;
    s.ReadInt32(embed).ReadString(path);
    if (s.HasError() || embed < 0 || embed > 1) throw TMessageError(kMessageNotValidFile);
    TEnsemble* ensemble = m.mpEnsemble;
    TRealArray* shared = ensemble != nullptr ? TRealArray::FindByPath(path, ensemble->TableList()) : nullptr;
    if (embed != 0) {
      // The record is read in full even when the table is already shared, so the stream stays
      // in step.
      auto table = std::make_unique<TRealArray>(ensemble);
      if (!table->ReadTableFile(s)) throw TMessageError(kMessageNotValidFile);
      if (shared == nullptr || path.IsEmpty()) {
        table->SetPath(path);
        shared = table.release();
      }
    }
    if (shared == nullptr) {
      // A path without an embedded table: the table file itself, when it is there.
      shared = path.IsEmpty() ? nullptr : TRealArray::GetOrCreateFromFile(path, nullptr, ensemble);
      if (shared == nullptr) return;
    }
    shared->AttachTo(&m);
  }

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
