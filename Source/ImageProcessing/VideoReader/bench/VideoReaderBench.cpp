// Decoding a 1080p H.264 video into RGBA frames against cv::VideoCapture::read
// followed by the BGR-to-RGBA conversion. The video is written once with
// OpenCV into the temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>

#include "VideoReader/KRVVideoReader.h"

using namespace KRV;

namespace {

// The video, removed again when the program ends.
struct BenchVideo {
  BenchVideo() : path((std::filesystem::temp_directory_path() / ("kw_bench_" + std::to_string(getpid()) + ".mp4")).string()) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('a', 'v', 'c', '1'), 30.0, cv::Size(1920, 1080));
    for (int i = 0; i < 30; ++i) {
      cv::Mat frame(1080, 1920, CV_8UC3);
      cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
      cv::GaussianBlur(frame, frame, cv::Size(9, 9), 3.0);
      writer.write(frame);
    }
  }
  ~BenchVideo() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  std::string path;
};

const std::string& videoFile() {
  static const BenchVideo video;
  return video.path;
}

void BM_VideoReaderReadImage(benchmark::State& state) {
  VideoReader reader("file:" + videoFile());
  for (auto _ : state) benchmark::DoNotOptimize(reader.readImage());
}

void BM_VideoReaderReadImage_Reference(benchmark::State& state) {
  cv::VideoCapture capture(videoFile(), cv::CAP_FFMPEG);
  cv::Mat bgr, rgba;
  for (auto _ : state) {
    if (!capture.read(bgr)) {
      capture.set(cv::CAP_PROP_POS_FRAMES, 0);
      capture.read(bgr);
    }
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    benchmark::DoNotOptimize(rgba.data);
  }
}

}  // namespace

BENCHMARK(BM_VideoReaderReadImage);
BENCHMARK(BM_VideoReaderReadImage_Reference);
