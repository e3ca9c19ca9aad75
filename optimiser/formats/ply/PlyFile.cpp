/*
 * Moves PLY data between streams and packed byte blocks. A read takes three steps on one
 * PlyReader: parseHeader fills elements and comments, request turns names into property indices
 * and hands out an empty DataBlock, and read walks the body in header order and fills the blocks
 * registered so far. The ASCII and the binary reader build the same layout: scalars interleaved
 * per element, lists fanned into triangles. Sizes the file declares are compared with the
 * remaining input before memory is sized from them. writePly shares the type helpers but no state
 * with the reader.
 */
#include "ply/PlyFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace tsnx::ply {
namespace {

// The noreturn attribute lets value-returning functions such as countValue and parseHeader end in
// a call of fail without a return statement.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    // Fixes which characters separate words, whatever global locale the program has set. A blank
    // line gives an empty vector.
    in.imbue(std::locale::classic());
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool readHeaderLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // A header with CRLF line ends would otherwise keep a '\r', and the comparison with "ply"
    // would fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::uint64_t parseCount(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: error catches a sign, a missing digit or a value above 64 bits, end
    // catches trailing text, so "12x" fails although from_chars reads 12.
    if (error != std::errc() || end != text.data() + text.size()) fail("invalid element count '" + text + "'");
    return value;
}

// Reads one value of a type from little- or big-endian bytes into host order.
void loadValue(const std::uint8_t* from, std::size_t size, bool bigEndian, std::uint8_t* to) {
    // Reversing gives host order on a little-endian host: 00 00 01 00 becomes 00 01 00 00, which
    // is 256 there.
    if (bigEndian) {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[size - 1 - i];
    } else {
        std::memcpy(to, from, size);
    }
}

// A value as an unsigned count (list lengths); negative or fractional values fail.
std::uint64_t countValue(Type type, const std::uint8_t* v) {
    // A negative length leaves the switch by break and reaches fail: the byte 0xFF is refused as
    // Int8 but gives 255 as UInt8.
    switch (type) {
    case Type::Int8: { std::int8_t x; std::memcpy(&x, v, 1); if (x < 0) break; return std::uint64_t(x); }
    case Type::UInt8: return v[0];
    case Type::Int16: { std::int16_t x; std::memcpy(&x, v, 2); if (x < 0) break; return std::uint64_t(x); }
    case Type::UInt16: { std::uint16_t x; std::memcpy(&x, v, 2); return x; }
    case Type::Int32: { std::int32_t x; std::memcpy(&x, v, 4); if (x < 0) break; return std::uint64_t(x); }
    case Type::UInt32: { std::uint32_t x; std::memcpy(&x, v, 4); return x; }
    default: break;
    }
    fail("invalid list length");
}

// Parses one ASCII token into a value of type, stored in host order.
void parseValue(const char* first, const char* last, Type type, std::uint8_t* to) {
    // Only the sample's type matters: it selects T, and with it the bounds and the number of bytes
    // written, for which the target must have room.
    auto integer = [&](auto sample) {
        using T = decltype(sample);
        // A long long holds the values of all six integer types, so the bounds of T decide: 300 or
        // -1 for a UInt8 ends in a failure.
        long long x = 0;
        const auto [end, error] = std::from_chars(first, last, x);
        if (error != std::errc() || end != last || x < (long long)std::numeric_limits<T>::min() ||
            x > (long long)std::numeric_limits<T>::max()) {
            // Unsigned 32-bit values above the signed range.
            unsigned long long u = 0;
            const auto [uend, uerror] = std::from_chars(first, last, u);
            if (uerror != std::errc() || uend != last || u > (unsigned long long)std::numeric_limits<T>::max()) {
                fail("invalid number '" + std::string(first, last) + "'");
            }
            const T value = T(u);
            std::memcpy(to, &value, sizeof value);
            return;
        }
        const T value = T(x);
        std::memcpy(to, &value, sizeof value);
    };
    auto real = [&](auto sample) {
        using T = decltype(sample);
        T value = 0;
        // The whole token must be used up: "1.5" passes, "1.5f" fails, and so does a value outside
        // the type's range. The decimal point is '.' in any locale.
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last) fail("invalid number '" + std::string(first, last) + "'");
        std::memcpy(to, &value, sizeof value);
    };
    switch (type) {
    case Type::Int8: integer(std::int8_t()); break;
    case Type::UInt8: integer(std::uint8_t()); break;
    case Type::Int16: integer(std::int16_t()); break;
    case Type::UInt16: integer(std::uint16_t()); break;
    case Type::Int32: integer(std::int32_t()); break;
    case Type::UInt32: integer(std::uint32_t()); break;
    case Type::Float32: real(float()); break;
    case Type::Float64: real(double()); break;
    case Type::Invalid: fail("invalid property type");
    }
}

