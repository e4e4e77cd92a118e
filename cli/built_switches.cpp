// Compiled with the TARNWICK_* definitions of the build; nothing else sees them.
#include "parameters/switches.h"

namespace tarnwick {

switches built_switches() {
  switches s;
  s.verbose = TARNWICK_VERBOSE;
  s.printdemography = TARNWICK_PRINTDEMOGRAPHY;
  s.printallstats = TARNWICK_PRINTALLSTATS;
  s.printpwFST = TARNWICK_PRINTPWFST;
  s.printgenotypes = TARNWICK_PRINTGENOTYPES;
  return s;
}

}  // namespace tarnwick
