#pragma once
// Helpers shared by the tests of the asset and of the layers above it.
#include "base/CoreServices.h"
#include "mesh/Mesh.h"

#include <memory>

namespace tsnx::test {

// Sets the core's log level while it lives.
struct LogLevelScope {
    explicit LogLevelScope(int level) : old_(tsn::getLogLevel()) { tsn::setLogLevel(level); }
    ~LogLevelScope() { tsn::setLogLevel(old_); }
    LogLevelScope(const LogLevelScope&) = delete;
    LogLevelScope& operator=(const LogLevelScope&) = delete;

private:
    int old_;
};

// The triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) with one material index.
inline std::shared_ptr<Mesh> triangleMesh(std::int32_t material) {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2};
    mesh->materialIndex = material;
    return mesh;
}

} // namespace tsnx::test
