// The ray-casting preview against a reference raster drawn by OpenGL
// (Mesa's llvmpipe through a headless EGL display): coverage, flat base
// colour and view normals of landed fixtures and generated scenes, then the
// physically based shading of a mirror sphere over a shadow-catching ground
// and a checker wall seen through a tilted glass slab. The scenes come from
// the asset model through its core-scene and render-material conversions, as
// the render operation feeds them.
#include "ReferenceRaster.h"

#include "../FixtureAssets.h"
#include "asset/Asset.h"
#include "image/TexelAccess.h"
#include "material/Material.h"
#include "registry/FileFormatRegistry.h"
#include "render/Renderer.h"
#include "texture/TextureWriting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tsnx::test::RasterImage;
using tsnx::test::RasterMode;
using tsnx::test::ReferenceRaster;
using Vec3 = std::array<double, 3>;

constexpr double kPi = 3.141592653589793;

// --- Scenes ---------------------------------------------------------------

std::uint32_t appendVertex(tsnx::Mesh& mesh, const Vec3& p) { return tsnx::test::appendVertex(mesh, p[0], p[1], p[2]); }
using tsnx::test::appendTriangle;

// A quad with corners centre ± u ± v, facing u x v.
void appendQuad(tsnx::Mesh& mesh, const Vec3& centre, const Vec3& u, const Vec3& v) {
    std::uint32_t corner[4];
    for (int k = 0; k < 4; ++k) {
        const double su = k & 1 ? 1 : -1, sv = k & 2 ? 1 : -1;
        corner[k] = appendVertex(mesh, {centre[0] + su * u[0] + sv * v[0], centre[1] + su * u[1] + sv * v[1],
                                        centre[2] + su * u[2] + sv * v[2]});
    }
    appendTriangle(mesh, corner[0], corner[1], corner[3]);
    appendTriangle(mesh, corner[0], corner[3], corner[2]);
}

// A closed UV sphere, outward facing, with smooth normals.
void appendSphere(tsnx::Mesh& mesh, const Vec3& centre, double radius, int rings, int segments) {
    const std::size_t first = tsnx::test::appendSphere(mesh, centre[0], centre[1], centre[2], radius, rings, segments);
    for (std::size_t v = first; v < mesh.positions->size() / 3; ++v) {
        for (int c = 0; c < 3; ++c) mesh.normals.push_back(((*mesh.positions)[3 * v + std::size_t(c)] - centre[std::size_t(c)]) / radius);
    }
}

// Appends a material to the asset (after any it starts with); its index.
std::int32_t addMaterial(tsnx::Asset& asset, const tsnx::Material::Value& base, double metallic, double roughness) {
    auto m = std::make_shared<tsnx::Material>();
    m->setValue(tsnx::BaseColor, base);
    m->setValue(tsnx::Metallic, {metallic, 0, 0, 0});
    m->setValue(tsnx::Roughness, {roughness, 0, 0, 0});
    asset.materials.push_back(m);
    return std::int32_t(asset.materials.size() - 1);
}

void addMesh(tsnx::Asset& asset, const std::shared_ptr<tsnx::Mesh>& mesh, std::int32_t materialIndex) {
    mesh->materialIndex = materialIndex;
    if (mesh->normals.empty()) {
        mesh->ensureNormals();
    } else {
        mesh->normalIndices = mesh->indices; // one normal per position
    }
    asset.meshes.push_back(mesh);
    tsnx::Node node;
    node.meshIndex = std::int32_t(asset.meshes.size() - 1);
    asset.root.children.push_back(node);
}

using tsnx::test::readFixture;

tsnx::Asset helmet() { return readFixture(TSN_FORMATS_DIR "/gltf/tests/data/helmet.glb"); }
tsnx::Asset armchair() { return readFixture(TSN_FORMATS_DIR "/obj/tests/data/armchair.obj"); }

// A mirror sphere of radius 1 floating 0.2 over a ground plane that only
// catches its shadow.
tsnx::Asset sphereOnGround() {
    tsnx::Asset asset;
    const std::int32_t mirror = addMaterial(asset, {1, 1, 1, 1}, 1.0, 0.0);
    const std::int32_t catcher = addMaterial(asset, {1, 1, 1, 1}, 0.0, 0.8);
    asset.materials.back()->renderFlag = true;
    auto sphere = std::make_shared<tsnx::Mesh>();
    appendSphere(*sphere, {0, 1.2, 0}, 1.0, 48, 96);
    addMesh(asset, sphere, mirror);
    auto ground = std::make_shared<tsnx::Mesh>();
    appendQuad(*ground, {0, 0, 0}, {0, 0, 4}, {4, 0, 0});
    addMesh(asset, ground, catcher);
    return asset;
}

