// TSModul: construction, tree operations, queries, flag setters and per-type engine set-ups.
#include "structure/TSModul.h"

#include "structure/ModViewData.h"

#include "structure/EnsembleServices.h"
#include "structure/ICtrlData.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "io/TFileName.h"
#include "structure/CtrlModuleOps.h"
#include "structure/ICommandHistory.h"
#include "structure/ModuleDefinition.h"
#include "structure/ModuleServices.h"
#include "structure/Port.h"
#include "structure/PortBinding.h"
#include "structure/TConnectionManager.h"
#include "structure/TEnsemble.h"
#include "structure/TableAccess.h"
#include "structure/TInstr.h"
#include "structure/catalogue/ModuleTypeCatalogue.h"

namespace {

// ---- what the ensemble provides (kept in one place) ----

int32_t TakeModuleIdFrom(TEnsemble* ensemble, bool advance) { return ensemble->TakeModuleId(advance); }
int32_t GetEnsembleSampleRate(TEnsemble* ensemble) { return ensemble->GetSampleRate(); }
void SetEnsembleSampleRate(TEnsemble* ensemble, int32_t rate) { ensemble->SetSampleRate(rate); }
// Unlike the helpers further down that test for a null ensemble, this one and its neighbours need
// a real one. Only the engine may be absent, and then the control rate counts as 400.
int32_t GetEnsembleControlRate(TEnsemble* ensemble) {
  const IAudioEngine* engine = ensemble->GetEngine();
  return engine != nullptr ? engine->GetControlRate() : 400;
}
void MarkEnsembleFirstChanged(TEnsemble* ensemble, TSModul* module) { ensemble->MarkFirstChanged(module); }
// Hands a memory to the ensemble's deferred release list; false when there is no ensemble.
bool AppendMemoryRelease(TEnsemble* ensemble, TSModul* module, TModulMem* mem) {
  // On false the memory still belongs to the caller, who has to free it, as ScheduleRootRelease
  // does.
  if (ensemble == nullptr) return false;
  ensemble->AddModuleMemoryRelease(module, mem);
  return true;
}
void ForgetInEnsemble(TEnsemble* ensemble, TSModul* module) {
  if (ensemble != nullptr) ensemble->ForgetModule(module);
}
void RequestEnsembleRebuild(TEnsemble* ensemble) {
  if (ensemble != nullptr) ensemble->RequestRebuild(1);
}
void RaiseBulkUpdate(TEnsemble* ensemble) {
  if (ensemble != nullptr) ensemble->RaiseBulkUpdate();
}
void LowerBulkUpdate(TEnsemble* ensemble) {
  if (ensemble != nullptr) ensemble->LowerBulkUpdate();
}

// Search marks of Activate(true) and ReachesSink: each outermost call starts a new search, so
// the marks need no clearing and cycles through terminals, Sends and Receives end.
uint32_t gSearchEpoch = 0;
// Number of SearchScope objects alive at this moment. Zero means that the next one belongs to an
// outermost call and starts a new epoch.
int32_t gSearchDepth = 0;
// Deeper mutual recursion than this answers "no": guards the stack against damaged chains.
constexpr int32_t kMaxSearchDepth = 4096;

// Ties the depth count to a scope, so every early return of the recursive searches lowers it
// again. Copying is forbidden because a copy would lower the depth twice for one increment.
class SearchScope {
 public:
  SearchScope() {
    if (gSearchDepth++ == 0) {
      ++gSearchEpoch;
      // Zero is kept out of the epochs in use, even when the counter wraps past 4294967295, so a
      // mark of 0 never equals that of a running search.
      if (gSearchEpoch == 0) gSearchEpoch = 1;
    }
  }
  ~SearchScope() { --gSearchDepth; }
  SearchScope(const SearchScope&) = delete;
  SearchScope& operator=(const SearchScope&) = delete;
  // Depth 4096 still passes and 4097 is refused. The scope has already counted itself when this is
  // asked.
  bool TooDeep() const { return gSearchDepth > kMaxSearchDepth; }
};

// Both ends belong to the range.
bool InRange(int32_t type, int32_t lo, int32_t hi) { return type >= lo && type <= hi; }

// The same set of types takes the samples-per-millisecond factor in ComputeRateFactor, so a type
// added here needs its factor there as well.
bool IsBufferType(int32_t type) { return type == 26 || InRange(type, 340, 344); }

}  // namespace

// ---------------------------------------------------------------- rate factor table

float ComputeRateFactor(int32_t t, int32_t sampleRate, int32_t controlRate) {
  // The factor depends on the type and the two rates alone. The work is done in double and
  // narrowed to float once at the end. Both rates are divisors in some branch, so they must be
  // above zero; UpdateRateFactor replaces other values before it calls.
  const double r = sampleRate;
  const double c = controlRate;
  // Types that no branch below names keep this value, the length of one sample in seconds: at
  // 44100 about 0.0000226757.
  double f = 1.0 / r;
  if (InRange(t, 170, 174) || t == 178 || t == 182 || InRange(t, 187, 195) || t == 205 ||
      t == 241 || t == 303 || t == 305 || t == 307 || t == 309 || t == 314 || t == 448) {
    f = 2.0 / r;
  } else if (InRange(t, 175, 177) || InRange(t, 179, 181) || t == 196 || t == 197) {
    f = 4.0 / r;
  } else if (t == 198 || t == 199) {
    f = 5.0 / r;
  } else if (t == 200 || t == 201) {
    f = 6.0 / r;
  } else if (t == 202 || t == 203) {
    f = 8.0 / r;
  } else if (InRange(t, 183, 186)) {
    f = 256.0 / r;
  } else if (t == 300 || t == 301 || t == 304 || t == 306 || t == 308 || InRange(t, 310, 313) ||
             InRange(t, 315, 319)) {
    f = static_cast<double>(6.283f) / r;  // the float 6.283 (bits 40C90E56), not 2 pi
  } else if (t == 321 || t == 419) {
    // One sample in milliseconds: at 48000 this is 1000 / 48000, about 0.0208333.
    f = 1000.0 / r;
  } else if (t == 26 || InRange(t, 340, 344)) {
    f = r * static_cast<double>(0.001f);  // samples per millisecond with the float 0.001
  } else if (t == 320 || t == 452) {
    // The same scaling with the double 0.001, which changes the last bits. At 48000 the float
    // constant of the branch above gives 48.000004 after narrowing, and this one gives 48, so the
    // two branches can't be merged without changing results.
    f = r * 0.001;
  } else if (t == 28 || t == 31) {
    // Multiplying r / 25 of these factors together gives 0.75. At 44100 that is 1764 factors of
    // about 0.999837 each, so the decay over a given time is the same at every sample rate.
    f = std::pow(0.75, 25.0 / r);
  } else if (t == 260) {
    // From here on the control rate sets the scale: at 400 this gives 0.005 and the next branch
    // 0.0025.
    f = 2.0 / c;
  } else if (t == 261 || t == 420 || t == 453) {
    f = 1.0 / c;
  }
  return static_cast<float>(f);
}

// ---------------------------------------------------------------- construction

TSModul::TSModul(TEnsemble* ensemble, TSModul* parent, int32_t flag)
    : mpEnsemble(ensemble), mpParent(parent) {
  // A module made without an ensemble has the id 0. The flag only decides whether taking the id
  // also advances the ensemble's count.
  mId = ensemble != nullptr ? TakeModuleIdFrom(ensemble, flag != 0) : 0;
  mEventLoopReported = 0;
  // The setting is inherited, so modules added after SetEventLoopsDisabled follow the structure
  // they are made in. Without a parent, event loops start disabled.
  mEventLoopsDisabled = parent != nullptr ? parent->mEventLoopsDisabled : 1;
  // This pointer is borrowed. mOwnsInstr tells whether the module has to delete the instrument,
  // and it becomes true only in CreateOwnInstrument.
  if (parent != nullptr) mpInstr = parent->mpInstr;
  mFlags.Set(kFlagByte1, kFlag1Active, true);
}

// Tears down from the outside in: the table hook while the module is still whole, then the
// children, the ports, the owned objects, the instrument and last the engine memory. Children
// borrow this module's instrument, so they go before it. The destructor does not take the module
// out of its parent's list, so a listed module has to be detached first.
TSModul::~TSModul() {
  if ((mpTable != nullptr || mpArrayModParams != nullptr) && GetEnsembleHooks().releaseModuleTable)
    GetEnsembleHooks().releaseModuleTable(this);
  mpTable = nullptr;
  for (int32_t i = 0; i < mNumChildren; ++i) {
    // An entry that points back to this module is skipped, because deleting it would enter this
    // destructor again.
    if (mppChild[i] != this) delete mppChild[i];
  }
  delete[] mppChild;
  mppChild = nullptr;
  mNumChildren = 0;
  for (int32_t i = 0; i < mNumInPorts; ++i) delete mppInPort[i];
  delete[] mppInPort;
  for (int32_t i = 0; i < mNumOutPorts; ++i) delete mppOutPort[i];
  delete[] mppOutPort;
  mppInPort = nullptr;
  mppOutPort = nullptr;
  mNumInPorts = mNumOutPorts = 0;
  DeleteOwnedObjects();
  // Modules that only borrow the instrument leave it alone here; otherwise it would be deleted
  // once for each module that uses it.
  if (mOwnsInstr) {
    delete mpInstr;
    mpInstr = nullptr;
    mOwnsInstr = false;
  }
  if (mpMem != nullptr) {
    IModuleMemoryService& mem = GetModuleMemoryService();
    // The memory's link to its owner is cut before the memory is freed, while the memory is still
    // valid.
    mem.ClearOwner(mpMem);
    mem.FreeModuleMemory(mpMem);
    mpMem = nullptr;
  }
}

