// Delivery of a 640 x 480 RGBA camera frame to a delegate that takes raw
// buffers, against a plain C image listener that copies the same bytes with
// kwImageWrapper_CopyToBuffer.
#import <Foundation/Foundation.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "kwObjCBridge.h"
#include "kwObjCFrameEvents.h"
#include "kwSDK.h"

@interface RawFrameSink : NSObject {
 @public
  uint64_t bytes;
}
@end

@implementation RawFrameSink
- (void)onRawImageBuffer:(NSMutableData*)data
               withWidth:(uint32_t)width
               andHeight:(uint32_t)height
        andBytesPerPixel:(uint32_t)bytesPerPixel {
  (void)width;
  (void)height;
  (void)bytesPerPixel;
  bytes += [data length];
}
@end

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

kwImageWrapper* cameraFrame() {
  std::vector<unsigned char> pixels(kWidth * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<unsigned char>(i * 7);
  }
  kwImageWrapper* image = kwNew_ImageWrapper(KW_IMAGE_FORMAT_RGBA);
  kwImageWrapper_CopyFromBuffer(image, pixels.data(), kWidth, kHeight);
  return image;
}

void BM_RawImageDelivery(benchmark::State& state) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  RawFrameSink* sink = [[RawFrameSink alloc] init];
  Worker* bridge = new Worker(sink, nil);
  FrameEventHandler* handler = new FrameEventHandler(sink, nil, bridge);
  kwImageWrapper* image = cameraFrame();
  for (auto _ : state) {
    handleImage(image, handler);
  }
  benchmark::DoNotOptimize(sink->bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
  kwDelete_ImageWrapper(image);
  delete handler;
  delete bridge;
  [sink release];
  [pool release];
}
BENCHMARK(BM_RawImageDelivery);

struct PlainListener {
  std::vector<unsigned char> pixels;
  uint64_t bytes = 0;
};

void copyImage(kwImageWrapper* image, void* clientData) {
  PlainListener* listener = static_cast<PlainListener*>(clientData);
  const size_t n = static_cast<size_t>(kwImageWrapper_GetWidth(image)) * kwImageWrapper_GetHeight(image) *
                   kwImageWrapper_GetBytesPerPixel(image);
  if (listener->pixels.size() != n) {
    listener->pixels.resize(n);
  }
  if (kwImageWrapper_CopyToBuffer(image, listener->pixels.data(), static_cast<uint32_t>(n))) {
    listener->bytes += n;
  }
}

void BM_RawImageDelivery_Reference(benchmark::State& state) {
  PlainListener listener;
  kwImageWrapper* image = cameraFrame();
  for (auto _ : state) {
    copyImage(image, &listener);
  }
  benchmark::DoNotOptimize(listener.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
  kwDelete_ImageWrapper(image);
}
BENCHMARK(BM_RawImageDelivery_Reference);

}  // namespace
