// The ASCII FBX reader: ";" comments, "Name: value, value {" blocks,
// "*N { a: ... }" arrays, quoted strings, numbers and bare words, into the
// same record tree the binary reader builds. Blocks nest at most
// kMaxRecordDepth deep; an array's element count must match its "*N".
#include "fbxkit/FbxRecord.h"

#include <charconv>
#include <cstring>

namespace fbxkit {
namespace {

// A recursive-descent parser whose methods all advance one cursor through a buffer it does not
// own. parseList and parseRecord call each other for nested blocks. A method that fails has set
// the error and returns false, and callers pass that straight up, so parsing stops at the first
// error.
class AsciiParser {
public:
    AsciiParser(const char* data, std::size_t size) : p_(data), end_(data + size), begin_(data) {}

    // closedByBrace decides which ending is legal: the file's top level must run to the end of the
    // input, a block must meet its '}'. The depth check also bounds the recursion, and so the call
    // stack.
    bool parseList(FbxRecord& parent, int depth, bool closedByBrace, std::string& error) {
        if (depth >= kMaxRecordDepth) return fail(error, "blocks nested deeper than 1024 levels");
        for (;;) {
            skipBlanks(true);
            if (p_ == end_) {
                if (closedByBrace) return fail(error, "unexpected end of file inside a block");
                return true;
            }
            if (*p_ == '}') {
                if (!closedByBrace) return fail(error, "unmatched '}'");
                ++p_;
                return true;
            }
            FbxRecord record;
            if (!parseRecord(record, depth, error)) return false;
            parent.children.push_back(std::move(record));
        }
    }

private:
    // Finds the line by counting newlines up to the cursor, so nothing has to track lines during
    // parsing. It returns false so that callers can return its result directly.
    bool fail(std::string& error, const std::string& why) const {
        std::size_t line = 1;
        for (const char* q = begin_; q < p_; ++q) line += *q == '\n';
        error = why + " on line " + std::to_string(line);
        return false;
    }

    // Skips blanks and comments; newlines too when withNewlines is set.
    void skipBlanks(bool withNewlines) {
        while (p_ < end_) {
            // A comment is skipped up to its newline but not over it, so with withNewlines unset
            // the newline still ends the record's line.
            const char c = *p_;
            if (c == ' ' || c == '\t' || c == '\r' || (withNewlines && c == '\n')) {
                ++p_;
            } else if (c == ';') {
                while (p_ < end_ && *p_ != '\n') ++p_;
            } else {
                return;
            }
        }
    }

    static bool isWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' ||
               c == '-' || c == '+' || c == '.';
    }

    // Line ends matter here: a '{' opens this record's block only on the line where the name or
    // last value ends. On a later line parseList would take it for a record name and fail.
    bool parseRecord(FbxRecord& record, int depth, std::string& error) {
        const char* start = p_;
        while (p_ < end_ && isWordChar(*p_)) ++p_;
        if (p_ == start || p_ == end_ || *p_ != ':') return fail(error, "expected a record name followed by ':'");
        record.name.assign(start, p_);
        ++p_;
        skipBlanks(false);
        // Embedded media start with an empty first value ("Content: , ...").
        if (p_ < end_ && *p_ == ',') {
            ++p_;
            skipBlanks(true);
        }
        // Values up to the end of the line or an opening brace.
        if (p_ < end_ && *p_ != '\n' && *p_ != '{' && *p_ != '}') {
            for (;;) {
                FbxValue value;
                if (!parseValue(value, error)) return false;
                record.values.push_back(std::move(value));
                skipBlanks(false);
                if (p_ < end_ && *p_ == ',') {
                    ++p_;
                    // After a comma the value list may go on in the next line.
                    skipBlanks(true);
                    continue;
                }
                break;
            }
        }
        skipBlanks(false);
        if (p_ < end_ && *p_ == '{') {
            ++p_;
            return parseList(record, depth + 1, true, error);
        }
        return true;
    }

