// Builds the demo instrument through the structure API and saves it as an ensemble file.
#include <cstdio>
#include <memory>

#include "app/DemoEnsemble.h"
#include "app/Startup.h"
#include "qb/FileTypes.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_ensemble OUT.ens\n");
    return 2;
  }
  app::StartProgram();
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  app::BuildDemoEnsemble(*ensemble);
  return SaveToFile(ensemble->GetRootModule(), VM::QB::FileName(argv[1])) ? 0 : 1;
}