void TSModul::DeleteOwnedObjects() {
  // The panel data takes its views with it.
  delete mpCtrlData;
  // Each pointer is set to null right after its object goes, so later steps of the teardown that
  // get this module, such as DeleteTypeMemory, don't meet a dangling one.
  mpCtrlData = nullptr;
  delete mpModViewData;
  mpModViewData = nullptr;
  ICtrlParamService& cp = GetCtrlParamService();
  if (mpCtrlParam != nullptr) cp.DeleteCtrlParam(mpCtrlParam);
  if (mpCtrlParam2 != nullptr) cp.DeleteCtrlParam(mpCtrlParam2);
  mpCtrlParam = mpCtrlParam2 = nullptr;
  DeleteGrainProps(mpGrainProps);
  mpGrainProps = nullptr;
  if (mpSampleMap != nullptr) GetSampleMapService().DeleteSampleMap(mpSampleMap);
  mpSampleMap = nullptr;
  // The entry is only dropped, not deleted, and it must not stay set once the sample map is gone.
  mpDisplayedEntry = nullptr;
  GetModuleBufferService().DeleteTypeMemory(this);
  if (mpFileName != nullptr) mpFileName->Destroy();
  mpFileName = nullptr;
}

// Can run again on a root that is already set up, as ResetToEmpty does. The instrument and the
// panel data are therefore made only when absent. ResetToEmpty gives the old instrument away first
// and so gets a new one, while the existing panel data stays and only has its placements reset.
void TSModul::SetupTopLevel() {
  mName = "Ensemble";
  mInfo = "Top level instrument, containing all other modules and instruments.";
  mType = kTypeInstrument;
  if (!mOwnsInstr) CreateOwnInstrument();
  // The root module is an instrument with panel data of its own.
  if (mpCtrlData == nullptr) mpCtrlData = MakeCtrlData(this);
  ResetPanelPlacements();
}

// Overwrites mpInstr without deleting anything, which is right for a borrowed pointer. A module
// that already owns an instrument must release it first, or skip the call as SetupTopLevel does.
void TSModul::CreateOwnInstrument() {
  mpInstr = new TInstr(this, mpEnsemble);
  mOwnsInstr = true;
}

void TSModul::ResetPanelPlacements() {
  if (mType == kTypeInstrument && mpCtrlData != nullptr) mpCtrlData->ResetPanelPlacements();
}

// Layouts are stored for the root module alone; on another module the call has no effect.
// RecallLayout is the way back.
void TSModul::StoreRootPanelLayout(int32_t layout) {
  if (IsRootModule() && mType == kTypeInstrument && mpCtrlData != nullptr) mpCtrlData->StorePanelPlacement(layout);
}

void TSModul::RecallLayout(int32_t layout, int32_t withSize) {
  if (IsRootModule() && mpCtrlData != nullptr) mpCtrlData->RestorePanelPlacement(layout, withSize);
}

// Children are deleted from the end of the list, so no entries have to move up. They go before the
// instrument is released, because unregistering a child still uses the instrument it borrows from
// here.
void TSModul::ResetToEmpty() {
  while (mNumChildren > 0) DeleteChild(mppChild[mNumChildren - 1], 1, 0);
  // Mute, solo, mode and the other flags return to their defaults, and then the one flag that the
  // constructor sets is set again.
  mFlags = ModuleFlags();
  mFlags.Set(kFlagByte1, kFlag1Active, true);
  // The old instrument may still be read by the audio thread: it goes to the release list.
  if (mOwnsInstr) ReleaseOwnInstrument();
  // A new ensemble has no file yet.
  if (mpFileName != nullptr) mpFileName->Destroy();
  mpFileName = nullptr;
  SetupTopLevel();
}

// The module lets go of the instrument before it is handed on, so nothing can reach it through
// this module any more. With an ensemble the delete is put off by way of the release list; without
// one it happens at once. Pointers that modules below have borrowed are not changed here.
void TSModul::ReleaseOwnInstrument() {
  TInstr* old = mpInstr;
  mpInstr = nullptr;
  mOwnsInstr = false;
  if (old == nullptr) return;
  if (mpEnsemble != nullptr) {
    mpEnsemble->AddOwnerObjectRelease([old]() { delete old; });
  } else {
    delete old;
  }
}

// Returns a finished module that its parent doesn't list yet: the caller owns it until
// InsertChildModule succeeds. An unknown type or a lack of memory gives null.
TSModul* TSModul::CreateByType(TSModul* parent, int32_t typeId, int32_t flag) {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(typeId);
  if (d == nullptr) return nullptr;
  TSModul* m = nullptr;
  try {
    m = new TSModul(parent != nullptr ? parent->mpEnsemble : nullptr, parent, flag);
    m->mType = typeId;
    m->mName = d->name != nullptr ? d->name : "";
    if (typeId == kTypeInstrument) {
      // Replaces the instrument that the constructor borrowed from the parent with one of the
      // module's own.
      m->CreateOwnInstrument();
      m->ResetPanelPlacements();
    }
    if (typeId == 225 || typeId == 344)
      m->mpGrainProps = CreateGrainProps(m->mpEnsemble != nullptr ? m->mpEnsemble->GetModuleHeap() : nullptr);
    if (m->IsSampleModule()) m->mpSampleMap = GetSampleMapService().CreateSampleMap(m);
    // The length setting: milliseconds of delay, seconds of tape.
    if (IsBufferType(typeId)) m->mLength = typeId == 342 ? 200.0f : 1000.0f;
    if (m->IsTapedeck()) {
      // The length is stored first, so it is already in the module when the buffer service is
      // asked for the tape's memory.
      m->mLength = 20.0f;
      m->CreateTypeMemory();
    }
    // The control parameters come with the module (made by the control subsystem).
    if (TypeHasCtrlParam(typeId)) m->mpCtrlParam = GetCtrlModuleOps().CreateCtrlParam(m, 0);
    if (TypeHasSecondCtrlParam(typeId)) m->mpCtrlParam2 = GetCtrlModuleOps().CreateCtrlParam(m, 1);
    // The ports come before the panel data and the structure box, which are made from a module
    // that already has them.
    m->BuildInitialPorts();
    // The panel data of the module's kind (defaults; a module record may replace them).
    m->mpCtrlData = MakeCtrlData(m);
    // The placements are kept in the panel data, so this has something to reset only after
    // MakeCtrlData.
    if (typeId == kTypeInstrument) m->ResetPanelPlacements();
    // The box in the parent's structure view.
    m->mpModViewData = CreateModViewData(m);
  } catch (const std::bad_alloc&) {
    // The destructor frees whatever had been attached before the failure. If the module itself
    // could not be allocated, m is still null and the delete does nothing. Exceptions other than
    // std::bad_alloc pass through to the caller.
    delete m;
    return nullptr;
  }
  // Defaults go in last, because they may refer to ports, control parameters and panel data. This
  // step is outside the try block, so an exception from it is not turned into null.
  if (ModuleDefinition* def = m->GetDefinition()) def->ApplyModuleDefaults(m);
  return m;
}

