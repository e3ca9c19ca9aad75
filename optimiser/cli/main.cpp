// tsnx, the model optimiser's command-line program.

#include "cli/Program.h"
#include "settings/Settings.h"

int main(int argc, char** argv) {
  // Every setting holds its default before any option is read.
  tsnx::initSettingsStore();
  return tsnx::runProgram(argc, argv);
}
