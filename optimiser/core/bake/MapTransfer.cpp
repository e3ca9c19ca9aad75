#include "bake/MapTransfer.h"

#include "bake/SourceSampling.h"
#include "bake/TransferRay.h"
#include "base/CoreLog.h"
#include "image/TexelAccess.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

#include <omp.h>

namespace tsn {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr double kLargest = std::numeric_limits<double>::max();

bool isTangentKind(BakeMapKind kind) { return kind == 5 || kind == 7 || kind == 8; }
bool isNormalKind(BakeMapKind kind) { return kind >= 4 && kind <= 9; }

double channelOf(const Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : k == 2 ? c.b : c.a; }

Color meanOf(const std::vector<Color>& list) {
    double sum[4] = {0, 0, 0, 0};
    for (const Color& c : list) {
        for (int k = 0; k < 4; ++k) sum[k] += channelOf(c, k);
    }
    const double m = double(list.size());
    for (double& s : sum) {
        if (s != 0.0) s /= m;
    }
    return {sum[0], sum[1], sum[2], sum[3]};
}

Color finishTangentNormal(const std::vector<Color>& list, std::size_t n, double normalMapScale) {
    Color value = averageTangentNormals(list, n);
    if (list.size() < n / 2) return {0, 0, 1, 1};
    if (normalMapScale != 1.0) {
        value.r /= normalMapScale;
        value.g /= normalMapScale;
        const double l = std::sqrt(value.r * value.r + value.g * value.g + value.b * value.b);
        if (l > 0.0) {
            value.r /= l;
            value.g /= l;
            value.b /= l;
        }
    }
    return value;
}

// The weights of (u, v) with respect to a UV triangle, extrapolated.
void chartWeights(const BakeUVs& uvs, std::uint32_t triangle, double u, double v, double& w0, double& w1) {
    w0 = w1 = 0.0;
    if (std::uint64_t(triangle) * 3 + 2 >= uvs.uvIndices.size()) return;
    double c[3][2];
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t i = std::uint64_t(uvs.uvIndices[std::size_t(triangle) * 3 + std::size_t(k)]) * 3;
        if (i + 1 >= uvs.uvs.size()) return;
        c[k][0] = uvs.uvs[i];
        c[k][1] = uvs.uvs[i + 1];
    }
    const double d = (c[0][0] - c[2][0]) * (c[1][1] - c[2][1]) - (c[1][0] - c[2][0]) * (c[0][1] - c[2][1]);
    if (d == 0.0) return;
    w0 = ((u - c[2][0]) * (c[1][1] - c[2][1]) - (v - c[2][1]) * (c[1][0] - c[2][0])) / d;
    w1 = ((v - c[2][1]) * (c[0][0] - c[2][0]) - (u - c[2][0]) * (c[0][1] - c[2][1])) / d;
}

} // namespace

std::vector<std::pair<double, double>> makeSamplePattern(std::uint64_t count) {
    if (count >= 16) {
        return {{0.5625, 0.5625}, {0.4375, 0.3125}, {0.3125, 0.625}, {0.75, 0.4375}, {0.1875, 0.375}, {0.625, 0.8125},
                {0.8125, 0.6875}, {0.6875, 0.1875}, {0.375, 0.875},  {0.5, 0.0625},  {0.25, 0.125},   {0.125, 0.75},
                {0.0, 0.5},       {0.9375, 0.25},   {0.875, 0.9375}, {0.0625, 0.0}};
    }
    if (count >= 8) {
        return {{0.5625, 0.3125}, {0.4375, 0.6875}, {0.8125, 0.5625}, {0.3125, 0.1875},
                {0.1875, 0.8125}, {0.0625, 0.4375}, {0.6875, 0.9375}, {0.9375, 0.0625}};
    }
    if (count >= 4) return {{0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625}, {0.625, 0.875}};
    if (count >= 2) return {{0.75, 0.75}, {0.25, 0.25}};
    return {{0.5, 0.5}};
}

double gutterLimit(std::uint64_t width, std::uint64_t height) {
    return -0.1 * std::min(1.0 / 512.0, 2.0 * std::min(1.0 / double(width), 1.0 / double(height)));
}