// Works out the number of ports per side, allocates them and then names them. The counts come from
// the module's definition if it has one, otherwise from the catalogue entry. It sets both arrays
// without freeing earlier ones, so it must run just once for a module.
void TSModul::BuildInitialPorts() {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(mType);
  ModuleDefinition* def = GetDefinition();
  int32_t numIn = 0;
  int32_t numOut = 0;
  // Null both for a type without a definition and for a definition whose ports can't grow; in
  // either case no groups are added below.
  auto* giop = dynamic_cast<GIOPModuleDefinition*>(def);
  if (def == nullptr) {
    numIn = d != nullptr && d->inPorts != nullptr ? d->inPorts->count : 0;
    numOut = d != nullptr && d->outPorts != nullptr ? d->outPorts->count : 0;
  } else {
    numIn = def->GetFixedInCount();
    numOut = def->GetFixedOutCount();
    if (giop != nullptr) {
      // The fixed ports, then the minimum number of growing groups.
      const bool separate = giop->GrowsSidesSeparately(this);
      // When the two sides grow together, one group count serves both; otherwise each side has its
      // own minimum.
      const int32_t inGroups = separate ? giop->GetMinInPortGroups(this) : giop->GetMinPortGroups(this);
      const int32_t outGroups = separate ? giop->GetMinOutPortGroups(this) : giop->GetMinPortGroups(this);
      // With 1 fixed input, groups of 2 and a minimum of 2 groups, the module starts with 1 + 2 *
      // 2 = 5 inputs. A negative minimum counts as none.
      if (giop->HasGrowingInPorts()) numIn += std::max(inGroups, 0) * giop->GetGrowingInCount();
      if (giop->HasGrowingOutPorts()) numOut += std::max(outGroups, 0) * giop->GetGrowingOutCount();
    }
  }
  // Keeps damaged or oversized counts from reaching the array allocations below.
  numIn = std::clamp(numIn, 0, kMaxPortsPerSide);
  numOut = std::clamp(numOut, 0, kMaxPortsPerSide);
  // Every port is in its array before it is named, since numbered names use the port's index.
  mppInPort = new TInPort*[std::max(numIn, 1)]();
  for (int32_t i = 0; i < numIn; ++i) {
    mppInPort[i] = new TInPort(this);
    // The count rises only once the port exists. If a later allocation throws, the destructor
    // deletes just the ports made so far.
    mNumInPorts = i + 1;
  }
  mppOutPort = new TOutPort*[std::max(numOut, 1)]();
  for (int32_t i = 0; i < numOut; ++i) {
    mppOutPort[i] = new TOutPort(this);
    mNumOutPorts = i + 1;
  }
  for (int32_t i = 0; i < numIn; ++i) {
    const IPDefinition* pd = def != nullptr ? def->GetInPortDefinition(i) : nullptr;
    // Reading d->inPorts is valid here: without a definition the loop runs only if the count was
    // taken from that very table. With a definition that has no entry for this index, the port is
    // initialised with null.
    const InPortEntry* e = pd != nullptr ? pd->GetPortEntry() : (def == nullptr ? &d->inPorts->entries[i] : nullptr);
    mppInPort[i]->InitFromDefinition(e);
    // Each input of a growing group gets the routine id of its own index, as a module read
    // from a file does.
    if (def != nullptr) def->AssignInPortRoutineId(this, i);
  }
  for (int32_t i = 0; i < numOut; ++i) {
    const OPDefinition* pd = def != nullptr ? def->GetOutPortDefinition(i) : nullptr;
    const OutPortEntry* e = pd != nullptr ? pd->GetPortEntry() : (def == nullptr ? &d->outPorts->entries[i] : nullptr);
    mppOutPort[i]->InitFromDefinition(e);
  }
}

// ---------------------------------------------------------------- tree

bool TSModul::GrowChildren() {
  // The capacity runs 0, 8, 16, 32 and so on, held to kMaxChildren. On false the old array and its
  // children are untouched.
  if (mNumChildren < mChildCapacity) return true;
  int32_t cap = mChildCapacity == 0 ? 8 : mChildCapacity * 2;
  if (cap > kMaxChildren) cap = kMaxChildren;
  // After the cap this means the list is full, and a new array would be no larger than the old
  // one.
  if (cap <= mNumChildren) return false;
  TSModul** a = new (std::nothrow) TSModul*[cap];
  if (a == nullptr) return false;
  for (int32_t i = 0; i < mNumChildren; ++i) a[i] = mppChild[i];
  // Only the array of pointers is freed; the children themselves live on in the new one.
  delete[] mppChild;
  mppChild = a;
  mChildCapacity = cap;
  return true;
}

// Compares addresses and never reads the child. A result of -1 is how DeleteChild, DetachFrom and
// IsInEnsembleTree recognise a module that isn't listed here.
int32_t TSModul::IndexOfChild(const TSModul* child) const {
  for (int32_t i = 0; i < mNumChildren; ++i) {
    if (mppChild[i] == child) return i;
  }
  return -1;
}

bool TSModul::InsertChildModule(TSModul* child) { return InsertChildModuleAt(child, mNumChildren); }

// On true this module owns the child and deletes it in its destructor. On false nothing has
// changed and the caller still owns it. The index is clamped: in a list of three, -1 inserts at
// the front and 99 at the end.
bool TSModul::InsertChildModuleAt(TSModul* child, int32_t index) {
  if (child == nullptr || mNumChildren >= kMaxChildren) return false;
  // Refuse what would make a cycle: the child itself or one of this module's ancestors.
  int32_t steps = 0;
  for (const TSModul* a = this; a != nullptr && steps <= kMaxWalkDepth; a = a->mpParent, ++steps) {
    if (a == child) return false;
  }
  // A child that is still listed somewhere has to be detached first, or two parents would delete
  // it. A child that merely names a parent, as CreateByType leaves it, is accepted.
  if (child->mpParent != nullptr && child->mpParent->IndexOfChild(child) >= 0) return false;
  if (!GrowChildren()) return false;
  index = std::clamp(index, 0, mNumChildren);
  // Moves entries from the end towards the gap, so none is overwritten before it is copied.
  // Inserting at 1 in a, b, c moves c, then b.
  for (int32_t i = mNumChildren; i > index; --i) mppChild[i] = mppChild[i - 1];
  mppChild[index] = child;
  ++mNumChildren;
  // Must be set before the walk below, which reads the parent to find the instrument.
  child->mpParent = this;
  // The subtree takes this module's ensemble and, down to the next instrument, its instrument.
  TEnsemble* ensemble = mpEnsemble;
  child->Walk([ensemble](TSModul* m) {
    m->mpEnsemble = ensemble;
    // A module that owns its instrument keeps it, and the modules under it take that one in turn.
    // This needs a parent to be visited before its children.
    if (!m->mOwnsInstr && m->mpParent != nullptr) m->mpInstr = m->mpParent->mpInstr;
    return true;
  });
  // Only a subtree that joins the ensemble's tree registers; a temporary tree (being read or
  // built) registers once, when it is inserted there.
  if (IsInEnsembleTree()) child->RegisterSubtree();
  child->MarkFirstChanged();
  // The subtree may come from an ensemble with other rates, so the factors of memories that
  // already exist are computed again for this one.
  child->Walk([](TSModul* m) {
    if (m->mpMem != nullptr) m->UpdateRateFactor();
    return true;
  });
  return true;
}

bool TSModul::DetachChild(TSModul* child) { return Detach(child, true); }

namespace {

// Hands the subtree's memories to the release lists (release, with an ensemble) or frees them at
// once. True when an owner is cleared only with the next rebuilt image (audio runs): the
// subtree's modules must then outlive that rebuild.
bool ReleaseSubtreeMemories(TSModul* subtree, bool release) {
  // Whichever way a memory goes, the module's pointer to it is cleared, so a second call finds
  // nothing to release.
  IModuleMemoryService& svc = GetModuleMemoryService();
  bool held = false;
  subtree->Walk([&svc, release, &held](TSModul* m) {
    if (m->mpMem != nullptr) {
      if (release && m->mpEnsemble != nullptr) {
        // Freed with the releases of the next rebuild, after its image is taken.
        held = svc.ReleaseOwner(m->mpMem) || held;
        AppendMemoryRelease(m->mpEnsemble, m, m->mpMem);
      } else {
        // Without a deferred release the memory is gone at once, so this way is only for memories
        // that the audio thread no longer reads.
        svc.ClearOwner(m->mpMem);
        svc.FreeModuleMemory(m->mpMem);
      }
      m->mpMem = nullptr;
    }
    return true;
  });
  return held;
}

// Detach's work; *ownersHeld (when given) as ReleaseSubtreeMemories answers.
bool DetachFrom(TSModul* parent, TSModul* child, bool release, bool* ownersHeld) {
  // The order matters: windows and registrations first, then the wires, the list entry and last
  // the memories. The child is not deleted and keeps its mpParent, but since it is no longer
  // listed, IsInEnsembleTree answers false for it. The caller owns it afterwards.
  const int32_t index = parent->IndexOfChild(child);
  if (index < 0) return false;
  TEnsemble* ensemble = parent->mpEnsemble;
  if (parent->IsInEnsembleTree()) {
    // The tool windows let go of the subtree before it can be freed (by undo, redo or a
    // dropped step as well).
    if (IEnsembleOwner* owner = ensemble != nullptr ? ensemble->GetOwner() : nullptr) owner->OnModulesLeaving(child);
    // Has to come before the memories are released. UnregisterSubtree skips the MIDI entry of a
    // module whose mpMem is null, so in the other order those entries would stay behind.
    child->UnregisterSubtree();
  }
  // Disconnect every wire with one end inside the subtree and the other outside.
  auto inside = [child](const TSModul* m) {
    int32_t steps = 0;
    for (const TSModul* a = m; a != nullptr && steps <= TSModul::kMaxWalkDepth; a = a->mpParent, ++steps) {
      if (a == child) return true;
    }
    return false;
  };
  child->Walk([&inside](TSModul* m) {
    for (int32_t i = 0; i < m->mNumInPorts; ++i) {
      TInPort* in = m->mppInPort[i];
      // Wires with both ends inside the subtree are kept, so it can be inserted again with its
      // inner wiring whole.
      if (in != nullptr && in->GetSource() != nullptr && !inside(in->GetSource()->GetOwner())) {
        in->DisconnectAll();
      }
    }
    for (int32_t i = 0; i < m->mNumOutPorts; ++i) {
      TOutPort* out = m->mppOutPort[i];
      if (out == nullptr) continue;
      // Runs from the end, so entries still to be visited keep their index when a disconnect
      // shortens the list.
      for (int32_t k = out->GetNumConnections() - 1; k >= 0; --k) {
        TInPort* in = out->GetConnection(k);
        if (in != nullptr && !inside(in->GetOwner())) in->DisconnectAll();
      }
    }
    return true;
  });
  for (int32_t i = index + 1; i < parent->mNumChildren; ++i) parent->mppChild[i - 1] = parent->mppChild[i];
  --parent->mNumChildren;
  const bool held = ReleaseSubtreeMemories(child, release);
  if (ownersHeld != nullptr) *ownersHeld = held;
  // The running image was built with the subtree in it, so a new one is asked for after the list
  // and the wires have changed.
  RequestEnsembleRebuild(ensemble);
  return true;
}

}  // namespace

