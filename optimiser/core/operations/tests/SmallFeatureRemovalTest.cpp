/*
 * Tests the removal of small separate pieces from a mesh, from reading the threshold text to the
 * dump of the pieces' boxes. Most removal tests start from lumps(), one mesh of six closed boxes
 * of 12 triangles each, so triangle and vertex counts tell directly which boxes are left. laidOut
 * rewrites that mesh with split vertices without moving its surface, which shows that pieces are
 * found by position and not by shared indices. The unwrap and box dump tests change the settings
 * or the working directory of the process and restore them afterwards.
 */
#include <gtest/gtest.h>

#include "asset/Asset.h"
#include "operations/SmallFeatureRemoval.h"
#include "operations/UnwrapOperation.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// An axis-aligned closed box (12 triangles) appended to mesh.
void appendBox(tsnx::Mesh& mesh, const double lo[3], double side) {
    // Positions are a flat list of three numbers per vertex, so this is the number of vertices
    // already there. Face numbers are shifted by it: the second box starts at vertex 8.
    const std::uint32_t base = std::uint32_t(mesh.positions->size() / 3);
    for (int k = 0; k < 8; ++k) {
        // The three bits of k choose the low or high side in x, y and z. For k = 5, binary 101,
        // the corner is high in x, low in y and high in z.
        const double p[3] = {lo[0] + side * (k & 1), lo[1] + side * ((k >> 1) & 1), lo[2] + side * ((k >> 2) & 1)};
        mesh.positions->append(p, 3);
    }
    // Consecutive triangles form the two halves of one box face. laidOut relies on this order when
    // it copies vertices face by face.
    const std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) {
        for (std::uint32_t v : f) mesh.indices.push_back(base + v);
    }
}

// One mesh: a box of side 2 at the origin, three boxes of side 0.01 and two
// of side 0.5 beside it; the root shows it.
tsnx::Asset lumps() {
    tsnx::Asset asset;
    auto mesh = std::make_shared<tsnx::Mesh>();
    const double big[3] = {0, 0, 0};
    appendBox(*mesh, big, 2.0);
    for (int i = 0; i < 3; ++i) {
        // The small boxes stand apart at x = 0.1, 0.6 and 1.1, below the big box, so they share no
        // position with it or with each other.
        const double at[3] = {0.1 + 0.5 * i, 0.1, -1.0};
        appendBox(*mesh, at, 0.01);
    }
    for (int i = 0; i < 2; ++i) {
        const double at[3] = {0.5 * i, -1.0, 0.0};
        // The sides come out as 0.25 and 0.5, which lets a threshold fall between the two.
        appendBox(*mesh, at, 0.25 + 0.25 * i);
    }
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    asset.root.meshIndex = 0;
    return asset;
}

TEST(SmallFeatureThreshold, ParseTable) {
    struct Case {
        const char* text;
        int code;
        double threshold;
        bool percentage;
    };
    const Case cases[] = {
        {"10%", 0, 0.1, true},
        {"0.5", 0, 0.5, false},
        {"0", 0, 0.0, false},
        {"1e-2", 0, 0.01, false},
        {"INFINITY", 0, INFINITY, false},
        {"%", 4, -7, true},
        {"", 4, -7, false},
        {"abc", 4, -7, false},
        {"5 %", 4, -7, true},
        {" 5", 4, -7, false},
        {"5%%", 4, -7, true},
        {"-5", 1, -5, false},
        // The sign is cut before the number is read: a negative percentage
        // gets the range message.
        {"-5%", 1, -5, true},
    };
    for (const Case& c : cases) {
        // -7 marks a threshold that was not written, which is what the rows with code 4 expect.
        // The flag starts as the opposite of the expected answer, so the parser has to set it even
        // when it fails.
        double threshold = -7;
        bool percentage = !c.percentage;
        tsn::Status status;
        const tsn::Status result = tsnx::parseSmallFeatureThreshold(status, c.text, threshold, percentage);
        // The code has to arrive both in the returned status and in the one passed in.
        EXPECT_EQ(result.code(), c.code) << c.text;
        EXPECT_EQ(status.code(), c.code) << c.text;
        EXPECT_EQ(percentage, c.percentage) << c.text;
        // A percentage is divided by 100 once it is accepted, so 10% gives 0.1, while the rejected
        // -5% leaves -5 behind.
        EXPECT_DOUBLE_EQ(threshold, c.threshold) << c.text;
        if (c.code == 4) {
            EXPECT_STREQ(status.message(), "Remove small feature parameter should be a number or percentage.");
        } else if (c.code == 1) {
            EXPECT_STREQ(status.message(),
                         "Remove small feature parameter should be a number or percentage greater or equal to 0.");
        }
    }
    double threshold = 0;
    bool percentage = false;
    tsn::Status status;
    // The text nan is accepted as a number. It stands outside the table because NaN equals
    // nothing, itself included, and needs isnan.
    EXPECT_TRUE(tsnx::parseSmallFeatureThreshold(status, "nan", threshold, percentage).ok());
    EXPECT_TRUE(std::isnan(threshold));
}

