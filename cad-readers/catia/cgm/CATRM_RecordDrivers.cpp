/*
 * Fills curves, surfaces, laws, points and topology entities from the record bodies of a CGM
 * source. A driver's Paste wraps the parser in a Reader and takes the fields one after another;
 * nested drivers and helpers go on from the same byte position, so the order of the statements is
 * the file format. Version, flags and legacy format from the parser's context choose between
 * layouts, and compact layouts replace stored values by bits, defaults or values of linked
 * entities. Those entities must therefore be linked, and hold their parameters, before a record
 * that refers to them is pasted.
 */
#include "cgm/CATRM_RecordDrivers.h"

#include <cstring>
#include <string>

#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_FunctionReaders.h"
#include "cgm/CATRM_NURBSDecompactor.h"

namespace ferrox::internal {

namespace {

// The primitive reads of one record, each bounded by the record's view;
// "what" names the record in the messages of a truncated read.
class Reader
{
public:
    // Binds to the parser's data and context without copying, so a nested Reader moves the
    // position of the outer one. The name is kept as a view: it has to outlive the Reader, as the
    // string literals passed here do.
    Reader(CATRM_CGMSourceParser& parser, const char* what)
        : myParser(parser), myData(parser.Data()), myContext(parser.Context()), myWhat(what)
    {
    }

    CATRM_CGMSourceParser& Parser() { return myParser; }
    CATBase_ByteReader& Data() { return myData; }
    std::uint16_t Version() const { return myContext.version; }
    bool Flag(std::uint64_t bit) const { return (myContext.flags & bit) != 0; }
    double ModelExtent() const { return myContext.modelExtent; }
    std::uint16_t LegacyFormat() const { return myContext.legacyFormat; }