// A wall at z = 0 of vertical stripes 0.1 wide, alternately light and dark,
// and in front of it a pane of glass (transmission 1, thickness 0.1, ior
// 1.5, smooth) at z = 0.5, turned by slabAngle about the y axis.
constexpr double kSlabAngle = 60.0 * kPi / 180.0;
constexpr double kStripe = 0.1;

tsnx::Asset checkerWall(bool withSlab) {
    tsnx::Asset asset;
    const std::int32_t light = addMaterial(asset, {0.9, 0.9, 0.9, 1}, 0.0, 0.8);
    const std::int32_t dark = addMaterial(asset, {0.05, 0.05, 0.05, 1}, 0.0, 0.8);
    const std::int32_t glass = addMaterial(asset, {1, 1, 1, 1}, 0.0, 0.0);
    asset.materials.back()->setValue(tsnx::Transmission, {1, 0, 0, 0});
    asset.materials.back()->setValue(tsnx::Thickness, {0.1, 0, 0, 0});
    asset.materials.back()->setValue(tsnx::Ior, {1.5, 0, 0, 0});
    for (int k = 0; k < 2; ++k) {
        auto stripes = std::make_shared<tsnx::Mesh>();
        for (int s = -10 + k; s < 10; s += 2) {
            appendQuad(*stripes, {(s + 0.5) * kStripe, 0, 0}, {kStripe / 2, 0, 0}, {0, 0.6, 0});
        }
        addMesh(asset, stripes, k ? dark : light);
    }
    if (withSlab) {
        auto slab = std::make_shared<tsnx::Mesh>();
        appendQuad(*slab, {0, 0, 0.5}, {0.6 * std::cos(kSlabAngle), 0, -0.6 * std::sin(kSlabAngle)}, {0, 0.6, 0});
        addMesh(asset, slab, glass);
    }
    return asset;
}

// --- Rendering --------------------------------------------------------------

struct Prepared {
    tsn::MeshRecordList meshes;
    tsn::InstanceRecordList instances;
    tsn::RenderMaterialSet materials;
    tsn::RayCasterEmbree caster;
};

void prepare(tsnx::Asset& asset, Prepared& out) {
    asset.toCoreScene(out.meshes, out.instances, {}, -1);
    asset.toRenderMaterials(out.materials);
    ASSERT_EQ(out.caster.build(out.meshes, out.instances).code(), 0);
}

tsn::RayCamera lookAt(const Vec3& eye, const Vec3& target, double fieldOfView, std::uint32_t samples = 1) {
    tsn::RayCamera camera;
    Vec3 f = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f) c /= fl;
    Vec3 up = {-f[1] * f[0], 1 - f[1] * f[1], -f[1] * f[2]};
    const double ul = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    for (int i = 0; i < 3; ++i) {
        camera.position[i] = eye[std::size_t(i)];
        camera.direction[i] = f[std::size_t(i)];
        camera.up[i] = up[std::size_t(i)] / ul;
        camera.lightDirection[i] = -f[std::size_t(i)];
    }
    camera.fieldOfView = fieldOfView;
    camera.sampleCount = samples;
    return camera;
}

// A camera that sees the whole scene box from the given direction (a
// smaller reach comes closer).
tsn::RayCamera framing(const tsn::RayCasterEmbree& caster, const Vec3& from, double reach) {
    Vec3 centre, d = from;
    double radius = 0;
    for (int i = 0; i < 3; ++i) {
        centre[std::size_t(i)] = 0.5 * (caster.boundsMin()[i] + caster.boundsMax()[i]);
        const double half = 0.5 * (caster.boundsMax()[i] - caster.boundsMin()[i]);
        radius += half * half;
    }
    radius = std::sqrt(radius);
    const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double fov = 0.7;
    const double distance = reach * radius / std::sin(fov / 2);
    return lookAt({centre[0] + d[0] / dl * distance, centre[1] + d[1] / dl * distance, centre[2] + d[2] / dl * distance},
                  centre, fov);
}

RasterImage render(const Prepared& scene, const tsn::RayCamera& camera, int width, int height, std::int32_t mode) {
    RasterImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(4 * std::size_t(width) * std::size_t(height), 0.0f);
    tsn::TextureView view;
    view.width = std::uint64_t(width);
    view.height = std::uint64_t(height);
    view.format = tsn::RGBA32F;
    view.directRows = 1;
    view.data = image.pixels.data();
    tsn::renderTargets({{&view, mode, tsn::FrontFaces}}, scene.caster, scene.materials, camera, nullptr);
    return image;
}

