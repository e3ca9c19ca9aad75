#pragma once

// Debian's Assimp leaks some of its own allocations when an importer gives up
// on a malformed file (the STL importer, for one). Those leaks lie inside the
// library and are left as they are; leaks of the SDK's own code still count.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }
