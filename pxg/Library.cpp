// Start-up, the two type registries and the default resource provider.
#include "pxg/Library.h"

#include <utility>
#include <vector>

#include "pxg/Control.h"
#include "pxg/Form.h"
#include "pxg/MenuPresenter.h"
#include "qb/Diagnostics.h"
#include "qb/Init.h"
#include "qb/Region.h"
#include "wka/Init.h"

namespace VM::PXG {
namespace {

// Starts and stops the library in a fixed order and keeps two lists of name and factory pairs, one
// for controls and one for forms, that the create functions search from the front. Init_PXG checks
// versions, takes the region service, makes the clipboard and then installs the menu presenter;
// Exit_PXG undoes this and doubles as the clean-up of a failed start. ResourceProvider builds a
// picture manager, then a font manager on top of it, and takes them down in the opposite order.
constexpr const char* kSource = "pxg/src/Init_PXG";

bool gInitialised = false;
bool gRegionsHeld = false;
std::string* gClipboard = nullptr;

// The registries live for the whole run; Exit_PXG empties them.
std::vector<std::pair<std::string, ControlFactory>>& controlTypes() {
  // Built on the first call, so a registration made during another file's static initialisation
  // finds a live vector.
  static std::vector<std::pair<std::string, ControlFactory>> types;
  return types;
}
std::vector<std::pair<std::string, FormFactory>>& formTypes() {
  static std::vector<std::pair<std::string, FormFactory>> types;
  return types;
}

template <class Factory>
Factory findFactory(const std::vector<std::pair<std::string, Factory>>& types, const std::string& name,
                    const std::string** entryName) {
  // The name handed back through entryName points into the registry, so it holds only until an
  // entry is added or the list is cleared.
  for (const auto& entry : types) {
    if (entry.first == name) {
      *entryName = &entry.first;
      return entry.second;
    }
  }
  return nullptr;
}

}  // namespace

bool Init_PXG(uint32_t version, uint32_t build) {
  if (gInitialised) QB::FatalError(kSource, 56);
  QB::CheckVersion(QB::kLibraryVersion, QB::kLibraryBuild);
  WKA::CheckVersion(WKA::kLibraryVersion, WKA::kLibraryBuild);
  if (version != kLibraryVersion) QB::FatalError(kSource, 111);
  // The build word is compared in halves so that each mismatch ends with its own number:
  // 0x00060031 splits into 0x0031 (49) and 0x0006.
  if ((build & 0xFFFFu) != (kLibraryBuild & 0xFFFFu)) QB::FatalError(kSource, 114);
  if ((build >> 16) != (kLibraryBuild >> 16)) QB::FatalError(kSource, 117);
  try {
    if (!QB::InitRegions()) {
      Exit_PXG();
      return false;
    }
    // Set only after the service has started, so the Exit_PXG call on either failure path does not
    // stop a service that was never taken.
    gRegionsHeld = true;
  } catch (...) {
    Exit_PXG();
    return false;
  }
  gClipboard = new std::string();
  gInitialised = true;
  // The framework's menus are drawn by this library.
  InstallMenuPresenter();
  return true;
}

void Exit_PXG() {
  RemoveMenuPresenter();
  ClearFormTypes();
  ClearControlTypes();
  // Null after a failed start, where the delete does nothing.
  delete gClipboard;
  gClipboard = nullptr;
  if (gRegionsHeld) QB::ExitRegions();
  gRegionsHeld = false;
  gInitialised = false;
}

bool IsInitialised_PXG() { return gInitialised; }

std::string* Clipboard() { return gClipboard; }

void RegisterControlType(const std::string& name, ControlFactory factory) {
  controlTypes().emplace_back(name, factory);
}

void RegisterControlClass(TypeNameFunction name, ControlFactory factory) {
  RegisterControlType(name(), factory);
}

Control* CreateControlByName(const std::string& name) {
  const std::string* entryName = nullptr;
  ControlFactory factory = findFactory(controlTypes(), name, &entryName);
  if (factory == nullptr) return nullptr;
  Control* control = factory();
  if (control != nullptr) control->setTypeName(*entryName);
  return control;
}

void ClearControlTypes() { controlTypes().clear(); }

void RegisterFormType(const std::string& name, FormFactory factory) { formTypes().emplace_back(name, factory); }

Form* CreateFormByName(const std::string& name) {
  const std::string* entryName = nullptr;
  FormFactory factory = findFactory(formTypes(), name, &entryName);
  return factory == nullptr ? nullptr : factory();
}

void ClearFormTypes() { formTypes().clear(); }

QB::BinaryStream* ResourceProvider::openResource(uint32_t id, const char* typeName) {
  return WKA::Module::openResource(id, typeName, 1);
}

bool ResourceProvider::open(uint32_t pictureMapId, uint32_t fontMapId) {
  if (mOpen) return true;
  mPictures.reset(createPictureManager());
  bool ok = mPictures != nullptr && mPictures->open(pictureMapId);
  if (ok) {
    // The font manager is given a raw pointer to the picture manager, so the pictures must be open
    // first and must outlive it; close therefore frees the fonts first.
    mFonts.reset(createFontManager(mPictures.get()));
    ok = mFonts != nullptr && mFonts->open(fontMapId);
  }
  mOpen = true;  // so close takes down what was made
  if (!ok) {
    close();
    return false;
  }
  return true;
}

void ResourceProvider::close() {
  if (!mOpen) return;
  if (mFonts) mFonts->close();
  mFonts.reset();
  if (mPictures) mPictures->close();
  mPictures.reset();
  mOpen = false;
}

PictureManager* ResourceProvider::createPictureManager() { return new PictureManager(); }

FontManager* ResourceProvider::createFontManager(PictureManager* pictures) { return new FontManager(pictures); }

}  // namespace VM::PXG
