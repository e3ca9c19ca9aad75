/*
 * Rebuilds the storage tree of a container file. Read finds the directory from the file header,
 * and ReadDirectory turns it into a flat list of entries, indexes them by identifier and builds
 * from the root entry down. A storage's child list is itself data in the file, gathered through
 * its chunks, so the whole file is passed along beside the directory. Streams keep their chunk
 * lists and their bytes aren't gathered here. Broken structure raises, while unknown kinds and
 * unusable child references are warned about and left out.
 */
#include "storage/CATRM_StgTreeReader.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_FileStructureParser.h"
#include "storage/CATRM_StgStorage.h"
#include "storage/CATRM_StgStream.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view theSignature = "CATIA_V5 CB0001";
// Offset and size, four bytes each, plus the 12 bytes ReadEntry skips after them.
constexpr std::size_t theChunkBytes = 20;
constexpr std::uint16_t theStorageKind = 1;
constexpr std::uint16_t theStreamKind = 2;

// One directory entry, held flat; parent and child links come later from the storage records.
struct Entry
{
    // Zero marks the root; ReadDirectory uses the first entry that has it.
    std::uint32_t rootMarker = 0;
    std::string name;
    std::uint32_t identifier = 0;
    std::uint16_t kind = 0;
    CATRM_StgObjectDataInfo data;
};

// Links entries into a tree. It refers to the entry list without copying it, so the list must
// outlive the builder, and Index must run before Build or no child is found.
class TreeBuilder
{
public:
    TreeBuilder(std::span<const unsigned char> file, const std::vector<Entry>& entries)
        : myFile(file), myEntries(entries), myBuilt(entries.size(), false)
    {
    }

    void Index()
    {
        myIndex.reserve(myEntries.size());
        for (std::size_t i = 0; i < myEntries.size(); ++i) {
            // Children are named by identifier alone, so a repeated one would make the reference
            // ambiguous.
            if (!myIndex.emplace(myEntries[i].identifier, i).second) {
                RaiseInvalidSource("Duplicate storage entry " + std::to_string(myEntries[i].identifier));
            }
        }
    }

    // Recursive: makes a stream directly, or reads a storage's record and builds its children.
    // Null means the entry is left out of the tree.
    std::unique_ptr<CATRM_StgObject> Build(std::size_t index, int depth)
    {
        const Entry& entry = myEntries[index];
        // Set before the children are read, so a storage that lists itself or an ancestor finds it
        // marked and the recursion ends. It also keeps an entry from getting two parents.
        myBuilt[index] = true;
        if (entry.kind == theStreamKind) {
            return std::make_unique<CATRM_StgStream>(entry.name, entry.data);
        }
        if (entry.kind != theStorageKind) {
            CATBase_Warn("Storage entry " + std::to_string(entry.identifier) + " '" + entry.name +
                         "' of unknown kind " + std::to_string(entry.kind) + " skipped");
            return nullptr;
        }
        // The root has depth 0, so storages are accepted up to MaxDepth itself. Streams have
        // returned by now and may lie one level deeper.
        if (depth > CATRM_StgTreeReader::MaxDepth) {
            RaiseInvalidSource("storage tree deeper than " + std::to_string(CATRM_StgTreeReader::MaxDepth) +
                               " levels");
        }
        const auto record = CATRM_FileHelper::GetStgObjectData(myFile, entry.data, "storage " + entry.name);
        // A storage with no bytes has no child list; its parent omits it, and for the root the
        // whole read gives null.
        if (record.empty()) {
            return nullptr;
        }
        CATBase_ByteReader reader(record.data(), record.size());
        CATRM_FileStructureParser parser(reader);
        reader.Skip(8, "storage record of " + entry.name);
        std::uint32_t count = 0;
        parser.Parse(count);
        // A child is at least its three words, its kind and a wide string.
        constexpr std::size_t minimumChild = 4 + 4 + 2 + 6;
        // Dividing avoids an overflowing product and bounds the loop: with 40 bytes left, at most
        // 40 / 16 = 2 children can fit.
        if (count > reader.Remaining() / minimumChild) {
            reader.Invalid("storage record of " + entry.name, "child count " + std::to_string(count) +
                                                                  " exceeds its bytes");
        }
        auto storage = std::make_unique<CATRM_StgStorage>(entry.name);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t dropped = 0;
            std::uint32_t childId = 0;
            std::uint16_t childKind = 0;
            parser.Parse(dropped);
            parser.Parse(childId);
            parser.Parse(childKind);
            // Read just to move past it; the name and kind used for the child are those of its own
            // entry.
            parser.ParseWideString();
            const auto found = myIndex.find(childId);
            if (found == myIndex.end()) {
                CATBase_Warn("Storage " + entry.name + " lists child " + std::to_string(childId) +
                             ", which has no entry; skipped");
                continue;
            }
            if (myBuilt[found->second]) {
                CATBase_Warn("Storage " + entry.name + " lists child " + std::to_string(childId) +
                             ", which is already in the tree; left out");
                continue;
            }
            if (auto child = Build(found->second, depth + 1)) {
                storage->AddChild(std::move(child));
            }
        }
        return storage;
    }

