// The type part of the tape decks in structure files: the tape's mode, and either its file and
// length or its length alone.
#include <algorithm>
#include <stdexcept>

#include "audiofiles/AudioFileUtils.h"
#include "audiofiles/ModuleBuffers.h"
#include "audiofiles/RecordBuffer.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "io/TInOut.h"
#include "qb/FileSystem.h"
#include "structure/TSModul.h"
#include "structure/files/ModuleRecord.h"

namespace {

// Saves and restores the tape of module types 440 and 441 through one stateless hook registered
// for both. Write chooses between two layouts, and the second integer tells Read which one it has:
// zero means that a path and a length follow, anything above zero is itself the length in seconds,
// written twice. Read checks the numbers before it touches the module, then creates the tape if
// needed and loads or sizes it.
constexpr unsigned kMessageNotValidFile = 20003;
// A tape is at most one hour long.
constexpr int32_t kMaxTapeSeconds = TRecordBuffer::kMaxLengthMs / 1000;

// The floor of 1 keeps a short tape from writing 0, which would read back as the file layout: 400
// ms gives 1, 7900 ms gives 7.
int32_t WholeSeconds(const IRecordBuffer& tape) { return std::max(1, tape.GetLengthMs() / 1000); }

void Refuse() { throw TMessageError(kMessageNotValidFile); }

class TapedeckRecordHook final : public IModuleRecordHook {
 public:
  int32_t Count(const TSModul& m) override { return m.mpRecordBuffer != nullptr ? 1 : 0; }

  void Write(TInOut& s, TSModul& m) override {
    const IRecordBuffer& tape = *m.mpRecordBuffer;
    const int32_t disk = tape.IsDiskMode() ? 1 : 0;
    s.WriteInt32(disk);
    // A memory tape goes by its file name only while that file still matches it; otherwise just
    // its length is kept, not its samples.
    if (disk != 0 || (tape.HasFileName() && tape.HasContent() && !tape.IsModified())) {
      s.WriteInt32(0);
      s.WriteString(TStr(tape.GetFileName().path().c_str()));
      s.WriteInt32(WholeSeconds(tape));
    } else {
      s.WriteInt32(WholeSeconds(tape));
      s.WriteInt32(WholeSeconds(tape));
    }
  }

  void Read(TInOut& s, TSModul& m, int32_t, int32_t) override {
    int32_t disk = 0, second = 0;
    s.ReadInt32(disk).ReadInt32(second);
    if (s.HasError() || disk < 0 || disk > 1 || second < 0) Refuse();
    TStr path;
    int32_t seconds = 0;
    if (second == 0) s.ReadString(path).ReadInt32(seconds);
    else s.ReadInt32(seconds);  // the length once more
    if (s.HasError() || seconds < 0) Refuse();
    if (second != 0) seconds = second;
    // The cap comes before the multiplication by 1000, which would overflow 32 bits for a damaged
    // length such as 2000000000.
    seconds = std::min(seconds, kMaxTapeSeconds);

    if (m.mpRecordBuffer == nullptr) m.mpRecordBuffer = CreateRecordBuffer(&m, m.mType == 440 ? 1 : 2, 64);
    m.CreateTypeMemory();
    IRecordBuffer* tape = m.mpRecordBuffer;
    if (tape == nullptr) throw std::bad_alloc();
    if (second != 0) {
      tape->SetDiskMode(disk != 0);
      tape->SetLengthMs(seconds * 1000);
      return;
    }
    const VM::QB::FileName file = WithAudioFileType(VM::QB::FileName(path.CStr()));
    tape->SetFileName(file);
    tape->SetDiskMode(disk != 0);
    // A disk tape is loaded even if its file is missing, whereas a memory tape then becomes an
    // untitled one of the saved length.
    if (disk != 0 || VM::QB::FileExists(file)) {
      // A tape file that cannot be read does not stop the ensemble: the tape keeps its name.
      try {
        tape->Load(file);
      } catch (const std::exception& e) {
        ShowMessageTextOk("Couldn't load " + file.path() + "!\n" + e.what());
      }
    } else {
      tape->MakeUntitledName();
      tape->SetLengthMs(seconds * 1000);
    }
  }
};

TapedeckRecordHook gTapedeckRecordHook;

}  // namespace

void InstallTapedeckRecords() {
  SetTypePartHook(440, &gTapedeckRecordHook);
  SetTypePartHook(441, &gTapedeckRecordHook);
}
