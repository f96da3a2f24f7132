// Damaged structure data: hand-patched records, every truncation, and a short fuzz run over
// damaged copies of a valid file. Each must give a clear error and leave the structure as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "structure/files/ModuleRecord.h"
#include "structure/files/StructureFiles.h"
#include "structure/files/StructureFilesTestSupport.h"

namespace {

using namespace commands_test;
using namespace files_test;

constexpr const char* kNotValidMacro = "Not a valid Macro file !";
constexpr const char* kNotValidStructure = "Not a valid Structure file !";
constexpr const char* kNewer = "This file was saved with a newer version of Quorbel!\nPlease update your software!";

// Offsets in a macro file: 5 header bytes, then the record.
constexpr size_t kRecord = 5;
constexpr size_t kWord = kRecord + 16;
constexpr size_t kLength = kWord + 4;
constexpr size_t kOwn = kLength + 4;

void Put32(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
int32_t Get32(const Bytes& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class DamageTest : public FilesTest {
 public:
  // The error text of reading the bytes as a macro file into the root (empty when it worked).
  std::string ReadError(const Bytes& bytes) {
    try {
      ReadModuleBytes(Root(), bytes, kTypeMacro);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  std::string PasteError(const Bytes& bytes) {
    try {
      PasteStructure(Root(), bytes, 0);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Expects the error and an unchanged structure and history.
  void ExpectRefused(const Bytes& bytes, const std::string& text, bool paste = false) {
    const std::string before = Dump(Root());
    const int32_t steps = History().countSteps();
    EXPECT_EQ(paste ? PasteError(bytes) : ReadError(bytes), text);
    EXPECT_EQ(Dump(Root()), before);
    EXPECT_EQ(History().countSteps(), steps);
    EXPECT_EQ(History().getGroupDepth(), 0);
  }
};

TEST_F(DamageTest, PatchedFieldsAreRefused) {
  BuildTree();
  TSModul* empty = Add(Root(), kMacro);
  const Bytes good = WriteModuleBytes(empty);
  const size_t afterOwn = kOwn + static_cast<size_t>(Get32(good, kLength));
  ASSERT_EQ(good.size(), afterOwn + 13);
  History().clear();
  ASSERT_EQ(ReadError(good), "");
  History().undo();

  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    const char* error;
  };
  const Case cases[] = {
      {"newer version", kWord, 0x00115E00, kNewer},
      {"older version", kWord, 0x00115C00, kNotValidMacro},
      {"own part past the end", kLength, Get32(good, kLength) + 100, kNotValidMacro},
      {"huge own part", kLength, 0x7FFFFFFF, kNotValidMacro},
      {"negative own part", kLength, -1, kNotValidMacro},
      {"unknown type", kOwn, 9999, kNotValidMacro},
      {"type of another file kind", kOwn, kInvert, kNotValidMacro},
      {"negative id", kOwn + 4, -5, kNotValidMacro},
      {"name past the end", kOwn + 8, 0x7FFFFFF0, kNotValidMacro},
      {"41 inputs", afterOwn, 41, kNotValidMacro},
      {"negative outputs", afterOwn + 4, -1, kNotValidMacro},
      {"129 children", afterOwn + 8, 129, kNotValidMacro},
      {"negative children", afterOwn + 8, -1, kNotValidMacro},
      {"children that are not there", afterOwn + 8, 3, kNotValidMacro},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    Put32(bad, c.at, c.value);
    ExpectRefused(bad, c.error);
  }
  Bytes noEnd = good;
  noEnd.back() = 'x';
  ExpectRefused(noEnd, kNotValidMacro);
}

TEST_F(DamageTest, PortCountsMustBeWholeGroups) {
  BuildTree();
  // A selection of B (Adder, growing inputs) and X (Invert, fixed ports).
  for (TSModul* m : {B, X}) {
    Root()->DeselectAll();
    m->Select();
    const Bytes good = WriteSelectionBytes(Root());
    const size_t nIn = 8 + 16 + 4 + 4 + static_cast<size_t>(Get32(good, 8 + 20));
    ASSERT_EQ(Get32(good, nIn), m->mNumInPorts);
    const int32_t counts[] = {m->mNumInPorts + 1, 41, -1};
    for (int32_t n : counts) {
      SCOPED_TRACE(std::to_string(m->mType) + " with " + std::to_string(n) + " inputs");
      Bytes bad = good;
      Put32(bad, nIn, n);
      ExpectRefused(bad, kNotValidStructure, true);
    }
  }
  // An Adder's five inputs are whole groups and read back.
  while (B->mNumInPorts < 5) RunCommandDirect(PortBlockCreateCommand::ForNewGroup(B, 1));
  Root()->DeselectAll();
  B->Select();
  const Bytes five = WriteSelectionBytes(Root());
  ASSERT_EQ(PasteError(five), "");
  EXPECT_EQ(Root()->mppChild[Root()->mNumChildren - 1]->mNumInPorts, 5);
}

TEST_F(DamageTest, SelectionBlockCountsAreBounded) {
  BuildTree();
  A->Select();
  const Bytes good = WriteSelectionBytes(Root());
  for (int32_t n : {0, -1, 129, 2}) {
    SCOPED_TRACE(n);
    Bytes bad = good;
    Put32(bad, 4, n);
    ExpectRefused(bad, kNotValidStructure, true);
  }
  Bytes newer = good;
  Put32(newer, 0, 0x00116000);
  ExpectRefused(newer, kNewer, true);
}

// Nested macros: a record nested 32 deep reads, one level more is refused.
TEST_F(DamageTest, NestingDepthIsBounded) {
  BuildTree();
  TSModul* empty = Add(Root(), kMacro);
  const Bytes leaf = WriteModuleBytes(empty);
  History().clear();
  // The record without the file header, and its part before the child count.
  const Bytes record(leaf.begin() + kRecord, leaf.end());
  const size_t head = 16 + 4 + 4 + static_cast<size_t>(Get32(record, 20)) + 8;
  auto nest = [&](int levels) {
    Bytes r = record;
    for (int i = 0; i < levels; ++i) {
      Bytes outer(record.begin(), record.begin() + static_cast<long>(head));
      Bytes one(4);
      Put32(one, 0, 1);
      outer.insert(outer.end(), one.begin(), one.end());
      outer.insert(outer.end(), r.begin(), r.end());
      outer.push_back(']');
      r = outer;
    }
    Bytes file(leaf.begin(), leaf.begin() + kRecord);
    file.insert(file.end(), r.begin(), r.end());
    return file;
  };
  EXPECT_EQ(ReadError(nest(kMaxRecordDepth)), "");
  History().undo();
  ExpectRefused(nest(kMaxRecordDepth + 1), kNotValidMacro);
}

TEST_F(DamageTest, EveryTruncationIsRefused) {
  BuildTree();
  const Bytes good = WriteModuleBytes(M);
  History().clear();
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    ExpectRefused(Bytes(good.begin(), good.begin() + static_cast<long>(n)), kNotValidMacro);
  }
}

// Damaged copies of a valid ensemble file and of a selection: an error or a clean read, never a
// crash, and after an error the structure is as it was.
TEST_F(DamageTest, FuzzedFilesNeverCrash) {
  BuildTree();
  const Bytes ensembleFile = WriteEnsemble(ensemble.get());
  A->Select();
  B->Select();
  M->Select();
  const Bytes selection = WriteSelectionBytes(Root());
  std::mt19937 rng(12345);
  EnsembleFixture target;
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    const bool paste = round % 2 == 1;
    Bytes bytes = paste ? selection : ensembleFile;
    std::uniform_int_distribution<size_t> pos(0, bytes.size() - 1);
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      switch (rng() % 4) {
        case 0:
          bytes[pos(rng)] = static_cast<uint8_t>(rng());
          break;
        case 1:
          bytes.resize(pos(rng));
          break;
        case 2: {
          // A 32-bit field set to a large or negative value.
          if (bytes.size() < 4) break;
          const int32_t values[] = {-1, 41, 129, 0x7FFFFFFF, 1 << 20};
          Put32(bytes, pos(rng) % (bytes.size() - 3), values[rng() % 5]);
          break;
        }
        default:
          bytes[pos(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
      }
      if (bytes.empty()) break;
    }
    if (paste) {
      const std::string before = Dump(target.Root());
      try {
        PasteStructure(target.Root(), bytes, 0);
      } catch (const std::exception&) {
        ++refused;
        EXPECT_EQ(Dump(target.Root()), before);
      }
      // Keep the target from filling up.
      while (target.Root()->mNumChildren > 40) target.Root()->DeleteChild(target.Root()->mppChild[0], 0, 0);
    } else {
      const std::string before = Dump(target.Root());
      try {
        ReadEnsemble(target.ensemble.get(), bytes);
      } catch (const std::exception&) {
        ++refused;
        EXPECT_EQ(Dump(target.Root()), before);
      }
    }
  }
  EXPECT_GT(refused, 300);
}

}  // namespace
