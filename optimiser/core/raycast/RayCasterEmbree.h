#pragma once
// The ray caster of the geometry core: one committed Embree scene of a core
// mesh list (meshes shown by instances, in world space) together with the
// mesh data that turns a hit back into an instance, a mesh triangle and its
// attributes. Queries are thread-safe once built; build and destruction run
// on one thread.
#include "base/HandleLists.h"
#include "base/Status.h"
#include "geometry/EmbreeScene.h"
#include "geometry/MeshView.h"

#include <embree3/rtcore.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tsn {

// The scene triangle's source: an instance and a triangle of its mesh.
struct SceneTriangle {
    std::uint32_t instance = 0;
    std::uint32_t triangle = 0;
};

// One instance's transform (column-major) and what the queries derive from
// it. normalMatrix is the transpose of the inverse's upper-left 3 x 3 block,
// column-major. A singular transform has an all-zero inverse.
struct InstanceTransform {
    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double normalMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double largestScale = 1.0;
    std::uint8_t mirrored = 0;
};

// What a query reports about its hit.
struct RayHitInfo {
    double distance = 0.0;
    std::uint32_t triangle = 0xFFFFFFFFu;
    double u = 0.0; // weight of corner 1
    double v = 0.0; // weight of corner 2
    double normal[3] = {0, 0, 0}; // the geometric normal Ng as Embree gives it, not normalised
};

// One ray of the queries: single precision once cast; a length equal to the
// largest double (or infinite) becomes +infinity. excluded is the triangle
// the ray starts from (all ones for none); it is never reported as hit.
struct CasterRay {
    double origin[3] = {0, 0, 0};
    double direction[3] = {0, 0, 1};
    double length = 1.7976931348623157e308;
    std::uint32_t excluded = 0xFFFFFFFFu;
};

// The ray that looks up the point (u, v) of a flat layout lying in the plane
// z = 0 (a UV layout cast as a scene): from z = 1 straight down.
inline CasterRay layoutLookupRay(double u, double v) {
    CasterRay ray;
    ray.origin[0] = u;
    ray.origin[1] = v;
    ray.origin[2] = 1.0;
    ray.direction[2] = -1.0;
    return ray;
}

class RayCasterEmbree;

// Builds the scene of sceneId from the instances of a core mesh list: every
// instance's mesh positions transformed into world space, triangles with the
// second and third corner swapped under a mirroring transform, and one entry
// per scene triangle appended to triangleMap. Fails with code 1 and a message
// before touching the scene when an instance names a missing mesh, a mesh has
// no positions or no position indices, or an index lies beyond the positions.
Status buildInstancedScene(const MeshRecordList& meshes, const InstanceRecordList& instances, std::uint32_t sceneId,
                           std::vector<SceneTriangle>& triangleMap);

class RayCasterEmbree {
public:
    RayCasterEmbree();
    ~RayCasterEmbree();
    RayCasterEmbree(const RayCasterEmbree&) = delete;
    RayCasterEmbree& operator=(const RayCasterEmbree&) = delete;

    // Builds the mesh data and the scene; both replace the old ones together
    // and only when both succeeded, so a failed build leaves the caster as
    // it was.
    Status build(const MeshRecordList& meshes, const InstanceRecordList& instances);

    // Closest hit through the front-face, back-face or any-face context.
    // Front faces are those whose Ng points against the ray direction.
    bool intersectFacing(const CasterRay& ray, RayHitInfo& hit) const;
    bool intersectBackfacing(const CasterRay& ray, RayHitInfo& hit) const;
    bool intersectAny(const CasterRay& ray, RayHitInfo& hit) const;
    // Face mode 1 front, 2 back, anything else both.
    bool intersect(int faceMode, const CasterRay& ray, RayHitInfo& hit) const;
    // True when something (any face, the excluded triangle skipped) lies on
    // the ray.
    bool occluded(const CasterRay& ray) const;

    // The contexts for callers that cast Embree rays of their own; the ray id
    // carries the excluded triangle.
    RTCIntersectContext* context(int faceMode) const;

    std::uint32_t sceneId() const { return sceneId_; }
    const std::shared_ptr<EmbreeData>& sceneData() const { return scene_; }
    RTCScene scene() const { return scene_ ? scene_->scene : nullptr; }
    bool isCommitted() const { return scene_ && scene_->committed; }
    double epsilon() const { return epsilon_; }
    const double* boundsMin() const { return boundsMin_; }
    const double* boundsMax() const { return boundsMax_; }

    const std::vector<SceneTriangle>& triangleMap() const { return data_.triangleMap; }
    const std::vector<MeshView>& meshViews() const { return data_.meshViews; }
    const std::vector<InstanceTransform>& instanceTransforms() const { return data_.transforms; }
    const std::vector<InstanceRecord>& instances() const { return data_.instances; }
    const std::vector<std::int64_t>& firstTriangles() const { return data_.firstTriangles; }
    std::int64_t uvSetCount() const { return data_.uvSetCount; }
    std::int64_t channelCount() const { return data_.channelCount; }
    std::int64_t triangleCount() const { return data_.triangleCount; }

private:
    struct MeshData {
        std::vector<SceneTriangle> triangleMap;
        std::vector<MeshView> meshViews;
        std::vector<InstanceTransform> transforms;
        std::vector<InstanceRecord> instances;
        std::vector<std::int64_t> firstTriangles;
        std::int64_t uvSetCount = 0;
        std::int64_t channelCount = 0;
        std::int64_t triangleCount = 0;
    };

    bool cast(RTCIntersectContext* context, const CasterRay& ray, RayHitInfo& hit) const;

    MeshData data_;
    double boundsMin_[3] = {1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
    double boundsMax_[3] = {-1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
    double epsilon_ = 0.0001;
    std::shared_ptr<EmbreeData> scene_;
    // Embree's filters take a non-const context; the contexts are never
    // changed after construction.
    mutable RTCIntersectContext frontContext_;
    mutable RTCIntersectContext backContext_;
    mutable RTCIntersectContext anyContext_;
    std::uint32_t sceneId_ = 0;
};

// Whether Embree accepts the ray: origin and direction components finite and
// below 1.8e18 in magnitude, 0 <= tnear <= tfar. Embree asserts on others
// (rays from non-finite or huge geometry), so callers do not cast them.
bool isCastable(const RTCRay& ray);

// Fills an Embree ray from a caster ray: single precision, tnear 0, all mask
// bits, the excluded triangle as id, flags and time 0.
void setupEmbreeRay(const CasterRay& in, RTCRay& out);

} // namespace tsn