TEST(SmallFeatureRemoval, ThresholdsPickTheLumps) {
    struct Case {
        const char* what;
        bool percentage;
        double threshold;
        double rootScale;
        std::size_t trianglesLeft;
        const char* lines;
    };
    // The asset's largest side is 3 (from -1 to 2 in y and z); with the root
    // scaled by 2 every size doubles, the fraction stays.
    const Case cases[] = {
        {"zero removes nothing", false, 0.0, 1, 72, "Found 6 features, 0 of which are considered small.\nRemoved 0 triangles.\n"},
        {"absolute below the small boxes", false, 0.01, 1, 72, "Found 6 features, 0 of which are considered small.\n"},
        {"absolute above the small boxes", false, 0.011, 1, 36, "Found 6 features, 3 of which are considered small.\nRemoved 36 triangles.\n"},
        {"absolute with the node scale", false, 0.011, 2, 72, "Found 6 features, 0 of which are considered small.\n"},
        {"fraction", true, 0.05, 1, 36, "Found 6 features, 3 of which are considered small.\n"},
        {"fraction with the node scale", true, 0.05, 2, 36, "Found 6 features, 3 of which are considered small.\n"},
        {"fraction above one middle box", true, 0.1, 1, 24, "Found 6 features, 4 of which are considered small.\n"},
        {"fraction above both middle boxes", true, 0.2, 1, 12, "Found 6 features, 5 of which are considered small.\n"},
        {"everything", false, 100, 1, 0, "Found 6 features, 6 of which are considered small.\nRemoved 72 triangles.\n"},
        {"nan removes nothing", false, NAN, 1, 72, "Found 6 features, 0 of which are considered small.\n"},
    };
    // The six boxes have 72 triangles. A fraction is taken of the asset's side of 3: 0.05 gives
    // 0.15 and takes the three small boxes, 0.1 gives 0.3 and takes the box of side 0.25 too, and
    // 0.2 gives 0.6 and also takes the one of side 0.5. With the root scaled by 2 the small boxes
    // measure 0.02, so the absolute 0.011 no longer reaches them.
    for (const Case& c : cases) {
        tsnx::Asset asset = lumps();
        // Selects the form in which the node's transform is given by its separate scale, set on
        // the next line.
        asset.root.transformMode = tsnx::Instance::TrsForm;
        asset.root.scale = Eigen::Vector3d::Constant(c.rootScale);
        tsnx::test::CapturedLog log;
        // Starts as a failure, so that a success must have been written by the call.
        tsn::Status status(4, "unset");
        EXPECT_TRUE(tsnx::removeSmallFeatures(status, asset, c.percentage, c.threshold).ok()) << c.what;
        EXPECT_TRUE(status.ok()) << c.what;
        const tsnx::Mesh& mesh = *asset.meshes[0];
        EXPECT_EQ(mesh.triangleCount(), c.trianglesLeft) << c.what;
        EXPECT_NE(log.text().find(c.lines), std::string::npos) << c.what << "\n" << log.text();
        // Unused vertices go with their triangles.
        EXPECT_EQ(mesh.vertexCount(), 8 * c.trianglesLeft / 12) << c.what;
    }
}

// The lumps as files store them: welded, split along every box edge (a
// vertex per face and corner, as hard edges and texture seams split them),
// or as a soup of separate triangles.
enum class Layout { welded, splitAtEdges, soup };

