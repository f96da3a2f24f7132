// The grain properties in ensemble files: after the map of the granular player, alone for the
// granular delay; a damaged part refuses the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audiofiles/SampleMapTestSupport.h"
#include "base/MessageError.h"
#include "structure/GrainProps.h"
#include "structure/TSModul.h"
#include "structure/files/StructureFilesTestSupport.h"

namespace {

using namespace audiofiles_test;

// Checks that grain properties survive a write and a read of an ensemble, and that damaged ones
// are refused. Part gives the byte image the test searches for in the written file, compares after
// reading, and uses to place the damage.
class GrainPropsRecords : public SampleMaps {};

// The order of the eight values must match the written record, because the search compares raw
// bytes: 32 in all, with maxGrains at offset 8.
std::string Part(const TGrainProps& g) {
  const int32_t v[8] = {g.attackSharpness, g.decaySharpness, g.maxGrains, g.gainCorrection,
                        g.pitchJitterStatic, g.lengthRelDistance, g.relativeJitter, g.positionJitterRel};
  return std::string(reinterpret_cast<const char*>(v), sizeof v);
}

TEST_F(GrainPropsRecords, BothGranularTypesKeepTheirGrainProperties) {
  commands_test::EnsembleFixture one;
  TSModul* cloud = one.Add(one.Root(), 225);
  TSModul* delay = one.Add(one.Root(), 344);
  ASSERT_TRUE(cloud != nullptr && delay != nullptr);
  // Changed values make each module's byte image differ from the other's, so a mix-up of the two
  // would show.
  cloud->mpGrainProps->maxGrains = 9;
  cloud->mpGrainProps->positionJitterRel = 1;
  delay->mpGrainProps->decaySharpness = -7;
  delay->mpGrainProps->lengthRelDistance = 1;
  const auto bytes = files_test::WriteEnsemble(one.ensemble.get());
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(Part(*cloud->mpGrainProps));
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(text.find(Part(*delay->mpGrainProps)), std::string::npos);

  commands_test::EnsembleFixture two;
  files_test::ReadEnsemble(two.ensemble.get(), bytes);
  ASSERT_EQ(two.Root()->mNumChildren, 2);
  EXPECT_EQ(Part(*two.Root()->mppChild[0]->mpGrainProps), Part(*cloud->mpGrainProps));
  EXPECT_EQ(Part(*two.Root()->mppChild[1]->mpGrainProps), Part(*delay->mpGrainProps));

  // A maximum beyond the grain slots is a damaged part: the file is refused.
  auto damaged = bytes;
  const int32_t tooMany = 500;
  // Offset 8 skips attackSharpness and decaySharpness, four bytes each, so only maxGrains changes.
  std::memcpy(damaged.data() + at + 8, &tooMany, 4);
  commands_test::EnsembleFixture three;
  try {
    files_test::ReadEnsemble(three.ensemble.get(), damaged);
    // Reached only when the damaged file is read without an exception.
    ADD_FAILURE() << "read";
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), 20003u);
  }
}

}  // namespace
