// Running the program's command line inside a test, with what it writes collected.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/Program.h"

namespace apptest {

struct Outcome {
  int status;
  std::string out, err;
};

inline Outcome Program(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = app::RunProgram(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace apptest
