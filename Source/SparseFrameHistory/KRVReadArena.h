#pragma once

// Storage for the many small shared objects a reader creates, the relation
// features of a stored history: one per link, read in one go and mostly
// dropped together. Taking each from the heap made reading and dropping a
// history spend much of its time in malloc and free; a ReadArena hands out
// their memory from large blocks instead, one after the other.
//
// Every block is the memory resource of the objects in it (their control
// blocks keep a pointer to it), so it lives as long as any of them: the
// objects may outlive the reader and the history through the callers'
// shared pointers. A block counts the objects given back to it and returns
// its storage to the heap once the arena has moved past it (or is
// destroyed) and its last object is gone. Memory of single objects is not
// reused, so a block held by one long-lived object keeps its whole storage;
// the blocks never hold more than what was read.
//
// Only the arena's owner allocates (one thread, while reading); objects may
// be given back from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT ReadArena {
 public:
  /// Blocks of `blockBytes` bytes (header included).
  explicit ReadArena(std::size_t blockBytes = kDefaultBlockBytes);
  ReadArena(const ReadArena&) = delete;
  ReadArena& operator=(const ReadArena&) = delete;
  /// Lets go of the current block; it is freed with its last object.
  ~ReadArena();

  /// The resource to allocate the next object from: the current block, or a
  /// new one once the current block has turned a request down for lack of
  /// room (that request went to the heap, and goes back there when freed;
  /// the block stays until it is).
  std::pmr::memory_resource& resource();

  static constexpr std::size_t kDefaultBlockBytes = 32 * 1024;

 private:
  class Block;
  Block* current_ = nullptr;
  std::size_t blockBytes_;
};

}  // namespace KRV
