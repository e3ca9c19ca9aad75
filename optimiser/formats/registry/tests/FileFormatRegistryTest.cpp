/*
 * Tests the format registry and the steps that importAsset and exportAsset wrap around a format's
 * own reader or writer. Tests that look a format up call registerFileFormats first; the others
 * pass in a ScriptedFormat, whose callbacks supply an asset or inspect what the writer is handed.
 * Results are judged by the status, the captured log and the state of the asset afterwards.
 * Settings and log level outlive a single test, so scope objects change them and put them back.
 */
#include "registry/FileFormatRegistry.h"
#include "asset/tests/AssetTestSupport.h"
#include "mesh/tests/MeshTestSupport.h"
#include "settings/FileHelpers.h"
#include "testsupport/CapturedLog.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace tsnx {
namespace {

using test::LogLevelScope;

// Gives a boolean setting a value for the lifetime of the object. The old value is read in the
// initialiser list, before the body overwrites it, and the destructor restores it even when a
// failed ASSERT leaves the test early.
struct BoolSettingScope {
    BoolSettingScope(int id, bool value) : id_(id), old_(getBoolSetting(id)->value) { getBoolSetting(id)->value = value; }
    ~BoolSettingScope() { getBoolSetting(id_)->value = old_; }
    int id_;
    bool old_;
};

// A format whose reader and writer are test callbacks.
class ScriptedFormat : public IFileFormat {
public:
    // The type number matters because exportAsset triangulates for some types and not for others.
    explicit ScriptedFormat(std::uint32_t type) { formatType = type; }
    tsn::Status importFile(const std::string& path, Asset& asset) override { return reader(path, asset); }
    tsn::Status exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                           const std::string& extension, tsn::Metrics*) override {
        return writer(asset, directory, basePath, extension);
    }
    // Both default callbacks succeed without touching the asset, so a test replaces only the side
    // it looks at.
    std::function<tsn::Status(const std::string&, Asset&)> reader = [](const std::string&, Asset&) {
        return tsn::Status();
    };
    std::function<tsn::Status(Asset&, const std::string&, const std::string&, const std::string&)> writer =
        [](Asset&, const std::string&, const std::string&, const std::string&) { return tsn::Status(); };
};

// Builds one four-cornered polygon stored as two triangles that share the diagonal 0-2. Both
// triangles carry polygon id 0, and nonTriangular marks the mesh as having such polygons. With
// offset 0 its box runs from (0, 0, 0) to (2, 4, 6).
std::shared_ptr<Mesh> quadMesh(double offset) {
    auto mesh = std::make_shared<Mesh>();
    *mesh->positions = tsn::DoubleVector{offset, 0, 0, offset + 2, 0, 0, offset + 2, 4, 6, offset, 4, 6};
    mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    mesh->nonTriangular = 1;
    mesh->polygonIds = tsn::UIntVector{0, 0};
    mesh->materialIndex = 0;
    return mesh;
}

TEST(FileFormatRegistry, LookupByExtensionAndMimeType) {
    registerFileFormats();
    // Registering twice must not add the formats again: the count below stays 14.
    registerFileFormats();
    std::vector<IFileFormat*> formats;
    getFileFormats(formats);
    ASSERT_EQ(formats.size(), 14u);
    // The last extension of the file name decides, in any case: "model.tar.GLB" is GLB. A dot in a
    // folder name does not count, so "dir.obj/part.IGS" is IGES, while a bare ".obj" does count as
    // an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"Model.GLB", "GLB"},
        {"model.glb", "GLB"},
        {"model.tar.GLB", "GLB"},
        {"scene.usdz", "USDZ - Universal Scene Description (Zip)"},
        {"file.usdc", "USD - Universal Scene Description"},
        {"file.USDC", "USD - Universal Scene Description"},
        {"file.usd", "USD - Universal Scene Description"},
        {"part.stp", "STEP"},
        {"dir.obj/part.IGS", "Initial Graphics Exchange Specification (IGES)"},
        {".obj", "Wavefront OBJ"},
        {"workshop.tsncache", "TSNCache"},
        {"scene.x3d", "X3D - Extensible 3D"},
    };
    for (auto [file, name] : cases) {
        const IFileFormat* format = findFileFormatByExtension(file);
        ASSERT_NE(format, nullptr) << file;
        EXPECT_EQ(format->name, name) << file;
    }
    // No format is found for an empty name, an unknown extension, a name without a dot, or a known
    // extension that is not the last one.
    for (const char* file : {"", "model.xyz", "obj", "model.glb.bak"}) EXPECT_EQ(findFileFormatByExtension(file), nullptr) << file;

    EXPECT_EQ(findFileFormatByMimeType("model/gltf+json"), nullptr);
    // MIME types are matched without regard to case, like extensions.
    ASSERT_NE(findFileFormatByMimeType("MODEL/GLTF-BINARY"), nullptr);
    EXPECT_EQ(findFileFormatByMimeType("model/gltf-binary")->formatType, 1u);

    EXPECT_FALSE(findFileFormatByExtension("a.x3d")->canImport);
    EXPECT_FALSE(findFileFormatByExtension("a.fbx")->canExport);
    EXPECT_TRUE(findFileFormatByExtension("a.glb")->canImportFromStream);
    EXPECT_FALSE(findFileFormatByExtension("a.obj")->canImportFromStream);
}