bool TSModul::Detach(TSModul* child, bool release) { return DetachFrom(this, child, release, nullptr); }

// A nonzero release puts instruments and memories on the deferred lists; zero frees them at once,
// for when nothing can still be reading them.
void TSModul::DeleteChild(TSModul* child, int32_t release, int32_t refresh) {
  // Tested before the history is touched, so a call with a module that isn't a child here leaves
  // the recorded steps alone.
  if (IndexOfChild(child) < 0) return;
  // Recorded steps that refer into the subtree must not outlive it.
  if (mpEnsemble != nullptr && mpEnsemble->GetHistory() != nullptr) mpEnsemble->GetHistory()->forgetSubtree(child);
  bool held = false;
  if (!DetachFrom(this, child, release != 0, &held)) return;
  TEnsemble* ensemble = mpEnsemble;
  // Runs before any delete, while the whole subtree can still be walked. If owners are held, the
  // instruments stay in their modules, whose own delete is put off below. Otherwise the modules go
  // at once and only their instruments have to wait.
  child->Walk([ensemble, release, held](TSModul* m) {
    ForgetInEnsemble(ensemble, m);
    // The audio thread may still read an instrument until the next publish.
    if (release != 0 && !held && m->mOwnsInstr) m->ReleaseOwnInstrument();
    return true;
  });
  // While audio runs the subtree's memories keep their owners until the rebuild's image is
  // taken, so the modules (and their instruments) go with that rebuild's releases.
  if (held && ensemble != nullptr) ensemble->AddOwnerObjectRelease([child]() { delete child; });
  else delete child;
  if (refresh != 0) RefreshStructureWindow();
}

// The answer about held owners is not passed on. While audio runs, the modules of this subtree
// must therefore stay alive until the next rebuild.
void TSModul::ReleaseMemorySubtree(bool release) { ReleaseSubtreeMemories(this, release); }

namespace {
// Panel controls: kinds other than none and Instrument.
bool IsPanelControlKind(int32_t type) {
  // A type that the catalogue doesn't know counts as no panel control.
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(type);
  return d != nullptr && d->panelControlKind != kPanelNone && d->panelControlKind != kPanelInstrument;
}
// The instrument a module registers with: the one that holds it (an instrument module's
// parent instrument, since an instrument is not a panel control, Send or Receive of its own).
TInstr* RegistrationInstr(const TSModul* m) {
  // The root instrument has no parent and so gets null: it registers with nobody.
  if (m->mOwnsInstr) return m->mpParent != nullptr ? m->mpParent->mpInstr : nullptr;
  return m->mpInstr;
}
TConnectionManager* ConnectionsOf(const TSModul* m) {
  return m->mpEnsemble != nullptr ? m->mpEnsemble->GetConnections() : nullptr;
}
}  // namespace

// Each registration here has its counterpart in UnregisterSubtree under the same condition.
// Between the two calls a module's type, instrument and MIDI controllability must not change, or
// an entry is left behind in the old place.
void TSModul::RegisterSubtree() {
  Walk([](TSModul* m) {
    if (TConnectionManager* cm = ConnectionsOf(m)) cm->AddReceiver(m);
    if (m->mOwnsInstr && m->mpInstr != nullptr && m->mpEnsemble != nullptr) m->mpEnsemble->AddAutomationRange(m->mpInstr);
    TInstr* instr = RegistrationInstr(m);
    // Returning true goes on with the walk: a module without a holding instrument, such as the
    // root, may still have children to register.
    if (instr == nullptr) return true;
    if (IsPanelControlKind(m->mType)) {
      instr->AddPanelControl(m);
      if (m->IsMidiControllable()) instr->RegisterAutomation(m);
    }
    if (m->mType == kTypeSend) instr->RegisterSend(m);
    if (m->mType == kTypeReceive) instr->RegisterReceive(m);
    // Needs an engine memory. A module that gets its memory only later is registered from
    // InitVoiceState.
    if (m->mpMem != nullptr) instr->RegisterMidiModule(m);
    return true;
  });
}

void TSModul::UnregisterSubtree() {
  Walk([](TSModul* m) {
    if (TConnectionManager* cm = ConnectionsOf(m)) cm->ForgetModule(m);
    if (m->mOwnsInstr && m->mpInstr != nullptr && m->mpEnsemble != nullptr)
      m->mpEnsemble->ForgetAutomationRange(m->mpInstr);
    TInstr* instr = RegistrationInstr(m);
    if (instr == nullptr) return true;
    if (IsPanelControlKind(m->mType)) {
      instr->RemovePanelControl(m);
      if (m->IsMidiControllable()) instr->UnregisterAutomation(m);
    }
    if (m->mType == kTypeSend) instr->UnregisterSend(m);
    if (m->mType == kTypeReceive) instr->UnregisterReceive(m);
    // The MIDI entry is found by memory, not by module, so mpMem must still be the one that was
    // registered.
    if (m->mpMem != nullptr) instr->UnregisterMidiModule(m->mpMem);
    return true;
  });
}

// Climbs to the top and then compares it with the ensemble's root. The root itself passes without
// a step. Each step searches the parent's list, so the cost grows with the depth and with the
// number of siblings on the way.
bool TSModul::IsInEnsembleTree() const {
  if (mpEnsemble == nullptr) return false;
  // A new module knows its parent before it is inserted: every step must be a real child.
  const TSModul* top = this;
  for (int32_t steps = 0; top->mpParent != nullptr; ++steps) {
    if (steps > kMaxWalkDepth || top->mpParent->IndexOfChild(top) < 0) return false;
    top = top->mpParent;
  }
  return top == mpEnsemble->GetRootModule();
}

void TSModul::MarkFirstChanged() {
  if (mpEnsemble != nullptr) MarkEnsembleFirstChanged(mpEnsemble, this);
}

// Gives up the instrument and the memory of this module alone; the module itself and its children
// stay. Both are deferred when there is an ensemble and freed at once when there is none.
void TSModul::ScheduleRootRelease() {
  if (mOwnsInstr) ReleaseOwnInstrument();
  if (mpMem != nullptr) {
    GetModuleMemoryService().ClearOwner(mpMem);
    if (!AppendMemoryRelease(mpEnsemble, this, mpMem)) GetModuleMemoryService().FreeModuleMemory(mpMem);
    mpMem = nullptr;
  }
}

// ---------------------------------------------------------------- queries

TSModul* TSModul::FindByCtrlId(int32_t id) {
  // Either of the two control parameters can match. The first module found ends the walk, and null
  // means that no parameter in the subtree has this id.
  const ICtrlParamService& cp = GetCtrlParamService();
  TSModul* found = nullptr;
  Walk([&](TSModul* m) {
    if ((m->mpCtrlParam != nullptr && cp.GetConnectionId(m->mpCtrlParam) == id) ||
        (m->mpCtrlParam2 != nullptr && cp.GetConnectionId(m->mpCtrlParam2) == id)) {
      found = m;
      return false;
    }
    return true;
  });
  return found;
}

TSModul* TSModul::FindByType(int32_t type) {
  TSModul* found = nullptr;
  Walk([&](TSModul* m) {
    if (m->mType == type) {
      found = m;
      return false;
    }
    return true;
  });
  return found;
}

// Made for stepping through the matches: null starts at the front, and passing the last result
// gives the next one. With matches A and B the calls return A, B and then null. The tree must keep
// its order between the calls, and an after that isn't in the subtree gives null.
TSModul* TSModul::FindMultiVoiceInstrument(TSModul* after) {
  TSModul* found = nullptr;
  bool passed = after == nullptr;
  Walk([&](TSModul* m) {
    if (!passed) {
      // The module itself is only passed over, never returned, so that stepping moves on.
      if (m == after) passed = true;
      return true;
    }
    if (m->mType == kTypeInstrument && m->IsAutoVoiceReduction() && m->GetInstrumentVoices() > 1) {
      found = m;
      return false;
    }
    return true;
  });
  return found;
}

