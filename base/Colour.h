// Panel colours are 0xAARRGGBB in memory; records and settings keep them with red in the low
// byte. The same exchange of red and blue converts either way.
#pragma once

#include <cstdint>

constexpr uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16); }