// Keeps the image as a PNG in the test's temporary folder, for a look after
// a failed comparison; the folder names the process, so that runs from
// several build trees at once do not write over each other's images.
void keepImage(const RasterImage& image, const std::string& name) {
    if (image.pixels.empty()) return;
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / ("preview_raster-" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    tsn::TextureView view;
    view.width = std::uint64_t(image.width);
    view.height = std::uint64_t(image.height);
    view.format = tsn::RGBA32F;
    view.directRows = 1;
    view.data = const_cast<float*>(image.pixels.data());
    EXPECT_TRUE(tsnx::TextureIO::writeImageFile((folder / (name + ".png")).string(), view, 0, nullptr, true)) << name;
}

bool covered(const RasterImage& image, int x, int y) { return image.at(x, y)[3] > 0.5f; }

// A pixel within one pixel of a silhouette edge of the image: some pixel of
// its 3 x 3 neighbourhood differs in coverage from it.
bool nearSilhouette(const RasterImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
            if (covered(image, nx, ny) != covered(image, x, y)) return true;
        }
    }
    return false;
}

// Shares of agreeing pixels: coverage over the whole image, colour within
// 2/255 over the pixels both cover.
struct Agreement {
    double coverage = 0;
    double colour = 0;
    int strayDisagreements = 0; // coverage disagreements away from every reference silhouette
    int bothCovered = 0;
};

Agreement compare(const RasterImage& rays, const RasterImage& reference) {
    Agreement out;
    int same = 0, close = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const bool a = covered(rays, x, y), b = covered(reference, x, y);
            if (a == b) {
                ++same;
            } else if (!nearSilhouette(reference, x, y)) {
                ++out.strayDisagreements;
            }
            if (!a || !b) continue;
            ++out.bothCovered;
            bool within = true;
            for (int c = 0; c < 3; ++c) within = within && std::fabs(rays.at(x, y)[c] - reference.at(x, y)[c]) <= 2.0 / 255.0;
            close += within;
        }
    }
    out.coverage = double(same) / double(reference.width * reference.height);
    out.colour = out.bothCovered ? double(close) / double(out.bothCovered) : 0.0;
    return out;
}

class PreviewRaster : public testing::Test {
protected:
    static void SetUpTestSuite() { raster_ = new ReferenceRaster; }
    static void TearDownTestSuite() {
        delete raster_;
        raster_ = nullptr;
    }
    void SetUp() override {
        if (!raster_->available()) GTEST_SKIP() << "no OpenGL reference raster: " << raster_->unavailable();
    }
    static ReferenceRaster* raster_;
};
ReferenceRaster* PreviewRaster::raster_ = nullptr;

