#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/iostreams/device/mapped_file.hpp>

#include "CFB_CompoundFileParser.h"
#include "NativeTools_CFBFEntryTable.h"
#include "NativeTools_CFBFReadingError.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// A compound file (OLE structured storage) mapped read-only: its header is
// checked and its directory walked once at opening; then it answers which
// streams exist and copies them out on request. Opening copies no byte of
// the file. Entry names are those of NativeTools_CFBFEntryTable.
class NativeTools_CFBFReader {
public:
  // Maps the file (the kit's file mapping errors pass) and opens it as below.
  static std::unique_ptr<NativeTools_CFBFReader> Create(const Base_UTF16String& path);
  // Takes over the mapping. A file that is no compound file or whose header
  // or directory is damaged: NativeTools_CFBFReadingError with the parser's
  // text ("Wrong file format", "File corrupted"). An empty mapping:
  // std::invalid_argument.
  static std::unique_ptr<NativeTools_CFBFReader> Create(boost::iostreams::mapped_file_source&& file);

  NativeTools_CFBFReader(const NativeTools_CFBFReader&) = delete;
  NativeTools_CFBFReader& operator=(const NativeTools_CFBFReader&) = delete;

  bool DoesExist(const std::string& name) const { return myTable->DoesExist(name); }
  // The stream's bytes, or empty for a name that is not there. A damaged
  // chain or a size the file cannot hold: CFB::FileCorrupted.
  std::vector<std::uint8_t> GetEntry(const std::string& name) const { return myTable->GetEntry(name); }
  std::vector<std::string> GetEntryNames() const { return myTable->GetEntryNames(); }

private:
  explicit NativeTools_CFBFReader(boost::iostreams::mapped_file_source&& file);

  boost::iostreams::mapped_file_source myFile;
  std::unique_ptr<CFB::CompoundFileParser> myParser;
  std::unique_ptr<NativeTools_CFBFEntryTable> myTable;
};

}  // namespace ferrox::internal
