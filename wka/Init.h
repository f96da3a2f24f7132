// Start and end of the application and window framework.
#pragma once

#include <cstdint>

namespace VM::WKA {

// The only version and build word the framework accepts.
constexpr std::uint32_t kLibraryVersion = 0x02010000;
constexpr std::uint32_t kLibraryBuild = 0x00060031;  // build 49, kind 6

// Checks the general library's version and then the framework's own: a wrong version, build
// number or kind ends the process through VM::QB::FatalError naming "wka\src\Init_WKA" and line
// 186, 189 or 192. Then starts the framework's stages in order; when one fails, everything is
// undone by Exit_WKA and the answer is false.
bool Init_WKA(std::uint32_t version, std::uint32_t build);
// The version check of Init_WKA alone, for the libraries built on the framework.
void CheckVersion(std::uint32_t version, std::uint32_t build);
// Ends the framework's stages in reverse order.
void Exit_WKA();

}  // namespace VM::WKA
