// Module boxes and structure-window placements with their stream forms, and the structure
// view's port offsets.
#include "structure/ModViewData.h"

#include <algorithm>
#include <new>

#include "io/TInOut.h"
#include "structure/TSModul.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// Files before this version stored window layouts that are not applied.
constexpr int32_t kFirstVersionWithLayouts = 346;

// Starting from 0 keeps the result defined even when a failed read stores nothing.
int32_t ReadWord(TInOut& s) {
  int32_t v = 0;
  s.ReadInt32(v);
  return v;
}

bool IsOneOf(int32_t type, std::initializer_list<int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The types whose ports sit 4 pixels down on both sides.
constexpr std::initializer_list<int32_t> kFixedFourTypes = {112, 113, 117, 118, 119, 120, 345,
                                                              442, 443, 446, 452, 453, 520};
// The types whose inputs stack from the top and whose output sits at the inputs' middle.
constexpr std::initializer_list<int32_t> kStackedTypes = {110, 111, 114, 115, 116, 417};

// Places a port on the side that has `own` ports, against the larger count m. With 3 inputs and 1
// output, the inputs land at 4, 20 and 36 and the output at 0 - 8 + 24 + 4 = 20, level with the
// middle input. When neither side has more than one port the answer is 12, where the formula would
// give 4 for a single port.
int32_t CentredPortY(int32_t own, int32_t inputs, int32_t outputs, int32_t port) {
  const int32_t m = std::max(inputs, outputs);
  if (m < 2) return 12;
  return 16 * port - 8 * own + 8 * m + 4;
}

}  // namespace

void ModViewData::SetRect(const TRect& rect, bool moveView) {
  mRect = rect;
  // mRect is already updated here, so a view that reads the record back while it moves sees the
  // new box.
  if (moveView && mpView != nullptr && mpView->GetPosition() != rect.TopLeft()) mpView->MoveTo(rect.TopLeft());
}

void ModViewData::Write(TInOut& s) const {
  s.WriteInt32(1);
  s.WriteInt32(mValid ? 1 : 0);
  s.WriteRect(mRect);
}

void ModViewData::Read(TInOut& s, int32_t) {
  // The version is kept for GetVersion only; the same fields are read whatever its value.
  mVersion = ReadWord(s);
  mValid = ReadWord(s) != 0;
  s.ReadRect(mRect);
}

TRect ModViewData::GetChildrenBounds(const TSModul* excluded) const {
  TRect bounds;
  if (mpModule == nullptr) return bounds;
  for (int32_t i = 0; i < mpModule->mNumChildren; ++i) {
    const TSModul* child = mpModule->mppChild[i];
    if (child == nullptr || child == excluded || child->mpModViewData == nullptr) continue;
    const TRect& box = child->mpModViewData->GetRect();
    // Boxes of zero or negative width or height must stay out, or their corner would stretch the
    // union.
    if (box.mLeft < box.mRight && box.mTop < box.mBottom) bounds.Unite(box);
  }
  // With no usable child box the result is returned unshifted, whatever the excluded child's
  // position.
  if (bounds.IsEmpty()) return bounds;
  TPoint origin = bounds.TopLeft();
  if (excluded != nullptr && excluded->mpModViewData != nullptr) {
    TRect box = excluded->mpModViewData->GetRect();
    if (box.IsEmpty()) box.Set(box.mLeft, box.mTop, box.mLeft + 1, box.mTop + 1);
    // The origin takes the smaller value on each axis separately, so left and top may come from
    // different boxes.
    origin.Set(std::min(origin.mX, box.mLeft), std::min(origin.mY, box.mTop));
  }
  bounds.Offset(TPoint(-origin.mX, -origin.mY));
  return bounds;
}

void ModViewWithStructureData::Write(TInOut& s) const {
  ModViewData::Write(s);
  s.WriteInt32(3);
  s.WriteInt32(kGroups);
  s.WriteInt32(kPerGroup);
  // Group 0 goes out whole before group 1, the order in which Read fills them.
  for (const auto& group : mPlacements)
    for (const TWndProperty& p : group) p.Write(s);
  s.WriteInt32(mReserved);
}

void ModViewWithStructureData::Read(TInOut& s, int32_t fileVersion) {
  ModViewData::Read(s, fileVersion);
  mStructureVersion = ReadWord(s);
  // Before structure version 3 the stream holds no group count, so the next word is already the
  // per-group count.
  const int32_t groups = mStructureVersion >= 3 ? ReadWord(s) : 1;
  const int32_t perGroup = ReadWord(s);
  // Records past the array are read into a scratch record, so the stream stays in step; a
  // damaged count ends with the stream's failure.
  TWndProperty scratch;
  for (int32_t g = 0; g < groups && !s.HasError(); ++g) {
    for (int32_t k = 0; k < perGroup && !s.HasError(); ++k) {
      TWndProperty& p = g < kGroups && k < kPerGroup ? mPlacements[g][k] : scratch;
      p.Read(s);
      // The flag is cleared only after the full read, so position and rectangle survive. Index 0
      // of each group keeps its stored flag.
      if (k > 0 && fileVersion < kFirstVersionWithLayouts) p.SetValid(false);
    }
  }
  // Copying after the loop hands group 1 the flags as already cleared for old files. A negative
  // perGroup copies nothing.
  if (mStructureVersion < 3)
    for (int32_t k = 0; k < std::min(perGroup, kPerGroup); ++k) mPlacements[1][k] = mPlacements[0][k];
  // Reading this word from a version 1 record would swallow the first word of whatever follows.
  if (mStructureVersion >= 2) mReserved = ReadWord(s);
}

void ModViewWithStructureData::UpdateTitle() {
  if (mpStructureWindow == nullptr || mpModule == nullptr) return;
  mpStructureWindow->SetTitle(mpModule->mName + TStr(" - Structure"));
}

ModViewData* CreateModViewData(TSModul* module) {
  if (module == nullptr) return nullptr;
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(module->mType);
  const bool structure = d != nullptr && (d->panelControlKind == kPanelMacro || d->panelControlKind == kPanelInstrument);
  // The non-throwing form returns null when memory runs out, so null can come back for a real
  // module too.
  if (structure) return new (std::nothrow) ModViewWithStructureData(module);
  return new (std::nothrow) ModViewData(module);
}

int32_t GetInPortY(const TSModul& module, int32_t inputs, int32_t outputs, int32_t port) {
  const int32_t type = module.mType;
  if (IsOneOf(type, {6, 11, 27, 28, 30, 31, 36, 81, 82, 83, 85, 86, 88, 462, 463})) return 0;
  if (IsOneOf(type, kFixedFourTypes)) return 4;
  if (IsOneOf(type, kStackedTypes)) return 16 * port;
  return CentredPortY(inputs, inputs, outputs, port);
}

int32_t GetOutPortY(const TSModul& module, int32_t inputs, int32_t outputs, int32_t port) {
  const int32_t type = module.mType;
  if (IsOneOf(type, {5, 12, 20, 21, 22, 23, 63, 100, 240, 455, 463}) || (type >= 50 && type <= 61)) return 0;
  if (IsOneOf(type, kFixedFourTypes)) return 4;
  // Halfway between the first and last stacked input: 5 inputs sit at 0 to 64, so the output is at
  // 8 * 5 - 8 = 32.
  if (IsOneOf(type, kStackedTypes)) return 8 * inputs - 8;
  return CentredPortY(outputs, inputs, outputs, port);
}
