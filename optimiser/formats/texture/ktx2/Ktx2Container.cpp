/*
 * Converts between a Container in memory and the bytes of a KTX2 file. The writer reserves the
 * header and level index, appends descriptor, key/value data, global data and levels in that
 * order, then patches the recorded offsets into the reserved space. The reader takes the fixed
 * fields first, checks each range before touching it, and copies the sections out, so the
 * Container does not refer to the input buffer. Both work on a local result and hand it over only
 * on success, which leaves the caller's output unchanged after a failure.
 */
#include "texture/ktx2/Ktx2Container.h"

#include "texture/ktx2/Ktx2Bytes.h"
#include "texture/ktx2/Ktx2DataFormat.h"
#include "texture/ktx2/Ktx2Error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace tsnx::Ktx2 {

const std::uint8_t kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};

namespace {

constexpr std::size_t kHeaderBytes = 80; // identifier, nine fields, the index
// Three 64-bit values: offset, stored length and uncompressed length.
constexpr std::size_t kLevelEntryBytes = 24;

// Whether [offset, offset + length) lies inside a file of the given size.
bool inside(std::uint64_t offset, std::uint64_t length, std::size_t size) {
    // Comparing with size - offset avoids offset + length, which could wrap for 64-bit values from
    // a file; the first test keeps the subtraction from wrapping.
    return offset <= size && length <= size - offset;
}

} // namespace

std::uint32_t levelAlignment(const Container& container) {
    if (container.supercompressionScheme != NoSupercompression) return 1;
    BasicDescriptor basic;
    const std::uint32_t blockBytes =
        parseBasicDescriptor(container.dataFormatDescriptor, basic) && basic.bytesPlane[0] ? basic.bytesPlane[0] : 1;
    // A 16-byte block gives 16, and an unknown block size, taken as 1, gives 4.
    return std::lcm(blockBytes, 4u);
}

bool writeContainer(const Container& container, std::vector<std::uint8_t>& file, std::string& error) {
    if (container.levels.empty()) return fail(error, "no levels");
    if (container.dataFormatDescriptor.size() < 4) return fail(error, "no data format descriptor");
    constexpr std::uint64_t k32 = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint8_t> out(kIdentifier, kIdentifier + 12);
    // The order of this list is the file order, matching the reads at p to p + 32 in
    // readContainer.
    for (std::uint32_t field : {container.vkFormat, container.typeSize, container.pixelWidth, container.pixelHeight,
                                container.pixelDepth, container.layerCount, container.faceCount,
                                std::uint32_t(container.levels.size()), container.supercompressionScheme})
        appendU32(out, field);
    out.resize(kHeaderBytes + kLevelEntryBytes * container.levels.size(), 0); // index, filled below

    const std::size_t dfdOffset = out.size();
    out.insert(out.end(), container.dataFormatDescriptor.begin(), container.dataFormatDescriptor.end());

    std::vector<const KeyValue*> sorted;
    for (const KeyValue& entry : container.keyValues) sorted.push_back(&entry);
    // Sorting pointers leaves the const container alone and copies no values; the stable sort
    // keeps entries with equal keys in their given order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KeyValue* a, const KeyValue* b) { return a->key < b->key; });
    const std::size_t kvdOffset = out.size();
    for (const KeyValue* entry : sorted) {
        // The length covers the key, its NUL and the value, but neither the length field nor the
        // padding. Key "ab" with a 3-byte value stores 6, and the entry takes 4 + 6 bytes plus 2
        // of padding when it starts on a multiple of 4.
        const std::uint64_t length = entry->key.size() + 1 + entry->value.size();
        if (length > k32) return fail(error, "key/value entry too long");
        appendU32(out, std::uint32_t(length));
        out.insert(out.end(), entry->key.begin(), entry->key.end());
        out.push_back(0);
        out.insert(out.end(), entry->value.begin(), entry->value.end());
        padTo(out, 4);
    }
    // Includes the padding after the last entry.
    const std::size_t kvdLength = out.size() - kvdOffset;

    std::size_t sgdOffset = 0;
    if (!container.globalData.empty()) {
        // Padding is added only when global data exists; otherwise its offset and length both stay
        // 0.
        padTo(out, 8);
        sgdOffset = out.size();
        out.insert(out.end(), container.globalData.begin(), container.globalData.end());
    }

    // Level data, smallest level first.
    const std::uint32_t alignment = levelAlignment(container);
    std::vector<std::uint64_t> offsets(container.levels.size());
    // Runs from the last level down to level 0, while offsets stays indexed by level so the index
    // can be written in level order.
    for (std::size_t i = container.levels.size(); i-- > 0;) {
        padTo(out, alignment);
        offsets[i] = out.size();
        out.insert(out.end(), container.levels[i].data.begin(), container.levels[i].data.end());
    }
    if (dfdOffset > k32 || container.dataFormatDescriptor.size() > k32 || kvdLength > k32 || kvdOffset > k32)
        return fail(error, "descriptor or key/value data beyond 32-bit offsets");

    // The index of sections starts at 48, after the 12 identifier bytes and nine 4-byte fields.
    writeU32At(out, 48, std::uint32_t(dfdOffset));
    writeU32At(out, 52, std::uint32_t(container.dataFormatDescriptor.size()));
    // Absent key/value data is stored with offset 0 rather than the position where it would have
    // started.
    writeU32At(out, 56, kvdLength ? std::uint32_t(kvdOffset) : 0);
    writeU32At(out, 60, std::uint32_t(kvdLength));
    writeU64At(out, 64, sgdOffset);
    writeU64At(out, 72, container.globalData.size());
    for (std::size_t i = 0; i < container.levels.size(); ++i) {
        const std::size_t at = kHeaderBytes + kLevelEntryBytes * i;
        writeU64At(out, at, offsets[i]);
        writeU64At(out, at + 8, container.levels[i].data.size());
        writeU64At(out, at + 16, container.levels[i].uncompressedByteLength);
    }
    file = std::move(out);
    return true;
}

