#pragma once
// A reference raster of the geometry core's mesh and material records,
// drawn by OpenGL through a headless EGL display (Mesa's llvmpipe here):
// the base colour as the flat preview computes it (factor times the
// bilinear texel with its r, g, b raised to 2.2) or the interpolated normal
// in camera axes mapped to [0, 1]. The camera is the preview's pinhole:
// vertical field of view, aspect width / height, samples at pixel centres,
// row 0 at the bottom. Materials flagged as shadow catchers are not drawn.
#include "base/HandleLists.h"
#include "base/RenderMaterials.h"
#include "raycast/HitImage.h"

#include <memory>
#include <string>
#include <vector>

namespace tsnx::test {

enum class RasterMode { BaseColor, ViewNormals };

// Four floats per pixel, pixel (x, y) at x + width * y, row 0 the bottom.
struct RasterImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;
    const float* at(int x, int y) const { return pixels.data() + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x)); }
};

class ReferenceRaster {
public:
    // An off-screen OpenGL 3.2 core context; unavailable() tells why when
    // none could be made.
    ReferenceRaster();
    ~ReferenceRaster();
    ReferenceRaster(const ReferenceRaster&) = delete;
    ReferenceRaster& operator=(const ReferenceRaster&) = delete;

    bool available() const { return failure_.empty(); }
    const std::string& unavailable() const { return failure_; }

    // Draws every instance of the records at width x height; empty on failure.
    RasterImage draw(const tsn::MeshRecordList& meshes, const tsn::InstanceRecordList& instances,
                     const tsn::RenderMaterialSet& materials, const tsn::RayCamera& camera, int width, int height,
                     RasterMode mode);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string failure_;
};

} // namespace tsnx::test
