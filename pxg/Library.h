// The form library's start-up and shut-down, its control and form type registries, and the
// provider through which a form finds its description, pictures and fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pxg/Font.h"
#include "pxg/PictureManager.h"
#include "wka/ResourceStream.h"

namespace VM::PXG {

class Control;
class Form;

constexpr uint32_t kLibraryVersion = 0x03000000;
constexpr uint32_t kLibraryBuild = 0x00060031;  // build 49, kind 6

// Starts the library and installs its presenter of the framework's menus: a second start, or a version or build other than the library's own, ends
// the process through QB::FatalError ("pxg/src/Init_PXG", lines 56, 111, 114, 117). False (and
// everything undone) when the region service does not start.
bool Init_PXG(uint32_t version, uint32_t build);
// Removes the menu presenter, empties the form and control registries and stops the region
// service.
void Exit_PXG();
bool IsInitialised_PXG();
// The text fields' clipboard, one string for the whole program (the system's is not used): made
// by Init_PXG, freed by Exit_PXG, null outside them.
std::string* Clipboard();

using ControlFactory = Control* (*)();
using FormFactory = Form* (*)();
using TypeNameFunction = const char* (*)();

// Appends an entry; the first of equal names wins on lookup.
void RegisterControlType(const std::string& name, ControlFactory factory);
void RegisterControlClass(TypeNameFunction name, ControlFactory factory);
// A new control whose type name is the entry's, or null for an unregistered name.
Control* CreateControlByName(const std::string& name);
void ClearControlTypes();
void RegisterFormType(const std::string& name, FormFactory factory);
Form* CreateFormByName(const std::string& name);
void ClearFormTypes();

// The default source of a form's resources: the program's module and the managers of one
// resource set while open.
class ResourceProvider {
 public:
  ResourceProvider() = default;
  // Does not close: the owner closes first.
  virtual ~ResourceProvider() = default;
  ResourceProvider(const ResourceProvider&) = delete;
  ResourceProvider& operator=(const ResourceProvider&) = delete;

  // Resource id of the type from the program's module, or null; the caller deletes it.
  virtual QB::BinaryStream* openResource(uint32_t id, const char* typeName);
  // Opens both managers over the maps; an open provider stays as it is (true).
  virtual bool open(uint32_t pictureMapId, uint32_t fontMapId);
  virtual void close();
  virtual PictureManager* createPictureManager();
  virtual FontManager* createFontManager(PictureManager* pictures);

  bool isOpen() const { return mOpen; }
  PictureManager* pictureManager() const { return mPictures.get(); }
  FontManager* fontManager() const { return mFonts.get(); }

 private:
  bool mOpen = false;
  std::unique_ptr<PictureManager> mPictures;
  std::unique_ptr<FontManager> mFonts;
};

}  // namespace VM::PXG
