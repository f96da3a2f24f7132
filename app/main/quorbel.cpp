// The quorbel executable: passes the command line to the program, then shuts the program down
// (the settings store is flushed last).
#include <iostream>

#include "app/Program.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
  const int status = app::RunProgram(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  app::StopProgram();
  return status;
}
