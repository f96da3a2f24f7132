// Pictures that many owners use at once.
//
// Shared pictures: one per picture file, counted by its clients (modules and instruments,
// compared by identity). A structure file stores a shared picture in full once; every further
// reference to it in the same file stores only its file name (the written flag says which).
// Tinted pictures: one per picture resource and colour pair, shared by the instruments using it.
// Picture files: uncompressed BMP and TGA files read into a new picture.
//
// Both registries live on the GUI thread for the whole run; ExitSharedPictures empties them at
// shutdown and destroys what is still listed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/TStr.h"
#include "structure/ui-records/IBmp.h"

class TInOut;
namespace VM::QB {
class FileName;
}

// The identity of a picture's client: the module or instrument that holds the reference.
using PictureClient = const void*;

// Largest picture a record of the old form may carry (pixels); a bigger one is refused as a
// damaged record.
constexpr int64_t kMaxPanelPicturePixels = 16 * 1024 * 1024;

class TSharedPicture {
 public:
  // Takes the picture (not null) and enters the registry; the short name is derived from the
  // file name.
  TSharedPicture(std::unique_ptr<IBmp> picture, const TStr& fileName);
  // Leaves the registry and destroys the picture.
  ~TSharedPicture();
  TSharedPicture(const TSharedPicture&) = delete;
  TSharedPicture& operator=(const TSharedPicture&) = delete;

  // Appends the client (duplicates allowed); the name only goes into the trace.
  void AddClient(PictureClient client, const TStr& clientName = TStr());
  // Removes the first entry of the client; with no client left the shared picture destroys
  // itself. A client that is not listed is reported and nothing is removed.
  void RemoveClient(PictureClient client);
  // The record: file name, then data flag 0 once written in this file, else 1 and the data.
  void Write(TInOut& stream);
  const TStr& GetName() const { return mFileName; }
  const TStr& GetShortName() const { return mShortName; }
  // An empty text gives "?".
  void SetShortName(const TStr& name);
  IBmp* GetPicture() const { return mpPicture.get(); }
  bool IsWritten() const { return mWritten != 0; }
  void ClearWritten() { mWritten = 0; }
  size_t ClientCount() const { return mClients.size(); }

  // The file name without folder and extension, "?" for an empty name.
  static TStr DeriveShortName(const TStr& fileName);

 private:
  struct Client {
    PictureClient id;
    TStr name;
  };
  std::unique_ptr<IBmp> mpPicture;  // the 32-bit picture (owned); its address is the handle
  TStr mFileName;                   // key of look-ups by name (byte-exact)
  TStr mShortName;                  // stored in files
  int32_t mWritten = 0;             // 1 once the full record went into the file being saved
  std::vector<Client> mClients;     // one entry per registration
};

// Reads a picture reference of a record of the given version (presence word above 331, old
// form up to 331) and registers the client with the picture it names. Answers the picture or
// null; throws message 20003 for a damaged record (nothing stays registered then).
IBmp* ReadPictureRef(TInOut& stream, int32_t recordVersion, PictureClient client, const TStr& clientName = TStr());
// Reads a shared picture record; null for a reference to a name that is not registered.
TSharedPicture* ReadSharedPicture(TInOut& stream, int32_t recordVersion);
// Presence 0 for null, an unshared or an empty picture, else presence 1 and the shared
// picture's record.
void WritePictureRef(TInOut& stream, const IBmp* picture);
// Unregisters the client from the shared picture holding the picture (none: nothing happens).
void ReleasePictureRef(const IBmp* picture, PictureClient client);
void AddPictureClient(const IBmp* picture, PictureClient client, const TStr& clientName = TStr());
// The picture of a file, loaded once per file name; null for an empty text or an unreadable
// file (the reader has shown its message).
IBmp* GetSharedPictureFromFile(const TStr& fileName, PictureClient client, const TStr& clientName = TStr());
TStr GetSharedPictureFileName(const IBmp* picture);
void SetSharedPictureShortName(const IBmp* picture, const TStr& name);
TSharedPicture* FindSharedPicture(const IBmp* picture);
TSharedPicture* FindSharedPictureByName(const TStr& fileName);
// Clears every written flag: the structure writers call it before the first record of a file.
void ClearPictureWrittenFlags();
// Shared pictures registered (in creation order).
size_t SharedPictureCount();

// The tinted picture of resource `resourceId` for the instrument: shared by equal colours,
// re-tinted in place when the instrument is its only user. Null when memory is exhausted.
IBmp* GetTintedPicture(int32_t resourceId, PictureClient instrument, uint32_t firstColour, uint32_t secondColour);
// Removes the instrument from every tinted picture; entries left without user are destroyed.
void ReleaseTintedPictures(PictureClient instrument);
size_t TintedPictureCount();

// Empties both registries at shutdown, destroying their entries.
void ExitSharedPictures();

// Reads an uncompressed BMP ("bmp" files) or TGA file (any other name) into a new picture
// owned by the caller; null after showing why the file was refused.
std::unique_ptr<IBmp> LoadPictureFile(const VM::QB::FileName& fileName);
std::unique_ptr<IBmp> LoadPictureFileByName(const TStr& fileName);
