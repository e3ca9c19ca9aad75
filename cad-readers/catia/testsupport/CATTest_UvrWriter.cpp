/*
 * Appends binary tessellation records to one byte buffer, from single integers up to whole
 * representations, and can wrap the result in a storage container. Larger records are chains of
 * smaller ones, and counts are written ahead of what they count. Index widths follow from the
 * stream kind and the vertex count, so the records of one mesh must be given the same vertex
 * count. Bit fields share a partly filled word whose place is remembered between calls, while
 * whole bytes go to the end of the buffer. A generator of random vertices supplies input for the
 * compressed arrays.
 */
#include "testsupport/CATTest_UvrWriter.h"

#include <cmath>
#include <cstring>
#include <random>

#include "testsupport/CATTest_StgTreeWriter.h"

namespace ferrox::internal::test {

CATTest_UvrWriter& CATTest_UvrWriter::Byte(std::uint8_t value)
{
    out.push_back(value);
    return *this;
}

// Writes the low byte first by shifting, whatever the byte order of the machine.
CATTest_UvrWriter& CATTest_UvrWriter::U32(std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::Float(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

// Values up to 254 take one byte. The byte FF announces a full 32-bit value, so 255 itself needs
// the long form: FF FF 00 00 00. A -1 cast to unsigned becomes five FF bytes.
CATTest_UvrWriter& CATTest_UvrWriter::EncodedInt(std::uint32_t value)
{
    return value < 0xFF ? Byte(static_cast<std::uint8_t>(value)) : Byte(0xFF).U32(value);
}

// Packs the fields from the lowest bit up and writes a word whenever 32 bits are full. Value 1 in
// 1 bit and 5 in 3 bits give 1 + (5 << 1) = 11, written as 0B 00 00 00. Fewer than 32 bits wait
// before each field, so widths up to 32 fit the 64-bit store. The last word is filled up with
// zeros, and the word shared by BitField is not touched.
CATTest_UvrWriter& CATTest_UvrWriter::Bits(const std::vector<std::pair<std::uint32_t, unsigned>>& fields)
{
    std::uint64_t word = 0;
    unsigned used = 0;
    for (const auto& [value, width] : fields) {
        word |= (static_cast<std::uint64_t>(value) & ((std::uint64_t(1) << width) - 1)) << used;
        used += width;
        if (used >= 32) {
            U32(static_cast<std::uint32_t>(word));
            word >>= 32;
            used -= 32;
        }
    }
    if (used > 0) {
        U32(static_cast<std::uint32_t>(word));
    }
    return *this;
}

// Writes the high byte first, the reverse of U32: 0x1234 in 2 bytes gives 12 34. The count must be
// at most 4.
CATTest_UvrWriter& CATTest_UvrWriter::PackedBytes(std::uint32_t value, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::GraphicPrimitive(std::uint16_t length)
{
    U32(0).Byte(length & 0xFF).Byte(length >> 8);
    // For the lengths 0, 1 and 65535 no body follows the length field.
    if (length >= 2 && length <= 65534) {
        out.insert(out.end(), length, 0);
    }
    return *this;
}

// Writes a 2-bit code per point and then just the coordinates the code asks for: 0 stores x, y and
// z, 1 stores nothing, 2 stores z, and 3 stores y and z. What is left out should equal the
// previous point, as RealMix arranges; this is not checked. Each point needs a code from 0 to 3.
// Codes 0, 2, 1, 3 pack into the byte D8 and store 3 + 1 + 0 + 2 = 6 values.
CATTest_UvrWriter& CATTest_UvrWriter::Positions(const std::vector<std::array<float, 3>>& points,
                                                const std::vector<int>& codes)
{
    std::vector<std::uint8_t> codeBytes((points.size() + 3) / 4, 0);
    std::vector<float> values;
    for (std::size_t i = 0; i < points.size(); ++i) {
        codeBytes[i / 4] |= static_cast<std::uint8_t>(codes[i] << (2 * (i % 4)));
        const auto& p = points[i];
        switch (codes[i]) {
        case 0:
            values.insert(values.end(), {p[0], p[1], p[2]});
            break;
        case 2:
            values.push_back(p[2]);
            break;
        case 3:
            values.insert(values.end(), {p[1], p[2]});
            break;
        default:
            break;
        }
    }
    out.insert(out.end(), codeBytes.begin(), codeBytes.end());
    // Counts the stored floats, not the points.
    EncodedInt(static_cast<std::uint32_t>(values.size()));
    for (float v : values) {
        Float(v);
    }
    return *this;
}

// Gives each normal a 4-bit code. Codes 6 to 11 are exact axis directions without stored values,
// so (0, 0, -1) is 6 + 4 + 1 = 11. Codes 0 to 5 name the largest component and its sign, and the
// other two are stored as 16-bit numbers: (0.6, 0, 0.8) has code 4 and the values 19660 and 0.
// Components must lie between -1 and 1 to fit. Unlike in Positions, the codes come after the
// values.
CATTest_UvrWriter& CATTest_UvrWriter::Normals(const std::vector<std::array<float, 3>>& normals)
{
    std::vector<std::uint8_t> codeBytes((normals.size() + 1) / 2, 0);
    std::vector<std::int16_t> values;
    for (std::size_t i = 0; i < normals.size(); ++i) {
        const auto& n = normals[i];
        int code = -1;
        for (int axis = 0; axis < 3 && code < 0; ++axis) {
            const int others = (axis + 1) % 3, last = (axis + 2) % 3;
            if (n[others] == 0.0F && n[last] == 0.0F && std::fabs(n[axis]) == 1.0F) {
                code = 6 + 2 * axis + (n[axis] < 0 ? 1 : 0);
            }
        }
        if (code < 0) {
            int axis = 0;
            for (int k = 1; k < 3; ++k) {
                // On a tie the earlier axis is kept.
                if (std::fabs(n[k]) > std::fabs(n[axis])) {
                    axis = k;
                }
            }
            code = 2 * axis + (n[axis] < 0 ? 1 : 0);
            for (int k = 0; k < 3; ++k) {
                if (k != axis) {
                    values.push_back(static_cast<std::int16_t>(std::lround(n[k] * 32767.0F)));
                }
            }
        }
        // An even-numbered normal takes the low half of the byte and an odd-numbered one the high
        // half.
        codeBytes[i / 2] |= static_cast<std::uint8_t>(code << (4 * (i % 2)));
    }
    EncodedInt(static_cast<std::uint32_t>(values.size()));
    for (std::int16_t v : values) {
        Byte(static_cast<std::uint8_t>(v & 0xFF)).Byte(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    out.insert(out.end(), codeBytes.begin(), codeBytes.end());
    return *this;
}

// Wraps the payload as the main stream of "SceneGraph", next to the small streams written with it.
// The version goes into the "Describe" stream, while the layout picks the form of the storage
// container: 3 for "V5_CFV3", other values for "V5_CFV2".
std::vector<std::uint8_t> CATTest_UvrWriter::TessellationContainer(const std::vector<std::uint8_t>& payload,
                                                                  std::uint32_t version, int layout)
{
    CATTest_StgTreeWriter tree("Root");
    tree.version = layout;
    CATTest_UvrWriter describe;
    describe.U32(version).U32(0);
    tree.AddStream(tree.AddStorage(0, "Describe"), "MainDataStream", describe.out);
    tree.AddStream(tree.AddStorage(0, "Header"), "MainDataStream", std::vector<unsigned char>{1, 0, 0, 0});
    const auto scene = tree.AddStorage(0, "SceneGraph");
    // A payload over 64 bytes is cut into three chunks that lie out of order in the file, so it
    // has to be put together from the chunk list.
    tree.AddStream(scene, "MainDataStream", payload, payload.size() > 64 ? 3 : 1);
    tree.AddStream(scene, "SurfacicReps", std::vector<unsigned char>{0, 0, 0, 0});
    tree.AddStream(0, "MAIN", std::vector<unsigned char>{0});
    return tree.Write();
}

// Makes points, codes and normals that fit together: a coordinate that the code leaves out keeps
// its value from the point before. The same seed repeats the data with the same standard library,
// but the distributions may give other numbers with another one.
void CATTest_UvrWriter::RealMix(std::size_t count, unsigned seed, std::vector<std::array<float, 3>>& points,
                                std::vector<int>& codes, std::vector<std::array<float, 3>>& normals)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-50.0F, 50.0F);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::uniform_int_distribution<int> percent(0, 99);
    std::array<float, 3> p = {0, 0, 0};
    points.clear();
    codes.clear();
    normals.clear();
    for (std::size_t i = 0; i < count; ++i) {
        // The first point has no predecessor, so a roll of 99 forces code 0. For the others the
        // limits give code 2 in 45 of 100 cases, code 1 in 43, code 3 in 7 and code 0 in 5.
        const int roll = i == 0 ? 99 : percent(random);
        const int code = roll < 45 ? 2 : roll < 88 ? 1 : roll < 95 ? 3 : 0;
        if (code == 0) {
            p = {coordinate(random), coordinate(random), coordinate(random)};
        } else if (code == 2) {
            p[2] = coordinate(random);
        } else if (code == 3) {
            p[1] = coordinate(random);
            p[2] = coordinate(random);
        }
        points.push_back(p);
        codes.push_back(code);
        // About one normal in ten is an exact axis direction, so that Normals also uses its codes
        // without values.
        if (percent(random) < 10) {
            std::array<float, 3> axis = {0, 0, 0};
            axis[percent(random) % 3] = percent(random) % 2 ? 1.0F : -1.0F;
            normals.push_back(axis);
            continue;
        }
        std::array<float, 3> n = {unit(random), unit(random), unit(random)};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A vector this short is replaced, since dividing by a length near zero gives no usable
        // direction.
        if (length < 1e-3F) {
            n = {0.0F, 0.0F, 1.0F};
        } else {
            n = {n[0] / length, n[1] / length, n[2] / length};
        }
        normals.push_back(n);
    }
}

} // namespace ferrox::internal::test

namespace ferrox::internal::test {

namespace {

// Number of bits needed to write the value: 0 for 0, 3 for 4, 8 for 255 and 9 for 256.
unsigned BitWidth(std::uint32_t value)
{
    unsigned width = 0;
    while (value != 0) {
        ++width;
        value >>= 1;
    }
    return width;
}

// Merges bits into four bytes already in the buffer. They must exist and be zero at the target
// bits, because the value is combined by OR. Copying through a local word allows any alignment.
void PutBits(std::vector<std::uint8_t>& out, std::size_t word, unsigned at, std::uint64_t value, unsigned width)
{
    std::uint32_t current = 0;
    std::memcpy(&current, out.data() + word, 4);
    const std::uint64_t mask = width >= 32 ? 0xFFFFFFFFull : (std::uint64_t(1) << width) - 1;
    current |= static_cast<std::uint32_t>((value & mask) << at);
    std::memcpy(out.data() + word, &current, 4);
}

} // namespace

// Continues the open word at myBitWord, which may lie well before the end of the buffer if bytes
// were added since. A field that does not fit is split: with 30 bits used, the 5-bit value 22 puts
// its low 2 bits into the old word and the remaining 22 >> 2 = 5 into a new one, leaving 3 bits
// used. Widths go up to 32.
CATTest_UvrWriter& CATTest_UvrWriter::BitField(std::uint32_t value, unsigned width)
{
    if (width == 0) {
        return *this;
    }
    const unsigned room = 32 - myBitsUsed;
    if (width <= room) {
        PutBits(out, myBitWord, myBitsUsed, value, width);
        myBitsUsed += width;
        return *this;
    }
    if (room > 0) {
        PutBits(out, myBitWord, myBitsUsed, value, room);
    }
    // The new word starts at the current end of the buffer, after any bytes written in between.
    myBitWord = out.size();
    out.insert(out.end(), 4, 0);
    PutBits(out, myBitWord, 0, std::uint64_t(value) >> room, width - room);
    myBitsUsed = width - room;
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::Zeros(std::size_t count)
{
    out.insert(out.end(), count, 0);
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::Point(const std::array<float, 3>& point)
{
    return Float(point[0]).Float(point[1]).Float(point[2]);
}

CATTest_UvrWriter& CATTest_UvrWriter::Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            std::uint8_t alpha)
{
    // Red is in the highest byte and U32 writes the lowest first, so the buffer holds alpha, blue,
    // green, red.
    return U32(std::uint32_t(red) << 24 | std::uint32_t(green) << 16 | std::uint32_t(blue) << 8 | alpha);
}

CATTest_UvrWriter& CATTest_UvrWriter::AttributeSet(std::uint32_t word, const std::array<std::uint8_t, 4>& rgba)
{
    return U32(word).Color(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Writes the data that the representations share, as nested optional parts, each preceded by a
// byte of 0 or 1. The fields of the base decide which parts appear.
CATTest_UvrWriter& CATTest_UvrWriter::BagRepBase(const BagBase& base)
{
    EncodedInt(0).AttributeSet(base.word, base.rgba);
    EncodedInt(0).EncodedInt(0).Zeros(20).U32(base.identifier).Zeros(3);
    Byte(base.more ? 1 : 0);
    // The short form ends here, without the closing zero of the long form.
    if (!base.more) {
        return *this;
    }
    Byte(base.numbered ? 1 : 0);
    if (base.numbered) {
        EncodedInt(*base.numbered);
    }
    // This part is left out just when a number is given and marked as known; control then goes
    // straight to the closing zero.
    if (!base.numbered || !base.numberedKnown) {
        EncodedInt(0).Zeros(60);
        Byte(base.extra ? 1 : 0);
        if (base.extra) {
            EncodedInt(0).EncodedInt(*base.extra);
            // An extra that is not marked as known carries its full body, whose stated size must
            // match the zeros written after it.
            if (!base.extraKnown) {
                EncodedInt(0).EncodedInt(0).EncodedInt(0).EncodedInt(0);
                EncodedInt(base.extraBytes).EncodedInt(0).EncodedInt(0).Zeros(base.extraBytes + 8);
                EncodedInt(3).Zeros(3);
            }
        }
        for (int i = 0; i < 8; ++i) {
            EncodedInt(0);
        }
        Zeros(76);
    }
    return EncodedInt(0);
}

CATTest_UvrWriter& CATTest_UvrWriter::BagRep(const BagBase& base, const std::optional<std::array<float, 16>>& rowMajor,
                                             std::int32_t children)
{
    Byte(0x62).BagRepBase(base);
    Byte(rowMajor ? 1 : 0);
    if (rowMajor) {
        // The matrix is given by rows but written by columns, so elements 3, 7 and 11 become the
        // 13th to 15th floats.
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                Float((*rowMajor)[4 * row + column]);
            }
        }
    }
    // Just the number is written; the caller appends the children.
    return EncodedInt(static_cast<std::uint32_t>(children));
}

// The width depends on the vertex count, not on the index. With 300 vertices it is 9 bits in
// stream kind 3 and 2 bytes otherwise. From 2^24 vertices on, the 4-byte case becomes an encoded
// integer. A count of 0 gives width 0, and nothing is written.
CATTest_UvrWriter& CATTest_UvrWriter::Index(std::uint32_t index, std::uint32_t vertexCount)
{
    if (streamKind == 3) {
        return BitField(index, BitWidth(vertexCount));
    }
    const unsigned bytes = (BitWidth(vertexCount) + 7) / 8;
    return bytes == 4 ? EncodedInt(index) : PackedBytes(index, bytes);
}

// In stream kind 3, and up to version 1101909 in the others, a length is stored like an index and
// so must fit the width that the vertex count gives.
CATTest_UvrWriter& CATTest_UvrWriter::Length(std::uint32_t length, std::uint32_t vertexCount)
{
    if (streamKind != 3 && version > 1101909) {
        return EncodedInt(length);
    }
    return Index(length, vertexCount);
}

// Writes flags for the parts present, their counts, the total of indices, the normal, the strip
// and fan lengths, then the indices. Two triangles and a strip of 4 give flags 03, counts 2 and 1,
// total 10, length 4 and ten indices.
CATTest_UvrWriter& CATTest_UvrWriter::FaceRecord(const Face& face, std::uint32_t vertexCount)
{
    std::uint8_t flags = 0;
    flags |= face.triangles.empty() ? 0 : 0x01;
    flags |= face.strips.empty() ? 0 : 0x02;
    flags |= face.fans.empty() ? 0 : 0x04;
    flags |= face.normal ? 0x08 : 0;
    Byte(flags);
    if (!face.triangles.empty()) {
        EncodedInt(static_cast<std::uint32_t>(face.triangles.size() / 3));
    }
    if (!face.strips.empty()) {
        EncodedInt(static_cast<std::uint32_t>(face.strips.size()));
    }
    if (!face.fans.empty()) {
        EncodedInt(static_cast<std::uint32_t>(face.fans.size()));
    }
    // Triangles come first, then strips, then fans; the lengths below follow the same order, so
    // that the lists can be separated again.
    std::vector<std::int32_t> indices = face.triangles;
    for (const auto* lists : {&face.strips, &face.fans}) {
        for (const auto& list : *lists) {
            indices.insert(indices.end(), list.begin(), list.end());
        }
    }
    // A count set in the face replaces the true total, so a test can state a wrong one.
    EncodedInt(static_cast<std::uint32_t>(face.indexCount.value_or(static_cast<std::int32_t>(indices.size()))));
    if (face.normal) {
        Point(*face.normal);
    }
    for (const auto* lists : {&face.strips, &face.fans}) {
        for (const auto& list : *lists) {
            Length(static_cast<std::uint32_t>(list.size()), vertexCount);
        }
    }
    for (const std::int32_t index : indices) {
        Index(static_cast<std::uint32_t>(index), vertexCount);
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::EdgeRecord(const std::vector<std::uint32_t>& indices, std::uint32_t vertexCount)
{
    EncodedInt(static_cast<std::uint32_t>(indices.size()));
    for (const std::uint32_t index : indices) {
        Index(index, vertexCount);
    }
    return *this;
}

// Raw applies to the points alone: they are then written as plain floats and the codes are
// ignored, while normals stay compressed.
CATTest_UvrWriter& CATTest_UvrWriter::VertexBuffer(const std::vector<std::array<float, 3>>& points,
                                                   const std::vector<int>& codes,
                                                   const std::vector<std::array<float, 3>>& normals, bool raw)
{
    EncodedInt(static_cast<std::uint32_t>(points.size())).EncodedInt(static_cast<std::uint32_t>(normals.size()));
    Byte(0).Byte(0).Byte(0);
    // The raw flag takes a single bit of the shared word in stream kind 3 and a whole byte in the
    // others.
    if (streamKind == 3) {
        BitField(raw ? 1 : 0, 1);
    } else {
        Byte(raw ? 1 : 0);
    }
    // Empty arrays have no bytes: the reader reads nothing for a count of 0.
    if (raw) {
        for (const auto& point : points) {
            Point(point);
        }
    } else if (!points.empty()) {
        Positions(points, codes);
    }
    return normals.empty() ? *this : Normals(normals);
}

CATTest_UvrWriter& CATTest_UvrWriter::Level(const Face& face, std::uint32_t vertexCount, float value,
                                            const std::array<std::uint8_t, 4>& rgba)
{
    Byte(1).FaceRecord(face, vertexCount).Float(value);
    return AttributeSet(0xFD040400u, rgba);
}

CATTest_UvrWriter& CATTest_UvrWriter::ExtendedFaceSet(const std::vector<Face>& faces,
                                                      const std::vector<std::array<std::uint8_t, 4>>& rgba,
                                                      std::uint32_t vertexCount)
{
    Byte(2).EncodedInt(0).EncodedInt(static_cast<std::uint32_t>(faces.size()));
    for (const auto& face : faces) {
        Byte(0x01).FaceRecord(face, vertexCount);
    }
    // The colours follow after all the faces, and their number is not written; the stated count is
    // that of the faces.
    for (const auto& colour : rgba) {
        AttributeSet(0xFD040400u, colour);
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::SimpleEdgeSet(const std::vector<std::vector<std::uint32_t>>& edges,
                                                    std::uint32_t vertexCount)
{
    Byte(1).EncodedInt(0).EncodedInt(static_cast<std::uint32_t>(edges.size()));
    for (const auto& edge : edges) {
        Byte(0x02).EdgeRecord(edge, vertexCount);
    }
    // One opaque black attribute set serves all the edges.
    return AttributeSet(0xFD040400u, {0, 0, 0, 255});
}

// Opens the record and stops after the number of levels. The caller appends the levels, passing
// the number of points as their vertex count.
CATTest_UvrWriter& CATTest_UvrWriter::PolygonalRepBegin(const BagBase& base,
                                                        const std::vector<std::array<float, 3>>& points,
                                                        const std::vector<int>& codes,
                                                        const std::vector<std::array<float, 3>>& normals,
                                                        std::uint8_t levels)
{
    Byte(0x95).EncodedInt(0).BagRepBase(base).Byte(1).VertexBuffer(points, codes, normals);
    return Zeros(4).Byte(levels);
}

CATTest_UvrWriter& CATTest_UvrWriter::Line3DGP(const std::vector<std::array<float, 3>>& vertices)
{
    GraphicPrimitive(0).EncodedInt(static_cast<std::uint32_t>(vertices.size())).EncodedInt(0);
    for (const auto& vertex : vertices) {
        Point(vertex);
    }
    return *this;
}

CATTest_UvrWriter& CATTest_UvrWriter::CylinderGP(const std::array<float, 3>& axis,
                                                 const std::vector<std::array<float, 3>>& rim)
{
    GraphicPrimitive(0).Zeros(40);
    EncodedInt(static_cast<std::uint32_t>(rim.size())).EncodedInt(0).Point(axis);
    for (const auto& point : rim) {
        Point(point);
    }
    return Point({0, 0, -1}).Point({0, 0, 1});
}

// Writes a / 2 + 1 cylinders, of which the first has the rim. With a = 4 there are 16 zero bytes
// and three cylinders, two of them with an empty rim, then an empty line. The number must not be
// negative.
CATTest_UvrWriter& CATTest_UvrWriter::Cylinder3DRep(const BagBase& base, std::int32_t a,
                                                    const std::array<float, 3>& axis,
                                                    const std::vector<std::array<float, 3>>& rim)
{
    Byte(0x65).EncodedInt(0).BagRepBase(base).EncodedInt(static_cast<std::uint32_t>(a));
    Zeros(4 * static_cast<std::size_t>(a));
    for (std::int32_t i = 0; i < a / 2 + 1; ++i) {
        CylinderGP(axis, i == 0 ? rim : std::vector<std::array<float, 3>>());
    }
    return Line3DGP({});
}

CATTest_UvrWriter& CATTest_UvrWriter::Marker3DGP(const std::array<float, 3>& position)
{
    return GraphicPrimitive(0).EncodedInt(0).EncodedInt(0).Point(position);
}

// Each line is followed by its own 8 zero bytes, while the markers share one such block after the
// last, which is absent when there are no markers.
CATTest_UvrWriter& CATTest_UvrWriter::MonoWireRep(const BagBase& base,
                                                  const std::vector<std::vector<std::array<float, 3>>>& lines,
                                                  const std::vector<std::array<float, 3>>& markers)
{
    Byte(0x78).EncodedInt(0).BagRepBase(base).Zeros(12).EncodedInt(static_cast<std::uint32_t>(lines.size()));
    for (const auto& line : lines) {
        Line3DGP(line).Zeros(8);
    }
    EncodedInt(static_cast<std::uint32_t>(markers.size()));
    for (const auto& marker : markers) {
        Marker3DGP(marker);
    }
    return markers.empty() ? *this : Zeros(8);
}

CATTest_UvrWriter& CATTest_UvrWriter::Point3DRep(const BagBase& base, const std::array<float, 3>& position)
{
    return Byte(0x73).EncodedInt(0).BagRepBase(base).Zeros(1).Marker3DGP(position);
}

} // namespace ferrox::internal::test