// Appends the names from the target up to and including this module, for example Osc, Synth,
// Ensemble. The ancestry is checked before anything is added, so on false the list is as it was.
bool TSModul::CollectNames(std::vector<TStr>& out, const TSModul* target) const {
  if (target == nullptr) return false;
  // The target is below this module when this module is one of its ancestors.
  int32_t steps = 0;
  const TSModul* a = target;
  while (a != nullptr && a != this && steps <= kMaxWalkDepth) {
    a = a->mpParent;
    ++steps;
  }
  if (a != this) return false;
  // Needs no step limit, since the climb above has shown that this module is reached.
  for (const TSModul* m = target;; m = m->mpParent) {
    out.push_back(m->mName);
    if (m == this) break;
  }
  return true;
}

TSModul* TSModul::GetSingleSelected() {
  TSModul* found = nullptr;
  int32_t count = 0;
  Walk([&](TSModul* m) {
    if (m->mSelected) {
      found = m;
      ++count;
    }
    // Ends the walk at the second selected module, because the answer is then null whatever
    // follows.
    return count < 2;
  });
  return count == 1 ? found : nullptr;
}

// With nothing selected the answer is this module's own instrument. If the selected modules belong
// to different instruments it is null, so callers must expect null.
TInstr* TSModul::GetSelectionInstrument() {
  TInstr* instr = nullptr;
  bool any = false;
  bool mixed = false;
  Walk([&](TSModul* m) {
    if (m->mSelected) {
      if (!any) {
        instr = m->mpInstr;
        any = true;
      } else if (m->mpInstr != instr) {
        mixed = true;
        return false;
      }
    }
    return true;
  });
  if (mixed) return nullptr;
  return any ? instr : mpInstr;
}

void TSModul::DeselectAll() {
  Walk([](TSModul* m) {
    // Modules that aren't selected are left out, which spares each of them the view update that
    // Deselect makes in any case.
    if (m->mSelected) m->Deselect();
    return true;
  });
}

// This module itself isn't counted. A type with a second control parameter counts as two.
int32_t TSModul::CountControlsBelow() const {
  int32_t n = 0;
  for (int32_t i = 0; i < mNumChildren; ++i) {
    mppChild[i]->Walk([&n](TSModul* m) {
      if (TypeHasCtrlParam(m->mType)) n += TypeHasSecondCtrlParam(m->mType) ? 2 : 1;
      return true;
    });
  }
  return n;
}

int32_t TSModul::CountSubtree() const {
  int32_t n = 0;
  // Walk isn't const, but the callback only counts and changes no module, so the cast does not
  // break the promise of this method.
  const_cast<TSModul*>(this)->Walk([&n](TSModul*) {
    ++n;
    return true;
  });
  return n;
}

TStr TSModul::GetTypeName() const {
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(mType);
  return d != nullptr && d->name != nullptr ? TStr(d->name) : TStr();
}

// CreateByType makes the first control parameter from this list and CountControlsBelow counts by
// it, so the two agree only as long as both ask here.
bool TSModul::TypeHasCtrlParam(int32_t t) {
  return t == 9 || InRange(t, 11, 14) || t == 20 || InRange(t, 22, 31) || t == 33 || t == 36 ||
         InRange(t, 50, 63) || InRange(t, 80, 89) || t == 100 || t == 208 || InRange(t, 220, 227) ||
         t == 240 || InRange(t, 340, 344) || t == 421 || t == 440 || t == 441 || t == 452 ||
         t == 453 || t == 455 || t == 461 || t == 463 || t == 464 || t == 523;
}

bool TSModul::TypeIsMidiControllable(int32_t t) {
  return t == 12 || t == 20 || t == 21 || t == 22 || t == 23 || t == 24 || t == 25 || t == 36 ||
         t == 523;
}

bool TSModul::TypeHasSnapValue(int32_t t) {
  return t == 12 || t == 20 || t == 22 || t == 23 || t == 24 || t == 25 || t == 33 || t == 57 ||
         t == 60 || t == 464;
}

// A module with panel data is an end point in itself, even if nothing is wired to its outputs.
bool TSModul::IsSink() const {
  return mpCtrlData != nullptr || mType == kTypeAudioOut || IsDeviceOutput();
}

// Follows the output ports forward until a sink is found.
bool TSModul::ReachesSink() {
  SearchScope scope;
  // A module marked in this epoch has already been tried or is being tried further up. Had it led
  // to a sink, the search would have ended with true, so false loses nothing.
  if (scope.TooDeep() || mVisitMark == gSearchEpoch) return false;
  mVisitMark = gSearchEpoch;
  if (IsSink()) return true;
  for (int32_t i = 0; i < mNumOutPorts; ++i) {
    if (mppOutPort[i] != nullptr && mppOutPort[i]->ReachesSink()) return true;
  }
  return false;
}

// Has two ways of working. With checkOnly it asks whether a signal could arrive here and changes
// nothing but the search mark. Otherwise it clears the inactive mark and wakes the modules that
// feed this one, going backwards through the inputs. That way it answers true if a feeder is
// active.
bool TSModul::Activate(bool checkOnly) {
  if (checkOnly) {
    if (!IsInactive()) return true;
    SearchScope scope;
    if (scope.TooDeep() || mVisitMark == gSearchEpoch) return false;
    mVisitMark = gSearchEpoch;
    if (IsMuted()) return false;
    for (int32_t i = 0; i < mNumInPorts; ++i) {
      if (mppInPort[i] != nullptr && mppInPort[i]->IsActive(true)) return true;
    }
    return false;
  }
  if (IsMuted()) return false;
  if (!IsInactive()) return true;
  // Clearing the mark first ends cycles: a feeder that leads back here finds us active.
  SetInactive(false);
  // Only the mark of the direct parent is cleared. Its inputs are not followed here, apart from
  // the one that belongs to an In terminal below.
  if (mpParent != nullptr && mpParent->IsInactive()) mpParent->SetInactive(false);
  bool any = false;
  // Two types are fed by something other than their own wires. An In terminal takes the parent's
  // input at its terminal index, which may be out of range while ports change. A Receive takes the
  // first input of the Send it has selected.
  if (mType == kTypeIn) {
    if (mpParent != nullptr && mTerminalIndex >= 0 && mTerminalIndex < mpParent->mNumInPorts &&
        mpParent->mppInPort[mTerminalIndex] != nullptr) {
      any = mpParent->mppInPort[mTerminalIndex]->IsActive(false);
    }
  } else if (mType == kTypeReceive) {
    TSModul* send = mpSelectedSend;
    if (send != nullptr && send->mNumInPorts > 0 && send->mppInPort[0] != nullptr) {
      any = send->mppInPort[0]->IsActive(false);
    }
  }
  // There is no early exit, unlike in the check above: each feeder has to be woken, not just the
  // first that answers true.
  for (int32_t i = 0; i < mNumInPorts; ++i) {
    if (mppInPort[i] != nullptr && mppInPort[i]->IsActive(false)) any = true;
  }
  return any;
}

int32_t TSModul::GetInstrumentVoices() const {
  return mpInstr != nullptr ? mpInstr->GetVoiceCount() : 1;
}

// ---------------------------------------------------------------- setters

namespace {
void UpdateEngineEntry(TSModul* m) {
  if (m->mpEnsemble != nullptr && m->mpEnsemble->GetEngine() != nullptr) m->mpEnsemble->GetEngine()->UpdateModule(m, 1);
}
}  // namespace

// Keeps the low two bits, so 5 is stored as 1. Without notify only the flag changes. With it the
// engine's entry is brought up to date before the ports are marked.
void TSModul::SetModeBits(int32_t v, bool notify) {
  mFlags.SetField(kFlagByte2, kFlag2ModeMask, 0, v & 3);
  if (!notify) return;
  UpdateEngineEntry(this);
  ApplyModeChange(0);
}

void TSModul::SetWrapBit(int32_t b, bool notify) {
  mFlags.Set(kFlagByte2, kFlag2Wrap, (b & 1) != 0);
  if (!notify) return;
  UpdateEngineEntry(this);
  ApplyModeChange(1);
}

// The argument names what changed: 0 for the mode bits, 1 for the wrap bit. The definition decides
// whether that matters to the type, and only inputs in the polyphonic event state are then marked.
void TSModul::ApplyModeChange(int32_t which) {
  ModuleDefinition* def = GetDefinition();
  if (def == nullptr || !def->NeedsRefreshOnModeChange(this, which)) return;
  for (int32_t i = 0; i < mNumInPorts; ++i) {
    if (mppInPort[i] != nullptr && mppInPort[i]->mState == kPolyEvent) mppInPort[i]->SetNeedsUpdate();
  }
  if (mpEnsemble != nullptr && mpEnsemble->GetEngine() != nullptr) mpEnsemble->GetEngine()->UpdateAfterChange(this);
}