// Whitespace-separated tokens of an ASCII body.
class Tokens {
public:
    // Keeps pointers into the caller's text, which must outlive the object.
    Tokens(const char* first, const char* last) : at_(first), end_(last) {}
    // Whitespace counts too, so this is an upper bound, from which readAscii derives how many
    // tokens can still follow.
    std::uint64_t left() const { return std::uint64_t(end_ - at_); }
    void next(const char*& first, const char*& last) {
        while (at_ < end_ && std::isspace(static_cast<unsigned char>(*at_))) ++at_;
        // Trailing whitespace alone is the end of the file, so a returned token has at least one
        // character.
        if (at_ == end_) fail("unexpected end of file");
        first = at_;
        while (at_ < end_ && !std::isspace(static_cast<unsigned char>(*at_))) ++at_;
        last = at_;
    }

private:
    const char* at_;
    const char* end_;
};

// The largest list length a count type holds (integer types only).
std::uint64_t maxCount(Type type) {
    switch (type) {
    case Type::Int8: return 127;
    case Type::UInt8: return 255;
    case Type::Int16: return 32767;
    case Type::UInt16: return 65535;
    case Type::Int32: return 2147483647;
    case Type::UInt32: return 4294967295u;
    default: return 0;
    }
}

} // namespace

// The 0 for Invalid must not reach the readers, which divide by sizes; parseHeader keeps it out by
// refusing properties of an invalid type.
std::size_t typeSize(Type type) {
    switch (type) {
    case Type::Int8: case Type::UInt8: return 1;
    case Type::Int16: case Type::UInt16: return 2;
    case Type::Int32: case Type::UInt32: case Type::Float32: return 4;
    case Type::Float64: return 8;
    case Type::Invalid: break;
    }
    return 0;
}

// Matching is exact and case-sensitive, so "Float" gives Invalid. The caller decides whether that
// is an error.
Type typeFromWord(const std::string& w) {
    if (w == "char" || w == "int8") return Type::Int8;
    if (w == "uchar" || w == "uint8") return Type::UInt8;
    if (w == "short" || w == "int16") return Type::Int16;
    if (w == "ushort" || w == "uint16") return Type::UInt16;
    if (w == "int" || w == "int32") return Type::Int32;
    if (w == "uint" || w == "uint32") return Type::UInt32;
    if (w == "float" || w == "float32") return Type::Float32;
    if (w == "double" || w == "float64") return Type::Float64;
    return Type::Invalid;
}

// Each word given for a valid type is one that typeFromWord maps back to the same type; keep the
// two in step, or written headers no longer read back.
const char* typeWord(Type type) {
    switch (type) {
    case Type::Int8: return "char";
    case Type::UInt8: return "uchar";
    case Type::Int16: return "short";
    case Type::UInt16: return "ushort";
    case Type::Int32: return "int";
    case Type::UInt32: return "uint";
    case Type::Float32: return "float";
    case Type::Float64: return "double";
    case Type::Invalid: break;
    }
    return "invalid";
}

