// Writes the kit's STEP fixtures into a folder (FerroxFixtureShapes.h lists
// them). Usage: ferroxFixtures <folder>
#include <iostream>

#include "FerroxFixtureShapes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ferroxFixtures <folder>\n";
    return 2;
  }
  return ferrox::test::WriteFixtures(argv[1]) ? 0 : 1;
}