TEST(FileFormatRegistry, RefusalsOfFormatsThisBuildCannotHandle) {
    // At this level the readers' error lines reach the log. That also changes the status text, as
    // the loop at level 0 further down shows.
    LogLevelScope level(3);
    registerFileFormats();
    // The import flag picks the direction under test; message is the whole status text and log the
    // whole captured output, so an extra line fails the case too.
    struct Case {
        const char* file;
        bool import;
        int code;
        const char* message;
        const char* log;
    };
    const Case cases[] = {
        // A reader that says why is followed by the file it could not read.
        {"part.STEP", true, 4, "Could not read \"part.STEP\".", "ERROR: Build does not support STEP import.\n"},
        {"a.iges", true, 4, "Could not read \"a.iges\".", "ERROR: Build does not support IGES import.\n"},
        {"a.jt", true, 4, "Could not read \"a.jt\".", "ERROR: Build does not support JT import.\n"},
        {"missing.fbx", true, 4, "Could not read \"missing.fbx\".", "ERROR: FBX SDK import failed: 'cannot open file 'missing.fbx''.\n"},
        {"a.x3d", true, 4, "Reading X3D files is not supported.", ""},
        {"a.iges", false, 4, "Writing IGES files is not supported.", ""},
        {"a.step", false, 4, "Writing STEP files is not supported.", ""},
        {"a.fbx", false, 4, "Writing FBX files is not supported.", ""},
        {"missing.gltf", true, 4, "Could not read \"missing.gltf\".", "ERROR: Cannot load GLTF: Failed to read file: missing.gltf\n"},
        {"missing.glb", true, 4, "Could not read \"missing.glb\".", "ERROR: Cannot load GLTF: Failed to read file: missing.glb\n"},
    };
    for (const Case& c : cases) {
        IFileFormat& format = *findFileFormatByExtension(c.file);
        Asset asset;
        test::CapturedLog log;
        // Imports go through importAsset, which adds the "Could not read" text. Exports call the
        // format directly, so the refusal is its own and no directory or triangulation step comes
        // first.
        const tsn::Status status = c.import ? importAsset(format, c.file, asset)
                                            : format.exportFile(asset, "", "a", ".x", nullptr);
        EXPECT_EQ(status.code(), c.code) << c.file;
        EXPECT_STREQ(status.message(), c.message) << c.file;
        EXPECT_EQ(log.text(), c.log) << c.file;
    }
    // With errors not shown, no reader has said why: the generic text stays.
    for (const char* file : {"missing.obj", "missing.ply", "missing.fbx", "missing.glb", "part.STEP"}) {
        LogLevelScope quiet(0);
        Asset asset;
        const tsn::Status status = importAsset(*findFileFormatByExtension(file), file, asset);
        EXPECT_STREQ(status.message(), "Reading file failed for unknown reason.") << file;
    }
    Asset asset;
    const tsn::Status stdinStatus = findFileFormatByExtension("a.obj")->importStream(asset);
    EXPECT_EQ(stdinStatus.code(), 4);
    EXPECT_STREQ(stdinStatus.message(), "Format doesn't support reading from stdin.");
}