// Appends what the header declares to comments and elements without clearing them, so a reader
// serves one file. If the first line is not "ply", that line has already been taken from the
// stream when false is returned.
bool PlyReader::parseHeader(std::istream& in) {
    std::string line;
    if (!readHeaderLine(in, line) || line != "ply") return false;
    bool formatSeen = false;
    while (readHeaderLine(in, line)) {
        // Comments are handled before the split into words, so their text keeps its inner blanks.
        // Testing the character after the word sends "comments" on to the unknown-line failure.
        if (line.rfind("comment", 0) == 0 && (line.size() == 7 || line[7] == ' ' || line[7] == '\t')) {
            // Position 8 skips the word and one separator: "comment TextureFile a.png" stores
            // "TextureFile a.png", a bare "comment" an empty string.
            comments.push_back(line.size() > 8 ? line.substr(8) : std::string());
            continue;
        }
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0] == "obj_info") continue;
        if (w[0] == "end_header") {
            // Without this test such a header would be read as ASCII, the initial value of
            // format_.
            if (!formatSeen) fail("header has no format line");
            return true;
        }
        if (w[0] == "format") {
            if (w.size() < 2) fail("invalid format line");
            if (w[1] == "ascii") format_ = Format::Ascii;
            else if (w[1] == "binary_little_endian") format_ = Format::BinaryLittleEndian;
            else if (w[1] == "binary_big_endian") format_ = Format::BinaryBigEndian;
            else fail("unknown format '" + w[1] + "'");
            formatSeen = true;
        } else if (w[0] == "element") {
            if (w.size() < 3) fail("invalid element line");
            elements.push_back({w[1], parseCount(w[2]), {}});
        } else if (w[0] == "property") {
            // A property belongs to the element declared last, so the order of the header lines
            // matters.
            if (elements.empty()) fail("property before any element");
            Property p;
            // With only four words, as in "property list uchar int", the scalar branch looks up
            // "list" as a type, gets Invalid, and the line fails below. With two words p.type
            // keeps its initial Invalid and fails the same way.
            if (w.size() >= 5 && w[1] == "list") {
                p.isList = true;
                p.countType = typeFromWord(w[2]);
                p.type = typeFromWord(w[3]);
                p.name = w[4];
                if (p.countType == Type::Invalid || p.countType == Type::Float32 || p.countType == Type::Float64) {
                    fail("invalid list count type '" + w[2] + "'");
                }
            } else if (w.size() >= 3) {
                p.type = typeFromWord(w[1]);
                p.name = w[2];
            }
            if (p.type == Type::Invalid) fail("invalid property line '" + line + "'");
            elements.back().properties.push_back(p);
        } else {
            fail("unknown header line '" + line + "'");
        }
    }
    fail("header without end_header");
}

// Call it after parseHeader, whose elements it searches, and before read, which fills the block
// shared by the caller and requests_. The request is stored as the last step, so one that throws
// leaves the reader as it was and the caller may try others.
std::shared_ptr<DataBlock> PlyReader::request(const std::string& element, const std::vector<std::string>& properties,
                                              std::uint32_t listHint) {
    const auto e = std::find_if(elements.begin(), elements.end(), [&](const Element& x) { return x.name == element; });
    if (e == elements.end()) fail("element '" + element + "' not found");
    Request r;
    r.element = std::size_t(e - elements.begin());
    // A hint of 6 gives two values per corner, 3 gives one, and 0 is raised to 1 so that the
    // divisions by cornerSize stay defined.
    r.cornerSize = std::max<std::size_t>(1, listHint / 3);
    r.block = std::make_shared<DataBlock>();
    for (const std::string& name : properties) {
        const auto p = std::find_if(e->properties.begin(), e->properties.end(),
                                    [&](const Property& x) { return x.name == name; });
        if (p == e->properties.end()) fail("property '" + name + "' of '" + element + "' not found");
        if (r.block->type != Type::Invalid && r.block->type != p->type) fail("properties of one request differ in type");
        // List values are appended as they are read, while scalars are written at computed
        // offsets, so the two can't share a block.
        if (p->isList && properties.size() != 1) fail("a list property is requested alone");
        r.block->type = p->type;
        // Indices keep the order requested, not the file's: a request for x, y, z packs x first
        // even if the file stores z first.
        r.properties.push_back(std::size_t(p - e->properties.begin()));
    }
    if (r.properties.empty()) fail("empty request");
    requests_.push_back(r);
    return r.block;
}

