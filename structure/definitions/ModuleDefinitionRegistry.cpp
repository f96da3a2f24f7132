// The registry of all module definitions, built once, and the lookup by type id.
#include <array>

#include "structure/definitions/DelayDefs.h"
#include "structure/definitions/MathDefs.h"
#include "structure/definitions/MixerDefs.h"
#include "structure/ModuleDefinition.h"
#include "structure/definitions/PanXFadeDefs.h"
#include "structure/definitions/RelayRouterDefs.h"
#include "structure/definitions/StructureDefs.h"

namespace {

// Builds one shared set of module definition objects and answers lookups in it by type id and by
// position. The set is a function-local static, so the first call that reaches Registry()
// constructs it and later calls reuse it. Its constructor files a pointer to each definition under
// its type id, offset by the lowest id, so a lookup is a bounds check and one array read. The
// returned pointers refer to members of that static object, so callers must not delete them.
constexpr int32_t kLowestDefinedType = 4;
constexpr int32_t kHighestDefinedType = 520;

// The definitions as members, constructed in this order and destroyed in reverse.
struct ModuleDefinitionRegistry {
  // A new definition needs a member here, an entry in ordered and a matching array size. A size
  // larger than the list would leave null pointers at the end, which the constructor would
  // dereference.
  MODDEFS::AdderDef adder;
  MODDEFS::MultDef mult;
  MODDEFS::MergeDef merge;
  MODDEFS::InvertDef invert;
  MODDEFS::ExponFDef exponF;
  MODDEFS::ExponADef exponA;
  MODDEFS::LogADef logA;
  MODDEFS::LogFDef logF;
  MODDEFS::VsDef vs;
  MODDEFS::ReciprocalDef reciprocal;
  MODDEFS::SnapValDef snapVal;
  MODDEFS::RectifyDef rectify;
  MODDEFS::RectifySignDef rectifySign;
  MODDEFS::DivideDef divide;
  MODDEFS::SubtractDef subtract;
  MODDEFS::MultaddDef multadd;
  MODDEFS::ModuloDef modulo;
  MODDEFS::CompareDef compare;
  MODDEFS::CompareEqualDef compareEqual;
  MODDEFS::PowerDef power;
  MODDEFS::SquareRootDef squareRoot;
  MODDEFS::DivSquareDef divSquare;
  MODDEFS::SineDef sine;
  MODDEFS::SineCosineDef sineCosine;
  MODDEFS::ArcSinDef arcSin;
  MODDEFS::ArcCosDef arcCos;
  MODDEFS::ArcTanDef arcTan;
  MODDEFS::QuantizeDef quantize;
  MODDEFS::ToVoiceDef toVoice;
  MODDEFS::FromVoiceDef fromVoice;
  MODDEFS::InTerminalDef inTerminal;
  MODDEFS::OutTerminalDef outTerminal;
  MODDEFS::ReceiveTerminalDef receiveTerminal;
  MODDEFS::SendTerminalDef sendTerminal;
  MODDEFS::OscReceiveDef oscReceive;
  MODDEFS::OscSendDef oscSend;
  MODDEFS::MixerDef mixer;
  MODDEFS::StereoMixerDef stereoMixer;
  MODDEFS::AudioStereoPanDef stereoPan;
  MODDEFS::AudioXFadeDef xfade;
  MODDEFS::RelayManyOneDef relayManyOne;
  MODDEFS::RouterManyOneDef routerManyOne;
  MODDEFS::RouterOneManyDef routerOneMany;
  MODDEFS::RelayOneManyDef relayOneMany;
  MODDEFS::Relay21Def relay21;
  MODDEFS::Router21Def router21;
  MODDEFS::SwitchDef switchDef;
  MODDEFS::MacroDefDef macro;
  MODDEFS::InstrumentDef instrument;
  MODDEFS::GIOPTestDef giopTest;
  MODDEFS::DelayDef delay;
  MODDEFS::DelayAllPassDef delayAllPass;

  // Every member in registry order.
  std::array<ModuleDefinition*, 52> ordered{
      &adder,        &mult,          &merge,        &invert,        &exponF,        &exponA,
      &logA,         &logF,          &vs,           &reciprocal,    &snapVal,       &rectify,
      &rectifySign,  &divide,        &subtract,     &multadd,       &modulo,        &compare,
      &compareEqual, &power,         &squareRoot,   &divSquare,     &sine,          &sineCosine,
      &arcSin,       &arcCos,        &arcTan,       &quantize,      &toVoice,       &fromVoice,
      &inTerminal,   &outTerminal,   &receiveTerminal, &sendTerminal, &oscReceive,  &oscSend,
      &mixer,        &stereoMixer,   &stereoPan,    &xfade,         &relayManyOne,  &routerManyOne,
      &routerOneMany, &relayOneMany, &relay21,      &router21,      &switchDef,     &macro,
      &instrument,   &giopTest,      &delay,        &delayAllPass};
  // Lookup by type id - kLowestDefinedType.
  std::array<ModuleDefinition*, kHighestDefinedType - kLowestDefinedType + 1> byType{};

  ModuleDefinitionRegistry() {
    // The index is not range-checked here, so each definition's type id must lie within 4 to 520;
    // Stereo Pan, id 159, goes to slot 155. If two definitions shared an id, the later one in
    // ordered would win the lookup while both stayed in the count.
    for (ModuleDefinition* def : ordered) byType[static_cast<size_t>(def->GetTypeId() - kLowestDefinedType)] = def;
  }
};

ModuleDefinitionRegistry& Registry() {
  static ModuleDefinitionRegistry registry;
  return registry;
}

}  // namespace

// Builds the registry at a moment the caller chooses; otherwise the first valid lookup or count
// does it. Repeated calls change nothing.
void InitModuleDefinitions() { (void)Registry(); }

ModuleDefinition* GetModuleDefinition(int32_t typeId) {
  // The test comes before the subtraction, so an id below 4 cannot turn into a huge unsigned
  // index. An id inside the range that no definition uses also gives null, because byType starts
  // out zeroed.
  if (typeId < kLowestDefinedType || typeId > kHighestDefinedType) return nullptr;
  return Registry().byType[static_cast<size_t>(typeId - kLowestDefinedType)];
}

int32_t CountModuleDefinitions() { return static_cast<int32_t>(Registry().ordered.size()); }

int32_t ModuleDefinitionTypeAt(int32_t i) {
  // Positions follow ordered, not the type ids: position 38 holds Stereo Pan and gives 159. The -1
  // for a bad position cannot be mistaken for a type, since ids start at 4.
  if (i < 0 || i >= CountModuleDefinitions()) return -1;
  return Registry().ordered[static_cast<size_t>(i)]->GetTypeId();
}
