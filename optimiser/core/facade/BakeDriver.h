#pragma once
// The geometry core's texture-bake entry: checks that target and source
// carry what the jobs need, builds the ray casters, the target's UV layout
// with its seam gutters and the mip chains of every source image, bakes the
// jobs one image size at a time and finishes the images (occlusion
// smoothing, fills, displacement range).
#include "base/HandleLists.h"
#include "base/ProgressUpdate.h"
#include "base/Status.h"
#include "facade/BakeJobs.h"
#include "facade/BakeSettings.h"

#include <array>

namespace tsn {

// Image i of images belongs to job i and is written in place; masks are
// optional one-channel coverage masks, the first of an image's size is used.
void bakeJobs(Status& status, const MeshRecordList& targetMeshes, const InstanceRecordList& targetInstances,
              const MeshRecordList& sourceMeshes, const InstanceRecordList& sourceInstances, const BakeJobList& jobs,
              ImageViewArray& images, const ImageViewArray& masks, const BakeSettings& settings,
              std::array<double, 2>* range, CommonProgressUpdate* progress);

// The same for one target and one source mesh record, each shown once untransformed.
void bakeJobs(Status& status, const MeshRecord& target, const MeshRecord& source, const BakeJobList& jobs,
              ImageViewArray& images, const ImageViewArray& masks, const BakeSettings& settings,
              std::array<double, 2>* range, CommonProgressUpdate* progress);
void bakeJobs(Status& status, const MeshRecord& target, const MeshRecord& source, const BakeJobList& jobs,
              ImageViewArray& images, const BakeSettings& settings, std::array<double, 2>* range,
              CommonProgressUpdate* progress);

// Extends the covered texels of every image by radius texels (radius above
// 0) or gives the uncovered ones the mean of the covered ones, using the mask
// of the image's size.
void inpaintImages(Status& status, const ImageViewArray& images, const ImageViewArray& masks, double radius);

} // namespace tsn
