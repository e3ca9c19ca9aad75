// Bytes taken as a ZIP archive in memory: the entry list, then every entry by
// name. Damaged and hostile archives must end in NativeTools_ZIPReadingError,
// never in a crash, an out-of-bounds read or an allocation past the caps.
#include <cstddef>
#include <cstdint>

#include "tools/NativeTools_ZIPReader.h"
#include "tools/NativeTools_ZIPReadingError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ferrox::internal::NativeTools_ZIPReader;
  using ferrox::internal::NativeTools_ZIPReadingError;
  try {
    NativeTools_ZIPReader reader(data, size);
    std::vector<std::string> names;
    try {
      names = reader.EnumerateEntries();
    } catch (const NativeTools_ZIPReadingError&) {
    }
    for (const std::string& name : names) {
      if (!reader.DoesExist(name)) __builtin_trap();  // every listed name is found
      try {
        reader.GetEntry(name);
      } catch (const NativeTools_ZIPReadingError&) {
      }
    }
  } catch (const NativeTools_ZIPReadingError&) {
  }
  return 0;
}
