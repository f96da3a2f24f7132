// Cursor resources, allocation scopes and the drag-and-drop cursors.
#include "wka/Cursors.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "platform/Resource.h"
#include "qb/ProgramCursors.h"
#include "wka/GraphicsContext.h"
#include "wka/Module.h"

namespace VM::WKA {
namespace {

// No operation adds blocks to the scope list, so only its length and the levels are kept.
int gLevel = 0;
int gListLength = 0;
int gRecordingStart = -1;  // -1: no scope records
AllocationScope gFrameworkScope;

const platform::NativeCursor* gAccept = nullptr;
const platform::NativeCursor* gRefuse = nullptr;

// Loaded cursor resources by module and id; shared and never destroyed.
std::map<std::pair<platform::ModuleHandle, std::uint16_t>, const platform::NativeCursor*> gLoaded;
std::uint64_t gLoadedBackend = 0;  // serial of the backend that made them

}  // namespace

// The scope carries the level from before the increment: the first one gets 0 and leaves gLevel at
// 1. The other two calls therefore know the innermost scope by level == gLevel - 1. The null scope
// handed out during a recording has level -1, which both of them ignore, so a caller can pass it
// back unchecked.
AllocationScope BeginAllocationScope() {
  if (gRecordingStart >= 0) return AllocationScope{};
  AllocationScope scope{gLevel, gListLength};
  gRecordingStart = gListLength;
  ++gLevel;
  return scope;
}

// Only the recording stops here. The level stays raised until the release, so a scope begun in
// between nests inside this one.
void EndAllocationScope(std::int32_t level, std::int32_t start) {
  if (level >= 0 && start == gRecordingStart && level == gLevel - 1) gRecordingStart = -1;
}

// Scopes must be ended before they are released, and released innermost first. With gLevel at 2
// only level 1 is accepted, and level 0 has to wait until that one is gone.
void ReleaseAllocationScope(std::int32_t level, std::int32_t start) {
  if (level < 0 || gRecordingStart >= 0 || gLevel <= 0 || level != gLevel - 1 || start < 0) return;
  gListLength = start;
  --gLevel;
}

int AllocationScopeLevel() { return gLevel; }

bool ParseCursorImage(std::span<const std::uint8_t> bytes, CursorImage& out) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Zeroes both planes, which the |= below and the unwritten '.' pixels rely on. After a false
  // result out may hold part of an image.
  out = CursorImage{};
  bool haveHot = false;
  int row = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!haveHot) {
      // Comments are possible only before the hot spot, since in a pixel row '#' means black.
      if (line.empty() || line.front() == '#') continue;
      int x = -1, y = -1;
      if (line.substr(0, 8) != "hotspot ") return false;
      // sscanf needs a terminated string, and the view does not end in a zero at the end of the
      // line.
      const std::string copy(line.substr(8));
      if (std::sscanf(copy.c_str(), "%d %d", &x, &y) != 2 || x < 0 || y < 0 || x > 31 || y > 31) {
        return false;
      }
      out.hotX = x;
      out.hotY = y;
      haveHot = true;
      continue;
    }
    if (line.empty()) continue;
    // Checked before any pixel is written, so the highest index below is 31 * 4 + 3 = 127, the
    // last byte of a plane.
    if (row >= 32 || line.size() != 32) return false;
    for (int x = 0; x < 32; ++x) {
      const char c = line[static_cast<std::size_t>(x)];
      // The leftmost pixel is the highest bit. In row 2, x = 10 gives bit 0x20 of byte 2 * 4 + 1 =
      // 9.
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
      const int at = row * 4 + x / 8;
      if (c == '#') {
        out.data[at] |= bit;
        out.mask[at] |= bit;
      } else if (c == 'o') {
        out.mask[at] |= bit;
      } else if (c != '.') {
        return false;
      }
    }
    ++row;
  }
  return haveHot && row == 32;
}

const platform::NativeCursor* LoadSystemCursor(std::uint16_t id) {
  AppModule* entry = GetEntry();
  if (entry == nullptr) return nullptr;
  platform::WindowBackend& backend = platform::windowBackend();
  if (gLoadedBackend != backend.serial()) {
    gLoaded.clear();  // the cursors belong to the backend that made them
    gLoadedBackend = backend.serial();
  }
  const auto key = std::make_pair(entry->instance, id);
  if (auto it = gLoaded.find(key); it != gLoaded.end()) return it->second;
  const auto bytes = platform::findResource(entry->instance, "CURSOR", id);
  CursorImage image;
  if (!bytes || !ParseCursorImage(*bytes, image)) return nullptr;
  const platform::NativeCursor* cursor =
      backend.bitmapCursor(image.data, image.mask, 32, 32, image.hotX, image.hotY);
  // Failures are not remembered, so a missing or malformed resource is looked up again on the next
  // call.
  if (cursor != nullptr) gLoaded[key] = cursor;
  return cursor;
}

const platform::NativeCursor* LoadCursorResource(int id) {
  // The range is tested before narrowing, as 65537 would otherwise turn into id 1.
  return id >= 0 && id <= 0xFFFF ? LoadSystemCursor(static_cast<std::uint16_t>(id)) : nullptr;
}

void SetDragDropCursors(const platform::NativeCursor* accept, const platform::NativeCursor* refuse) {
  gAccept = accept;
  gRefuse = refuse;
}
const platform::NativeCursor* DragAcceptCursor() { return gAccept; }
const platform::NativeCursor* DragRefuseCursor() { return gRefuse; }

namespace {

ProgramCursorScope BeginHook() {
  const AllocationScope scope = BeginAllocationScope();
  return ProgramCursorScope{scope.level, scope.start};
}
ProgramCursorHandle LoadHook(uint16_t id) { return LoadSystemCursor(id); }

constexpr ProgramCursorHooks kHooks{BeginHook, LoadHook, EndAllocationScope, ReleaseAllocationScope};

}  // namespace

bool StartCursors() {
  gFrameworkScope = BeginAllocationScope();
  for (int id : {32512, 32515, 32649, 32513, 32648, 32646, 32643, 32645, 32642, 32644, 32516, 32514}) {
    LoadStandardCursor(id);
  }
  // Ended but not released: the framework keeps its level until EndCursors, and the program's own
  // scope can now open one level deeper. While this one recorded, the program's hook would get the
  // null scope.
  EndAllocationScope(gFrameworkScope.level, gFrameworkScope.start);
  SetProgramCursorHooks(&kHooks);
  return true;
}

void EndCursors() {
  SetProgramCursorHooks(nullptr);
  // Takes effect only when the program has released its own scope, since otherwise the framework's
  // is not the innermost. The reset below makes a repeated call harmless to the levels.
  ReleaseAllocationScope(gFrameworkScope.level, gFrameworkScope.start);
  gFrameworkScope = AllocationScope{};
}

}  // namespace VM::WKA
