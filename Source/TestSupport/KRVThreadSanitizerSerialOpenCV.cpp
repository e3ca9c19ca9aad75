// Linked into the test programs of the thread-sanitizer build only.
//
// OpenCV's parallel loops run their bodies on the threads of an
// uninstrumented pool, so the sanitizer sees no order between a body's work
// and the caller's later use of the same memory. Every such access then ends
// in a report that the suppressions drop one by one, which costs far more
// than the loop. Serial loops keep the bodies on the calling thread, where
// the sanitizer sees all of it; the SDK's own threads are unaffected.

#include <opencv2/core/utility.hpp>

namespace {

const bool kSerialOpenCV = [] {
  cv::setNumThreads(1);
  return true;
}();

}  // namespace
