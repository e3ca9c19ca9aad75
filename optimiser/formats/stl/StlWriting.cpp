/*
 * Writes an asset as binary STL: a deep copy is scaled and flattened, and the first mesh of the
 * result becomes an 84-byte header followed by one 50-byte record per triangle. The checks for a
 * missing mesh and for too many triangles run before the file is opened, so those failures leave a
 * file already at the path untouched.
 */
#include "asset/AssetWarnings.h"
#include "settings/GeneratorLabel.h"
#include "settings/Logging.h"
#include "settings/Settings.h"
#include "stl/StlFormat.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace tsnx {
namespace {

// Shifting instead of copying memory gives the same bytes on any host: 0x01020304 is stored as 04
// 03 02 01.
void putLittleEndian32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putFloat(unsigned char* p, double value) {
    const float narrowed = static_cast<float>(value);
    std::uint32_t bits;
    std::memcpy(&bits, &narrowed, sizeof bits);
    putLittleEndian32(p, bits);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool exportSTL(const Asset& input, const std::string& path, const std::string& /*directory*/) {
    Asset copy;
    // Scaling, flattening and reordering change the asset they run on, so they work on a copy and
    // the caller's asset stays as it was.
    copy.deepCopy(input);
    const double scaling = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
    if (!(scaling == 1.0)) copy.scale(scaling);
    copy.flatten(FlattenFullKeepAlpha, FlattenOptions{});
    if (copy.meshes.empty()) {
        logError(1) << "Writing STL file failed, missing mesh data." << std::endl;
        return false;
    }
    if (getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder)->value) copy.optimizeVertexCache();
    const Mesh& mesh = *copy.meshes.front();
    // A count that does not fit the format's 32 bits would wrap into a
    // corrupt file.
    if (mesh.triangleCount() > std::numeric_limits<std::uint32_t>::max()) {
        logError(1) << "Writing STL file failed, too many triangles." << std::endl;
        return false;
    }

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        logError(1) << "Cannot open file \"" << path << "\" for writing." << std::endl;
        return false;
    }
    warnIfMegabyteCompacted(input);

    unsigned char header[84] = {};
    const std::string label = getGeneratorLabel();
    std::memcpy(header, label.data(), std::min<std::size_t>(label.size(), 80));
    const auto n = static_cast<std::uint32_t>(mesh.triangleCount());
    putLittleEndian32(header + 80, n);
    std::fwrite(header, 1, sizeof header, file.get());

    // Bytes 0 to 11 (the normal) and 48 to 49 (the attribute count) are not written in the loop,
    // so they stay zero in each record.
    unsigned char record[50] = {};
    const tsn::DoubleVector& positions = *mesh.positions;
    for (std::uint32_t t = 0; t < n; ++t) {
        for (int j = 0; j < 3; ++j) {
            const std::size_t p = 3 * std::size_t(mesh.indices[3 * std::size_t(t) + std::size_t(j)]);
            for (int c = 0; c < 3; ++c) {
                // The test covers the whole vertex, so an index past the positions gives (0, 0, 0)
                // and not a partly read point.
                const double value = p + 2 < positions.size() ? positions[p + std::size_t(c)] : 0.0;
                // Corner 1, coordinate 2 lands at 12 + 12 + 8 = 32.
                putFloat(record + 12 + 12 * j + 4 * c, value);
            }
        }
        std::fwrite(record, 1, sizeof record, file.get());
    }
    std::fflush(file.get());
    return true;
}

} // namespace tsnx
