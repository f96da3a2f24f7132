// Builds the demo instrument through the structure API and saves it as an ensemble file. Runs
// without the settings store, so making the demo never touches the user's settings.
#include <cstdio>
#include <exception>
#include <memory>

#include "app/shell/Startup.h"
#include "qb/FileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/files/Backups.h"
#include "structure/files/StructureFiles.h"
#include "tools/make_demo_ensemble/DemoEnsemble.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_ensemble OUT.ens\n");
    return 2;
  }
  app::InstallProgramServices();
  // The kept file is replaced as a whole; no backup of it is left beside.
  GetBackupSettings().createBackups = 0;
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  try {
    app::BuildDemoEnsemble(*ensemble);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_ensemble: %s\n", e.what());
    return 1;
  }
  return SaveToFile(ensemble->GetRootModule(), VM::QB::FileName(argv[1])) ? 0 : 1;
}
