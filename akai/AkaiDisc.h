// The disc library object: the one drive layer, its block reader and what was read from the
// medium in the current drive. Created with the first ensemble and deleted with an ensemble's
// teardown through the ensemble's hooks.
//
// Still open (later work): the library calls that list drives, partitions, volumes, programs and
// samples on top of this object.
#pragma once

#include <vector>

#include "akai/AkaiFormat.h"
#include "akai/AkaiLayout.h"
#include "akai/BlockReader.h"
#include "akai/RawDriveAccess.h"

namespace akai {

struct AkaiDisc {
  RawDriveAccess drive;
  BlockReader reader{drive};
  std::vector<DiscPartition> partitions;
  DiscSample currentSample;
  DiscProgram currentProgram;
};

// Creates the library object unless it exists.
void ALCreate();
// Deletes the library object (with its drive layer) and forgets it.
void ALDestroy();
// The library object; null before ALCreate and after ALDestroy.
AkaiDisc* ALLibrary();

// Installs the ensemble hooks that create and release the library; once per process, GUI
// thread, before ensembles are made.
void InstallDiscServices();

}  // namespace akai
