#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ferrox::internal::test {

// Writes the values of tessellation payloads: encoded integers, bit-packed
// words, big-endian packed bytes, graphic-primitive headers and the
// compressed position and normal arrays.
class CATTest_UvrWriter
{
public:
    std::vector<std::uint8_t> out;

    CATTest_UvrWriter& Byte(std::uint8_t value);
    CATTest_UvrWriter& U32(std::uint32_t value);
    CATTest_UvrWriter& Float(float value);
    // One byte up to 254, otherwise 0xFF and the 32-bit value.
    CATTest_UvrWriter& EncodedInt(std::uint32_t value);
    // Fields of the given widths, packed least significant first into
    // 32-bit words.
    CATTest_UvrWriter& Bits(const std::vector<std::pair<std::uint32_t, unsigned>>& fields);
    CATTest_UvrWriter& PackedBytes(std::uint32_t value, unsigned count);
    CATTest_UvrWriter& GraphicPrimitive(std::uint16_t length);

    // Positions with their codes: 0 all three coordinates, 1 a repeat, 2 z,
    // 3 y and z (the coordinates a code does not store must equal the
    // previous position's).
    CATTest_UvrWriter& Positions(const std::vector<std::array<float, 3>>& points, const std::vector<int>& codes);
    // Unit normals: an axis with codes 6 to 11, any other with the code of
    // its largest component and the two others as 16-bit fractions.
    CATTest_UvrWriter& Normals(const std::vector<std::array<float, 3>>& normals);

    // The records of a tessellation payload. The stream kind (2 in CATIA V5
    // files, 3 in 3DXML archives) and the version choose how indices and
    // lengths are written: bit fields of the vertex count's width in kind 3
    // (continuing the last bit word, as the reader's reservoir does), an
    // encoded integer for lengths from version 1101910 on, big-endian bytes
    // of the count's width otherwise.
    int streamKind = 2;
    std::uint32_t version = 1101910;

    // The next bit field, packed after the previous one; a field that does
    // not fit in the current word continues in a new word written at the end.
    CATTest_UvrWriter& BitField(std::uint32_t value, unsigned width);
    CATTest_UvrWriter& Zeros(std::size_t count);
    CATTest_UvrWriter& Point(const std::array<float, 3>& point);
    // The colour word of red, green, blue and alpha bytes (stream order
    // alpha, blue, green, red).
    CATTest_UvrWriter& Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
    CATTest_UvrWriter& AttributeSet(std::uint32_t word, const std::array<std::uint8_t, 4>& rgba);

    // The record that opens most representations. `numbered` reserves a
    // position (or, when `numberedKnown`, names a known one and ends the
    // record early); `extra` names the position of the extra block, which
    // follows with `extraBytes` skipped bytes unless `extraKnown`.
    struct BagBase
    {
        std::uint32_t identifier = 0;
        bool more = true;
        std::optional<std::uint32_t> numbered{};
        bool numberedKnown = false;
        std::optional<std::uint32_t> extra{};
        bool extraKnown = false;
        std::uint32_t extraBytes = 0;
        std::uint32_t word = 0xFD040400u;
        std::array<std::uint8_t, 4> rgba{255, 255, 255, 255};
    };
    CATTest_UvrWriter& BagRepBase(const BagBase& base);
    // A bag (code 62) with its placement given row by row (written column by
    // column) and its child count; the children follow as shared slots.
    CATTest_UvrWriter& BagRep(const BagBase& base, const std::optional<std::array<float, 16>>& rowMajor,
                              std::int32_t children);
    // Shared slots: a record read in place, a record saved at a position,
    // and a reference to a saved position.
    CATTest_UvrWriter& SlotInPlace() { return Byte(0); }
    CATTest_UvrWriter& SlotSaved(std::uint32_t position) { return Byte(1).EncodedInt(position); }
    CATTest_UvrWriter& SlotReference(std::uint32_t position) { return Byte(1).EncodedInt(position); }