struct Case {
    const char* name;
    tsnx::Asset (*make)();
    Vec3 from;
    double reach;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

tsnx::Asset litSphere() { return sphereOnGround(); }

class PreviewAgainstRaster : public PreviewRaster, public testing::WithParamInterface<Case> {};

// Coverage, Flat and ViewNormals of each scene against the raster of the
// same records through the same camera.
TEST_P(PreviewAgainstRaster, CoverageFlatAndViewNormalsAgree) {
    tsnx::Asset asset = GetParam().make();
    ASSERT_FALSE(asset.meshes.empty());
    Prepared scene;
    prepare(asset, scene);
    const tsn::RayCamera camera = framing(scene.caster, GetParam().from, GetParam().reach);
    constexpr int kSize = 128;
    struct Mode {
        std::int32_t shading;
        RasterMode raster;
        const char* name;
    };
    for (const Mode& mode : {Mode{tsn::Flat, RasterMode::BaseColor, "Flat"},
                             Mode{tsn::ViewNormals, RasterMode::ViewNormals, "ViewNormals"}}) {
        SCOPED_TRACE(mode.name);
        // The reference shows the interpolated normal, so the view normals
        // are rendered without normal textures.
        if (mode.shading == tsn::ViewNormals) scene.materials.normal = tsn::TextureBindingArray();
        const RasterImage rays = render(scene, camera, kSize, kSize, mode.shading);
        const RasterImage reference = raster_->draw(scene.meshes, scene.instances, scene.materials, camera, kSize,
                                                    kSize, mode.raster);
        ASSERT_EQ(reference.pixels.size(), rays.pixels.size());
        const Agreement agreement = compare(rays, reference);
        EXPECT_GT(agreement.bothCovered, 200) << "the scene shows in the view";
        EXPECT_GE(agreement.coverage, 0.995);
        EXPECT_EQ(agreement.strayDisagreements, 0);
        EXPECT_GE(agreement.colour, 0.99);
        if (HasFailure()) {
            keepImage(rays, std::string(GetParam().name) + "_" + mode.name + "_rays");
            keepImage(reference, std::string(GetParam().name) + "_" + mode.name + "_reference");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, PreviewAgainstRaster,
                         testing::Values(Case{"helmet", helmet, {0.6, 0.4, 1.0}, 1.15},
                                         Case{"armchair", armchair, {-0.8, 0.6, 1.0}, 1.15},
                                         Case{"sphere_on_ground", litSphere, {0.3, 0.5, 1.0}, 0.4}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The column and row of the pixel whose centre ray passes through p.
std::array<int, 2> pixelOf(const tsn::RayCamera& camera, const Vec3& p, int width, int height) {
    const Vec3 f = {camera.direction[0], camera.direction[1], camera.direction[2]};
    const Vec3 up = {camera.up[0], camera.up[1], camera.up[2]};
    const Vec3 right = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    const Vec3 d = {p[0] - camera.position[0], p[1] - camera.position[1], p[2] - camera.position[2]};
    auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const double t = std::tan(camera.fieldOfView / 2);
    const double sx = dot(d, right) / dot(d, f) / (t * width / height);
    const double sy = dot(d, up) / dot(d, f) / t;
    return {int(std::floor((sx + 1) / 2 * width)), int(std::floor((sy + 1) / 2 * height))};
}

double brightness(const float* p) { return p[0] + p[1] + p[2]; }

// The mirror sphere reflects the lighting environment: where its normal
// tilts up it shows the roof of the hall, brighter than the floor it shows
// where the normal tilts down. The ground under it carries the drop shadow
// (alpha 0.3) and none far from it.
TEST(PreviewShading, MirrorSphereAndDropShadow) {
    tsnx::Asset asset = sphereOnGround();
    Prepared scene;
    prepare(asset, scene);
    constexpr int kSize = 96;
    const Vec3 centre = {0, 1.2, 0};
    const tsn::RayCamera side = lookAt({0, 1.2, 8}, centre, 0.5);
    const RasterImage mirror = render(scene, side, kSize, kSize, tsn::Pbr);
    const double s = std::sqrt(0.5);
    const auto upPixel = pixelOf(side, {0, 1.2 + s, s}, kSize, kSize);
    const auto downPixel = pixelOf(side, {0, 1.2 - s, s}, kSize, kSize);
    const float* upward = mirror.at(upPixel[0], upPixel[1]);
    const float* downward = mirror.at(downPixel[0], downPixel[1]);
    EXPECT_EQ(upward[3], 1.0f);
    EXPECT_EQ(downward[3], 1.0f);
    EXPECT_GT(brightness(upward), brightness(downward) + 0.05);

    // From above: a ground point under the sphere that the camera sees past
    // it, and one far away.
    const tsn::RayCamera above = lookAt({0, 1.2 + 8 * std::sin(1.0), 8 * std::cos(1.0)}, {0, 0.6, 0}, 0.6);
    const RasterImage shadow = render(scene, above, kSize, kSize, tsn::Pbr);
    const auto under = pixelOf(above, {0, 0, 0.75}, kSize, kSize);
    const auto far = pixelOf(above, {1.6, 0, 0.5}, kSize, kSize);
    ASSERT_TRUE(under[0] >= 0 && under[0] < kSize && under[1] >= 0 && under[1] < kSize);
    ASSERT_TRUE(far[0] >= 0 && far[0] < kSize && far[1] >= 0 && far[1] < kSize);
    EXPECT_NEAR(shadow.at(under[0], under[1])[3], 0.3f, 1e-6);
    EXPECT_EQ(shadow.at(far[0], far[1])[3], 0.0f);
    EXPECT_EQ(brightness(shadow.at(under[0], under[1])), 0.0);
}

// One 64 x 64 physically based render of the sphere scene against the
// image kept with the tests (bytes, row 0 at the bottom), within 2/255.
// TSN_WRITE_GOLDEN=1 writes the image instead.
TEST(PreviewShading, PbrGoldenImage) {
    tsnx::Asset asset = sphereOnGround();
    Prepared scene;
    prepare(asset, scene);
    const tsn::RayCamera camera = lookAt({2.0, 4.0, 6.0}, {0, 0.8, 0}, 0.7, 4);
    constexpr int kSize = 64;
    const RasterImage image = render(scene, camera, kSize, kSize, tsn::Pbr);
    std::vector<unsigned char> bytes(image.pixels.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(std::lround(std::clamp(image.pixels[i], 0.0f, 1.0f) * 255.0f));
    }
    const std::string path = TSN_RASTER_TEST_DATA "/sphere_pbr_64.rgba";
    const char* write = std::getenv("TSN_WRITE_GOLDEN");
    if (write && std::string(write) == "1") {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::vector<unsigned char> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(golden.size(), bytes.size());
    int worst = 0, off = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int d = std::abs(int(bytes[i]) - int(golden[i]));
        worst = std::max(worst, d);
        off += d > 2;
    }
    EXPECT_EQ(off, 0) << "largest difference " << worst << "/255";
}

// Edge positions along one row, in pixel units (pixel x spans [x, x + 1]):
// where the green channel crosses the middle of its local range, found
// between neighbouring pixel centres. rising tells the direction.
struct Edge {
    double position;
    bool rising;
};

std::vector<Edge> edgesAlong(const RasterImage& image, int row, int from, int to) {
    std::vector<Edge> edges;
    for (int x = from; x + 1 < to; ++x) {
        float lo = 1e30f, hi = -1e30f;
        for (int k = std::max(0, x - 8); k <= std::min(image.width - 1, x + 9); ++k) {
            lo = std::min(lo, image.at(k, row)[1]);
            hi = std::max(hi, image.at(k, row)[1]);
        }
        if (hi - lo < 0.2f) continue;
        const float middle = 0.5f * (lo + hi);
        const float a = image.at(x, row)[1], b = image.at(x + 1, row)[1];
        if ((a < middle) == (b < middle)) continue;
        edges.push_back({x + 0.5 + double(middle - a) / double(b - a), b > a});
    }
    return edges;
}

// Checker edges seen through the slab move sideways by t sin(theta -
// theta_t), theta_t = asin(sin theta / 1.5), measured against the same
// wall without the slab, within half a pixel.
TEST(PreviewShading, GlassSlabShiftsCheckerEdges) {
    constexpr int kWidth = 128, kHeight = 32;
    const double fov = 0.1;
    const tsn::RayCamera camera = lookAt({0, 0, 3}, {0, 0, 0}, fov, 16);
    auto renderWall = [&](bool slab) {
        tsnx::Asset asset = checkerWall(slab);
        Prepared scene;
        prepare(asset, scene);
        return render(scene, camera, kWidth, kHeight, tsn::Pbr);
    };
    const RasterImage plain = renderWall(false);
    const RasterImage glass = renderWall(true);
    const int row = kHeight / 2;
    // The slab covers |x| < 0.3 on the wall; edges inside |x| < 0.2.
    const double halfWidth = std::tan(fov / 2) * double(kWidth) / kHeight; // at unit distance
    const double pixel = 2 * halfWidth * 3.0 / kWidth;                    // wall units per pixel
    const int from = int(kWidth / 2 - 0.2 / pixel), to = int(kWidth / 2 + 0.2 / pixel);
    const std::vector<Edge> before = edgesAlong(plain, row, from - 12, to + 12);
    const std::vector<Edge> after = edgesAlong(glass, row, from, to);
    ASSERT_GE(after.size(), 3u);
    const Vec3 n = {std::sin(kSlabAngle), 0, std::cos(kSlabAngle)};
    for (const Edge& seen : after) {
        // The camera ray through the edge and its incidence on the slab.
        const double sx = halfWidth * (2 * seen.position / kWidth - 1);
        const double length = std::sqrt(sx * sx + 1);
        const Vec3 d = {sx / length, 0, -1 / length};
        const double theta = std::acos(-(d[0] * n[0] + d[2] * n[2]));
        const double thetaT = std::asin(std::sin(theta) / 1.5);
        const double lateral = 0.1 * std::sin(theta - thetaT);
        // The ray leaves the slab displaced toward -x, so it meets the wall
        // short of where it would have, and what it sees there (an edge)
        // shows toward +x; the shift reaches the wall along the ray's slant.
        const double expected = lateral / -d[2] / pixel;
        double best = 1e30;
        for (const Edge& e : before) {
            if (e.rising == seen.rising && std::fabs(seen.position - e.position - expected) < std::fabs(best)) {
                best = seen.position - e.position - expected;
            }
        }
        EXPECT_LE(std::fabs(best), 0.5) << "edge at " << seen.position << " off by " << best << ", expected shift " << expected << " px";
        EXPECT_GT(std::fabs(expected), 2.0);
    }
}

} // namespace
