/*
 * Builds triangle meshes from polygonal and cylinder representations. For a polygonal one, the
 * vertex positions are first moved to model space, then a provider hands out the faces one at a
 * time; each face's triangles, strips and fans are flattened to one index list, renumbered to the
 * points it uses, and filed under the appearance made from its colour. A cylinder needs no
 * provider: its mesh is computed directly from the rim points and the axis vector. Input that
 * yields nothing is reported as a warning and not as an error.
 */
#include "cgr/CATGMesh_PolyRepConverter.h"

#include <cmath>
#include <string>

#include "base/CATBase_Warnings.h"
#include "cgr/CATModelG_PrimitiveSetFaceProviders.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/ModelData/ModelData_Color.h"

namespace ferrox::internal {

namespace {

// A representation that gives no triangles, named with the reason.
void WarnSkipped(const char* kind, std::uint64_t identifier, const char* reason)
{
    CATBase_Warn(std::string(kind) + " " + std::to_string(identifier) + " skipped: " + reason);
}

} // namespace

// Each list must hold whole triples, since the lists are joined end to end and the grouping into
// corners runs on across their borders.
void CATGMesh_PolyRepConverter::ConvertTriangles(const std::vector<CATCGRSchema_IndexList>& lists, Indices& out)
{
    for (const auto& list : lists) {
        out.insert(out.end(), list.begin(), list.end());
    }
}

void CATGMesh_PolyRepConverter::ConvertStrips(const std::vector<CATCGRSchema_IndexList>& lists, Indices& out)
{
    for (const auto& s : lists) {
        // Written as k + 2 < size, because size - 2 would wrap around for a list of fewer than two
        // indices.
        for (std::size_t k = 0; k + 2 < s.size(); ++k) {
            // Each second triangle of a strip runs the other way round, so its first two corners
            // are swapped to keep one winding. The strip 5 6 7 8 gives 5 6 7 and 7 6 8.
            if (k % 2 == 0) {
                out.insert(out.end(), {s[k], s[k + 1], s[k + 2]});
            } else {
                out.insert(out.end(), {s[k + 1], s[k], s[k + 2]});
            }
        }
    }
}

void CATGMesh_PolyRepConverter::ConvertFans(const std::vector<CATCGRSchema_IndexList>& lists, Indices& out)
{
    for (const auto& f : lists) {
        for (std::size_t k = 0; k + 2 < f.size(); ++k) {
            // The first index is the hub of every triangle: the fan 4 5 6 7 gives 4 5 6 and 4 6 7.
            out.insert(out.end(), {f[0], f[k + 1], f[k + 2]});
        }
    }
}

// Has to follow the three Convert functions above, as ConvertFaceIndices reserves by it. A strip
// or fan of 5 indices counts 3 * (5 - 2) = 9; a shorter one than 3 counts nothing, which also
// keeps the unsigned subtraction from wrapping.
std::size_t CATGMesh_PolyRepConverter::CalculateIndicesNumber(const CATCGRSchema_Face& face)
{
    std::size_t count = 0;
    for (const auto& list : face.triangles) {
        count += list.size();
    }
    for (const auto* lists : {&face.strips, &face.fans}) {
        for (const auto& list : *lists) {
            count += list.size() >= 3 ? 3 * (list.size() - 2) : 0;
        }
    }
    return count;
}

CATGMesh_PolyRepConverter::Indices CATGMesh_PolyRepConverter::ConvertFaceIndices(const CATCGRSchema_Face& face)
{
    Indices indices;
    indices.reserve(CalculateIndicesNumber(face));
    ConvertTriangles(face.triangles, indices);
    ConvertStrips(face.strips, indices);
    ConvertFans(face.fans, indices);
    return indices;
}

CATGMesh_PolyRepConverter::FaceSet
CATGMesh_PolyRepConverter::ConvertFace(const CATCGRSchema_Face& face,
                                       const std::vector<ferrox::ModelData_Point>& points) const
{
    Indices indices = ConvertFaceIndices(face);
    // Local numbers by representation position: a flat table over the
    // positions in place of a hash map, the same first-use order.
    std::vector<std::int32_t> local(points.size(), -1);
    std::vector<ferrox::ModelData_Point> used;
    // The indices are rewritten in place from buffer positions to local numbers: 7 3 9 9 3 4
    // becomes 0 1 2 2 1 3, and used then holds the points 7, 3, 9 and 4.
    for (std::int32_t& index : indices) {
        // Checked before the index reaches the table; a single bad one gives up the whole face.
        if (index < 0 || static_cast<std::size_t>(index) >= points.size()) {
            return nullptr;
        }
        std::int32_t& number = local[static_cast<std::size_t>(index)];
        if (number < 0) {
            number = static_cast<std::int32_t>(used.size());
            used.push_back(points[static_cast<std::size_t>(index)]);
        }
        index = number;
    }
    FaceSet faceSet(new ferrox::X3DGeometry3D_IndexedFaceSet());
    faceSet->AddCoordinates(used.data(), used.size(), indices.data(), indices.size());
    return faceSet;
}

ferrox::ModelData_Appearance CATGMesh_PolyRepConverter::MakeFaceAppearance(const CATCGRSchema_RGBAColor* color) const
{
    // Tested before anything else, so that the default appearance is left out along with the
    // face's colour.
    if (myNoFaceColors) {
        return {};
    }
    if (color != nullptr && std::isfinite(color->red) && std::isfinite(color->green) && std::isfinite(color->blue) &&
        std::isfinite(color->alpha)) {
        ferrox::ModelData_Color value;
        value.SetValue(0, color->red);
        value.SetValue(1, color->green);
        value.SetValue(2, color->blue);
        value.SetValue(3, color->alpha);
        return ferrox::ModelData_Appearance(value);
    }
    return myAppearance;
}

CATGMesh_PolyRepConverter::Result CATGMesh_PolyRepConverter::Convert(
    const CATCGRSchema_PolygonalRep& rep, const ferrox::ModelData_Transformation& transformation) const
{
    Result result;
    result.max_load_factor(1.0F);
    const auto provider = CATModelG_BasePrimitiveSetFaceProvider::Make(rep);
    if (!provider || provider->IsEmpty()) {
        WarnSkipped("CGR representation", rep.base ? rep.base->identifier : 0, "it holds no faces");
        return result;
    }
    if (!rep.vertexBuffer) {
        WarnSkipped("CGR representation", rep.base ? rep.base->identifier : 0, "it has no vertex buffer");
        return result;
    }
    std::vector<ferrox::ModelData_Point> points;
    points.reserve(rep.vertexBuffer->positions.size());
    for (const auto& p : rep.vertexBuffer->positions) {
        points.emplace_back(p[0], p[1], p[2]);
        // Transformed once per position here, so ConvertFace can copy points shared between faces
        // without applying the placement again.
        points.back().Transform(transformation);
    }
    std::size_t dropped = 0;
    while (const CATCGRSchema_Face* face = provider->Next()) {
        FaceSet faceSet = ConvertFace(*face, points);
        if (!faceSet) {
            ++dropped;
            continue;
        }
        // The provider's colour belongs to the face last returned by Next, so it is read before
        // the loop moves on.
        result[MakeFaceAppearance(provider->CurrentFaceColor())].push_back(std::move(faceSet));
    }
    if (dropped > 0) {
        ferrox::Base_LeftOut::Count(ferrox::Base_LeftOut::Faces, dropped);
        CATBase_Warn("CGR representation " + std::to_string(rep.base ? rep.base->identifier : 0) + ": " +
                     std::to_string(dropped) + " faces name positions outside its vertex buffer; dropped");
    }
    return result;
}

CATGMesh_PolyRepConverter::FaceSet
CATGMesh_Cylinder3DRepConverter::Convert(const CATCGRSchema_Cylinder3DRep& rep,
                                         const ferrox::ModelData_Transformation& transformation)
{
    if (rep.cylinders.empty() || !rep.cylinders[0] || rep.cylinders[0]->points.empty()) {
        WarnSkipped("CGR cylinder representation", rep.identifier, "it holds no cylinder points");
        return nullptr;
    }
    const auto& cylinder = *rep.cylinders[0];
    const auto& d = cylinder.vector;
    const std::size_t n = cylinder.points.size();
    // The highest index is 2 * n + 1 and must fit a signed 32-bit number; the division keeps the
    // test itself from overflowing.
    if (n > (std::size_t(INT32_MAX) - 2) / 2) {
        WarnSkipped("CGR cylinder representation", rep.identifier, "it holds too many points");
        return nullptr;
    }
    std::vector<ferrox::ModelData_Point> points;
    points.reserve(2 * n + 2);
    const auto add = [&](double x, double y, double z) {
        points.emplace_back(x, y, z);
        points.back().Transform(transformation);
    };
    for (const auto& p : cylinder.points) {
        add(p[0], p[1], p[2]);
        add(p[0] + d[0], p[1] + d[1], p[2] + d[2]);
    }
    // The base centre is the local origin, not a mean of the rim points, so the rim is expected to
    // lie around that origin.
    add(0, 0, 0);
    add(d[0], d[1], d[2]);
    // Rim points and their moved copies alternate: b(i) is the base point, t(i) the top one. With
    // n = 4 the rim takes 0 to 7, the centres are 8 and 9, and the side's 24 and the caps' 12 each
    // make the 12 * n = 48 indices.
    const auto b = [](std::size_t i) { return static_cast<std::int32_t>(2 * i); };
    const auto t = [](std::size_t i) { return static_cast<std::int32_t>(2 * i + 1); };
    const auto base = static_cast<std::int32_t>(2 * n), top = static_cast<std::int32_t>(2 * n + 1);
    std::vector<std::int32_t> indices;
    indices.reserve(12 * n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        indices.insert(indices.end(), {b(i), b(i + 1), t(i), b(i + 1), t(i + 1), t(i)});
    }
    // Closes the side from the last rim point back to the first, which the loop cannot reach.
    indices.insert(indices.end(), {b(n - 1), b(0), t(n - 1), b(0), t(0), t(n - 1)});
    // Both caps run along each rim edge against the side's direction, which gives the closed mesh
    // one consistent orientation. The side goes from t(i + 1) to t(i), the top cap from t(i) to
    // t(i + 1).
    for (std::size_t i = 0; i + 1 < n; ++i) {
        indices.insert(indices.end(), {t(i + 1), top, t(i)});
    }
    indices.insert(indices.end(), {t(0), top, t(n - 1)});
    for (std::size_t i = 0; i + 1 < n; ++i) {
        indices.insert(indices.end(), {b(i), base, b(i + 1)});
    }
    indices.insert(indices.end(), {b(n - 1), base, b(0)});
    CATGMesh_PolyRepConverter::FaceSet faceSet(new ferrox::X3DGeometry3D_IndexedFaceSet());
    faceSet->AddCoordinates(points.data(), points.size(), indices.data(), indices.size());
    return faceSet;
}

} // namespace ferrox::internal
