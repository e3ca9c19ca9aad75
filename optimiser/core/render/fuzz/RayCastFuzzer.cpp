// Arbitrary meshes (raw double positions, NaN, infinities and huge values
// included; indices modulo the vertex count) shown by one or two instances,
// some mirrored or singular, through the ray caster build, a hit image,
// triangle visibility, the comparison against a shifted copy and small
// renders in every shading mode with random material factors (NaN included)
// and a 4 x 4 texture. Nothing may crash, hang or read out of bounds.
#include "raycast/HitImage.h"
#include "raycast/RayCasterEmbree.h"
#include "raycast/SilhouetteComparison.h"
#include "raycast/SurfaceInterpolation.h"
#include "raycast/TriangleVisibility.h"
#include "render/Renderer.h"

#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    double real() {
        double value = 0.0;
        if (at + sizeof value <= size) {
            // Copying the bytes avoids a misaligned read and lets any bit pattern through, which
            // is where NaN and infinities come from.
            std::memcpy(&value, data + at, sizeof value);
            at += sizeof value;
        }
        return value;
    }
};

} // namespace

// Returning 0 ends an input normally, also when a build refuses the mesh; a broken expectation
// calls std::abort so that the fuzzer records the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    // Gives 3 to 64 vertices, so the modulo on the indices below never divides by zero.
    const std::uint32_t vertices = 3 + in.byte() % 62;
    // Gives 1 to 512 triangles; the largest value before the addition is 255 << 1 | 1 = 511.
    const std::uint32_t triangles = 1 + (std::uint32_t(in.byte()) << 1 | in.byte() % 2) % 512;
    tsn::DoubleVector positions;
    for (std::uint32_t v = 0; v < 3 * vertices; ++v) {
        // Small coordinates from one byte most of the time, raw doubles otherwise.
        const std::uint8_t kind = in.byte();
        // A byte below 200 lands on a grid from -1 to 1 in steps of 0.05, for example 45 -> 4 *
        // 0.05 - 1 = -0.8. The coarse grid makes coinciding vertices and flat triangles common.
        positions.push_back(kind < 200 ? (kind % 41) * 0.05 - 1.0 : in.real());
    }
    tsn::UIntVector indices;
    // Indices stay in range but may repeat within a triangle, so degenerate triangles are part of
    // the test.
    for (std::uint32_t t = 0; t < 3 * triangles; ++t) indices.push_back(in.byte() % vertices);
    tsn::UIntVector faceMaterials;
    tsn::DoubleVector uvs;
    for (std::uint32_t t = 0; t < triangles; ++t) faceMaterials.push_back(in.byte() % 4); // 3 is out of range
    // UVs span -0.5 to 1.5, so lookups outside the unit square occur too.
    for (std::uint32_t v = 0; v < 2 * vertices; ++v) uvs.push_back((in.byte() % 17) * 0.125 - 0.5);

    tsn::MeshRecordList meshes;
    tsn::MeshRecord record;
    record.positions = &positions;
    record.indices = &indices;
    record.faceMaterials = &faceMaterials;
    record.uvSets[0] = tsn::UVPair{&indices, &uvs};
    record.normalIndices = &indices; // the positions double as normals
    record.normals = &positions;
    meshes.append(record);
    tsn::InstanceRecordList instances;
    const int instanceCount = 1 + in.byte() % 2;
    for (int i = 0; i < instanceCount; ++i) {
        tsn::InstanceRecord instance;
        const std::uint8_t kind = in.byte();
        if (kind % 4 == 1) instance.transform[0] = -1.0; // mirrored
        if (kind % 4 == 2) instance.transform[5] = 0.0;  // singular
        if (kind % 4 == 3) instance.meshIndex = kind;    // usually a missing mesh
        // Moves the instance by 0 to 6.3 along x, taken from the upper six bits of the same byte
        // that chose the kind of transform.
        instance.transform[12] = (kind >> 2) * 0.1;
        instances.append(instance);
    }

    tsn::RayCasterEmbree caster;
    if (caster.build(meshes, instances).code() != 0) return 0;
    const std::uint32_t id = caster.sceneId();
    // The size check matters because the scene may hold fewer than four triangles.
    for (std::uint32_t t = 0; t < 4 && t < caster.triangleMap().size(); ++t) {
        tsn::interpolateNormal(caster, t, 0.3, 0.3);
        tsn::interpolateTangent(caster, t, 0.3, 0.3);
        tsn::interpolateWorldPoint(caster, t, 0.3, 0.3);
    }
    tsn::CasterRay ray;
    tsn::RayHitInfo hit;
    for (int mode = 1; mode <= 3; ++mode) caster.intersect(mode, ray, hit);

    tsn::RayCamera camera;
    camera.position[2] = 5.0;
    tsn::HitImage image;
    image.width = 32;
    image.height = 32;
    image.wantDepth = true;
    // Once the build has succeeded, a non-zero code from the calls that follow counts as a
    // failure, however odd the mesh.
    if (tsn::renderHitImage(*caster.sceneData(), camera, image, nullptr).code() != 0) std::abort();
    for (std::size_t p = 0; p < image.mask.size(); ++p) {
        if (image.mask[p] > 1) std::abort();
        // The triangle index is checked only where the mask marks a hit; elsewhere nothing is
        // assumed about it.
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
    if (visibility.size() != std::size_t(caster.sceneData()->triangleCount)) std::abort();

    tsn::RayCasterEmbree shifted;
    // The shared instance list is changed in place, so this has to come after the first caster's
    // build. The renders further down still use that first caster.
    for (std::size_t i = 0; i < instances.size(); ++i) instances.at(i).transform[13] += 0.05;
    if (shifted.build(meshes, instances).code() != 0) return 0;
    const std::uint32_t other = shifted.sceneId();
    tsn::SilhouetteMetrics metrics;
    if (tsn::compareDepthAndSilhouettes(&id, &other, params, metrics, nullptr).code() != 0) std::abort();

    // Three materials with random factors over a 4 x 4 texture.
    std::uint8_t texels[64];
    for (std::uint8_t& t : texels) t = in.byte();
    tsn::TextureView texture;
    texture.width = texture.height = 4;
    texture.format = tsn::RGBA8;
    texture.data = texels;
    tsn::RenderMaterialSet materials;
    tsn::TextureBindingArray* slots[] = {&materials.baseColor, &materials.normal, &materials.emissive,
                                         &materials.metallic, &materials.roughness, &materials.transmission,
                                         &materials.thickness, &materials.ior, &materials.sheenColor,
                                         &materials.clearcoat};
    // One binding per slot is appended for each material, which keeps index m the same material in
    // all the arrays. Faces with material 3 look past their end.
    for (int m = 0; m < 3; ++m) {
        for (tsn::TextureBindingArray* slot : slots) {
            tsn::TextureBinding binding;
            for (double& v : binding.value) {
                const std::uint8_t kind = in.byte();
                // Bytes below 250 give -0.1 to 1.145, slightly outside 0 .. 1 on both sides, 250
                // gives NaN, and 251 to 255 take a raw double.
                v = kind < 250 ? kind / 200.0 - 0.1 : (kind == 250 ? NAN : in.real());
            }
            if (in.byte() % 2) binding.view = texture;
            slot->append(binding);
        }
        materials.flags.append(tsn::MaterialFlags{std::uint8_t(in.byte() % 2), std::uint8_t(in.byte() % 2)});
    }
    std::vector<float> pixels(16 * 16 * 4, 0.0f);
    tsn::TextureView target;
    target.width = target.height = 16;
    target.format = tsn::RGBA32F;
    target.data = pixels.data();
    // A sample count of 0 is among the values tried.
    camera.sampleCount = in.byte() % 5;
    for (std::int32_t mode = 0; mode <= 4; ++mode) {
        // The five modes draw into the same buffer one after another, so later ones start from
        // earlier content. The pixels are not compared; the run only has to finish.
        tsn::renderTargets({{&target, mode, std::int32_t(in.byte() % 3)}}, caster, materials, camera, nullptr);
    }
    return 0;
}
