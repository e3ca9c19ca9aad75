/*
 * Copies the arrays into buffers that Embree owns, narrowing coordinates to float, and builds the
 * scene at once, so the caller's arrays are not needed after construction.
 */
#include "testsupport/EmbreeMeshScene.h"

namespace tsntest {

EmbreeMeshScene::EmbreeMeshScene(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                 RTCSceneFlags flags)
    : device_(rtcNewDevice(nullptr)), scene_(rtcNewScene(device_)) {
    rtcSetSceneFlags(scene_, flags);
    const std::size_t n = positions.size() / 3, f = indices.size() / 3;
    if (f > 0 && n > 0) {
        RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* v = static_cast<float*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), n));
        for (std::size_t i = 0; i < 3 * n; ++i) v[i] = float(positions[i]);
        auto* idx = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), f));
        for (std::size_t i = 0; i < 3 * f; ++i) idx[i] = indices[i] < n ? indices[i] : 0;
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene_, g);
        // Attaching gave the scene its own reference, so this drops only the local one.
        rtcReleaseGeometry(g);
    }
    // An empty mesh is committed too, leaving a valid scene in which queries find nothing.
    rtcCommitScene(scene_);
}

EmbreeMeshScene::~EmbreeMeshScene() {
    rtcReleaseScene(scene_);
    rtcReleaseDevice(device_);
}

} // namespace tsntest
