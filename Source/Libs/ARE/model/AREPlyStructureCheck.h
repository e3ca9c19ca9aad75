#pragma once

// A structural check of PLY files before Assimp reads them. Debian's Assimp
// 5.2 sizes its element and list arrays from the counts a file names, without
// comparing them with the data that follows (a list count of 10^11 in a tiny
// ASCII file asks for 25 GB), and its readers write past their arrays on
// files whose data ends early. The check walks the header and the data the
// way the format defines them and refuses a file whose counts do not fit.

#include <optional>
#include <string>
#include <string_view>

namespace ARE {

/// The reason to refuse the PLY file `file` (the whole file), or nothing.
/// Refused are: a header without "end_header", an unknown format or
/// property type, header lines the format does not define, malformed
/// element and property lines, an element or one element's property
/// declared twice, list counts that
/// are not integers or exceed the data left, more element instances than
/// the file has bytes, and data that ends before the last element does.
/// Values themselves are not judged: they are Assimp's to read.
std::optional<std::string> findPlyStructureProblem(std::string_view file);

}  // namespace ARE