    // F64 and R64 read the same eight bytes; swapping one for the other changes nothing in the
    // result.
    double F64() { return myData.LEDouble(myWhat); }
    double R64() { return myData.LEDouble(myWhat); }
    std::uint64_t R64Bits() { return myData.LE64(myWhat); }
    float F32()
    {
        const std::uint32_t bits = myData.LE32(myWhat);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::uint32_t R32() { return myData.LE32(myWhat); }
    // Takes two bytes as they stand and reads them as signed, 0xFFFF being -1. S16 below goes
    // through the context's decoder instead, so the two are not interchangeable even where they
    // fill the same field.
    std::int16_t R16() { return static_cast<std::int16_t>(myData.LE16(myWhat)); }
    std::uint8_t U8() { return myData.U8(myWhat); }
    short S16()
    {
        short value = 0;
        myContext.decoder->Decode(myData, value);
        return value;
    }
    int I32()
    {
        int value = 0;
        myContext.decoder->Decode(myData, value);
        return value;
    }
    unsigned int C32()
    {
        unsigned int value = 0;
        myContext.decoder->Decode(myData, value);
        return value;
    }
    void Skip(std::size_t n) { myData.Skip(n, myWhat); }

    // A stored count checked against what remains: negative counts and
    // counts whose items (each at least bytesEach long) cannot fit are
    // refused before anything is reserved.
    std::size_t Count(std::int64_t count, std::size_t bytesEach, const char* field)
    {
        if (count < 0) {
            myData.Invalid(myWhat, std::string(field) + " count " + std::to_string(count) + " is negative");
        }
        const std::uint64_t n = static_cast<std::uint64_t>(count);
        // Dividing the remaining bytes avoids the overflow of n * bytesEach. With 100 bytes left
        // and items of 24, a count of 4 passes and 5 is refused. The test consumes nothing, so the
        // count itself must have been read before.
        if (bytesEach != 0 && n > myData.Remaining() / bytesEach) {
            myData.Invalid(myWhat,
                           std::string(field) + " count " + std::to_string(count) + " exceeds the record");
        }
        return static_cast<std::size_t>(n);
    }

    // Picks the driver by the static type of the value. The nested driver builds its own Reader,
    // so a truncated point inside a larger record is reported as a CGM point.
    template <class T>
    void Paste(T& value)
    {
        CATRM_Driver<T>().Paste(myParser, value);
    }

    // Does not return, which callers rely on: LinkedCurve dereferences its pointer straight after
    // the null branch.
    [[noreturn]] void Invalid(const std::string& reason) const { myData.Invalid(myWhat, reason); }

    void Periodicity(boost::optional<short>& periodicity) { CATRM_MiscDriver(myParser).PastePeriodicityInfo(periodicity); }

private:
    CATRM_CGMSourceParser& myParser;
    CATBase_ByteReader& myData;
    CATRM_CGMParserContext& myContext;
    std::string_view myWhat;
};

// Null when nothing is linked. The callers put the result through dynamic_cast, which keeps null
// as null, so a missing entity is handled like one of the wrong type.
const CATSchema_Entity* FirstLinked(const CATSchema_Entity& entity)
{
    const auto& linked = entity.LinkedEntities();
    return linked.empty() ? nullptr : linked.front();
}

// The linked curve whose parameters a compact record reuses; an entity that
// is missing or not a curve leaves the record undecodable.
const CATSchema_Curve& LinkedCurve(Reader& in, const CATSchema_Entity* entity)
{
    const auto* curve = dynamic_cast<const CATSchema_Curve*>(entity);
    if (curve == nullptr) {
        in.Invalid("a compact parameter names a linked entity that is not a curve");
    }
    return *curve;
}

// Coordinates are stored by column: two points come as x0 x1 y0 y1 z0 z1. The caller has to check
// k against the remaining bytes first, because assign allocates at once.
template <class Point>
void Points3(Reader& in, std::vector<Point>& points, std::size_t k)
{
    points.assign(k, Point{});
    for (auto& point : points) {
        point.x = in.R64();
    }
    for (auto& point : points) {
        point.y = in.R64();
    }
    for (auto& point : points) {
        point.z = in.R64();
    }
}

template <class Point>
void Points2(Reader& in, std::vector<Point>& points, std::size_t k)
{
    points.assign(k, Point{});
    for (auto& point : points) {
        point.u = in.R64();
    }
    for (auto& point : points) {
        point.v = in.R64();
    }
}

// Count turns a negative or oversized n into an error before the vector is sized; n = 0 empties
// it. The raw argument picks between two readers that take the same eight bytes.
void Doubles(Reader& in, std::vector<double>& values, std::int64_t n, const char* field, bool raw = false)
{
    values.assign(in.Count(n, 8, field), 0.0);
    for (double& value : values) {
        value = raw ? in.R64() : in.F64();
    }
}

// One byte is the least a decoded integer is taken to occupy, so a list can pass this check and
// still run out of data while it is read.
void Ints(Reader& in, std::vector<std::int32_t>& values, std::int64_t n, const char* field)
{
    values.assign(in.Count(n, 1, field), 0);
    for (auto& value : values) {
        value = in.I32();
    }
}

// A pole count from a knot vector, which a bad record can make negative.
std::size_t PoleCount(Reader& in, const CATSchema_KnotVector& knots, std::size_t bytesEach)
{
    return in.Count(knots.CalculateNumOfControlPoints(), bytesEach, "pole");
}

// The bits of a compact loop or shell, least significant first, with a new
// byte read when eight are used up.
class BitStream
{
public:
    // Starts inside a byte the caller has read already: Shell passes 4, as the low half of its
    // first byte holds another value.
    BitStream(Reader& in, std::uint8_t first, unsigned used) : myIn(in), myByte(first), myUsed(used) {}
    // Marking eight bits as used makes the first Next fetch a byte. Bits left over in the last
    // byte are dropped with the stream, and the next field starts on a whole byte.
    explicit BitStream(Reader& in) : myIn(in), myUsed(8) {}
    bool Next()
    {
        if (myUsed == 8) {
            myByte = myIn.U8();
            myUsed = 0;
        }
        return ((myByte >> myUsed++) & 1) != 0;
    }

private:
    Reader& myIn;
    std::uint8_t myByte = 0;
    unsigned myUsed;
};

// Reads the body shared by the edge curve drivers in one of three layouts. Without flag 0x4000 the
// fields are all stored. With it a byte b leaves some out: 0x4 the maps, 0x1 a zero value1, 0x2
// the pairs, and 0x8 states a single map without a count. Flag 0x400000 on top of that adds a
// second value with the map count and two bits for the parameters, and 0x8 is then not looked at.
void EdgeCurveBody(Reader& in, CATSchema_EdgeCurve& curve)
{
    auto readMaps = [&](std::int64_t n) {
        const std::size_t count = in.Count(n, 1, "parameter map");
        curve.maps.reserve(curve.maps.size() + count);
        for (std::size_t i = 0; i < count; ++i) {
            auto map = CATRM_MapXReader::Read(in.Data(), in.Parser().SharedContext());
            if (!map) {
                // The map's body cannot be passed over without its layout.
                in.Invalid("unknown parameter map type");
            }
            curve.maps.push_back(std::move(map));
        }
    };
    if (!in.Flag(0x4000)) {
        readMaps(in.C32());
        curve.startParam = in.F64();
        curve.endParam = in.F64();
        curve.value1 = in.F64();
    } else {
        const std::uint8_t b = in.U8();
        if (!in.Flag(0x400000)) {
            if ((b & 0x4) == 0) {
                readMaps((b & 0x8) != 0 ? 1 : in.C32());
            }
            curve.startParam = in.F64();
            curve.endParam = in.F64();
        } else {
            // The low byte of c carries three fields: 7 means both parameters from the linked
            // curve (bits 0 and 1) and 7 >> 2 = 1 map. The maps come before the parameters in the
            // data, and the count can reach 63.
            const unsigned c = in.C32() & 0xFF;
            if ((b & 0x4) == 0) {
                readMaps(c >> 2);
            }
            // A set bit copies from the first linked entity, which has to be a curve with its
            // parameters already in place; otherwise the double is stored here.
            curve.startParam = (c & 1) != 0 ? LinkedCurve(in, FirstLinked(curve)).StartParam() : in.F64();
            curve.endParam = (c & 2) != 0 ? LinkedCurve(in, FirstLinked(curve)).EndParam() : in.F64();
        }
        curve.value1 = (b & 1) != 0 ? 0.0 : in.F64();
        // Returning here leaves the pairs as they were, with no count read.
        if ((b & 2) != 0) {
            return;
        }
    }
    const std::size_t m = in.Count(in.I32(), 2, "pair");
    curve.pairs.assign(m, {});
    for (auto& pair : curve.pairs) {
        pair.first = in.S16();
        pair.second = in.S16();
    }
}

// Reads the part common to the laws; the derived drivers call it before their own fields. The
// second half is present when the marker equals 1, and any other value leaves law.extra alone.
void LawBody(Reader& in, CATSchema_Law& law)
{
    Doubles(in, law.values, in.I32(), "law value");
    law.value1 = in.I32();
    if (in.I32() == 1) {
        CATSchema_Law::Extra extra;
        extra.value2 = in.I32();
        extra.value3 = in.I32();
        extra.flag = in.I32() == 1;
        law.extra = extra;
    }
}

void NURBSPoles(Reader& in, CATSchema_NURBSSurface& surface, std::size_t nu, std::size_t nv, bool compacted)
{
    if (compacted) {
        const std::uint32_t length = in.R32();
        if (length > in.Data().Remaining()) {
            in.Invalid("compacted poles of " + std::to_string(length) + " bytes exceed the record");
        }
        // The block is a bounded view taken at the present position, before Skip moves on.
        // Decoding then works on the view alone, so the outer reader stands after the block
        // however many of its bytes were used.
        CATBase_ByteReader block(in.Data().Cursor(), length, in.Data().Offset());
        in.Skip(length);
        CATRM_NURBSDecompactor::ReadCompactPoles(block, surface.poles, nu, nv);
        return;
    }
    // Two divisions stand in for nu * nv * 24, which could overflow. With 240 bytes left and nv =
    // 5, nu may be at most 240 / 24 / 5 = 2.
    if (nv != 0 && nu > in.Data().Remaining() / 24 / nv) {
        in.Invalid("poles of " + std::to_string(nu) + " by " + std::to_string(nv) + " exceed the record");
    }
    surface.poles.Resize(nu, nv);
    for (std::size_t i = 0; i < nu; ++i) {
        for (std::size_t j = 0; j < nv; ++j) {
            in.Paste(surface.poles(i, j));
        }
    }
}

void PlainWeights(Reader& in, CATSchema_NURBSSurface& surface, std::size_t nu, std::size_t nv)
{
    if (nv != 0 && nu > in.Data().Remaining() / 8 / nv) {
        in.Invalid("weights exceed the record");
    }
    surface.weights.Resize(nu, nv);
    for (std::size_t i = 0; i < nu; ++i) {
        for (std::size_t j = 0; j < nv; ++j) {
            surface.weights(i, j) = in.F64();
        }
    }
}

// Row by row: a row with a mirror mask (and a count of copies of its first
// weight), a copy of the previous row, or every weight.
void CompactWeights(Reader& in, CATSchema_NURBSSurface& surface, std::size_t nu, std::size_t nv)
{
    // Every row takes at least its byte.
    if (nu > in.Data().Remaining()) {
        in.Invalid("weight rows exceed the record");
    }
    surface.weights.Resize(nu, nv);
    const std::size_t w = nv;
    for (std::size_t i = 0; i < nu; ++i) {
        const std::uint8_t f = in.U8();
        auto weight = [&](std::size_t j) -> double& { return surface.weights(i, j); };
        // Weights of a mirrored row come in pairs from the ends inwards, and the middle one of an
        // odd row last. A set mask bit j makes the right weight equal the left one; positions 1 to
        // k of the left half repeat weight 0. For w = 5, k = 1 and mask 3, two doubles give the
        // whole row: the first fills places 0, 1, 3 and 4, the second place 2.
        if ((f & 1) != 0) {
            const std::uint16_t mask = static_cast<std::uint16_t>(in.R16());
            const std::size_t k = (f & 4) != 0 ? static_cast<std::uint16_t>(in.R16()) : 0;
            // Rows of 2 and 3 weights have one pair. A row of one weight skips the loop and is
            // read as the middle weight below.
            const std::size_t half = w > 3 ? w / 2 : 1;
            for (std::size_t j = 0; j < half && w > 1; ++j) {
                weight(j) = (j != 0 && j <= k) ? weight(0) : in.F64();
                // The mask has 16 bits, so from j = 16 on the right weight is read from the
                // record.
                weight(w - 1 - j) = (j <= 15 && ((mask >> j) & 1) != 0) ? weight(j) : in.F64();
            }
            if (w % 2 == 1) {
                weight(w / 2) = in.F64();
            }
        } else if ((f & 2) != 0) {
            // Row 0 has no predecessor, and i - 1 would wrap around.
            if (i == 0) {
                in.Invalid("the first row of weights is a copy of a previous row");
            }
            for (std::size_t j = 0; j < w; ++j) {
                weight(j) = surface.weights(i - 1, j);
            }
        } else {
            // Checked row by row, since the rows before it can take differing numbers of bytes.
            if (w > in.Data().Remaining() / 8) {
                in.Invalid("weights exceed the record");
            }
            for (std::size_t j = 0; j < w; ++j) {
                weight(j) = in.F64();
            }
        }
    }
}

// The second NURBS surface layout: a flag word whose bits leave out fields.
void NURBSSecondLayout(Reader& in, CATSchema_NURBSSurface& s, std::size_t nu, std::size_t nv)
{
    // The poles come before the flag word, so their layout hangs on the record flag 0x40 and not
    // on the word.
    NURBSPoles(in, s, nu, nv, in.Flag(0x40));
    s.compacted = in.Flag(0x40);
    // Of the bits 2 to 13, a set bit that is tested below means that the field is absent and keeps
    // the value it had in s. Values without a destination are still read where present, so that
    // the next field starts at the right byte.
    const auto w = static_cast<std::uint16_t>(in.S16());
    auto set = [&](int bit) { return ((w >> bit) & 1) != 0; };
    if (!set(2)) {
        in.S16();
        in.S16();
    }
    if (!set(3)) {
        in.S16();
        in.S16();
    }
    if (!set(4)) {
        s.uDegree = in.S16();
        s.uOrder = in.S16();
    }
    if (!set(5)) {
        s.vDegree = in.S16();
    }
    if (!set(6)) {
        s.vOrder = in.S16();
    }
    if (!set(7)) {
        s.uScale = in.R64();
        s.vScale = in.R64();
    }
    // Values 7 and 8 are stored in every case; bits 10 and 11 drop the pairs after them.
    double* v = s.values7To12; // values 7 to 12
    v[0] = in.R64();
    v[1] = in.R64();
    if (!set(10)) {
        v[2] = in.R64();
        v[3] = in.R64();
    }
    if (!set(11)) {
        v[4] = in.R64();
        v[5] = in.F64();
    }
    if (!set(12)) {
        s.uPeriod = in.R16();
    }
    if (!set(13)) {
        s.vPeriod = in.R16();
    }
    double* t = s.values13To20; // t[0] is value 13
    // Bits 14 and 15 shorten the eight values. With both set, all are 0. Bit 14 alone stores six
    // and copies 13 from 15 and 17 from 19. Bit 15 alone stores four and makes 15, 16, 19 and 20
    // repeat 13, 14, 17 and 18. The copies have to follow the loops, which fill their sources.
    if (set(14) && set(15)) {
        for (int i = 0; i < 8; ++i) {
            t[i] = 0.0;
        }
    } else if (set(14)) {
        for (int index : {14, 15, 16, 18, 19, 20}) {
            t[index - 13] = in.R64();
        }
        t[0] = t[2];
        t[4] = t[6];
    } else if (set(15)) {
        for (int index : {13, 14, 17, 18}) {
            t[index - 13] = in.R64();
        }
        t[7] = t[5];
        t[2] = t[0];
        t[3] = t[1];
        t[6] = t[4];
    } else {
        for (int i = 0; i < 7; ++i) {
            t[i] = in.F64();
        }
        t[7] = in.R64();
    }
    // Unlike the first layout, the weights close the record and have no compact form.
    s.rational = set(0);
    if (s.rational) {
        PlainWeights(in, s, nu, nv);
    }
}

// Reads the layout whose scalars are stored in full. When the poles are compacted, a byte t ahead
// of them gathers three bits: 1 for weights, 2 and 4 for the u and v extrapolations. Otherwise
// weights are announced by a short before the poles, and the extrapolations by two shorts after
// the scales, followed by value21.
void NURBSFirstLayout(Reader& in, CATSchema_NURBSSurface& s, std::size_t nu, std::size_t nv)
{
    bool uPresent = false;
    bool vPresent = false;
    std::uint8_t t = 0;
    const bool compacted = in.Flag(0x40);
    if (compacted) {
        t = in.U8();
        s.value21 = 0;
        NURBSPoles(in, s, nu, nv, true);
        s.rational = (t & 1) != 0;
    } else {
        const short r = in.S16();
        NURBSPoles(in, s, nu, nv, false);
        s.rational = r == 1;
    }
    s.compacted = compacted;
    if (s.rational) {
        if (in.Flag(0x8000000)) {
            CompactWeights(in, s, nu, nv);
        } else {
            PlainWeights(in, s, nu, nv);
        }
    }
    s.uDegree = in.S16();
    s.vDegree = in.S16();
    s.uOrder = in.S16();
    s.vOrder = in.S16();
    s.uScale = in.R64();
    // The values are not stored in index order: 7 and 8 alternate with the scales, and then come
    // 9, 11, 10 and 12.
    double* v = s.values7To12; // v[0] is value 7
    v[0] = in.R64();
    s.vScale = in.R64();
    v[1] = in.R64();
    v[2] = in.R64();
    v[4] = in.R64();
    v[3] = in.R64();
    v[5] = in.F64();
    if (compacted) {
        uPresent = (t & 2) != 0;
        vPresent = (t & 4) != 0;
    } else {
        uPresent = in.S16() == 1;
        vPresent = in.S16() == 1;
        s.value21 = in.S16();
    }
    for (double& value : s.values13To20) {
        value = in.F64();
    }
    // Both blocks are stored whether or not they are wanted, so both are read to keep the position
    // right; a clear flag just discards the result.
    CATRM_ExtrapolationInfoDriver extrapolation(in.Parser());
    CATSchema_ExtrapolationInfo u;
    extrapolation.Paste(u);
    if (uPresent) {
        s.uExtrapolation = u;
    }
    CATSchema_ExtrapolationInfo vInfo;
    extrapolation.Paste(vInfo);
    if (vPresent) {
        s.vExtrapolation = vInfo;
    }
    in.Periodicity(s.uPeriod);
    in.Periodicity(s.vPeriod);
}

} // namespace

// Embedded values.

template <>
void CATRM_Driver<CATSchema_MathPoint>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MathPoint& value)
{
    // Takes 24 bytes, the item size that the checks on 3D poles count with.
    Reader in(parser, "CGM point");
    value.x = in.F64();
    value.y = in.F64();
    value.z = in.F64();
}

template <>
void CATRM_Driver<CATSchema_MathVector>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MathVector& value)
{
    Reader in(parser, "CGM vector");
    value.x = in.F64();
    value.y = in.F64();
    value.z = in.F64();
}

