// Image handle copies at 1920x1080 RGBA: copy out, copy in (with the image's
// reallocation) and the grey-to-RGBA expansion, next to a plain memcpy of the
// same bytes and OpenCV's GRAY2RGBA conversion.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "DataBases/KRVImage.h"
#include "Handles/kwImageWrapper.h"

using namespace KRV;
using namespace KRV::kwSDK;

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
// 1920 x 1080 x 4 is 8,294,400 bytes, well inside 32 bits, so the product does not wrap.
constexpr uint32_t kBytes = kWidth * kHeight * 4;

void BM_ImageCopyToBuffer(benchmark::State& state) {
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(kWidth, kHeight);
  ImageRGBAWrapper<SharedPtrWrapping> handle(image);
  std::vector<unsigned char> buffer(kBytes);
  for (auto _ : state) {
    // The result goes through DoNotOptimize and the memory through ClobberMemory, so the compiler
    // cannot drop a copy whose output nobody reads.
    benchmark::DoNotOptimize(handle.copyToBuffer(buffer.data(), kBytes));
    benchmark::ClobberMemory();
  }
  // The iteration count is widened before multiplying: at 8,294,400 bytes a pass, 518 passes
  // already exceed 32 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ImageCopyToBuffer);

void BM_ImageCopyToBuffer_Reference(benchmark::State& state) {
  std::vector<unsigned char> source(kBytes), buffer(kBytes);
  for (auto _ : state) {
    std::memcpy(buffer.data(), source.data(), kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ImageCopyToBuffer_Reference);

void BM_ImageCopyFromBuffer(benchmark::State& state) {
  // The handle is the image's only owner, so it has to be the shared wrapping; a weak one would
  // find the image gone at once. The image starts without pixels, and each pass calls allocate
  // before copying, so that cost is part of the measured time.
  ImageRGBAWrapper<SharedPtrWrapping> handle(std::make_shared<ImageRGBA>());
  std::vector<unsigned char> buffer(kBytes, 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(handle.copyFromBuffer(buffer.data(), kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ImageCopyFromBuffer);

void BM_ImageGreyToRGBA(benchmark::State& state) {
  ImageRGBAWrapper<SharedPtrWrapping> handle(std::make_shared<ImageRGBA>());
  // One byte per pixel: 2,073,600 source bytes grow to 8,294,400 in the image.
  std::vector<unsigned char> grey(kWidth * kHeight, 9);
  for (auto _ : state) {
    benchmark::DoNotOptimize(handle.copyFromBufferWithFormat(grey.data(), kWidth, kHeight, 1));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ImageGreyToRGBA);

void BM_ImageGreyToRGBA_Reference(benchmark::State& state) {
  cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar(9));
  // The destination already has the right size and type, so cvtColor reuses its memory in every
  // pass. OpenCV fills alpha with 255, while the handle's expansion leaves it 0.
  cv::Mat rgba(kHeight, kWidth, CV_8UC4);
  for (auto _ : state) {
    cv::cvtColor(grey, rgba, cv::COLOR_GRAY2RGBA);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ImageGreyToRGBA_Reference);

}  // namespace
