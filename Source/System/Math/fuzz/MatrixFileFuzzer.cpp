// Feeds arbitrary bytes as a matrix text file to the readers.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Math/KRVMatrixFileIO.h"
#include "TestSupport/KRVFuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const KRV::Testing::FuzzScratch scratch("kw_fuzz_matrix_");
  static const std::string path = scratch.file("matrix.txt");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // The readers report on standard output; keep the fuzzer's output readable.
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  DynamicMatrix m;
  MatrixFileIO::readMatrixFile(path, m);
  DynamicMatrix fixed;
  MatrixFileIO::readMatrixFile(path, fixed, 3, 4);
  std::vector<DynamicMatrix> list;
  MatrixFileIO::readVectorMatrixFile(path, list, 2, 2, 2);
  return 0;
}
