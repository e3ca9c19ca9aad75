// Bytes as a compound file: the parser, the directory walk that fills the
// entry table, then every stream copied out. Damage must end in the
// parser's errors, never in a crash, a hang or an allocation the bytes
// cannot back.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "tools/CFB_CompoundFileParser.h"
#include "tools/NativeTools_CFBFEntryTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrox::internal;
  try {
    CFB::CompoundFileParser parser(data, size);
    NativeTools_CFBFEntryTable table(parser);
    for (const std::string& name : table.GetEntryNames()) {
      try {
        const auto bytes = table.GetEntry(name);
        if (bytes.size() > size) {
          __builtin_trap();  // a stream is never larger than its file
        }
      } catch (const CFB::CFBException&) {
      } catch (const std::invalid_argument&) {
      }
    }
  } catch (const CFB::CFBException&) {
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
