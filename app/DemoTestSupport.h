// The kept demo ensemble (resources/demo.ens, what the demo tool makes), loaded for a test.
#pragma once

#include <gtest/gtest.h>

#include "qb/FileName.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

namespace app {

inline void LoadKeptDemo(TEnsemble& ensemble) {
  ASSERT_TRUE(LoadEnsembleFile(&ensemble, VM::QB::FileName(QUORBEL_SOURCE_DIR "/resources/demo.ens")))
      << "resources/demo.ens cannot be read";
}

}  // namespace app
