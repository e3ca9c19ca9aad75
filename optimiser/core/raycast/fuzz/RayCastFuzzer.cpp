// Arbitrary meshes (raw double positions, NaN, infinities and huge values
// included; indices modulo the vertex count) shown by one or two instances,
// some mirrored or singular, through the ray caster build, a hit image,
// triangle visibility and the comparison against a shifted copy. Nothing
// may crash, hang or read out of bounds.
#include "raycast/HitImage.h"
#include "raycast/RayCasterEmbree.h"
#include "raycast/SilhouetteComparison.h"
#include "raycast/SurfaceInterpolation.h"
#include "raycast/TriangleVisibility.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Hands out the input from front to back. Once it runs out, byte() gives 0 and real() gives 0.0,
// so an input of any length, even an empty one, still describes a complete mesh.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    double real() {
        double value = 0.0;
        // With fewer than eight bytes left nothing is consumed, and later byte() calls can still
        // use them. Copying avoids an unaligned read.
        if (at + sizeof value <= size) {
            std::memcpy(&value, data + at, sizeof value);
            at += sizeof value;
        }
        return value;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    // Between 3 and 64 vertices, and below between 1 and 512 triangles, so neither array is ever
    // empty.
    const std::uint32_t vertices = 3 + in.byte() % 62;
    const std::uint32_t triangles = 1 + (std::uint32_t(in.byte()) << 1 | in.byte() % 2) % 512;
    tsn::DoubleVector positions;
    for (std::uint32_t v = 0; v < 3 * vertices; ++v) {
        // Small coordinates from one byte most of the time, raw doubles otherwise.
        const std::uint8_t kind = in.byte();
        // Kinds below 200 land on a grid from -1 to 1 in steps of 0.05, for instance 61 gives 0.
        // So few distinct values make coinciding vertices and flat triangles common.
        positions.push_back(kind < 200 ? (kind % 41) * 0.05 - 1.0 : in.real());
    }
    tsn::UIntVector indices;
    for (std::uint32_t t = 0; t < 3 * triangles; ++t) indices.push_back(in.byte() % vertices);

    tsn::MeshRecordList meshes;
    tsn::MeshRecord record;
    record.positions = &positions;
    record.indices = &indices;
    meshes.append(record);
    tsn::InstanceRecordList instances;
    const int instanceCount = 1 + in.byte() % 2;
    for (int i = 0; i < instanceCount; ++i) {
        tsn::InstanceRecord instance;
        const std::uint8_t kind = in.byte();
        if (kind % 4 == 1) instance.transform[0] = -1.0; // mirrored
        if (kind % 4 == 2) instance.transform[5] = 0.0;  // singular
        if (kind % 4 == 3) instance.meshIndex = kind;    // usually a missing mesh
        // The two low bits choose the variant and the other six the offset, 0 to 6.3: kind 6 is
        // singular and moved by 0.1.
        instance.transform[12] = (kind >> 2) * 0.1;
        instances.append(instance);
    }

    tsn::RayCasterEmbree caster;
    // Refusing a mesh is an accepted outcome. Once a build succeeds, the image, visibility and
    // comparison calls below must return code 0, or the run aborts.
    if (caster.build(meshes, instances).code() != 0) return 0;
    const std::uint32_t id = caster.sceneId();
    for (std::uint32_t t = 0; t < 4 && t < caster.triangleMap().size(); ++t) {
        tsn::interpolateNormal(caster, t, 0.3, 0.3);
        tsn::interpolateTangent(caster, t, 0.3, 0.3);
        tsn::interpolateWorldPoint(caster, t, 0.3, 0.3);
    }
    tsn::CasterRay ray;
    tsn::RayHitInfo hit;
    // The results are not checked; these calls only have to return.
    for (int mode = 1; mode <= 3; ++mode) caster.intersect(mode, ray, hit);

    tsn::RayCamera camera;
    camera.position[2] = 5.0;
    tsn::HitImage image;
    image.width = 32;
    image.height = 32;
    image.wantDepth = true;
    if (tsn::renderHitImage(*caster.sceneData(), camera, image, nullptr).code() != 0) std::abort();
    for (std::size_t p = 0; p < image.mask.size(); ++p) {
        if (image.mask[p] > 1) std::abort();
        // The triangle number is checked only where the mask reports a hit, as it has no meaning
        // elsewhere.
        if (image.mask[p] && image.triangles[p] >= std::uint64_t(caster.sceneData()->triangleCount)) std::abort();
    }

    tsn::ViewSphereParams params;
    params.azimuthSteps = 4;
    params.elevationSteps = 2;
    params.imageWidth = 32;
    params.imageHeight = 32;
    params.diffuse = in.byte() % 2 != 0;
    tsn::UIntVector visibility;
    if (tsn::computeTriangleVisibility(&id, params, visibility, nullptr).code() != 0) std::abort();
    // Visibility must hold exactly one entry per scene triangle, whichever instances were kept.
    if (visibility.size() != std::size_t(caster.sceneData()->triangleCount)) std::abort();

    tsn::RayCasterEmbree shifted;
    // Moves every instance by the same small step, so the second scene has the same shapes
    // slightly displaced.
    for (std::size_t i = 0; i < instances.size(); ++i) instances.at(i).transform[13] += 0.05;
    if (shifted.build(meshes, instances).code() != 0) return 0;
    const std::uint32_t other = shifted.sceneId();
    tsn::SilhouetteMetrics metrics;
    if (tsn::compareDepthAndSilhouettes(&id, &other, params, metrics, nullptr).code() != 0) std::abort();
    return 0;
}