template <>
void CATRM_Driver<CATSchema_MathDirection>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MathDirection& value)
{
    Reader in(parser, "CGM direction");
    value.x = in.F64();
    value.y = in.F64();
    value.z = in.F64();
}

template <>
void CATRM_Driver<CATSchema_MathPoint2D>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MathPoint2D& value)
{
    Reader in(parser, "CGM 2D point");
    value.u = in.F64();
    value.v = in.F64();
}

template <>
void CATRM_Driver<CATSchema_MathVector2D>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MathVector2D& value)
{
    Reader in(parser, "CGM 2D vector");
    value.u = in.F64();
    value.v = in.F64();
}

template <>
void CATRM_Driver<CATSchema_MathDirection2D>::Paste(CATRM_CGMSourceParser& parser,
                                                     CATSchema_MathDirection2D& value)
{
    Reader in(parser, "CGM 2D direction");
    value.u = in.F64();
    value.v = in.F64();
}

template <>
void CATRM_Driver<CATSchema_MathAxis>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MathAxis& value)
{
    Reader in(parser, "CGM axis");
    in.Paste(value.origin);
    in.Paste(value.first);
    in.Paste(value.second);
    in.Paste(value.third);
}

template <>
void CATRM_Driver<CATSchema_MathPlane>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MathPlane& value)
{
    Reader in(parser, "CGM plane");
    in.Paste(value.origin);
    in.Paste(value.first);
    in.Paste(value.second);
}

template <>
void CATRM_Driver<CATSchema_MathTransformation>::Paste(CATRM_CGMSourceParser& parser,
                                                        CATSchema_MathTransformation& value)
{
    Reader in(parser, "CGM transformation");
    for (double& entry : value.matrix) {
        entry = in.F64();
    }
    in.Paste(value.translation);
}

// A zero byte ends the value there, without a write to present, so the box passed in should be
// fresh. The entries are 32-bit floats, not doubles.
template <>
void CATRM_Driver<CATSchema_MathBox>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MathBox& value)
{
    Reader in(parser, "CGM box");
    if (in.U8() != 0) {
        value.present = true;
        for (float& entry : value.values) {
            entry = in.F32();
        }
    }
}

// Eight bytes and a decoded integer of at least one make the 9 bytes per parameter that the
// PointOnEdgeCurve driver checks with.
template <>
void CATRM_Driver<CATSchema_CrvParam>::Paste(CATRM_CGMSourceParser& parser, CATSchema_CrvParam& value)
{
    Reader in(parser, "CGM curve parameter");
    value.local = in.F64();
    value.span = in.I32();
}

template <>
void CATRM_Driver<CATSchema_SurParam>::Paste(CATRM_CGMSourceParser& parser, CATSchema_SurParam& value)
{
    Reader in(parser, "CGM surface parameter");
    value.u = in.F64();
    value.v = in.F64();
    value.hasPatches = true;
    value.uPatch = in.I32();
    value.vPatch = in.I32();
}

// Both layouts store the knots with a single count n; a negative n is refused in Doubles. Flag
// 0x1000 packs the small fields into a byte: masks 1 and 2 for the two booleans, 4 for an index
// offset of 0.
template <>
void CATRM_Driver<CATSchema_KnotVector>::Paste(CATRM_CGMSourceParser& parser, CATSchema_KnotVector& value)
{
    Reader in(parser, "CGM knot vector");
    value.degree = in.I32();
    if (!in.Flag(0x1000)) {
        value.firstFlag = in.I32() == 1;
        value.secondFlag = in.I32() == 1;
        const std::int64_t n = in.I32();
        value.indexOffset = in.I32();
        Doubles(in, value.knots, n, "knot");
        Ints(in, value.multiplicities, n, "multiplicity");
        return;
    }
    const std::int64_t n = in.I32();
    const std::uint8_t b = in.U8();
    value.firstFlag = (b & 1) != 0;
    value.secondFlag = (b & 2) != 0;
    value.indexOffset = (b & 4) != 0 ? 0 : in.I32();
    Doubles(in, value.knots, n, "knot");
    // Where this marker is stored depends on flag 0x1000000: under mask 8 of b, or in a byte after
    // the knots, so it cannot be read earlier.
    const bool uniform = in.Flag(0x1000000) ? (b & 8) != 0 : in.U8() == 1;
    if (!uniform) {
        Ints(in, value.multiplicities, n, "multiplicity");
        return;
    }
    // Clamped ends of degree + 1, interior knots of degree - 2, in 64 bits
    // for the degree's extremes.
    const std::size_t count = value.knots.size();
    // A degree of 5 with four knots gives 6, 3, 3, 6. An interior multiplicity of degree - 2
    // leaves two continuous derivatives at the knot.
    value.multiplicities.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t m = (i == 0 || i + 1 == count) ? std::int64_t(value.degree) + 1
                                                          : std::int64_t(value.degree) - 2;
        value.multiplicities[i] = static_cast<std::int32_t>(m);
    }
}

template <>
void CATRM_Driver<CATSchema_ExtrapolationInfo>::Paste(CATRM_CGMSourceParser& parser,
                                                       CATSchema_ExtrapolationInfo& value)
{
    CATRM_ExtrapolationInfoDriver(parser).Paste(value);
}

// For places where the block is known to be stored: it starts with the value, without a presence
// byte. The second value has a byte of its own and stays untouched when that is 0.
void CATRM_ExtrapolationInfoDriver::Paste(CATSchema_ExtrapolationInfo& info)
{
    Reader in(myParser, "CGM extrapolation");
    info.first = in.S16();
    if (in.U8() != 0) {
        info.second = in.S16();
    }
}

// The optional form has a presence byte in front. The value is built aside and assigned at the
// end, so info is not changed by a read that fails midway.
void CATRM_ExtrapolationInfoDriver::Paste(boost::optional<CATSchema_ExtrapolationInfo>& info)
{
    Reader in(myParser, "CGM extrapolation");
    if (in.U8() == 0) {
        info = boost::none;
        return;
    }
    CATSchema_ExtrapolationInfo value;
    value.first = in.S16();
    if (in.U8() != 0) {
        value.second = in.S16();
    }
    info = value;
}

