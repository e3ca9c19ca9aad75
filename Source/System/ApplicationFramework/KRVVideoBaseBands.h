#pragma once

// Splits a kernel's rows into bands converted side by side. Every band
// writes its own output rows and reads only bytes no other band of the same
// call writes, so the result does not depend on the split. Small images, calls made while another call uses the
// workers, and processes without the workers run in the calling thread.

#include <algorithm>
#include <cstddef>

namespace KRV::ColourBands {

// Pixels per band below which a further band does not pay for its hand-over.
constexpr size_t kPixelsPerBand = 16 * 1024;
// Pixels a thread must have to convert for handing it a share to pay off.
// Workers watch for the next frame for a short while after each one (see
// KRVVideoBaseBands.cpp), so in a stream of frames a share costs no wake-up;
// measured at 640x480 on four cores, frames split from this size on match
// OpenCV's conversions on four threads. Frames below twice this are
// converted by the calling thread alone.
constexpr size_t kPixelsPerThread = 128 * 1024;
constexpr size_t kMaxBands = 16;  // threads, the caller's included
// Bands per thread: threads that finish early take further bands, so a
// thread the system holds back delays the frame less.
constexpr size_t kBandsPerThread = 4;

// Band `band` of `bands` on the callback; the pointer form keeps the worker
// interface free of templates.
using BandFunction = void (*)(const void* context, size_t band);

// Runs task(context, band) for every band in [0, bands), on the calling
// thread and as many workers as the bands are worth (one thread per
// kBandsPerThread bands), and returns when all are done. Runs them in the
// calling thread when the workers are busy or cannot be started.
void runBands(size_t bands, BandFunction task, const void* context);

// The most threads a banded call runs on, the caller's included: one per
// processor this process may run on, at most kMaxBands. Starts the workers.
size_t threadBudget();

// How many bands `count` items of `pixelsPerItem` pixels are worth: one
// when they are too few to share, else kBandsPerThread per thread they keep busy.
size_t bandCount(int count, size_t pixelsPerItem);

// Start of band `band` of `bands` over [0, count); band b covers [edge(b), edge(b + 1)).
inline int bandEdge(int count, size_t bands, size_t band) {
  return static_cast<int>(static_cast<size_t>(count) * band / bands);
}

// body(begin, end) for contiguous bands of [0, count): the bands bandCount
// gives, with the edges of bandEdge.
template <class Body>
void run(int count, size_t pixelsPerItem, const Body& body) {
  if (count <= 0) return;
  const size_t bands = bandCount(count, pixelsPerItem);
  if (bands <= 1) {
    body(0, count);
    return;
  }
  struct Context {
    const Body* body;
    int count;
    size_t bands;
  } context{&body, count, bands};
  runBands(
      bands,
      [](const void* c, size_t band) {
        const auto& ctx = *static_cast<const Context*>(c);
        (*ctx.body)(bandEdge(ctx.count, ctx.bands, band), bandEdge(ctx.count, ctx.bands, band + 1));
      },
      &context);
}

}  // namespace KRV::ColourBands
