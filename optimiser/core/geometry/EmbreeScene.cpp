/*
 * Keeps the process's ray-casting scenes in one registry, where an id indexes both a scene record
 * and the text of any error from its creation. A scene is made with fixed room by createScene,
 * filled through the pointers Embree returned for its buffers, and becomes usable when commitScene
 * succeeds. Errors reach the code through a callback that stores them in one shared slot;
 * createScene and commitScene empty that slot before their Embree calls and read it after. A
 * failure during creation is held back and surfaces as the status of the commit.
 * buildSceneFromArrays runs the whole sequence in one call.
 */
#include "geometry/EmbreeScene.h"

#include "base/CoreLog.h"

#include <mutex>
#include <stdexcept>
#include <string>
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
    // Per record: the error Embree reported while the scene's buffers were
    // allocated; the following commit fails with it.
    std::vector<std::string> creationErrors;
};

SceneRegistry& registry() {
    static SceneRegistry instance;
    return instance;
}

// The last error the device reported. Embree calls the error function from
// whichever thread met the error, so the record is locked; it never throws.
struct DeviceError {
    std::mutex lock;
    RTCError code = RTC_ERROR_NONE;
    std::string text;
};

DeviceError& deviceError() {
    static DeviceError instance;
    return instance;
}

void recordDeviceError(void*, RTCError code, const char* text) noexcept {
    DeviceError& error = deviceError();
    try {
        std::lock_guard<std::mutex> guard(error.lock);
        error.code = code;
        error.text = text ? text : "";
    } catch (...) {
        // The text could not be copied; the code alone is kept.
        error.code = code;
    }
}

// Reads and clears both the device's pending error and the recorded one.
RTCError takeDeviceError(RTCDevice device, std::string* text) {
    // Embree's own pending error is read even when the callback has recorded one, because reading
    // clears it and a leftover would be blamed on a later call. The recorded code wins when both
    // exist, since its text belongs to it; with only a pending code the text comes back empty and
    // callers fall back to errorName.
    const RTCError pending = rtcGetDeviceError(device);
    DeviceError& error = deviceError();
    std::lock_guard<std::mutex> guard(error.lock);
    RTCError code = error.code != RTC_ERROR_NONE ? error.code : pending;
    if (text) *text = error.text;
    error.code = RTC_ERROR_NONE;
    error.text.clear();
    return code;
}

const char* errorName(RTCError code) {
    switch (code) {
    case RTC_ERROR_NONE: return "no error";
    case RTC_ERROR_INVALID_ARGUMENT: return "invalid argument";
    case RTC_ERROR_INVALID_OPERATION: return "invalid operation";
    case RTC_ERROR_OUT_OF_MEMORY: return "out of memory";
    case RTC_ERROR_UNSUPPORTED_CPU: return "unsupported CPU";
    case RTC_ERROR_CANCELLED: return "cancelled";
    default: return "unknown error";
    }
}

// Throws for an unknown id where getSceneData returns null. The reference survives later
// newSceneId calls, because growing the vector moves the shared pointers and not the records.
EmbreeData& record(std::uint32_t sceneId) {
    auto& records = registry().records;
    if (sceneId >= records.size()) throw std::out_of_range("unknown ray scene id");
    return *records[sceneId];
}

// The vertex and index pointers point into buffers owned by the geometry, so they are cleared
// together with it. Clearing the handles also makes a second call harmless, as when a released
// record is destroyed.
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
    // Grows in step with the records, so that one id is valid in both vectors.
    registry().creationErrors.emplace_back();
    return std::uint32_t(records.size() - 1);
}

std::shared_ptr<EmbreeData> getSceneData(std::uint32_t sceneId) {
    auto& records = registry().records;
    return sceneId < records.size() ? records[sceneId] : nullptr;
}

void createScene(std::uint32_t sceneId, std::uint32_t vertexCount, std::uint32_t triangleCount) {
    EmbreeData& data = record(sceneId);
    auto& device = registry().device.handle;
    // One device serves all scenes; it is made by the first createScene and reused afterwards.
    if (!device) {
        device = rtcNewDevice(nullptr);
        if (device) rtcSetDeviceErrorFunction(device, recordDeviceError, nullptr);
    }
    data.device = device;
    releaseHandles(data);
    // Drops errors from earlier calls, so that the check after the buffers are allocated sees only
    // those of this creation.
    takeDeviceError(device, nullptr);
    data.scene = rtcNewScene(device);
    // Context filters are only called on scenes that carry the context-filter
    // flag; without it a query through a filtered context aborts in Embree.
    rtcSetSceneFlags(data.scene, RTCSceneFlags(RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION));
    rtcSetSceneBuildQuality(data.scene, RTC_BUILD_QUALITY_HIGH);
    data.geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // The stride is four floats, so vertex v starts at float 4 * v; the loops that write vertices
    // must use the same step.
    data.vertices = static_cast<float*>(rtcSetNewGeometryBuffer(data.geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                                RTC_FORMAT_FLOAT3, 4 * sizeof(float), vertexCount));
    data.indices = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
        data.geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), triangleCount));
    std::string& creationError = registry().creationErrors[sceneId];
    creationError.clear();
    const RTCError error = takeDeviceError(device, &creationError);
    // A non-empty text is what commitScene takes as the sign of a failed creation, so an error
    // without text gets its name here.
    if (error != RTC_ERROR_NONE && creationError.empty()) creationError = errorName(error);
    if (error != RTC_ERROR_NONE) {
        data.vertices = nullptr;
        data.indices = nullptr;
    }
    // After a failed creation both capacities are 0, so appending even one vertex (0 + 1 > 0)
    // throws before the null pointer is written through.
    data.vertexCapacity = data.vertices ? vertexCount : 0;
    data.triangleCapacity = data.indices ? triangleCount : 0;
    data.vertexCount = 0;
    data.triangleCount = 0;
    data.vertexBase = 0;
}

