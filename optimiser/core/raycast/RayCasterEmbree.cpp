/*
 * Answers ray queries against one Embree scene and keeps the mesh data that explains the hits. A
 * query converts its ray to single precision, refuses what Embree cannot take, and casts through
 * one of three contexts whose filters decide which faces count. The ray id carries the excluded
 * triangle to those filters. build prepares everything in local data and a new scene, then swaps
 * both in, so the scene and its mesh data stay matched.
 */
#include "raycast/RayCasterEmbree.h"

#include "raycast/Matrix4.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tsn {
namespace {

constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

// Embree calls these for every candidate hit of a query made through the
// context; they keep no state, never throw and never allocate. A hit is
// rejected by clearing its valid entry.
double facing(const RTCFilterFunctionNArguments* args, unsigned lane) {
    const unsigned n = args->N;
    const double dx = RTCRayN_dir_x(args->ray, n, lane);
    const double dy = RTCRayN_dir_y(args->ray, n, lane);
    const double dz = RTCRayN_dir_z(args->ray, n, lane);
    // Only the sign matters, so neither vector needs normalising. A positive value means the ray
    // runs along Ng and meets the back of the triangle.
    return dx * double(RTCHitN_Ng_x(args->hit, n, lane)) + dy * double(RTCHitN_Ng_y(args->hit, n, lane)) +
           dz * double(RTCHitN_Ng_z(args->hit, n, lane));
}

bool isOwnTriangle(const RTCFilterFunctionNArguments* args, unsigned lane) {
    // An excluded value of all ones matches nothing: buildInstancedScene allows at most 0xFFFFFFFF
    // triangles, so the highest primID is one less.
    return RTCHitN_primID(args->hit, args->N, lane) == RTCRayN_id(args->ray, args->N, lane);
}

void frontFilter(const RTCFilterFunctionNArguments* args) noexcept {
    for (unsigned lane = 0; lane < args->N; ++lane) {
        // Embree marks active lanes with -1; the others hold no candidate and are left as they
        // are.
        if (args->valid[lane] != -1) continue;
        // An edge-on hit, with a dot product of exactly 0, passes here as a front face.
        if (isOwnTriangle(args, lane) || facing(args, lane) > 0.0) args->valid[lane] = 0;
    }
}

void backFilter(const RTCFilterFunctionNArguments* args) noexcept {
    for (unsigned lane = 0; lane < args->N; ++lane) {
        if (args->valid[lane] != -1) continue;
        // The negated test is the exact complement of frontFilter's, so edge-on and NaN results
        // are rejected here and no hit counts as both faces.
        if (isOwnTriangle(args, lane) || !(facing(args, lane) > 0.0)) args->valid[lane] = 0;
    }
}

void anyFilter(const RTCFilterFunctionNArguments* args) noexcept {
    for (unsigned lane = 0; lane < args->N; ++lane) {
        if (args->valid[lane] != -1) continue;
        if (isOwnTriangle(args, lane)) args->valid[lane] = 0;
    }
}

void initContext(RTCIntersectContext& context, RTCFilterFunctionN filter) {
    // Must come first, since it resets the flags and the filter to defaults.
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    context.filter = filter;
}

float rayLength(double length) {
    // The negated comparison sends infinity, the largest double and NaN into this branch; NaN
    // becomes a ray of length 0. A negative length passes through and is later refused by
    // isCastable, because tfar is then below tnear.
    if (!(length < std::numeric_limits<double>::max())) {
        return length != length ? 0.0f : std::numeric_limits<float>::infinity();
    }
    return float(length);
}

} // namespace

bool isCastable(const RTCRay& ray) {
    constexpr float large = 1.8e18f;
    const float values[6] = {ray.org_x, ray.org_y, ray.org_z, ray.dir_x, ray.dir_y, ray.dir_z};
    for (float v : values) {
        // Written so that NaN fails too, as it would slip through a test for values outside the
        // range.
        if (!(v > -large && v < large)) return false;
    }
    // tfar has no upper limit because unbounded rays carry +infinity there.
    return ray.tnear >= 0.0f && ray.tnear < large && ray.tfar >= ray.tnear;
}

void setupEmbreeRay(const CasterRay& in, RTCRay& out) {
    out.org_x = float(in.origin[0]);
    out.org_y = float(in.origin[1]);
    out.org_z = float(in.origin[2]);
    out.tnear = 0.0f;
    out.dir_x = float(in.direction[0]);
    out.dir_y = float(in.direction[1]);
    out.dir_z = float(in.direction[2]);
    out.time = 0.0f;
    out.tfar = rayLength(in.length);
    out.mask = kInvalid;
    out.id = in.excluded;
    out.flags = 0;
}

RayCasterEmbree::RayCasterEmbree() {
    sceneId_ = newSceneId();
    scene_ = getSceneData(sceneId_);
    initContext(frontContext_, frontFilter);
    initContext(backContext_, backFilter);
    initContext(anyContext_, anyFilter);
}

RayCasterEmbree::~RayCasterEmbree() { releaseScene(sceneId_); }

