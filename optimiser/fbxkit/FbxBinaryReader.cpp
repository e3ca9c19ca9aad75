// The binary FBX reader. Every size in the file is checked against the bytes
// it claims before anything is allocated, arrays inflate through the system
// zlib to exactly their stated size (their checksums verified), and records
// nest at most kMaxRecordDepth deep.
#include "fbxkit/FbxInflate.h"
#include "fbxkit/FbxRecord.h"

#include <zlib.h>

#include <cstring>
#include <type_traits>

namespace fbxkit {
namespace {

class BinaryCursor {
public:
    BinaryCursor(const std::uint8_t* data, std::size_t size, std::uint32_t version)
        : data_(data), size_(size), wide_(version >= 7500) {}

    bool readRecordList(std::size_t end, FbxRecord& parent, int depth, std::string& error) {
        while (pos_ < end) {
            bool isNull = false;
            FbxRecord record;
            if (!readRecord(end, record, isNull, depth, error)) return false;
            if (isNull) return true;
            parent.children.push_back(std::move(record));
        }
        return true;
    }

    std::size_t pos_ = 27;

private:
    // The reason names the innermost record whose name is known and the
    // byte offset where reading stopped.
    bool fail(std::string& error, const std::string& why) const {
        error = why;
        if (where_ && !where_->empty()) error += " in record '" + *where_ + "'";
        error += " at offset " + std::to_string(pos_);
        return false;
    }

    bool need(std::size_t n) const { return n <= size_ - pos_; }