    // Takes the whole word, then tries int64 unless it holds '.', 'e' or 'E'. An integer too large
    // for int64 falls through to double: 9223372036854775808 becomes a 'D'. A word converted only
    // in part, such as 12ab, is an error.
    bool parseNumber(FbxValue& value, std::string& error) {
        const char* start = p_;
        bool real = false;
        while (p_ < end_ && (isWordChar(*p_))) {
            if (*p_ == '.' || *p_ == 'e' || *p_ == 'E') real = true;
            ++p_;
        }
        const char* first = start;
        // std::from_chars accepts a leading '-' but no '+'.
        if (first < p_ && *first == '+') ++first;
        if (!real) {
            std::int64_t v = 0;
            auto [ptr, ec] = std::from_chars(first, p_, v);
            if (ec == std::errc() && ptr == p_) {
                value.type = 'L';
                value.integer = v;
                return true;
            }
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(first, p_, d);
        if (ec != std::errc() || ptr != p_) {
            p_ = start;
            return fail(error, "malformed number");
        }
        value.type = 'D';
        value.real = d;
        return true;
    }

    // The first character picks the form. Bare words get the same type 'S' as quoted strings, so
    // the tree does not show which of the two the file had.
    bool parseValue(FbxValue& value, std::string& error) {
        if (p_ == end_) return fail(error, "missing value");
        const char c = *p_;
        if (c == '"') {
            const char* start = ++p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\n') ++p_;
            if (p_ == end_ || *p_ != '"') return fail(error, "unterminated string");
            value.type = 'S';
            value.text.assign(start, p_);
            ++p_;
            // Writers escape quotes inside strings as &quot;.
            for (std::size_t at; (at = value.text.find("&quot;")) != std::string::npos;)
                value.text.replace(at, 6, "\"");
            return true;
        }
        if (c == '*') return parseArray(value, error);
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') return parseNumber(value, error);
        if (isWordChar(c)) {
            const char* start = p_;
            while (p_ < end_ && isWordChar(*p_)) ++p_;
            value.type = 'S';
            value.text.assign(start, p_);
            return true;
        }
        return fail(error, std::string("unexpected character '") + c + "'");
    }

    // For "*3 { a: 1,2.5,3 }" the 1 goes into both arrays, 2.5 sets real, and from then on only
    // reals grows. The result is type 'd' with three reals, and the lone integer is dropped.
    bool parseArray(FbxValue& value, std::string& error) {
        ++p_;
        FbxValue count;
        if (!parseNumber(count, error)) return false;
        // A count such as 3.0, or one beyond int64, arrives as type 'D' and is refused here.
        if (count.type != 'L' || count.integer < 0) return fail(error, "malformed array count");
        // Every element takes at least one character of the rest of the file.
        if (std::uint64_t(count.integer) > std::uint64_t(end_ - p_)) return fail(error, "array count past the file's end");
        skipBlanks(true);
        if (p_ == end_ || *p_ != '{') return fail(error, "expected '{' after the array count");
        ++p_;
        skipBlanks(true);
        if (p_ < end_ && *p_ == 'a') {
            ++p_;
            skipBlanks(false);
            if (p_ == end_ || *p_ != ':') return fail(error, "expected 'a:' in an array");
            ++p_;
        }
        // Elements are separated by commas, so each takes two characters.
        const std::size_t expected = std::size_t(count.integer);
        // Caps the reservation by the text left, whatever the count claims: "1,2,3" has 5
        // characters, and 5 / 2 + 1 = 3 elements.
        const std::size_t room = std::size_t(end_ - p_) / 2 + 1;
        FbxArray<double> reals;
        FbxArray<std::int64_t> integers;
        reals.reserve(expected < room ? expected : room);
        integers.reserve(expected < room ? expected : room);
        bool real = false;
        for (;;) {
            skipBlanks(true);
            // At the end of the input parseNumber gets an empty word and fails, which ends the
            // loop for an unclosed array.
            if (p_ < end_ && *p_ == '}') break;
            FbxValue item;
            if (!parseNumber(item, error)) return false;
            if (reals.size() == expected) return fail(error, "more array elements than its count");
            real = real || item.type == 'D';
            reals.push_back(item.asReal());
            if (!real) integers.push_back(item.integer);
            skipBlanks(true);
            // The comma is optional, so blanks alone also separate elements and a trailing comma
            // is accepted.
            if (p_ < end_ && *p_ == ',') ++p_;
        }
        ++p_;
        if (reals.size() != expected) return fail(error, "fewer array elements than its count");
        if (real) {
            value.type = 'd';
            value.reals = std::move(reals);
        } else {
            // Whole numbers alone give 'l', even where a caller expects reals, and so does an
            // empty array.
            value.type = 'l';
            value.integers = std::move(integers);
        }
        return true;
    }

    const char* p_;
    const char* end_;
    const char* begin_;
};

} // namespace

// Resets the output first, then fills its root directly, so after a failure it can hold part of a
// tree. The version is checked only once the whole text has parsed.
bool readAsciiFbx(const std::uint8_t* data, std::size_t size, FbxDocumentTree& out, std::string& error) {
    out.binary = false;
    out.version = 0;
    out.root = FbxRecord();
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t skip = 0;
    // Skips a UTF-8 byte order mark, whose bytes parseRecord would reject as a record name.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) skip = 3;
    AsciiParser parser(text + skip, size - skip);
    if (!parser.parseList(out.root, 0, false, error)) return false;
    // A missing or non-numeric version leaves 0 for the range check below. The upper bound keeps
    // the cast from wrapping: 4294974696 would otherwise turn into 7400.
    if (const FbxRecord* header = out.root.find("FBXHeaderExtension"))
        if (const FbxRecord* version = header->find("FBXVersion"))
            if (const FbxValue* v = version->value(0); v && v->isNumber() && v->asInteger() >= 0 &&
                                                       v->asInteger() <= 0xFFFFFFFFll)
                out.version = std::uint32_t(v->asInteger());
    if (out.version < kMinFbxVersion || out.version > kMaxFbxVersion) {
        error = "unsupported FBX version " + std::to_string(out.version);
        return false;
    }
    return true;
}

} // namespace fbxkit
