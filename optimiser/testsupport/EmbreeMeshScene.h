#pragma once
// An Embree device and scene holding one triangle mesh given as plain
// arrays (three coordinates per vertex, three indices per triangle), for the
// tests' reference ray casts and point queries. Indices past the vertices
// are read as vertex 0. Released when the object goes. Scene flags such as
// RTC_SCENE_FLAG_ROBUST (no ray slips through the shared edge of two
// triangles) are set before the build.
#include <embree3/rtcore.h>

#include <cstdint>
#include <vector>

namespace tsntest {

class EmbreeMeshScene {
public:
    EmbreeMeshScene(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                    RTCSceneFlags flags = RTC_SCENE_FLAG_NONE);
    ~EmbreeMeshScene();
    EmbreeMeshScene(const EmbreeMeshScene&) = delete;
    EmbreeMeshScene& operator=(const EmbreeMeshScene&) = delete;

    RTCScene scene() const { return scene_; }

private:
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
};

} // namespace tsntest