void accumulateMapSamples(const BakeContext& context, const TexelSample& sample,
                          std::vector<std::vector<Color>>& lists) {
    if (!context.sources) return;
    const SurfaceSample surface = makeSurfaceSample(context, sample);
    for (std::size_t i = 0; i < context.maps.size() && i < lists.size(); ++i) {
        const BakeMap& map = context.maps[i];
        double out[4] = {0, 0, 0, 0};
        if (!sampleSource(*context.sources, surface, map, out)) continue;
        double shifted[4] = {0, 0, 0, 0};
        const int c = map.channelOffset;
        if (c >= 0 && c <= 3) {
            for (int k = c; k < 4; ++k) shifted[k] = out[k - c];
        } else if (c < 0) {
            // A negative offset moves nothing in: the value as it is.
            for (int k = 0; k < 4; ++k) shifted[k] = out[k];
        }
        lists[i].push_back({shifted[0], shifted[1], shifted[2], shifted[3]});
    }
}

Color averageTangentNormals(const std::vector<Color>& list, std::size_t n) {
    std::vector<Color> entries(list);
    while (entries.size() < n) entries.push_back({0, 0, 1, 1});
    if (entries.empty()) return {};
    const Color mean = meanOf(entries);
    double sum[4] = {0, 0, 0, 0};
    std::size_t kept = 0;
    for (const Color& e : entries) {
        if (e.r * mean.r + e.g * mean.g + e.b * mean.b > 0.5) {
            for (int k = 0; k < 4; ++k) sum[k] += channelOf(e, k);
            ++kept;
        }
    }
    if (kept == 0) return {};
    for (double& s : sum) {
        if (s != 0.0) s /= double(kept);
    }
    return {sum[0], sum[1], sum[2], sum[3]};
}

