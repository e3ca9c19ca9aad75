#pragma once
// Ray-casting scenes of the geometry core on Embree 3: a process-wide
// registry of scene records addressed by a scene id, and the functions that
// fill a scene's one triangle geometry mesh by mesh and commit it. Scenes are
// created, filled and committed on one thread.
#include "base/ArrayHandles.h"
#include "base/Status.h"

#include <embree3/rtcore.h>

#include <cstdint>
#include <memory>

namespace tsn {

struct EmbreeData {
    EmbreeData() = default;
    EmbreeData(const EmbreeData&) = delete;
    EmbreeData& operator=(const EmbreeData&) = delete;
    ~EmbreeData();

    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    RTCGeometry geometry = nullptr;
    float* vertices = nullptr;          // four floats per vertex, the fourth unused
    std::uint32_t* indices = nullptr;   // three per triangle
    std::uint32_t vertexCapacity = 0;
    std::uint32_t triangleCapacity = 0;
    std::int64_t vertexCount = 0;
    std::int64_t triangleCount = 0;
    std::int64_t vertexBase = 0;        // first vertex of the mesh being added
    double boundsMin[3] = {1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
    double boundsMax[3] = {-1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
    std::uint8_t committed = 0;
};

// Appends a new, empty record and returns its id; ids are never reused.
std::uint32_t newSceneId();
// The record of a scene id; null for an id no record has.
std::shared_ptr<EmbreeData> getSceneData(std::uint32_t sceneId);

// Replaces the record's scene by a new one with room for the given numbers
// of vertices and triangles (robust, context filters enabled, high build
// quality, one triangle geometry); creates the process's device first when
// there is none. The device records the errors Embree reports.
void createScene(std::uint32_t sceneId, std::uint32_t vertexCount, std::uint32_t triangleCount);
// The current vertex count becomes the base of the following triangles.
void beginSceneMesh(std::uint32_t sceneId);
// Every three floats become the next vertex. More vertices than the scene
// has room for throw std::length_error.
void appendSceneVertices(std::uint32_t sceneId, const FloatVector& xyz);
// Every three indices, each plus the vertex base, become the next triangle
// (std::length_error beyond the room of the scene).
void appendSceneTriangles(std::uint32_t sceneId, const UIntVector& corners);
void endSceneMesh(std::uint32_t sceneId);
// Commits geometry and scene and stores the scene's bounds. When Embree
// reports an error during the commit (out of memory, say), the record stays
// uncommitted, the error goes to the error log at level 1 and the status has
// code 1 with "Ray-casting scene could not be built: <Embree's text>.".
Status commitScene(std::uint32_t sceneId);
// Fills and commits the record's scene from plain arrays: three vertex
// indices per triangle, three doubles per vertex (stored as floats). Indices
// at or beyond the vertex count are refused with code 1.
Status buildSceneFromArrays(const UIntVector& indices, const DoubleVector& positions, std::uint32_t sceneId);
// Releases the scene; the record stays.
void releaseScene(std::uint32_t sceneId);
// Minimum x, y, z, then maximum x, y, z.
void getSceneBounds(std::uint32_t sceneId, double bounds[6]);

} // namespace tsn
