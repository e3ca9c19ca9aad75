/*
 * Collects storages and streams in one flat list and turns them into the bytes of a storage
 * container. The tree exists just as identifiers: a parent lists those of its children, and they
 * are looked up when the container is written. Writing puts the head first, then the data in
 * chunks whose places are noted, then the directory that refers to those places, and fills in the
 * directory's position last.
 */
#include "testsupport/CATTest_StgTreeWriter.h"

#include <algorithm>

#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal::test {

namespace {

constexpr std::size_t theHeadSize = 512;
// The part of a version 3 directory that fits into the head after its first 64 bytes: 512 - 64 =
// 448.
constexpr std::size_t theDirectoryHead = 448;

// Where a chunk went: its offset from the start of the file and its size, noted as the bytes are
// appended and later copied into the directory.
struct Placed
{
    std::uint32_t offset;
    std::uint32_t size;
};

} // namespace

CATTest_StgTreeWriter::CATTest_StgTreeWriter(std::string rootName)
{
    Entry root;
    root.name = std::move(rootName);
    root.identifier = 1;
    root.rootMarker = 0;
    myEntries.push_back(std::move(root));
}

// Stores the entry as it is, without giving it an identifier. Appending may move the list, so a
// reference from At must not be used after another entry is added.
std::size_t CATTest_StgTreeWriter::AddLoose(Entry entry)
{
    myEntries.push_back(std::move(entry));
    return myEntries.size() - 1;
}

std::size_t CATTest_StgTreeWriter::AddStorage(std::size_t parent, std::string name)
{
    Entry entry;
    entry.name = std::move(name);
    // The identifier is the entry's index plus 1, which continues from the root with index 0 and
    // identifier 1.
    entry.identifier = static_cast<std::uint32_t>(myEntries.size() + 1);
    myEntries[parent].childIds.push_back(entry.identifier);
    return AddLoose(std::move(entry));
}

std::size_t CATTest_StgTreeWriter::AddStream(std::size_t parent, std::string name, std::vector<unsigned char> data,
                                            int chunkCount)
{
    Entry entry;
    entry.name = std::move(name);
    entry.kind = 2;
    entry.identifier = static_cast<std::uint32_t>(myEntries.size() + 1);
    entry.data = std::move(data);
    entry.chunkCount = chunkCount;
    myEntries[parent].childIds.push_back(entry.identifier);
    return AddLoose(std::move(entry));
}

std::size_t CATTest_StgTreeWriter::AddStream(std::size_t parent, std::string name, std::string_view text,
                                            int chunkCount)
{
    return AddStream(parent, std::move(name), std::vector<unsigned char>(text.begin(), text.end()), chunkCount);
}

// Works out everything anew from the entries, so changes made through At before the call take
// effect and the builder can be written again.
std::vector<unsigned char> CATTest_StgTreeWriter::Write() const
{
    CATTest_Bytes file;
    file.Raw(version == 3 ? "V5_CFV3" : "V5_CFV2").U8(0);
    file.Zeros(theHeadSize - file.Size());
    file.PutBE32(56, field56);

    // Each object's data: a stream's bytes, or a storage's record of children.
    std::vector<std::vector<unsigned char>> contents(myEntries.size());
    for (std::size_t i = 0; i < myEntries.size(); ++i) {
        const Entry& entry = myEntries[i];
        // Any kind but 1 is written with its own data, including kinds that a test has made up.
        if (entry.kind != 1) {
            contents[i] = entry.data;
            continue;
        }
        CATTest_Bytes record;
        record.BE32(0).BE32(0).BE32(static_cast<std::uint32_t>(entry.childIds.size()));
        for (std::uint32_t id : entry.childIds) {
            // The first entry with the identifier wins. One that no entry has still gets a record,
            // with kind 0 and the name "missing".
            const auto child = std::find_if(myEntries.begin(), myEntries.end(),
                                            [id](const Entry& e) { return e.identifier == id; });
            record.BE32(0).BE32(id).BE16(child == myEntries.end() ? 0 : child->kind);
            record.WideString(child == myEntries.end() ? "missing" : child->name);
        }
        contents[i] = record.bytes;
    }

    // Chunks: split evenly, then placed with the odd-numbered chunks first so
    // that list order differs from file order.
    std::vector<std::vector<Placed>> chunks(myEntries.size());
    for (std::size_t i = 0; i < myEntries.size(); ++i) {
        const auto& data = contents[i];
        // An empty object has no chunks at all; otherwise a count below 1 is raised to 1.
        const int count = data.empty() ? 0 : std::max(1, myEntries[i].chunkCount);
        chunks[i].resize(count);
        std::vector<int> order;
        for (int c = 1; c < count; c += 2) {
            order.push_back(c);
        }
        for (int c = 0; c < count; c += 2) {
            order.push_back(c);
        }
        // Rounds up, so 10 bytes in 3 chunks give 4, 4 and 2. The limits below keep later chunks
        // inside the data: 5 bytes in 4 chunks give 2, 2, 1 and 0.
        const std::size_t piece = count == 0 ? 0 : (data.size() + count - 1) / count;
        for (int c : order) {
            const std::size_t begin = std::min(data.size(), c * piece);
            const std::size_t end = std::min(data.size(), begin + piece);
            // Stored under the chunk's place in the data, whatever the order of writing: three
            // chunks lie in the file as 1, 0, 2. The offset must be read before the bytes are
            // appended.
            chunks[i][c] = {static_cast<std::uint32_t>(file.Size()), static_cast<std::uint32_t>(end - begin)};
            file.bytes.insert(file.bytes.end(), data.begin() + begin, data.begin() + end);
        }
    }

    CATTest_Bytes directory;
    constexpr std::uint16_t headerLength = 64;
    constexpr std::uint32_t gap = 86;
    directory.Raw("CATIA_V5 CB0001").Zeros(4).BE16(headerLength).Zeros(2);
    directory.BE16(static_cast<std::uint16_t>(myEntries.size()));
    directory.Zeros(headerLength - directory.Size());
    directory.BE32(gap).Zeros(gap + 4);
    const std::size_t skipped = version == 3 ? 20 : 72;
    for (std::size_t i = 0; i < myEntries.size(); ++i) {
        const Entry& entry = myEntries[i];
        directory.BE32(entry.rootMarker).Zeros(skipped).WideString(entry.name);
        directory.BE32(0).BE32(entry.identifier).BE16(entry.kind).Zeros(skipped);
        directory.BE32(static_cast<std::uint32_t>(chunks[i].size()));
        for (const Placed& chunk : chunks[i]) {
            directory.BE32(chunk.offset).BE32(chunk.size).Zeros(12);
        }
    }
    directory.Zeros(12);

    if (version == 3) {
        // The directory's first 448 bytes fill [64, 512); the rest ends the file.
        if (directory.Size() < theDirectoryHead) {
            directory.Zeros(theDirectoryHead - directory.Size());
        }
        std::copy(directory.bytes.begin(), directory.bytes.begin() + theDirectoryHead, file.bytes.begin() + 64);
        directory.bytes.erase(directory.bytes.begin(), directory.bytes.begin() + theDirectoryHead);
    }
    // Must come before the directory is appended, since the file's size is then the offset at
    // which it starts. In version 3 both numbers describe just the part left after the first 448
    // bytes.
    file.PutBE32(8, static_cast<std::uint32_t>(file.Size()));
    file.PutBE32(12, static_cast<std::uint32_t>(directory.Size()));
    file.Raw(directory.bytes);
    return file.bytes;
}

} // namespace ferrox::internal::test
