// Cross-checks against independent readers from npm, when they are
// installed: fbx-parser reads the test writer's records (binary 7.4, 7.5,
// 7.7 with zlib arrays, ASCII) as written, and three.js's FBXLoader computes
// the same local matrix with pivots, offsets and rotation order, the same
// world matrices, and the same animated transform of the rig's bone.
#include "fbx/tests/FbxRigScene.h"
#include "fbx/tests/FbxTestScenes.h"
#include "fbxkit/FbxManager.h"
#include "testsupport/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tsnx::test {
namespace {

// The project's npm tools, or another folder named by TSN_FBX_ORACLE_MODULES.
const std::string kModules = std::getenv("TSN_FBX_ORACLE_MODULES") ? std::getenv("TSN_FBX_ORACLE_MODULES")
                                                                    : TSN_NODE_MODULES_DIR;
const std::string kOracles = TSN_FBX_ORACLE_DIR;

// Looks only for the package's folder under kModules. A package that is absent makes its tests
// skip, while one that is present but does not load makes them fail.
bool installed(const char* package) { return std::filesystem::exists(std::filesystem::path(kModules) / package); }

// Writes one triangle in four forms and has the script print the version, the vertices and the
// polygon indices, which are compared as text.
TEST(FbxOracle, TestWriterRecordsReadTheSameInFbxParser) {
    if (!installed("fbx-parser")) GTEST_SKIP() << "npm fbx-parser is not installed";
    ScratchDirectory folder("fbx_oracle");
    FbxSceneOut s;
    s.model(1, "n");
    s.mesh(2, "m", {0, 0.5, -1.25, 3, 4, 5, 6, 7, 8}, {0, 1, -3});
    s.oo(1, 0);
    s.oo(2, 1);
    struct Form {
        FbxForm form;
        std::uint32_t version;
        bool compress;
    };
    for (const Form& f : {Form{FbxForm::Binary, 7400, false}, Form{FbxForm::Binary, 7500, true},
                          Form{FbxForm::Binary, 7700, true}, Form{FbxForm::Ascii, 7400, false}}) {
        // The file name holds only the version, so the ASCII form uses the same name as binary
        // 7400. That is fine because each file is read before the next one is written.
        const std::string path = folder.write("f" + std::to_string(f.version) + ".fbx",
                                              s.write(FbxWriteOptions{f.form, f.version, f.compress}));
        // Error output is merged into the result, so if the script fails its message appears in
        // the comparison.
        const std::string out =
            commandOutput("node " + kOracles + "/fbx_records.js '" + kModules + "' '" + path + "' 2>&1");
        // The indices are expected as stored, with the closing -3 still in its complemented form.
        EXPECT_EQ(out, std::to_string(f.version) + " 0,0.5,-1.25,3,4,5,6,7,8 0,1,-3\n") << f.version;
    }
}

// The written record tree as fbx_tree.js prints it.
std::string shortest(double v) {
    // Minus zero compares equal to 0 and is replaced by plain zero. std::to_chars would print it
    // as "-0", whereas JavaScript turns it into "0".
    if (v == 0) v = 0; // no negative zero
    char text[32];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // and 32 characters are enough for them. It writes no terminating zero, so the string is built
    // from the end pointer.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// Prints a record as one line, indented by one space per level, with its name and values, and then
// its children one level deeper in their stored order. The result is compared character by
// character with the script's output, so spacing, quotes and brackets must stay the same on both
// sides.
void printRecord(const FbxOutRecord& r, int depth, std::ostringstream& out) {
    out << std::string(std::size_t(depth), ' ') << r.name;
    for (const FbxOut& v : r.values) {
        out << ' ';
        switch (v.type) {
        case 'C': case 'I': case 'L': out << v.integer; break;
        // The value is narrowed to float first, as the file stores it, and then printed as a
        // double, which is the number type JavaScript has. 0.1 therefore prints as
        // 0.10000000149011612.
        case 'F': out << shortest(float(v.real)); break;
        case 'D': out << shortest(v.real); break;
        case 'S': out << '"' << v.text << '"'; break;
        case 'N': out << '"' << v.className << "::" << v.text << '"'; break;
        case 'f': case 'd': {
            out << '[';
            for (std::size_t i = 0; i < v.reals.size(); ++i)
                out << (i ? "," : "") << shortest(v.type == 'f' ? double(float(v.reals[i])) : v.reals[i]);
            out << ']';
            break;
        }
        // Any remaining type letter is printed as an array of integers, so a new scalar type would
        // need a case of its own above.
        default: {
            out << '[';
            for (std::size_t i = 0; i < v.integers.size(); ++i) out << (i ? "," : "") << v.integers[i];
            out << ']';
        }
        }
    }
    out << '\n';
    for (const FbxOutRecord& child : r.children) printRecord(child, depth + 1, out);
}

// The rig scene's whole record tree, in every form the test writer makes,
// reads back in fbx-parser as it was written.
TEST(FbxOracle, RigRecordTreesReadTheSameInFbxParser) {
    if (!installed("fbx-parser")) GTEST_SKIP() << "npm fbx-parser is not installed";
    ScratchDirectory folder("fbx_oracle_tree");
    const FbxSceneOut rig = rigScene();
    std::ostringstream written;
    // The expected text is made once from the records in memory, since the form and the
    // compression must not change what is read back. The version number is the one part adjusted
    // for each form.
    for (const FbxOutRecord& r : rig.top) printRecord(r, 0, written);
    for (const FbxWriteOptions& options : {FbxWriteOptions{FbxForm::Binary, 7400, false},
                                           FbxWriteOptions{FbxForm::Binary, 7700, true},
                                           FbxWriteOptions{FbxForm::Ascii, 7400, false}}) {
        SCOPED_TRACE(std::to_string(options.version) + (options.form == FbxForm::Ascii ? " ascii" : " binary"));
        const std::string path = folder.write("rig.fbx", rig.write(options));
        // The writer states the version it writes in the header's FBXVersion.
        std::string expected = written.str();
        const std::string version = " FBXVersion 7400\n";
        const std::size_t at = expected.find(version);
        // Replacing at npos would throw, so the test stops here if the header line is not found.
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, version.size(), " FBXVersion " + std::to_string(options.version) + "\n");
        EXPECT_EQ(commandOutput("node " + kOracles + "/fbx_tree.js '" + kModules + "' '" + path + "' 2>&1"), expected);
    }
}

// Compares the local matrix of one node that uses all the pivot and offset properties at once.
// Each of them is nonzero, so a term that is left out or applied in the wrong place changes the
// result.
TEST(FbxOracle, LocalMatrixWithPivotsMatchesThreeJs) {
    if (!installed("three")) GTEST_SKIP() << "npm three is not installed";
    FbxSceneOut s;
    FbxOutRecord& m = s.model(1, "n", "Null");
    FbxSceneOut::p3(m, "Lcl Translation", "Lcl Translation", 1, 2, 3);
    // Three different nonzero angles make the rotation order matter.
    FbxSceneOut::p3(m, "Lcl Rotation", "Lcl Rotation", 30, 20, 90);
    FbxSceneOut::p3(m, "Lcl Scaling", "Lcl Scaling", 2, 3, 4);
    FbxSceneOut::pi(m, "RotationOrder", "enum", 5);
    FbxSceneOut::p3(m, "RotationOffset", "Vector3D", 0.5, 0, 0);
    FbxSceneOut::p3(m, "RotationPivot", "Vector3D", 0, 1, 0);
    FbxSceneOut::p3(m, "PreRotation", "Vector3D", 0, 45, 0);
    FbxSceneOut::p3(m, "PostRotation", "Vector3D", 10, 0, 0);
    FbxSceneOut::p3(m, "ScalingOffset", "Vector3D", 0, 0, 0.25);
    FbxSceneOut::p3(m, "ScalingPivot", "Vector3D", 1, 1, 1);
    s.oo(1, 0);
    const std::string bytes = s.write({});
    ScratchDirectory folder("fbx_three");
    const std::string path = folder.write("pivots.fbx", bytes);
    std::istringstream three(
        commandOutput("node " + kOracles + "/three_matrix.mjs '" + kModules + "' '" + path + "' n 2>&1"));
    std::vector<double> expected;
    // Splits the script's single line at its commas. std::stod throws on text that is not a
    // number, so an error message from the script also fails the test.
    for (std::string item; std::getline(three, item, ',');) expected.push_back(std::stod(item));
    ASSERT_EQ(expected.size(), 16u) << three.str();

    // This test reads the scene through fbxkit directly instead of importFBX. The matrix therefore
    // stays in the file's own units, and no factor is needed in the comparison.
    fbxkit::FbxManager* manager = fbxkit::FbxManager::Create();
    fbxkit::FbxScene* scene = fbxkit::FbxScene::Create(manager, "scene");
    std::string error;
    ASSERT_TRUE(fbxkit::importFbxBytes(manager, scene, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size(), error))
        << error;
    // The matrix is copied out by value before the manager is destroyed; scene must not be used
    // after that.
    const Eigen::Matrix4d ours = scene->GetNode(1)->EvaluateLocalTransform().m;
    manager->Destroy();
    // Eigen stores matrices by column, and the script's list has the same order: entry i is row i
    // % 4 of column i / 4, so 12 to 14 are the translation.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours.data()[i], expected[std::size_t(i)], 1e-9) << i;
}

// Nodes with offsets, pivots, pre- and post-rotation, rotation orders and the
// three inherit types under a scaled, rotated parent: every world matrix of
// the import equals three.js's, the file's centimetres aside.
TEST(FbxOracle, WorldMatricesOfPivotsAndInheritTypesMatchThreeJs) {
    if (!installed("three")) GTEST_SKIP() << "npm three is not installed";
    FbxSceneOut s;
    // Each node shows a triangle, so that none is dropped as an empty null.
    auto triangle = [&s](std::int64_t node) {
        // Nodes 1 to 4 get the meshes 11 to 14, so node ids must stay below 11 to keep the two
        // ranges apart.
        s.mesh(node + 10, "tri" + std::to_string(node), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3});
        s.oo(node + 10, node);
    };
    FbxOutRecord& top = s.model(1, "top");
    FbxSceneOut::p3(top, "Lcl Translation", "Lcl Translation", 5, -2, 1);
    FbxSceneOut::p3(top, "Lcl Rotation", "Lcl Rotation", 0, 30, 0);
    FbxSceneOut::p3(top, "Lcl Scaling", "Lcl Scaling", 2, 2, 2);
    FbxSceneOut::p3(top, "RotationPivot", "Vector3D", 1, 0, 0);
    FbxSceneOut::p3(top, "ScalingPivot", "Vector3D", 0, 1, 0);
    s.oo(1, 0);
    triangle(1);
    const char* names[] = {"rrss", "rsrs", "rrs"};
    for (int k = 0; k < 3; ++k) {
        FbxOutRecord& m = s.model(2 + k, names[k]);
        // Translation and rotation depend on k, so the three siblings have different matrices and
        // a mix-up between them would be noticed.
        FbxSceneOut::p3(m, "Lcl Translation", "Lcl Translation", 1, 2 + k, 3);
        FbxSceneOut::p3(m, "Lcl Rotation", "Lcl Rotation", 10 + 20 * k, 45, -30);
        if (k == 2) FbxSceneOut::p3(m, "Lcl Scaling", "Lcl Scaling", 2, 2, 2);
        else FbxSceneOut::p3(m, "Lcl Scaling", "Lcl Scaling", 1.5, 0.5, 2);
        // k = 0, 1, 2 gives the rotation orders 0, 2, 4 together with the inherit types 0, 1, 2.
        FbxSceneOut::pi(m, "RotationOrder", "enum", 2 * k);
        FbxSceneOut::pi(m, "InheritType", "enum", k);
        FbxSceneOut::p3(m, "RotationOffset", "Vector3D", 0.25, 0, 0);
        FbxSceneOut::p3(m, "RotationPivot", "Vector3D", 0, 0.5, 0);
        FbxSceneOut::p3(m, "PreRotation", "Vector3D", 0, 0, 15);
        FbxSceneOut::p3(m, "PostRotation", "Vector3D", 5, 0, 0);
        FbxSceneOut::p3(m, "ScalingOffset", "Vector3D", 0, 0, 0.5);
        FbxSceneOut::p3(m, "ScalingPivot", "Vector3D", 0.5, 0.5, 0);
        s.oo(2 + k, 1);
        triangle(2 + k);
    }
    ScratchDirectory folder("fbx_three_world");
    const std::string path = folder.write("pivots.fbx", s.write({}));
    // One run of the script prints one line per node, in the order of the names given here. The
    // loop below takes the lines one after another, so its list must keep the same order.
    std::istringstream three(commandOutput("node " + kOracles + "/three_world.mjs '" + kModules + "' '" + path +
                                           "' top rrss rsrs rrs 2>&1"));
    Asset asset;
    CapturedLog log;
    ASSERT_TRUE(importFBX(path, asset)) << log.text();
    for (const char* name : {"top", "rrss", "rsrs", "rrs"}) {
        SCOPED_TRACE(name);
        std::string line;
        ASSERT_TRUE(std::getline(three, line));
        std::vector<double> expected;
        std::istringstream items(line);
        for (std::string item; std::getline(items, item, ',');) expected.push_back(std::stod(item));
        ASSERT_EQ(expected.size(), 16u) << line;
        const Node* node = findByName(asset.root, name);
        ASSERT_NE(node, nullptr);
        Eigen::Matrix4d world;
        // Starts from the identity at the root, so that the root's own transform is part of the
        // world matrix.
        ASSERT_TRUE(findWorld(asset.root, node->id, Eigen::Matrix4d::Identity(), world));
        // The import is in metres; the file and three.js in centimetres.
        world.topRows<3>() *= 100;
        // The map views the list as a matrix by column without copying it, so expected must stay
        // alive and unchanged while theirs is in use.
        const Eigen::Map<const Eigen::Matrix4d> theirs(expected.data());
        // The limit is relative: the allowed difference grows with the size of the matrix, because
        // translations in centimetres can be far larger than the rotation entries.
        EXPECT_LE((world - theirs).norm(), 1e-6 * theirs.norm()) << world << "\n\n" << theirs;
    }
}


