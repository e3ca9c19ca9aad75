// The glTF parser's implementation, compiled here once with our flags (the
// sanitizers and the fuzzer see it) and with the options every user of
// "gltf/TinyGltf.h" relies on. It takes about a minute to compile, so it
// holds nothing else.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wclass-memaccess"
#endif

// tinygltf includes RapidJSON's headers without their folder; they are
// included here first, with it.
#define TINYGLTF_NO_INCLUDE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/rapidjson.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#define TINYGLTF_IMPLEMENTATION
#include "gltf/TinyGltf.h"

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
