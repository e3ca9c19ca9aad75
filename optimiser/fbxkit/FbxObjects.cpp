/*
 * Looks up parts of scene objects (UV elements, deformers, attributes, implementations) and
 * computes node transforms and curve values at a given time. Evaluating a node reads its stored
 * properties first, then lets the first animated layer in the scene's currentLayers override them
 * channel by channel, down to the key interpolation in FbxAnimCurve::Evaluate. The pivot part of a
 * node's transform is built on the first evaluation and kept in staticTransform, so the properties
 * it reads must be set before then.
 */
#include "fbxkit/FbxObjects.h"
#include "fbxkit/FbxScene.h"

namespace fbxkit {

// A null name picks the first element; otherwise the match is exact and the first of duplicate
// names wins. The pointer refers into uvElements, so changing that vector can invalidate it.
const FbxLayerElementUV* FbxGeometryBase::GetElementUV(const char* setName) const {
    if (!setName) return uvElements.empty() ? nullptr : &uvElements.front();
    for (const FbxLayerElementUV& e : uvElements)
        if (e.name == setName) return &e;
    return nullptr;
}

void FbxGeometryBase::GetUVSetNames(FbxStringList& out) const {
    out.clear();
    for (const FbxLayerElementUV& e : uvElements) out.push_back(e.name);
}

int FbxGeometry::GetDeformerCount(FbxDeformer::EDeformerType type) const {
    int n = 0;
    for (FbxObject* o : sources)
        if (auto* d = dynamic_cast<FbxDeformer*>(o); d && d->GetDeformerType() == type) ++n;
    return n;
}

FbxDeformer* FbxGeometry::GetDeformer(int index, FbxDeformer::EDeformerType type) const {
    if (index < 0) return nullptr;
    // The index counts only deformers of the wanted type: with sources skin, blend shape, skin,
    // index 1 of eSkin is the third source. The decrement must stay last in the condition, so that
    // other objects don't use up the index.
    for (FbxObject* o : sources)
        if (auto* d = dynamic_cast<FbxDeformer*>(o); d && d->GetDeformerType() == type && index-- == 0) return d;
    return nullptr;
}


// A mesh without polygons also counts as a triangle mesh.
bool FbxMesh::IsTriangleMesh() const {
    for (int p = 0; p < GetPolygonCount(); ++p)
        if (GetPolygonSize(p) != 3) return false;
    return true;
}

FbxGeometry* FbxNode::GetGeometry() const { return dynamic_cast<FbxGeometry*>(attribute); }
FbxMesh* FbxNode::GetMesh() const { return dynamic_cast<FbxMesh*>(attribute); }

FbxProperty FbxNode::LclTranslation() { return FindProperty("Lcl Translation"); }
FbxProperty FbxNode::LclRotation() { return FindProperty("Lcl Rotation"); }
FbxProperty FbxNode::LclScaling() { return FindProperty("Lcl Scaling"); }

namespace {

FbxVector4 staticVector(FbxNode& node, const char* name, double fallback) {
    // The fallback stays wherever Get writes nothing; scalings pass 1, since 0 would collapse the
    // geometry.
    FbxDouble3 v(fallback, fallback, fallback);
    node.FindProperty(name).Get(v);
    return FbxVector4(v[0], v[1], v[2], 0);
}

// The value of an "Lcl" property at the time: from the first layer of the
// current stack that animates it, else as stored.
FbxVector4 animatedVector(FbxNode& node, const char* name, double fallback, FbxTime time) {
    FbxVector4 v = staticVector(node, name, fallback);
    // An infinite time, the default argument of the evaluators, asks for the stored value without
    // animation.
    if (time.isInfinite() || !node.scene) return v;
    const FbxProperty property = node.FindProperty(name);
    if (!property.IsValid()) return v;
    // Layers are not blended: the first one with a keyed curve decides, and later ones are not
    // looked at.
    for (FbxAnimLayer* layer : node.scene->currentLayers) {
        FbxAnimCurveNode* curveNode = property.GetCurveNode(layer);
        if (!curveNode || !curveNode->IsAnimated()) continue;
        // The result can be ignored because evaluateChannel leaves its output alone on failure, so
        // a channel with neither keys nor a default keeps the stored value.
        for (unsigned c = 0; c < 3; ++c) curveNode->evaluateChannel(c, time, v[int(c)]);
        return v;
    }
    return v;
}

Eigen::Matrix4d translation(const FbxVector4& v) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // The offset sits in the last column, so matrices act on column vectors and a product applies
    // its rightmost factor first.
    m.block<3, 1>(0, 3) = Eigen::Vector3d(v[0], v[1], v[2]);
    return m;
}

Eigen::Matrix4d rotation(const FbxVector4& degrees, int order) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<3, 3>(0, 0) = eulerToMatrix(degrees, order);
    return m;
}

