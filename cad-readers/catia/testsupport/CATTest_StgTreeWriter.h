#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrox::internal::test {

// Writes CATIA V5 storage containers ("V5_CFV2" or "V5_CFV3") as the CAD
// system lays them out: a 512-byte head, the objects' data in chunks that lie
// out of file order, and the directory as the file's last bytes. Entries can
// be bent for bad-input tests (kind, identifier, root marker, extra or
// missing children).
class CATTest_StgTreeWriter
{
public:
    struct Entry
    {
        std::string name;
        std::uint16_t kind = 1;          // 1 storage, 2 stream
        std::uint32_t identifier = 0;
        std::uint32_t rootMarker = 1;    // 0 on the root
        std::vector<unsigned char> data; // a stream's bytes
        std::vector<std::uint32_t> childIds;
        int chunkCount = 1;
    };

    // Entry 0 is the root storage.
    explicit CATTest_StgTreeWriter(std::string rootName = "Root");

    // Adds an object under a storage; returns the new entry's index.
    std::size_t AddStorage(std::size_t parent, std::string name);
    std::size_t AddStream(std::size_t parent, std::string name, std::vector<unsigned char> data, int chunkCount = 1);
    std::size_t AddStream(std::size_t parent, std::string name, std::string_view text, int chunkCount = 1);

    Entry& At(std::size_t index) { return myEntries[index]; }
    std::size_t Count() const { return myEntries.size(); }
    // Appends an entry without a parent (bad-input tests link it by hand).
    std::size_t AddLoose(Entry entry);

    int version = 2;
    std::uint32_t field56 = 2;

    std::vector<unsigned char> Write() const;

private:
    std::vector<Entry> myEntries;
};

} // namespace ferrox::internal::test
