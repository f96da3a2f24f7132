// The shared and tinted picture registries and the picture-reference record.
#include "structure/ui-records/SharedPicture.h"

#include <algorithm>
#include <new>

#include "base/MessageBox.h"
#include "io/FileHeader.h"
#include "io/TInOut.h"
#include "qb/PictureStreams.h"

namespace {

// String-table message shown when an old-form picture cannot be sized.
constexpr unsigned kMessageNotEnoughMemory = 20001;

// Holds plain pointers in creation order and owns nothing: the constructor adds an entry and the
// destructor takes it out.
std::vector<TSharedPicture*>& SharedRegistry() {
  static std::vector<TSharedPicture*> registry;
  return registry;
}

int32_t ReadWord(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  return v;
}

// The picture part of the record (properties and TGA image) goes through the picture's own
// reading and writing, over the record stream's storage.
VM::QB::StoragePictureStream PictureStreamOf(TInOut& s) {
  return VM::QB::StoragePictureStream(s.GetStorage(), s.GetByteOrder() == 1);
}

// Bytes the record stream can still deliver.
int64_t BytesLeft(TInOut& s) {
  // Without a storage the answer is 0, which makes the size check refuse every old-form image.
  VM::QB::IStorage* storage = s.GetStorage();
  if (storage == nullptr) return 0;
  const int64_t left = storage->size() - storage->tell();
  return left > 0 ? left : 0;
}

// An old-form image: both sides positive, within the picture limits, and its words present.
bool OldFormSizeOk(int64_t w, int64_t h, int64_t bytesLeft) {
  // Runs before any memory is taken, so a damaged size cannot cause a huge allocation. Each pixel
  // is one 4-byte word: 100 x 50 needs 20000 bytes still in the stream.
  return w > 0 && h > 0 && w <= VM::WKA::kMaxPictureSide && h <= VM::WKA::kMaxPictureSide &&
         w * h <= kMaxPanelPicturePixels && 4 * w * h <= bytesLeft;
}

// Stops at the first stream error, so a truncated record does not keep the loop running for
// millions of words.
void SkipWords(TInOut& s, int64_t count) {
  for (int64_t i = 0; i < count && !s.HasError(); ++i) ReadWord(s);
}

}  // namespace

TSharedPicture::TSharedPicture(std::unique_ptr<IBmp> picture, const TStr& fileName)
    : mpPicture(std::move(picture)), mFileName(fileName), mShortName(DeriveShortName(fileName)) {
  SharedRegistry().push_back(this);
}

TSharedPicture::~TSharedPicture() {
  auto& registry = SharedRegistry();
  for (const Client& c : mClients) DebugTrace(TStr::Formatted(" Unregistered client: '%s'\n", c.name.CStr()));
  // Leaves the registry before the trace below, so the instance count there no longer includes
  // this picture.
  registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
  DebugTrace(TStr::Formatted("Destructor: %s Clients = %d, Instances = %d\n", mFileName.CStr(),
                             static_cast<int>(mClients.size()), static_cast<int>(registry.size())));
}