TEST(FileFormatRegistry, PostImportStepsRunInOrder) {
    // With this setting on, the import has to turn a Z-up model, which shows in the root rotation
    // checked below.
    BoolSettingScope zUp(BoolSettingId::ImportRotateZUp, true);
    ScriptedFormat format(0);
    format.reader = [](const std::string&, Asset& asset) {
        auto mesh = quadMesh(0);
        mesh->materialIndex = -1;
        mesh->faceMaterials = tsn::UIntVector{0, 0}; // simplified to material 0
        asset.meshes.push_back(mesh);
        auto plain = quadMesh(0);
        plain->materialIndex = -1; // takes the default material
        asset.meshes.push_back(plain);
        Animation animation;
        Animation::Sampler sampler;
        auto times = std::make_shared<BufferDataT<float>>(BufferData::Scalar);
        times->values = {0, 1, 2};
        auto values = std::make_shared<BufferDataT<float>>(BufferData::Vec3);
        // The x values 0, 1, 2 at times 0, 1, 2 lie on a straight line, so the middle key adds
        // nothing. The import is expected to drop it and keep two keys.
        values->values = {0, 0, 0, 1, 0, 0, 2, 0, 0};
        sampler.input = times;
        sampler.output = values;
        animation.samplers.push_back(sampler);
        animation.channels.push_back({{0, "translation"}, 0});
        asset.animations.push_back(animation);
        return tsn::Status();
    };
    Asset asset;
    ASSERT_EQ(importAsset(format, "x", asset).code(), 0);
    // A turn of -90 degrees about x, as x, y, z, w: sin(-45°) and cos(-45°). It takes +z to +y.
    // memcmp compares the bits, so the differing last digits matter and a -0 in y or z would fail.
    const double expected[4] = {-0.7071067811865475, 0, 0, 0.7071067811865476};
    EXPECT_EQ(std::memcmp(asset.root.rotation.coeffs().data(), expected, sizeof expected), 0);
    EXPECT_TRUE(asset.meshes[0]->faceMaterials.empty());
    EXPECT_EQ(asset.meshes[0]->materialIndex, 0);
    // The default material gets index 1, one past the 0 that the first mesh uses, and the mesh
    // without a material is pointed at it.
    EXPECT_EQ(asset.defaultMaterialIndex, 1);
    EXPECT_EQ(asset.meshes[1]->materialIndex, 1);
    EXPECT_EQ(asset.animations[0].samplers[0].keyCount(), 2u);

    LogLevelScope level(3);
    ScriptedFormat broken(0);
    broken.reader = [](const std::string&, Asset& asset) {
        auto mesh = quadMesh(0);
        // The quad has vertices 0 to 3, so index 99 is out of range. The reader itself reports
        // success, which leaves the refusal to the checks importAsset runs afterwards.
        mesh->indices[1] = 99;
        asset.meshes.push_back(mesh);
        return tsn::Status();
    };
    Asset bad;
    test::CapturedLog log;
    const tsn::Status status = importAsset(broken, "x", bad);
    EXPECT_EQ(status.code(), 4);
    EXPECT_STREQ(status.message(), "Basic consistency checks failed.");
    // Finding the text at position 0 means the log starts with it; what follows is left open.
    EXPECT_EQ(log.text().find("ERROR: Mesh #0: "), 0u) << log.text();
}

TEST(FileFormatRegistry, ExportTriangulatesForTheCallAndRestoresEvenWhenTheWriterThrows) {
    LogLevelScope level(3);
    Asset asset;
    asset.meshes = {quadMesh(0), quadMesh(1)};
    const std::string warning = "WARNING: This file format exporter does not support non-triangular meshes. "
                                "Performing temporary triangulation for export.\n";
    struct Case {
        std::uint32_t type;
        bool triangulated;
        bool throws;
    };
    // The four cases share one asset, so a mesh not restored after one export would also upset the
    // next. Type 4 needs triangles, while types 3 and 11 take the polygons as they are.
    for (const Case c : {Case{4, true, false}, Case{4, true, true}, Case{3, false, false}, Case{11, false, false}}) {
        ScriptedFormat format(c.type);
        std::string basePath;
        // The checks sit inside the writer because the temporary triangulation can be seen only
        // during the call: the flag is 0 and the polygon ids are gone, or both are unchanged.
        format.writer = [&](Asset& written, const std::string&, const std::string& base, const std::string&) {
            basePath = base;
            for (const auto& mesh : written.meshes) {
                EXPECT_EQ(mesh->nonTriangular, c.triangulated ? 0 : 1);
                EXPECT_EQ(mesh->polygonIds.empty(), c.triangulated);
            }
            if (c.throws) throw std::runtime_error("writer failed");
            return tsn::Status();
        };
        test::CapturedLog log;
        if (c.throws) {
            EXPECT_THROW(exportAsset(format, asset, "", "out", ".ply", nullptr), std::runtime_error);
        } else {
            EXPECT_EQ(exportAsset(format, asset, "", "out", ".ply", nullptr).code(), 0);
            EXPECT_EQ(basePath, "out");
        }
        // The asset has two meshes but the warning is expected once, since the whole log is
        // compared.
        EXPECT_EQ(log.text(), c.triangulated ? warning : "") << c.type;
        // Runs after the throwing case as well, so flag and polygon ids have to come back on the
        // exception path too.
        for (const auto& mesh : asset.meshes) {
            EXPECT_EQ(mesh->nonTriangular, 1);
            EXPECT_EQ(mesh->polygonIds.vec(), (std::vector<std::uint32_t>{0, 0}));
        }
    }
}