// The rig's lower bone under its one animation, sampled at the 30 frame times
// 0, 1/30, ..., 29/30 s after the redundant keys are dropped as every import
// drops them, equals three.js's clip at the same frames of the file's clock
// (the stack starts at frame 10), within the key reduction's tolerances.
TEST(FbxOracle, RigAnimationSamplesMatchThreeJs) {
    if (!installed("three")) GTEST_SKIP() << "npm three is not installed";
    ScratchDirectory folder("fbx_three_animation");
    const std::string path = folder.write("rig.fbx", rigScene().write({}));
    constexpr int kFrames = 30;
    std::string times;
    // The script gets times on the file's clock: k = 0 is 10 / 30 = 0.333333 s and k = 29 is 39 /
    // 30 = 1.3 s. The imported animation starts at 0 instead, so the same frame is sampled there
    // at k / 30.
    for (int k = 0; k < kFrames; ++k) times += " " + std::to_string((10.0 + k) / 30);
    // Error output is discarded here, as each line of the result is read as the values of one
    // frame and a stray message would shift them all.
    std::istringstream three(commandOutput("node " + kOracles + "/three_animation.mjs '" + kModules + "' '" + path +
                                           "' lower" + times + " 2>/dev/null"));
    Asset asset;
    CapturedLog log;
    ASSERT_TRUE(importFBX(path, asset)) << log.text();
    ASSERT_EQ(asset.animations.size(), 1u);
    Animation& animation = asset.animations[0];
    animation.removeRedundantKeyframes();
    const Node* lower = findByName(asset.root, "lower");
    ASSERT_NE(lower, nullptr);
    // Pointers into the animation's samplers, in the order of paths; an entry stays null if the
    // bone has no channel for that path. They are taken after the redundant keys are removed, so
    // they refer to the reduced samplers.
    const Animation::Sampler* samplers[3] = {nullptr, nullptr, nullptr};
    const char* paths[3] = {"translation", "rotation", "scale"};
    for (const Animation::Channel& c : animation.channels)
        for (int p = 0; p < 3; ++p)
            if (c.target.node == lower->id && c.target.path == paths[p])
                samplers[p] = &animation.samplers[std::size_t(c.sampler)];
    // The rotation sampler is used below without a fallback, unlike translation and scale, so it
    // has to exist.
    ASSERT_NE(samplers[1], nullptr) << "the bone's rotation is not animated";
    const Animation::KeyframeTolerances& tolerance = Animation::kImportTolerances;
    for (int k = 0; k < kFrames; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << 10 + k);
        std::string line;
        ASSERT_TRUE(std::getline(three, line)) << three.str();
        std::vector<double> expected;
        std::istringstream items(line);
        for (std::string item; std::getline(items, item, ',');) expected.push_back(std::stod(item));
        // Three numbers for the translation, four for the quaternion and three for the scale.
        ASSERT_EQ(expected.size(), 10u) << line;
        const double time = double(k) / 30;
        // Channels that are not animated keep the node's own transform.
        const Eigen::Matrix4d rest = lower->getLocalTransform();
        // The fallback is the last column of the rest matrix. Naming Vector3d gives the
        // conditional a plain vector there in place of an Eigen block expression.
        const Eigen::Vector3d t = samplers[0] ? samplers[0]->sampleLinear(time) : Eigen::Vector3d(rest.block<3, 1>(0, 3));
        // Without a scale channel, the scale is taken from the column lengths of the rest matrix.
        const Eigen::Vector3d s = samplers[2] ? samplers[2]->sampleLinear(time)
                                              : Eigen::Vector3d(rest.block<3, 3>(0, 0).colwise().norm().transpose());
        const Eigen::Vector4d q = samplers[1]->sampleSlerp(time).normalized().coeffs();
        // The key reduction may move a sample by up to its own tolerance; the small extra term
        // leaves room for rounding.
        EXPECT_NEAR((t - Eigen::Vector3d(expected[0], expected[1], expected[2])).norm(), 0, tolerance.translation + 1e-8)
            << t.transpose() << " / " << line;
        // x, y, z, w; q and -q are the same rotation.
        const Eigen::Vector4d e(expected[3], expected[4], expected[5], expected[6]);
        // The smaller of the two distances counts. For q = -e the difference has length 2 but the
        // sum has length 0, and the rotations are equal.
        EXPECT_NEAR(std::min((q - e).norm(), (q + e).norm()), 0, tolerance.rotation + 1e-7)
            << q.transpose() << " / " << line;
        EXPECT_NEAR((s - Eigen::Vector3d(expected[7], expected[8], expected[9])).norm(), 0, tolerance.scale + 1e-8)
            << s.transpose() << " / " << line;
    }
}

} // namespace
} // namespace tsnx::test