void PlyReader::sizeScalarBlock(Request& r, std::uint64_t count) {
    // Sized in full so that the readers can write by offset: 4 vertices with three Float32
    // properties give 12 scalars and 48 bytes.
    r.block->count = std::size_t(count) * r.properties.size();
    r.block->bytes.assign(r.block->count * typeSize(r.block->type), 0);
}

void PlyReader::read(std::istream& in) {
    if (format_ == Format::Ascii) readAscii(in);
    else readBinary(in, format_ == Format::BinaryBigEndian);
}

void PlyReader::readBinary(std::istream& in, bool bigEndian) {
    const std::vector<std::uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cursor never passes body.size(), since each advance follows a test of the bytes left;
    // the unsigned differences below rely on that.
    std::size_t at = 0;
    std::uint8_t value[8];
    for (std::size_t ei = 0; ei < elements.size(); ++ei) {
        const Element& element = elements[ei];
        // Such an element has no bytes in the body, and its minimum of 0 would make the division
        // below a division by zero.
        if (element.properties.empty()) continue;
        // The least size of one element: a list counts with its length field only, as it may be
        // empty. If a face is one list with a uchar count, 1000 faces over 999 remaining bytes are
        // refused.
        std::uint64_t minimum = 0;
        for (const Property& p : element.properties) minimum += typeSize(p.isList ? p.countType : p.type);
        if (element.count > (body.size() - at) / minimum) fail("element '" + element.name + "' beyond the end of file");
        // Where each property's values go: (request, position in the request).
        std::vector<std::vector<std::pair<Request*, std::size_t>>> targets(element.properties.size());
        // The pointers into requests_ stay valid because nothing is added to it during the read.
        // One property can feed several requests.
        for (Request& r : requests_) {
            if (r.element != ei) continue;
            for (std::size_t k = 0; k < r.properties.size(); ++k) targets[r.properties[k]].push_back({&r, k});
            // Testing the first property is enough, since request accepts a list only alone. List
            // blocks start empty and grow with the faces.
            if (!element.properties[r.properties[0]].isList) sizeScalarBlock(r, element.count);
        }
        for (std::uint64_t i = 0; i < element.count; ++i) {
            for (std::size_t pi = 0; pi < element.properties.size(); ++pi) {
                const Property& p = element.properties[pi];
                if (!p.isList) {
                    const std::size_t size = typeSize(p.type);
                    // Still needed after the check of the minimum, because earlier lists may have
                    // used more bytes than their length fields.
                    if (body.size() - at < size) fail("unexpected end of file");
                    for (auto& [r, k] : targets[pi]) {
                        // For a Float32 request of x, y, z, the y of vertex 2 goes to byte (2 * 3
                        // + 1) * 4 = 28.
                        loadValue(body.data() + at, size, bigEndian,
                                  r->block->bytes.data() + (i * r->properties.size() + k) * size);
                    }
                    // Advances past unrequested properties as well, or the next one would be read
                    // from the wrong place.
                    at += size;
                    continue;
                }
                const std::size_t countSize = typeSize(p.countType), size = typeSize(p.type);
                if (body.size() - at < countSize) fail("unexpected end of file");
                loadValue(body.data() + at, countSize, bigEndian, value);
                at += countSize;
                const std::uint64_t n = countValue(p.countType, value);
                // Dividing the bytes left avoids the overflow that multiplying a large n could
                // cause; n * size below then fits.
                if (n > (body.size() - at) / size) fail("list of '" + p.name + "' beyond the end of file");
                const std::uint8_t* first = body.data() + at;
                at += std::size_t(n * size);
                for (const auto& target : targets[pi]) {
                    Request* r = target.first;
                    // Values beyond the last full corner are ignored: 7 values at two per corner
                    // make 3 corners.
                    const std::size_t corners = std::size_t(n) / r->cornerSize;
                    if (corners < 3) {
                        ++droppedLists;
                        continue;
                    }
                    const std::size_t cornerBytes = r->cornerSize * size;
                    // Scalars are loaded one by one, since big-endian bytes are reversed within a
                    // value, not across a corner.
                    auto corner = [&](std::size_t c) {
                        for (std::size_t v = 0; v < r->cornerSize; ++v) {
                            loadValue(first + c * cornerBytes + v * size, size, bigEndian, value);
                            r->block->bytes.insert(r->block->bytes.end(), value, value + size);
                        }
                        r->block->count += r->cornerSize;
                    };
                    // The fan's triangles share corner 0: 4 corners give 0 1 2 and 0 2 3. At two
                    // values per corner that adds 12 to the block's count.
                    for (std::size_t c = 1; c + 1 < corners; ++c) {
                        corner(0);
                        corner(c);
                        corner(c + 1);
                    }
                }
            }
        }
    }
}

