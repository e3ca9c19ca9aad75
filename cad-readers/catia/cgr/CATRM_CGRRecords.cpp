/*
 * Reads record bodies from a stream that gives no lengths, so each field is consumed in order and
 * at its exact size, whether or not its value is kept. The helpers at the top decode integers,
 * check counts against the payload and read nested records one depth level down. A nested record
 * of known class goes through ReadNew, while one that carries a code goes through CATRM_UVRParser.
 * The polygonal records near the end also build contexts that pass the vertex count downward,
 * because the widths of indices and lengths follow from it.
 */
#include "cgr/CATRM_CGRRecords.h"

#include <string>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "cgr/CATRM_CGRPolygonalRepDriverContext.h"
#include "cgr/CATRM_UVRDecoder.h"
#include "cgr/CATRM_UVRParser.h"
#include "cgr/CATRM_UVRParserHelper.h"

namespace ferrox::internal {

namespace {

// The least bits an element of a list takes in the stream: a byte for a
// record or an encoded integer, 96 for three binary32 values, one for an
// index or length of any width (a width of zero counts one bit too).
constexpr std::uint64_t RecordBits = 8;
constexpr std::uint64_t PointBits = 96;
constexpr std::uint64_t IndexBits = 1;

std::uint32_t U(CATRM_UVRSource& source)
{
    return CATRM_UVRDecoder(source).DecodeUInt();
}

std::int32_t I(CATRM_UVRSource& source)
{
    return CATRM_UVRDecoder(source).DecodeInt();
}

// Steps over n encoded integers whose values are not kept. Their size varies, so they have to be
// walked one at a time and cannot be skipped as a fixed number of bytes.
void E(CATRM_UVRSource& source, unsigned long n)
{
    CATRM_UVRDecoder(source).SkipEncodedInt(n);
}

// A count of elements of at least `bits` bits each, checked against what is
// left of the payload (the bytes and the bits still held from the last word).
std::uint64_t Count(const CATRM_UVRSource& source, std::uint64_t count, std::uint64_t bits, const char* record)
{
    // With 10 bytes left and 4 bits held there are 84 bits, enough for 10 records of 8 bits but
    // not for a single 96-bit point.
    const std::uint64_t left = std::uint64_t(source.Remaining()) * 8 + source.reservoirCount;
    // Dividing the space left, instead of multiplying the count, keeps the test free of overflow.
    if (count > left / bits) {
        RaiseInvalidSource(std::string("CGR ") + record + ": count exceeds the payload");
    }
    return count;
}

// The sign is tested before the cast, since -1 would otherwise turn into a huge unsigned number
// and be reported as exceeding the payload.
std::uint64_t SignedCount(const CATRM_UVRSource& source, std::int32_t count, std::uint64_t bits, const char* record)
{
    if (count < 0) {
        RaiseInvalidSource(std::string("CGR ") + record + ": negative count");
    }
    return Count(source, static_cast<std::uint64_t>(count), bits, record);
}

// One level deeper for a nested record without code.
class Nested
{
public:
    // Enter and Leave are tied to the object's lifetime, so the depth is also restored when the
    // read in between ends with an exception.
    explicit Nested(CATRM_CGRDriverContext& context) : myContext(context) { context.Enter(); }
    ~Nested() { myContext.Leave(); }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

private:
    CATRM_CGRDriverContext& myContext;
};

// A record of class T without code, into a new entity.
template <class T>
CATCGRSchema_Ptr<T> ReadNew(CATRM_UVRSource& source, CATRM_CGRDriverContext& context)
{
    // The stream names no class for this record. T is fixed by the caller, and the matching Read
    // overload follows from it.
    CATCGRSchema_Ptr<T> entity(new T());
    const Nested level(context);
    CATRM_CGRRecords::Read(source, *entity, context);
    return entity;
}

// A record of class T read for the cursor only.
template <class T>
void ReadDropped(CATRM_UVRSource& source, CATRM_CGRDriverContext& context)
{
    // The entity goes away with the returned handle. Parsing it in full is still needed to find
    // where the record ends, and what it saves into the context stays there.
    ReadNew<T>(source, context);
}

CATCGRSchema_Point P3(CATRM_UVRSource& source)
{
    return CATRM_UVRParserHelper::ParsePoint(source);
}

// The counts that arrive here begin as 32-bit values read from the stream, so the narrowing loses
// nothing.
std::uint32_t Width(std::uint64_t vertexCount)
{
    return static_cast<std::uint32_t>(vertexCount);
}

// An index: bits of the vertex count's width in stream kind 3, its bytes
// big-endian otherwise.
std::uint32_t ReadIndex(CATRM_UVRSource& source, const CATRM_CGRDriverContext& context, std::uint32_t w)
{
    // Here w is the vertex count itself, not a width; the helpers turn it into the number of bits
    // or bytes to read.
    if (context.streamKind == 3) {
        return source.GetBits(CATRM_UVRSource::GetBitWidthForValue(w));
    }
    return source.UnpackCBytes(CATRM_UVRSource::GetBytesWidthForValue(w));
}

// A strip or fan length: as an index, but an encoded integer in stream
// kind 2 from version 1101910 on.
std::uint32_t ReadLength(CATRM_UVRSource& source, const CATRM_CGRDriverContext& context, std::uint32_t w)
{
    // Stream kind 3 is tested first, so the version has no influence there.
    if (context.streamKind == 3) {
        return source.GetBits(CATRM_UVRSource::GetBitWidthForValue(w));
    }
    if (context.version > 1101909) {
        return U(source);
    }
    return source.UnpackCBytes(CATRM_UVRSource::GetBytesWidthForValue(w));
}

// Looks at the position alone, not at whether an entity is stored there.
bool IsSaved(const CATRM_CGRDriverContext& context, std::uint32_t index)
{
    return index < context.savedEntities.size();
}

} // namespace

// Keeps only the attributes and the identifier. Optional blocks are announced by flags, and a
// block that carries a position in the saved table is present in the stream only if that position
// is not yet taken.
void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_BagRepBase& entity, CATRM_CGRDriverContext& context)
{
    U(source);
    entity.attributes = ReadNew<CATCGRSchema_GraphicAttributeSet>(source, context);
    I(source);
    I(source);
    source.Skip(20);
    entity.identifier = source.GetU32();
    source.Skip(3);
    // A false flag ends the record at this point; the integer at the very end is read only after a
    // true one.
    if (!source.GetBool()) {
        return;
    }
    // Stays false when the block has no position, so such a block is read inline just like one met
    // for the first time.
    bool known = false;
    if (source.GetBool()) {
        const std::uint32_t position = U(source);
        known = IsSaved(context, position);
        if (!known) {
            // The block's content is not kept, but its position is recorded so that a later record
            // naming it does not expect the data again.
            context.SaveIndexWithoutEntity(position);
        }
    }
    if (!known) {
        I(source);
        source.Skip(60);
        if (source.GetBool()) {
            U(source);
            const std::uint32_t position = U(source);
            // This inner block has its own position and its own test, independent of the outer
            // one, and is recorded only after its data has been consumed.
            if (!IsSaved(context, position)) {
                for (int i = 0; i < 4; ++i) {
                    U(source);
                }
                const std::uint64_t n = U(source);
                U(source);
                U(source);
                // The sum is formed in 64 bits, so adding 8 cannot wrap even for the largest
                // 32-bit n.
                source.Skip(n + 8);
                // The length is decoded before the skip starts, so the skipped bytes are those
                // after the integer.
                source.Skip(U(source));
                context.SaveIndexWithoutEntity(position);
            }
        }
        E(source, 8);
        source.Skip(76);
    }
    U(source);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_BagRep& entity, CATRM_CGRDriverContext& context)
{
    // The base part is read into a temporary, so its attributes and identifier do not reach the
    // bag.
    ReadDropped<CATCGRSchema_BagRepBase>(source, context);
    if (source.GetByte() == 1) {
        // The stream holds the matrix column by column.
        std::array<float, 16> matrix{};
        for (int k = 0; k < 16; ++k) {
            // For example, k = 1 is column 0, row 1 and goes to matrix[4], while k = 12 is column
            // 3, row 0 and goes to matrix[3]. The result is stored row by row.
            const int column = k / 4, row = k % 4;
            matrix[4 * row + column] = source.GetFloat();
        }
        entity.transformation = matrix;
    }
    const std::uint64_t n = SignedCount(source, I(source), RecordBits, "bag children");
    entity.children.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        // The slot is added first and filled in place, so the list has n entries even if a read
        // leaves one unset.
        entity.children.emplace_back();
        CATRM_UVRParser::ReadSharedEntity(source, entity.children.back(), context);
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_BagRepWithToleranceScale& entity,
                            CATRM_CGRDriverContext& context)
{
    U(source);
    // The cast selects the BagRep overload. Passing the entity as it is would select this same
    // overload and recurse without end.
    Read(source, static_cast<CATCGRSchema_BagRep&>(entity), context);
    entity.toleranceScale = source.GetFloat();
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Filter3DBagRep& entity,
                            CATRM_CGRDriverContext& context)
{
    E(source, 1);
    Read(source, static_cast<CATCGRSchema_BagRep&>(entity), context);
    U(source);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Semantic3DBagRep& entity,
                            CATRM_CGRDriverContext& context)
{
    E(source, 1);
    Read(source, static_cast<CATCGRSchema_BagRep&>(entity), context);
    source.Skip(1);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Vis3DFixedSizeNodeGroupRep& entity,
                            CATRM_CGRDriverContext& context)
{
    Read(source, static_cast<CATCGRSchema_BagRep&>(entity), context);
    entity.value = source.GetFloat();
    // Only the value 1 announces a point; for other values nothing more is read.
    if (source.GetByte() == 1) {
        entity.point = P3(source);
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_2DTo3DRep&, CATRM_CGRDriverContext& context)
{
    // Nothing of this record is kept. It is walked to its end so that the next one starts at the
    // right place.
    ReadDropped<CATCGRSchema_BagRepBase>(source, context);
    source.Skip(1);
    E(source, 2);
    source.Skip(12);
    E(source, 3);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Axis3DSystemRep& entity,
                            CATRM_CGRDriverContext& context)
{
    U(source);
    entity.child = ReadNew<CATCGRSchema_Custom3DRep>(source, context);
    E(source, 2);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Custom3DRep& entity, CATRM_CGRDriverContext& context)
{
    U(source);
    ReadDropped<CATCGRSchema_BagRepBase>(source, context);
    const std::uint64_t n = Count(source, U(source), RecordBits, "custom children");
    entity.children.reserve(n);
    entity.attributeSets.reserve(n);
    // Each child is followed directly by its attribute set, so both lists are filled in step and
    // share an index.
    for (std::uint64_t i = 0; i < n; ++i) {
        entity.children.emplace_back();
        CATRM_UVRParser::DoPaste(source, entity.children.back(), context, nullptr);
        entity.attributeSets.push_back(ReadNew<CATCGRSchema_GraphicAttributeSet>(source, context));
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Cylinder3DRep& entity,
                            CATRM_CGRDriverContext& context)
{
    E(source, 1);
    // Unlike the bag, this record keeps the base part in the entity itself.
    Read(source, static_cast<CATCGRSchema_BagRepBase&>(entity), context);
    // Counts four-byte values, hence 32 bits each; once accepted, the skip below stays within the
    // payload.
    const std::uint64_t a = SignedCount(source, I(source), 32, "cylinder count");
    source.Skip(4 * a);
    // The number of cylinders follows from a: 0 gives 1, 4 gives 3, and 5 also gives 3 because the
    // division rounds down. It is checked separately because the skip has used up part of the
    // payload.
    const std::uint64_t cylinders = Count(source, a / 2 + 1, RecordBits, "cylinder count");
    entity.cylinders.reserve(cylinders);
    for (std::uint64_t i = 0; i < cylinders; ++i) {
        entity.cylinders.push_back(ReadNew<CATCGRSchema_CylinderGP3D>(source, context));
    }
    ReadDropped<CATCGRSchema_Line3DGP>(source, context);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_CylinderGP3D& entity,
                            CATRM_CGRDriverContext& context)
{
    ReadDropped<CATCGRSchema_BoundingGP3D>(source, context);
    const std::int32_t n = I(source);
    entity.value = I(source);
    entity.vector = P3(source);
    // A negative count is not refused here; like zero, it means that no points follow and the
    // normals come next.
    if (n > 0) {
        const std::uint64_t points = Count(source, static_cast<std::uint64_t>(n), PointBits, "cylinder points");
        entity.points.reserve(points);
        for (std::uint64_t i = 0; i < points; ++i) {
            entity.points.push_back(P3(source));
        }
    }
    entity.firstNormal = P3(source);
    entity.secondNormal = P3(source);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_BoundingGP3D&, CATRM_CGRDriverContext&)
{
    CATRM_UVRParserHelper::SkipGraphicPrimitive(source);
    source.Skip(40);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Fixed3DArrowGP&, CATRM_CGRDriverContext&)
{
    CATRM_UVRParserHelper::SkipGraphicPrimitive(source);
    source.Skip(24);
    E(source, 2);
    // A non-zero integer announces a block whose byte length comes next. After a zero, neither the
    // length nor the block is read.
    if (U(source) != 0) {
        source.Skip(U(source));
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Fixed3D2ArrowGP& entity,
                            CATRM_CGRDriverContext& context)
{
    // There are no fields beyond those of the single arrow, whose overload the cast selects.
    Read(source, static_cast<CATCGRSchema_Fixed3DArrowGP&>(entity), context);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_FixedPlaneGP&, CATRM_CGRDriverContext&)
{
    CATRM_UVRParserHelper::SkipGraphicPrimitive(source);
    source.Skip(41);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_GraphicAttributeSet& entity,
                            CATRM_CGRDriverContext& context)
{
    entity.attributeWord = source.GetU32();
    Read(source, entity.color, context);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_RGBAColor& entity, CATRM_CGRDriverContext&)
{
    // Red is in the top byte and alpha in the lowest. The word 0xFF800000 gives red 1, green
    // 128/255 (about 0.502), blue 0 and alpha 0.
    const std::uint32_t v = source.GetU32();
    entity.red = static_cast<float>(v >> 24) / 255.0F;
    entity.green = static_cast<float>((v >> 16) & 0xFFu) / 255.0F;
    entity.blue = static_cast<float>((v >> 8) & 0xFFu) / 255.0F;
    entity.alpha = static_cast<float>(v & 0xFFu) / 255.0F;
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Line3D& entity, CATRM_CGRDriverContext&)
{
    const std::uint32_t n = U(source);
    U(source);
    // Count either raises or returns n unchanged, so the loop can run on n itself.
    entity.vertices.reserve(Count(source, n, PointBits, "line vertices"));
    for (std::uint32_t i = 0; i < n; ++i) {
        entity.vertices.push_back(P3(source));
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Line3DGP& entity, CATRM_CGRDriverContext&)
{
    CATRM_UVRParserHelper::SkipGraphicPrimitive(source);
    const std::uint32_t n = U(source);
    E(source, 1);
    entity.vertices.reserve(Count(source, n, PointBits, "line vertices"));
    for (std::uint32_t i = 0; i < n; ++i) {
        entity.vertices.push_back(P3(source));
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Line3DRep& entity, CATRM_CGRDriverContext& context)
{
    E(source, 1);
    ReadDropped<CATCGRSchema_BagRepBase>(source, context);
    entity.child = ReadNew<CATCGRSchema_Line3DGP>(source, context);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Marker3D& entity, CATRM_CGRDriverContext&)
{
    E(source, 1);
    U(source);
    entity.position = P3(source);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Marker3DGP& entity, CATRM_CGRDriverContext& context)
{
    CATRM_UVRParserHelper::SkipGraphicPrimitive(source);
    // After the primitive header the body is that of the plain marker; the cast keeps the call
    // from selecting this overload again.
    Read(source, static_cast<CATCGRSchema_Marker3D&>(entity), context);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_MonoWireRep& entity,
                            CATRM_CGRDriverContext& context)
{
    E(source, 1);
    ReadDropped<CATCGRSchema_BagRepBase>(source, context);
    source.Skip(12);
    const std::uint64_t n = Count(source, U(source), RecordBits, "wire lines");
    entity.lines.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        entity.lines.push_back(ReadNew<CATCGRSchema_Line3DGP>(source, context));
        source.Skip(8);
    }
    const std::uint64_t m = Count(source, U(source), RecordBits, "markers");
    entity.markers.reserve(m);
    for (std::uint64_t i = 0; i < m; ++i) {
        entity.markers.push_back(ReadNew<CATCGRSchema_Marker3DGP>(source, context));
    }
    // Each line above has eight trailing bytes of its own. The markers have eight for the whole
    // list, and none when the list is empty.
    if (m != 0) {
        source.Skip(8);
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Point3DRep& entity, CATRM_CGRDriverContext& context)
{
    E(source, 1);
    ReadDropped<CATCGRSchema_BagRepBase>(source, context);
    source.Skip(1);
    entity.child = ReadNew<CATCGRSchema_Marker3DGP>(source, context);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Representation& entity,
                            CATRM_CGRDriverContext& context)
{
    // The child's class comes from a code in the stream, unlike with ReadNew, so the handle can
    // stay null when the code has no driver.
    CATRM_UVRParser::DoPaste(source, entity.child, context, nullptr);
}

// The polygonal records.

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_PolygonalRep& entity,
                            CATRM_CGRDriverContext& context)
{
    U(source);
    entity.base = ReadNew<CATCGRSchema_BagRepBase>(source, context);
    // Remains 0 without a vertex buffer, and the widths further down are then those computed for
    // the value 0.
    std::uint64_t vertexCount = 0;
    if (source.GetBool()) {
        entity.vertexBuffer = ReadNew<CATCGRSchema_VertexBuffer>(source, context);
        vertexCount = entity.vertexBuffer->positions.size();
    }
    // Has to come after the vertex buffer, whose size it takes. One instance serves the levels and
    // the primitive sets, so short faces below it share one warning.
    CATRM_CGRPolygonalRepDriverContext representation(context, vertexCount);
    source.Skip(4);
    // A one-byte count reserves 255 entries at most, so it does without the Count check.
    const std::uint8_t levels = source.GetByte();
    entity.levelsOfDetail.reserve(levels);
    for (unsigned i = 0; i < levels; ++i) {
        entity.levelsOfDetail.push_back(ReadNew<CATCGRSchema_PolygonalLOD>(source, representation));
    }
    entity.primitiveSets = CATRM_UVRPrimitiveSetParser::Parse(source, representation);
    U(source);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_VertexBuffer& entity,
                            CATRM_CGRDriverContext& context)
{
    const std::uint32_t positions = U(source);
    const std::uint32_t normals = U(source);
    // The three flags stand together, but their blocks do not: the first block comes before the
    // positions, the other two after the normals.
    const bool first = source.GetBool();
    const bool second = source.GetBool();
    const bool third = source.GetBool();
    if (first) {
        const std::uint8_t k = source.GetByte();
        // There are k four-byte values per position, so k = 2 with 100 positions skips 800 bytes.
        // Starting from a size_t factor keeps the product out of 32-bit arithmetic.
        source.Skip(std::size_t(4) * k * positions);
    }
    // The flag is a single bit in stream kind 3; taking a byte there would swallow seven bits of
    // what follows.
    const bool raw = context.streamKind == 3 ? source.GetBits(1) != 0 : source.GetByte() != 0;
    CATRM_UVRDecoder decoder(source);
    if (raw) {
        // The 96-bit minimum holds for raw positions only. A packed one can take as little as two
        // bits, so the decoder does its own checks.
        Count(source, positions, PointBits, "positions");
        for (std::uint32_t i = 0; i < positions; ++i) {
            entity.positions.push_back(P3(source));
        }
    } else {
        entity.positions = decoder.DecodePositions(positions);
    }
    // The raw flag concerns the positions alone; normals are packed in both cases.
    entity.normals = decoder.DecodeNormals(normals);
    if (second) {
        source.Skip(std::size_t(8) * positions);
    }
    if (third) {
        source.Skip(std::size_t(24) * positions);
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_PolygonalLOD& entity,
                            CATRM_CGRDriverContext& context)
{
    const std::uint64_t outer = CATRM_CGRPolygonalRepDriverContext::VertexCountOf(context);
    const std::uint8_t f = source.GetByte();
    // When f is 1 the level shares the outer count. Otherwise its own count follows, in as many
    // bits as the outer count calls for, and as bits in every stream kind.
    const std::uint64_t vertexCount =
        f == 1 ? outer : source.GetBits(CATRM_UVRSource::GetBitWidthForValue(Width(outer)));
    // The lambda ends the life of the level's context right after the face. Its skipped codes are
    // thus handed back before the attributes are read with the outer context.
    auto face = [&] {
        CATRM_CGRPolygonalRepDriverContext level(context, vertexCount);
        return ReadNew<CATCGRSchema_Face>(source, level);
    }();
    entity.levelValue = source.GetFloat();
    const auto attributes = ReadNew<CATCGRSchema_GraphicAttributeSet>(source, context);
    // The attributes follow the face in the stream, so they can be attached only once the face has
    // been read.
    face->surfaceAttributes = CATRM_UVRParserHelper::ConvertToSurfaceAttributes(*attributes);
    CATCGRSchema_Ptr<CATCGRSchema_Faces> faces(new CATCGRSchema_Faces());
    faces->primitives.push_back(face);
    entity.faceSets.push_back(faces);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Face& entity, CATRM_CGRDriverContext& context)
{
    const std::uint32_t w = Width(CATRM_CGRPolygonalRepDriverContext::VertexCountOf(context));
    const std::uint8_t flags = source.GetByte();
    // The three low flag bits tell which counts are present, and an absent one is 0 without being
    // read. Flags of 0x05, for example, give a triangle count and a fan count but no strip count.
    const std::uint64_t t = (flags & 0x01) != 0 ? U(source) : 0;
    const std::uint64_t s = Count(source, (flags & 0x02) != 0 ? U(source) : 0, IndexBits, "face strips");
    const std::uint64_t f = Count(source, (flags & 0x04) != 0 ? U(source) : 0, IndexBits, "face fans");
    const std::int32_t signedCount = I(source);
    if (signedCount < 0) {
        RaiseInvalidSource("CGR face indices: negative count");
    }
    if ((flags & 0x08) != 0) {
        entity.normal = P3(source);
    }
    std::vector<std::uint32_t> lengths;
    // Each count was checked alone against the space left; the sum is checked again because both
    // sets of lengths have to fit together.
    lengths.reserve(Count(source, s + f, IndexBits, "face strips and fans"));
    // Adds up the indices the groups will take: one triangle, one strip of 4 and no fan need 3 + 4
    // = 7. It also bounds t, which has no check of its own, because needed is compared with n
    // before triangles are reserved.
    std::uint64_t needed = 3 * t;
    for (std::uint64_t i = 0; i < s + f; ++i) {
        lengths.push_back(ReadLength(source, context, w));
        needed += lengths.back();
    }
    // The count was read earlier but is checked only now, since the normal and the lengths have
    // used up payload in between.
    const std::uint64_t n = Count(source, static_cast<std::uint64_t>(signedCount), IndexBits, "face indices");
    CATCGRSchema_IndexList indices;
    indices.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        indices.push_back(static_cast<std::int32_t>(ReadIndex(source, context, w)));
    }
    if (needed > n) {
        // The cursor stays aligned (exactly n indices were read); the face
        // keeps no groups.
        auto* polygonal = dynamic_cast<CATRM_CGRPolygonalRepDriverContext*>(&context);
        // Outside a polygonal context there is no flag to remember the warning, so each short face
        // warns.
        if (polygonal == nullptr || !*polygonal->shortFaceWarned) {
            CATBase_Warn("CGR face with " + std::to_string(n) + " indices needs " + std::to_string(needed) +
                         "; it is left empty");
            if (polygonal != nullptr) {
                *polygonal->shortFaceWarned = true;
            }
        }
        return;
    }
    // Groups lie in the order triangles, strips, fans. In the example of 7 indices, the triangle
    // takes 0 to 2 and the strip 3 to 6. Since needed is at most n, next stays within the list;
    // indices past needed go unused.
    auto next = indices.begin();
    entity.triangles.reserve(t);
    for (std::uint64_t i = 0; i < t; ++i, next += 3) {
        entity.triangles.emplace_back(next, next + 3);
    }
    for (std::uint64_t i = 0; i < s + f; ++i) {
        const std::uint32_t length = lengths[i];
        // A zero length adds no group, so the entity can end up with fewer strips or fans than
        // were counted.
        if (length != 0) {
            (i < s ? entity.strips : entity.fans).emplace_back(next, next + length);
            next += length;
        }
    }
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_Edge3D& entity, CATRM_CGRDriverContext& context)
{
    const std::uint32_t w = Width(CATRM_CGRPolygonalRepDriverContext::VertexCountOf(context));
    const std::uint64_t n = Count(source, U(source), IndexBits, "edge indices");
    entity.vertexIndices.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        entity.vertexIndices.push_back(ReadIndex(source, context, w));
    }
}

std::vector<CATCGRSchema_EntityHandle> CATRM_CGRPrimitiveSetDriver::ParseEntities(CATRM_UVRSource& source,
                                                                                  CATRM_CGRDriverContext& context) const
{
    U(source);
    const std::uint64_t n = Count(source, U(source), RecordBits, "primitives");
    std::vector<CATCGRSchema_EntityHandle> primitives(n);
    for (auto& primitive : primitives) {
        CATRM_UVRParser::DoPaste(source, primitive, context, nullptr);
    }
    return primitives;
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_SimplePrimitiveSet& entity,
                            CATRM_CGRDriverContext& context)
{
    entity.primitives = CATRM_CGRPrimitiveSetDriver().ParseEntities(source, context);
    entity.attributeSet = ReadNew<CATCGRSchema_GraphicAttributeSet>(source, context);
}

void CATRM_CGRRecords::Read(CATRM_UVRSource& source, CATCGRSchema_ExtendedPrimitiveSet& entity,
                            CATRM_CGRDriverContext& context)
{
    entity.primitives = CATRM_CGRPrimitiveSetDriver().ParseEntities(source, context);
    // A set reads two 32-bit words, so 32 bits each is a lower bound: it limits the reserve but
    // does not promise that all sets are there.
    entity.attributeSets.reserve(Count(source, entity.primitives.size(), 32, "primitive attributes"));
    // Attribute sets are read for null primitives as well, which keeps both lists aligned.
    for (std::size_t i = 0; i < entity.primitives.size(); ++i) {
        entity.attributeSets.push_back(ReadNew<CATCGRSchema_GraphicAttributeSet>(source, context));
    }
}

} // namespace ferrox::internal