bool readContainer(const std::uint8_t* data, std::size_t size, Container& container, std::string& error) {
    // This size check covers every fixed header read below, up to byte 79.
    if (!data || size < kHeaderBytes) return fail(error, "file too small for a KTX2 header");
    if (std::memcmp(data, kIdentifier, 12) != 0) return fail(error, "not a KTX2 file");
    Container result;
    const std::uint8_t* p = data + 12;
    result.vkFormat = readU32(p);
    result.typeSize = readU32(p + 4);
    result.pixelWidth = readU32(p + 8);
    result.pixelHeight = readU32(p + 12);
    result.pixelDepth = readU32(p + 16);
    result.layerCount = readU32(p + 20);
    result.faceCount = readU32(p + 24);
    const std::uint32_t levelCount = readU32(p + 28);
    result.supercompressionScheme = readU32(p + 32);
    if (result.pixelWidth == 0) return fail(error, "width is 0");
    if (result.faceCount != 1 && result.faceCount != 6) return fail(error, "face count is neither 1 nor 6");
    if (levelCount > 32) return fail(error, "more levels than a 32-bit size can have");

    const std::uint32_t dfdOffset = readU32(data + 48), dfdLength = readU32(data + 52);
    const std::uint32_t kvdOffset = readU32(data + 56), kvdLength = readU32(data + 60);
    const std::uint64_t sgdOffset = readU64(data + 64), sgdLength = readU64(data + 72);
    // A level count of 0 still comes with one index entry, so such a file yields one level.
    const std::size_t entries = std::max<std::uint32_t>(levelCount, 1);
    if (!inside(kHeaderBytes, kLevelEntryBytes * entries, size)) return fail(error, "level index beyond the file");
    if (dfdLength < 4 || !inside(dfdOffset, dfdLength, size)) return fail(error, "data format descriptor beyond the file");
    // The checks above guarantee these 4 bytes exist. The descriptor's own total must equal the
    // length in the header.
    if (readU32(data + dfdOffset) != dfdLength) return fail(error, "data format descriptor size mismatch");
    if (!inside(kvdOffset, kvdLength, size)) return fail(error, "key/value data beyond the file");
    if (!inside(sgdOffset, sgdLength, size)) return fail(error, "global data beyond the file");
    result.dataFormatDescriptor.assign(data + dfdOffset, data + dfdOffset + dfdLength);
    result.globalData.assign(data + sgdOffset, data + sgdOffset + sgdLength);

    for (std::size_t at = 0; at < kvdLength;) {
        if (kvdLength - at < 4) return fail(error, "truncated key/value entry");
        const std::uint32_t length = readU32(data + kvdOffset + at);
        at += 4;
        // at is at most kvdLength here, so the subtraction cannot wrap and the entry stays inside
        // the range checked earlier.
        if (length > kvdLength - at) return fail(error, "key/value entry beyond its data");
        const std::uint8_t* entry = data + kvdOffset + at;
        // The search is bounded by the entry, so a missing NUL, or a length of 0, is reported
        // instead of reading on into the next entry.
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(entry, 0, length));
        if (!nul) return fail(error, "key without terminating NUL");
        result.keyValues.push_back({std::string(reinterpret_cast<const char*>(entry), std::size_t(nul - entry)),
                                    std::vector<std::uint8_t>(nul + 1, entry + length)});
        at += length;
        // Rounds up to the next multiple of 4 from the start of the key/value data: an entry
        // ending at 10 continues at 12. After the last entry this may step past kvdLength, which
        // simply ends the loop.
        at += (4 - at % 4) % 4;
    }

    // Levels are copied out: ranges that overlap could make a small file
    // take many times its size, and a conforming file's levels never do.
    std::uint64_t levelBytes = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* index = data + kHeaderBytes + kLevelEntryBytes * i;
        const std::uint64_t offset = readU64(index), length = readU64(index + 8);
        if (!inside(offset, length, size)) return fail(error, "level data beyond the file");
        // Each length is at most size and the sum is checked every round, before the copy, so the
        // copied total never exceeds the file size.
        levelBytes += length;
        if (levelBytes > size) return fail(error, "level data overlaps");
        Level level;
        level.data.assign(data + offset, data + offset + length);
        level.uncompressedByteLength = readU64(index + 16);
        result.levels.push_back(std::move(level));
    }
    container = std::move(result);
    return true;
}

// The result points into container.keyValues, so it is valid only while that vector is unchanged.
// With duplicate keys the first entry wins.
const KeyValue* findKeyValue(const Container& container, const std::string& key) {
    for (const KeyValue& entry : container.keyValues)
        if (entry.key == key) return &entry;
    return nullptr;
}

} // namespace tsnx::Ktx2
