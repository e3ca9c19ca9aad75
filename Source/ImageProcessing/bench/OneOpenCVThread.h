#pragma once

// Holds OpenCV to one thread while it lives and restores the thread count
// after, so that a benchmark pair compares one core with one core: the
// OpenCV reference, and our code where it splits its work over OpenCV's
// worker threads.

#include <opencv2/core/utility.hpp>

class OneOpenCVThread {
 public:
  OneOpenCVThread() : previous_(cv::getNumThreads()) { cv::setNumThreads(1); }
  ~OneOpenCVThread() { cv::setNumThreads(previous_); }
  OneOpenCVThread(const OneOpenCVThread&) = delete;
  OneOpenCVThread& operator=(const OneOpenCVThread&) = delete;

 private:
  int previous_;
};
