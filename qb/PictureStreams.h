// The picture readers and writers over the program's storages: a binary stream, or a storage
// with a byte order of its own (the typed record streams hand theirs over).
#pragma once

#include "platform/PictureStream.h"
#include "qb/Storage.h"

namespace VM::QB {

class StoragePictureStream : public VM::WKA::PictureStream {
 public:
  // `swapped`: 16- and 32-bit values of the storage are byte-swapped. The storage is not owned.
  StoragePictureStream(IStorage* storage, bool swapped) : mStorage(storage), mSwapped(swapped) {}
  // Over a binary stream's storage, in the stream's byte order.
  explicit StoragePictureStream(BinaryStream& stream)
      : StoragePictureStream(stream.storage(), stream.byteOrder() != 1) {}

  std::size_t read(void* out, std::size_t count) override;
  std::size_t write(const void* data, std::size_t count) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t remaining() override;
  bool swapped() const override { return mSwapped; }

 private:
  IStorage* mStorage;  // the storage read and written (not owned; may be null)
  bool mSwapped;       // values are stored byte-swapped
};

}  // namespace VM::QB
