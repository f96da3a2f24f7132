// Loading the program's pictures from its resources.
#include "structure/ui-records/IBmp.h"

#include "platform/PictureStream.h"
#include "platform/Resource.h"

// Finds a program picture by its number and decodes it as TGA, the number alone choosing the type:
// 7599 is sought as PICTURE, 7600 as TGAX.
std::string_view IBmp::ResourceTypeFor(int32_t id) { return id < 7600 ? "PICTURE" : "TGAX"; }

bool IBmp::LoadResource(int32_t id) {
  const auto bytes = platform::findResource(platform::instanceModule(), ResourceTypeFor(id), static_cast<uint32_t>(id));
  if (!bytes) return false;
  VM::WKA::BytePictureStream stream(*bytes);
  return readTGA(stream, false);
}