Eigen::Matrix4d scaling(const FbxVector4& v) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m(0, 0) = v[0];
    m(1, 1) = v[1];
    m(2, 2) = v[2];
    return m;
}

Eigen::Matrix4d inverseTranslation(const FbxVector4& v) { return translation(FbxVector4(-v[0], -v[1], -v[2])); }

} // namespace

FbxAMatrix FbxNode::EvaluateLocalTransform(FbxTime time, EPivotSet, bool, bool) {
    if (isRoot) return FbxAMatrix(rootConversion);
    if (!staticTransform) {
        auto made = std::make_shared<StaticTransform>();
        double order = 0;
        FindProperty("RotationOrder").Get(order);
        // Anything outside 0 to 5 falls back to order 0, so a stored 7 gives 0.
        made->rotationOrder = order >= 0 && order <= 5 ? int(order) : 0;
        const FbxVector4 rotationOffset = staticVector(*this, "RotationOffset", 0);
        const FbxVector4 rotationPivot = staticVector(*this, "RotationPivot", 0);
        const FbxVector4 preRotation = staticVector(*this, "PreRotation", 0);
        const FbxVector4 postRotation = staticVector(*this, "PostRotation", 0);
        const FbxVector4 scalingOffset = staticVector(*this, "ScalingOffset", 0);
        const FbxVector4 scalingPivot = staticVector(*this, "ScalingPivot", 0);
        // Pre- and post-rotation are always XYZ; the node's own order applies to the Lcl rotation
        // alone.
        const Eigen::Matrix4d post = rotation(postRotation, eEulerXYZ);
        made->beforeRotation = translation(rotationOffset) * translation(rotationPivot) * rotation(preRotation, eEulerXYZ);
        // The transpose serves as the inverse because post holds a pure rotation with no
        // translation.
        made->afterRotation = Eigen::Matrix4d(post.transpose()) * inverseTranslation(rotationPivot) *
                              translation(scalingOffset) * translation(scalingPivot);
        made->afterScaling = inverseTranslation(scalingPivot);
        staticTransform = made;
    }
    const FbxVector4 t = animatedVector(*this, "Lcl Translation", 0, time);
    const FbxVector4 r = animatedVector(*this, "Lcl Rotation", 0, time);
    const FbxVector4 s = animatedVector(*this, "Lcl Scaling", 1, time);
    const StaticTransform& k = *staticTransform;
    // Read from the right: scale about the pivot, rotate, then translate. With a scaling pivot at
    // x = 10 and a scale of 2, a point at 11 moves to 1, 2 and then 12, while the pivot itself
    // stays put.
    const Eigen::Matrix4d l = translation(t) * k.beforeRotation * rotation(r, k.rotationOrder) * k.afterRotation *
                              scaling(s) * k.afterScaling;
    return FbxAMatrix(l);
}

FbxVector4 FbxNode::EvaluateLocalScaling(FbxTime time, EPivotSet, bool, bool) {
    if (isRoot) return FbxAMatrix(rootConversion).GetS();
    return animatedVector(*this, "Lcl Scaling", 1, time);
}

FbxVector4 FbxNode::GetGeometricTranslation(EPivotSet) const {
    // The cast is needed because FindProperty is not const.
    return staticVector(const_cast<FbxNode&>(*this), "GeometricTranslation", 0);
}
FbxVector4 FbxNode::GetGeometricRotation(EPivotSet) const {
    return staticVector(const_cast<FbxNode&>(*this), "GeometricRotation", 0);
}
FbxVector4 FbxNode::GetGeometricScaling(EPivotSet) const {
    return staticVector(const_cast<FbxNode&>(*this), "GeometricScaling", 1);
}

FbxProperty FbxSurfaceLambert::Diffuse() {
    FbxProperty p = FindProperty("DiffuseColor");
    return p.IsValid() ? p : FindProperty("Diffuse");
}

FbxImplementation* GetImplementation(FbxObject* material, const char* implementationName) {
    if (!material) return nullptr;
    const FbxProperty p = material->FindProperty(implementationName);
    if (p.IsValid())
        if (auto* found = p.GetSrcObject<FbxImplementation>(0)) return found;
    return nullptr;
}

