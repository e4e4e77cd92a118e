// Entry point: "./Tarnwick filename".
#include <iostream>

#include "core/error.h"
#include "run/switches.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Use: ./Tarnwick filename\n";
    return 1;
  }
  (void)argv;
  (void)tarnwick::built_switches();
  return 0;
}