TEST(FileFormatRegistry, ExportCentresTheWrittenAssetOnly) {
    BoolSettingScope centre(BoolSettingId::ExportCenterModel, true);
    Asset asset;
    auto mesh = quadMesh(0);
    mesh->nonTriangular = 0;
    asset.meshes = {mesh};
    Node node;
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    asset.root.scale = {1, 1, 1};
    ScriptedFormat format(11);
    BoundingBox written;
    // Measures the asset as the writer sees it, before exportAsset puts the root back.
    format.writer = [&](Asset& a, const std::string&, const std::string&, const std::string&) {
        a.boundingBox(written);
        return tsn::Status();
    };
    const test::ScratchDirectory scratch("registry_centre");
    // The "sub" folder does not exist yet; exportAsset has to make it before the writer runs.
    const std::filesystem::path dir = std::filesystem::path(scratch.path()) / "sub";
    test::CapturedLog quiet;
    ASSERT_EQ(exportAsset(format, asset, dir.string(), "x", ".tsncache", nullptr).code(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // The quad spans (0, 0, 0) to (2, 4, 6) with its centre at (1, 2, 3). Moving that centre to
    // the origin gives -1, -2, -3 to 1, 2, 3.
    EXPECT_EQ(written.min, (std::array<double, 3>{-1, -2, -3}));
    EXPECT_EQ(written.max, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(asset.root.transformMode, Instance::TrsForm);
    // A tolerance of 0 asks for an exact identity: a root moved there and back with a rounding
    // error left over would fail.
    EXPECT_TRUE(asset.root.getLocalTransform().isIdentity(0));

    // A directory that cannot be made: nothing is written, the root stays.
    const std::filesystem::path file = dir.parent_path() / "plain";
    // A regular file stands where a parent folder is needed, so creating "plain/sub" has to fail.
    std::ofstream(file.string()) << "x";
    bool called = false;
    format.writer = [&](Asset&, const std::string&, const std::string&, const std::string&) {
        called = true;
        return tsn::Status();
    };
    LogLevelScope level(0);
    const tsn::Status status = exportAsset(format, asset, (file / "sub").string(), "x", ".tsncache", nullptr);
    EXPECT_EQ(status.code(), 4);
    EXPECT_EQ(std::string(status.message()), "Unable to create directory '" + (file / "sub").string() + "'!");
    EXPECT_FALSE(called);
    EXPECT_EQ(asset.root.transformMode, Instance::TrsForm);
    std::filesystem::remove_all(dir.parent_path());
}

} // namespace
} // namespace tsnx

namespace tsnx {
namespace {

// Opens a FIFO for writing after a while, so that a reader that did open it
// for reading comes back instead of hanging the test; whether it had to.
class FifoUnblocker {
public:
    // Waits up to 50 times 100 ms, about five seconds, and stops early once done_ is set. hadTo_
    // therefore means that the time ran out before finish was called. O_NONBLOCK keeps the helper
    // from hanging itself: without a reader the open fails at once, and with one it succeeds and
    // lets that reader go on.
    explicit FifoUnblocker(std::string fifo) : fifo_(std::move(fifo)), thread_([this] {
        for (int i = 0; i < 50 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done_) return;
        hadTo_ = true;
        const int descriptor = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (descriptor >= 0) ::close(descriptor);
    }) {}
    // The thread has to be joined before its object is destroyed, or std::terminate would end the
    // whole test program, for example after a failed ASSERT.
    ~FifoUnblocker() { finish(); }
    // Can be called more than once: the test calls it for the result and the destructor calls it
    // again, when joinable is already false. The join takes at most about one 100 ms sleep, and
    // only after it is hadTo_ final.
    bool finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return hadTo_;
    }

private:
    std::string fifo_;
    // Atomic because the test thread and the helper thread both use them.
    std::atomic<bool> done_{false}, hadTo_{false};
    // Declared last so that it is initialised last: the thread starts at once and reads fifo_,
    // done_ and hadTo_, which must exist by then.
    std::thread thread_;
};

// A FIFO and a folder as input are refused before any reader opens
// them (opening a FIFO for reading would wait for a writer forever). A
// helper thread opens the FIFO for writing after a while, so that a reader
// that did open it comes back instead of hanging the test.
TEST(FileFormatRegistry, InputThatIsNotARegularFileIsRefused) {
    registerFileFormats();
    const tsnx::test::ScratchDirectory scratch("registry_fifo");
    const std::string folder = scratch.file("pipes");
    std::filesystem::remove_all(folder);
    // The folder is named like a model so that the lookup by extension succeeds and the refusal
    // comes from importAsset.
    std::filesystem::create_directories(folder + "/folder.obj");
    const std::string fifo = folder + "/pipe.obj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoUnblocker unblocker(fifo);
    for (const std::string& path : {fifo, folder + "/folder.obj"}) {
        IFileFormat* format = findFileFormatByExtension(path);
        ASSERT_NE(format, nullptr);
        Asset asset;
        const tsn::Status status = importAsset(*format, path, asset);
        EXPECT_EQ(status.code(), 4) << path;
        EXPECT_EQ(std::string(status.message()), "Cannot read \"" + path + "\": not a regular file.");
    }
    // The whole-file reader refuses a FIFO without waiting either.
    tsnio::utils::FileBuffer buffer;
    // Called on the reader directly, without importAsset and its check in front, so readFile has
    // to refuse the FIFO by itself.
    EXPECT_FALSE(buffer.readFile(fifo));
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(tsnio::utils::pathKind(fifo), tsnio::utils::PathKind::Other);
    EXPECT_EQ(tsnio::utils::pathKind(folder + "/nothing"), tsnio::utils::PathKind::Missing);
    EXPECT_FALSE(unblocker.finish()) << "a reader waited on the FIFO";
    std::filesystem::remove_all(folder);
}

// Files a model names (a glTF buffer or image, an OBJ texture) that are
// FIFOs are not opened: the import goes on or fails without waiting.
TEST(FileFormatRegistry, FilesNamedByAModelThatAreNotRegularAreNotOpened) {
    registerFileFormats();
    const tsnx::test::ScratchDirectory scratch("registry_named_fifo");
    const std::string folder = scratch.file("pipes");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string fifo = folder + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Writes a file and returns its path, so the table below can create its inputs while it is
    // being initialised.
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        return folder + "/" + name;
    };
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
    struct Case {
        const char* name;
        std::string path;
        bool imports;
        const char* logged;
    };
    // The part both glTF texts share: one scene with one empty node.
    const std::string scene = R"("scenes":[{"nodes":[0]}],"nodes":[{}],"scene":0,)";
    // Each model names the FIFO "pipe" in its own folder. A missing buffer makes the import fail,
    // while a missing image or texture only leaves a line in the log. In the OBJ entry the comma
    // operator writes the material file first, drops its path and keeps that of the OBJ file.
    const Case cases[] = {
        {"glTF buffer", write("buffer.gltf", "{" + scene + R"("asset":{"version":"2.0"},"buffers":[{"uri":"pipe","byteLength":36}]})"),
         false, "is not a regular file"},
        {"glTF image", write("image.gltf", "{" + scene + R"("asset":{"version":"2.0"},"images":[{"uri":"pipe"}],)"
                                            R"("textures":[{"source":0}],"materials":[{"pbrMetallicRoughness":)"
                                            R"({"baseColorTexture":{"index":0}}}]})"),
         true, "is not a regular file"},
        {"OBJ texture", (write("pipe.mtl", "newmtl m\nmap_Kd pipe\n"),
                         write("textured.obj", "mtllib pipe.mtl\n" + triangle + "usemtl m\nf 1/1 2/2 3/3\n")),
         true, "WARNING: Cannot read image file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new helper for each case gives each import its own five seconds and ties a wait to the
        // case that caused it.
        FifoUnblocker unblocker(fifo);
        IFileFormat* format = findFileFormatByExtension(c.path);
        ASSERT_NE(format, nullptr);
        Asset asset;
        test::CapturedLog log;
        const tsn::Status status = importAsset(*format, c.path, asset);
        EXPECT_EQ(status.code() == 0, c.imports) << status.message() << log.text();
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        EXPECT_FALSE(unblocker.finish()) << "a reader waited on the FIFO";
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tsnx
