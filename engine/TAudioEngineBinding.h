// The engine's side of port binding: how the structure's binding code reads and writes memories.
#pragma once

#include "structure/PortBinding.h"

// Installs the engine's binding host (GUI thread, at start-up; idempotent).
void InstallEngineBindingHost();

// Who hears that an Audio Out channel came into use (flag 0) or was freed (flag 1): the audio
// bridge's owner, installed at start-up (null: nobody).
using AudioChannelHook = void (*)(TSModul* module, int32_t channel, int32_t flag);
void SetAudioChannelHook(AudioChannelHook hook);