// Three plain 16-bit values, the 6 bytes per edge that the Loop driver checks with.
template <>
void CATRM_Driver<CATSchema_Loop::EdgeSpec>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Loop::EdgeSpec& value)
{
    Reader in(parser, "CGM loop edge");
    value.sense = in.R16();
    value.valueA = in.R16();
    value.valueB = in.R16();
}

template <>
void CATRM_Driver<CATSchema_Wire::EdgeSpec>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Wire::EdgeSpec& value)
{
    Reader in(parser, "CGM wire edge");
    value.valueA = in.R16();
    value.valueB = in.R16();
}

// The two orders differ in the middle values: the doubles 0 0 1 2 mean u from 0 to 1 and v from 0
// to 2 here, but u from 0 to 0 and v from 1 to 2 in PasteMinMaxMinMax. Both take four doubles, so
// picking the wrong one raises no error.
void CATRM_SurLimitsDriver::PasteMinMinMaxMax()
{
    Reader in(myParser, "CGM surface limits");
    myLimits.uMin = in.F64();
    myLimits.vMin = in.F64();
    myLimits.uMax = in.F64();
    myLimits.vMax = in.F64();
}

void CATRM_SurLimitsDriver::PasteMinMaxMinMax()
{
    Reader in(myParser, "CGM surface limits");
    myLimits.uMin = in.F64();
    myLimits.uMax = in.F64();
    myLimits.vMin = in.F64();
    myLimits.vMax = in.F64();
}

void CATRM_SurLimitsDriver::PastePatchNumbers()
{
    Reader in(myParser, "CGM surface limits");
    myLimits.hasPatches = true;
    myLimits.lowUPatch = in.I32();
    myLimits.lowVPatch = in.I32();
    myLimits.highUPatch = in.I32();
    myLimits.highVPatch = in.I32();
}

void CATRM_SurLimitsDriver::Paste()
{
    PasteMinMinMaxMax();
    // Records up to version 1703 have the patch numbers here; in later ones hasPatches is left as
    // it was.
    if (myParser.Context().version <= 1703) {
        PastePatchNumbers();
    }
}

// Points.

template <>
void CATRM_Driver<CATSchema_CartesianPoint>::Paste(CATRM_CGMSourceParser& parser, CATSchema_CartesianPoint& value)
{
    Reader in(parser, "CartesianPoint record");
    value.x = in.F64();
    value.y = in.F64();
    value.z = in.F64();
}

template <>
void CATRM_Driver<CATSchema_PointOnCurve>::Paste(CATRM_CGMSourceParser& parser, CATSchema_PointOnCurve& value)
{
    Reader in(parser, "PointOnCurve record");
    in.Paste(value.parameter);
}

template <>
void CATRM_Driver<CATSchema_PointOnSurface>::Paste(CATRM_CGMSourceParser& parser, CATSchema_PointOnSurface& value)
{
    Reader in(parser, "PointOnSurface record");
    value.u = in.F64();
    value.v = in.F64();
}

// No fields are read for this type, so the position does not move.
template <>
void CATRM_Driver<CATSchema_MacroPoint>::Paste(CATRM_CGMSourceParser&, CATSchema_MacroPoint&)
{
}

// Without flag 0x400000 the parameters are stored in full, their number taken from the record or,
// with 0x80, from the links. With it there is one per linked curve that is not skipped, stored or
// copied from the curve's start or end.
template <>
void CATRM_Driver<CATSchema_PointOnEdgeCurve>::Paste(CATRM_CGMSourceParser& parser,
                                                      CATSchema_PointOnEdgeCurve& value)
{
    Reader in(parser, "PointOnEdgeCurve record");
    const auto& linked = value.LinkedEntities();
    if (!in.Flag(0x400000)) {
        const std::int64_t count = in.Flag(0x80) ? std::int64_t(linked.size()) : std::int64_t(in.C32());
        value.parameters.assign(in.Count(count, 9, "parameter"), {});
        for (auto& parameter : value.parameters) {
            in.Paste(parameter);
        }
        return;
    }
    const std::uint8_t a = in.U8();
    // When bit 7 is set the loop starts at link 1, and parameters[k] then belongs to linked[k +
    // 1].
    value.firstCurveSkipped = (a >> 7) & 1;
    value.parameters.reserve(linked.size());
    for (std::size_t i = value.firstCurveSkipped; i < linked.size(); ++i) {
        const CATSchema_Entity* entity = linked[i];
        int choice = 0; // 1 start, 2 end, 0 explicit
        // The first byte has two bits for each of links 0 to 2, start before end: bits 5 and 4, 3
        // and 2, 1 and 0. Later links have a byte each. The byte 0x88 skips link 0, takes the
        // start of link 1 and reads the parameter of link 2. Beyond i = 2 the shift counts would
        // wrap, so the test on i comes first.
        if (i > 2) {
            const std::uint8_t d = in.U8();
            choice = d == 2 ? 2 : d == 1 ? 1 : 0;
        } else if (((a >> (5 - 2 * i)) & 1) != 0) {
            choice = 1;
        } else if (((a >> (4 - 2 * i)) & 1) != 0) {
            choice = 2;
        }
        if (choice == 1) {
            value.parameters.push_back(LinkedCurve(in, entity).StartLocalParam());
        } else if (choice == 2) {
            value.parameters.push_back(LinkedCurve(in, entity).EndLocalParam());
        } else {
            CATSchema_CrvParam parameter;
            parameter.local = in.F64();
            // A p-line or p-circle is a single piece, so its span is 1 and is not stored.
            const bool onePiece = dynamic_cast<const CATSchema_PLine*>(entity) != nullptr ||
                                  dynamic_cast<const CATSchema_PCircle*>(entity) != nullptr;
            parameter.span = onePiece ? 1 : in.I32();
            value.parameters.push_back(parameter);
        }
    }
}

// Curves.

template <>
void CATRM_Driver<CATSchema_Line>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Line& value)
{
    Reader in(parser, "Line record");
    in.Paste(value.origin);
    in.Paste(value.direction);
    value.value1 = in.F64();
    value.startParam = in.F64();
    value.endParam = in.F64();
}

template <>
void CATRM_Driver<CATSchema_Circle>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Circle& value)
{
    Reader in(parser, "Circle record");
    in.Paste(value.position);
    value.radius = in.F64();
    value.startParam = in.F64();
    value.endParam = in.F64();
    value.parameterScale = in.F64();
    value.value2 = in.F64();
}

template <>
void CATRM_Driver<CATSchema_Ellipse>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Ellipse& value)
{
    Reader in(parser, "Ellipse record");
    in.Paste(value.position);
    value.firstRadius = in.F64();
    value.secondRadius = in.F64();
    value.startParam = in.F64();
    value.endParam = in.F64();
    value.parameterScale = in.F64();
    value.value2 = in.F64();
}

// The kind is stored first but decides the fields after the axis. The two layouts place kindValue
// differently: before the parameters for kind 1, after them for kind 0. With another kind the
// method ends after the axis and leaves data and parameters as they were.
template <>
void CATRM_Driver<CATSchema_Helix>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Helix& value)
{
    Reader in(parser, "Helix record");
    const int kind = in.I32();
    in.Paste(value.axisPoint);
    in.Paste(value.axisDirection);
    if (kind == 1) {
        auto data = std::make_unique<CATSchema_VariablePitchHelixData>();
        in.Paste(data->direction);
        for (double& entry : data->values) {
            entry = in.F64();
        }
        value.kindValue = in.I32();
        value.startParam = in.F64();
        value.endParam = in.F64();
        value.data = std::move(data);
    } else if (kind == 0) {
        auto data = std::make_unique<CATSchema_ConstantPitchHelixData>();
        in.Paste(data->point);
        data->first = in.F64();
        value.startParam = in.F64();
        value.endParam = in.F64();
        data->second = in.F64();
        value.kindValue = in.I32();
        value.data = std::move(data);
    }
}

// Kinds 1 and 2 differ by the axis, stored for kind 2 alone. For other kinds nothing more is read
// and the definition stays as it was.
template <>
void CATRM_Driver<CATSchema_ProcCurve>::Paste(CATRM_CGMSourceParser& parser, CATSchema_ProcCurve& value)
{
    Reader in(parser, "ProcCurve record");
    value.startParam = in.F64();
    value.endParam = in.F64();
    const int kind = in.I32();
    if (kind == 2) {
        auto definition = std::make_unique<CATSchema_OffsetRevolProfileDefinition>();
        definition->offset = in.R64();
        in.Paste(definition->direction);
        in.Paste(definition->axis);
        definition->first = in.R64();
        definition->second = in.F64();
        value.definition = std::move(definition);
    } else if (kind == 1) {
        auto definition = std::make_unique<CATSchema_OffsetTabProfileDefinition>();
        definition->offset = in.R64();
        in.Paste(definition->direction);
        definition->first = in.R64();
        definition->second = in.F64();
        value.definition = std::move(definition);
    }
}

