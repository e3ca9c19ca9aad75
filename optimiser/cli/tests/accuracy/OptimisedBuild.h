#pragma once
// Whether the accuracy programs are built optimised (the release tree, which
// runs them at full size) or for the sanitizer trees (smaller runs).
namespace tsnx::testing {

#ifdef NDEBUG
inline constexpr bool kOptimisedBuild = true;
#else
inline constexpr bool kOptimisedBuild = false;
#endif

} // namespace tsnx::testing
