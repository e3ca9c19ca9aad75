#pragma once
// The scene: its root node and every node in file order, the global
// settings (axes, unit, time mode), the document information, the animation
// stacks, and the axis and unit conversions that fold into the root node's
// transform.
#include "fbxkit/FbxObjects.h"
#include "fbxkit/FbxRecord.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fbxkit {

class FbxManager;
class FbxScene;

// Centimetres per unit ("UnitScaleFactor": 1 for cm, 100 for m).
class FbxSystemUnit {
public:
    struct ConversionOptions {};
    static const FbxSystemUnit cm;
    static const FbxSystemUnit m;
    static const ConversionOptions DefaultConversionOptions;

    explicit FbxSystemUnit(double centimetresPerUnit = 1.0) : scale_(centimetresPerUnit) {}
    double GetScaleFactor() const { return scale_; }
    // other's unit in this unit: m.GetConversionFactorFrom(cm) is 0.01.
    double GetConversionFactorFrom(const FbxSystemUnit& other) const { return other.scale_ / scale_; }
    // Folds the factor from the scene's unit into this unit into the root
    // node's transform as a uniform scale.
    void ConvertScene(FbxScene* scene, const ConversionOptions& options = DefaultConversionOptions) const;
    bool operator==(const FbxSystemUnit& other) const { return scale_ == other.scale_; }
    bool operator!=(const FbxSystemUnit& other) const { return !(*this == other); }

private:
    double scale_;
};

// An axis system: up, front and coordinate axes (0 x, 1 y, 2 z) with their
// signs. The default is Y up, +Z front, +X right: right-handed.
class FbxAxisSystem {
public:
    FbxAxisSystem() = default;
    FbxAxisSystem(int up, int upSign, int front, int frontSign, int coord, int coordSign)
        : upAxis(up), upSign(upSign), frontAxis(front), frontSign(frontSign), coordAxis(coord), coordSign(coordSign) {}
    // Puts the change of basis from the scene's axes into this system into
    // the root node's transform.
    void ConvertScene(FbxScene* scene) const;
    // The matrix (column vectors) taking coordinates of this system into the
    // default system.
    Eigen::Matrix3d toDefault() const;
    bool valid() const;

    int upAxis = 1, upSign = 1, frontAxis = 2, frontSign = 1, coordAxis = 0, coordSign = 1;
};

class FbxGlobalSettings {
public:
    const FbxSystemUnit& GetSystemUnit() const { return unit; }
    const FbxAxisSystem& GetAxisSystem() const { return axes; }
    FbxSystemUnit unit;
    FbxAxisSystem axes;
    double frameRate = 30.0;
};

class FbxScene : public FbxObject {
public:
    static FbxScene* Create(FbxManager* manager, const char* sceneName);

    FbxNode* GetRootNode() const { return root; }
    int GetNodeCount() const { return int(nodes.size()); }
    FbxNode* GetNode(int i) const { return i >= 0 && i < GetNodeCount() ? nodes[std::size_t(i)] : nullptr; }
    FbxGlobalSettings& GetGlobalSettings() { return settings; }
    FbxDocumentInfo* GetDocumentInfo() const { return documentInfo; }
    // The animation stacks are the scene's sources: GetSrcObjectCount with
    // FbxCriteria::ObjectType<FbxAnimStack>().
    int GetSrcObjectCount(const FbxCriteria& criteria) const;
    FbxObject* GetSrcObject(const FbxCriteria& criteria, int index) const;
    // Makes the stack current for evaluation; notes a warning when more than
    // one of its layers animates the same property.
    void SetCurrentAnimationStack(FbxAnimStack* stack);
    FbxAnimStack* GetCurrentAnimationStack() const { return currentStack; }
    // The layers of a stack in connection order.
    std::vector<FbxAnimLayer*> layersOf(FbxAnimStack* stack) const;
    // Warnings the layer noted since the last call.
    std::vector<std::string> takeWarnings();

    FbxManager* manager = nullptr;
    FbxNode* root = nullptr;
    std::vector<FbxNode*> nodes; // root first, then file order
    std::vector<FbxAnimStack*> stacks;
    FbxGlobalSettings settings;
    FbxDocumentInfo* documentInfo = nullptr;
    FbxAnimStack* currentStack = nullptr;
    std::vector<FbxAnimLayer*> currentLayers;
    std::vector<std::string> warnings;
    // Details of the scene check, noted while the file was read.
    std::vector<std::string> readDetails;
    std::shared_ptr<FbxDocumentTree> document;
};

} // namespace fbxkit