private:
    std::span<const unsigned char> myFile;
    const std::vector<Entry>& myEntries;
    std::vector<bool> myBuilt;
    std::unordered_map<std::uint32_t, std::size_t> myIndex;
};

// Reads one entry in its fixed field order. The two skipped runs have the same size, which depends
// on the container version.
void ReadEntry(CATRM_FileStructureParser& parser, std::size_t skipped, Entry& entry)
{
    CATBase_ByteReader& reader = parser.Reader();
    const std::size_t at = reader.Offset();
    parser.Parse(entry.rootMarker);
    reader.Skip(skipped, "storage entry");
    entry.name = parser.ParseWideString();
    std::uint32_t dropped = 0;
    parser.Parse(dropped);
    parser.Parse(entry.identifier);
    parser.Parse(entry.kind);
    reader.Skip(skipped, "storage entry");
    std::uint32_t chunkCount = 0;
    parser.Parse(chunkCount);
    if (chunkCount > reader.Remaining() / theChunkBytes) {
        // Reports the entry's start, since the reader has already moved on to the chunk count.
        CATBase_ByteReader(nullptr, 0, at)
            .Invalid("storage entry '" + entry.name + "'",
                     "chunk count " + std::to_string(chunkCount) + " exceeds the directory");
    }
    entry.data.chunks.resize(chunkCount);
    for (auto& chunk : entry.data.chunks) {
        parser.Parse(chunk.offset);
        parser.Parse(chunk.size);
        reader.Skip(12, "storage chunk");
    }
}

std::unique_ptr<CATRM_StgStorage> ReadDirectory(std::span<const unsigned char> file,
                                                std::span<const unsigned char> directory, int version)
{
    CATBase_ByteReader reader(directory);
    CATRM_FileStructureParser parser(reader);
    if (reader.Remaining() < theSignature.size() ||
        reader.Text(theSignature.size(), "storage tree signature") != theSignature) {
        RaiseInvalidSource("Bad storage tree signature");
    }
    reader.Skip(4, "storage directory header");
    std::uint16_t headerLength = 0;
    std::uint16_t count = 0;
    parser.Parse(headerLength);
    reader.Skip(2, "storage directory header");
    parser.Parse(count);
    // The length counts from the directory's start and must cover what was read so far, 15 + 4 + 2
    // + 2 + 2 = 25 bytes; a smaller one would seek backwards into the header.
    if (headerLength < reader.Position()) {
        reader.Invalid("storage directory header", "length " + std::to_string(headerLength) + " too short");
    }
    reader.Seek(headerLength, "storage directory header");
    std::uint32_t gap = 0;
    parser.Parse(gap);
    // Widened before adding, so that with a 64-bit size_t a gap near the 32-bit limit can't wrap
    // to a small skip.
    reader.Skip(std::size_t(gap) + 4, "storage directory gap");

    const std::size_t skipped = version == 3 ? 20 : 72;
    // Root marker, two skipped runs, a wide string, three words, the kind and
    // the chunk count: the least an entry takes.
    const std::size_t minimumEntry = 4 + 2 * skipped + 6 + 4 + 4 + 2 + 4;
    if (count == 0) {
        RaiseInvalidSource("No Stg objects");
    }
    if (count > reader.Remaining() / minimumEntry) {
        reader.Invalid("storage directory", "entry count " + std::to_string(count) + " exceeds its bytes");
    }
    std::vector<Entry> entries(count);
    for (Entry& entry : entries) {
        ReadEntry(parser, skipped, entry);
    }

    TreeBuilder builder(file, entries);
    builder.Index();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The first zero marker decides: if that entry yields a stream or nothing, the result is
        // null and later entries aren't tried.
        if (entries[i].rootMarker == 0) {
            auto root = builder.Build(i, 0);
            if (root != nullptr && dynamic_cast<CATRM_StgStorage*>(root.get()) != nullptr) {
                return std::unique_ptr<CATRM_StgStorage>(static_cast<CATRM_StgStorage*>(root.release()));
            }
            return nullptr;
        }
    }
    RaiseInvalidSource("No root Stg object");
}

} // namespace

