// The naive_dp executable: the entry stages run on the process's streams.
#include <unistd.h>

#include <iostream>

#include "naive_dp.h"

int main() {
  // The sign string can be millions of characters; unsynchronised streams
  // read it in blocks rather than a character at a time.
  std::ios::sync_with_stdio(false);
  return naive_dp::run(std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