// Follows the steps of readBinary with tokens in place of bytes. Line breaks carry no meaning, and
// even a number that no request wants must parse as its type.
void PlyReader::readAscii(std::istream& in) {
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Tokens tokens(body.data(), body.data() + body.size());
    std::uint8_t value[8];
    const char *first, *last;
    for (std::size_t ei = 0; ei < elements.size(); ++ei) {
        const Element& element = elements[ei];
        if (element.properties.empty()) continue;
        // Every value takes a character and a separator.
        if (element.count > (tokens.left() + 1) / (2 * element.properties.size())) {
            // The added 1 stands for the separator the last value may lack: "1 2 3" has 5
            // characters, which leaves room for (5 + 1) / 2 = 3 values.
            fail("element '" + element.name + "' beyond the end of file");
        }
        std::vector<std::vector<std::pair<Request*, std::size_t>>> targets(element.properties.size());
        for (Request& r : requests_) {
            if (r.element != ei) continue;
            for (std::size_t k = 0; k < r.properties.size(); ++k) targets[r.properties[k]].push_back({&r, k});
            if (!element.properties[r.properties[0]].isList) sizeScalarBlock(r, element.count);
        }
        std::vector<std::uint8_t> list;
        for (std::uint64_t i = 0; i < element.count; ++i) {
            for (std::size_t pi = 0; pi < element.properties.size(); ++pi) {
                const Property& p = element.properties[pi];
                const std::size_t size = typeSize(p.type);
                if (!p.isList) {
                    tokens.next(first, last);
                    parseValue(first, last, p.type, value);
                    for (auto& [r, k] : targets[pi]) {
                        std::memcpy(r->block->bytes.data() + (i * r->properties.size() + k) * size, value, size);
                    }
                    continue;
                }
                tokens.next(first, last);
                parseValue(first, last, p.countType, value);
                const std::uint64_t n = countValue(p.countType, value);
                // Tested before list is resized, so a huge declared length can't claim memory that
                // the text could not fill.
                if (n > (tokens.left() + 1) / 2) fail("list of '" + p.name + "' beyond the end of file");
                list.resize(std::size_t(n) * size);
                for (std::uint64_t v = 0; v < n; ++v) {
                    tokens.next(first, last);
                    parseValue(first, last, p.type, list.data() + v * size);
                }
                for (auto& [r, k] : targets[pi]) {
                    (void)k;
                    const std::size_t corners = std::size_t(n) / r->cornerSize;
                    if (corners < 3) {
                        ++droppedLists;
                        continue;
                    }
                    const std::size_t cornerBytes = r->cornerSize * size;
                    for (std::size_t c = 1; c + 1 < corners; ++c) {
                        for (std::size_t corner : {std::size_t(0), c, c + 1}) {
                            const std::uint8_t* from = list.data() + corner * cornerBytes;
                            // parseValue has already stored host order, so a whole corner is
                            // copied at once.
                            r->block->bytes.insert(r->block->bytes.end(), from, from + cornerBytes);
                        }
                        r->block->count += 3 * r->cornerSize;
                    }
                }
            }
        }
    }
}

