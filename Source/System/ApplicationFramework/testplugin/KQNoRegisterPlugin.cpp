// A plug-in with the right build hash but without registerAllTypes.
#include <string>

#ifndef KQ_TEST_HASH
#error "KQ_TEST_HASH must be defined"
#endif

extern "C" __attribute__((visibility("default"))) std::string getVersionHash() { return KQ_TEST_HASH; }
