#pragma once
// The rig scene of the FBX import tests: a two-bone arm under a null node
// with a rotation pivot, a mesh skinned by three clusters of which the
// second is additive, a Z-up file in metres, and one stack keyed over frames
// 10 to 40 at 30 frames per second.
#include "testsupport/FbxTestWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::test {
namespace rigparts {

constexpr std::int64_t kTicksPerFrame30 = 46186158000ll / 30;

inline std::vector<double> translationMatrix(double x, double y, double z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

inline void cluster(FbxSceneOut& s, std::int64_t id, const std::vector<std::int64_t>& indices,
                    const std::vector<double>& weights, double linkZ, const char* mode = nullptr) {
    FbxOutRecord& c = s.object("Deformer", id, "cluster" + std::to_string(id), "SubDeformer", "Cluster");
    if (mode) c.add("Mode", {FbxOut::S(mode)});
    c.add("Indexes", {FbxOut::Ai(indices)});
    c.add("Weights", {FbxOut::Ad(weights)});
    c.add("Transform", {FbxOut::Ad(translationMatrix(0, 0, 0))});
    c.add("TransformLink", {FbxOut::Ad(translationMatrix(0, 0, linkZ))});
}

} // namespace rigparts

// With emptyLayer, the stack has a second layer that animates nothing, which
// the scene check reports.
inline FbxSceneOut rigScene(bool emptyLayer = false) {
    using namespace rigparts;
    FbxSceneOut s;
    s.setAxes(2, 1, 1, -1, 0, 1); // Z up, front -Y, right-handed
    s.setUnit(100);               // metres
    s.setTimeMode(6);             // 30 frames per second
    FbxOutRecord& rig = s.model(10, "rig", "Null");
    FbxSceneOut::p3(rig, "Lcl Rotation", "Lcl Rotation", 0, 0, 90);
    FbxSceneOut::p3(rig, "RotationPivot", "Vector3D", 0.5, 0, 0);
    FbxOutRecord& upper = s.model(11, "upper", "LimbNode");
    FbxSceneOut::p3(upper, "Lcl Translation", "Lcl Translation", 0, 0, 0);
    FbxOutRecord& lower = s.model(12, "lower", "LimbNode");
    FbxSceneOut::p3(lower, "Lcl Translation", "Lcl Translation", 0, 0, 1);
    s.model(20, "arm");
    s.mesh(21, "armMesh", {0, 0, 0, 0.2, 0, 1, 0, 0, 2, 0.2, 0, 2}, {0, 1, -3, 1, 3, -3});
    s.object("Deformer", 30, "armSkin", "Deformer", "Skin");
    cluster(s, 31, {0, 1, 2}, {1, 0.6, 0.5}, 0);
    cluster(s, 32, {2}, {0.9}, 1, "Additive");
    cluster(s, 33, {1, 2, 3}, {0.4, 0.3, 1}, 1);
    s.oo(10, 0);
    s.oo(11, 10);
    s.oo(12, 11);
    s.oo(20, 0);
    s.oo(21, 20);
    s.oo(30, 21);
    for (int c : {31, 32, 33}) s.oo(c, 30);
    s.oo(11, 31);
    s.oo(12, 32);
    s.oo(12, 33);
    // The lower bone turns about its X axis from 0 to 90 degrees.
    s.object("AnimationStack", 50, "Bend", "AnimStack", "");
    s.object("AnimationLayer", 51, "Base", "AnimLayer", "");
    FbxOutRecord& node = s.object("AnimationCurveNode", 52, "R", "AnimCurveNode", "");
    FbxSceneOut::p1(node, "d|X", "Number", 0);
    FbxSceneOut::p1(node, "d|Y", "Number", 0);
    FbxSceneOut::p1(node, "d|Z", "Number", 0);
    FbxOutRecord& curve = s.object("AnimationCurve", 53, "", "AnimCurve", "");
    curve.add("Default", {FbxOut::D(0)});
    curve.add("KeyTime", {FbxOut::Al({10 * kTicksPerFrame30, 40 * kTicksPerFrame30})});
    curve.add("KeyValueFloat", {FbxOut::Af({0, 90})});
    curve.add("KeyAttrFlags", {FbxOut::Ai({4})});
    curve.add("KeyAttrDataFloat", {FbxOut::Af({0, 0, 0, 0})});
    curve.add("KeyAttrRefCount", {FbxOut::Ai({2})});
    s.oo(51, 50);
    s.oo(52, 51);
    s.op(52, 12, "Lcl Rotation");
    s.op(53, 52, "d|X");
    if (emptyLayer) {
        s.object("AnimationLayer", 54, "Unused", "AnimLayer", "");
        s.oo(54, 50);
    }
    return s;
}

} // namespace tsnx::test
