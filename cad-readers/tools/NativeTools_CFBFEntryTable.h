#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "CFB_CompoundFileParser.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/Base/Base_UTF16StringHash.h"

namespace ferrox::internal {

// The streams of a compound file by name, over a parser whose bytes outlive
// the table. A stream directly under the root is named by its own name; one
// inside a storage by the top-level storage's name, "/", and its own name,
// whatever storages lie between. When two streams get one name, the first
// one the directory walk meets is kept.
class NativeTools_CFBFEntryTable {
public:
  // Walks the directory from the root entry's child. CFB errors pass.
  explicit NativeTools_CFBFEntryTable(const CFB::CompoundFileParser& parser);

  bool DoesExist(const std::string& name) const;
  // A copy of the stream's bytes, exactly its recorded size; empty for a
  // name that is not there. A size the file cannot hold or a broken chain:
  // CFB::FileCorrupted, before anything is allocated.
  std::vector<std::uint8_t> GetEntry(const std::string& name) const;
  // Every name, in the table's own order.
  std::vector<std::string> GetEntryNames() const;

private:
  const CFB::CompoundFileParser& myParser;
  std::unordered_map<Base_UTF16String, const CFB::COMPOUND_FILE_ENTRY*, Base_UTF16StringHash> myEntries;
};

}  // namespace ferrox::internal
