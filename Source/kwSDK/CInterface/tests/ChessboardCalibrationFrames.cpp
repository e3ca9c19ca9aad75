/* Renders the frames of the chessboard calibration scenario into a folder:
 * ChessboardCalibrationFrames <folder> [threads] (default 4). */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kwCChessboardScene.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> [threads]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !kwScene::writeFrames(folder, argc == 3 ? unsigned(std::atoi(argv[2])) : 4u)) {
    std::fprintf(stderr, "could not write the frames into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
