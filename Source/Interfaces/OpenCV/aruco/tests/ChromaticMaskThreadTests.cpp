// Chromatic masks on several threads share only the process-wide timing of
// their cell maps; each thread's masks come out as they do alone.

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "RenderedGridBoard.h"
#include "aruco/chromaticmask.h"

namespace {

TEST(ChromaticMaskThreads, CellMapsOnSeveralThreads) {
  const ArucoTest::RenderedGridBoard printed;
  std::mt19937 rng(21);
  const ArucoTest::Pose pose = ArucoTest::randomPose(rng, 0.4, 25);
  aruco::Board board;
  board.rvec = pose.rvec();
  board.tvec = pose.tvec();

  auto makeMask = [&] {
    aruco::ChromaticMask mask;
    mask.setParams(5, 3, 1e-3, ArucoTest::camera(), printed.config, static_cast<float>(printed.markerSize));
    return mask;
  };
  // Capturing starts before the reference call, so its timing line is counted along with those of
  // the threads.
  testing::internal::CaptureStdout();
  aruco::ChromaticMask reference = makeMask();
  reference.computeCellMap(board);

  std::vector<aruco::ChromaticMask> masks;
  for (int t = 0; t < 3; ++t) masks.push_back(makeMask());
  std::vector<std::thread> threads;
  // The vector is complete before the first thread starts, so no push_back can move a mask that a
  // thread holds by reference. Each thread has a mask of its own.
  for (aruco::ChromaticMask& mask : masks)
    threads.emplace_back([&mask, &board] {
      for (int k = 0; k < 5; ++k) mask.computeCellMap(board);
    });
  for (std::thread& t : threads) t.join();
  const std::string output = testing::internal::GetCapturedStdout();

  size_t lines = 0;
  for (size_t at = output.find("Time cc detection="); at != std::string::npos;
       at = output.find("Time cc detection=", at + 1))
    ++lines;
  // One reference call and 3 threads of 5 calls make 1 + 3 · 5 = 16. A line split by another
  // thread's output would not be found, and the count would fall short.
  EXPECT_EQ(lines, 16u);
  for (const aruco::ChromaticMask& mask : masks) EXPECT_EQ(cv::norm(mask.cellMap, reference.cellMap, cv::NORM_INF), 0);
}

}  // namespace
