/*
 * Hands out arrays of doubles by advancing an offset through a list of blocks, so consecutive
 * requests lie back to back until one no longer fits. reset rewinds to the first block;
 * requestMemory then fills the current block and steps to the next kept block, or appends one,
 * giving up the tail it leaves behind.
 */
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"

#include "Base/KRVLog.h"

namespace KRV {

namespace {
const char* const kSource = "Source/System/Math/LMOptimization/KRVPseudoContiguousMemoryPool";
}

PseudoContiguousMemoryPool::~PseudoContiguousMemoryPool() = default;

void PseudoContiguousMemoryPool::reset(uint64_t newBlockSize) {
  if (newBlockSize != blockSize || blocks.empty()) {
    blocks.clear();
    blockSize = newBlockSize;
    blocks.push_back(Block{std::make_unique<double[]>(blockSize), blockSize});
  }
  currentBlock = 0;
  fill = 0;
}

double* PseudoContiguousMemoryPool::requestMemory(uint64_t n) {
  // The index is -1 until the first reset, so an earlier request falls through and -1 + 1 selects
  // block 0.
  if (currentBlock >= 0) {
    Block& current = blocks[std::size_t(currentBlock)];
    if (fill + n <= current.size) {
      double* p = current.memory.get() + fill;
      fill += n;
      return p;
    }
  }
  const std::size_t next = std::size_t(currentBlock + 1);
  if (next >= blocks.size()) {
    if (verbose) {
      Log::the().logMessage(
          "KRV::PseudoContiguousMemoryPool::requestMemory,  the pool doesn't have enough place. We need to allocate "
          "more memory. For optimal behavior (i.e. contiguous memory) the size of a pool should be make big enough "
          "so that this doesn't happen.\n",
          LOG_WARNING, kSource, 64);
      Log::the().logMessage(
          string_format("KRV::PseudoContiguousMemoryPool::requestMemory,  there are now %zu pools.\n",
                        blocks.size() + 1),
          LOG_WARNING, kSource, 67);
    }
    const uint64_t size = n > blockSize ? n : blockSize;
    // Growing the vector moves only the owning pointers, so arrays handed out earlier stay where
    // they are.
    blocks.push_back(Block{std::make_unique<double[]>(size), size});
  } else if (blocks[next].size < n) {
    // A kept block from before a reset that is too small for this request.
    blocks[next] = Block{std::make_unique<double[]>(n), n};
  }
  currentBlock = int32_t(next);
  fill = n;
  return blocks[next].memory.get();
}

}  // namespace KRV
