// The framework's version check and the start and end of its stages.
#include "wka/Init.h"

#include <iterator>

#include "qb/Diagnostics.h"
#include "qb/Init.h"
#include "wka/Cursors.h"
#include "wka/GraphicsContext.h"
#include "wka/KeyCodes.h"
#include "wka/Menu.h"
#include "wka/Window.h"

namespace VM::WKA {
namespace {

constexpr const char kSource[] = "wka\\src\\Init_WKA";

// One stage of the framework: started in table order, ended in reverse.
struct Stage {
  bool (*start)();
  void (*end)();
};

bool Succeeds() { return true; }
void Nothing() {}
bool StartDefaultFont() { return DefaultFont().created(); }
void EndDefaultFont() { DefaultFont().release(); }

// Key-code tables, menu support, default font, memory drawing context and pools (not kept on
// this platform: nothing looks anything up in them), window classes, system cursors.
constexpr Stage kStages[] = {
    {StartKeyCodes, EndKeyCodes}, {StartMenus, EndMenus},
    {StartDefaultFont, EndDefaultFont}, {Succeeds, Nothing},
    {registerWindowClasses, unregisterWindowClasses}, {StartCursors, EndCursors},
};

}  // namespace

void CheckVersion(std::uint32_t version, std::uint32_t build) {
  VM::QB::CheckVersion(VM::QB::kLibraryVersion, VM::QB::kLibraryBuild);
  if (version != kLibraryVersion) VM::QB::FatalError(kSource, 186);
  if ((build & 0xFFFFu) != (kLibraryBuild & 0xFFFFu)) VM::QB::FatalError(kSource, 189);
  if ((build >> 16) != (kLibraryBuild >> 16)) VM::QB::FatalError(kSource, 192);
}

bool Init_WKA(std::uint32_t version, std::uint32_t build) {
  CheckVersion(version, build);
  for (const Stage& stage : kStages) {
    if (!stage.start()) {
      Exit_WKA();
      return false;
    }
  }
  return true;
}

void Exit_WKA() {
  for (auto it = std::rbegin(kStages); it != std::rend(kStages); ++it) it->end();
}

}  // namespace VM::WKA
