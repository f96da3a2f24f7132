// The plugin library's entry: the descriptor the host finds by the library's one exported
// symbol, the state interface and the program list.
#include <cstdio>
#include <exception>
#include <string>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "plugin/PluginDescription.h"
#include "plugin/PluginInstance.h"

namespace {

// Hands the host one LV2 descriptor whose callbacks forward to a PluginInstance. The handle is the
// pointer Instantiate returned, so the callbacks that take it cast it back, and Cleanup deletes
// it, after which it must not be used. The host reaches the state and program tables by asking
// ExtensionData for their URIs. Creation, state calls and program lookup turn a std::exception
// into a line on standard error and a failure value, since the caller stands behind a C interface.
plugin::PluginInstance* InstanceOf(LV2_Handle handle) { return static_cast<plugin::PluginInstance*>(handle); }

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  std::string error;
  plugin::PluginInstance* instance = nullptr;
  try {
    // If Create throws, the assignment never happens and the pointer stays null, so a null result
    // and an exception meet in the one check below.
    instance = plugin::PluginInstance::Create(rate, features, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (instance == nullptr) std::fprintf(stderr, "%s: %s\n", plugin::kPluginUri, error.c_str());
  return instance;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) { InstanceOf(handle)->ConnectPort(port, data); }
void Activate(LV2_Handle handle) { InstanceOf(handle)->Activate(); }
void Run(LV2_Handle handle, uint32_t frames) { InstanceOf(handle)->Run(frames); }
void Deactivate(LV2_Handle handle) { InstanceOf(handle)->Deactivate(); }
void Cleanup(LV2_Handle handle) { delete InstanceOf(handle); }

// A state call's error reaches the host as a status, never as an exception.
template <typename Call>
LV2_State_Status Reported(Call call) {
  try {
    return call();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", plugin::kPluginUri, e.what());
    return LV2_STATE_ERR_UNKNOWN;
  }
}

LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
  return Reported([&] { return InstanceOf(handle)->Save(store, state); });
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const*) {
  return Reported([&] { return InstanceOf(handle)->Restore(retrieve, state); });
}

const LV2_State_Interface kStateInterface = {Save, Restore};

const plugin::ProgramDescriptor* GetProgram(void* handle, uint32_t index) {
  try {
    return InstanceOf(handle)->GetProgram(index);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", plugin::kPluginUri, e.what());
    return nullptr;
  }
}
void SelectProgram(void* handle, uint32_t bank, uint32_t program) { InstanceOf(handle)->SelectProgram(bank, program); }

const plugin::ProgramsInterface kProgramsInterface = {GetProgram, SelectProgram};

const void* ExtensionData(const char* uri) {
  // Wrapping the argument in a std::string makes the comparisons go by characters rather than by
  // pointer; it must not be null.
  const std::string asked(uri);
  if (asked == LV2_STATE__interface) return &kStateInterface;
  if (asked == plugin::kProgramsInterfaceUri) return &kProgramsInterface;
  return nullptr;
}

// The initializer is positional, so the entries must keep the field order of LV2_Descriptor.
const LV2_Descriptor kDescriptor = {plugin::kPluginUri, Instantiate, ConnectPort, Activate, Run,
                                    Deactivate,         Cleanup,     ExtensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  // Hosts count up from 0 until they get null, so the null for index 1 ends the list.
  return index == 0 ? &kDescriptor : nullptr;
}
