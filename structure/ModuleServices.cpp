// The installed memory and control-parameter services, with defaults that do nothing.
#include "structure/ModuleServices.h"

namespace {
// Keeps the process-wide pointers through which the structure calls into other subsystems: four
// service objects and four plain function pointers. Each service pointer starts at a default
// object defined here, and its setter puts that default back when given null, so the getters can
// return a reference unchecked. The function pointers start null and are handed out as they are.
// No access takes a lock, so installation has to be finished before other threads read them.
IModuleMemoryService gDefaultMemoryService;
IModuleMemoryService* gMemoryService = &gDefaultMemoryService;
ICtrlParamService gDefaultCtrlParamService;
ICtrlParamService* gCtrlParamService = &gDefaultCtrlParamService;
}  // namespace

IModuleMemoryService& GetModuleMemoryService() { return *gMemoryService; }

void SetModuleMemoryService(IModuleMemoryService* service) {
  // Only the address is kept, so the installed object must outlive its last use here, and the
  // service it replaces is not deleted.
  gMemoryService = service != nullptr ? service : &gDefaultMemoryService;
}

ICtrlParamService& GetCtrlParamService() { return *gCtrlParamService; }

void SetCtrlParamService(ICtrlParamService* service) {
  gCtrlParamService = service != nullptr ? service : &gDefaultCtrlParamService;
}

namespace {
ISampleMapService gDefaultSampleMapService;
ISampleMapService* gSampleMapService = &gDefaultSampleMapService;
}  // namespace

ISampleMapService& GetSampleMapService() { return *gSampleMapService; }

void SetSampleMapService(ISampleMapService* service) {
  gSampleMapService = service != nullptr ? service : &gDefaultSampleMapService;
}

namespace {
IModuleBufferService gDefaultModuleBufferService;
IModuleBufferService* gModuleBufferService = &gDefaultModuleBufferService;
}  // namespace

namespace {
SampleVoiceSetUp gSampleVoiceSetUp = nullptr;
}  // namespace

void SetSampleVoiceSetUp(SampleVoiceSetUp setUp) { gSampleVoiceSetUp = setUp; }
SampleVoiceSetUp GetSampleVoiceSetUp() { return gSampleVoiceSetUp; }

namespace {
SampleImportHook gSampleImportHook = nullptr;
}  // namespace

void SetSampleImportHook(SampleImportHook hook) { gSampleImportHook = hook; }
SampleImportHook GetSampleImportHook() { return gSampleImportHook; }

namespace {
// Both lookups follow the same rule: null until installed, and null again after a setter receives
// null.
GraphRoutineLookup gGraphRoutineLookup = nullptr;
ControlRateRoutineLookup gControlRateRoutineLookup = nullptr;
}  // namespace

void SetGraphRoutineLookup(GraphRoutineLookup lookup) { gGraphRoutineLookup = lookup; }
GraphRoutineLookup GetGraphRoutineLookup() { return gGraphRoutineLookup; }
void SetControlRateRoutineLookup(ControlRateRoutineLookup lookup) { gControlRateRoutineLookup = lookup; }
ControlRateRoutineLookup GetControlRateRoutineLookup() { return gControlRateRoutineLookup; }

IModuleBufferService& GetModuleBufferService() { return *gModuleBufferService; }

void SetModuleBufferService(IModuleBufferService* service) {
  gModuleBufferService = service != nullptr ? service : &gDefaultModuleBufferService;
}
