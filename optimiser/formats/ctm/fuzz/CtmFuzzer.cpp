// OpenCTM bytes through the header check and the library's reading from
// memory into an asset. Texture files are not opened in fuzz builds.
#include "obj/fuzz/FuzzQuietLog.h"
#include "ctm/CtmFormat.h"

#include <cstdint>

// The OpenCTM library (1.0.3) leaks a small block of its MG1 decoder when a
// packed array fails to decode; that is the library's, not the reader's.
extern "C" const char* __lsan_default_suppressions() { return "leak:_ctmUncompressMesh_MG1\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::fuzz::quietLog();
    // The reader accepts headers announcing up to 2^30 values, which the
    // library allocates before reading; the fuzzer stays within its memory
    // limit by skipping inputs above 2^24 values.
    if (tsnx::ctmHeaderValueCount(data, size) > (std::uint64_t(1) << 24)) return 0;
    tsnx::Asset asset;
    tsnx::importCTM(data, size, "fuzz.ctm", asset);
    return 0;
}