void TSModul::RebuildPorts() {
  // Each port takes what the definition gives its index now: routine ids (a changed event
  // routine is released and the input marked for binding) and value cells.
  if (ModuleDefinition* def = GetDefinition()) {
    for (int32_t i = 0; i < mNumInPorts; ++i) {
      TInPort* in = mppInPort[i];
      if (in == nullptr) continue;
      const int32_t before = in->mRoutineId;
      def->AssignInPortRoutineId(this, i);
      // An input whose routine id stays the same keeps its event routine and isn't bound again.
      if (in->mRoutineId != before) {
        if (in->mpEventRoutine != nullptr) in->ReleaseEventRoutine();
        in->SetNeedsUpdate();
      }
    }
    for (int32_t i = 0; i < mNumOutPorts; ++i)
      if (mppOutPort[i] != nullptr) def->AssignOutPortCell(this, i);
  }
  if (mpStructureItem != nullptr) UpdateStructureItem(0);
}

bool TSModul::RemoveFreeGrowingInput(TInPort* input) {
  auto* def = dynamic_cast<GIOPModuleDefinition*>(GetDefinition());
  const int32_t index = input != nullptr ? input->GetIndex() : -1;
  if (def == nullptr || !def->HasGrowingInPorts() || index < 0 || input->GetOwner() != this) return false;
  // The group follows from the distance to the first growing input. With a start of 1 and groups
  // of 2, input 4 gives (4 - 1) / 2 = 1, the second group. Inputs before the start are fixed and
  // are refused.
  const int32_t first = def->GetGrowingInStart();
  const int32_t size = def->GetGrowingInCount();
  if (size <= 0 || index < first) return false;
  // Only a group that nothing is wired to goes (the removal rule checks it again).
  const int32_t group = (index - first) / size;
  return GetPortGroupRemoveHook()(this, group, def->GrowsSidesSeparately(this) ? 1 : 0);
}

// Keeps a structure's ports and its In and Out terminals in step. Muting a terminal also mutes the
// parent's port of that index, and muting a structure marks the terminals inside it.
void TSModul::SetMuted(bool muted) {
  mFlags.Set(kFlagByte1, kFlag1Muted, muted);
  if ((mType == kTypeIn || mType == kTypeOut) && mpParent != nullptr && mTerminalIndex >= 0) {
    if (mType == kTypeIn && mTerminalIndex < mpParent->mNumInPorts) {
      TInPort* p = mpParent->mppInPort[mTerminalIndex];
      if (p != nullptr && p->IsMuted() != muted) muted ? p->Mute() : p->Unmute();
    } else if (mType == kTypeOut && mTerminalIndex < mpParent->mNumOutPorts) {
      TOutPort* p = mpParent->mppOutPort[mTerminalIndex];
      if (p != nullptr && p->IsMuted() != muted) muted ? p->Mute() : p->Unmute();
    }
  } else if (IsStructureParent()) {
    for (int32_t i = 0; i < mNumChildren; ++i) {
      TSModul* c = mppChild[i];
      if (c->mType == kTypeIn || c->mType == kTypeOut) {
        // Sets the flag directly. Calling SetMuted on the terminal would reach back to this
        // module's own ports.
        c->mFlags.Set(kFlagByte1, kFlag1Muted, muted);
        for (int32_t k = 0; k < c->mNumInPorts; ++k) c->mppInPort[k]->SetNeedsUpdate();
      }
    }
  }
  for (int32_t i = 0; i < mNumInPorts; ++i) {
    if (mppInPort[i] != nullptr) mppInPort[i]->SetNeedsUpdate();
  }
  UpdateEngineEntry(this);
  if (mType == kTypeInstrument) UpdateViews(256);
}

void TSModul::SetPortsActive(bool active) {
  mFlags.Set(kFlagByte1, kFlag1Active, active);
  // The MIDI entry follows the active state: an active module is added unless already present, an
  // inactive one is removed. Without an engine memory neither does anything.
  if (active) RegisterMidiSources();
  else if (TInstr* instr = RegistrationInstr(this); instr != nullptr && mpMem != nullptr) instr->UnregisterMidiModule(mpMem);
  for (int32_t i = 0; i < mNumInPorts; ++i) {
    if (mppInPort[i] != nullptr) active ? mppInPort[i]->Unmute() : mppInPort[i]->Mute();
  }
  for (int32_t i = 0; i < mNumOutPorts; ++i) {
    if (mppOutPort[i] == nullptr) continue;
    active ? mppOutPort[i]->Unmute() : mppOutPort[i]->Mute();
    // The inputs wired to this output read from a source whose state has just changed, so they
    // have to be bound anew.
    mppOutPort[i]->MarkConnectedInputsChanged();
  }
  if (mType == kTypeInstrument) UpdateViews(256);
}

// At most one module of a tree is solo once this is done. Switching on first clears the flag
// throughout the tree. Switching off clears it throughout the tree too, not just on this module.
void TSModul::SetSolo(bool solo) {
  TSModul* root = this;
  for (int32_t steps = 0; root->mpParent != nullptr && steps <= kMaxWalkDepth; ++steps) {
    root = root->mpParent;
  }
  if (solo) {
    // The root can't be made solo, as it holds everything there is. For a module that is already
    // solo there is nothing to change or redraw.
    if (root == this || IsSolo()) return;
    root->Walk([](TSModul* m) {
      m->mFlags.Set(kFlagByte3, kFlag3Solo, false);
      return true;
    });
    mFlags.Set(kFlagByte3, kFlag3Solo, true);
  } else {
    root->Walk([](TSModul* m) {
      m->mFlags.Set(kFlagByte3, kFlag3Solo, false);
      return true;
    });
  }
  UpdateViews(256);
}

// False means that the type has no remote setting, and the flags are then unchanged. The MIDI
// tables are renewed only if the value really changes.
bool TSModul::SetRemote(bool on) {
  const int32_t t = mType;
  if (!(t == 12 || t == 20 || t == 22 || t == 23 || t == 24 || t == 25 || t == 33)) return false;
  const bool changed = IsRemote() != on;
  mFlags.Set(kFlagByte1, kFlag1Remote, on);
  if (changed) ReregisterMidiSources();
  return true;
}

// Values outside 0 to 2 are ignored. While remote is off the type is only stored, and the
// registration that SetRemote makes when it is turned on then finds it.
void TSModul::SetRemoteType(int32_t type) {
  if (type < 0 || type > 2) return;
  const bool changed = GetRemoteType() != type;
  mFlags.SetField(kFlagByte1, kFlag1RemoteTypeMask, kFlag1RemoteTypeShift, type);
  if (changed && IsRemote()) ReregisterMidiSources();
}

// Adds the module once. When the settings of a registered module change, ReregisterMidiSources is
// needed instead, since this one leaves an existing entry as it is.
void TSModul::RegisterMidiSources() {
  TInstr* instr = RegistrationInstr(this);
  if (instr != nullptr && mpMem != nullptr && !instr->IsMidiRegistered(mpMem)) instr->RegisterMidiModule(this);
}

void TSModul::ReregisterMidiSources() {
  TInstr* instr = RegistrationInstr(this);
  // Registers even if an entry exists, so that the new settings are taken over. The tree test
  // keeps modules of a temporary tree out of the tables.
  if (instr != nullptr && mpMem != nullptr && IsInEnsembleTree()) instr->RegisterMidiModule(this);
}

void TSModul::SetIncremental(bool on) { mFlags.Set(kFlagByte3, kFlag3Incremental, on); }

void TSModul::SetRemoteToMidi(bool on) { mFlags.Set(kFlagByte3, kFlag3RemoteToMidi, on); }

void TSModul::SetPanelToMidi(bool on) { mFlags.Set(kFlagByte2, kFlag2PanelToMidi, on); }

void TSModul::SetAutoVoiceReduction(bool on) { mFlags.Set(kFlagByte3, kFlag3VoiceReduction, on); }

void TSModul::SetEventLoopsDisabled(bool disabled) {
  Walk([disabled](TSModul* m) {
    m->mEventLoopsDisabled = disabled ? 1 : 0;
    return true;
  });
}

// Quality and mode share the same two flag bits, so this and SetModeBits overwrite each other. For
// delay and sample types the voices are set up again and the engine is told.
void TSModul::SetQuality(int32_t quality) {
  mFlags.SetField(kFlagByte2, kFlag2ModeMask, 0, quality & 3);
  if (IsBufferType(mType)) {
    InitBufferVoices(true);
  } else if (IsSampleModule()) {
    InitSampleVoices(true);
  }
}

void TSModul::SuspendSamplePlayback() {
  mWaitingForSamples = 1;
  // Stored only if playback isn't suspended already. With quality 1 and two calls in a row, the
  // second finds the pending value and leaves the 1 for ResumeSamplePlayback.
  if (GetQuality() < kQualityPending) mStoredQuality = GetQuality();
  SetQuality(kQualityPending);
}

