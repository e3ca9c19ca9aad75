/*
 * Turns a list of objects into a CGM stream, and builds a small cube as sample input. Write
 * encodes the object records into a buffer of their own first, because the container header before
 * them stores their total length; the stream header, that buffer and the trailer are then joined.
 * The version and the flag bits together choose between compact and plain forms. Solid adds its
 * entities through a CgmBRepBuilder, each linking to ids added before it, and takes the finished
 * writer from it.
 */
#include "testsupport/CATTest_CGMWriter.h"

#include "testsupport/CATTest_CgmBRepBuilder.h"

#include <stdexcept>

namespace ferrox::internal::test {

namespace {

// An entry's position is its compact code, so inserting or removing one changes the code of all
// that follow. The second 0 keeps its place for that reason; the search in TypeIndex stops at the
// first.
constexpr std::int16_t theTypes[] = {
    0,   9,   10,  11,  12,  13,  14,  20,  21,  30,  35,  36,  40,  41,  100, 101, 102, 103, 104, 105, 110, 120,
    130, 140, 150, 151, 152, 153, 154, 155, 156, 157, 160, 170, 180, 191, 192, 193, 194, 200, 201, 202, 203, 204,
    210, 211, 212, 213, 214, 215, 216, 220, 231, 239, 240, 241, 242, 243, 0,   244, 245, 246, 247, 250, 251, 252,
    253, 254, 300, 301, 302, 303, 304, 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 420, 421, 450, 451, 460,
    470, 480, 490, 500, 502, 510, 511, 512, 513, 520, 521, 523, 524, 525, 526, 531, 540, 550, 551, 571, 572, 573,
    574, 575, 576, 581, 585, 600, 700, 701, 702, 703, 800, 900, 1,   552, 586, 554, 555, 556, 553, 430, 431, 432,
    433, 434, 435, 436, 437, 438, 439, 440, 441, 442, 443, 444, 445, 446, 447, 448, 449, 410, 557, 558,
};

// Bytes up to the highest one that is not zero: 0 for 0, 2 for 0x100.
int ByteCount(std::uint64_t value)
{
    int count = 0;
    while (value != 0) {
        ++count;
        value >>= 8;
    }
    return count;
}

} // namespace

// Values below 0x80 fit in one byte with the top bit set, so 5 is 85. Larger ones start with a
// header whose bits 3 to 6 mark the bytes that are not zero, and only those follow: 300 is 18 2C
// 01, and 0x10000 is 20 01. The header never has its top bit set, which keeps the two forms apart.
void CATTest_CGMWriter::U32(CATTest_Bytes& out, std::uint32_t value)
{
    if (value < 0x80) {
        out.U8(static_cast<std::uint8_t>(0x80 | value));
        return;
    }
    std::uint8_t header = 0;
    for (int byte = 0; byte < 4; ++byte) {
        if (((value >> (8 * byte)) & 0xFF) != 0) {
            header |= 0x08 << byte;
        }
    }
    out.U8(header);
    for (int byte = 0; byte < 4; ++byte) {
        if ((header & (0x08 << byte)) != 0) {
            out.U8(static_cast<std::uint8_t>(value >> (8 * byte)));
        }
    }
}

// The first byte is twice the number of bytes that follow. Unlike in U32, zero bytes below the
// highest are kept: 0x100 is 04 00 01, and 0 is a single 00.
void CATTest_CGMWriter::U64(CATTest_Bytes& out, std::uint64_t value)
{
    const int count = ByteCount(value);
    out.U8(static_cast<std::uint8_t>(count << 1));
    for (int byte = 0; byte < count; ++byte) {
        out.U8(static_cast<std::uint8_t>(value >> (8 * byte)));
    }
}

// Bit 0 of the first byte marks the one-byte form and bit 1 a negative value, stored as its
// bitwise complement, which cannot overflow as a negation could. For -3 the complement is 2,
// giving 0B; 63 is FD, while 64 needs the longer form 04 40.
void CATTest_CGMWriter::ScalableInt(CATTest_Bytes& out, std::int64_t value)
{
    const bool complement = value < 0;
    const std::uint64_t magnitude = complement ? ~static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::uint8_t flag = complement ? 0x02 : 0x00;
    if (magnitude < 64) {
        out.U8(static_cast<std::uint8_t>((magnitude << 2) | 0x01 | flag));
        return;
    }
    const int count = ByteCount(magnitude);
    out.U8(static_cast<std::uint8_t>((count << 2) | flag));
    for (int byte = 0; byte < count; ++byte) {
        out.U8(static_cast<std::uint8_t>(magnitude >> (8 * byte)));
    }
}

std::uint8_t CATTest_CGMWriter::TypeIndex(std::int16_t type)
{
    for (std::size_t i = 0; i < std::size(theTypes); ++i) {
        if (theTypes[i] == type) {
            return static_cast<std::uint8_t>(i);
        }
    }
    throw std::invalid_argument("no compact index for CGM type " + std::to_string(type));
}

void CATTest_CGMWriter::Signed(CATTest_Bytes& out, std::int64_t value) const
{
    if ((flags & 0x10002) != 0) {
        ScalableInt(out, value);
    } else {
        // Negative values keep their low 32 bits, so -3 becomes FD FF FF FF.
        out.LE32(static_cast<std::uint32_t>(value));
    }
}

std::vector<unsigned char> CATTest_CGMWriter::Write() const
{
    const bool compact = (flags & 0x1) != 0;
    // Headers before 1668 have no flags field, so the records then use stored counts, plain links
    // and plain ids whatever the flags say.
    const std::uint64_t effectiveFlags = version >= 1668 ? flags : 0;

    CATTest_Bytes bodyBytes;
    std::uint64_t lastId = 0;
    for (const Object& object : objects) {
        CATTest_Bytes record;
        // Leaving out the count takes both the object's consent and flag 0x10; without the flag it
        // is always stored.
        if (object.storeCount || (effectiveFlags & 0x10) == 0) {
            U32(record, static_cast<std::uint32_t>(object.links.size()));
        }
        for (std::uint64_t link : object.links) {
            if ((effectiveFlags & 0x4) != 0) {
                // The distance back to the linked object, so object 10 linking to 7 stores 3. A
                // link to a higher id gives a negative number.
                ScalableInt(record, static_cast<std::int64_t>(object.id) - static_cast<std::int64_t>(link));
            } else {
                U32(record, static_cast<std::uint32_t>(link));
            }
        }
        record.Raw(object.body);
        // The size covers the count and links as well as the body. 255 is the largest that fits
        // the one-byte length, and the 0x10 written next announces that form.
        const bool small = record.Size() < 256;
        bodyBytes.U8(small ? 0x10 : 0x00);
        if (compact && version >= 1668) {
            bodyBytes.U8(0x03).U8(TypeIndex(object.type));
        } else {
            bodyBytes.U8(0).U8(0x03).LE16(static_cast<std::uint16_t>(object.type));
        }
        if (small) {
            bodyBytes.U8(static_cast<std::uint8_t>(record.Size()));
        } else {
            bodyBytes.LE32(static_cast<std::uint32_t>(record.Size()));
        }
        if ((effectiveFlags & 0x20) != 0) {
            // The difference from the object before in the list, from 0 for the first, so the
            // bytes depend on the list's order. Ids rising by one cost a single byte, 05.
            ScalableInt(bodyBytes, static_cast<std::int64_t>(object.id) - static_cast<std::int64_t>(lastId));
        } else {
            bodyBytes.LE32(static_cast<std::uint32_t>(object.id));
        }
        lastId = object.id;
        bodyBytes.Raw(record.bytes);
    }

    CATTest_Bytes out;
    out.Zeros(5);
    out.LE32(static_cast<std::uint32_t>(name.size())).Raw(name);
    const std::uint32_t count =
        objectCountOverride >= 0 ? static_cast<std::uint32_t>(objectCountOverride) : static_cast<std::uint32_t>(objects.size());
    if (version >= 1668) {
        out.LE32(static_cast<std::uint32_t>(name.size())).Raw(name);
        if (version < 1675) {
            out.LE16(static_cast<std::uint16_t>(flags));
        } else {
            U64(out, flags);
        }
        if (version >= 1700) {
            out.Zeros(22);
        } else if (version >= 1696) {
            out.Zeros(12);
        } else if (version >= 1680) {
            out.Zeros(4);
        }
        U32(out, count);
        if (version >= 1680) {
            out.U8(0);
        }
    } else {
        if (version == 1120 || version == 1130) {
            out.LE16(legacyFormat);
        }
        U32(out, count);
    }
    U32(out, 2);
    U32(out, 7);
    U32(out, 300);
    if (version >= 1704) {
        out.U8(0);
    }
    out.Zeros(2);
    // The container header.
    if (compact && version >= 1668) {
        out.U8(0).U8(0x04).U8(0);
    } else {
        out.U8(0).U8(0).U8(0x04).LE16(0);
    }
    // An override changes only the stored length; the whole body still follows.
    out.LE32(bodyLengthOverride >= 0 ? static_cast<std::uint32_t>(bodyLengthOverride)
                                     : static_cast<std::uint32_t>(bodyBytes.Size()));
    out.Raw(bodyBytes.bytes);
    U32(out, 1);
    U32(out, 5);
    U32(out, 0);
    if (version >= 1112 && version <= 1670) {
        for (int i = 0; i < 4; ++i) {
            U32(out, i);
        }
    }
    Signed(out, -3);
    for (double value : headerValues) {
        out.LEDouble(value);
    }
    out.Zeros(16);
    return out.bytes;
}

CATTest_CGMWriter CATTest_CGMWriter::Solid(const std::array<double, 3>& corner, double size)
{
    // The entities of a cube's two faces with their real records, in
    // the order of their ids.
    CgmBRepBuilder builder;
    builder.writer.version = 1718;
    builder.writer.flags = CurrentFlags;
    builder.writer.modelExtent = 1e7;
    // Points and vertices: the eight corners, each a cartesian point, a
    // macro point and a vertex.
    std::vector<std::uint64_t> vertices;
    // Corners 0 to 3 go round the bottom square and 4 to 7 repeat them at the top; corner 6 is the
    // one with size added on all three axes.
    for (int index = 0; index < 8; ++index) {
        auto& point = builder.Add<CATSchema_CartesianPoint>();
        point.x = corner[0] + ((index == 1 || index == 2 || index == 5 || index == 6) ? size : 0.0);
        point.y = corner[1] + ((index == 2 || index == 3 || index == 6 || index == 7) ? size : 0.0);
        point.z = corner[2] + (index >= 4 ? size : 0.0);
        builder.Add<CATSchema_MacroPoint>({builder.LastId()});
        builder.Add<CATSchema_Vertex>({builder.LastId()});
        vertices.push_back(builder.LastId());
    }
    // Twelve edges, each on a line, with two points on the edge curve.
    const int ends[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                             {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    std::vector<std::uint64_t> edges;
    for (const auto& end : ends) {
        auto& line = builder.Add<CATSchema_Line>();
        // Each corner added its cartesian point, macro point and vertex in a row, so the point's
        // id is the vertex's less 2. Another entity added between them would break this and the
        // cast.
        const auto& from = static_cast<const CATSchema_CartesianPoint&>(builder.Source(vertices[end[0]] - 2));
        const auto& to = static_cast<const CATSchema_CartesianPoint&>(builder.Source(vertices[end[1]] - 2));
        line.origin = {from.x, from.y, from.z};
        // The direction is the full difference of the ends, not a unit vector, so parameters 0 and
        // 1 are the two corners at any size.
        line.direction = {to.x - from.x, to.y - from.y, to.z - from.z};
        line.endParam = 1.0;
        // Kept now because every later Add moves LastId on, and both points and the edge link to
        // this curve.
        const auto curve = builder.LastId();
        builder.Add<CATSchema_PointOnEdgeCurve>({curve}).parameters = {{0.0, 1}};
        const auto first = builder.LastId();
        builder.Add<CATSchema_PointOnEdgeCurve>({curve}).parameters = {{1.0, 1}};
        const auto second = builder.LastId();
        builder.Add<CATSchema_Edge>({curve, vertices[end[0]], vertices[end[1]], first, second});
        edges.push_back(builder.LastId());
    }
    // Two faces, each a plane with one loop of four p-lines and edges.
    std::vector<std::uint64_t> faces;
    for (int face = 0; face < 2; ++face) {
        auto& plane = builder.Add<CATSchema_Plane>();
        plane.origin = {corner[0], corner[1], corner[2] + (face == 0 ? 0.0 : size)};
        plane.firstAxis = {1.0, 0.0, 0.0};
        plane.secondAxis = {0.0, 1.0, 0.0};
        plane.uScale = plane.vScale = 1.0;
        plane.limits = {0.0, size, 0.0, size};
        const auto planeId = builder.LastId();
        std::vector<std::uint64_t> loopLinks;
        for (int side = 0; side < 4; ++side) {
            auto& pline = builder.Add<CATSchema_PLine>({planeId});
            // The plane's origin is the cube's corner and its axes have scale 1, so parameters are
            // distances from that corner. With size 2, side 1 starts at (2, 0) and runs up to (2,
            // 2).
            pline.origin = {side == 1 ? size : 0.0, side == 2 ? size : 0.0};
            pline.direction = side % 2 == 0 ? CATSchema_MathDirection2D{1.0, 0.0} : CATSchema_MathDirection2D{0.0, 1.0};
            pline.endParam = size;
            loopLinks.push_back(builder.LastId());
            // Face 0 takes edges 0 to 3 and face 1 edges 4 to 7, each placed after its p-line to
            // make a pair. The upright edges 8 to 11 belong to no loop.
            loopLinks.push_back(edges[face * 4 + side]);
        }
        auto& loop = builder.Add<CATSchema_Loop>(loopLinks);
        loop.edges.assign(4, {1, 1, 1});
        // LastId is read before Add runs, so it is still the loop's id here.
        faces.push_back(builder.Add<CATSchema_Face>({planeId, builder.LastId()}).Id());
    }
    // One orientation per face, in the order of the links. Each entity below links to the one
    // added just before it, so these four lines must stay in this order.
    builder.Add<CATSchema_Shell>(faces).orientations = {1, -1};
    builder.Add<CATSchema_Volume>({builder.LastId()});
    builder.Add<CATSchema_Lump>({builder.LastId()});
    builder.Add<CATSchema_Body>({builder.LastId()});
    CATTest_CGMWriter writer = builder.Stream();
    // A type the reader does not decode, linked by nothing.
    Object unknown;
    // Must be a type listed in theTypes, or Write throws when it uses compact headers.
    unknown.type = 9;
    // One past the body's id, so ids keep rising through the list.
    unknown.id = builder.LastId() + 1;
    unknown.body = {0x11, 0x22, 0x33, 0x44};
    writer.objects.push_back(unknown);
    return writer;
}

} // namespace ferrox::internal::test
