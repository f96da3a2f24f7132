// The chunk tree: the factory by id, reading with every size bounded by its parent and the file,
// writing, applying, and the size and offset arithmetic.
#include "audiofiles/FileChunk.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "audiofiles/AudioFile.h"
#include "base/MessageError.h"

namespace {

// Chunk bodies are followed by a pad byte when their size is odd, so 5 becomes 6 and 6 stays 6.
int64_t Padded(int64_t size) { return size + (size & 1); }

// Restores the caller's position after looking at the end. A failed tell gives 0, which ReadTree
// then treats as no bytes present.
int64_t FileEnd(TFile& file) {
  const int here = file.tell();
  file.seek(0, 2);
  const int end = file.tell();
  file.seek(here, 0);
  return end < 0 ? 0 : end;
}

}  // namespace

TFileChunk::~TFileChunk() = default;

void TFileChunk::Corrupt(TFile& file) {
  const VM::QB::FileName& name = file.GetFileName();
  throw TMessageError(kMessageCorruptFile, TStr::FromStd(name.name() + name.extension()));
}

int64_t TFileChunk::BodyLeft(TFile& file) const { return mBodyStart + mSize - file.tell(); }

TFileChunk* TFileChunk::FindChild(const TStr& id) const {
  for (const auto& child : mChildren)
    if (child->GetId() == id) return child.get();
  return nullptr;
}

void TFileChunk::AddChild(TFileChunk* chunk) {
  chunk->mpParent = this;
  mChildren.emplace_back(chunk);
}

// Releases the pointer before erasing its slot, so the chunk is not deleted and the caller owns it
// afterwards. A chunk that is not a child changes nothing.
void TFileChunk::RemoveChild(TFileChunk* chunk) {
  for (auto it = mChildren.begin(); it != mChildren.end();) {
    if (it->get() == chunk) {
      it->release();
      it = mChildren.erase(it);
    } else {
      ++it;
    }
  }
}

// Leaves out this chunk's own header and pad byte. A form type of 4 with children of 16 and 5
// bytes gives 4 + 24 + 14 = 42.
int64_t TFileChunk::GetTotalSize() const {
  int64_t total = mSize;
  for (const auto& child : mChildren) total += Padded(child->GetTotalSize()) + 8;
  return total;
}

// Assumes the root's id stands at file offset 0. Under a root with a 4-byte body, a first child of
// 16 bytes has its body at 20 and the next child at 44.
int64_t TFileChunk::GetBodyOffset() const {
  if (mpParent == nullptr) return 8;
  int64_t offset = mpParent->GetBodyOffset() + mpParent->mSize;
  for (const auto& sibling : mpParent->mChildren) {
    if (sibling.get() == this) break;
    offset += Padded(sibling->GetTotalSize()) + 8;
  }
  return offset + 8;
}

// Consumes only the id, so ReadTree must follow at the size field. The root's id sets the byte
// order before that size is read.
TFileChunk* TFileChunk::CreateFileChunk(TFile& file, const TFileChunk* parent) {
  char id[4] = {};
  if (file.ReadRaw(id, 4) != 4) Corrupt(file);
  auto is = [&](const char* known) { return std::memcmp(id, known, 4) == 0; };
  if (parent == nullptr && is("RIFF")) {
    file.SetByteOrder(0);
    return new TRIFFChunk();
  }
  if (parent == nullptr && is("FORM")) {
    file.SetByteOrder(1);
    return new TAIFFFormChunk();
  }
  if (is("fmt ")) return new TWAVFormatChunk();
  if (is("data")) return new TWAVDataChunk();
  if (is("smpl")) return new TWAVSampleChunk();
  if (is("COMM")) return new TAIFFCommonChunk();
  if (is("MARK")) return new TAIFFMarkerChunk();
  if (is("INST")) return new TAIFFInstrumentChunk();
  if (is("SSND")) return new TAIFFDataChunk();
  if (is("Anal")) return new TAnalysisChunk();
  // Any other id, and a container below the root (which would switch the byte order), is held
  // as a foreign chunk.
  return new TUnknownFileChunk();
}

