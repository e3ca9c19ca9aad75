#pragma once

#include <span>

#include <boost/iostreams/device/mapped_file.hpp>

namespace ferrox::internal {

// A read-only mapping of a file with the bytes the caller asked for. Copies
// share the mapping, which goes with the last copy; the bytes stay valid
// while a copy lives.
class CATRM_MappedFile
{
public:
    CATRM_MappedFile() = default;
    CATRM_MappedFile(boost::iostreams::mapped_file_source mapping, std::span<const unsigned char> bytes)
        : myMapping(std::move(mapping)), myBytes(bytes)
    {
    }

    std::span<const unsigned char> Bytes() const { return myBytes; }
    const boost::iostreams::mapped_file_source& Mapping() const { return myMapping; }

private:
    boost::iostreams::mapped_file_source myMapping;
    std::span<const unsigned char> myBytes;
};

} // namespace ferrox::internal