void TSModul::ResumeSamplePlayback() {
  // The voices are set up with the old quality while the module still counts as waiting; the mark
  // drops only after that.
  SetQuality(mStoredQuality);
  mWaitingForSamples = 0;
}

void TSModul::ImportSamples() {
  if (!IsSampleModule()) return;
  if (SampleImportHook hook = GetSampleImportHook()) hook(this);
}

// Goes one way only: nothing here makes a module polyphonic again. Types that the catalogue
// doesn't allow to become monophonic are left alone, as are ports that aren't polyphonic.
void TSModul::DoMonoSwitch() {
  if (IsMonophonic()) return;
  const ModuleTypeDescriptor* d = GetModuleTypeDescriptor(mType);
  if (d == nullptr || d->mayBecomeMonophonic == 0) return;
  mFlags.Set(kFlagByte3, kFlag3Monophonic, true);
  for (int32_t i = 0; i < mNumInPorts; ++i) {
    if (mppInPort[i] != nullptr && IsPolyState(mppInPort[i]->mState)) mppInPort[i]->MakeMonophonic();
  }
  for (int32_t i = 0; i < mNumOutPorts; ++i) {
    if (mppOutPort[i] != nullptr && IsPolyState(mppOutPort[i]->mState)) mppOutPort[i]->MakeMonophonic();
  }
}

void TSModul::ApplyProtected(bool on) {
  // Unprotected views show their edit handles again; protecting leaves every view as it is.
  IEnsembleOwner* owner = mpEnsemble != nullptr ? mpEnsemble->GetOwner() : nullptr;
  if (on || owner == nullptr) return;
  Walk([&](TSModul* m) {
    if (m != this) owner->RefreshPanelViews(m);
    return true;
  });
}

void TSModul::ResetViewData() {
  Walk([](TSModul* m) {
    if (m->mpCtrlData != nullptr) {
      delete m->mpCtrlData;
      // Set to null before the new data is made, so that MakeCtrlData, which gets the module,
      // can't find the deleted object through it.
      m->mpCtrlData = nullptr;
      m->mpCtrlData = MakeCtrlData(m);
    }
    return true;
  });
}

void TSModul::OpenPanel(int32_t) {
  if (mpCtrlData != nullptr) mpCtrlData->OpenPanelWindow(IsRootModule() ? 2 : 1, 0);
}

bool TSModul::IsShownOnPanel(int32_t panel) const {
  return mpCtrlData != nullptr && mpCtrlData->IsShownOn(panel);
}

// The selection mark and the redraw apply to every module. The owner hears only of modules in the
// ensemble's tree, so a subtree that is being read or built doesn't change the properties or the
// current instrument.
void TSModul::Select() {
  if (mSelected) return;
  mSelected = 1;
  UpdateViews(256);
  IEnsembleOwner* owner = mpEnsemble != nullptr ? mpEnsemble->GetOwner() : nullptr;
  if (owner == nullptr || !IsInEnsembleTree()) return;
  owner->SetPropertiesTarget(this, false);
  owner->SetCurrentInstrument(mpInstr);
  owner->OnModuleSelected(this);
}

void TSModul::SetName(const TStr& name) {
  mName = name;
  IEnsembleOwner* owner = mpEnsemble != nullptr ? mpEnsemble->GetOwner() : nullptr;
  if (owner != nullptr && IsInEnsembleTree()) owner->OnModuleRenamed(this);
}

void TSModul::ShowProperties(bool show) {
  IEnsembleOwner* owner = mpEnsemble != nullptr ? mpEnsemble->GetOwner() : nullptr;
  if (owner == nullptr) return;
  // Audio inputs and outputs lead to the device set-up whatever the value of show, and they don't
  // become the properties target here.
  if (mType == kTypeAudioIn || mType == kTypeAudioOut) {
    owner->ShowDeviceSetup();
    return;
  }
  if (IsInEnsembleTree()) owner->SetPropertiesTarget(this, show);
}

// The views are redrawn in any case, but the owner is told only if the module had been selected.
void TSModul::Deselect() {
  const bool was = mSelected != 0;
  mSelected = 0;
  UpdateViews(256);
  IEnsembleOwner* owner = mpEnsemble != nullptr ? mpEnsemble->GetOwner() : nullptr;
  if (was && owner != nullptr && IsInEnsembleTree()) owner->OnModuleDeselected(this);
}

// ---------------------------------------------------------------- engine-facing set-ups

void TSModul::UpdateRateFactor() {
  if (mpMem == nullptr || mpEnsemble == nullptr) return;
  int32_t rate = GetEnsembleSampleRate(mpEnsemble);
  // The replacement is written back to the ensemble, so that every module, and InitRampOsc below,
  // works with the same rate. The substitute for the control rate a few lines on is used for this
  // call only.
  if (rate <= 0) {
    rate = 44100;
    SetEnsembleSampleRate(mpEnsemble, rate);
  }
  int32_t control = GetEnsembleControlRate(mpEnsemble);
  if (control <= 0) control = 400;
  GetModuleMemoryService().SetRateFactor(mpMem, ComputeRateFactor(mType, rate, control));
  // Its phase factor depends on the same sample rate, so it is renewed together with the rate
  // factor.
  InitRampOsc();
}

void TSModul::OnControlRateChangedAll() {
  Walk([](TSModul* m) {
    m->UpdateRateFactor();
    return true;
  });
}

void TSModul::InitVoiceState() {
  if (mpMem == nullptr) return;
  IModuleMemoryService& svc = GetModuleMemoryService();
  switch (mType) {
    case kTypeNoise:
    case kTypeRandom:
    case kTypeGeiger:
      // The same seed is set each time, so these modules start from the same state after every
      // set-up.
      svc.SetNoiseState(mpMem, kNoiseSeed);
      break;
    case kTypeSingleTriggerGate:
      svc.SetCellValue(mpMem, 1, 0, -1.0f);  // no voice holds the gate
      break;
    case kTypeSpread: {
      const int32_t voices = svc.GetNumVoices(mpMem);
      // Each voice's cell holds its own number: with four voices they are 0, 1, 2 and 3.
      for (int32_t j = 0; j < voices; ++j) svc.SetCellValue(mpMem, 1, j, static_cast<float>(j));
      break;
    }
    default:
      break;
  }
  // Types with a per-voice reset (Saturator 2) get it for every voice.
  svc.ResetVoices(mpMem, mType);
  // A memory the engine has just built is live from now on: its MIDI tables take it.
  if (IsInEnsembleTree()) RegisterMidiSources();
}

void TSModul::InitVoiceStateAll() {
  // Brackets the walk so that the ensemble can treat the many changes as one. The raise and the
  // lower must stay paired; both accept a null ensemble.
  RaiseBulkUpdate(mpEnsemble);
  Walk([](TSModul* m) {
    m->InitVoiceState();
    return true;
  });
  LowerBulkUpdate(mpEnsemble);
}

void TSModul::InitVoices() {
  constexpr int32_t kTypeMultiplex16 = 246;
  if (IsSampleModule()) {
    InitSampleVoices(false);
  } else if (mType == kTypeMultiplex16) {
    // The step sequencer's records know their owner and voice for the events they send.
    if (SampleVoiceSetUp setUp = GetSampleVoiceSetUp()) setUp(this);
  }
}

void TSModul::InitSampleVoices(bool update) {
  // Forgotten before the voices are set up anew, so that the views refreshed at the end don't
  // start from an entry of the earlier state.
  mpDisplayedEntry = nullptr;
  if (!IsSampleModule()) return;
  if (SampleVoiceSetUp setUp = GetSampleVoiceSetUp()) setUp(this);
  if (update && mpEnsemble != nullptr && mpEnsemble->GetEngine() != nullptr) mpEnsemble->GetEngine()->UpdateModule(this, 1);
  UpdateViews(16);
}

void TSModul::InitBufferVoices(bool refresh) {
  if (!IsBufferType(mType)) return;
  GetModuleBufferService().InitDelayVoices(this);
  if (refresh && mpEnsemble != nullptr && mpEnsemble->GetEngine() != nullptr)
    mpEnsemble->GetEngine()->UpdateModule(this, 1);
}

void TSModul::CreateTypeMemory() {
  if (IsBufferType(mType) || IsTapedeck()) GetModuleBufferService().CreateTypeMemory(this);
}

void TSModul::ResetBuffersAll() {
  IModuleBufferService& buffers = GetModuleBufferService();
  Walk([&buffers](TSModul* m) {
    if (IsBufferType(m->mType) || m->IsTapedeck()) buffers.ResetBuffers(m);
    return true;
  });
}

void TSModul::StopTapedeck() {
  if (IsTapedeck()) GetModuleBufferService().StopTapedeck(this);
}

void TSModul::UpdateTapedeck(bool keep) {
  if (IsTapedeck()) GetModuleBufferService().UpdateTapedeck(this, keep);
}

void TSModul::ReinitTapedeckMode() {
  if (IsTapedeck()) GetModuleBufferService().ReinitTapedeckMode(this);
}

