#pragma once
// The PLY container: header parsing, property requests, body reading (ASCII,
// binary little- and big-endian) and writing (ASCII, binary little-endian).
// Reading is bounded by the input: every element count and list length is
// checked against the bytes left before anything is allocated. Errors are
// thrown as std::runtime_error.
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tsnx::ply {

enum class Type : std::uint8_t { Invalid, Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

std::size_t typeSize(Type type);
// "char", "uchar", "short", "ushort", "int", "uint", "float", "double" and
// the sized words "int8" ... "float64"; Invalid for anything else.
Type typeFromWord(const std::string& word);
const char* typeWord(Type type);

struct Property {
    std::string name;
    Type type = Type::Invalid;
    bool isList = false;
    Type countType = Type::Invalid;
};

struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;
};

// Values of the requested properties, packed in host byte order.
struct DataBlock {
    Type type = Type::Invalid;
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0; // scalars held
};

class PlyReader {
public:
    // Reads the header. False (nothing thrown) when the input does not start
    // with a PLY header; a malformed line inside the header throws.
    bool parseHeader(std::istream& in);

    // The scalar properties of one element, interleaved per element in the
    // order given (all of one type), or one list property. List faces are
    // fanned into triangles: a list of n corners (n * cornerSize values, the
    // corner size being hint / 3) gives n - 2 triangles; shorter lists are
    // dropped and counted in droppedLists. Throws when the element or a
    // property is missing or the types differ.
    std::shared_ptr<DataBlock> request(const std::string& element, const std::vector<std::string>& properties,
                                       std::uint32_t listHint);

    // Reads the body from the stream positioned after the header.
    void read(std::istream& in);

    std::vector<std::string> comments;
    std::vector<Element> elements;
    std::size_t droppedLists = 0;

private:
    struct Request {
        std::size_t element;
        std::vector<std::size_t> properties;
        std::size_t cornerSize;
        std::shared_ptr<DataBlock> block;
    };
    enum class Format { Ascii, BinaryLittleEndian, BinaryBigEndian };

    // Called once the element's count has been checked against the input.
    static void sizeScalarBlock(Request& r, std::uint64_t count);
    void readBinary(std::istream& in, bool bigEndian);
    void readAscii(std::istream& in);

    Format format_ = Format::Ascii;
    std::vector<Request> requests_;
};

// One element of the output with its properties' values.
struct OutputProperty {
    std::string name;
    Type type = Type::Float32;
    Type countType = Type::Invalid; // Invalid: a scalar property
    std::size_t listLength = 0;
    const void* values = nullptr; // count (or count * listLength) values of type
};

struct OutputElement {
    std::string name;
    std::size_t count = 0;
    std::vector<OutputProperty> properties;
};

// Writes header and body; numbers of ASCII bodies in the classic locale.
void writePly(std::ostream& out, bool binary, const std::vector<std::string>& comments,
              const std::vector<OutputElement>& elements);

} // namespace tsnx::ply
