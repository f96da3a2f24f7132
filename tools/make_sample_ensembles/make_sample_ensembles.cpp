// Writes generated samples, a MIDI phrase and one ensemble per sample module type into a folder.
#include <cstdio>
#include <string>

#include "app/shell/Startup.h"
#include "structure/files/Backups.h"
#include "tools/make_sample_ensembles/SampleEnsembles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_ensembles FOLDER\n");
    return 2;
  }
  app::InstallProgramServices();
  GetBackupSettings().createBackups = 0;
  std::string error;
  if (!app::WriteSampleEnsembles(argv[1], error)) {
    std::fprintf(stderr, "make_sample_ensembles: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