int FbxAnimCurveNode::GetCurveCount(unsigned channel) const {
    return channel < 3 ? int(curves[channel].size()) : 0;
}

FbxAnimCurve* FbxAnimCurveNode::GetCurve(unsigned channel, unsigned index) const {
    return channel < 3 && index < curves[channel].size() ? curves[channel][index] : nullptr;
}

bool FbxAnimCurveNode::IsAnimated(bool) const {
    for (const auto& list : curves)
        for (const FbxAnimCurve* c : list)
            if (c->KeyGetCount() > 0) return true;
    return false;
}

bool FbxAnimCurveNode::evaluateChannel(unsigned channel, FbxTime time, double& out) const {
    if (channel >= 3) return false;
    // Only the channel's first curve is evaluated; one without keys gives way to the channel
    // default, not to the curve's defaultValue.
    if (!curves[channel].empty() && curves[channel].front()->KeyGetCount() > 0) {
        out = curves[channel].front()->Evaluate(time);
        return true;
    }
    if (hasDefault[channel]) {
        out = defaults[channel];
        return true;
    }
    return false;
}

namespace {

double seconds(std::int64_t ticks) { return double(ticks) / double(FbxTime::kTicksPerSecond); }

// The slope a key with an automatic tangent gets: Catmull-Rom from its
// neighbours (one-sided at the ends), 0 at a clamped extremum.
double autoSlope(const std::vector<FbxAnimCurve::Key>& keys, std::size_t k) {
    // At an end key one neighbour is the key itself, which makes the slope one-sided; a lone key
    // gets 0.
    const std::size_t prev = k > 0 ? k - 1 : k;
    const std::size_t next = k + 1 < keys.size() ? k + 1 : k;
    if (prev == next) return 0;
    const double dt = seconds(keys[next].time) - seconds(keys[prev].time);
    if (dt <= 0) return 0;
    const bool clamp = (keys[k].flags & (FbxAnimCurve::eTangentGenericClamp |
                                         FbxAnimCurve::eTangentGenericClampProgressive)) != 0;
    if (clamp && prev != k && next != k) {
        const double v = keys[k].value;
        // Ties count as extrema, so values 2, 2, 5 give the middle key slope 0 and the flat
        // stretch doesn't overshoot.
        if ((v >= keys[prev].value && v >= keys[next].value) || (v <= keys[prev].value && v <= keys[next].value))
            return 0;
    }
    // Value change per second: keys at 0, 1 and 3 s with values 0, 2 and 6 give the middle one 6 /
    // 3 = 2.
    return (keys[next].value - keys[prev].value) / dt;
}

bool automaticTangent(std::uint32_t flags) {
    return (flags & (FbxAnimCurve::eTangentUser | FbxAnimCurve::eTangentGenericBreak)) == 0;
}

} // namespace

double FbxAnimCurve::Evaluate(FbxTime time) const {
    if (keys.empty()) return defaultValue;
    const std::int64_t t = time.Get();
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    std::size_t lo = 0, hi = keys.size() - 1;
    // Keys must be in ascending time. The loop keeps keys[lo].time <= t < keys[hi].time, so a time
    // exactly on a key starts that key's segment: for times 0, 10, 20, 30 and t = 20 it ends with
    // lo = 2, hi = 3.
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (keys[mid].time <= t ? lo : hi) = mid;
    }
    const Key& a = keys[lo];
    const Key& b = keys[hi];
    const double span = seconds(b.time) - seconds(a.time);
    if (span <= 0) return a.value;
    const double u = (seconds(t) - seconds(a.time)) / span;
    // The left key's flags choose the interpolation of the whole segment.
    if (a.flags & eInterpolationConstant) return a.value;
    if (!(a.flags & eInterpolationCubic)) return a.value + (b.value - a.value) * u;
    const double m0 = automaticTangent(a.flags) ? autoSlope(keys, lo) : a.rightSlope;
    // The stored slope arriving at b is kept in a, but b's flags decide whether it is used.
    const double m1 = automaticTangent(b.flags) ? autoSlope(keys, hi) : a.nextLeftSlope;
    const double u2 = u * u, u3 = u2 * u;
    // Slopes are per second while u runs from 0 to 1, hence the factor span. With values 0 and 10,
    // span 2, m0 = 4, m1 = 0 and u = 0.5, this gives 0.125 * 2 * 4 + 0.5 * 10 = 6.
    return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * span * m0 + (-2 * u3 + 3 * u2) * b.value +
           (u3 - u2) * span * m1;
}

} // namespace fbxkit
