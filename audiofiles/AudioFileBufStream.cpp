// The embedded sample record of structure and map files: a buffer's file name and, once per
// written stream, its data, so a structure carries its samples and finds them again on reading.
#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <vector>

#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "base/MessageBox.h"
#include "base/MessageError.h"
#include "io/TFileName.h"
#include "io/TInOut.h"
#include "qb/Storage.h"

namespace {

constexpr unsigned kMessageNotValidFile = 20003;
// Bytes of the record that follow the buffer record: loop start, loop end, root key, and the
// analysis length.
constexpr int32_t kRecordTailBytes = 16;

[[noreturn]] void Damaged() { throw TMessageError(kMessageNotValidFile); }

// Bytes the stream still holds from its position; -1 when it cannot tell.
int64_t Remaining(TInOut& s) {
  VM::QB::IStorage* storage = s.GetStorage();
  return storage != nullptr ? storage->remaining() : -1;
}

}  // namespace

void TAudioFileBuf::ClearAllWrittenMarks(SampleRegistry* registry) {
  if (registry == nullptr) return;
  for (ISampleDataEntry* e : *registry) {
    if (auto* buf = dynamic_cast<TAudioFileBuf*>(e)) buf->mWritten = 0;
  }
}

TInOut& TAudioFileBuf::writeToStream(TInOut& s, bool embed) {
  WriteFileNameRecord(s, mFileName);
  if (!embed || mWritten != 0 || !HasData()) {
    s.WriteInt32(0);
    return s;
  }
  const int64_t analysis = mpAnalysis ? mpAnalysis->GetStreamSize() : 0;
  const int64_t length = int64_t{mpBuf->GetStreamSize()} + kRecordTailBytes + analysis;
  if (length > INT32_MAX) ThrowError("The sample " + mFileName.path() + " is too large to be stored with its module.");
  s.WriteInt32(static_cast<int32_t>(length));
  mpBuf->WriteToStream(s);
  s.WriteInt32(mLoopStart).WriteInt32(mLoopEnd).WriteInt32(mRootKey);
  s.WriteInt32(static_cast<int32_t>(analysis));
  if (analysis != 0) mpAnalysis->WriteToStream(s);
  mWritten = 1;
  return s;
}

TInOut& TAudioFileBuf::readFromStream(TInOut& s, int32_t length, bool analyseIfMissing) {
  if (length < kRecordTailBytes) Damaged();
  std::vector<uint8_t> bytes;
  if (!ReadStreamBytes(s, static_cast<size_t>(length), bytes)) Damaged();
  MemoryFile part;
  part.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  part.SetByteOrder(s.GetByteOrder());
  EPtr<IAudioAnalysis> analysis;
  int32_t loopStart = 0, loopEnd = 0, rootKey = 0, analysisLength = 0;
  try {
    mpBuf->ReadFromStream(part, 0);
    // A rate of 0 or below would give the entries no pitch or a backward one.
    if (mpBuf->GetSampleRate() <= 0) Damaged();
    part.ReadInt32(loopStart).ReadInt32(loopEnd).ReadInt32(rootKey).ReadInt32(analysisLength);
    if (part.HasError() || analysisLength < 0) Damaged();
    const int64_t used = part.tell();
    if (used + analysisLength != length) Damaged();
    if (analysisLength != 0) {
      analysis.Reset(CreateEmptyAudioAnalysis());
      analysis->ReadFromStream(part, 0);
      auto* table = dynamic_cast<TAudioAnalysis*>(analysis.Get());
      if (part.HasError() || part.tell() != length || table == nullptr || !table->FitsSource(mpBuf->GetNumFrames()))
        Damaged();
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The buffer had no data before; it keeps none of the damaged record.
    mpBuf->SetFormat(1, 0, 32, 2, 44100, 100, 4);
    mpBuf->Clear();
    Damaged();
  }
  mLoopStart = loopStart;
  mLoopEnd = loopEnd;
  ClampLoop();
  mRootKey = rootKey;
  mpBuf->FillMargins();
  mpAnalysis = std::move(analysis);
  mDataSource = kSourceStream;
  if (analysisLength == 0 && analyseIfMissing) CreateAnalysis(false);
  return s;
}

TAudioFileBuf* TAudioFileBuf::GetOrCreateInstanceWithDataLoading(TAudioFileMapEntry* user, TInOut& s,
                                                                 SampleRegistry* registry, bool analysisWanted) {
  user->mCreatedBuffer = 0;
  TFileName record;
  record.Read(s);
  int32_t length = 0;
  s.ReadInt32(length);
  // A negative length would move the stream backwards; a length beyond the stream is damage.
  if (s.HasError() || length < 0) Damaged();
  const int64_t remaining = Remaining(s);
  if (remaining >= 0 && length > remaining) Damaged();
  const VM::QB::FileName name = record.GetAsFileName();
  const bool existed = Find(name, registry) != nullptr;
  TAudioFileBuf* buf = FindOrCreate(user, name, registry);
  if (!existed) user->mCreatedBuffer = 1;
  try {
    if (!buf->HasData()) {
      if (length == 0) {
        try {
          buf->Load();
        } catch (const std::bad_alloc&) {
          throw;
        } catch (const std::exception&) {
          // Missing or unreadable: looked for and reported after the whole structure was read.
        }
      } else {
        buf->readFromStream(s, length, analysisWanted);
      }
    } else if (length != 0) {
      // The file is loaded already: its embedded copy is passed over.
      if (!SkipStreamBytes(s, length)) Damaged();
    }
    if (!buf->HasData()) {
      buf->mPending = 1;
      buf->mAnalysisWanted = analysisWanted ? 1 : 0;
    }
    if (analysisWanted && buf->HasData() && !buf->HasAnalysis()) buf->CreateAnalysis(false);
    buf->EndProgress();
  } catch (...) {
    buf->RemoveUser(user);
    throw;
  }
  return buf;
}
