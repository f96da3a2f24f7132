// Free-standing accessors kept with the structure model (the module's own are in TSModul.h).
#pragma once

// Does nothing; the structure commands use it as an empty hook.
void EmptyHook();
