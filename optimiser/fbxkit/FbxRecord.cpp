/*
 * Converts the typed values of FBX records, looks up child records and picks the parser for a
 * file. The type letter of a value decides which of its fields holds the data, and a conversion
 * that makes no sense yields 0 or an empty array instead of an error. A file is recognised by its
 * first bytes, parsed into a tree and only then checked for its version, which the parser
 * supplies.
 */
#include "fbxkit/FbxRecord.h"

#include <cstring>

namespace fbxkit {

bool FbxValue::isNumber() const {
    switch (type) {
    case 'Y': case 'C': case 'I': case 'L': case 'F': case 'D': return true;
    default: return false;
    }
}

double FbxValue::asReal() const {
    if (type == 'F' || type == 'D') return real;
    if (isNumber()) return double(integer);
    return 0;
}

std::int64_t FbxValue::asInteger() const {
    // Converting a double outside the int64 range is undefined in C++. The bounds lie just inside
    // 2^63 (about 9.223e18), and NaN fails both comparisons, so such values become 0.
    if (type == 'F' || type == 'D') return real >= -9.2e18 && real <= 9.2e18 ? std::int64_t(real) : 0;
    if (isNumber()) return integer;
    return 0;
}

std::vector<double> FbxValue::realArray() const {
    if (type == 'f' || type == 'd') return std::vector<double>(reals.begin(), reals.end());
    if (type == 'i' || type == 'l' || type == 'b') return std::vector<double>(integers.begin(), integers.end());
    // A single number reads as an array of one, so callers need no separate case for it.
    if (isNumber()) return {asReal()};
    return {};
}

std::vector<std::int64_t> FbxValue::integerArray() const {
    if (type == 'i' || type == 'l' || type == 'b') return std::vector<std::int64_t>(integers.begin(), integers.end());
    if (type == 'f' || type == 'd') {
        std::vector<std::int64_t> out;
        out.reserve(reals.size());
        // An element that does not fit becomes 0 rather than being dropped, which keeps later
        // elements at their positions.
        for (double r : reals) out.push_back(r >= -9.2e18 && r <= 9.2e18 ? std::int64_t(r) : 0);
        return out;
    }
    if (isNumber()) return {asInteger()};
    return {};
}

std::size_t FbxValue::arraySize() const {
    if (type == 'f' || type == 'd') return reals.size();
    if (type == 'i' || type == 'l' || type == 'b') return integers.size();
    return isNumber() ? 1 : 0;
}

void FbxValue::releaseArray() {
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    FbxArray<std::int64_t>().swap(integers);
    FbxArray<double>().swap(reals);
}

const FbxRecord* FbxRecord::find(const std::string& childName) const {
    for (const FbxRecord& child : children)
        if (child.name == childName) return &child;
    return nullptr;
}

FbxRecord* FbxRecord::find(const std::string& childName) {
    // The cast is sound because this overload runs only on a non-const record, whose children are
    // non-const too.
    return const_cast<FbxRecord*>(static_cast<const FbxRecord&>(*this).find(childName));
}

namespace {
constexpr char kBinaryMagic[] = "Kaydara FBX Binary  ";
} // namespace

bool looksLikeBinaryFbx(const std::uint8_t* data, std::size_t size) {
    // The 20 text characters and the bytes 0, 0x1A, 0 make 23; a size of 27 leaves room for the
    // four-byte version number that follows them in the format.
    return size >= 27 && std::memcmp(data, kBinaryMagic, 20) == 0 && data[20] == 0 && data[21] == 0x1A &&
           data[22] == 0;
}

// An ASCII file starts, after blanks and ";" comment lines, with a record
// "FBXHeaderExtension:"; the first comment of the common writers says
// "FBX <version> project file".
bool looksLikeAsciiFbx(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    // Steps over a UTF-8 byte order mark.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) at = 3;
    while (at < size) {
        const char c = char(data[at]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (c == ';') {
            while (at < size && data[at] != '\n') ++at;
        } else {
            // The first text that is neither blank nor comment settles the answer; the header name
            // is compared without its colon.
            static const char kHeader[] = "FBXHeaderExtension";
            const std::size_t n = sizeof(kHeader) - 1;
            return size - at >= n && std::memcmp(data + at, kHeader, n) == 0;
        }
    }
    return false;
}

bool readFbxDocument(const std::uint8_t* data, std::size_t size, FbxDocumentTree& out, std::string& error) {
    bool ok = false;
    if (looksLikeBinaryFbx(data, size)) {
        ok = readBinaryFbx(data, size, out, error);
    } else if (looksLikeAsciiFbx(data, size)) {
        ok = readAsciiFbx(data, size, out, error);
    } else {
        error = "file is not an FBX file";
        return false;
    }
    if (!ok) return false;
    // Both limits are inclusive. On a refusal the parsed tree stays in out, so the return value
    // has to be checked.
    if (out.version < kMinFbxVersion || out.version > kMaxFbxVersion) {
        error = "unsupported FBX version " + std::to_string(out.version);
        return false;
    }
    return true;
}

} // namespace fbxkit