void transferMaps(BakeContext& context, std::array<double, 2>& displacementRange, CommonProgressUpdate* progress,
                  bool skip) {
    if (skip) return;
    const std::uint64_t width = context.width, height = context.height;
    if (width != 0 && height != 0 && (width >= (std::uint64_t(1) << 31) || height >= (std::uint64_t(1) << 31) ||
                                      width * height >= (std::uint64_t(1) << 31))) {
        logError(3) << "Unable to bake: output size too large." << std::endl;
        return;
    }
    context.probeOffset = context.maxCageDistance * 0.01;
    const std::uint64_t total = width * height;
    if (total == 0 || !context.uvScene) {
        if (progress) progress->update(nullptr, 100.0);
        return;
    }
    bool tangentFrameNeeded = false;
    for (const BakeMap& map : context.maps) tangentFrameNeeded = tangentFrameNeeded || isTangentKind(map.kind);

    std::vector<std::uint8_t> localCoverage;
    TextureView coverage;
    if (context.coverage) {
        coverage = *context.coverage;
    } else {
        localCoverage.assign(total, 0);
        coverage.width = width;
        coverage.height = height;
        coverage.format = R8;
        coverage.directRows = 1;
        coverage.data = localCoverage.data();
    }
    const std::vector<std::pair<double, double>> pattern = makeSamplePattern(context.sampleCount);
    const std::size_t n = pattern.size();
    const double limit = gutterLimit(width, height);
    const RayCasterEmbree& uvScene = *context.uvScene;
    const BakeUVs& uvs = context.uvs;
    const std::size_t mapCount = std::min(context.maps.size(), context.outputs.size());

    std::atomic<std::uint64_t> finished{0};
    std::uint64_t lastReported = 0;
    double rangeMin = displacementRange[0], rangeMax = displacementRange[1];
    std::exception_ptr failure;
    std::atomic<bool> failed{false};

#pragma omp parallel
    {
        std::vector<std::vector<Color>> lists(context.maps.size());
        double localMin = kLargest, localMax = -kLargest;
#pragma omp for schedule(dynamic, 1024)
        for (std::int64_t ti = 0; ti < std::int64_t(total); ++ti) {
            if (failed.load(std::memory_order_relaxed)) continue;
            try {
                const auto t = std::uint64_t(ti);
                const std::uint64_t x = t % width, y = t / width;
                for (auto& list : lists) list.clear();
                double fixedCage = 0.0;
                TransferOutcome firstOutcome = TransferOutcome::Miss;
                bool mixed = false;
                double minCage = kLargest;
                for (int round = 0; round < 2; ++round) {
                    for (const auto& [px, py] : pattern) {
                        const double u = (double(x) + px) / double(width), v = (double(y) + py) / double(height);
                        CasterRay ray;
                        ray.origin[0] = u;
                        ray.origin[1] = v;
                        ray.origin[2] = 1.0;
                        ray.direction[0] = 0.0;
                        ray.direction[1] = 0.0;
                        ray.direction[2] = -1.0;
                        RayHitInfo hit;
                        if (!uvScene.intersectAny(ray, hit)) continue;
                        const double depth = 1.0 - hit.distance;
                        TexelSample sample;
                        const std::uint64_t p = hit.triangle;
                        if (p < uvs.triangleCount) {
                            sample.targetTriangle = std::uint32_t(p);
                        } else {
                            const std::uint64_t k = p - uvs.triangleCount;
                            if (k >= uvs.gutterSource.size() || uvs.gutterSource[k] == kNone) continue;
                            if (depth <= limit) continue;
                            sample.targetTriangle = uvs.gutterSource[k];
                            sample.gutter = true;
                            sample.chartTriangle = k < uvs.gutterSide.size() ? uvs.gutterSide[k] : kNone;
                            if (tangentFrameNeeded && sample.chartTriangle != kNone) {
                                chartWeights(uvs, sample.chartTriangle, u, v, sample.chartW0, sample.chartW1);
                            }
                        }
                        sample.w0 = 1.0 - hit.u - hit.v;
                        sample.w1 = hit.u;
                        double cage = fixedCage;
                        const TransferOutcome outcome = castTransferRay(context, sample, cage);
                        if (fixedCage == 0.0 && outcome != TransferOutcome::Miss) {
                            if (firstOutcome == TransferOutcome::Miss) {
                                firstOutcome = outcome;
                            } else if ((firstOutcome == TransferOutcome::OutwardShortened) !=
                                       (outcome == TransferOutcome::OutwardShortened)) {
                                mixed = true;
                            }
                            if (cage > 0.0) minCage = std::min(minCage, cage);
                        }
                        if (outcome != TransferOutcome::Miss) {
                            accumulateMapSamples(context, sample, lists);
                            localMin = std::min(localMin, sample.signedDistance);
                            localMax = std::max(localMax, sample.signedDistance);
                        }
                    }
                    // Samples that disagree about the shortened cage are cast
                    // again, once, all with the smallest one.
                    if (round == 0 && mixed && minCage < kLargest && minCage > 0.0) {
                        for (auto& list : lists) list.clear();
                        fixedCage = minCage;
                        continue;
                    }
                    break;
                }
                bool stored = false;
                for (std::size_t i = 0; i < mapCount; ++i) {
                    const std::vector<Color>& list = lists[i];
                    if (list.empty()) continue;
                    const BakeMap& map = context.maps[i];
                    const Color value = isTangentKind(map.kind)
                                            ? finishTangentNormal(list, n, context.normalMapScale)
                                            : meanOf(list);
                    const TextureView& output = context.outputs[i];
                    const bool signedEncoding =
                        isNormalKind(map.kind) && (output.format == RGB8 || output.format == RGBA8);
                    storeTexel(value, t, output, signedEncoding);
                    stored = true;
                }
                if (stored) {
                    const std::int32_t full[4] = {255, 0, 0, 0};
                    storeTexelInt(full, t, coverage);
                }
                const std::uint64_t done = finished.fetch_add(1) + 1;
                if (progress && omp_get_thread_num() == 0 && done - lastReported > total / 100) {
                    lastReported = done;
                    progress->update(nullptr, double(done * 100 / total));
                }
            } catch (...) {
#pragma omp critical(tsnTransferFailure)
                {
                    if (!failure) failure = std::current_exception();
                }
                failed.store(true);
            }
        }
#pragma omp critical(tsnTransferRange)
        {
            rangeMin = std::min(rangeMin, localMin);
            rangeMax = std::max(rangeMax, localMax);
        }
    }
    if (failure) std::rethrow_exception(failure);
    displacementRange[0] = rangeMin;
    displacementRange[1] = rangeMax;
    if (progress) progress->update(nullptr, 100.0);
}

} // namespace tsn
