#pragma once

// Synthetic inputs of the DOT tests and benchmarks: gradient image pairs of
// simple patterns, random template containers and a grey scene with shapes.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV::DOTTest {

struct GradientSample {
  float magnitude;
  float orientation;
};

/// A gradient pair of the given size whose pixel (x, y) is `sample(x, y)`.
GradientImages makeGradients(unsigned width, unsigned height, const std::function<GradientSample(int, int)>& sample);

/// Random gradient images: magnitudes in [0, 1), orientations in [0, 1).
GradientImages makeRandomGradients(unsigned width, unsigned height, uint32_t seed);

/// A container of `count` 22 × 22 templates whose cells hold one random
/// orientation bit with probability `density` (else 0), classes `seed`-drawn
/// from 0..classes-1. Clustered when `clustered` is set.
std::shared_ptr<DOTTemplateContainer> makeRandomContainer(int count, uint32_t seed, double density, int classes,
                                                          bool clustered);

/// The container's templates in the old binary layout of the container record
/// (INT32 version 1 first), with or without shared intrinsics.
std::vector<uint8_t> oldLayoutRecord(const DOTTemplateContainer& container, bool sharedIntrinsics);

/// A grey image with a fixed arrangement of filled shapes of several grey
/// values on a mid-grey background (deterministic for a seed).
ImageGREY makeShapesImage(unsigned width, unsigned height, uint32_t seed);

/// The gradient pair of `image` as the tracker computes it (Gauss 3 / 1.5, threshold).
GradientImages gradientsOf(const Image& image, unsigned threshold);

/// The sub-image of `image` with its top-left corner at (x, y).
ImageGREY crop(const ImageGREY& image, int x, int y, unsigned width, unsigned height);

}  // namespace KRV::DOTTest
