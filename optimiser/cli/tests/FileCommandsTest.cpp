/*
 * Executes the import and export commands in-process and checks the status codes, exact messages
 * and log text they give for bad paths, stdin input, empty meshes and polygon meshes. The commands
 * share the global assetStack, so tests that execute one hold a StackScope for their whole body. A
 * new CapturedLog is opened before a run whose log text is to be read by itself.
 */
#include "cli/FileCommands.h"

#include "asset/Asset.h"
#include "asset/tests/AssetTestSupport.h"
#include "mesh/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tsnx {
namespace {

// Clears the shared stack on entry and on exit, so no asset passes from one test to the next, even
// when a body is left early.
struct StackScope {
    StackScope() { assetStack.clear(); }
    ~StackScope() { assetStack.clear(); }
};

using test::LogLevelScope;

TEST(FileCommands, ImportFailuresLeaveTheStackUnchanged) {
    StackScope stack;
    LogLevelScope level(3);
    // Each row ends at a different check. "part.STEP" has an accepted extension despite its
    // capitals, so it gets as far as reading and fails there, unlike "model.xyz".
    const std::pair<const char*, const char*> cases[] = {
        {"", "Empty filename given for import."},
        {"model.xyz", "File format not supported for file with filename \"model.xyz\", unable to read file."},
        {"scene.x3d",
         "File format X3D - Extensible 3D not supported for import (filename \"scene.x3d\"), unable to read file."},
        {"-:model/gltf+json", "Reading from stdin not supported for mimetype \"model/gltf+json\""},
        {"part.STEP", "Could not read \"part.STEP\"."},
    };
    for (auto [path, message] : cases) {
        test::CapturedLog log;
        tsn::Metrics metrics;
        const tsn::Status status = LoadFileCommand(path).execute(metrics);
        EXPECT_NE(status.code(), 0) << path;
        EXPECT_STREQ(status.message(), message) << path;
        EXPECT_TRUE(assetStack.empty()) << path;
    }
    test::CapturedLog log;
    tsn::Metrics metrics;
    // The status is ignored because what stdin holds depends on how the tests are started; just
    // the log lines count.
    LoadFileCommand("-:model/gltf-binary").execute(metrics);
    EXPECT_EQ(log.text().find("Defaulting"), std::string::npos);
    EXPECT_NE(log.text().find("Loading glTF binary asset from stdin.\n"), std::string::npos);
    test::CapturedLog defaulted;
    LoadFileCommand("-:").execute(metrics);
    // Position 0 means the notice is the first thing logged.
    EXPECT_EQ(defaulted.text().find("Defaulting to \"model/gltf-binary\" stdin format.\n"), 0u) << defaulted.text();
}

TEST(FileCommands, ExportNeedsAnAssetWithTriangles) {
    StackScope stack;
    LogLevelScope level(3);
    tsn::Metrics metrics;
    tsn::Status status = SaveFileCommand("out.tsncache").execute(metrics);
    EXPECT_STREQ(status.message(), "Unable to save file: no mesh available to save!");

    auto asset = std::make_shared<Asset>();
    // A default mesh has no triangles, which takes the export past the "no mesh" check to the "no
    // geometry" one.
    asset->meshes.push_back(std::make_shared<Mesh>());
    assetStack.push_back(asset);
    test::CapturedLog log;
    status = SaveFileCommand("out.tsncache").execute(metrics);
    EXPECT_EQ(status.code(), 4);
    EXPECT_STREQ(status.message(),
                 "Asset has no geometry: its mesh holds no triangle, so nothing was written to \"out.tsncache\".");
    EXPECT_FALSE(std::filesystem::exists("out.tsncache"));

    *asset->meshes[0] = test::cube();
    test::CapturedLog refused;
    status = SaveFileCommand("out.fbx").execute(metrics);
    EXPECT_STREQ(status.message(),
                 "File format FBX not supported for export (filename \"out.fbx\"), unable to write file.");
    // Neither refused export removed the asset.
    EXPECT_EQ(assetStack.size(), 1u);
}

TEST(FileCommands, NonTriangularMeshesAreRefusedByDefault) {
    Asset asset;
    asset.meshes.push_back(std::make_shared<Mesh>(test::cube()));
    std::string reason;
    LoadFileCommand import("x.glb");
    EXPECT_TRUE(import.isCompatible(asset, reason));
    asset.meshes[0]->nonTriangular = 1;
    // The qualified name runs the base class's check itself, without virtual dispatch.
    EXPECT_FALSE(import.KELDCommand::isCompatible(asset, reason));
    EXPECT_EQ(reason, "Only supports triangle meshes.");
    // Both exports triangulate polygon meshes for the call.
    EXPECT_TRUE(SaveFileCommand("x.glb").isCompatible(asset, reason));
    EXPECT_TRUE(ExportWebCMD("out/web").isCompatible(asset, reason));
}

} // namespace
} // namespace tsnx
