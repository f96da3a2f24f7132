// Test helpers of the structure files: a tree with macros, an instrument, growing groups and
// wires on several levels, byte buffers and a private folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "io/TInOut.h"
#include "qb/FileTypes.h"
#include "structure/commands/CommandTestSupport.h"
#include "structure/commands/PortBlocks.h"
#include "structure/files/StructureFiles.h"

namespace files_test {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(const MemoryFile& s) { return Bytes(s.data(), s.data() + s.usedSize()); }

inline Bytes WriteEnsemble(TEnsemble* e) {
  MemoryFile s;
  s.openOwned(3, 4096, 4096);
  WriteEnsembleStructure(e, s);
  return BytesOf(s);
}

inline void ReadEnsemble(TEnsemble* e, const Bytes& bytes) {
  Bytes copy = bytes;
  MemoryFile s;
  s.openBuffer(1, copy.data(), static_cast<unsigned>(copy.size()));
  ReadEnsembleStructure(e, s);
}

inline Bytes WriteSelectionBytes(TSModul* parent) {
  MemoryFile s;
  s.openOwned(3, 4096, 4096);
  if (!WriteSelection(parent, s)) return {};
  return BytesOf(s);
}

inline Bytes WriteModuleBytes(TSModul* m) {
  MemoryFile s;
  s.openOwned(3, 4096, 4096);
  WriteModuleStructure(m, s);
  return BytesOf(s);
}

// Reads an instrument or macro stream into parent (type 0: either).
inline TSModul* ReadModuleBytes(TSModul* parent, const Bytes& bytes, int32_t type = 0) {
  Bytes copy = bytes;
  MemoryFile s;
  s.openBuffer(1, copy.data(), static_cast<unsigned>(copy.size()));
  return ReadModuleStructure(parent, s, type, "Open Macro");
}

inline int32_t MaxId(TSModul* top) {
  int32_t id = -1;
  top->Walk([&id](TSModul* m) {
    id = std::max(id, m->mId);
    return true;
  });
  return id;
}

// The dump with every module id blanked (pasted and loaded modules get fresh ids).
inline std::string WithoutIds(const std::string& dump) { return std::regex_replace(dump, std::regex("#[0-9]+"), "#"); }

// The dump of the children only (a saved top's own outside wires are not in its file).
inline std::string DumpInside(TSModul* m) {
  std::string s;
  for (int32_t i = 0; i < m->mNumChildren; ++i) s += commands_test::Dump(m->mppChild[i]);
  return s;
}

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Root: A Invert, B Adder (3 inputs), M Macro (1 in, 1 out; In -> C Invert -> Out, and an empty
// macro N), X Invert, I Instrument (D Invert -> E Adder). Wires: A -> B.0, X -> B.1, M -> B.2,
// A -> M.0.
class FilesTest : public ::testing::Test, public commands_test::EnsembleFixture {
 public:
  static void SetUpTestSuite() { VM::QB::RegisterBuiltinFileTypes(); }
  void BuildTree() {
    A = Add(Root(), commands_test::kInvert);
    B = Add(Root(), commands_test::kAdder);
    M = Add(Root(), commands_test::kMacro);
    X = Add(Root(), commands_test::kInvert);
    I = Add(Root(), kTypeInstrument);
    ASSERT_TRUE(A && B && M && X && I);
    for (int guard = 0; B->mNumInPorts < 3 && guard < 3; ++guard)
      RunCommandDirect(PortBlockCreateCommand::ForNewGroup(B, 1));
    ASSERT_EQ(B->mNumInPorts, 3);
    InsertPortRange(M, 0, 1, 0, 1);
    In = Add(M, kTypeIn);
    C = Add(M, commands_test::kInvert);
    Out = Add(M, kTypeOut);
    N = Add(M, commands_test::kMacro);
    D = Add(I, commands_test::kInvert);
    E = Add(I, commands_test::kAdder);
    ASSERT_TRUE(In && C && Out && N && D && E);
    In->mTerminalIndex = 0;
    Out->mTerminalIndex = 0;
    Connect(A, 0, B, 0);
    Connect(X, 0, B, 1);
    Connect(M, 0, B, 2);
    Connect(A, 0, M, 0);
    Connect(In, 0, C, 0);
    Connect(C, 0, Out, 0);
    Connect(D, 0, E, 0);
    // Modules made with their minimum groups carry the first group's routine id on every group
    // (creation assigns no ids per group); a read module has them assigned by its definition.
    Root()->Walk([](TSModul* m) {
      RefreshModulePorts(m);
      return true;
    });
    History().clear();
  }
  static void Connect(TSModul* from, int32_t out, TSModul* to, int32_t in) {
    ASSERT_EQ(to->mppInPort[in]->Connect(from->mppOutPort[out]), 0)
        << from->mType << "." << out << " -> " << to->mType << "." << in;
  }
  // A private folder for the test's files.
  const std::string& Folder() {
    if (mFolder.empty()) {
      const char* base = std::getenv("QUORBEL_SETTINGS_DIR");
      std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/files_test_XXXXXX";
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back('\0');
      if (mkdtemp(buf.data()) != nullptr) mFolder = buf.data();
      if (mFolder.empty()) ADD_FAILURE() << "cannot make a temporary folder from " << tmpl;
    }
    return mFolder;
  }

  TSModul *A = nullptr, *B = nullptr, *M = nullptr, *X = nullptr, *I = nullptr;
  TSModul *In = nullptr, *C = nullptr, *Out = nullptr, *N = nullptr, *D = nullptr, *E = nullptr;

 private:
  std::string mFolder;
};

}  // namespace files_test
