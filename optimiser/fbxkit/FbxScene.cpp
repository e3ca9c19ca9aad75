/*
 * Holds the scene's unit and axis conversions, its object lookups and the choice of the current
 * animation stack. Conversions leave nodes and geometry alone: they multiply into the root node's
 * rootConversion and then update the settings, so a repeated call changes nothing more. Objects
 * belong to the manager, and a scene finds its own by their scene pointer.
 */
#include "fbxkit/FbxScene.h"
#include "fbxkit/FbxManager.h"

#include <algorithm>

namespace fbxkit {

const FbxSystemUnit FbxSystemUnit::cm(1.0);
const FbxSystemUnit FbxSystemUnit::m(100.0);
const FbxSystemUnit::ConversionOptions FbxSystemUnit::DefaultConversionOptions{};

void FbxSystemUnit::ConvertScene(FbxScene* scene, const ConversionOptions&) const {
    if (!scene || !scene->root) return;
    // From centimetres (1) to metres (100) the factor is 1 / 100 = 0.01.
    const double factor = scene->settings.unit.GetScaleFactor() / scale_;
    Eigen::Matrix4d& m = scene->root->rootConversion;
    // The top three rows include the translation, so offsets scale along with the axes; the bottom
    // row must stay 0 0 0 1.
    m.block<3, 4>(0, 0) *= factor;
    scene->settings.unit = *this;
}

bool FbxAxisSystem::valid() const {
    const bool inRange = upAxis >= 0 && upAxis < 3 && frontAxis >= 0 && frontAxis < 3 && coordAxis >= 0 &&
                         coordAxis < 3;
    // Three different axes make toDefault a signed permutation, whose transpose is its inverse;
    // ConvertScene depends on that.
    return inRange && upAxis != frontAxis && upAxis != coordAxis && frontAxis != coordAxis;
}

Eigen::Matrix3d FbxAxisSystem::toDefault() const {
    Eigen::Matrix3d c = Eigen::Matrix3d::Zero();
    // Each column is a file axis and each row a default axis. With upAxis 2 and upSign 1, c(1, 2)
    // is 1, so the point (0, 0, 5) becomes (0, 5, 0).
    c(1, upAxis) = upSign;
    c(2, frontAxis) = frontSign;
    c(0, coordAxis) = coordSign;
    return c;
}

void FbxAxisSystem::ConvertScene(FbxScene* scene) const {
    if (!scene || !scene->root || !valid()) return;
    // File coordinates to the default system, then into this one (the
    // default system's matrices are permutations with signs: inverse =
    // transpose).
    const Eigen::Matrix3d change = toDefault().transpose() * scene->settings.axes.toDefault();
    Eigen::Matrix4d c = Eigen::Matrix4d::Identity();
    c.block<3, 3>(0, 0) = change;
    // Multiplied from the left, so the change applies after the conversions already folded in.
    scene->root->rootConversion = c * scene->root->rootConversion;
    scene->settings.axes = *this;
}

FbxScene* FbxScene::Create(FbxManager* manager, const char* sceneName) {
    if (!manager) return nullptr;
    FbxScene* scene = manager->make<FbxScene>();
    scene->manager = manager;
    scene->name = sceneName ? sceneName : "";
    // The scene counts as a member of itself, which is why the source lookups below leave it out.
    scene->scene = scene;
    return scene;
}

int FbxScene::GetSrcObjectCount(const FbxCriteria& criteria) const {
    int n = 0;
    for (const auto& o : manager->objects) n += o->scene == this && o.get() != this && criteria.accepts(o.get()) ? 1 : 0;
    return n;
}

FbxObject* FbxScene::GetSrcObject(const FbxCriteria& criteria, int index) const {
    if (index < 0) return nullptr;
    for (const auto& o : manager->objects)
        if (o->scene == this && o.get() != this && criteria.accepts(o.get()) && index-- == 0) return o.get();
    return nullptr;
}

std::vector<FbxAnimLayer*> FbxScene::layersOf(FbxAnimStack* stack) const {
    std::vector<FbxAnimLayer*> layers;
    if (!stack) return layers;
    for (FbxObject* o : stack->sources)
        if (auto* layer = dynamic_cast<FbxAnimLayer*>(o)) layers.push_back(layer);
    return layers;
}

void FbxScene::SetCurrentAnimationStack(FbxAnimStack* stack) {
    // A null stack clears both the current stack and its layers.
    currentStack = stack;
    currentLayers = layersOf(stack);
    if (currentLayers.size() < 2) return;
    static const char* const kProperties[] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
    for (FbxNode* node : nodes) {
        for (const char* name : kProperties) {
            const FbxProperty p = node->FindProperty(name);
            if (!p.IsValid()) continue;
            // Walk the property's few curve nodes rather than every layer.
            std::vector<FbxAnimLayer*> animating;
            for (FbxObject* source : p.handle().data()->sources) {
                auto* c = dynamic_cast<FbxAnimCurveNode*>(source);
                // Counts a curve node only if it is animated and is the one GetCurveNode returns
                // for its layer, so a second node on the same layer does not look like blending.
                if (!c || !c->layer || p.GetCurveNode(c->layer) != c || !c->IsAnimated()) continue;
                if (std::find(currentLayers.begin(), currentLayers.end(), c->layer) != currentLayers.end() &&
                    std::find(animating.begin(), animating.end(), c->layer) == animating.end())
                    animating.push_back(c->layer);
            }
            // One warning is enough per call, so the search ends at the first property that two
            // layers animate.
            if (animating.size() > 1) {
                warnings.push_back("FBX: animation layer blending is not supported; stack '" + stack->name +
                                   "' uses its first layer for " + node->name + "." + name + ".");
                return;
            }
        }
    }
}

std::vector<std::string> FbxScene::takeWarnings() {
    std::vector<std::string> out;
    out.swap(warnings);
    return out;
}

} // namespace fbxkit