TFile& TFileChunk::ReadTree(TFile& file, int depth) {
  int32_t field = 0;
  file.ReadInt32(field);
  if (file.HasError()) Corrupt(file);
  // Going through uint32_t keeps sizes of 2 GB and more from turning negative.
  int64_t size = Padded(static_cast<int64_t>(static_cast<uint32_t>(field)));
  const int64_t start = file.tell();
  const int64_t end = FileEnd(file);
  if (start < 0) Corrupt(file);
  mBodyStart = start;
  if (IsContainer()) {
    mSize = 4;
    ReadBody(file);
    if (file.HasError()) Corrupt(file);
    int64_t remaining = size - mSize;
    int count = 0;
    while (remaining >= 8) {
      // A declared size beyond the file ends the children where the file ends.
      if (file.tell() + 8 > end) break;
      if (++count > kMaxChildren || depth + 1 >= kMaxDepth) Corrupt(file);
      TFileChunk* child = CreateFileChunk(file, this);
      // Attached before it is read, so the parent frees it if ReadTree throws.
      AddChild(child);
      child->ReadTree(file, depth + 1);
      // Sizes read from a file are already rounded to even, so no padding is added here.
      remaining -= child->GetTotalSize() + 8;
    }
    if (remaining < 0) {
      // Tolerates a RIFF size that is too small by a multiple of 4: size 36 with two 16-byte
      // children leaves 32, 8, then -16. It returns early because the position check below would
      // reject the overrun.
      if (GetId() == TStr("RIFF") && (-remaining) % 4 == 0) return file;
      Corrupt(file);
    }
  } else {
    // A leaf never reaches beyond the bytes the file holds.
    const int64_t present = std::max<int64_t>(end - start, 0);
    mSizeField = static_cast<uint32_t>(field);
    mDeclaredSize = std::min<int64_t>(mSizeField, present);
    // With 51 bytes present and a field of 1000, mDeclaredSize is 51 and mSize 52.
    size = std::min(size, Padded(present));
    if (size > INT32_MAX - 1) Corrupt(file);
    // Must be set before ReadBody, since BodyLeft and TLargeFileChunk depend on it.
    mSize = static_cast<int32_t>(size);
    ReadBody(file);
    if (file.HasError()) Corrupt(file);
  }
  const int64_t after = file.tell();
  if (after < 0 || after > start + size) Corrupt(file);
  // A body may be read only in part, so this lines up the next id. The limit covers a pad byte
  // missing at the end of the file.
  const int64_t stop = std::min(start + size, end);
  file.seek(static_cast<int>(stop), 0);
  return file;
}

TFileChunk* TFileChunk::ReadChunk(TFile& file) {
  // Frees the partial tree if reading throws; on success the caller owns the root.
  std::unique_ptr<TFileChunk> chunk(CreateFileChunk(file, nullptr));
  chunk->ReadTree(file, 0);
  return chunk.release();
}

TFile& TFileChunk::WriteTree(TFile& file) {
  const std::string id = GetId().ToStd();
  file.WriteRaw(id.data(), 4);
  const int64_t expected = GetTotalSize();
  file.WriteInt32(static_cast<int32_t>(expected));
  const int64_t start = file.tell();
  WriteBody(file);
  for (const auto& child : mChildren) child->WriteTree(file);
  // Each WriteBody must advance the file by exactly mSize, or the sizes already written would be
  // wrong.
  if (file.tell() != start + expected) Corrupt(file);
  // The pad byte after an odd-sized body keeps the file readable by every RIFF and AIFF reader.
  if (expected & 1) file.WriteInt8(0);
  return file;
}

// With neither order selected, only this chunk's own ApplyTo runs and the children are not
// visited.
void TFileChunk::ApplyTree(TChunkedAudioFile& audioFile) {
  ApplyTo(audioFile);
  if (audioFile.CommonChunkFirst()) {
    // The format chunk first, so that the data chunks derive their frame counts from it.
    TFileChunk* first = FindChild("COMM");
    if (first == nullptr) first = FindChild("fmt ");
    if (first != nullptr) first->ApplyTree(audioFile);
    for (size_t i = 0; i < mChildren.size(); ++i) {
      TFileChunk* child = mChildren[i].get();
      if (child != first) child->ApplyTree(audioFile);
    }
  } else if (audioFile.ChunksInFileOrder()) {
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->ApplyTree(audioFile);
  }
}

TFormTypeChunk::TFormTypeChunk(const char (&formType)[5]) {
  // The form type counts as the container's own body, ahead of its children.
  mSize = 4;
  std::memcpy(mFormType, formType, 4);
}

TFile& TFormTypeChunk::ReadBody(TFile& file) {
  file.ReadRaw(mFormType, 4);
  return file;
}

TFile& TFormTypeChunk::WriteBody(TFile& file) {
  file.WriteRaw(mFormType, 4);
  return file;
}

TFile& TLargeFileChunk::ReadBody(TFile& file) {
  file.seek(file.tell() + mSize, 0);
  return file;
}

TFile& TLargeFileChunk::WriteBody(TFile& file) {
  // Only the position advances, which satisfies the check in WriteTree; the body bytes are not
  // written here.
  file.seek(file.tell() + mSize, 0);
  return file;
}