Status RayCasterEmbree::build(const MeshRecordList& meshes, const InstanceRecordList& instances) {
    MeshData data;
    data.meshViews.reserve(meshes.size());
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        data.meshViews.emplace_back(meshes.at(m));
        const MeshView& view = data.meshViews.back();
        data.uvSetCount = std::max(data.uvSetCount, std::int64_t(view.uvSets.size()));
        data.channelCount = std::max(data.channelCount, std::int64_t(view.channels.size()));
    }
    data.firstTriangles.reserve(instances.size());
    data.instances.reserve(instances.size());
    data.transforms.reserve(instances.size());
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const InstanceRecord& instance = instances.at(i);
        data.instances.push_back(instance);
        InstanceTransform t;
        for (int k = 0; k < 16; ++k) t.transform[k] = instance.transform[k];
        // A singular transform does not fail the build; its zero inverse gives a zero normalMatrix
        // as well.
        if (!invert4(t.transform, t.inverse)) {
            for (double& value : t.inverse) value = 0.0;
        }
        for (int r = 0; r < 3; ++r) {
            // Swapping row and column gives the inverse transpose, which keeps normals
            // perpendicular under uneven scaling. With a scale of (2, 1, 1), the normal (1, 1, 0)
            // becomes (0.5, 1, 0).
            for (int c = 0; c < 3; ++c) t.normalMatrix[3 * c + r] = t.inverse[4 * r + c];
        }
        t.largestScale = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double* column = t.transform + 4 * c;
            // Column lengths are the stretches of the three mesh axes: a scale of (2, 3, 1) gives
            // 3.
            t.largestScale = std::max(
                t.largestScale, std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]));
        }
        // Same test as in buildInstancedScene, so the flag tells exactly when scene corners 1 and
        // 2, and with them a hit's u and v, are swapped against the mesh.
        t.mirrored = determinant4(t.transform) < 0.0 ? 1 : 0;
        data.transforms.push_back(t);
        // Recorded before this instance's triangles are added: two instances of a 12-triangle mesh
        // get 0 and 12.
        data.firstTriangles.push_back(data.triangleCount);
        const auto meshIndex = std::size_t(std::uint32_t(instance.meshIndex));
        // Meshes are validated only later, in buildInstancedScene, so a bad index must be
        // tolerated here.
        if (meshIndex < meshes.size() && meshes.at(meshIndex).indices) {
            data.triangleCount += std::int64_t(meshes.at(meshIndex).indices->size() / 3);
        }
    }

    // The new scene is built beside the old one, so that a failure leaves
    // the caster answering from its previous scene and mesh data.
    const std::uint32_t newId = newSceneId();
    Status status = buildInstancedScene(meshes, instances, newId, data.triangleMap);
    if (!status.ok()) {
        releaseScene(newId);
        return status;
    }
    // The old scene has to be released before sceneId_ is overwritten, as its id is held nowhere
    // else in the caster.
    releaseScene(sceneId_);
    sceneId_ = newId;
    scene_ = getSceneData(newId);
    data_ = std::move(data);
    getSceneBounds(sceneId_, boundsMin_);
    double diagonal = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double side = boundsMax_[k] - boundsMin_[k];
        diagonal += side * side;
    }
    // Scales with the scene: box sides of 3, 4 and 12 have a diagonal of 13 and give 1.3e-6.
    epsilon_ = 1e-7 * std::sqrt(diagonal);
    return status;
}

bool RayCasterEmbree::cast(RTCIntersectContext* context, const CasterRay& ray, RayHitInfo& hit) const {
    if (!isCommitted()) return false;
    RTCRayHit rayHit;
    setupEmbreeRay(ray, rayHit.ray);
    if (!isCastable(rayHit.ray)) return false;
    // Embree leaves geomID alone on a miss, so this preset value is how a miss is recognised
    // below. hit is then left unchanged.
    rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rayHit.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_->scene, context, &rayHit);
    if (rayHit.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
    // Embree shortens tfar to the hit, measured in lengths of the direction: a surface 6 units
    // away along a direction of length 2 gives 3.
    hit.distance = rayHit.ray.tfar;
    hit.triangle = rayHit.hit.primID;
    hit.u = rayHit.hit.u;
    hit.v = rayHit.hit.v;
    hit.normal[0] = rayHit.hit.Ng_x;
    hit.normal[1] = rayHit.hit.Ng_y;
    hit.normal[2] = rayHit.hit.Ng_z;
    return true;
}

bool RayCasterEmbree::intersectFacing(const CasterRay& ray, RayHitInfo& hit) const {
    return cast(&frontContext_, ray, hit);
}

bool RayCasterEmbree::intersectBackfacing(const CasterRay& ray, RayHitInfo& hit) const {
    return cast(&backContext_, ray, hit);
}

bool RayCasterEmbree::intersectAny(const CasterRay& ray, RayHitInfo& hit) const { return cast(&anyContext_, ray, hit); }

bool RayCasterEmbree::intersect(int faceMode, const CasterRay& ray, RayHitInfo& hit) const {
    return cast(context(faceMode), ray, hit);
}

bool RayCasterEmbree::occluded(const CasterRay& ray) const {
    if (!isCommitted()) return false;
    RTCRay embreeRay;
    setupEmbreeRay(ray, embreeRay);
    if (!isCastable(embreeRay)) return false;
    rtcOccluded1(scene_->scene, &anyContext_, &embreeRay);
    // Embree reports occlusion by setting tfar to minus infinity; no hit details are available.
    return embreeRay.tfar == -std::numeric_limits<float>::infinity();
}

RTCIntersectContext* RayCasterEmbree::context(int faceMode) const {
    if (faceMode == 1) return &frontContext_;
    if (faceMode == 2) return &backContext_;
    return &anyContext_;
}

} // namespace tsn