tsnx::Asset laidOut(tsnx::Asset asset, Layout layout) {
    if (layout == Layout::welded) return asset;
    tsnx::Mesh& mesh = *asset.meshes[0];
    // The loop reads the old lists while it fills the new ones, so both are set aside before the
    // mesh is cleared.
    const tsn::DoubleVector positions = *mesh.positions;
    const tsn::UIntVector indices = mesh.indices;
    mesh.positions->clear();
    mesh.indices.clear();
    // The box faces are triangle pairs: a face's two triangles share a copy
    // of their corners, the next face gets copies of its own.
    const std::size_t perCopy = layout == Layout::soup ? 1 : 2;
    for (std::size_t first = 0; first < indices.size() / 3; first += perCopy) {
        // The two lists work as a small map for one group of triangles: from holds an old vertex
        // number and to, at the same place, its new one. Starting them empty for each group gives
        // the next group copies of its own. The first face, {0, 2, 1} and {1, 2, 3}, gets 4
        // vertices when split by face and 6 as a soup.
        std::vector<std::uint32_t> from, to;
        for (std::size_t t = first; t < first + perCopy; ++t) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = indices[3 * t + k];
                auto at = std::find(from.begin(), from.end(), v);
                if (at == from.end()) {
                    from.push_back(v);
                    to.push_back(std::uint32_t(mesh.positions->size() / 3));
                    mesh.positions->append(&positions[3 * std::size_t(v)], 3);
                    // The push may have moved the list's storage, so the iterator is set again to
                    // the entry just added.
                    at = from.end() - 1;
                }
                mesh.indices.push_back(to[std::size_t(at - from.begin())]);
            }
        }
    }
    return asset;
}

// The triangles of a mesh by their corners' positions, sorted.
std::vector<std::array<double, 9>> trianglesByPosition(const tsnx::Mesh& mesh) {
    std::vector<std::array<double, 9>> triangles;
    for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t) {
        std::array<double, 9> corners;
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) corners[3 * k + j] = (*mesh.positions)[3 * std::size_t(mesh.indices[3 * t + k]) + j];
        triangles.push_back(corners);
    }
    // Sorting takes the order of the triangles out of the comparison. The order of the corners
    // within a triangle still counts, and positions must match exactly.
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Pieces are found over the surface, not over the file's vertex layout:
// split vertices neither make features of their own nor get those removed.
// The mesh keeps its layout. The atlas, which charts the layout it is given,
// says when a mesh has many coincident copies.
TEST(SmallFeatureRemoval, PiecesFollowTheSurfaceWhateverTheVertexLayout) {
    struct Case {
        Layout layout;
        std::size_t vertices;
        const char* warning; // in the unwrap's log of one box so laid out, or null for none
    };
    // Six boxes have 6 * 8 = 48 welded vertices, 6 * 24 = 144 split by face and 6 * 36 = 216 as a
    // soup. The warnings concern one box, which has 8 distinct positions: 24 - 8 = 16 and 36 - 8 =
    // 28 vertices are further copies.
    const Case cases[] = {
        {Layout::welded, 48, nullptr},
        {Layout::splitAtEdges, 144, "Mesh 0 has 16 of its 24 vertices at the position of another vertex"},
        {Layout::soup, 216, "Mesh 0 has 28 of its 36 vertices at the position of another vertex"},
    };
    // The welded mesh serves as reference: the other layouts must lose the same boxes and keep the
    // same triangles.
    const std::vector<std::array<double, 9>> expected = [] {
        tsnx::Asset asset = lumps();
        tsn::Status status;
        tsnx::removeSmallFeatures(status, asset, true, 0.05);
        return trianglesByPosition(*asset.meshes[0]);
    }();
    ASSERT_EQ(expected.size(), 36u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << int(c.layout));
        tsnx::Asset asset = laidOut(lumps(), c.layout);
        ASSERT_EQ(asset.meshes[0]->vertexCount(), c.vertices);
        {
            tsnx::test::CapturedLog log;
            tsn::Status status;
            EXPECT_TRUE(tsnx::removeSmallFeatures(status, asset, true, 0.05).ok());
            EXPECT_NE(log.text().find("Found 6 features, 3 of which are considered small.\nRemoved 36 triangles.\n"),
                      std::string::npos)
                << log.text();
        }
        EXPECT_EQ(trianglesByPosition(*asset.meshes[0]), expected);
        // The kept boxes keep their vertex layout: 4 copies a face when
        // split, 3 a triangle in the soup.
        const std::size_t kept = asset.meshes[0]->vertexCount();
        // Three boxes remain, so the counts are 3 * 8, 3 * 24 and 3 * 36.
        EXPECT_EQ(kept, c.layout == Layout::welded ? 24u : c.layout == Layout::splitAtEdges ? 72u : 108u);

        tsnx::Asset box;
        auto mesh = std::make_shared<tsnx::Mesh>();
        const double origin[3] = {0, 0, 0};
        appendBox(*mesh, origin, 1.0);
        mesh->materialIndex = 0;
        box.meshes.push_back(mesh);
        box.root.meshIndex = 0;
        tsnx::Asset unwrapped = laidOut(box, c.layout);
        // The quick method on a small packing raster: the warning comes
        // before any charting.
        const std::string method = tsnx::getStringSetting(tsnx::StringSettingId::UnwrappingMethod)->value;
        const std::int32_t resolution = tsnx::getIntSetting(tsnx::IntSettingId::PackingResolution)->value;
        tsnx::setStringSetting(tsnx::StringSettingId::UnwrappingMethod, "Conformal");
        tsnx::setIntSetting(tsnx::IntSettingId::PackingResolution, 128);
        tsnx::test::CapturedLog log;
        // The result is kept in a variable and asserted after both settings are restored, since a
        // failing ASSERT leaves the test at once.
        const bool unwrappedOk = tsnx::unwrapAsset(unwrapped, nullptr, nullptr).ok();
        tsnx::setStringSetting(tsnx::StringSettingId::UnwrappingMethod, method);
        tsnx::setIntSetting(tsnx::IntSettingId::PackingResolution, resolution);
        ASSERT_TRUE(unwrappedOk) << log.text();
        if (c.warning) {
            EXPECT_NE(log.text().find(c.warning), std::string::npos) << log.text();
            EXPECT_NE(log.text().find("--remove_duplicate_vertices"), std::string::npos) << log.text();
        } else {
            // The welded box must not bring up the warning in any wording that has this phrase.
            EXPECT_EQ(log.text().find("at the position of another vertex"), std::string::npos) << log.text();
        }
    }
}