void TSModul::ResetEventState() {
  Walk([](TSModul* m) {
    // Clears the mark of the current event lane only; the other lanes may be in the middle of an
    // event.
    m->mEventBusy[tEventLane] = 0;
    m->mEventLoopReported = 0;
    return true;
  });
}

int32_t TSModul::RemoveEventDestination(EventRoutine routine, TModulMem* mem) {
  IModuleMemoryService& svc = GetModuleMemoryService();
  int32_t removed = 0;
  Walk([&](TSModul* m) {
    if (m->mpMem != nullptr) removed += svc.RemoveEventDestination(m->mpMem, routine, mem);
    return true;
  });
  return removed;
}

// Asks each memory in the subtree, since any of them may send to the given one. The result is the
// number of entries removed, and 0 if nothing pointed to it.
int32_t TSModul::RemoveDestinationMemory(TModulMem* mem) {
  IModuleMemoryService& svc = GetModuleMemoryService();
  int32_t removed = 0;
  Walk([&](TSModul* m) {
    if (m->mpMem != nullptr) removed += svc.RemoveDestinationMemory(m->mpMem, mem);
    return true;
  });
  return removed;
}

// ---------------------------------------------------------------- views

void TSModul::UpdateViews(uint32_t mask) {
  // Views must not be touched from the audio lane. A request made there is noted in the module,
  // and RunDeferredViewWork carries it out later. Requests add up: 16 and 256 before the next tick
  // become one refresh with 272.
  if (tEventLane == kAudioEventLane) {
    // The bits are stored before the mark, whose release order makes them visible to the thread
    // that takes the mark with acquire.
    std::atomic_ref<uint32_t>(mDeferredViewMask).fetch_or(mask, std::memory_order_relaxed);
    std::atomic_ref<uint8_t>(mDeferredViews).store(1, std::memory_order_release);
    if (mpEnsemble != nullptr) mpEnsemble->NoteDeferredViewWork();
    return;
  }
  if (mpCtrlData != nullptr) mpCtrlData->RefreshViews(mask);
}

void TSModul::DeferSnapshotsModified() {
  // The same handover as in UpdateViews, for changed snapshots: a mark alone is enough because
  // there is no mask to pass.
  std::atomic_ref<uint8_t>(mDeferredModified).store(1, std::memory_order_release);
  if (mpEnsemble != nullptr) mpEnsemble->NoteDeferredViewWork();
}

void TSModul::RunDeferredViewWork() {
  // The mark is taken before the mask: a block that asks again in between is refreshed now
  // and once more at the next tick.
  if (std::atomic_ref<uint8_t>(mDeferredViews).exchange(0, std::memory_order_acquire) != 0)
    UpdateViews(std::atomic_ref<uint32_t>(mDeferredViewMask).exchange(0, std::memory_order_relaxed));
  // Taking the mark also clears it, so several requests since the last tick mark the snapshots
  // once. This method must run outside the audio lane, where its own UpdateViews call would only
  // defer the work again.
  if (std::atomic_ref<uint8_t>(mDeferredModified).exchange(0, std::memory_order_acquire) != 0 && mpInstr != nullptr)
    mpInstr->MarkSnapshotsModified();
}

void TSModul::UpdateStructureItem(int32_t mask) {}

void TSModul::RefreshStructureWindow() {}

GraphRoutine TSModul::GetGraphRoutine() const {
  // A muted or inactive module draws nothing.
  if (mFlags.Test(kFlagByte1, kFlag1Muted | kFlag1Inactive)) return nullptr;
  const GraphRoutineLookup lookup = GetGraphRoutineLookup();
  if (lookup == nullptr) return nullptr;
  // Variant 0 is the one-voice routine, 1 the routine of many voices.
  const int32_t voices = mpMem != nullptr ? GetModuleMemoryService().GetNumVoices(mpMem) : 1;
  return lookup(mType, voices > 1 ? 1 : 0);
}

// ---------------------------------------------------------------- members that do nothing here

void TSModul::SetLearn(bool on) { GetCtrlModuleOps().SetCtrlLearn(this, false, on); }
void TSModul::SetLearnY(bool on) { GetCtrlModuleOps().SetCtrlLearn(this, true, on); }
void TSModul::SetSoftTakeover(bool on) { GetCtrlModuleOps().SetCtrlSoftTakeover(this, on); }
namespace {
constexpr int32_t kTypeAudioTable = 208, kTypeEventTable = 421;
bool IsTableModule(const TSModul& m) {
  // The type alone isn't enough: a table module may have no table yet, and the methods below read
  // it without a further test.
  return (m.mType == kTypeAudioTable || m.mType == kTypeEventTable) && m.mpTable != nullptr;
}
}  // namespace

// The table was replaced, resized or edited: its sizes reach outputs 0 and 1 again, the control's
// range follows the table's values and the table views redraw. The engine hears of the change
// through the table's busy bracket and the module's table parameters.
void TSModul::OnTableChanged() {
  if (!IsTableModule(*this)) return;
  // Comes before the control's range and the redraw, so the outputs already carry the new sizes
  // when the views are refreshed.
  LoadTableData();
  if (mpCtrlParam != nullptr) {
    TableFields fields;
    // If the shape can't be read, the control keeps the range it had.
    if (GetTableAccess().GetShape(mpTable, fields)) {
      GetCtrlModuleOps().SetCtrlFrom(this, fields.minimum);
      GetCtrlModuleOps().SetCtrlTo(this, fields.maximum);
    }
  }
  UpdateViews(16);
}

// The table's width and height in the units its axes show (a position times the axis's scale is
// a cell) on outputs 0 and 1.
void TSModul::LoadTableData() {
  if (!IsTableModule(*this) || mpMem == nullptr) return;
  // Called inside the table's busy bracket of a resize: its shape, not its values.
  TableFields fields;
  if (!GetTableAccess().GetShape(mpTable, fields)) return;
  // With 64 cells and a scale of 4 the width is 16. A scale of zero gives 0 instead of a division
  // by zero.
  const float width = fields.xScale != 0.0f ? static_cast<float>(fields.dx) / fields.xScale : 0.0f;
  const float height = fields.yScale != 0.0f ? static_cast<float>(fields.dy) / fields.yScale : 0.0f;
  SetEventOutput(0, 0, width);
  SetEventOutput(1, 1, height);
}
void TSModul::InitRampOsc() {
  if (mType != kTypeRampOsc || mpMem == nullptr || mpEnsemble == nullptr) return;
  // Allocated once and filled with zeros. Later calls, after a change of rate for instance, keep
  // the running state.
  if (mpRampOscState == nullptr) mpRampOscState = std::make_unique<uint8_t[]>(kRampOscStateBytes);
  // Set on every call, because the engine memory may be a new one. The module still owns the state
  // and the memory only points to it, so the module must outlive its use there.
  GetModuleMemoryService().SetPointerCell(mpMem, kRampOscStateCell, mpRampOscState.get());
  const int32_t rate = GetEnsembleSampleRate(mpEnsemble);
  // The numerator is 2 to the power of 48, spread over the samples of one second: at 48000 the
  // factor is about 5864062014.8. It fits a double exactly, being a power of two.
  mPhaseFactor = rate > 0 ? 281474976710656.0 / static_cast<double>(rate) : 0.0;
}
namespace {
// The routine the engine runs for the module in control-rate list A, B or C (0 to 2).
Kernel ControlRateRoutineOf(const TSModul& m, int32_t list) {
  // Null when no lookup is installed or the module has no engine memory, so callers have to test
  // the result. The number of voices takes part in the choice.
  const ControlRateRoutineLookup lookup = GetControlRateRoutineLookup();
  if (lookup == nullptr || m.mpMem == nullptr) return nullptr;
  return lookup(m.mType, list, GetModuleMemoryService().GetNumVoices(m.mpMem));
}
}  // namespace
Kernel TSModul::GetControlRateRoutineA() const { return ControlRateRoutineOf(*this, 0); }
Kernel TSModul::GetControlRateRoutineB() const { return ControlRateRoutineOf(*this, 1); }
Kernel TSModul::GetControlRateRoutineC() const { return ControlRateRoutineOf(*this, 2); }
Kernel TSModul::GetControlRateRoutineD() const {
  // This list leaves out muted and inactive modules itself. The three methods above make no such
  // test.
  if (IsMuted() || mFlags.Test(kFlagByte1, kFlag1Inactive)) return nullptr;
  return ControlRateRoutineOf(*this, 3);
}
void TSModul::OverwriteTapedeckFile() {
  if (IsTapedeck()) GetModuleBufferService().OverwriteTapedeckFile(this);
}

void TSModul::CollectInstruments(std::vector<TSModul*>& out) {
  Walk([&out](TSModul* m) {
    // The ownership test leaves out an instrument module that only borrows its instrument. Results
    // are added to the list, and what was in it before stays.
    if (m->mType == kTypeInstrument && m->mpInstr != nullptr && m->mOwnsInstr) out.push_back(m);
    return true;
  });
}