    template <typename T>
    T take() {
        T v;
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    bool readRecord(std::size_t limit, FbxRecord& record, bool& isNull, int depth, std::string& error) {
        if (depth >= kMaxRecordDepth) return fail(error, "records nested deeper than 1024 levels");
        const std::size_t headerSize = wide_ ? 25 : 13;
        if (!need(headerSize) || limit - pos_ < headerSize) {
            // Some writers end the top level without a null record.
            if (depth == 0) {
                pos_ = limit;
                isNull = true;
                return true;
            }
            return fail(error, "truncated record header");
        }
        const std::size_t start = pos_;
        std::uint64_t endOffset, propertyCount, propertyBytes;
        if (wide_) {
            endOffset = take<std::uint64_t>();
            propertyCount = take<std::uint64_t>();
            propertyBytes = take<std::uint64_t>();
        } else {
            endOffset = take<std::uint32_t>();
            propertyCount = take<std::uint32_t>();
            propertyBytes = take<std::uint32_t>();
        }
        const std::uint8_t nameLength = take<std::uint8_t>();
        if (endOffset == 0 && propertyCount == 0 && propertyBytes == 0 && nameLength == 0) {
            isNull = true;
            return true;
        }
        // The name is taken while the file holds it, so that a broken end
        // offset is reported with the record's name.
        if (need(nameLength)) record.name.assign(reinterpret_cast<const char*>(data_ + pos_), nameLength);
        const std::string* const parentName = where_;
        where_ = &record.name;
        // The record must hold at least its own header.
        if (endOffset < pos_ || endOffset <= start || endOffset > limit)
            return fail(error, "record end offset outside its parent");
        const std::size_t end = std::size_t(endOffset);
        if (end - pos_ < nameLength) return fail(error, "record name past the record's end");
        pos_ += nameLength;
        if (propertyBytes > end - pos_) return fail(error, "property list past the record's end");
        const std::size_t propertyEnd = pos_ + std::size_t(propertyBytes);
        // Every property takes at least one byte (its type letter).
        if (propertyCount > propertyBytes) return fail(error, "more properties than property bytes");
        // No reservation by the claimed count: a value record is far larger
        // than the one byte each property is checked to take.
        for (std::uint64_t p = 0; p < propertyCount; ++p) {
            FbxValue value;
            if (!readValue(propertyEnd, value, error)) return false;
            record.values.push_back(std::move(value));
        }
        if (pos_ != propertyEnd) return fail(error, "property list length does not match its properties");
        if (pos_ < end && !readRecordList(end, record, depth + 1, error)) return false;
        pos_ = end;
        where_ = parentName;
        return true;
    }

    template <typename T>
    bool scalar(std::size_t end, T& out, std::string& error) {
        if (end - pos_ < sizeof(T)) return fail(error, "property past the property list");
        out = take<T>();
        return true;
    }

    // Element i of T at byte i * sizeof(T) becomes an int64 or double at byte i * 8.
    template <typename T>
    static void widen(std::uint8_t* target, std::uint32_t count, bool integral) {
        if constexpr (sizeof(T) < 8) {
            for (std::uint32_t i = count; i-- > 0;) {
                T v;
                std::memcpy(&v, target + std::size_t(i) * sizeof(T), sizeof(T));
                if (integral) {
                    const std::int64_t w = std::int64_t(v);
                    std::memcpy(target + std::size_t(i) * 8, &w, 8);
                } else {
                    const double w = double(v);
                    std::memcpy(target + std::size_t(i) * 8, &w, 8);
                }
            }
        } else if (integral != std::is_integral_v<T>) {
            for (std::uint32_t i = 0; i < count; ++i) {
                T v;
                std::memcpy(&v, target + std::size_t(i) * 8, 8);
                if (integral) {
                    const std::int64_t w = std::int64_t(v);
                    std::memcpy(target + std::size_t(i) * 8, &w, 8);
                } else {
                    const double w = double(v);
                    std::memcpy(target + std::size_t(i) * 8, &w, 8);
                }
            }
        }
    }

    template <typename T>
    bool typedArray(std::size_t end, FbxValue& value, bool integral, std::string& error) {
        if (end - pos_ < 12) return fail(error, "array header past the property list");
        const std::uint32_t count = take<std::uint32_t>();
        const std::uint32_t encoding = take<std::uint32_t>();
        const std::uint32_t stored = take<std::uint32_t>();
        if (stored > end - pos_) return fail(error, "array data past the property list");
        const std::uint64_t bytes = std::uint64_t(count) * sizeof(T);
        if (encoding == 0) {
            if (bytes != stored) return fail(error, "raw array size does not match its count");
        } else if (encoding == 1) {
            // Deflate expands at most about 1032 to 1.
            if (bytes > std::uint64_t(stored) * 1032u + 64u) return fail(error, "compressed array claims too many bytes");
        } else {
            return fail(error, "unknown array encoding " + std::to_string(encoding));
        }
        // The elements land straight in the value's own array: stored at its front,
        // then widened in place from the back (element i moves from i * sizeof(T)
        // to i * 8, never over an element not yet moved).
        std::uint8_t* target;
        if (integral) {
            value.integers.resize(count);
            target = reinterpret_cast<std::uint8_t*>(value.integers.data());
        } else {
            value.reals.resize(count);
            target = reinterpret_cast<std::uint8_t*>(value.reals.data());
        }
        if (encoding == 0) {
            if (bytes) std::memcpy(target, data_ + pos_, std::size_t(bytes));
        } else {
            bool inflated;
            if (bytes) {
                inflated = inflateZlibExactly(data_ + pos_, stored, target, std::size_t(bytes));
            } else {
                uLongf produced = 0;
                Bytef scratch = 0;
                const int rc = uncompress(&scratch, &produced, data_ + pos_, uLong(stored));
                inflated = (rc == Z_OK || rc == Z_BUF_ERROR) && produced == 0;
            }
            if (!inflated) {
                value.integers.clear();
                value.reals.clear();
                return fail(error, "compressed array does not inflate to its stated size");
            }
        }
        pos_ += stored;
        widen<T>(target, count, integral);
        return true;
    }

    bool readValue(std::size_t end, FbxValue& value, std::string& error) {
        if (end - pos_ < 1) return fail(error, "property past the property list");
        value.type = char(take<std::uint8_t>());
        switch (value.type) {
        case 'Y': { std::int16_t v = 0; if (!scalar(end, v, error)) return false; value.integer = v; return true; }
        case 'C': { std::uint8_t v = 0; if (!scalar(end, v, error)) return false; value.integer = v ? 1 : 0; return true; }
        case 'I': { std::int32_t v = 0; if (!scalar(end, v, error)) return false; value.integer = v; return true; }
        case 'L': { std::int64_t v = 0; if (!scalar(end, v, error)) return false; value.integer = v; return true; }
        case 'F': { float v = 0; if (!scalar(end, v, error)) return false; value.real = v; return true; }
        case 'D': { double v = 0; if (!scalar(end, v, error)) return false; value.real = v; return true; }
        case 'f': return typedArray<float>(end, value, false, error);
        case 'd': return typedArray<double>(end, value, false, error);
        case 'l': return typedArray<std::int64_t>(end, value, true, error);
        case 'i': return typedArray<std::int32_t>(end, value, true, error);
        case 'b': return typedArray<std::uint8_t>(end, value, true, error);
        case 'S':
        case 'R': {
            std::uint32_t length = 0;
            if (!scalar(end, length, error)) return false;
            if (length > end - pos_) return fail(error, "string past the property list");
            value.text.assign(reinterpret_cast<const char*>(data_ + pos_), length);
            pos_ += length;
            return true;
        }
        default: return fail(error, std::string("unknown property type '") + value.type + "'");
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    bool wide_;
    const std::string* where_ = nullptr; // name of the record being read
};

} // namespace

bool readBinaryFbx(const std::uint8_t* data, std::size_t size, FbxDocumentTree& out, std::string& error) {
    if (!looksLikeBinaryFbx(data, size)) {
        error = "file is not a binary FBX file";
        return false;
    }
    std::uint32_t version;
    std::memcpy(&version, data + 23, 4);
    out.version = version;
    out.binary = true;
    out.root = FbxRecord();
    if (version < kMinFbxVersion || version > kMaxFbxVersion) {
        error = "unsupported FBX version " + std::to_string(version);
        return false;
    }
    BinaryCursor cursor(data, size, version);
    if (!cursor.readRecordList(size, out.root, 0, error)) return false;
    // A header alone (or followed by a null record) is a cut-off file, not
    // an empty scene.
    if (out.root.children.empty()) {
        error = "no records after the file header";
        return false;
    }
    return true;
}

} // namespace fbxkit