bool CATRM_StgTreeReader::HasSignature(std::span<const unsigned char> head)
{
    // The explicit length 8 keeps the NUL in the comparison, so a longer word with the same
    // beginning doesn't match.
    constexpr std::string_view signatures[] = {std::string_view("V5_CFV2\0", 8), std::string_view("V5_CFV3\0", 8)};
    for (const std::string_view signature : signatures) {
        if (head.size() >= signature.size() && std::memcmp(head.data(), signature.data(), signature.size()) == 0) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<CATRM_StgStorage> CATRM_StgTreeReader::Read(std::span<const unsigned char> file)
{
    CATBase_ByteReader reader(file);
    // The magic must end within the first 8 bytes; this also ensures the text read below finds its
    // terminator.
    const void* nul = file.empty() ? nullptr : std::memchr(file.data(), 0, std::min<std::size_t>(file.size(), 8));
    if (nul == nullptr) {
        RaiseInvalidSource("Not a CATIA V5 storage container");
    }
    const std::string_view magic = reader.NulTerminatedText("storage container magic");
    int version = 0;
    if (magic == "V5_CFV3") {
        version = 3;
    } else if (magic == "V5_CFV2") {
        version = 2;
    } else {
        RaiseInvalidSource("Not a CATIA V5 storage container");
    }
    CATRM_FileStructureParser parser(reader);
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    parser.Parse(offset);
    parser.Parse(length);
    // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and pass.
    if (std::uint64_t(offset) + length > file.size()) {
        reader.Invalid("storage directory", "offset " + std::to_string(offset) + " and length " +
                                                std::to_string(length) + " lie past the file's end");
    }
    const auto tail = file.subspan(offset, length);
    // In version 2 the directory is one contiguous range of the file.
    if (version == 2) {
        return ReadDirectory(file, tail, version);
    }
    reader.Skip(40, "storage container header");
    std::uint32_t field = 0;
    parser.Parse(field);
    if (field != 2) {
        RaiseInvalidSource("Unsupported storage container field " + std::to_string(field));
    }
    constexpr std::size_t headBegin = 64;
    constexpr std::size_t headEnd = 512;
    if (file.size() < headEnd) {
        reader.Truncated("storage directory head");
    }
    // In version 3 the directory is split: bytes 64 to 511 of the file come first, then the tail.
    // They are joined in a local buffer, which may go after the call because the tree holds its
    // own names and chunk lists. Chunk offsets still refer to the file, not to this buffer.
    std::vector<unsigned char> directory(file.begin() + headBegin, file.begin() + headEnd);
    directory.insert(directory.end(), tail.begin(), tail.end());
    return ReadDirectory(file, directory, version);
}

} // namespace ferrox::internal
