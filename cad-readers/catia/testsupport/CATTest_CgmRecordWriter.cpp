/*
 * Writes the body of one entity's record, without type, id or links, in the layout chosen by the
 * version, the flags and legacyFormat. Record starts a buffer and calls Write, which picks a
 * branch by the entity's class and writes the fields there or in a method such as PLine or Shell.
 * These share small helpers for integers, knots, limits and boxes. Fields go out untagged, so the
 * order of the writes is the format. The compact layouts put a mask ahead of the fields it governs
 * and drop what the mask or a linked entity already tells, so a mask must be complete before it is
 * written.
 */
#include "testsupport/CATTest_CgmRecordWriter.h"

#include <algorithm>
#include <cstring>

#include "testsupport/CATTest_CGMWriter.h"
#include "testsupport/CATTest_PoleEncoder.h"

namespace ferrox::internal::test {

namespace {

void F64(CATTest_Bytes& out, double value)
{
    // Gives the same bytes as calling LEDouble directly; both spellings occur below.
    out.LEDouble(value);
}

void Direction(CATTest_Bytes& out, const CATSchema_MathDirection& d)
{
    F64(out, d.x);
    F64(out, d.y);
    F64(out, d.z);
}

// Inside CgmRecordWriter the member of the same name hides this function, so the methods call it
// as test::Point. The same holds for Plane.
void Point(CATTest_Bytes& out, const CATSchema_MathPoint& p)
{
    F64(out, p.x);
    F64(out, p.y);
    F64(out, p.z);
}

// Nine doubles: the origin and two directions. Unlike Axis, it stores no third direction.
void Plane(CATTest_Bytes& out, const CATSchema_MathPlane& plane)
{
    Point(out, plane.origin);
    Direction(out, plane.first);
    Direction(out, plane.second);
}

void Axis(CATTest_Bytes& out, const CATSchema_MathAxis& axis)
{
    Point(out, axis.origin);
    Direction(out, axis.first);
    Direction(out, axis.second);
    Direction(out, axis.third);
}

// Packs bits least significant first, a byte at a time.
class BitWriter
{
public:
    // Continues a byte whose low bits are already taken. The bits of first from position used
    // upwards must be zero, since Put only ever sets bits. As myFresh stays false, Flush writes
    // this byte even if no bit was put.
    BitWriter(CATTest_Bytes& out, std::uint8_t first, unsigned used) : myOut(out), myByte(first), myUsed(used) {}
    // Starts with nothing pending, so a writer that gets no bits adds no byte at all.
    explicit BitWriter(CATTest_Bytes& out) : myOut(out), myUsed(0), myFresh(true) {}
    void Put(bool bit)
    {
        // A full byte goes out only when the next bit arrives. Exactly eight bits therefore wait
        // for Flush and make one byte, without an empty one after it.
        if (myUsed == 8) {
            myOut.U8(myByte);
            myByte = 0;
            myUsed = 0;
        }
        myFresh = false;
        if (bit) {
            // The first bit put takes the lowest free position: 1, 0, 1 in an empty writer gives
            // 0x05.
            myByte = static_cast<std::uint8_t>(myByte | (1u << myUsed));
        }
        ++myUsed;
    }
    // Must be called once after the last bit, or the pending byte is lost. It does not reset the
    // state, so a second call would write the byte again.
    void Flush()
    {
        if (!myFresh) {
            myOut.U8(myByte);
        }
    }

private:
    // Only a reference: bytes written to the buffer directly before Flush would land ahead of the
    // pending bits.
    CATTest_Bytes& myOut;
    std::uint8_t myByte = 0;
    unsigned myUsed;
    // True only while a writer begun empty has had no bit put.
    bool myFresh = false;
};

} // namespace

// Writes a number whose fixed form has 16 bits. That form keeps the low 16 bits only: -2 becomes
// FE FF, and 70000 would become 4464. The scalable form gets the value whole.
void CgmRecordWriter::S16(CATTest_Bytes& out, std::int64_t value) const
{
    if (Flag(0x10002)) {
        CATTest_CGMWriter::ScalableInt(out, value);
    } else {
        out.LE16(static_cast<std::uint16_t>(value));
    }
}

// Differs from S16 only in the width of the fixed form. With scalable integers both write the same
// bytes, so a wrong choice between them shows only in fixtures without those flags.
void CgmRecordWriter::I32(CATTest_Bytes& out, std::int64_t value) const
{
    if (Flag(0x10002)) {
        CATTest_CGMWriter::ScalableInt(out, value);
    } else {
        out.LE32(static_cast<std::uint32_t>(value));
    }
}

// Does not look at the flags, unlike S16 and I32. It serves for counts and uses the same encoding
// as the link counts in the builder.
void CgmRecordWriter::C32(CATTest_Bytes& out, std::uint32_t value)
{
    CATTest_CGMWriter::U32(out, value);
}

// Takes bare components so that points, directions and entities with x, y and z of their own can
// share it.
void CgmRecordWriter::Point(CATTest_Bytes& out, double x, double y, double z) const
{
    F64(out, x);
    F64(out, y);
    F64(out, z);
}

// Value first, then the span. Some surfaces below store their spans apart from the values and so
// cannot use this method.
void CgmRecordWriter::CrvParam(CATTest_Bytes& out, const CATSchema_CrvParam& param) const
{
    F64(out, param.local);
    I32(out, param.span);
}

// Both values come before both patches; the result is not two curve parameters in a row.
void CgmRecordWriter::SurParam(CATTest_Bytes& out, const CATSchema_SurParam& param) const
{
    F64(out, param.u);
    F64(out, param.v);
    I32(out, param.uPatch);
    I32(out, param.vPatch);
}

void CgmRecordWriter::Box(CATTest_Bytes& out, const CATSchema_MathBox& box) const
{
    // The presence byte is always written; an absent box is this single 0.
    out.U8(box.present ? 1 : 0);
    if (box.present) {
        for (float value : box.values) {
            std::uint32_t bits;
            // The box values are single precision, and their bit patterns are copied as they are:
            // 1.0f goes out as 00 00 80 3F.
            std::memcpy(&bits, &value, sizeof bits);
            out.LE32(bits);
        }
    }
}

// Writes the four limits in one of two orders. For u from 0 to 1 and v from 2 to 5, true gives 0,
// 1, 2, 5 and false gives 0, 2, 1, 5. The patch numbers in the limits are not written here;
// callers whose layout has them add them.
void CgmRecordWriter::Limits(CATTest_Bytes& out, const CATSchema_SurLimits& l, bool minMaxMinMax) const
{
    if (minMaxMinMax) {
        for (double value : {l.uMin, l.uMax, l.vMin, l.vMax}) {
            F64(out, value);
        }
    } else {
        for (double value : {l.uMin, l.vMin, l.uMax, l.vMax}) {
            F64(out, value);
        }
    }
}

// Writes the degree, the count, the flags, the knots and, where needed, the multiplicities. Flag
// 0x1000 selects a compact form, in which a mask byte covers the flags and a zero index offset,
// and a regular multiplicity pattern is not spelled out.
void CgmRecordWriter::KnotVector(CATTest_Bytes& out, const CATSchema_KnotVector& k) const
{
    I32(out, k.degree);
    const auto n = static_cast<std::int64_t>(k.knots.size());
    // The plain form leaves nothing out. The multiplicities carry no count of their own, so there
    // must be as many as there are knots.
    if (!Flag(0x1000)) {
        I32(out, k.firstFlag ? 1 : 0);
        I32(out, k.secondFlag ? 1 : 0);
        I32(out, n);
        I32(out, k.indexOffset);
        for (double knot : k.knots) {
            F64(out, knot);
        }
        for (auto m : k.multiplicities) {
            I32(out, m);
        }
        return;
    }
    // The uniform form when the multiplicities are the clamped pattern.
    bool uniform = !k.knots.empty() && k.multiplicities.size() == k.knots.size();
    // The first and last multiplicity must be degree + 1 and the inner ones degree - 2. For degree
    // 5, the list 6, 3, 3, 6 passes and 6, 1, 6 does not. An empty vector, or lists of unequal
    // length, never counts as uniform.
    for (std::size_t i = 0; uniform && i < k.multiplicities.size(); ++i) {
        const bool end = i == 0 || i + 1 == k.multiplicities.size();
        uniform = k.multiplicities[i] == (end ? k.degree + 1 : k.degree - 2);
    }
    I32(out, n);
    // Bits 1 and 2 carry the two flags, 4 a zero index offset and 8 the uniform pattern. With only
    // firstFlag set, offset 0 and a uniform vector under flag 0x1000000, the byte is 1 + 4 + 8 =
    // 0x0D.
    std::uint8_t b = static_cast<std::uint8_t>((k.firstFlag ? 1 : 0) | (k.secondFlag ? 2 : 0));
    if (k.indexOffset == 0) {
        b |= 4;
    }
    // With flag 0x1000000 the uniform mark sits in the mask; without it, the mark is a byte of its
    // own after the knots. Exactly one of the two places is used.
    const bool uniformBit = Flag(0x1000000);
    if (uniformBit && uniform) {
        b |= 8;
    }
    out.U8(b);
    if (k.indexOffset != 0) {
        I32(out, k.indexOffset);
    }
    for (double knot : k.knots) {
        F64(out, knot);
    }
    if (!uniformBit) {
        out.U8(uniform ? 1 : 0);
    }
    // Uniform multiplicities follow from the degree and the knot count, so only irregular ones are
    // stored.
    if (!uniform) {
        for (auto m : k.multiplicities) {
            I32(out, m);
        }
    }
}

// Writes maps, parameter range, value1 and pairs in one of three layouts. Without flag 0x4000
// everything is explicit. With it, a mask byte marks empty or zero parts, and with 0x400000 as
// well, the map count shares a word with two bits that let the range come from the first linked
// curve.
void CgmRecordWriter::EdgeCurve(CATTest_Bytes& out, const CATSchema_EdgeCurve& curve) const
{
    auto maps = [&]() {
        for (const auto& map : curve.maps) {
            // Only a linear map has its values written, as code 3 and seven doubles. Any other
            // map, or a null one, becomes a bare code 0, which keeps the number of maps right.
            if (const auto* linear = dynamic_cast<const CATSchema_LinearMapX*>(map.get())) {
                S16(out, 3);
                // The tolerance stands between the two ranges, before range B.
                for (double value : {linear->rangeAFirst, linear->rangeASecond, linear->tolerance,
                                     linear->rangeBFirst, linear->rangeBSecond, linear->factor, linear->offset}) {
                    F64(out, value);
                }
            } else {
                S16(out, 0);
            }
        }
    };
    auto pairs = [&]() {
        I32(out, static_cast<std::int64_t>(curve.pairs.size()));
        for (const auto& pair : curve.pairs) {
            S16(out, pair.first);
            S16(out, pair.second);
        }
    };
    if (!Flag(0x4000)) {
        C32(out, static_cast<std::uint32_t>(curve.maps.size()));
        maps();
        F64(out, curve.startParam);
        F64(out, curve.endParam);
        F64(out, curve.value1);
        pairs();
        return;
    }
    // Bit 4 means no maps, 1 means value1 is zero and 2 means no pairs. Both compact layouts share
    // these bits, and the trailing fields at the end of the method depend on them.
    std::uint8_t b = 0;
    if (curve.maps.empty()) {
        b |= 4;
    }
    if (curve.value1 == 0.0) {
        b |= 1;
    }
    if (curve.pairs.empty()) {
        b |= 2;
    }
    // Null when there are no links or the first one is no curve; the range is then stored
    // explicitly.
    const auto* first = curve.LinkedEntities().empty()
                            ? nullptr
                            : dynamic_cast<const CATSchema_Curve*>(curve.LinkedEntities().front());
    if (!Flag(0x400000)) {
        // Bit 8 stands for exactly one map and replaces the count. Only this layout sets it; the
        // other one always stores the count in its own word.
        if (curve.maps.size() == 1) {
            b |= 8;
        }
        out.U8(b);
        // A count is needed only for two maps or more, as none and one are told by the mask.
        if ((b & 4) == 0 && (b & 8) == 0) {
            C32(out, static_cast<std::uint32_t>(curve.maps.size()));
        }
        maps();
        F64(out, curve.startParam);
        F64(out, curve.endParam);
    } else {
        out.U8(b);
        // The count moves up two bits to make room for the range bits. Two maps, with only the
        // start taken from the curve, give 2 * 4 + 1 = 9.
        std::uint32_t c = static_cast<std::uint32_t>(curve.maps.size() << 2);
        // The comparison is exact: a start that differs from the curve's in the last digit is
        // stored explicitly. The value left out must be found again on the linked curve, so
        // changing that curve can change this record's length.
        const bool startFromCurve = first != nullptr && first->StartParam() == curve.startParam;
        const bool endFromCurve = first != nullptr && first->EndParam() == curve.endParam;
        c |= (startFromCurve ? 1 : 0) | (endFromCurve ? 2 : 0);
        C32(out, c);
        if ((b & 4) == 0) {
            maps();
        }
        if (!startFromCurve) {
            F64(out, curve.startParam);
        }
        if (!endFromCurve) {
            F64(out, curve.endParam);
        }
    }
    if ((b & 1) == 0) {
        F64(out, curve.value1);
    }
    if ((b & 2) == 0) {
        pairs();
    }
}

// Writes one curve parameter for each linked curve. The older layout stores them in full, with a
// count unless flag 0x80 is set. With flag 0x400000, a parameter equal to the curve's start or end
// shrinks to a mark.
void CgmRecordWriter::PointOnEdgeCurve(CATTest_Bytes& out, const CATSchema_PointOnEdgeCurve& point) const
{
    const auto& linked = point.LinkedEntities();
    if (!Flag(0x400000)) {
        if (!Flag(0x80)) {
            C32(out, static_cast<std::uint32_t>(point.parameters.size()));
        }
        for (const auto& parameter : point.parameters) {
            CrvParam(out, parameter);
        }
        return;
    }
    // Start and end parameters of the first three curves by bits, of the
    // others by a byte each; any other parameter explicit.
    std::uint8_t a = static_cast<std::uint8_t>(point.firstCurveSkipped ? 0x80 : 0);
    std::vector<int> choices;
    // One when the first linked curve has no parameter, otherwise zero. Parameter 0 then belongs
    // to linked entity 1, which is why the parameters are read at i - skip.
    const std::size_t skip = point.firstCurveSkipped;
    // Stops at the shorter list, so a parameter without a linked entity is not written.
    for (std::size_t i = skip; i < linked.size() && i - skip < point.parameters.size(); ++i) {
        const auto* curve = dynamic_cast<const CATSchema_Curve*>(linked[i]);
        const auto& parameter = point.parameters[i - skip];
        int choice = 0;
        // The start is tried first, so on a curve whose two ends compare equal the mark is 1.
        if (curve != nullptr && curve->StartLocalParam() == parameter) {
            choice = 1;
        } else if (curve != nullptr && curve->EndLocalParam() == parameter) {
            choice = 2;
        }
        choices.push_back(choice);
        if (i <= 2 && choice == 1) {
            // The curves at positions 0, 1 and 2 own the bit pairs 0x20/0x10, 0x08/0x04 and
            // 0x02/0x01, for start and end. Start, end, start gives 0x20 + 0x04 + 0x02 = 0x26. The
            // position counts a skipped first curve too.
            a |= static_cast<std::uint8_t>(1u << (5 - 2 * i));
        } else if (i <= 2 && choice == 2) {
            a |= static_cast<std::uint8_t>(1u << (4 - 2 * i));
        }
    }
    // The mask has to go out before any parameter; this is why the choices are collected in a loop
    // of their own.
    out.U8(a);
    for (std::size_t i = skip; i < skip + choices.size(); ++i) {
        const int choice = choices[i - skip];
        // From position 3 on, the mask has no room, so the choice goes out as a byte just before
        // the parameter it describes.
        if (i > 2) {
            out.U8(static_cast<std::uint8_t>(choice));
        }
        if (choice == 0) {
            const auto& parameter = point.parameters[i - skip];
            F64(out, parameter.local);
            // On a PLine or PCircle only the local value is stored; a span set in the fixture does
            // not reach the record.
            const bool onePiece = dynamic_cast<const CATSchema_PLine*>(linked[i]) != nullptr ||
                                  dynamic_cast<const CATSchema_PCircle*>(linked[i]) != nullptr;
            if (!onePiece) {
                I32(out, parameter.span);
            }
        }
    }
}

// Writes origin, direction and range of a parameter line. Without flag 0x400000 there is a fixed
// layout before version 1668 and a coded one from then on. With the flag, lines along u or v and
// all other lines have separate mask layouts, told apart by the lowest two bits of the first byte.
void CgmRecordWriter::PLine(CATTest_Bytes& out, const CATSchema_PLine& line) const
{
    const auto origin = line.origin;
    const auto direction = line.direction;
    if (!Flag(0x400000)) {
        if (version < 1668) {
            F64(out, origin.u);
            F64(out, origin.v);
            // Both branches store the same values in the same order; up to legacyFormat 2 there is
            // zero filler after the origin and at the end.
            if (legacyFormat > 2) {
                F64(out, direction.u);
                F64(out, direction.v);
                F64(out, line.startParam);
                F64(out, line.endParam);
            } else {
                out.Zeros(8);
                F64(out, direction.u);
                F64(out, direction.v);
                F64(out, line.startParam);
                F64(out, line.endParam);
                out.Zeros(8);
            }
            return;
        }
        // Code 2 is a line along +u starting at u = 0, which needs only its v; code 1 is the
        // mirror case along +v. The other origin coordinate must be exactly 0, so direction (0, 1)
        // from origin (3, 4) still takes code 0 with all four numbers.
        if (origin.u == 0.0 && direction == CATSchema_MathDirection2D{1.0, 0.0}) {
            S16(out, 2);
            F64(out, origin.v);
        } else if (origin.v == 0.0 && direction == CATSchema_MathDirection2D{0.0, 1.0}) {
            S16(out, 1);
            F64(out, origin.u);
        } else {
            S16(out, 0);
            F64(out, origin.u);
            F64(out, origin.v);
            F64(out, direction.u);
            F64(out, direction.v);
        }
        F64(out, line.startParam);
        F64(out, line.endParam);
        return;
    }
    const auto* first = line.LinkedEntities().empty() ? nullptr : line.LinkedEntities().front();
    const CATSchema_Surface* box = nullptr;
    // Only a plane or a cylinder as first link supplies limits. On any other surface box stays
    // null, and the values of an axis line are written out.
    if (dynamic_cast<const CATSchema_Plane*>(first) != nullptr ||
        dynamic_cast<const CATSchema_Cylinder*>(first) != nullptr) {
        box = static_cast<const CATSchema_Surface*>(first);
    }
    const bool alongV = origin.v == 0.0 && direction == CATSchema_MathDirection2D{0.0, 1.0};
    const bool alongU = !alongV && origin.u == 0.0 && direction == CATSchema_MathDirection2D{1.0, 0.0};
    if (alongV || alongU) {
        // The one coordinate that stays constant along the line; the other origin coordinate is
        // known to be 0.
        const double o = alongV ? origin.u : origin.v;
        // The zeros used without a box decide nothing, since each comparison below also asks for a
        // box.
        const double oBox = box == nullptr ? 0.0 : alongV ? box->ParamUMin() : box->ParamVMin();
        const double sBox = box == nullptr ? 0.0 : alongV ? box->ParamVMin() : box->ParamUMin();
        const double eBox = box == nullptr ? 0.0 : alongV ? box->ParamVMax() : box->ParamUMax();
        std::uint8_t a = alongV ? 1 : 2;
        const bool oFromBox = box != nullptr && o == oBox;
        const bool sFromBox = box != nullptr && line.startParam == sBox;
        const bool eFromBox = box != nullptr && line.endParam == eBox;
        // Bit 0x10 takes the constant coordinate from the surface, 4 the start and 8 the end. Take
        // a line along v at u = 0 from 0 to 5, on a surface with u minimum 0 and v from 0 to 5:
        // the byte is 1 + 0x10 + 4 + 8 = 0x1D, and no double follows.
        a = static_cast<std::uint8_t>(a | (oFromBox ? 0x10 : 0) | (sFromBox ? 4 : 0) | (eFromBox ? 8 : 0));
        out.U8(a);
        if (!oFromBox) {
            F64(out, o);
        }
        if (!sFromBox) {
            F64(out, line.startParam);
        }
        if (!eFromBox) {
            F64(out, line.endParam);
        }
        return;
    }
    // The remaining lines are matched against values built from the model extent. The reading
    // context must have the same extent, or the values left out come back different.
    const double c = modelExtent;
    std::uint8_t a = 0;
    // Bit 4 drops both ends of the range; bit 8 means a symmetric range, of which only the start
    // is stored. The full extent is symmetric too, so it has to be tested first.
    if (line.startParam == -c && line.endParam == c) {
        a |= 4;
    } else if (line.endParam == -line.startParam) {
        a |= 8;
    }
    // At most one bit of each pair 0x10/0x20 and 0x40/0x80 is set, for the two known origins and
    // the two known directions.
    if (origin == CATSchema_MathPoint2D{-c, 0.0}) {
        a |= 0x10;
    } else if (origin == CATSchema_MathPoint2D{0.0, c}) {
        a |= 0x20;
    }
    if (direction == CATSchema_MathDirection2D{0.0, -1.0}) {
        a |= 0x40;
    } else if (direction == CATSchema_MathDirection2D{-1.0, 0.0}) {
        a |= 0x80;
    }
    out.U8(a);
    // With extent 1000, range -5 to 5, origin (1, 2) and direction (-1, 0), the mask is 8 + 0x80 =
    // 0x88, followed by -5, 1 and 2 only.
    if ((a & 4) == 0) {
        F64(out, line.startParam);
        if ((a & 8) == 0) {
            F64(out, line.endParam);
        }
    }
    if ((a & 0x30) == 0) {
        F64(out, origin.u);
        F64(out, origin.v);
    }
    if ((a & 0xC0) == 0) {
        F64(out, direction.u);
        F64(out, direction.v);
    }
}

// Writes origin, two axes, scales and limits. Flag 0x2000000 selects a mask word that also covers
// the origin, and flag 0x2000 a mask byte for the axes, scales and limits. Without either, the
// scales and limits are always stored, and legacyFormat decides whether zero axis components are
// masked.
void CgmRecordWriter::Plane(CATTest_Bytes& out, const CATSchema_Plane& plane) const
{
    const double c = modelExtent;
    const auto& l = plane.limits;
    // Holds only if all four limits equal the model extent exactly; one that differs makes the
    // compact layouts store all four.
    const bool unbounded = l.uMin == -c && l.uMax == c && l.vMin == -c && l.vMax == c;
    const bool unitScales = plane.uScale == 1.0 && plane.vScale == 1.0;
    const double axes[6] = {plane.firstAxis.x,  plane.firstAxis.y,  plane.firstAxis.z,
                            plane.secondAxis.x, plane.secondAxis.y, plane.secondAxis.z};
    if (Flag(0x2000000)) {
        // Bits 0 to 2 mark zero origin coordinates. Bit 3 is the unit bit of the first axis and 4
        // to 6 its zeros; 7 and 8 to 10 do the same for the second axis. Bit 11 means unit scales
        // and 12 unbounded. An unbounded plane at the origin with axes (1, 0, 0) and (0, 1, 0) and
        // unit scales gives 0x1DEF, and nothing follows the word.
        std::uint16_t m = 0;
        const double origin[3] = {plane.origin.x, plane.origin.y, plane.origin.z};
        for (int i = 0; i < 3; ++i) {
            if (origin[i] == 0.0) {
                m |= 1u << i;
            }
        }
        // The unit bit of an axis when every non-zero component is 1.
        for (int axis = 0; axis < 2; ++axis) {
            bool unit = false;
            bool allUnit = true;
            for (int i = 0; i < 3; ++i) {
                const double value = axes[3 * axis + i];
                if (value == 0.0) {
                    m |= 1u << (axis == 0 ? 4 + i : 8 + i);
                } else {
                    // The variable unit records that a non-zero component exists, so an all-zero
                    // axis does not get the unit bit. An axis (0, 0, -1) does not get it either:
                    // its two zeros are masked and the -1 is stored.
                    unit = true;
                    allUnit = allUnit && value == 1.0;
                }
            }
            if (unit && allUnit) {
                m |= 1u << (axis == 0 ? 3 : 7);
            }
        }
        if (unitScales) {
            m |= 1u << 11;
        }
        if (unbounded) {
            m |= 1u << 12;
        }
        S16(out, static_cast<std::int16_t>(m));
        for (int i = 0; i < 3; ++i) {
            if ((m & (1u << i)) == 0) {
                F64(out, origin[i]);
            }
        }
        for (int axis = 0; axis < 2; ++axis) {
            const int zero = axis == 0 ? 4 : 8;
            const int unit = axis == 0 ? 3 : 7;
            for (int i = 0; i < 3; ++i) {
                // A component is stored only if its zero bit and the unit bit of its axis are both
                // clear. Once the unit bit is set, the zero bits alone tell where the ones are.
                if ((m & (1u << (zero + i))) == 0 && (m & (1u << unit)) == 0) {
                    F64(out, axes[3 * axis + i]);
                }
            }
        }
        if (!unitScales) {
            F64(out, plane.uScale);
            F64(out, plane.vScale);
        }
        if (!unbounded) {
            Limits(out, l, true);
        }
        return;
    }
    // The other layouts store the origin in full, ahead of any mask.
    test::Point(out, plane.origin);
    // One bit for each axis component that is zero, the first axis in bits 0 to 2 and the second
    // in 3 to 5. It leaves bits 6 and 7 free for the caller.
    auto masked = [&]() {
        std::uint8_t b = 0;
        for (int i = 0; i < 6; ++i) {
            if (axes[i] == 0.0) {
                b |= 1u << i;
            }
        }
        return b;
    };
    if (Flag(0x2000)) {
        std::uint8_t b = masked();
        // Axes (1, 0, 0) and (0, 1, 0) give 0x2E from the zeros; unit scales and no bounds raise
        // it to 0xEE. Only the two ones are then stored after the byte.
        if (unitScales) {
            b |= 0x40;
        }
        if (unbounded) {
            b |= 0x80;
        }
        out.U8(b);
        for (int i = 0; i < 6; ++i) {
            if ((b & (1u << i)) == 0) {
                F64(out, axes[i]);
            }
        }
        if (!unitScales) {
            F64(out, plane.uScale);
            F64(out, plane.vScale);
        }
        // Bit 0x80 stands in for the limits. Leaving here keeps them from being written by the
        // call at the end, which the other cases share.
        if (unbounded) {
            return;
        }
    } else {
        // The mask of this layout speaks of the axes only, so the scales follow in full even when
        // both are 1.
        if (legacyFormat != 0) {
            const std::uint8_t b = masked();
            out.U8(b);
            for (int i = 0; i < 6; ++i) {
                if ((b & (1u << i)) == 0) {
                    F64(out, axes[i]);
                }
            }
        } else {
            Direction(out, plane.firstAxis);
            Direction(out, plane.secondAxis);
        }
        F64(out, plane.uScale);
        F64(out, plane.vScale);
    }
    Limits(out, l, true);
}

// Writes the poles row by row, either as plain doubles or, with flag 0x40, as one encoded block.
// Both NURBS surface layouts call it.
void CgmRecordWriter::NURBSPoles(CATTest_Bytes& out, const CATSchema_NURBSSurface& s) const
{
    if (!Flag(0x40)) {
        for (std::size_t i = 0; i < s.poles.Rows(); ++i) {
            for (std::size_t j = 0; j < s.poles.Columns(); ++j) {
                test::Point(out, s.poles(i, j));
            }
        }
        return;
    }
    std::vector<std::vector<CATTest_PoleEncoder::Point>> grid(s.poles.Rows());
    for (std::size_t i = 0; i < s.poles.Rows(); ++i) {
        for (std::size_t j = 0; j < s.poles.Columns(); ++j) {
            const CATSchema_MathPoint& p = s.poles(i, j);
            grid[i].push_back({p.x, p.y, p.z});
        }
    }
    const std::vector<unsigned char> block = CATTest_PoleEncoder::Encode(grid);
    // The length in bytes must precede the block, so the encoding is finished before anything is
    // written. It is a fixed 32-bit number, even where other integers are scalable.
    out.LE32(static_cast<std::uint32_t>(block.size()));
    out.Raw(block);
}

// Writes the first layout of a NURBS surface, or hands over to NURBSSecondLayout after the knots,
// which both layouts have in common.
void CgmRecordWriter::NURBSSurface(CATTest_Bytes& out, const CATSchema_NURBSSurface& s) const
{
    KnotVector(out, s.uKnots);
    KnotVector(out, s.vKnots);
    // An empty weight grid is what makes a surface non-rational; weights that are all 1 still
    // count as rational.
    const bool rational = s.weights.Rows() != 0;
    if (Flag(0x200000)) {
        NURBSSecondLayout(out, s);
        return;
    }
    // With flag 0x40 the byte also tells which extrapolations exist. Without it, only the rational
    // mark stands here, and the extrapolation marks follow later, after the scales.
    if (Flag(0x40)) {
        out.U8(static_cast<std::uint8_t>((rational ? 1 : 0) | (s.uExtrapolation ? 2 : 0) | (s.vExtrapolation ? 4 : 0)));
    } else {
        S16(out, rational ? 1 : 0);
    }
    NURBSPoles(out, s);
    if (rational) {
        const std::size_t w = s.weights.Columns();
        for (std::size_t i = 0; i < s.weights.Rows(); ++i) {
            if (!Flag(0x8000000)) {
                for (std::size_t j = 0; j < w; ++j) {
                    F64(out, s.weights(i, j));
                }
                continue;
            }
            // A row equal to the one before is written as the single byte 2. The first row has
            // none before it, so it always takes the mirror form.
            bool same = i > 0;
            for (std::size_t j = 0; same && j < w; ++j) {
                same = s.weights(i, j) == s.weights(i - 1, j);
            }
            if (same) {
                out.U8(2);
                continue;
            }
            // The mirror form: each weight of the second half that equals
            // its mirror is marked in the mask.
            std::uint16_t mask = 0;
            // The number of mirrored column pairs: for 5 columns 2, and for 2 or 3 columns 1. A
            // single column has no pair, and the loops below skip it through w > 1.
            const std::size_t half = w > 3 ? w / 2 : 1;
            // The mask has 16 bits, so pairs beyond column 15 are left unmarked and both of their
            // weights are stored.
            for (std::size_t j = 0; j < half && w > 1 && j <= 15; ++j) {
                if (s.weights(i, w - 1 - j) == s.weights(i, j)) {
                    mask |= 1u << j;
                }
            }
            out.U8(1);
            out.LE16(mask);
            for (std::size_t j = 0; j < half && w > 1; ++j) {
                F64(out, s.weights(i, j));
                // The weights 1, 0.7, 0.5, 0.7, 1 have two matching pairs: mask 3, then 1, 0.7 and
                // the middle 0.5. If the last were 2, the mask would be 2 and the values 1, 2,
                // 0.7, 0.5.
                if (!(j <= 15 && ((mask >> j) & 1) != 0)) {
                    F64(out, s.weights(i, w - 1 - j));
                }
            }
            // The middle column of an odd row has no mirror. For a single column this is the only
            // weight.
            if (w % 2 == 1) {
                F64(out, s.weights(i, w / 2));
            }
        }
    }
    // Both degrees come before both orders here; the second layout goes degree and order for u,
    // then for v.
    for (std::int64_t value : {s.uDegree, s.vDegree, s.uOrder, s.vOrder}) {
        S16(out, value);
    }
    const double* v = s.values7To12;
    // The order is not that of the array: the scales are mixed in, and v[4] comes before v[3]. The
    // second layout writes both scales first and then v[0] to v[5] in sequence.
    for (double value : {s.uScale, v[0], s.vScale, v[1], v[2], v[4], v[3], v[5]}) {
        F64(out, value);
    }
    if (!Flag(0x40)) {
        S16(out, s.uExtrapolation ? 1 : 0);
        S16(out, s.vExtrapolation ? 1 : 0);
        S16(out, s.value21);
    }
    for (double value : s.values13To20) {
        F64(out, value);
    }
    for (const auto* info : {&s.uExtrapolation, &s.vExtrapolation}) {
        // The two blocks are always present. A missing extrapolation is written from a
        // default-made value, and the marks written earlier tell that it does not count.
        const CATSchema_ExtrapolationInfo value = info->get_value_or(CATSchema_ExtrapolationInfo{});
        S16(out, value.first);
        out.U8(value.second ? 1 : 0);
        if (value.second) {
            S16(out, *value.second);
        }
    }
    if (version >= 1668) {
        // A missing period is written as 0, so it cannot be told from a stored 0.
        S16(out, s.uPeriod.get_value_or(0));
        S16(out, s.vPeriod.get_value_or(0));
    }
}

// The second layout: a flag word whose set bits leave out fields, set here
// wherever the entity's values allow; the weights always plain.
void CgmRecordWriter::NURBSSecondLayout(CATTest_Bytes& out, const CATSchema_NURBSSurface& s) const
{
    // In this layout the poles come before the flag word, straight after the knots that the caller
    // has written.
    NURBSPoles(out, s);
    // Element k holds value 13 + k, so t[0] is value 13 and t[7] is value 20.
    const double* t = s.values13To20;
    const bool zeros = std::all_of(t, t + 8, [](double value) { return value == 0.0; });
    const bool fourteen = t[0] == t[2] && t[4] == t[6];
    const bool fifteen = t[7] == t[5] && t[2] == t[0] && t[3] == t[1] && t[6] == t[4];
    std::uint16_t w = 0;
    const bool rational = s.weights.Rows() != 0;
    w |= rational ? 1 : 0;
    w |= 1u << 2 | 1u << 3;
    // Bits 12 and 13 are inverted: set means that the period is missing and no field for it
    // follows.
    w |= s.uPeriod ? 0 : 1u << 12;
    w |= s.vPeriod ? 0 : 1u << 13;
    if (zeros) {
        w |= 1u << 14 | 1u << 15;
    } else if (fourteen) {
        w |= 1u << 14;
    } else if (fifteen) {
        w |= 1u << 15;
    }
    // With bit 15 set the word becomes negative as a signed number. A rational surface without
    // periods whose eight values are zero gives 0xF00D, which is passed on as -4083; its low 16
    // bits are unchanged.
    S16(out, static_cast<std::int16_t>(w));
    S16(out, s.uDegree);
    S16(out, s.uOrder);
    S16(out, s.vDegree);
    S16(out, s.vOrder);
    F64(out, s.uScale);
    F64(out, s.vScale);
    const double* v = s.values7To12;
    for (double value : {v[0], v[1], v[2], v[3], v[4], v[5]}) {
        F64(out, value);
    }
    // The periods are fixed 16-bit numbers here, where the first layout uses S16 and so follows
    // the flags.
    if (s.uPeriod) {
        out.LE16(static_cast<std::uint16_t>(*s.uPeriod));
    }
    if (s.vPeriod) {
        out.LE16(static_cast<std::uint16_t>(*s.vPeriod));
    }
    // Both top bits together say that the eight values are zero, so nothing is written for them.
    if (zeros) {
    } else if (fourteen) {
        // Values 13 and 17 are left out because they equal 15 and 19. The indices are the value
        // numbers, hence the 13 taken off.
        for (int index : {14, 15, 16, 18, 19, 20}) {
            F64(out, t[index - 13]);
        }
    } else if (fifteen) {
        for (int index : {13, 14, 17, 18}) {
            F64(out, t[index - 13]);
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            F64(out, t[i]);
        }
    }
    // For a non-rational surface the grid has no rows, so nothing is written here.
    for (std::size_t i = 0; i < s.weights.Rows(); ++i) {
        for (std::size_t j = 0; j < s.weights.Columns(); ++j) {
            F64(out, s.weights(i, j));
        }
    }
}

// Writes the orientation of each linked entity and two values. With flag 0x400 the orientations
// are packed as bits behind the value; otherwise they are counted 16-bit numbers.
void CgmRecordWriter::Shell(CATTest_Bytes& out, const CATSchema_Shell& shell) const
{
    if (version >= 1708) {
        out.U8(0);
    }
    if (Flag(0x400)) {
        // The value takes the low four bits of the first byte: 0x8 for -1, otherwise its low three
        // bits.
        std::uint8_t a = shell.value1 == -1 ? 0x8 : static_cast<std::uint8_t>(shell.value1 & 7);
        BitWriter bits(out, a, 4);
        // One bit goes out for each link and no count is stored, so the number has to come from
        // the links. An orientation that is missing or not 1 gives 0. With value1 = 1 and the
        // orientations 1, -1, 1, the byte is 0x01 + 0x10 + 0x40 = 0x51.
        for (std::size_t i = 0; i < shell.LinkedEntities().size(); ++i) {
            bits.Put(i < shell.orientations.size() && shell.orientations[i] == 1);
        }
        bits.Flush();
        S16(out, shell.flag1 ? 1 : 0);
        return;
    }
    // Here the count is that of the orientations and not of the links, so the two lists may differ
    // in length.
    C32(out, static_cast<std::uint32_t>(shell.orientations.size()));
    S16(out, shell.value1);
    for (auto orientation : shell.orientations) {
        out.LE16(static_cast<std::uint16_t>(orientation));
    }
    S16(out, shell.flag1 ? 1 : 0);
}

// Writes the edges with three marks each, then the optional limits and box. Flag 0x100 packs the
// marks into bits; the limits part is the same in both forms.
void CgmRecordWriter::Loop(CATTest_Bytes& out, const CATSchema_Loop& loop) const
{
    C32(out, static_cast<std::uint32_t>(loop.edges.size()));
    if (!Flag(0x100)) {
        // The value 0xFFFF becomes -1 through the cast, so a scalable integer gets -1 and not
        // 65535.
        S16(out, static_cast<std::int16_t>(loop.value1));
        S16(out, static_cast<std::int16_t>(loop.value2));
        S16(out, 0);
        for (const auto& edge : loop.edges) {
            out.LE16(static_cast<std::uint16_t>(edge.sense));
            out.LE16(static_cast<std::uint16_t>(edge.valueA));
            out.LE16(static_cast<std::uint16_t>(edge.valueB));
        }
    } else {
        std::uint8_t c = 0;
        // The top two bits hold value1 and the low five value2; 0xFFFF is written as 0xC0 in the
        // one and as 0x10 in the other. Values 1 and 2 give 0x40 + 2 = 0x42.
        c |= loop.value1 == 0xFFFF ? 0xC0 : static_cast<std::uint8_t>((loop.value1 & 3) << 6);
        c |= loop.value2 == 0xFFFF ? 0x10 : static_cast<std::uint8_t>(loop.value2 & 15);
        out.U8(c);
        // Three bits for each edge run on across byte borders: three edges take 9 bits and so two
        // bytes. A loop without edges adds no byte.
        BitWriter bits(out);
        for (const auto& edge : loop.edges) {
            bits.Put(edge.sense == 1);
            bits.Put(edge.valueA == 1);
            bits.Put(edge.valueB == 1);
        }
        bits.Flush();
    }
    // The code is 0 without limits, 1 with them and 3 if their flag is set too. After 0 the record
    // ends, without even a box byte.
    if (!loop.limits) {
        S16(out, 0);
        return;
    }
    S16(out, loop.limits->flag ? 3 : 1);
    Limits(out, loop.limits->limits, false);
    // Up to version 1703 the patch numbers of the low and the high corner follow the limits; later
    // versions go straight on to the box.
    if (version <= 1703) {
        const auto& l = loop.limits->limits;
        for (auto patch : {l.lowUPatch, l.lowVPatch, l.highUPatch, l.highVPatch}) {
            I32(out, patch);
        }
    }
    Box(out, loop.limits->box);
}

// The two presence bytes are nested: a missing extrapolation is one 0 byte, and one without a
// second value ends in a 0 byte.
void CgmRecordWriter::Extrapolation(CATTest_Bytes& out, const boost::optional<CATSchema_ExtrapolationInfo>& info) const
{
    out.U8(info ? 1 : 0);
    if (info) {
        S16(out, info->first);
        out.U8(info->second ? 1 : 0);
        if (info->second) {
            S16(out, *info->second);
        }
    }
}

// The compact form (flag 0x4000000) leaves out values 1 and 2 when they are
// 1, a start of 0, values 3 and 4 when they are 1 and 0, and the
// periodicity when it is -2.
void CgmRecordWriter::PNURBS(CATTest_Bytes& out, const CATSchema_PNURBS& e) const
{
    const bool rational = !e.weights.empty();
    // Writes knots, poles and weights as one group, because the plain form has it near the start
    // and the compact form after the scalar values. Neither poles nor weights get a count.
    const auto poles = [&] {
        KnotVector(out, e.knots);
        for (const auto& pole : e.poles) {
            F64(out, pole.u);
            F64(out, pole.v);
        }
        for (double weight : e.weights) {
            F64(out, weight);
        }
    };
    if (!Flag(0x4000000)) {
        S16(out, rational ? 1 : 0);
        poles();
        S16(out, e.value1);
        S16(out, e.value2);
        out.LEDouble(e.startParam);
        F64(out, e.endParam);
        out.LEDouble(e.value3);
        // Value 4 is a fixed 64-bit integer, whatever the flags say of scalable integers.
        out.LE64(e.value4);
        Extrapolation(out, e.extrapolation);
        if (version >= 1668) {
            S16(out, e.periodicity.get_value_or(0));
        }
        return;
    }
    // Values 3 and 4 share one mask bit, so if either differs, both are stored.
    const bool plainValues = e.value3 == 1.0 && e.value4 == 0;
    // A missing periodicity and one of -2 are written alike here. The plain form stores a missing
    // one as 0 instead.
    const bool periodic = e.periodicity && *e.periodicity != -2;
    // A non-rational curve with values 1 and 2 equal to 1, start 0, plain values 3 and 4 and no
    // extrapolation gives 2 + 4 + 8 + 16 = 0x1E. Only the end parameter and the pole group follow.
    std::uint8_t a = rational ? 1 : 0;
    a |= e.value1 == 1 ? 2 : 0;
    a |= e.value2 == 1 ? 4 : 0;
    a |= e.startParam == 0.0 ? 8 : 0;
    a |= plainValues ? 16 : 0;
    a |= e.extrapolation ? 32 : 0;
    a |= e.extrapolation && e.extrapolation->second ? 64 : 0;
    a |= periodic ? 128 : 0;
    out.U8(a);
    if (e.value1 != 1) {
        S16(out, e.value1);
    }
    if (e.value2 != 1) {
        S16(out, e.value2);
    }
    if (e.startParam != 0.0) {
        out.LEDouble(e.startParam);
    }
    F64(out, e.endParam);
    if (!plainValues) {
        out.LEDouble(e.value3);
        out.LE64(e.value4);
    }
    poles();
    // The presence bytes of Extrapolation are replaced by mask bits 32 and 64, so the numbers are
    // written bare.
    if (e.extrapolation) {
        S16(out, e.extrapolation->first);
        if (e.extrapolation->second) {
            S16(out, *e.extrapolation->second);
        }
    }
    if (periodic && version >= 1668) {
        S16(out, *e.periodicity);
    }
}

// The first cast that fits decides, so a class derived from another one tested here must be tested
// before its base. An empty branch means that the class has a record without a body, and it still
// returns true. False means that no class fitted, and nothing has been written.
bool CgmRecordWriter::Write(const CATSchema_Entity& entity, CATTest_Bytes& out) const
{
    if (const auto* e = dynamic_cast<const CATSchema_CartesianPoint*>(&entity)) {
        Point(out, e->x, e->y, e->z);
    } else if (dynamic_cast<const CATSchema_MacroPoint*>(&entity) != nullptr ||
               dynamic_cast<const CATSchema_Volume*>(&entity) != nullptr) {
    } else if (const auto* e = dynamic_cast<const CATSchema_PointOnEdgeCurve*>(&entity)) {
        PointOnEdgeCurve(out, *e);
    } else if (const auto* e = dynamic_cast<const CATSchema_Line*>(&entity)) {
        Point(out, e->origin.x, e->origin.y, e->origin.z);
        Point(out, e->direction.x, e->direction.y, e->direction.z);
        F64(out, e->value1);
        F64(out, e->startParam);
        F64(out, e->endParam);
    } else if (const auto* e = dynamic_cast<const CATSchema_Circle*>(&entity)) {
        // The qualified name reaches the helper for a position; the member Plane takes a whole
        // plane entity.
        test::Plane(out, e->position);
        for (double value : {e->radius, e->startParam, e->endParam, e->parameterScale, e->value2}) {
            F64(out, value);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_EdgeCurve*>(&entity)) {
        // The cast also accepts classes derived from CATSchema_EdgeCurve, so they share this
        // layout.
        EdgeCurve(out, *e);
    } else if (const auto* e = dynamic_cast<const CATSchema_NURBSCurve*>(&entity)) {
        KnotVector(out, e->knots);
        // The only sign of weights in the record. No pole count is stored: for a clamped vector it
        // follows from the knots, so degree 5 with multiplicities 6, 3, 6 needs 15 - 6 = 9 poles.
        S16(out, e->weights.empty() ? 0 : 1);
        for (const auto& pole : e->poles) {
            test::Point(out, pole);
        }
        for (double weight : e->weights) {
            F64(out, weight);
        }
        S16(out, e->value1);
        S16(out, e->value2);
        for (double value : {e->startParam, e->endParam, e->value3, e->value4}) {
            F64(out, value);
        }
        out.U8(0);
        if (version >= 1668) {
            S16(out, e->periodicity.get_value_or(0));
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_SplineCurve*>(&entity)) {
        // Coordinates as columns: every x, then every y, then every z.
        KnotVector(out, e->knots);
        // The one count for the whole branch. Tangents and second vectors are written without
        // their own, so their lists must be as long as that of the points.
        S16(out, static_cast<std::int64_t>(e->points.size()));
        const auto columns = [&](const auto& list) {
            // Each pass picks one coordinate through a pointer to member. The points (1, 2, 3) and
            // (4, 5, 6) come out as 1, 4, 2, 5, 3, 6. Copying into a vector lets the same code
            // take points and vectors.
            for (double CATSchema_MathVector::*c : {&CATSchema_MathVector::x, &CATSchema_MathVector::y,
                                                    &CATSchema_MathVector::z}) {
                for (const auto& item : list) {
                    out.LEDouble(CATSchema_MathVector{item.x, item.y, item.z}.*c);
                }
            }
        };
        columns(e->points);
        columns(e->tangents);
        // Tells whether a third group of columns follows.
        S16(out, e->secondVectors.empty() ? 0 : 1);
        if (!e->secondVectors.empty()) {
            columns(e->secondVectors);
        }
        out.LEDouble(e->startParam);
        out.LEDouble(e->endParam);
        if (version >= 1668) {
            S16(out, e->periodicity.get_value_or(0));
        }
        if (version >= 1710) {
            out.U8(0);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_PSpline*>(&entity)) {
        // Coordinates as columns: every u, then every v.
        KnotVector(out, e->knots);
        S16(out, static_cast<std::int64_t>(e->points.size()));
        S16(out, e->value1);
        const auto columns = [&](const auto& list) {
            for (const auto& item : list) {
                out.LEDouble(item.u);
            }
            for (const auto& item : list) {
                out.LEDouble(item.v);
            }
        };
        columns(e->points);
        columns(e->tangents);
        S16(out, e->secondVectors.empty() ? 0 : 1);
        if (!e->secondVectors.empty()) {
            columns(e->secondVectors);
        }
        out.LEDouble(e->startParam);
        out.LEDouble(e->endParam);
        if (version >= 1668) {
            S16(out, e->periodicity.get_value_or(0));
        }
        if (version >= 1710) {
            // Where the space curve has a fixed zero byte from version 1710 on, this one writes
            // its extrapolation, which is also a single 0 when there is none.
            Extrapolation(out, e->extrapolation);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_PNURBS*>(&entity)) {
        PNURBS(out, *e);
    } else if (const auto* e = dynamic_cast<const CATSchema_PLine*>(&entity)) {
        PLine(out, *e);
    } else if (const auto* e = dynamic_cast<const CATSchema_PCurveEquation*>(&entity)) {
        for (const double value : {e->startParam, e->endParam, e->value1, e->value2}) {
            out.LEDouble(value);
        }
        // A null function is allowed; it is written with the code for an unknown one.
        MathFunction(out, e->uFunction.get());
        MathFunction(out, e->vFunction.get());
    } else if (const auto* e = dynamic_cast<const CATSchema_PCircle*>(&entity)) {
        const bool compact = Flag(0x2000);
        const auto* first = e->LinkedEntities().empty() ? nullptr : e->LinkedEntities().front();
        // The patches of the centre are left out only in the compact form and only on a plane. The
        // first link thus changes the length of the record.
        if (!compact || dynamic_cast<const CATSchema_Plane*>(first) == nullptr) {
            SurParam(out, e->centre);
        } else {
            F64(out, e->centre.u);
            F64(out, e->centre.v);
        }
        F64(out, e->radius);
        F64(out, e->startParam);
        F64(out, e->endParam);
        if (!compact) {
            F64(out, e->parameterScale);
        } else {
            // The byte 1 stands for a scale of exactly 1; a 0 says that the scale follows.
            out.U8(e->parameterScale == 1.0 ? 1 : 0);
            if (e->parameterScale != 1.0) {
                F64(out, e->parameterScale);
            }
        }
        F64(out, e->value2);
    } else if (const auto* e = dynamic_cast<const CATSchema_Plane*>(&entity)) {
        Plane(out, *e);
    } else if (const auto* e = dynamic_cast<const CATSchema_ProcCurve*>(&entity)) {
        F64(out, e->startParam);
        F64(out, e->endParam);
        // The code tells which fields follow: 2 for the revolved profile, 1 for the tabulated one,
        // which has no axis, and 0 with nothing after it for any other definition or none.
        if (const auto* revol = dynamic_cast<const CATSchema_OffsetRevolProfileDefinition*>(e->definition.get())) {
            I32(out, 2);
            F64(out, revol->offset);
            Direction(out, revol->direction);
            Axis(out, revol->axis);
            F64(out, revol->first);
            F64(out, revol->second);
        } else if (const auto* tab = dynamic_cast<const CATSchema_OffsetTabProfileDefinition*>(e->definition.get())) {
            I32(out, 1);
            F64(out, tab->offset);
            Direction(out, tab->direction);
            F64(out, tab->first);
            F64(out, tab->second);
        } else {
            I32(out, 0);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_TabulatedCylinder*>(&entity)) {
        Direction(out, e->direction);
        for (double value : {e->vMin, e->vMax, e->reparametrisationFactor, e->reparametrisationOffset,
                             e->start.local, e->end.local}) {
            F64(out, value);
        }
        // The spans follow after all the doubles, apart from the local values they belong to.
        I32(out, e->start.span);
        I32(out, e->end.span);
    } else if (const auto* e = dynamic_cast<const CATSchema_RevolutionSurface*>(&entity)) {
        Axis(out, e->position);
        for (double value : {e->vMin, e->vMax, e->uStart.local, e->uEnd.local}) {
            F64(out, value);
        }
        I32(out, e->uStart.span);
        I32(out, e->uEnd.span);
        for (double value :
             {e->uScaleDivisor, e->value1, e->reparametrisationFactor, e->reparametrisationOffset}) {
            F64(out, value);
        }
        // Here the span comes before the local value, the reverse of CrvParam, so that method
        // cannot be used.
        I32(out, e->value2.span);
        F64(out, e->value2.local);
    } else if (const auto* e = dynamic_cast<const CATSchema_OffsetSurface*>(&entity)) {
        F64(out, e->offset);
        S16(out, e->value1);
        // Goes minimum, maximum for u and then v, whereas the next branch, with an otherwise
        // similar record, stores both minima first.
        Limits(out, e->limits, true);
    } else if (const auto* e = dynamic_cast<const CATSchema_ProcOffsetSurface*>(&entity)) {
        F64(out, e->offset);
        Limits(out, e->limits, false);
    } else if (dynamic_cast<const CATSchema_SweepSurface*>(&entity) != nullptr) {
    } else if (dynamic_cast<const CATSchema_SweepSegmentSurface*>(&entity) != nullptr) {
        // The values are always zero; only their number depends on the version, four from 1715 on
        // and two before.
        for (int i = 0; i < (version >= 1715 ? 4 : 2); ++i) {
            S16(out, 0);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_LinearTransfoSurface*>(&entity)) {
        Limits(out, e->limits, false);
        // The patches are stored for every version here, while Loop drops them after version 1703.
        for (std::int32_t patch : {e->limits.lowUPatch, e->limits.lowVPatch, e->limits.highUPatch,
                                   e->limits.highVPatch}) {
            I32(out, patch);
        }
        for (double value : e->transformation.matrix) {
            F64(out, value);
        }
        for (double value : {e->transformation.translation.x, e->transformation.translation.y,
                             e->transformation.translation.z}) {
            F64(out, value);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_Cylinder*>(&entity)) {
        test::Point(out, e->origin);
        if (Flag(0x2000)) {
            const double components[6] = {e->firstDirection.x,  e->firstDirection.y,  e->firstDirection.z,
                                          e->secondDirection.x, e->secondDirection.y, e->secondDirection.z};
            std::uint8_t m = 0;
            for (int i = 0; i < 6; ++i) {
                // Zero components are marked and left out as in Plane, but bits 6 and 7 stay
                // clear, because the scales have a byte of their own further on.
                if (components[i] == 0.0) {
                    m |= 1u << i;
                }
            }
            out.U8(m);
            for (int i = 0; i < 6; ++i) {
                if ((m & (1u << i)) == 0) {
                    F64(out, components[i]);
                }
            }
        } else {
            Direction(out, e->firstDirection);
            Direction(out, e->secondDirection);
        }
        for (double value : {e->radius, e->uMin, e->uMax, e->vMin, e->vMax}) {
            F64(out, value);
        }
        if (Flag(0x2000)) {
            // Bit 4 compares value3 with uMin, which is already written, so the byte has to come
            // after the limits. With both scales 1 and value3 equal to uMin, the byte is 7 and
            // ends the record.
            const std::uint8_t t = static_cast<std::uint8_t>((e->uScale == 1.0 ? 1 : 0) | (e->vScale == 1.0 ? 2 : 0) |
                                                             (e->value3 == e->uMin ? 4 : 0));
            out.U8(t);
            if ((t & 1) == 0) {
                F64(out, e->uScale);
            }
            if ((t & 2) == 0) {
                F64(out, e->vScale);
            }
            if ((t & 4) == 0) {
                F64(out, e->value3);
            }
        } else {
            F64(out, e->uScale);
            F64(out, e->vScale);
            F64(out, e->value3);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_Sphere*>(&entity)) {
        Axis(out, e->position);
        // With the twelve doubles of the axis this makes 19 doubles, with no mask or integer under
        // any flag.
        for (double value : {e->radius, e->uMin, e->uMax, e->vMin, e->vMax, e->value1, e->value2}) {
            F64(out, value);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_Cone*>(&entity)) {
        Axis(out, e->position);
        for (double value : {e->coneAngle, e->radius, e->uMin, e->uMax, e->vMin, e->vMax, e->uScale, e->vScale,
                             e->vOffset, e->value1, e->value2}) {
            F64(out, value);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_Torus*>(&entity)) {
        Axis(out, e->position);
        // The order is not symmetric in u and v: values 1 and 2 stand between the u limits and the
        // v limits.
        for (double value : {e->majorRadius, e->minorRadius, e->uMin, e->uMax, e->value1, e->value2, e->vMin,
                             e->vMax, e->value3, e->value4, e->uScaleDivisor, e->vScaleDivisor, e->value5}) {
            F64(out, value);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_NURBSSurface*>(&entity)) {
        NURBSSurface(out, *e);
    } else if (const auto* e = dynamic_cast<const CATSchema_GenericRuledSurface*>(&entity)) {
        // The first list holds six numbers for each section, so 12 numbers give a count of 2. The
        // division drops a remainder, so the size should be a multiple of six. The other two lists
        // are written without any count.
        I32(out, static_cast<std::int64_t>(e->list1.size() / 6));
        KnotVector(out, e->sectionKnots);
        for (const auto* list : {&e->list1, &e->list2, &e->list3}) {
            for (double value : *list) {
                F64(out, value);
            }
        }
        for (double value : {e->uMin, e->uMax, e->vMin, e->vMax, e->value1, e->value2}) {
            F64(out, value);
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_GenericFillet*>(&entity)) {
        // Without section triples; the block of later versions zero.
        I32(out, static_cast<std::int64_t>(e->list1.size() / 10));
        KnotVector(out, e->sectionKnots);
        for (const auto* list : {&e->list1, &e->list2, &e->list3}) {
            for (double value : *list) {
                F64(out, value);
            }
        }
        for (double value : {e->uMin, e->uMax, e->vMin, e->vMax, e->value1}) {
            F64(out, value);
        }
        I32(out, e->value2);
        F64(out, e->value3);
        F64(out, e->value4);
        S16(out, e->flag1 ? 1 : 0);
        out.U8(0);
        // The zero block grows with the version: 4 + 8 + 8 = 20 bytes from 1704, 28 from 1710 and
        // 30 from 1715.
        if (version >= 1704) {
            out.LE32(0);
            out.LEDouble(0.0);
            out.LEDouble(0.0);
            if (version >= 1710) {
                out.LEDouble(0.0);
            }
            if (version >= 1715) {
                out.LE16(0);
            }
        }
    } else if (const auto* e = dynamic_cast<const CATSchema_FilletSurface*>(&entity)) {
        S16(out, 0);
        S16(out, e->filletType);
        // The fillet type decides whether a further field follows: a double for 1, 5 and 8, a
        // short for 3 and nothing otherwise. A value missing from the entity is written as 0, so
        // the fields after it keep their places.
        if (e->filletType == 1 || e->filletType == 5 || e->filletType == 8) {
            F64(out, e->typeDouble.value_or(0.0));
        } else if (e->filletType == 3) {
            S16(out, e->typeShort.value_or(0));
        }
        S16(out, e->value1);
        S16(out, e->value2);
        F64(out, e->value3);
        S16(out, e->flag1 ? 1 : 0);
        S16(out, e->value4);
    } else if (const auto* e = dynamic_cast<const CATSchema_Body*>(&entity)) {
        I32(out, 0);
        // The box carries its own presence byte, so a body without one still has a complete
        // record.
        Box(out, e->box);
        S16(out, 0);
    } else if (const auto* e = dynamic_cast<const CATSchema_Lump*>(&entity)) {
        I32(out, 0);
        S16(out, e->value1);
    } else if (const auto* e = dynamic_cast<const CATSchema_Shell*>(&entity)) {
        Shell(out, *e);
    } else if (const auto* e = dynamic_cast<const CATSchema_Face*>(&entity)) {
        S16(out, e->sense);
    } else if (const auto* e = dynamic_cast<const CATSchema_Loop*>(&entity)) {
        Loop(out, *e);
    } else if (const auto* e = dynamic_cast<const CATSchema_Edge*>(&entity)) {
        out.U8(e->value1);
    } else if (const auto* e = dynamic_cast<const CATSchema_Vertex*>(&entity)) {
        // The flag is the bit of value 4 in the byte; the other bits are zero.
        out.U8(e->flag1 ? 4 : 0);
    } else if (const auto* e = dynamic_cast<const CATSchema_VertexInVolume*>(&entity)) {
        S16(out, e->value1);
    } else {
        return false;
    }
    return true;
}

// A function of one parameter: a polynomial, an arctangent of a cosine or
// a combination of further functions; a missing one is written with a code
// the reader knows no function of.
void CgmRecordWriter::MathFunction(CATTest_Bytes& out, const CATSchema_MathFunction* function) const
{
    // Nested functions pass through here too, so from version 1670 on each of them has this byte
    // in front.
    if (version >= 1670) {
        out.U8(0);
    }
    if (const auto* f = dynamic_cast<const CATSchema_PolynomFunctionX*>(function)) {
        S16(out, 1);
        C32(out, f->degree);
        // A degree of n means n + 1 coefficients, and missing ones are filled with 0 to keep the
        // length right. Degree 2 with the coefficients 1 and 3 gives 1, 3, 0.
        for (std::uint32_t i = 0; i <= f->degree; ++i) {
            out.LEDouble(i < f->coefficients.size() ? f->coefficients[i] : 0.0);
        }
        out.LEDouble(f->stored);
    } else if (const auto* f = dynamic_cast<const CATSchema_ArctanCosFunctionX*>(function)) {
        S16(out, 7);
        for (const double value : {f->a, f->b, f->c, f->d, f->e}) {
            out.LEDouble(value);
        }
    } else if (const auto* f = dynamic_cast<const CATSchema_CombinationFunctionX*>(function)) {
        S16(out, 4);
        C32(out, static_cast<std::uint32_t>(f->functions.size()));
        // There is one weight more than there are functions: two functions take three weights.
        // They all come before the first function, and missing ones are written as 0.
        for (std::size_t i = 0; i <= f->functions.size(); ++i) {
            out.LEDouble(i < f->weights.size() ? f->weights[i] : 0.0);
        }
        for (const auto& nested : f->functions) {
            // Each nested function is written whole, with its own code, before the next one
            // starts.
            MathFunction(out, nested.get());
        }
    } else {
        S16(out, 9);
    }
}

// Returns the body in a buffer of its own. The result of Write is not passed on, so for a class
// without a branch the caller gets an empty body and no error.
std::vector<unsigned char> CgmRecordWriter::Record(const CATSchema_Entity& entity) const
{
    CATTest_Bytes out;
    Write(entity, out);
    return out.bytes;
}

} // namespace ferrox::internal::test
