// file_replacements: counts how often a file is replaced (a rename onto it) or written in place
// while it runs, from its folder's change notices, for display tests that check how often a
// program writes a file. It prints "watching" once the folder is watched; on SIGTERM or SIGINT
// it prints "replacements N" and exits 0 (1 when the folder cannot be watched).
//
//   file_replacements FILE
#include <signal.h>

#include <cstdio>

#include "platform/ReplacementCountTestSupport.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_replacements FILE\n");
    return 2;
  }
  // The signals that end the count are taken by sigwait, never by a handler.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  platform::testing::ReplacementCount replaced(argv[1], true);
  if (!replaced.watching()) {
    std::fprintf(stderr, "file_replacements: the folder of %s cannot be watched\n", argv[1]);
    return 1;
  }
  std::printf("watching\n");
  std::fflush(stdout);
  int signal = 0;
  sigwait(&ending, &signal);
  // Every notice of a rename or a write that has returned is queued: the count reads them all.
  std::printf("replacements %d\n", replaced.count());
  return 0;
}
