#pragma once
// Removal of the triangles no view from outside the model can see: the
// opaque meshes are rendered from a sphere of viewpoints and every unseen
// triangle is deleted.
#include "base/Metrics.h"
#include "base/Status.h"
#include "raycast/ViewSphere.h"

namespace tsnx {

class Asset;
class ProgressListener;

// visibility:quality: "fast" 0, "default" 1, "thorough" 2, "extreme" 3;
// anything else warns and gives 1.
int visibilityQualityLevel();

// The view sphere of a quality level with the image size and spreading of
// the rendering settings.
tsn::ViewSphereParams visibilityParams(int level);

// Always succeeds; skipped with a warning for an animated asset. Stores
// "removedTriangles" in metrics.
tsn::Status removeInvisibleGeometry(Asset& asset, int level, tsn::Metrics* metrics, ProgressListener* listener);

} // namespace tsnx
