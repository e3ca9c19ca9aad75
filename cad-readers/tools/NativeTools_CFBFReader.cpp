/*
 * Opens a compound file by mapping it, parsing the mapped bytes and filling the entry table from
 * the parser; the parser's exceptions leave as the reader's own error type.
 */
#include "NativeTools_CFBFReader.h"

#include "kit/Base/Base_FileSystemHelper.h"

namespace ferrox::internal {

std::unique_ptr<NativeTools_CFBFReader> NativeTools_CFBFReader::Create(const Base_UTF16String& path) {
  return Create(Base_FileSystemHelper::MapFileForRead(path));
}

std::unique_ptr<NativeTools_CFBFReader> NativeTools_CFBFReader::Create(boost::iostreams::mapped_file_source&& file) {
  try {
    return std::unique_ptr<NativeTools_CFBFReader>(new NativeTools_CFBFReader(std::move(file)));
  } catch (const CFB::CFBException& error) {
    throw NativeTools_CFBFReadingError(Base_UTF16String(error.what()));
  }
}

NativeTools_CFBFReader::NativeTools_CFBFReader(boost::iostreams::mapped_file_source&& file) : myFile(std::move(file)) {
  const auto* data = myFile.is_open() ? reinterpret_cast<const unsigned char*>(myFile.data()) : nullptr;
  // An unopened mapping reaches the parser as null with size 0, which it refuses with
  // std::invalid_argument; Create does not translate that type.
  myParser = std::make_unique<CFB::CompoundFileParser>(data, myFile.is_open() ? myFile.size() : 0);
  myTable = std::make_unique<NativeTools_CFBFEntryTable>(*myParser);
}

}  // namespace ferrox::internal
