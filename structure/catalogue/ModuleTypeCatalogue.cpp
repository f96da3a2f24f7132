// Type-id queries of the catalogue and the mapping of old (class, code) module codes.
#include "structure/catalogue/ModuleTypeCatalogue.h"

#include <array>
#include <cstddef>

namespace {

// Both ends are inclusive, so InRange(60, 50, 60) holds and InRange(61, 50, 60) does not.
constexpr bool InRange(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }

// Type ids of the old class-0 module codes 0..251; 0 = no type.
constexpr std::array<int16_t, 252> kOldClass0Types = {
    110, 110, 110, 110, 110, 110, 110, 112, 112, 111,  //   0..9
    111, 111, 111, 111, 111, 171, 172, 176, 180, 188,  //  10..19
    189, 190, 191, 170, 204, 205, 242, 243, 244, 245,  //  20..29
    196, 198, 262, 263, 270, 264, 265, 266, 272, 273,  //  30..39
    301, 156, 304, 308, 315, 317, 319, 306, 156, 184,  //  40..49
    375, 405, 406, 340, 372, 376, 366, 362, 363, 364,  //  50..59
    365, 360, 367, 368, 369, 407, 370, 371, 402, 442,  //  60..69
    443, 444, 445, 417, 118, 118, 162, 162, 158, 340,  //  70..79
    440, 441, 501, 501, 200, 501, 156, 156, 170, 173,  //  80..89
    175, 177, 179, 181, 187, 267, 202, 274, 159, 447,  //  90..99
    110, 110, 111, 117, 197, 199, 201, 203, 449, 374,  // 100..109
    178, 310, 448, 500, 501, 113, 114, 113, 114, 123,  // 110..119
    340, 117, 119, 120, 320, 321, 193, 194, 195, 0,    // 120..129
    220, 221, 269, 373, 404, 222, 227, 307, 134, 419,  // 130..139
    183, 182, 192, 174, 309, 185, 300, 345, 163, 163,  // 140..149
    414, 34,  27,  27,  31,  30,  82,  85,  80,  81,   // 150..159
    156, 156, 156, 157, 241, 26,  342, 452, 453, 343,  // 160..169
    226, 303, 305, 223, 224, 314, 316, 318, 415, 400,  // 170..179
    401, 86,  83,  277, 278, 279, 408, 409, 410, 411,  // 180..189
    260, 268, 271, 446, 261, 0,   110, 246, 420, 28,   // 190..199
    412, 450, 130, 127, 121, 125, 0,   206, 462, 186,  // 200..209
    312, 161, 451, 520, 520, 421, 208, 225, 207, 313,  // 210..219
    311, 0,   154, 341, 32,  0,   35,  0,   451, 450,  // 220..229
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 230..239
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 240..249
    0,   84,                                           // 250..251
};

// Type ids of the old class-1 module codes 0..36; 0 = no type.
constexpr std::array<int16_t, 37> kOldClass1Types = {
    100, 20,  52,  53,  55,  56,  52,  50,  54,  59,  //  0..9
    51,  58,  57,  60,  0,   0,   0,   22,  63,  62,  // 10..19
    62,  240, 0,   0,   463, 0,   61,  64,  455, 25,  // 20..29
    456, 458, 0,   0,   459, 460, 457,                // 30..36
};

}  // namespace

// Tests the id alone and never looks up a descriptor, so an undefined or negative id simply
// answers false. The three queries below overlap but differ in a few ids, so a new type has to be
// considered for each list separately.
bool IsValueSourceType(int32_t typeId) {
  switch (typeId) {
    case 20: case 22: case 23: case 25: case 33: case 62: case 63: case 64: case 100: case 240:
    case 463:
      return true;
    default:
      // Type 61 falls between this range and the listed 62, so it is not a value source, although
      // the other two queries accept it.
      return InRange(typeId, 50, 60) || InRange(typeId, 455, 460);
  }
}

bool HasStoredValueType(int32_t typeId) {
  switch (typeId) {
    case 12: case 20: case 22: case 23: case 24: case 25: case 454: case 456: case 457: case 459:
    case 460: case 461: case 463: case 464: case 523:
      return true;
    default:
      // This range runs to 62, and the ids 455 and 458 stay out: the cases above name only 456,
      // 457, 459 and 460 of that group.
      return InRange(typeId, 50, 62);
  }
}

bool HasNoTypeRecordType(int32_t typeId) {
  switch (typeId) {
    case 20: case 22: case 24: case 25: case 100: case 240: case 463: case 523:
      return true;
    default:
      // Wider than the ranges above: 61, 63 and 64 are covered here. Types 23 and 33 are value
      // sources but are absent from this list, so they do have a type-specific part.
      return InRange(typeId, 50, 64) || InRange(typeId, 455, 460);
  }
}

// The class picks the rule: a fixed id, a choice by code, or a table lookup. Several codes can
// share one type (class 0 codes 0 to 6 all give 110), so the mapping cannot be reversed.
int32_t MapOldModuleCode(int32_t moduleClass, int32_t code, uint32_t* flagWord) {
  switch (moduleClass) {
    // For these classes the class number is itself the type id, and the code is ignored.
    case 4: case 5: case 6: case 9: case 11: case 12:
      return moduleClass;
    case 10:
      return 522;
    case 7:
      return code == 14 ? 523 : 24;
    case 1:
      // Codes come from files: anything outside the table has no type.
      if (code < 0 || code >= static_cast<int32_t>(kOldClass1Types.size())) return 0;
      // Codes 2 and 6 both map to type 52; the flag bit is what still tells them apart. It is ORed
      // in, so the caller's other bits survive, and no other code clears it.
      if (code == 2 && flagWord != nullptr) *flagWord |= kOldCodeFlagBit;
      return kOldClass1Types[static_cast<std::size_t>(code)];
    case 0:
      // The test for negative codes must come before the casts to an unsigned index. Code 251 is
      // the last valid one and gives 84; 252 gives 0.
      if (code < 0 || code >= static_cast<int32_t>(kOldClass0Types.size())) return 0;
      return kOldClass0Types[static_cast<std::size_t>(code)];
    default:
      // An unknown class gives the same 0 as a gap in a table, such as class 0 code 129.
      return 0;
  }
}
