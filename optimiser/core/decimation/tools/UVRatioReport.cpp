// The texture-coordinate report: the generated textured models of the
// decimation tests (capped cylinders of three charts, closed spheres cut into
// 12 to 40 charts along their triangles' edges, spheres with an open border,
// and a further set of finer spheres and other cylinders), each decimated to
// several face targets with texture coordinates kept and over positions
// alone. Per case it prints the ratio of the two runs' Hausdorff and RMS
// distances from the input, the area kept and the open edges by position;
// per family the geometric means of the ratios, the worst ratio and the
// smallest area. One model's ratio moves by 10-15 % with any change in the
// order of the collapses, so a change is judged by the families.
#include "../tests/DecimationFixtures.h"
#include "decimation/Decimate.h"
#include "testsupport/SurfaceDistance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Outcome {
    bool ok = false;
    double area = 0, hausdorff = 0, rms = 0;
    std::size_t faces = 0, open = 0;
};

Outcome decimated(const decimationtest::SeamSphere& input, std::size_t percent, bool uvs) {
    decimationtest::SeamSphere s = input;
    tsn::DecimationParams params;
    params.target = input.indices.size() / 3 * percent / 100;
    params.targetKind = 1;
    Outcome o;
    o.ok = tsn::decimate(s.positions, s.indices, uvs ? &s.uvs : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         params, nullptr, nullptr, nullptr, nullptr)
               .ok();
    using decimationtest::surfaceArea;
    o.area = surfaceArea(s.positions, s.indices) / surfaceArea(input.positions, input.indices);
    const tsntest::SurfaceDistance d = tsntest::measureSurfaceDistance(input.positions.vec(), input.indices.vec(),
                                                                       s.positions.vec(), s.indices.vec(), 20000);
    o.hausdorff = d.hausdorff;
    o.rms = d.rms;
    o.faces = s.indices.size() / 3;
    o.open = decimationtest::countOpenPositionEdges(s.positions, s.indices);
    return o;
}

struct Family {
    const char* name;
    double logRatio = 0, logRms = 0, worst = 0, smallestArea = 1;
    int cases = 0;
    bool failed = false;
};

void report(const std::string& model, const decimationtest::SeamSphere& input, std::size_t percent, Family& f) {
    const Outcome p = decimated(input, percent, false), u = decimated(input, percent, true);
    const double ratio = u.hausdorff / p.hausdorff, rms = u.rms / p.rms;
    std::printf("%-18s %3zu%%  ratio %.3f  rms %.3f  area %.4f  open edges %zu (positions only %zu)  faces %zu/%zu\n",
                model.c_str(), percent, ratio, rms, u.area, u.open, p.open, u.faces, p.faces);
    f.logRatio += std::log(ratio);
    f.logRms += std::log(rms);
    f.worst = std::max(f.worst, ratio);
    f.smallestArea = std::min(f.smallestArea, u.area);
    f.failed = f.failed || !u.ok || !p.ok;
    ++f.cases;
}

std::string cylinderName(const std::array<int, 3>& shape) {
    return "cylinder " + std::to_string(shape[0]) + "/" + std::to_string(shape[1]) + "/" + std::to_string(shape[2]);
}

} // namespace

int main() {
    Family cylinders{"cylinders"}, spheres{"spheres"}, open{"open spheres"}, further{"further models"};
    for (const std::array<int, 3> shape : {std::array<int, 3>{64, 20, 8}, std::array<int, 3>{48, 16, 6},
                                           std::array<int, 3>{96, 24, 10}, std::array<int, 3>{80, 12, 8}}) {
        const decimationtest::SeamSphere input = decimationtest::makeTexturedCylinder(shape[0], shape[1], shape[2]);
        for (std::size_t percent : {20u, 15u, 10u, 7u, 5u}) report(cylinderName(shape), input, percent, cylinders);
    }
    for (const int charts : {12, 16, 20, 24, 30, 40}) {
        const decimationtest::SeamSphere input = decimationtest::makeChartedSphere(40, 64, charts, 2.0);
        for (std::size_t percent : {15u, 10u, 7u, 5u})
            report("sphere " + std::to_string(charts), input, percent, spheres);
    }
    for (const int charts : {12, 24}) {
        const decimationtest::SeamSphere input = decimationtest::makeChartedSphere(40, 64, charts, 0.8);
        report("open sphere " + std::to_string(charts), input, 10, open);
    }
    for (const int charts : {12, 20, 30}) {
        const decimationtest::SeamSphere input = decimationtest::makeChartedSphere(48, 80, charts, 2.0);
        for (std::size_t percent : {10u, 5u}) report("fine sphere " + std::to_string(charts), input, percent, further);
    }
    for (const std::array<int, 3> shape : {std::array<int, 3>{72, 18, 7}, std::array<int, 3>{56, 22, 9}}) {
        const decimationtest::SeamSphere input = decimationtest::makeTexturedCylinder(shape[0], shape[1], shape[2]);
        for (std::size_t percent : {10u, 5u}) report(cylinderName(shape), input, percent, further);
    }
    bool failed = false;
    for (const Family* f : {&cylinders, &spheres, &open, &further}) {
        std::printf("%s: %d cases, ratio geometric mean %.3f, worst %.3f, rms ratio geometric mean %.3f, "
                    "smallest area %.4f\n",
                    f->name, f->cases, std::exp(f->logRatio / f->cases), f->worst, std::exp(f->logRms / f->cases),
                    f->smallestArea);
        failed = failed || f->failed;
    }
    if (failed) std::fprintf(stderr, "A decimation run failed.\n");
    return failed ? 1 : 0;
}
