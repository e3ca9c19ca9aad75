#pragma once

#include <Standard.hxx>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ferrox {

// The memory manager a conversion program has OpenCASCADE use: oneTBB's
// scalable allocator (MMGT_OPT=2) instead of the C library's malloc
// (OpenCASCADE's default, MMGT_OPT=0). OpenCASCADE allocates its geometry,
// topology, collections and every handled object through its memory manager
// from many threads at once, and the scalable allocator's per-thread pools
// take that load better. Measured on a real two-part Inventor assembly,
// whose large part's repair and meshing are the critical path (medians of
// 15-20 runs): 153.8 ms instead of 158.5 ms on 8 cores, 154.7 instead of
// 158.4 on 15, 357 instead of 361 on one thread, for a higher peak (88.7
// instead of 83.0 MiB on 8 cores, 107 instead of 97 on 15, 68.7 instead of
// 64.8 on one thread); on a generated assembly of 500 small parts 1.72 s
// instead of 1.78 s on 15 cores, the peak unchanged (201 MiB). The output
// bytes are the same. MMGT_OPT=1 (OpenCASCADE's own pools) is much slower.
//
// OpenCASCADE reads MMGT_OPT once, when it first allocates, and TKernel
// allocates while its library initialises, before main() runs. A program
// therefore chooses from a function in its own .preinit_array, which the
// dynamic loader runs before the initialisers of every shared library:
//
//   [[gnu::used, gnu::section(".preinit_array")]] static void (*const
//       kChooseAllocator)(int, char**, char**) = &ferrox::Base_ChooseProgramAllocator;
//
// Setting the variable there is not enough: the C library is not
// initialised yet, and its initialiser, which runs next, points the
// environment at the block the process started with (the one the function
// is given), so a variable set before is gone when TKernel reads it. The
// function therefore has OpenCASCADE choose its memory manager at once: it
// sets the variable in a copy of that environment, calls Standard::Purge(),
// which makes the manager (reading MMGT_OPT and MMGT_CLEAR) and releases
// nothing, since the managers keep no cache, and puts the environment back.
// The program, and the programs it starts, see the environment it was
// given. TKernel is relocated at that point but not initialised; making the
// manager only reads the environment and creates the manager object.
//
// A caller that sets MMGT_OPT itself keeps its choice. Under the sanitizers
// the default stays: AddressSanitizer sees only the allocations made through
// malloc, so with the scalable allocator's pools it would no longer check
// OpenCASCADE's (and the kit's handled objects') memory, and
// ThreadSanitizer would not see the pools hand a block freed on one thread
// to another.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kBaseProgramSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kBaseProgramSanitized = true;
#else
inline constexpr bool kBaseProgramSanitized = false;
#endif
#else
inline constexpr bool kBaseProgramSanitized = false;
#endif

inline void Base_ChooseProgramAllocator(int, char**, char** environment) noexcept {
  if (kBaseProgramSanitized || environment == nullptr) return;
  for (char** entry = environment; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "MMGT_OPT=", 9) == 0) return;
  }
  char** const before = environ;
  environ = environment;
  if (::setenv("MMGT_OPT", "2", 0) == 0) Standard::Purge();
  environ = before;
}

}  // namespace ferrox
