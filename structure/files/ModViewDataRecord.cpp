// The view-data section of module records.
#include "structure/files/ModViewDataRecord.h"

#include <new>

#include "structure/ModViewData.h"
#include "structure/TSModul.h"
#include "structure/files/ModuleRecord.h"

namespace {

class ModViewDataRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul& m) override { return m.mpModViewData != nullptr ? 1 : 0; }
  void Write(TInOut& s, TSModul& m) override { m.mpModViewData->Write(s); }
  void Read(TInOut& s, TSModul& m, int32_t, int32_t fileVersion) override {
    if (m.mpModViewData == nullptr) m.mpModViewData = CreateModViewData(&m);
    if (m.mpModViewData == nullptr) throw std::bad_alloc();
    m.mpModViewData->Read(s, fileVersion);
  }
  // A record without a box keeps none, so the module is written back as it was read.
  void ReadAbsent(TSModul& m) override {
    delete m.mpModViewData;
    m.mpModViewData = nullptr;
  }
};

}  // namespace

void InstallModViewDataRecords() {
  static ModViewDataRecordHook hook;
  SetModuleRecordHook(kSectionViewData, &hook);
}