// A point and its tangent take 48 bytes, the size the count is checked with. The second vectors
// need a check of their own, 24 bytes each, because by then the first lists are consumed.
template <>
void CATRM_Driver<CATSchema_SplineCurve>::Paste(CATRM_CGMSourceParser& parser, CATSchema_SplineCurve& value)
{
    Reader in(parser, "SplineCurve record");
    in.Paste(value.knots);
    const std::size_t k = in.Count(in.S16(), 48, "point");
    Points3(in, value.points, k);
    Points3(in, value.tangents, k);
    if (in.S16() == 1) {
        in.Count(std::int64_t(k), 24, "second vector");
        Points3(in, value.secondVectors, k);
    }
    value.startParam = in.R64();
    value.endParam = in.R64();
    in.Periodicity(value.periodicity);
    if (in.Version() >= 1710) {
        CATRM_ExtrapolationInfoDriver(parser).Paste(value.extrapolation);
    }
}

// The number of poles is not stored but worked out from the knots, which are therefore read first.
// The short before the poles says whether weights follow them, one for each pole.
template <>
void CATRM_Driver<CATSchema_NURBSCurve>::Paste(CATRM_CGMSourceParser& parser, CATSchema_NURBSCurve& value)
{
    Reader in(parser, "NURBSCurve record");
    in.Paste(value.knots);
    const short w = in.S16();
    const std::size_t n = PoleCount(in, value.knots, 24);
    value.poles.assign(n, {});
    for (auto& pole : value.poles) {
        in.Paste(pole);
    }
    if (w == 1) {
        Doubles(in, value.weights, std::int64_t(n), "weight");
    }
    value.value1 = in.S16();
    value.value2 = in.S16();
    value.startParam = in.R64();
    value.endParam = in.R64();
    value.value3 = in.R64();
    value.value4 = in.R64();
    CATRM_ExtrapolationInfoDriver(parser).Paste(value.extrapolation);
    in.Periodicity(value.periodicity);
}

// The four edge curve types share EdgeCurveBody and differ here in the name used for errors.
template <>
void CATRM_Driver<CATSchema_EdgeCurve>::Paste(CATRM_CGMSourceParser& parser, CATSchema_EdgeCurve& value)
{
    Reader in(parser, "edge curve record");
    EdgeCurveBody(in, value);
}

template <>
void CATRM_Driver<CATSchema_IntCurve>::Paste(CATRM_CGMSourceParser& parser, CATSchema_IntCurve& value)
{
    Reader in(parser, "IntCurve record");
    EdgeCurveBody(in, value);
}

template <>
void CATRM_Driver<CATSchema_SimCurve>::Paste(CATRM_CGMSourceParser& parser, CATSchema_SimCurve& value)
{
    Reader in(parser, "SimCurve record");
    EdgeCurveBody(in, value);
}

template <>
void CATRM_Driver<CATSchema_MergedCurve>::Paste(CATRM_CGMSourceParser& parser, CATSchema_MergedCurve& value)
{
    Reader in(parser, "MergedCurve record");
    EdgeCurveBody(in, value);
}

// P-curves.

template <>
void CATRM_Driver<CATSchema_PCircle>::Paste(CATRM_CGMSourceParser& parser, CATSchema_PCircle& value)
{
    Reader in(parser, "PCircle record");
    const bool compact = in.Flag(0x2000);
    if (!compact || dynamic_cast<const CATSchema_Plane*>(FirstLinked(value)) == nullptr) {
        in.Paste(value.centre);
    } else {
        value.centre.u = in.F64();
        value.centre.v = in.F64();
    }
    value.radius = in.R64();
    value.startParam = in.R64();
    value.endParam = in.F64();
    if (!compact) {
        value.parameterScale = in.R64();
    } else {
        // A non-zero byte stands for a scale of 1, and no double follows it.
        value.parameterScale = in.U8() != 0 ? 1.0 : in.R64();
    }
    value.value2 = in.F64();
}

template <>
void CATRM_Driver<CATSchema_PEllipse>::Paste(CATRM_CGMSourceParser& parser, CATSchema_PEllipse& value)
{
    Reader in(parser, "PEllipse record");
    in.Paste(value.centre);
    value.majorRadius = in.R64();
    value.minorRadius = in.R64();
    value.angle = in.R64();
    value.startParam = in.R64();
    value.endParam = in.F64();
    value.parameterScale = in.R64();
    value.value2 = in.F64();
}

template <>
void CATRM_Driver<CATSchema_PCurveEquation>::Paste(CATRM_CGMSourceParser& parser, CATSchema_PCurveEquation& value)
{
    Reader in(parser, "PCurveEquation record");
    value.startParam = in.R64();
    value.endParam = in.F64();
    value.value1 = in.F64();
    value.value2 = in.F64();
    value.uFunction = CATRM_MathFunctionReader::Read(in.Data(), parser.SharedContext());
    value.vFunction = CATRM_MathFunctionReader::Read(in.Data(), parser.SharedContext());
}

// Version and legacy format choose among the layouts without flag 0x400000; with the flag a byte
// describes the line. Its two low bits name the case: 1 for constant u, 2 for constant v, and 0 or
// 3 for a line whose ends may come from the model extent.
template <>
void CATRM_Driver<CATSchema_PLine>::Paste(CATRM_CGMSourceParser& parser, CATSchema_PLine& value)
{
    Reader in(parser, "PLine record");
    if (!in.Flag(0x400000)) {
        // Before version 1668 origin and direction are stored in full. Legacy formats up to 2 have
        // eight more bytes between them and eight at the end, which are passed over.
        if (in.Version() < 1668) {
            in.Paste(value.origin);
            if (in.LegacyFormat() > 2) {
                in.Paste(value.direction);
                value.startParam = in.F64();
                value.endParam = in.F64();
            } else {
                in.Skip(4);
                in.Skip(4);
                in.Paste(value.direction);
                value.startParam = in.F64();
                value.endParam = in.F64();
                in.Skip(8);
            }
            return;
        }
        // Kind 2 is a line of constant v along u, so the one stored number is v; kind 1 swaps the
        // roles.
        const short k = in.S16();
        if (k == 2) {
            value.origin = {0.0, in.F64()};
            value.direction = {1.0, 0.0};
        } else if (k == 1) {
            value.origin = {in.F64(), 0.0};
            value.direction = {0.0, 1.0};
        } else {
            in.Paste(value.origin);
            in.Paste(value.direction);
        }
        value.startParam = in.F64();
        value.endParam = in.F64();
        return;
    }
    const std::uint8_t a = in.U8();
    const int m = a & 3;
    auto bit = [&](int n) { return ((a >> n) & 1) != 0; };
    if (m == 1 || m == 2) {
        const CATSchema_Entity* first = FirstLinked(value);
        const CATSchema_Surface* box = nullptr;
        if (dynamic_cast<const CATSchema_Plane*>(first) != nullptr ||
            dynamic_cast<const CATSchema_Cylinder*>(first) != nullptr) {
            box = static_cast<const CATSchema_Surface*>(first);
        }
        // A bit takes a value from the box of a plane or a cylinder; on any
        // other surface the box values are 0.
        auto boxValue = [&](double (CATSchema_Surface::*param)() const) {
            return box != nullptr ? (box->*param)() : 0.0;
        };
        // Along constant u the parameter runs in v, so start and end come from the v range. The
        // byte 0x1D sets bits 0, 2, 3 and 4: the line then has origin (uMin, 0), runs from vMin to
        // vMax, and no double is stored.
        if (m == 1) {
            value.origin = {bit(4) ? boxValue(&CATSchema_Surface::ParamUMin) : in.F64(), 0.0};
            value.direction = {0.0, 1.0};
            value.startParam = bit(2) ? boxValue(&CATSchema_Surface::ParamVMin) : in.F64();
            value.endParam = bit(3) ? boxValue(&CATSchema_Surface::ParamVMax) : in.F64();
        } else {
            value.origin = {0.0, bit(4) ? boxValue(&CATSchema_Surface::ParamVMin) : in.F64()};
            value.direction = {1.0, 0.0};
            value.startParam = bit(2) ? boxValue(&CATSchema_Surface::ParamUMin) : in.F64();
            value.endParam = bit(3) ? boxValue(&CATSchema_Surface::ParamUMax) : in.F64();
        }
        return;
    }
    // Here the bits mean other things, and the parameters come before origin and direction. The
    // byte 0xA4 (bits 2, 5 and 7) gives parameters from -c to c, origin (0, c) and direction (-1,
    // 0), the line v = c run towards smaller u. Where two bits compete, the lower one is taken.
    const double c = in.ModelExtent();
    if (bit(2)) {
        value.startParam = -c;
        value.endParam = c;
    } else if (bit(3)) {
        // One number serves both ends: a stored -3 gives the range from -3 to 3.
        const double d = in.F64();
        value.startParam = d;
        value.endParam = -d;
    } else {
        value.startParam = in.F64();
        value.endParam = in.F64();
    }
    if (bit(4)) {
        value.origin = {-c, 0.0};
    } else if (bit(5)) {
        value.origin = {0.0, c};
    } else {
        in.Paste(value.origin);
    }
    if (bit(6)) {
        value.direction = {0.0, -1.0};
    } else if (bit(7)) {
        value.direction = {-1.0, 0.0};
    } else {
        in.Paste(value.direction);
    }
}

