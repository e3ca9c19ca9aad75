#pragma once

#include <cstdint>
#include <vector>

#include "schema/CATSchema_Entities.h"
#include "testsupport/CATTest_Bytes.h"

namespace ferrox::internal::test {

// Writes the record bodies of geometry-stream entities, the inverse of the
// record drivers, for one format version and set of stream flags. Where a
// compact form may take a value from a default or from a linked entity, the
// writer takes it whenever the entity's value equals that source, as the
// files' writer does; the linked entities are the entity's own list.
class CgmRecordWriter
{
public:
    std::uint16_t version = 1718;
    std::uint64_t flags = 0;
    std::uint16_t legacyFormat = 0;
    double modelExtent = 1e7;

    // The record of an entity of any class the writer knows (points, lines,
    // circles, p-lines, p-circles, edge curves, NURBS curves, planes,
    // cylinders, spheres, cones, tori, NURBS surfaces in both layouts with
    // plain or compacted poles, p-NURBS, p-splines, p-curves given by
    // functions, generic ruled surfaces,
    // generic fillets without section triples, fillet surfaces, spline
    // curves, and all topology); false for another class.
    bool Write(const CATSchema_Entity& entity, CATTest_Bytes& out) const;
    std::vector<unsigned char> Record(const CATSchema_Entity& entity) const;

    // The primitive forms of the stream: S16 and I32 through the stream's
    // decoder, C32 in the compact unsigned form.
    void S16(CATTest_Bytes& out, std::int64_t value) const;
    void I32(CATTest_Bytes& out, std::int64_t value) const;
    static void C32(CATTest_Bytes& out, std::uint32_t value);

    void Point(CATTest_Bytes& out, double x, double y, double z) const;
    void KnotVector(CATTest_Bytes& out, const CATSchema_KnotVector& knots) const;
    void CrvParam(CATTest_Bytes& out, const CATSchema_CrvParam& param) const;
    void SurParam(CATTest_Bytes& out, const CATSchema_SurParam& param) const;
    void Box(CATTest_Bytes& out, const CATSchema_MathBox& box) const;
    void Limits(CATTest_Bytes& out, const CATSchema_SurLimits& limits, bool minMaxMinMax) const;

private:
    bool Flag(std::uint64_t bit) const { return (flags & bit) != 0; }
    void EdgeCurve(CATTest_Bytes& out, const CATSchema_EdgeCurve& curve) const;
    void PLine(CATTest_Bytes& out, const CATSchema_PLine& line) const;
    void MathFunction(CATTest_Bytes& out, const CATSchema_MathFunction* function) const;
    void Plane(CATTest_Bytes& out, const CATSchema_Plane& plane) const;
    void NURBSSurface(CATTest_Bytes& out, const CATSchema_NURBSSurface& surface) const;
    void NURBSSecondLayout(CATTest_Bytes& out, const CATSchema_NURBSSurface& surface) const;
    void NURBSPoles(CATTest_Bytes& out, const CATSchema_NURBSSurface& surface) const;
    void PNURBS(CATTest_Bytes& out, const CATSchema_PNURBS& curve) const;
    void Extrapolation(CATTest_Bytes& out, const boost::optional<CATSchema_ExtrapolationInfo>& info) const;
    void PointOnEdgeCurve(CATTest_Bytes& out, const CATSchema_PointOnEdgeCurve& point) const;
    void Shell(CATTest_Bytes& out, const CATSchema_Shell& shell) const;
    void Loop(CATTest_Bytes& out, const CATSchema_Loop& loop) const;
};

} // namespace ferrox::internal::test
