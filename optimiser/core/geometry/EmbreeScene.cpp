#include "geometry/EmbreeScene.h"

#include <stdexcept>
#include <vector>

namespace tsn {
namespace {

// The device outlives every record: members are destroyed in reverse order.
struct SceneRegistry {
    struct Device {
        RTCDevice handle = nullptr;
        ~Device() {
            if (handle) rtcReleaseDevice(handle);
        }
    } device;
    std::vector<std::shared_ptr<EmbreeData>> records;
};

SceneRegistry& registry() {
    static SceneRegistry instance;
    return instance;
}

EmbreeData& record(std::uint32_t sceneId) {
    auto& records = registry().records;
    if (sceneId >= records.size()) throw std::out_of_range("unknown ray scene id");
    return *records[sceneId];
}

void releaseHandles(EmbreeData& data) {
    if (data.geometry) rtcReleaseGeometry(data.geometry);
    if (data.scene) rtcReleaseScene(data.scene);
    data.geometry = nullptr;
    data.scene = nullptr;
    data.vertices = nullptr;
    data.indices = nullptr;
    data.committed = 0;
}

} // namespace

EmbreeData::~EmbreeData() { releaseHandles(*this); }

std::uint32_t newSceneId() {
    auto& records = registry().records;
    records.push_back(std::make_shared<EmbreeData>());
    return std::uint32_t(records.size() - 1);
}

std::shared_ptr<EmbreeData> getSceneData(std::uint32_t sceneId) {
    auto& records = registry().records;
    return sceneId < records.size() ? records[sceneId] : nullptr;
}

void createScene(std::uint32_t sceneId, std::uint32_t vertexCount, std::uint32_t triangleCount) {
    EmbreeData& data = record(sceneId);
    auto& device = registry().device.handle;
    if (!device) device = rtcNewDevice(nullptr);
    data.device = device;
    releaseHandles(data);
    data.scene = rtcNewScene(device);
    rtcSetSceneFlags(data.scene, RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(data.scene, RTC_BUILD_QUALITY_HIGH);
    data.geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    data.vertices = static_cast<float*>(rtcSetNewGeometryBuffer(data.geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                                RTC_FORMAT_FLOAT3, 4 * sizeof(float), vertexCount));
    data.indices = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
        data.geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), triangleCount));
    data.vertexCapacity = data.vertices ? vertexCount : 0;
    data.triangleCapacity = data.indices ? triangleCount : 0;
    data.vertexCount = 0;
    data.triangleCount = 0;
    data.vertexBase = 0;
}

void beginSceneMesh(std::uint32_t sceneId) {
    EmbreeData& data = record(sceneId);
    data.vertexBase = data.vertexCount;
}

void appendSceneVertices(std::uint32_t sceneId, const FloatVector& xyz) {
    EmbreeData& data = record(sceneId);
    const std::size_t count = xyz.size() / 3;
    if (std::uint64_t(data.vertexCount) + count > data.vertexCapacity) {
        throw std::length_error("more vertices than the ray scene has room for");
    }
    for (std::size_t v = 0; v < count; ++v) {
        float* out = data.vertices + 4 * (std::size_t(data.vertexCount) + v);
        out[0] = xyz[3 * v];
        out[1] = xyz[3 * v + 1];
        out[2] = xyz[3 * v + 2];
    }
    data.vertexCount += std::int64_t(count);
}

void appendSceneTriangles(std::uint32_t sceneId, const UIntVector& corners) {
    EmbreeData& data = record(sceneId);
    const std::size_t count = corners.size() / 3;
    if (std::uint64_t(data.triangleCount) + count > data.triangleCapacity) {
        throw std::length_error("more triangles than the ray scene has room for");
    }
    std::uint32_t* out = data.indices + 3 * std::size_t(data.triangleCount);
    const auto base = std::uint32_t(data.vertexBase);
    for (std::size_t i = 0; i < 3 * count; ++i) out[i] = corners[i] + base;
    data.triangleCount += std::int64_t(count);
}

void endSceneMesh(std::uint32_t) {}

void commitScene(std::uint32_t sceneId) {
    EmbreeData& data = record(sceneId);
    if (!data.scene) return;
    rtcCommitGeometry(data.geometry);
    rtcAttachGeometry(data.scene, data.geometry);
    rtcCommitScene(data.scene);
    RTCBounds bounds;
    rtcGetSceneBounds(data.scene, &bounds);
    data.boundsMin[0] = bounds.lower_x;
    data.boundsMin[1] = bounds.lower_y;
    data.boundsMin[2] = bounds.lower_z;
    data.boundsMax[0] = bounds.upper_x;
    data.boundsMax[1] = bounds.upper_y;
    data.boundsMax[2] = bounds.upper_z;
    data.committed = 1;
}

void releaseScene(std::uint32_t sceneId) { releaseHandles(record(sceneId)); }

void getSceneBounds(std::uint32_t sceneId, double bounds[6]) {
    const EmbreeData& data = record(sceneId);
    for (int i = 0; i < 3; ++i) {
        bounds[i] = data.boundsMin[i];
        bounds[3 + i] = data.boundsMax[i];
    }
}

} // namespace tsn
