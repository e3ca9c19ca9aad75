// Bytes split at NUL bytes into a stored path, a directory text and a
// referring document's name inside a scratch folder: the stored path is
// resolved as the conversion resolves it and tested for an assembly. Only
// reads the file system; must never crash or hang.
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "product/INVModelG_Helper.h"

using namespace ferrox;
using namespace ferrox::internal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const boost::filesystem::path scratch = [] {
    const boost::filesystem::path folder =
        boost::filesystem::temp_directory_path() / ("invStoredPathFuzzer-" + std::to_string(::getpid()));
    boost::filesystem::create_directories(folder / "parts" / "Sub");
    std::ofstream(folder / "parts" / "Block.ipt") << "x";
    std::ofstream(folder / "parts" / "Sub" / "pin.ipt") << "x";
    std::ofstream(folder / "washer.ipt") << "x";
    return folder;
  }();
  std::string texts[3];
  int at = 0;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0 && at < 2) {
      ++at;
    } else {
      texts[at] += static_cast<char>(data[k]);
    }
  }
  boost::intrusive_ptr<INVSchema_Node> node(new INVSchema_Node());
  node->Path = texts[0];
  try {
    const Base_UTF16String document((scratch / "doc").string() + texts[2]);
    INVModelG_Helper::GetCurrentPath(*node, document, Base_UTF16String(texts[1]));
  } catch (const std::exception&) {
    // Text conversion errors.
  }
  INVModelG_Helper::IsAssembly(*node);
  return 0;
}