    // A face: triangles, strips and fans over a buffer of `vertexCount`
    // positions; `indexCount` replaces the number of indices written.
    struct Face
    {
        std::vector<std::int32_t> triangles{}; // three per triangle
        std::vector<std::vector<std::int32_t>> strips{};
        std::vector<std::vector<std::int32_t>> fans{};
        std::optional<std::array<float, 3>> normal{};
        std::optional<std::int32_t> indexCount{};
    };
    CATTest_UvrWriter& FaceRecord(const Face& face, std::uint32_t vertexCount);
    CATTest_UvrWriter& Index(std::uint32_t index, std::uint32_t vertexCount);
    CATTest_UvrWriter& Length(std::uint32_t length, std::uint32_t vertexCount);
    CATTest_UvrWriter& EdgeRecord(const std::vector<std::uint32_t>& indices, std::uint32_t vertexCount);
    // A vertex buffer: compressed positions (with their codes) or raw ones,
    // compressed normals.
    CATTest_UvrWriter& VertexBuffer(const std::vector<std::array<float, 3>>& points, const std::vector<int>& codes,
                                    const std::vector<std::array<float, 3>>& normals, bool raw = false);
    // A level of detail whose vertex count is the representation's, with one
    // face and its colour.
    CATTest_UvrWriter& Level(const Face& face, std::uint32_t vertexCount, float value,
                             const std::array<std::uint8_t, 4>& rgba);
    // The primitive sets' count, then sets: an extended set of coded faces
    // with one attribute set each, and a simple set of coded edges.
    CATTest_UvrWriter& ExtendedFaceSet(const std::vector<Face>& faces,
                                       const std::vector<std::array<std::uint8_t, 4>>& rgba,
                                       std::uint32_t vertexCount);
    CATTest_UvrWriter& SimpleEdgeSet(const std::vector<std::vector<std::uint32_t>>& edges, std::uint32_t vertexCount);
    // A polygonal representation (code 95) up to its levels: the base
    // record, the vertex buffer, 4 bytes and the level count. The levels,
    // the primitive sets (count byte first) and PolygonalRepEnd follow.
    CATTest_UvrWriter& PolygonalRepBegin(const BagBase& base, const std::vector<std::array<float, 3>>& points,
                                         const std::vector<int>& codes,
                                         const std::vector<std::array<float, 3>>& normals, std::uint8_t levels);
    CATTest_UvrWriter& PolygonalRepEnd() { return EncodedInt(0); }
    // A cylinder representation (code 65) with count a, whose first cylinder
    // has the axis vector and the rim points; (a / 2) + 1 cylinders in all.
    CATTest_UvrWriter& Cylinder3DRep(const BagBase& base, std::int32_t a, const std::array<float, 3>& axis,
                                     const std::vector<std::array<float, 3>>& rim);
    CATTest_UvrWriter& CylinderGP(const std::array<float, 3>& axis, const std::vector<std::array<float, 3>>& rim);
    CATTest_UvrWriter& Line3DGP(const std::vector<std::array<float, 3>>& vertices);
    CATTest_UvrWriter& Marker3DGP(const std::array<float, 3>& position);
    // A mono-wire representation (code 78) and a point representation (73).
    CATTest_UvrWriter& MonoWireRep(const BagBase& base, const std::vector<std::vector<std::array<float, 3>>>& lines,
                                   const std::vector<std::array<float, 3>>& markers);
    CATTest_UvrWriter& Point3DRep(const BagBase& base, const std::array<float, 3>& position);

    // A tessellation container as the CAD system writes it: the storages
    // "Describe" (whose "MainDataStream" starts with the version; a
    // shorter stream when `describe` is given), "Header" and "SceneGraph",
    // each with a "MainDataStream", "SurfacicReps" beside the payload, and
    // a root stream "MAIN"; layout 2 or 3.
    static std::vector<std::uint8_t> TessellationContainer(const std::vector<std::uint8_t>& payload,
                                                           std::uint32_t version = 1101910, int layout = 2);

    // Points with the code mix of real payloads (about 45 % code 2, 43 %
    // code 1, 7 % code 3 and 5 % code 0), millimetre-sized, and unit normals
    // with a few axes among them.
    static void RealMix(std::size_t count, unsigned seed, std::vector<std::array<float, 3>>& points,
                        std::vector<int>& codes, std::vector<std::array<float, 3>>& normals);

private:
    std::size_t myBitWord = 0;
    unsigned myBitsUsed = 32;
};

} // namespace ferrox::internal::test