// Cuts the extension first, then the drive, then the folders: "c:\pics\knob.tga" becomes
// "c:\pics\knob", "\pics\knob" and finally "knob". Forward slashes count only when no backslash is
// left.
TStr TSharedPicture::DeriveShortName(const TStr& fileName) {
  if (fileName.IsEmpty()) return TStr("?");
  std::string name = fileName.ToStd();
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  if (const size_t colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
  if (const size_t back = name.rfind('\\'); back != std::string::npos) {
    name.erase(0, back + 1);
  } else if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  return TStr::FromStd(name);
}

void TSharedPicture::SetShortName(const TStr& name) { mShortName = name.IsEmpty() ? TStr("?") : name; }

void TSharedPicture::AddClient(PictureClient client, const TStr& clientName) {
  mClients.push_back({client, clientName});
  DebugTrace(TStr::Formatted("Register '%s' to '%s'\n  Clients = %d, Instances = %d\n", mFileName.CStr(),
                             clientName.CStr(), static_cast<int>(mClients.size()),
                             static_cast<int>(SharedRegistry().size())));
}

// Takes off one registration, so a client added twice must be removed twice.
void TSharedPicture::RemoveClient(PictureClient client) {
  auto it = std::find_if(mClients.begin(), mClients.end(), [client](const Client& c) { return c.id == client; });
  if (it == mClients.end()) {
    ShowMessageTextOk("ERROR: client not found from the client list!\n");
    return;
  }
  mClients.erase(it);
  // Requires an object made with new. After this the object and its picture are gone, so neither
  // this method nor the caller may touch them again.
  if (mClients.empty()) delete this;
}

// The short form relies on the full record standing earlier in the same file, since a reader
// resolves it by name among the pictures already registered.
void TSharedPicture::Write(TInOut& s) {
  s.WriteString(mFileName);
  if (mWritten != 0) {
    s.WriteInt32(0);
    return;
  }
  s.WriteInt32(1);  // data follow
  s.WriteInt32(1);  // record version
  s.WriteString(mShortName);
  auto stream = PictureStreamOf(s);
  mpPicture->write(stream);
  mpPicture->writeTGA(stream);  // rows bottom first
  // Stays set until ClearPictureWrittenFlags; a second file saved without that call would get only
  // the name.
  mWritten = 1;
}

// Compares addresses only and never looks into the picture passed in.
TSharedPicture* FindSharedPicture(const IBmp* picture) {
  if (picture == nullptr) return nullptr;
  for (TSharedPicture* p : SharedRegistry())
    if (p->GetPicture() == picture) return p;
  return nullptr;
}

// Names need not be unique, because reading a full record adds an entry without looking for an
// existing one; the earliest registered match wins.
TSharedPicture* FindSharedPictureByName(const TStr& fileName) {
  if (fileName.IsEmpty()) return nullptr;
  for (TSharedPicture* p : SharedRegistry())
    if (p->GetName() == fileName) return p;
  return nullptr;
}

// The picture returned from a full record is registered but has no client yet. The caller must add
// one, as ReadPictureRef does, or it stays listed until shutdown.
TSharedPicture* ReadSharedPicture(TInOut& s, int32_t recordVersion) {
  TStr fileName;
  s.ReadString(fileName);
  if (recordVersion <= 331) {
    // The declarators are evaluated in order, so width is read before height.
    const int32_t w = ReadWord(s), h = ReadWord(s);
    if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
    if (w == 0 || h == 0) return FindSharedPictureByName(fileName);
    if (!OldFormSizeOk(w, h, BytesLeft(s))) ThrowMessageId(kMessageNotValidFile);
    // Already registered here, but held by a unique_ptr until the end: a throw below runs the
    // destructor, which takes the half-read entry out again.
    auto shared = std::make_unique<TSharedPicture>(std::make_unique<IBmp>(), fileName);
    IBmp& image = *shared->GetPicture();
    if (!image.setSize(w, h, true)) {
      ShowMessageId(kMessageNotEnoughMemory);
      // The pixel words are passed over so that the stream stands at the next field. The picture
      // stays registered but empty, and WritePictureRef later stores it as absent.
      SkipWords(s, int64_t(w) * h);
    } else {
      uint32_t* pixels = image.pixels();
      for (int64_t i = 0; i < int64_t(w) * h; ++i) pixels[i] = static_cast<uint32_t>(ReadWord(s));
    }
    if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
    return shared.release();
  }
  const int32_t dataFlag = ReadWord(s);
  if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
  // No data follow, so the name must belong to a picture registered before; otherwise the answer
  // is null.
  if (dataFlag <= 0) return FindSharedPictureByName(fileName);
  auto shared = std::make_unique<TSharedPicture>(std::make_unique<IBmp>(), fileName);
  ReadWord(s);  // record version
  TStr shortName;
  s.ReadString(shortName);
  // Replaces the name the constructor derived from the file name.
  shared->SetShortName(shortName);
  auto stream = PictureStreamOf(s);
  IBmp& image = *shared->GetPicture();
  // Properties come before the image, matching the order in Write; the short-circuit keeps the
  // image from being read after a failure.
  if (s.HasError() || !image.read(stream) || !image.readTGA(stream, false)) ThrowMessageId(kMessageNotValidFile);
  return shared.release();
}

IBmp* ReadPictureRef(TInOut& s, int32_t recordVersion, PictureClient client, const TStr& clientName) {
  if (recordVersion > 331) {
    const int32_t presence = ReadWord(s);
    if (s.HasError()) ThrowMessageId(kMessageNotValidFile);
    if (presence == 0) return nullptr;
  }
  TSharedPicture* shared = ReadSharedPicture(s, recordVersion);
  if (shared == nullptr) return nullptr;
  // Registering comes last, so a record that throws or names nothing leaves no client behind.
  shared->AddClient(client, clientName);
  return shared->GetPicture();
}

void WritePictureRef(TInOut& s, const IBmp* picture) {
  // A null picture finds no entry, and testing that first below keeps the null from being
  // dereferenced.
  TSharedPicture* shared = FindSharedPicture(picture);
  // A picture left empty (its image could not be had) is not stored: no reader takes an image
  // without pixels.
  if (shared == nullptr || picture->width() <= 0 || picture->height() <= 0) {
    s.WriteInt32(0);
    return;
  }
  s.WriteInt32(1);
  shared->Write(s);
}

// When this was the last client, the picture is destroyed and the caller's pointer must not be
// used any more.
void ReleasePictureRef(const IBmp* picture, PictureClient client) {
  if (TSharedPicture* shared = FindSharedPicture(picture)) shared->RemoveClient(client);
}

void AddPictureClient(const IBmp* picture, PictureClient client, const TStr& clientName) {
  if (TSharedPicture* shared = FindSharedPicture(picture)) shared->AddClient(client, clientName);
}

IBmp* GetSharedPictureFromFile(const TStr& fileName, PictureClient client, const TStr& clientName) {
  if (fileName.IsEmpty()) return nullptr;
  // A registered name is answered without opening the file, so later changes on disk are not seen
  // while the picture is in use.
  if (TSharedPicture* shared = FindSharedPictureByName(fileName)) {
    shared->AddClient(client, clientName);
    return shared->GetPicture();
  }
  std::unique_ptr<IBmp> picture = LoadPictureFileByName(fileName);
  if (!picture) return nullptr;
  TSharedPicture* shared = nullptr;
  try {
    shared = new TSharedPicture(std::move(picture), fileName);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  shared->AddClient(client, clientName);
  return shared->GetPicture();
}

TStr GetSharedPictureFileName(const IBmp* picture) {
  const TSharedPicture* shared = FindSharedPicture(picture);
  return shared != nullptr ? shared->GetName() : TStr();
}

void SetSharedPictureShortName(const IBmp* picture, const TStr& name) {
  if (TSharedPicture* shared = FindSharedPicture(picture)) shared->SetShortName(name);
}

void ClearPictureWrittenFlags() {
  for (TSharedPicture* p : SharedRegistry()) p->ClearWritten();
}

size_t SharedPictureCount() { return SharedRegistry().size(); }

// ---- Tinted pictures ----

namespace {

class TTintedPicture {
 public:
  explicit TTintedPicture(int32_t resourceId) : mResourceId(resourceId) {}

  // Stores the colours and tints a fresh copy of the resource picture with them, opaque: the
  // resource's red channel is a grey level added to everything, green weights the first colour
  // and blue the second.
  void Tint(uint32_t first, uint32_t second) {
    // Kept exactly as passed, while the alpha is forced only for the tinting below. 0x00112233 and
    // 0xFF112233 thus tint alike but are looked up as different colours.
    mFirst = first;
    mSecond = second;
    // Starting from the resource again keeps a second tint from building on the pixels of the
    // first.
    mPicture.LoadResource(mResourceId);
    mPicture.colorize(second | 0xFF000000u, first | 0xFF000000u);
  }
  bool Lists(PictureClient c) const { return std::find(mClients.begin(), mClients.end(), c) != mClients.end(); }
  // Unlike shared pictures, a client is listed once however often it asks, so a list of size 1
  // means a single user.
  void Add(PictureClient c) {
    if (!Lists(c)) mClients.push_back(c);
  }
  void Remove(PictureClient c) { mClients.erase(std::remove(mClients.begin(), mClients.end(), c), mClients.end()); }

  IBmp mPicture;
  int32_t mResourceId;
  uint32_t mFirst = 0xFF000000u;
  uint32_t mSecond = 0xFF000000u;
  std::vector<PictureClient> mClients;
};

// Entries are held by pointer so that the picture addresses handed out stay valid when the vector
// grows or closes a gap.
std::vector<std::unique_ptr<TTintedPicture>>& TintedRegistry() {
  static std::vector<std::unique_ptr<TTintedPicture>> registry;
  return registry;
}

void DropUnused() {
  auto& r = TintedRegistry();
  r.erase(std::remove_if(r.begin(), r.end(), [](const auto& e) { return e->mClients.empty(); }), r.end());
}

}  // namespace

// Tries three ways in turn: join an entry with the same resource and colours, re-tint the entry
// this instrument uses alone, or create a new one.
IBmp* GetTintedPicture(int32_t resourceId, PictureClient instrument, uint32_t firstColour, uint32_t secondColour) {
  auto& registry = TintedRegistry();
  for (auto& e : registry) {
    if (e->mResourceId == resourceId && e->mFirst == firstColour && e->mSecond == secondColour) {
      e->Add(instrument);
      return &e->mPicture;
    }
  }
  for (auto& e : registry) {
    if (e->mResourceId != resourceId || !e->Lists(instrument)) continue;
    // Re-tinting keeps the address, so a pointer the instrument already holds now shows the new
    // colours.
    if (e->mClients.size() == 1) {
      e->Tint(firstColour, secondColour);
      return &e->mPicture;
    }
    // Others still use this entry, so it keeps its colours and is not left empty; the instrument
    // gets an entry of its own below.
    e->Remove(instrument);
    break;
  }
  try {
    // The entry is completed before it is listed, so running out of memory leaves no half-made
    // entry in the registry.
    auto entry = std::make_unique<TTintedPicture>(resourceId);
    entry->Tint(firstColour, secondColour);
    entry->Add(instrument);
    registry.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return &registry.back()->mPicture;
}

// Dropping is a separate pass, because erasing entries inside the loop would invalidate its
// iterators. Pictures of dropped entries are destroyed with them.
void ReleaseTintedPictures(PictureClient instrument) {
  for (auto& e : TintedRegistry()) e->Remove(instrument);
  DropUnused();
}

size_t TintedPictureCount() { return TintedRegistry().size(); }

// Clients still listed are not asked: every picture pointer handed out by either registry is
// invalid afterwards. The loop re-reads the registry each time because each deletion shortens it.
void ExitSharedPictures() {
  // Each destructor takes its entry out of the registry.
  while (!SharedRegistry().empty()) delete SharedRegistry().back();
  TintedRegistry().clear();
}