template <>
void CATRM_Driver<CATSchema_PSpline>::Paste(CATRM_CGMSourceParser& parser, CATSchema_PSpline& value)
{
    Reader in(parser, "PSpline record");
    in.Paste(value.knots);
    const std::int64_t count = in.S16();
    value.value1 = in.S16();
    // Checked after value1 is read, so that the remaining bytes are those from the lists on. A
    // point and a tangent take 16 bytes each.
    const std::size_t k = in.Count(count, 32, "point");
    Points2(in, value.points, k);
    Points2(in, value.tangents, k);
    if (in.S16() == 1) {
        in.Count(std::int64_t(k), 16, "second vector");
        Points2(in, value.secondVectors, k);
    }
    value.startParam = in.R64();
    value.endParam = in.F64();
    in.Periodicity(value.periodicity);
    if (in.Version() >= 1710) {
        CATRM_ExtrapolationInfoDriver(parser).Paste(value.extrapolation);
    }
}

template <>
void CATRM_Driver<CATSchema_PNURBS>::Paste(CATRM_CGMSourceParser& parser, CATSchema_PNURBS& value)
{
    Reader in(parser, "PNURBS record");
    // Both layouts use this, but at different places: the compact one reads its scalars first, the
    // plain one reads them after the poles. The knots come first since the pole count follows from
    // them.
    auto poles = [&](bool rational) {
        in.Paste(value.knots);
        const std::size_t n = PoleCount(in, value.knots, 16);
        value.poles.assign(n, {});
        for (auto& pole : value.poles) {
            in.Paste(pole);
        }
        if (rational) {
            Doubles(in, value.weights, std::int64_t(n), "weight");
        }
    };
    if (in.Flag(0x4000000)) {
        // A set bit can replace a stored value: bits 1 and 2 make value1 and value2 equal 1, bit 3
        // gives a start of 0, bit 4 the pair 1.0 and 0. Bit 0 announces weights, bit 5 the
        // extrapolation and bit 6 its second value. With the byte 0x1E just endParam, the knots
        // and the poles are stored.
        const std::uint8_t a = in.U8();
        auto bit = [&](int n) { return ((a >> n) & 1) != 0; };
        value.value1 = bit(1) ? 1 : in.S16();
        value.value2 = bit(2) ? 1 : in.S16();
        value.startParam = bit(3) ? 0.0 : in.R64();
        value.endParam = in.F64();
        if (bit(4)) {
            value.value3 = 1.0;
            value.value4 = 0;
        } else {
            value.value3 = in.R64();
            value.value4 = in.R64Bits();
        }
        poles(bit(0));
        if (bit(5)) {
            CATSchema_ExtrapolationInfo info;
            info.first = in.S16();
            if (bit(6)) {
                info.second = in.S16();
            }
            value.extrapolation = info;
        }
        // This bit works the other way round: when it is clear, nothing is stored and -2 is set.
        if (!bit(7)) {
            value.periodicity = short(-2);
            return;
        }
        in.Periodicity(value.periodicity);
        return;
    }
    const short r = in.S16();
    poles(r == 1);
    value.value1 = in.S16();
    value.value2 = in.S16();
    value.startParam = in.R64();
    value.endParam = in.F64();
    value.value3 = in.R64();
    value.value4 = in.R64Bits();
    CATRM_ExtrapolationInfoDriver(parser).Paste(value.extrapolation);
    in.Periodicity(value.periodicity);
}

// Surfaces.

template <>
void CATRM_Driver<CATSchema_Plane>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Plane& value)
{
    Reader in(parser, "Plane record");
    const double c = in.ModelExtent();
    // Gives a plane without stored limits the square from -c to c, c being the model extent.
    auto unbounded = [&]() {
        value.limits.uMin = -c;
        value.limits.uMax = c;
        value.limits.vMin = -c;
        value.limits.vMax = c;
    };
    // In this layout a 16-bit word can replace the whole record. Bits 0 to 2 zero the origin, 3 to
    // 6 and 7 to 10 describe the axes, 11 sets both scales to 1 and 12 takes the model extent as
    // limits. The word 0x1DEF alone gives the plane at the origin with axes (1, 0, 0) and (0, 1,
    // 0).
    if (in.Flag(0x2000000)) {
        const auto m = static_cast<std::uint16_t>(in.S16());
        auto bit = [&](int n) { return ((m >> n) & 1) != 0; };
        value.origin.x = bit(0) ? 0.0 : in.F64();
        value.origin.y = bit(1) ? 0.0 : in.F64();
        value.origin.z = bit(2) ? 0.0 : in.F64();
        // The zero bit is tested before the unit bit, which is common to the three components: an
        // axis with the unit bit set has 1 wherever it is not 0.
        auto component = [&](int zeroBit, int unitBit) { return bit(zeroBit) ? 0.0 : bit(unitBit) ? 1.0 : in.F64(); };
        value.firstAxis.x = component(4, 3);
        value.firstAxis.y = component(5, 3);
        value.firstAxis.z = component(6, 3);
        value.secondAxis.x = component(8, 7);
        value.secondAxis.y = component(9, 7);
        value.secondAxis.z = component(10, 7);
        if (bit(11)) {
            value.uScale = value.vScale = 1.0;
        } else {
            value.uScale = in.F64();
            value.vScale = in.F64();
        }
        if (bit(12)) {
            unbounded();
            return;
        }
        CATRM_SurLimitsDriver(parser, value.limits).PasteMinMaxMinMax();
        return;
    }
    in.Paste(value.origin);
    // The bits follow the order of the pointers: 0 to 2 for the first axis, 3 to 5 for the second.
    // A component whose bit is clear is stored in full.
    auto masked = [&](std::uint8_t b) {
        double* components[6] = {&value.firstAxis.x,  &value.firstAxis.y,  &value.firstAxis.z,
                                 &value.secondAxis.x, &value.secondAxis.y, &value.secondAxis.z};
        for (int i = 0; i < 6; ++i) {
            *components[i] = ((b >> i) & 1) != 0 ? 0.0 : in.F64();
        }
    };
    if (in.Flag(0x2000)) {
        const std::uint8_t b = in.U8();
        masked(b);
        if ((b & 0x40) != 0) {
            value.uScale = value.vScale = 1.0;
        } else {
            value.uScale = in.F64();
            value.vScale = in.F64();
        }
        if ((b & 0x80) != 0) {
            unbounded();
            return;
        }
    } else {
        // Without flag 0x2000 a legacy format other than 0 still has the mask byte, but its bits 6
        // and 7 are not looked at: scales and limits are stored.
        if (in.LegacyFormat() != 0) {
            masked(in.U8());
        } else {
            in.Paste(value.firstAxis);
            in.Paste(value.secondAxis);
        }
        value.uScale = in.F64();
        value.vScale = in.F64();
    }
    CATRM_SurLimitsDriver(parser, value.limits).PasteMinMaxMinMax();
}

template <>
void CATRM_Driver<CATSchema_Cylinder>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Cylinder& value)
{
    Reader in(parser, "Cylinder record");
    in.Paste(value.origin);
    const bool compact = in.Flag(0x2000);
    if (compact) {
        const std::uint8_t m = in.U8();
        double* components[6] = {&value.firstDirection.x,  &value.firstDirection.y,  &value.firstDirection.z,
                                 &value.secondDirection.x, &value.secondDirection.y, &value.secondDirection.z};
        for (int i = 0; i < 6; ++i) {
            *components[i] = ((m >> i) & 1) != 0 ? 0.0 : in.F64();
        }
    } else {
        in.Paste(value.firstDirection);
        in.Paste(value.secondDirection);
    }
    value.radius = in.F64();
    value.uMin = in.F64();
    value.uMax = in.F64();
    value.vMin = in.F64();
    value.vMax = in.F64();
    if (compact) {
        // The limits lie between the two mask bytes of the compact layout, so value3 can refer to
        // uMin, which is known by then.
        const std::uint8_t t = in.U8();
        value.uScale = (t & 1) != 0 ? 1.0 : in.F64();
        value.vScale = (t & 2) != 0 ? 1.0 : in.F64();
        value.value3 = (t & 4) != 0 ? value.uMin : in.F64();
    } else {
        value.uScale = in.F64();
        value.vScale = in.F64();
        // The last double is optional, and its presence shows in the bytes left. That needs a data
        // view that ends with this record.
        value.value3 = in.Data().Remaining() >= 8 ? in.F64() : value.uMin;
    }
}

template <>
void CATRM_Driver<CATSchema_Cone>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Cone& value)
{
    Reader in(parser, "Cone record");
    in.Paste(value.position);
    // The order of this list is the stored order; moving an entry would misplace the fields
    // without an error.
    for (double* field : {&value.coneAngle, &value.radius, &value.uMin, &value.uMax, &value.vMin, &value.vMax,
                          &value.uScale, &value.vScale, &value.vOffset, &value.value1, &value.value2}) {
        *field = in.F64();
    }
}

