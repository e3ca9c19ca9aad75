#pragma once

// The memory of one least-squares problem: every array of doubles the problem
// needs is cut from a few large blocks, back to back, and nothing is freed one
// by one. A pool reset to the problem's total size serves it from one block;
// resetting to the same size reuses the blocks of the previous problem.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT PseudoContiguousMemoryPool {
 public:
  PseudoContiguousMemoryPool() = default;
  PseudoContiguousMemoryPool(const PseudoContiguousMemoryPool&) = delete;
  PseudoContiguousMemoryPool& operator=(const PseudoContiguousMemoryPool&) = delete;
  ~PseudoContiguousMemoryPool();

  /// Starts over at the first block. Keeps the blocks when the size is
  /// unchanged, otherwise frees them and allocates one block of the new size.
  void reset(uint64_t blockSize);
  /// n uninitialised doubles, valid until the next reset to another size or
  /// the pool's destruction. A request larger than the block size, or made
  /// before the first reset, gets a block of its own of n doubles: the pool
  /// never hands out memory beyond a block.
  double* requestMemory(uint64_t n);

  uint64_t getBlockCount() const { return blocks.size(); }
  uint64_t getBlockSize() const { return blockSize; }
  void setVerbose(bool value) { verbose = value; }

 private:
  struct Block {
    std::unique_ptr<double[]> memory;
    uint64_t size = 0;
  };
  std::vector<Block> blocks;
  uint64_t blockSize = 0;
  int32_t currentBlock = -1;
  uint64_t fill = 0;
  bool verbose = false;
};

}  // namespace KRV