void beginSceneMesh(std::uint32_t sceneId) {
    EmbreeData& data = record(sceneId);
    // Must run before the mesh's own vertices are appended. If a first mesh added 8 vertices, the
    // base becomes 8 and corner 0 of the second mesh is stored as index 8.
    data.vertexBase = data.vertexCount;
}

void appendSceneVertices(std::uint32_t sceneId, const FloatVector& xyz) {
    EmbreeData& data = record(sceneId);
    const std::size_t count = xyz.size() / 3;
    // The sum is formed in 64 bits so it cannot wrap at the 32-bit capacity, and it is tested
    // before any write, so a throw leaves the record as it was. One or two trailing floats are
    // ignored: 7 floats give 2 vertices.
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

// Nothing to close: the next beginSceneMesh sets the new base by itself.
void endSceneMesh(std::uint32_t) {}

Status commitScene(std::uint32_t sceneId) {
    EmbreeData& data = record(sceneId);
    if (!data.scene) return Status(Status::Failure, "Ray-casting scene could not be built: no scene was created.");
    // An error left by an earlier call (a query on an uncommitted scene, say)
    // must not be taken for one of this commit.
    takeDeviceError(data.device, nullptr);
    data.committed = 0;
    std::string text = registry().creationErrors[sceneId];
    // The code only marks the failure and skips the Embree calls; the message uses the stored
    // text, which is not empty here.
    RTCError error = text.empty() ? RTC_ERROR_NONE : RTC_ERROR_OUT_OF_MEMORY;
    if (error == RTC_ERROR_NONE) {
        rtcCommitGeometry(data.geometry);
        rtcAttachGeometry(data.scene, data.geometry);
        rtcCommitScene(data.scene);
        error = takeDeviceError(data.device, &text);
    }
    if (error != RTC_ERROR_NONE) {
        const std::string message =
            "Ray-casting scene could not be built: " + (text.empty() ? std::string(errorName(error)) : text) + ".";
        logError(1) << message << std::endl;
        return Status(Status::Failure, message);
    }
    RTCBounds bounds;
    // Embree has bounds to report only once the scene is committed, hence the place after the
    // error check.
    rtcGetSceneBounds(data.scene, &bounds);
    data.boundsMin[0] = bounds.lower_x;
    data.boundsMin[1] = bounds.lower_y;
    data.boundsMin[2] = bounds.lower_z;
    data.boundsMax[0] = bounds.upper_x;
    data.boundsMax[1] = bounds.upper_y;
    data.boundsMax[2] = bounds.upper_z;
    data.committed = 1;
    return Status();
}

Status buildSceneFromArrays(const UIntVector& indices, const DoubleVector& positions, std::uint32_t sceneId) {
    const std::size_t vertexCount = positions.size() / 3;
    const std::size_t triangleCount = indices.size() / 3;
    if (vertexCount > 0xFFFFFFFFu || triangleCount > 0xFFFFFFFFu) {
        return Status(Status::Failure, "Ray-casting scene could not be built: too many vertices or triangles.");
    }
    // Checked before createScene, so a refused mesh leaves the record's present scene untouched.
    // With 4 vertices, indices 0 to 3 pass and 4 is refused.
    for (std::size_t i = 0; i < 3 * triangleCount; ++i) {
        if (indices[i] >= vertexCount) {
            return Status(Status::Failure, "Ray-casting scene could not be built: a triangle uses a missing vertex.");
        }
    }
    createScene(sceneId, std::uint32_t(vertexCount), std::uint32_t(triangleCount));
    EmbreeData& data = record(sceneId);
    // A missing buffer means creation failed; commitScene then logs the stored error and returns
    // it as the status. A count of 0 needs no buffer and goes on.
    if ((vertexCount && !data.vertices) || (triangleCount && !data.indices)) {
        return commitScene(sceneId);
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        float* out = data.vertices + 4 * v;
        for (int k = 0; k < 3; ++k) out[k] = float(positions[3 * v + std::size_t(k)]);
    }
    for (std::size_t i = 0; i < 3 * triangleCount; ++i) data.indices[i] = indices[i];
    // The append functions, which normally advance these counts, are bypassed here, so they are
    // set directly.
    data.vertexCount = std::int64_t(vertexCount);
    data.triangleCount = std::int64_t(triangleCount);
    return commitScene(sceneId);
}

void releaseScene(std::uint32_t sceneId) { releaseHandles(record(sceneId)); }

void getSceneBounds(std::uint32_t sceneId, double bounds[6]) {
    const EmbreeData& data = record(sceneId);
    // Until a first successful commit these are the record's initial values, an inverted box whose
    // minimum exceeds its maximum.
    for (int i = 0; i < 3; ++i) {
        bounds[i] = data.boundsMin[i];
        bounds[3 + i] = data.boundsMax[i];
    }
}

} // namespace tsn
