// Reading picture files chosen by the user: uncompressed BMP and TGA.
#include <string>

#include "base/MessageBox.h"
#include "qb/FileName.h"
#include "qb/FileTypes.h"
#include "qb/PictureStreams.h"
#include "qb/Storage.h"
#include "structure/ui-records/SharedPicture.h"

// Turns a picture file on disk into a new picture: the file is opened, its detected type selects
// the BMP or the TGA reader, and both read through one stream adapter over the open file. Each
// failure shows a message and gives null, so callers need no message of their own.
std::unique_ptr<IBmp> LoadPictureFile(const VM::QB::FileName& fileName) {
  const std::string& path = fileName.path();
  VM::QB::FileStream file;
  if (!file.open(fileName, 1)) {
    ShowMessageTextOk("Cannot open <" + path + "> for reading.");
    return nullptr;
  }
  file.setByteOrder(1);  // as stored: every field of a picture file is little-endian
  auto picture = std::make_unique<IBmp>();
  // Detection runs on a copy, leaving the caller's name as it was. Without a registered bitmap
  // type the TGA reader is used.
  VM::QB::FileName typed(fileName);
  typed.detectType();
  const VM::QB::FileTypeHandle bitmap = VM::QB::BuiltinFileType(VM::QB::kTypeBitmap);
  const bool isBmp = bitmap != nullptr && typed.type() == bitmap;
  VM::QB::StoragePictureStream stream(file);
  const bool read = isBmp ? picture->readBMP(stream) : picture->readTGA(stream, false);
  file.close();
  if (read) return picture;
  if (isBmp) {
    ShowMessageTextOk("Error reading BMP file <" + path + ">.\nFile format must be uncompressed 24 bit.");
  } else {
    ShowMessageTextOk("Error reading TGA file <" + path +
                      ">.\nFile format must be uncompressed 32-bit (24-bit colour + alpha channel).");
  }
  return nullptr;
}

std::unique_ptr<IBmp> LoadPictureFileByName(const TStr& fileName) {
  return LoadPictureFile(VM::QB::FileName(fileName.ToStd()));
}
