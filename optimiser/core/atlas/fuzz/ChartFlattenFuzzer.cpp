// Charts of at most 64 triangles built from the bytes (bow-ties, holes,
// repeated corners and positions that are zero, huge or not numbers) through
// the fan split, the layout from angles, both flattening methods and the
// pairwise overlap test. Every call must end, keep the chart's index arrays
// and the length of its uvs, and return code 0, 1 or 4.
#include "atlas/AngleLayout.h"
#include "atlas/ConformalUnwrap.h"
#include "atlas/FanSplit.h"
#include "atlas/IsometricUnwrap.h"
#include "atlas/UVTriangleOverlap.h"
#include "base/CoreServices.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

double value(std::uint8_t byte) {
    switch (byte) {
    case 255: return std::numeric_limits<double>::quiet_NaN();
    case 254: return std::numeric_limits<double>::infinity();
    case 253: return 1e300;
    case 252: return 0.0;
    default: return (static_cast<int>(byte) - 126) / 17.0;
    }
}

bool codeAllowed(int code) { return code == 0 || code == 1 || code == 4; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    tsn::setLogLevel(0);
    const std::uint32_t uvCount = 3 + data[0] % 62;
    const std::uint32_t positionCount = 1 + data[1] % 64;
    std::size_t at = 2;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

    tsn::Chart chart;
    const std::size_t triangles = std::min<std::size_t>(64, (size - 2) / 6);
    for (std::size_t t = 0; t < triangles; ++t) {
        for (int k = 0; k < 3; ++k) {
            chart.uvIndices.push_back(next() % uvCount);
            chart.vertexIndices.push_back(next() % positionCount);
        }
    }
    tsn::DoubleVector positions;
    for (std::uint32_t p = 0; p < 3 * positionCount; ++p) positions.push_back(value(next()));
    chart.uvs.assign(2 * uvCount, 0.0);

    // Fan split on a copy; the overlap test on its result.
    {
        tsn::UIntVector indices = chart.uvIndices;
        tsn::DoubleVector uvs;
        for (std::uint32_t i = 0; i < 2 * uvCount; ++i) uvs.push_back(value(next()));
        std::uint64_t added = 0;
        const tsn::Status split = tsn::splitNonManifoldVertices(indices, uvs, 2, added);
        if (!codeAllowed(split.code())) std::abort();
        if (uvs.size() != 2 * (uvCount + added)) std::abort();
        for (std::size_t a = 0; a < indices.size() / 3; ++a) {
            for (std::size_t b = 0; b < indices.size() / 3; ++b) (void)tsn::uvTrianglesOverlap(indices, uvs, a, b);
        }
    }
    {
        tsn::DoubleVector angles;
        for (std::size_t k = 0; k < chart.uvIndices.size(); ++k) angles.push_back(value(next()));
        tsn::DoubleVector uvs = chart.uvs;
        (void)tsn::layoutFromAngles(chart.uvIndices, angles, uvs);
        if (uvs.size() != chart.uvs.size()) std::abort();
    }
    const tsn::UIntVector uvIndices = chart.uvIndices;
    const tsn::UIntVector vertexIndices = chart.vertexIndices;
    for (int method = 0; method < 2; ++method) {
        tsn::Chart copy = chart;
        const tsn::Status status = method == 0 ? tsn::unwrapConformal(copy, positions)
                                               : tsn::unwrapIsometric(copy, positions, nullptr, 0.0);
        if (!codeAllowed(status.code())) std::abort();
        if (copy.uvIndices != uvIndices || copy.vertexIndices != vertexIndices) std::abort();
        if (copy.uvs.size() != chart.uvs.size()) std::abort();
    }
    return 0;
}
