// Sampler modules of a running program hold sample maps: made with the module, read back with
// an ensemble, and sharing one copy of each file across the ensemble.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Startup.h"
#include "audiofiles/AudioFileBuf.h"
#include "audiofiles/AudioFileMap.h"
#include "audiofiles/AudioFileMapEntry.h"
#include "io/TInOut.h"
#include "structure/TEnsemble.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFiles.h"

namespace {

namespace fs = std::filesystem;

// A mono 16-bit WAV file of `frames` silent frames at 44100 Hz.
void WriteSilentWav(const std::string& path, uint32_t frames) {
  // Writes the value's bytes in host order, which matches WAV's little-endian fields only on a
  // little-endian machine.
  auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, so 1000 frames give 2036.
  u32(f, 36 + frames * 2);
  f.write("WAVEfmt ", 8);
  u32(f, 16);
  u16(f, 1);
  u16(f, 1);
  u32(f, 44100);
  // Bytes per second: 44100 frames of 2 bytes each.
  u32(f, 88200);
  u16(f, 2);
  u16(f, 16);
  f.write("data", 4);
  u32(f, frames * 2);
  f.write(std::string(frames * 2, '\0').data(), frames * 2);
}

TEST(ProgramSampleMaps, SamplersOwnMapsAndShareFilesAcrossTheEnsemble) {
  app::StartProgram();
  // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
  // names the new folder.
  std::string pattern = (fs::temp_directory_path() / "progsamplesXXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string wav = pattern + "/piano.wav";
  WriteSilentWav(wav, 1000);

  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  TSModul* root = ensemble->GetRootModule();
  TSModul* sampler = TSModul::CreateByType(root, 220, 1);
  TSModul* resynth = TSModul::CreateByType(root, 223, 1);
  ASSERT_TRUE(root->InsertChildModule(sampler));
  ASSERT_TRUE(root->InsertChildModule(resynth));
  ASSERT_NE(sampler->mpSampleMap, nullptr);
  ASSERT_NE(resynth->mpSampleMap, nullptr);
  // The two module types differ here: only the map of type 223 asks for analysis.
  EXPECT_FALSE(sampler->mpSampleMap->IsAnalysisWanted());
  EXPECT_TRUE(resynth->mpSampleMap->IsAnalysisWanted());

  VM::QB::FileName name(wav);
  TAudioFileMapEntry* a = sampler->mpSampleMap->AddAudioFile(name);
  TAudioFileMapEntry* b = resynth->mpSampleMap->AddAudioFile(name);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Two maps added the same file, yet both entries point to one buffer and the ensemble lists it
  // once.
  EXPECT_EQ(a->GetBuffer(), b->GetBuffer());
  EXPECT_EQ(ensemble->GetSampleDataList().size(), 1u);
  EXPECT_EQ(sampler->mpSampleMap->GetZoneEntry(60, 100), a);
  // The sampler, which wants no analysis, added the file first, so this covers a shared buffer
  // that a later map needs analysed.
  EXPECT_TRUE(b->GetBuffer()->HasAnalysis());

  // A sampler read back from an ensemble file gets a map of its own.
  MemoryFile file;
  file.openOwned(3, 4096, 4096);
  WriteEnsembleStructure(ensemble.get(), file);
  std::vector<uint8_t> bytes(file.data(), file.data() + file.usedSize());
  auto loaded = std::make_unique<TEnsemble>(nullptr);
  MemoryFile in;
  in.openBuffer(1, bytes.data(), static_cast<unsigned>(bytes.size()));
  ReadEnsembleStructure(loaded.get(), in);
  // Stops the test before the child array is indexed; the sampler was inserted first, so it is
  // expected at index 0.
  ASSERT_EQ(loaded->GetRootModule()->mNumChildren, 2);
  TSModul* read = loaded->GetRootModule()->mppChild[0];
  ASSERT_NE(read->mpSampleMap, nullptr);
  EXPECT_EQ(read->mpSampleMap->GetOwner(), read);

  // Both ensembles go before the folder holding the file their maps refer to.
  ensemble.reset();
  loaded.reset();
  fs::remove_all(pattern);
}

}  // namespace
