#pragma once
// The text naming the program and version that wrote a file: glTF documents
// carry it as their generator, OBJ and PLY files as a header comment and
// binary STL files as their 80-byte header.
#include <string>

namespace tsnx {

// "Created by Tessoran v<version> | <web address>", built anew on each call.
std::string getGeneratorLabel();

} // namespace tsnx