template <>
void CATRM_Driver<CATSchema_Sphere>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Sphere& value)
{
    Reader in(parser, "Sphere record");
    in.Paste(value.position);
    for (double* field : {&value.radius, &value.uMin, &value.uMax, &value.vMin, &value.vMax, &value.value1}) {
        *field = in.F64();
    }
    value.value2 = in.Data().Remaining() >= 8 ? in.F64() : value.uMin;
}

// The v range comes after value1 and value2, not directly after the u range as in the sphere.
template <>
void CATRM_Driver<CATSchema_Torus>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Torus& value)
{
    Reader in(parser, "Torus record");
    in.Paste(value.position);
    for (double* field : {&value.majorRadius, &value.minorRadius, &value.uMin, &value.uMax, &value.value1,
                          &value.value2, &value.vMin, &value.vMax, &value.value3, &value.value4,
                          &value.uScaleDivisor, &value.vScaleDivisor, &value.value5}) {
        *field = in.F64();
    }
}

// Both local values come before both spans, so the curve parameter driver, which expects them in
// pairs, does not fit.
template <>
void CATRM_Driver<CATSchema_TabulatedCylinder>::Paste(CATRM_CGMSourceParser& parser,
                                                       CATSchema_TabulatedCylinder& value)
{
    Reader in(parser, "TabulatedCylinder record");
    in.Paste(value.direction);
    value.vMin = in.F64();
    value.vMax = in.F64();
    value.reparametrisationFactor = in.F64();
    value.reparametrisationOffset = in.F64();
    value.start.local = in.F64();
    value.end.local = in.F64();
    value.start.span = in.I32();
    value.end.span = in.I32();
}

template <>
void CATRM_Driver<CATSchema_RevolutionSurface>::Paste(CATRM_CGMSourceParser& parser,
                                                       CATSchema_RevolutionSurface& value)
{
    Reader in(parser, "RevolutionSurface record");
    in.Paste(value.position);
    value.vMin = in.R64();
    value.vMax = in.R64();
    value.uStart.local = in.R64();
    value.uEnd.local = in.F64();
    value.uStart.span = in.I32();
    value.uEnd.span = in.I32();
    value.uScaleDivisor = in.F64();
    value.value1 = in.F64();
    value.reparametrisationFactor = in.F64();
    value.reparametrisationOffset = in.F64();
    value.value2.span = in.I32();
    value.value2.local = in.F64();
}

template <>
void CATRM_Driver<CATSchema_SweepSurface>::Paste(CATRM_CGMSourceParser&, CATSchema_SweepSurface&)
{
}

// The shorts are read and dropped; from version 1715 on there are two more of them.
template <>
void CATRM_Driver<CATSchema_SweepSegmentSurface>::Paste(CATRM_CGMSourceParser& parser,
                                                         CATSchema_SweepSegmentSurface&)
{
    Reader in(parser, "SweepSegmentSurface record");
    in.S16();
    in.S16();
    if (in.Version() >= 1715) {
        in.S16();
        in.S16();
    }
}

template <>
void CATRM_Driver<CATSchema_OffsetSurface>::Paste(CATRM_CGMSourceParser& parser, CATSchema_OffsetSurface& value)
{
    Reader in(parser, "OffsetSurface record");
    value.offset = in.F64();
    value.value1 = in.S16();
    CATRM_SurLimitsDriver(parser, value.limits).PasteMinMaxMinMax();
}

template <>
void CATRM_Driver<CATSchema_ProcOffsetSurface>::Paste(CATRM_CGMSourceParser& parser,
                                                       CATSchema_ProcOffsetSurface& value)
{
    Reader in(parser, "ProcOffsetSurface record");
    value.offset = in.R64();
    // This type stores its limits with both minima first, unlike the OffsetSurface driver above.
    CATRM_SurLimitsDriver(parser, value.limits).PasteMinMinMaxMax();
}

// Calls the two steps itself, because the patch numbers are read here whatever the version, while
// the combined Paste leaves them out after 1703.
template <>
void CATRM_Driver<CATSchema_LinearTransfoSurface>::Paste(CATRM_CGMSourceParser& parser,
                                                          CATSchema_LinearTransfoSurface& value)
{
    Reader in(parser, "LinearTransfoSurface record");
    CATRM_SurLimitsDriver limits(parser, value.limits);
    limits.PasteMinMinMaxMax();
    limits.PastePatchNumbers();
    in.Paste(value.transformation);
}

// Both pole counts are worked out from the knots, so these are read first. The test at one byte a
// pole is coarse; the product nu * nv is checked once the form of the poles is known, before the
// grid is sized.
template <>
void CATRM_Driver<CATSchema_NURBSSurface>::Paste(CATRM_CGMSourceParser& parser, CATSchema_NURBSSurface& value)
{
    Reader in(parser, "NURBSSurface record");
    in.Paste(value.uKnots);
    in.Paste(value.vKnots);
    const std::size_t nu = in.Count(value.uKnots.CalculateNumOfControlPoints(), 1, "u pole");
    const std::size_t nv = in.Count(value.vKnots.CalculateNumOfControlPoints(), 1, "v pole");
    if (in.Flag(0x200000)) {
        NURBSSecondLayout(in, value, nu, nv);
    } else {
        NURBSFirstLayout(in, value, nu, nv);
    }
}

// A section has 10 values in each of three lists, 3 * 10 * 8 = 240 bytes. Checking s with that
// size also keeps 10 * s far from overflow.
template <>
void CATRM_Driver<CATSchema_GenericFillet>::Paste(CATRM_CGMSourceParser& parser, CATSchema_GenericFillet& value)
{
    Reader in(parser, "GenericFillet record");
    const std::int64_t s = in.Count(in.I32(), 240, "section");
    in.Paste(value.sectionKnots);
    Doubles(in, value.list1, 10 * s, "section value");
    Doubles(in, value.list2, 10 * s, "section value");
    Doubles(in, value.list3, 10 * s, "section value");
    for (double* field : {&value.uMin, &value.uMax, &value.vMin, &value.vMax, &value.value1}) {
        *field = in.F64();
    }
    // Keeps the low 16 bits as a signed number: 65535 becomes -1.
    value.value2 = static_cast<std::int16_t>(in.I32() & 0xFFFF);
    value.value3 = in.F64();
    value.value4 = in.F64();
    value.flag1 = in.S16() == 1;
    if (in.U8() != 0) {
        // The triples are stored by column, all first members, then all second, then all third;
        // together 24 bytes for each section.
        value.sectionTriples.assign(in.Count(s, 24, "section triple"), {});
        for (auto& triple : value.sectionTriples) {
            triple.first = in.F64();
        }
        for (auto& triple : value.sectionTriples) {
            triple.second = in.F64();
        }
        for (auto& triple : value.sectionTriples) {
            triple.third = in.F64();
        }
    }
    // The tail grows with the version: from 1704 the bytes and two values, from 1710 a third
    // value, from 1715 two bytes that are passed over. The tests are nested, as a later part comes
    // on top of the earlier ones.
    if (in.Version() >= 1704) {
        CATSchema_GenericFillet::Block block;
        for (auto& byte : block.bytes) {
            byte = in.U8();
        }
        block.values[0] = in.R64();
        block.values[1] = in.R64();
        if (in.Version() >= 1710) {
            block.values[2] = in.R64();
        }
        value.block = block;
        if (in.Version() >= 1715) {
            in.Skip(2);
        }
    }
}

// The same scheme as the generic fillet with 6 values per list: 3 * 6 * 8 = 144 bytes a section.
template <>
void CATRM_Driver<CATSchema_GenericRuledSurface>::Paste(CATRM_CGMSourceParser& parser,
                                                         CATSchema_GenericRuledSurface& value)
{
    Reader in(parser, "GenericRuledSurface record");
    const std::int64_t s = in.Count(in.I32(), 144, "section");
    in.Paste(value.sectionKnots);
    Doubles(in, value.list1, 6 * s, "section value");
    Doubles(in, value.list2, 6 * s, "section value");
    Doubles(in, value.list3, 6 * s, "section value");
    for (double* field : {&value.uMin, &value.uMax, &value.vMin, &value.vMax, &value.value1, &value.value2}) {
        *field = in.F64();
    }
}

// The type decides what follows it: a double for 1, 5 and 8, a short for 3, nothing for the rest.
// A wrong case here would shift the fields after it.
template <>
void CATRM_Driver<CATSchema_FilletSurface>::Paste(CATRM_CGMSourceParser& parser, CATSchema_FilletSurface& value)
{
    Reader in(parser, "FilletSurface record");
    in.S16();
    value.filletType = in.S16();
    if (value.filletType == 1 || value.filletType == 5 || value.filletType == 8) {
        value.typeDouble = in.F64();
    } else if (value.filletType == 3) {
        value.typeShort = in.S16();
    }
    value.value1 = in.S16();
    value.value2 = in.S16();
    value.value3 = in.F64();
    value.flag1 = in.S16() == 1;
    value.value4 = in.S16();
}

