#pragma once
// tinygltf with this project's options: RapidJSON as the JSON parser and no
// image decoding or writing of its own (the import installs its image
// callback). Its Draco decoding is not compiled in: it follows the indices
// of the extension unchecked, so the import decodes Draco primitives itself
// (decodeDracoPrimitives).
#ifndef TINYGLTF_USE_RAPIDJSON
#define TINYGLTF_USE_RAPIDJSON
#endif
#ifndef TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE
#endif
#ifndef TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#endif
#include <tiny_gltf.h>