TEST(SmallFeatureRemoval, AssetWithoutMeshes) {
    tsnx::Asset asset;
    tsnx::test::CapturedLog log;
    tsn::Status status;
    EXPECT_TRUE(tsnx::removeSmallFeatures(status, asset, true, 0.01).ok());
    // The whole log is compared, so an asset without meshes must give these two lines and nothing
    // else.
    EXPECT_EQ(log.text(), "Found 0 features, 0 of which are considered small.\nRemoved 0 triangles.\n");
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the line ends as written. A file that cannot be opened gives an empty
    // text, which then fails the comparison with the header.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SmallFeatureRemoval, BoxDumpLayout) {
    namespace fs = std::filesystem;
    // The process number in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tsn_feature_boxes_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    // The writer takes no path and puts bboxes.ply into the current directory, so the test moves
    // there. This affects the whole process until the old directory is set again.
    fs::current_path(folder);
    const std::string header = "ply\nformat ascii 1.0\nelement vertex {n}\nproperty float32 x\nproperty float32 y\n"
                               "property float32 z\nelement face 0\nproperty list uint8 int32 vertex_indices\n"
                               "end_header\n";
    auto withCount = [&](const std::string& n) {
        std::string text = header;
        text.replace(text.find("{n}"), 3, n);
        return text;
    };
    // An empty list still gives a complete header, with a vertex count of 0.
    tsnx::writeFeatureBoxesPly({});
    EXPECT_EQ(readFile("bboxes.ply"), withCount("0"));

    tsnx::FeatureBox a, b;
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 2, 3}, q0[3] = {-0.5, 4, 1e-7}, q1[3] = {0.25, 5, 2};
    a.add(p0);
    a.add(p1);
    // The corner with the larger coordinates goes in first, so the box has to widen downwards as
    // well as upwards.
    b.add(q1);
    b.add(q0);
    tsnx::writeFeatureBoxesPly({a, b});
    // Two boxes of 8 corners make 16 vertices. The corners go round the rectangle at the low z and
    // then round the one at the high z, a different order from appendBox, where the third corner
    // is (0, 1, 0) and not (1, 1, 0).
    EXPECT_EQ(readFile("bboxes.ply"), withCount("16") +
                                          "0 0 0\n1 0 0\n1 2 0\n0 2 0\n0 0 3\n1 0 3\n1 2 3\n0 2 3\n"
                                          "-0.5 4 1e-07\n0.25 4 1e-07\n0.25 5 1e-07\n-0.5 5 1e-07\n"
                                          "-0.5 4 2\n0.25 4 2\n0.25 5 2\n-0.5 5 2\n");
    // The process leaves the folder before it is deleted.
    fs::current_path(previous);
    fs::remove_all(folder);
}

} // namespace