// For kind 0 the extra byte is read when there are three or more linked entities, so the links
// have to be set before the paste. For a kind other than 0 or 1 no data is read.
template <>
void CATRM_Driver<CATSchema_DraftSurface>::Paste(CATRM_CGMSourceParser& parser, CATSchema_DraftSurface& value)
{
    Reader in(parser, "DraftSurface record");
    in.S16();
    value.value1 = in.S16();
    const short k = in.S16();
    if (k == 1) {
        auto data = std::make_unique<CATSchema_DraftSurfaceDataType1>();
        for (double& entry : data->values) {
            entry = in.F64();
        }
        value.data = std::move(data);
    } else if (k == 0) {
        auto data = std::make_unique<CATSchema_DraftSurfaceDataType0>();
        for (double& entry : data->values) {
            entry = in.F64();
        }
        if (value.LinkedEntities().size() >= 3) {
            data->extra = in.U8();
        }
        value.data = std::move(data);
    }
}

// The first part depends on a stored byte, the second on version 1668 or later; neither member is
// touched when its part is absent.
template <>
void CATRM_Driver<CATSchema_ChamferSurface>::Paste(CATRM_CGMSourceParser& parser, CATSchema_ChamferSurface& value)
{
    Reader in(parser, "ChamferSurface record");
    value.value1 = in.S16();
    value.flag1 = in.S16() == 1;
    if (in.U8() != 0) {
        CATSchema_ChamferSurface::First first;
        first.a = in.S16();
        first.b = in.S16();
        value.first = first;
    }
    if (in.Version() >= 1668) {
        CATSchema_ChamferSurface::Second second;
        second.a = in.I32();
        second.b = in.R64Bits();
        second.c = in.F64();
        value.second = second;
    }
}

template <>
void CATRM_Driver<CATSchema_BisectorSurface>::Paste(CATRM_CGMSourceParser& parser,
                                                     CATSchema_BisectorSurface& value)
{
    Reader in(parser, "BisectorSurface record");
    in.S16();
    for (double* field : {&value.uMin, &value.uMax, &value.vMin, &value.vMax}) {
        *field = in.F64();
    }
    // Two rays in a row, each behind its own marker. A ray is built aside and assigned when both
    // its parts are read.
    for (auto* ray : {&value.first, &value.second}) {
        if (in.S16() == 1) {
            CATSchema_BisectorSurface::Ray data;
            in.Paste(data.point);
            in.Paste(data.direction);
            *ray = data;
        }
    }
}

// Laws.

template <>
void CATRM_Driver<CATSchema_Law>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Law& value)
{
    Reader in(parser, "law record");
    LawBody(in, value);
}

template <>
void CATRM_Driver<CATSchema_ConstantLaw>::Paste(CATRM_CGMSourceParser& parser, CATSchema_ConstantLaw& value)
{
    Reader in(parser, "ConstantLaw record");
    LawBody(in, value);
    value.a = in.R64();
    value.b = in.F64();
}

template <>
void CATRM_Driver<CATSchema_LinearLaw>::Paste(CATRM_CGMSourceParser& parser, CATSchema_LinearLaw& value)
{
    Reader in(parser, "LinearLaw record");
    LawBody(in, value);
    value.a = in.R64();
    value.b = in.R64();
    value.c = in.F64();
}

// The lists have no counts: their length is that of the values LawBody has read, so it must run
// first. The scalars d and e lie between lists C and D.
template <>
void CATRM_Driver<CATSchema_SplineLaw>::Paste(CATRM_CGMSourceParser& parser, CATSchema_SplineLaw& value)
{
    Reader in(parser, "SplineLaw record");
    LawBody(in, value);
    const auto n = std::int64_t(value.values.size());
    Doubles(in, value.listA, n, "list A", true);
    Doubles(in, value.listB, n, "list B", true);
    Ints(in, value.listC, n, "list C");
    value.d = in.I32();
    value.e = in.R64();
    Doubles(in, value.listD, n, "list D", true);
    Ints(in, value.listE, n, "list E");
}

// Topology.

template <>
void CATRM_Driver<CATSchema_Body>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Body& value)
{
    Reader in(parser, "Body record");
    // Read and dropped, so that the box starts at the right byte.
    in.I32();
    in.Paste(value.box);
    in.S16();
}

template <>
void CATRM_Driver<CATSchema_Volume>::Paste(CATRM_CGMSourceParser&, CATSchema_Volume&)
{
}

template <>
void CATRM_Driver<CATSchema_Lump>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Lump& value)
{
    Reader in(parser, "Lump record");
    in.I32();
    value.value1 = in.S16();
}

template <>
void CATRM_Driver<CATSchema_Shell>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Shell& value)
{
    Reader in(parser, "Shell record");
    // From version 1708 on a byte precedes both layouts and is passed over.
    if (in.Version() >= 1708) {
        in.Skip(1);
    }
    if (in.Flag(0x400)) {
        const std::uint8_t a = in.U8();
        // Bits 0 to 2 are the value, and bit 3 means -1 instead; the upper four bits are the
        // orientations of the first four faces.
        value.value1 = (a & 0x8) != 0 ? -1 : (a & 7);
        // The number of faces comes from the links, which must be set by now. With 13 faces, 4
        // orientations are in the first byte and the other 9 need (13 - 4 + 7) / 8 = 2 more bytes.
        const std::size_t n = value.LinkedEntities().size();
        // Four bits of the first byte, eight of each further byte.
        in.Count(std::int64_t(n > 4 ? (n - 4 + 7) / 8 : 0), 1, "face orientation byte");
        value.orientations.assign(n, 0);
        BitStream bits(in, a, 4);
        for (auto& orientation : value.orientations) {
            orientation = bits.Next() ? 1 : -1;
        }
        value.flag1 = in.S16() == 1;
        return;
    }
    const std::int64_t n = in.C32();
    value.value1 = in.S16();
    value.orientations.assign(in.Count(n, 2, "face orientation"), 0);
    for (auto& orientation : value.orientations) {
        orientation = in.R16();
    }
    value.flag1 = in.S16() == 1;
}

template <>
void CATRM_Driver<CATSchema_Face>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Face& value)
{
    Reader in(parser, "Face record");
    value.sense = in.S16();
}

template <>
void CATRM_Driver<CATSchema_Loop>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Loop& value)
{
    Reader in(parser, "Loop record");
    const std::int64_t n = in.C32();
    if (!in.Flag(0x100)) {
        // The unsigned cast turns a stored -1 into 0xFFFF, the same mark the compact layout sets.
        value.value1 = static_cast<std::uint16_t>(in.S16());
        value.value2 = static_cast<std::uint16_t>(in.S16());
        in.S16();
        value.edges.assign(in.Count(n, 6, "edge"), {});
        for (auto& edge : value.edges) {
            in.Paste(edge);
        }
    } else {
        const std::uint8_t c = in.U8();
        // The top two bits are value1, with 3 as the mark; the low four bits are value2 unless bit
        // 4 sets the mark. So 0x42 gives 1 and 2, and 0xD0 gives 0xFFFF twice.
        value.value1 = (c >> 6) == 3 ? 0xFFFF : (c >> 6);
        value.value2 = (c & 0x10) != 0 ? 0xFFFF : (c & 15);
        // Three bits an edge: 3 edges need (9 + 7) / 8 = 2 bytes, with 7 bits unused. The 64-bit n
        // leaves room for n * 3 at any 32-bit count.
        in.Count((n * 3 + 7) / 8, 1, "edge sense byte");
        value.edges.assign(static_cast<std::size_t>(n), {});
        BitStream bits(in);
        for (auto& edge : value.edges) {
            edge.sense = bits.Next() ? 1 : -1;
            edge.valueA = bits.Next() ? 1 : -1;
            edge.valueB = bits.Next() ? 1 : -1;
        }
    }
    // Bit 0 says that limits and a box follow; bit 1 is their flag and is looked at in that case
    // alone.
    const short e = in.S16();
    if ((e & 1) != 0) {
        CATSchema_Loop::Limits limits;
        limits.flag = (e & 2) != 0;
        CATRM_SurLimitsDriver(parser, limits.limits).Paste();
        in.Paste(limits.box);
        value.limits = limits;
    }
}

template <>
void CATRM_Driver<CATSchema_Edge>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Edge& value)
{
    Reader in(parser, "Edge record");
    value.value1 = in.U8();
}

template <>
void CATRM_Driver<CATSchema_Vertex>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Vertex& value)
{
    Reader in(parser, "Vertex record");
    // Mask 4 is kept and the other bits of the byte are dropped.
    value.flag1 = (in.U8() & 4) != 0;
}

template <>
void CATRM_Driver<CATSchema_VertexInVolume>::Paste(CATRM_CGMSourceParser& parser, CATSchema_VertexInVolume& value)
{
    Reader in(parser, "VertexInVolume record");
    value.value1 = in.S16();
}

// Unlike the loop, the wire has one layout, with two plain 16-bit values, 4 bytes, an edge and its
// own two values after the list.
template <>
void CATRM_Driver<CATSchema_Wire>::Paste(CATRM_CGMSourceParser& parser, CATSchema_Wire& value)
{
    Reader in(parser, "Wire record");
    const std::int64_t n = in.C32();
    value.edges.assign(in.Count(n, 4, "edge"), {});
    for (auto& edge : value.edges) {
        in.Paste(edge);
    }
    value.value1 = in.S16();
    value.value2 = in.S16();
}

} // namespace ferrox::internal
