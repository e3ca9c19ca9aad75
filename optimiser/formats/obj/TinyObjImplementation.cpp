// The OBJ parser's implementation, compiled here with our flags so that the
// sanitizers and the fuzzer see it.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