void writePly(std::ostream& out, bool binary, const std::vector<std::string>& comments,
              const std::vector<OutputElement>& elements) {
    // A list's length is written in its count type: an integer type wide
    // enough for it, or the body would not read back as written.
    for (const OutputElement& e : elements)
        for (const OutputProperty& p : e.properties) {
            // This pass ends before any output, so a misfit throws with the stream untouched. A
            // list of 300 values with a UInt8 count is refused, the limit being 255.
            if (p.countType == Type::Invalid) continue;
            const bool integer = p.countType != Type::Float32 && p.countType != Type::Float64;
            if (!integer || p.listLength > maxCount(p.countType))
                throw std::invalid_argument("PLY writer: list \"" + p.name + "\" of " + std::to_string(p.listLength) +
                                            " values does not fit its count type");
        }
    // Another locale could group the digits of a count or write a decimal comma, and the file
    // would not parse. The stream keeps this locale afterwards.
    out.imbue(std::locale::classic());
    out << "ply\nformat " << (binary ? "binary_little_endian" : "ascii") << " 1.0\n";
    for (const std::string& c : comments) out << "comment " << c << "\n";
    for (const OutputElement& e : elements) {
        out << "element " << e.name << " " << e.count << "\n";
        for (const OutputProperty& p : e.properties) {
            if (p.countType != Type::Invalid) {
                out << "property list " << typeWord(p.countType) << " " << typeWord(p.type) << " " << p.name << "\n";
            } else {
                out << "property " << typeWord(p.type) << " " << p.name << "\n";
            }
        }
    }
    out << "end_header\n";
    // Nine significant digits are enough for a Float32 to read back unchanged.
    out.precision(std::numeric_limits<float>::max_digits10);
    auto writeValue = [&](Type type, const std::uint8_t* v) {
        const std::size_t size = typeSize(type);
        if (binary) {
            // Writes host order, which matches the format line on a little-endian host.
            out.write(reinterpret_cast<const char*>(v), std::streamsize(size));
            return;
        }
        switch (type) {
        // Streamed directly, an int8_t prints as a character: 65 would come out as "A". The
        // unsigned conversion of UInt8 has the same reason.
        case Type::Int8: { std::int8_t x; std::memcpy(&x, v, 1); out << int(x); break; }
        case Type::UInt8: out << unsigned(v[0]); break;
        case Type::Int16: { std::int16_t x; std::memcpy(&x, v, 2); out << x; break; }
        case Type::UInt16: { std::uint16_t x; std::memcpy(&x, v, 2); out << x; break; }
        case Type::Int32: { std::int32_t x; std::memcpy(&x, v, 4); out << x; break; }
        case Type::UInt32: { std::uint32_t x; std::memcpy(&x, v, 4); out << x; break; }
        case Type::Float32: { float x; std::memcpy(&x, v, 4); out << x; break; }
        case Type::Float64: { double x; std::memcpy(&x, v, 8); out << x; break; }
        case Type::Invalid: break;
        }
    };
    for (const OutputElement& e : elements) {
        for (std::size_t i = 0; i < e.count; ++i) {
            // Starts afresh for each element, so an ASCII line has blanks between its values but
            // none in front.
            bool firstValue = true;
            auto separate = [&] {
                if (!binary && !firstValue) out << ' ';
                firstValue = false;
            };
            for (const OutputProperty& p : e.properties) {
                // The pointer is untyped and p.type sets the step, so it must match the array
                // behind it.
                const auto* values = static_cast<const std::uint8_t*>(p.values);
                const std::size_t size = typeSize(p.type);
                if (p.countType == Type::Invalid) {
                    separate();
                    writeValue(p.type, values + i * size);
                    continue;
                }
                std::uint8_t count[4] = {};
                const auto n = std::uint32_t(p.listLength);
                // The low bytes come first there, so copying the 1, 2 or 4 bytes of the count type
                // keeps the value, which the first pass has bounded.
                std::memcpy(count, &n, typeSize(p.countType)); // little-endian host
                separate();
                // List counts are integer types of at most 4 bytes (checked above); gcc 12 also follows the 8-byte case.
                #pragma GCC diagnostic push
                #pragma GCC diagnostic ignored "-Warray-bounds"
                writeValue(p.countType, count);
                #pragma GCC diagnostic pop
                for (std::size_t k = 0; k < p.listLength; ++k) {
                    separate();
                    // The lists of one property have equal length and lie back to back: with three
                    // corners per face, corner 1 of face 2 is value 2 * 3 + 1 = 7.
                    writeValue(p.type, values + (i * p.listLength + k) * size);
                }
            }
            if (!binary) out << '\n';
        }
    }
}

} // namespace tsnx::ply
