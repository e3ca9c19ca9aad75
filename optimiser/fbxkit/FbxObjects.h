#pragma once
// The scene objects of the FBX layer, made from the "Objects" records and
// wired by the "Connections". Every object belongs to the FbxManager that
// read it and is freed by FbxManager::Destroy.
#include "fbxkit/FbxMath.h"
#include "fbxkit/FbxProperty.h"
#include "fbxkit/FbxRecord.h"
#include "fbxkit/FbxTime.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fbxkit {

struct FbxRecord;
class FbxScene;
class FbxGeometry;
class FbxSurfaceMaterial;
class FbxAnimCurve;

using FbxStringList = std::vector<std::string>;

class FbxObject {
public:
    virtual ~FbxObject() = default;
    std::int64_t GetUniqueID() const { return id; }
    const char* GetName() const { return name.c_str(); }
    // The property tree below the object (its root level has no value).
    FbxProperty RootProperty() { return FbxProperty(this, &properties); }
    FbxProperty FindProperty(const char* propertyName, bool caseSensitive = true) {
        return RootProperty().Find(propertyName, caseSensitive);
    }
    // Objects connected to this object ("OO"), in connection order.
    template <typename T>
    int GetSrcObjectCount() const {
        int n = 0;
        for (FbxObject* o : sources) n += dynamic_cast<T*>(o) ? 1 : 0;
        return n;
    }
    template <typename T>
    T* GetSrcObject(int index = 0) const {
        if (index < 0) return nullptr;
        for (FbxObject* o : sources)
            if (auto* t = dynamic_cast<T*>(o); t && index-- == 0) return t;
        return nullptr;
    }

    std::int64_t id = 0;
    std::string name;
    std::string className;    // the record name: "Model", "Geometry", ...
    std::string subclassName; // "Mesh", "LimbNode", "Skin", ...
    const FbxRecord* record = nullptr;
    FbxScene* scene = nullptr;
    FbxPropertyData properties;
    std::vector<FbxObject*> sources;      // connected into this object
    std::vector<FbxObject*> destinations; // this object is connected into
};

// The layer's document information: "FBXHeaderExtension" / "SceneInfo".
class FbxDocumentInfo : public FbxObject {};

class FbxNodeAttribute : public FbxObject {
public:
    enum EType { eUnknown = 0, eNull = 1, eMarker = 2, eSkeleton = 3, eMesh = 4, eNurbs = 5, ePatch = 6,
                 eCamera = 7, eLight = 10, eShape = 18, eLine = 16 };
    virtual EType GetAttributeType() const { return type; }
    EType type = eUnknown;
};

// Layer elements: how an attribute maps onto the mesh and its arrays.
class FbxLayerElement {
public:
    enum EMappingMode { eNone = 0, eByControlPoint = 1, eByPolygonVertex = 2, eByPolygon = 3, eByEdge = 4,
                        eAllSame = 5 };
    enum EReferenceMode { eDirect = 0, eIndex = 1, eIndexToDirect = 2 };
    EMappingMode GetMappingMode() const { return mapping; }
    EReferenceMode GetReferenceMode() const { return reference; }
    const char* GetName() const { return name.c_str(); }

    EMappingMode mapping = eNone;
    EReferenceMode reference = eDirect;
    std::string name;
};

template <typename T>
class FbxLayerElementArrayTemplate {
public:
    int GetCount() const { return int(items.size()); }
    // Element i; i must be below GetCount.
    const T& GetAt(int i) const { return items[std::size_t(i)]; }
    const T& operator[](int i) const { return items[std::size_t(i)]; }
    FbxArray<T> items;
};

template <typename T>
class FbxLayerElementTemplate : public FbxLayerElement {
public:
    // Throws std::runtime_error "FbxLayerElementArrayTemplate - mDirectArray
    // is NULL" when the file gave the element no value array.
    const FbxLayerElementArrayTemplate<T>& GetDirectArray() const {
        if (!hasDirect) throw std::runtime_error("FbxLayerElementArrayTemplate - mDirectArray is NULL");
        return direct;
    }
    const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return index; }

    bool hasDirect = false;
    FbxLayerElementArrayTemplate<T> direct;
    FbxLayerElementArrayTemplate<int> index;
};

using FbxLayerElementUV = FbxLayerElementTemplate<FbxVector2>;
using FbxLayerElementNormal = FbxLayerElementTemplate<FbxVector4>;
// Per-polygon material numbers live in the index array (no direct array).
class FbxLayerElementMaterial : public FbxLayerElement {
public:
    const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return index; }
    FbxLayerElementArrayTemplate<int> index;
};

class FbxDeformer : public FbxObject {
public:
    enum EDeformerType { eUnknown = 0, eSkin = 1, eBlendShape = 2, eVertexCache = 3 };
    virtual EDeformerType GetDeformerType() const { return eUnknown; }
};

class FbxGeometryBase : public FbxNodeAttribute {
public:
    FbxVector4* GetControlPoints() { return controlPoints.empty() ? nullptr : controlPoints.data(); }
    int GetControlPointsCount() const { return int(controlPoints.size()); }
    int GetElementMaterialCount() const { return int(materialElements.size()); }
    const FbxLayerElementMaterial* GetElementMaterial(int i = 0) const {
        return i >= 0 && i < GetElementMaterialCount() ? &materialElements[std::size_t(i)] : nullptr;
    }
    int GetElementNormalCount() const { return int(normalElements.size()); }
    const FbxLayerElementNormal* GetElementNormal(int i = 0) const {
        return i >= 0 && i < GetElementNormalCount() ? &normalElements[std::size_t(i)] : nullptr;
    }
    // The UV element of that set name, or null.
    const FbxLayerElementUV* GetElementUV(const char* setName) const;
    void GetUVSetNames(FbxStringList& out) const;

    std::vector<FbxVector4> controlPoints;
    std::vector<FbxLayerElementMaterial> materialElements;
    std::vector<FbxLayerElementNormal> normalElements;
    std::vector<FbxLayerElementUV> uvElements;
};

class FbxGeometry : public FbxGeometryBase {
public:
    int GetDeformerCount(FbxDeformer::EDeformerType type) const;
    FbxDeformer* GetDeformer(int index, FbxDeformer::EDeformerType type) const;
};

class FbxMesh : public FbxGeometry {
public:
    FbxMesh() { type = eMesh; }
    int GetPolygonCount() const { return polygonStarts.empty() ? 0 : int(polygonStarts.size() - 1); }
    int GetPolygonSize(int polygon) const {
        if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
        return polygonStarts[std::size_t(polygon) + 1] - polygonStarts[std::size_t(polygon)];
    }
    // Control point of a polygon's corner; -1 when either does not exist.
    int GetPolygonVertex(int polygon, int corner) const {
        const int size = GetPolygonSize(polygon);
        if (size < 0 || corner < 0 || corner >= size) return -1;
        return polygonVertices[std::size_t(polygonStarts[std::size_t(polygon)] + corner)];
    }
    int* GetPolygonVertices() { return polygonVertices.empty() ? nullptr : polygonVertices.data(); }
    int GetPolygonVertexCount() const { return int(polygonVertices.size()); }
    bool IsTriangleMesh() const;

    FbxArray<int> polygonVertices;
    FbxArray<int> polygonStarts; // polygon p: corners polygonStarts[p] .. polygonStarts[p + 1] - 1
};

class FbxNode;

class FbxTransform {
public:
    enum EInheritType { eInheritRrSs = 0, eInheritRSrs = 1, eInheritRrs = 2 };
    EInheritType GetInheritType() const { return inherit; }
    EInheritType inherit = eInheritRrSs;
};

class FbxNode : public FbxObject {
public:
    enum EPivotSet { eSourcePivot = 0, eDestinationPivot = 1 };

    FbxNode* GetParent() const { return parent; }
    int GetChildCount() const { return int(children.size()); }
    FbxNode* GetChild(int i) const { return i >= 0 && i < GetChildCount() ? children[std::size_t(i)] : nullptr; }
    int GetMaterialCount() const { return int(materials.size()); }
    FbxSurfaceMaterial* GetMaterial(int i) const {
        return i >= 0 && i < GetMaterialCount() ? materials[std::size_t(i)] : nullptr;
    }
    FbxNodeAttribute* GetNodeAttribute() const { return attribute; }
    // The attribute when it is a geometry, else null.
    FbxGeometry* GetGeometry() const;
    FbxMesh* GetMesh() const;
    const FbxTransform& GetTransform() const { return transform; }

    // T x Roff x Rp x Rpre x R x Rpost^-1 x Rp^-1 x Soff x Sp x S x Sp^-1 at
    // the time, with the animated Lcl values of the scene's current stack;
    // the root node returns the scene's axis and unit conversion.
    FbxAMatrix EvaluateLocalTransform(FbxTime time = FbxTime(FbxTime::kInfinite),
                                      EPivotSet pivotSet = eSourcePivot, bool applyTarget = false,
                                      bool forceEval = false);
    FbxVector4 EvaluateLocalScaling(FbxTime time = FbxTime(FbxTime::kInfinite), EPivotSet pivotSet = eSourcePivot,
                                    bool applyTarget = false, bool forceEval = false);
    FbxVector4 GetGeometricTranslation(EPivotSet pivotSet) const;
    FbxVector4 GetGeometricRotation(EPivotSet pivotSet) const;
    FbxVector4 GetGeometricScaling(EPivotSet pivotSet) const;

    // "Lcl Translation", "Lcl Rotation", "Lcl Scaling".
    FbxProperty LclTranslation();
    FbxProperty LclRotation();
    FbxProperty LclScaling();

    FbxNode* parent = nullptr;
    std::vector<FbxNode*> children;
    std::vector<FbxSurfaceMaterial*> materials;
    FbxNodeAttribute* attribute = nullptr;
    FbxTransform transform;
    // The parts of the local transform that no animation changes, made on
    // the first evaluation (properties do not change after the import).
    struct StaticTransform {
        Eigen::Matrix4d beforeRotation;  // Roff x Rp x Rpre
        Eigen::Matrix4d afterRotation;   // Rpost^-1 x Rp^-1 x Soff x Sp
        Eigen::Matrix4d afterScaling;    // Sp^-1
        int rotationOrder = 0;
    };
    std::shared_ptr<StaticTransform> staticTransform;
    // Root node only: the axis and unit conversion of the scene.
    bool isRoot = false;
    Eigen::Matrix4d rootConversion = Eigen::Matrix4d::Identity();
};

class FbxSurfaceMaterial : public FbxObject {
public:
    // The "ShadingModel" record ("phong", "lambert", "unknown", ...).
    FbxProperty ShadingModel() { return FbxProperty(this, &shadingModel); }
    FbxPropertyData shadingModel;
};

class FbxSurfaceLambert : public FbxSurfaceMaterial {
public:
    // "DiffuseColor", else "Diffuse".
    FbxProperty Diffuse();
    FbxProperty TransparencyFactor() { return FindProperty("TransparencyFactor"); }
    FbxProperty TransparentColor() { return FindProperty("TransparentColor"); }
    FbxProperty NormalMap() { return FindProperty("NormalMap"); }
};

class FbxSurfacePhong : public FbxSurfaceLambert {};

// The implementation objects (shader descriptions) of a material.
class FbxImplementation : public FbxObject {
public:
    // "RenderName" of the implementation.
    FbxProperty RenderName() { return FindProperty("RenderName"); }
};
class FbxBindingTable : public FbxObject {};

// The implementation of a material under one of the implementation names
// ("ImplementationHLSL", ...), or null.
FbxImplementation* GetImplementation(FbxObject* material, const char* implementationName);

class FbxTexture : public FbxObject {
public:
    FbxProperty UVSet() { return FindProperty("UVSet"); }
    FbxProperty Scaling() { return FindProperty("Scaling"); }
    FbxProperty Translation() { return FindProperty("Translation"); }
};

class FbxFileTexture : public FbxTexture {
public:
    // The texture's "FileName" record, as stored.
    const char* GetFileName() const { return fileName.c_str(); }
    std::string fileName;
};

// A media object; a texture's video is connected into the texture.
class FbxVideo : public FbxObject {
public:
    // Whether the file holds the media's bytes ("Content"); they are not read.
    bool HasEmbeddedContent() const { return embeddedContent; }
    bool embeddedContent = false;
};

class FbxCluster : public FbxDeformer {
public:
    enum ELinkMode { eNormalize = 0, eAdditive = 1, eTotalOne = 2 };
    FbxNode* GetLink() const { return link; }
    ELinkMode GetLinkMode() const { return linkMode; }
    FbxAMatrix& GetTransformMatrix(FbxAMatrix& out) const { return out = transformMatrix; }
    FbxAMatrix& GetTransformLinkMatrix(FbxAMatrix& out) const { return out = transformLinkMatrix; }
    int GetControlPointIndicesCount() const { return int(indices.size()); }
    const int* GetControlPointIndices() const { return indices.empty() ? nullptr : indices.data(); }
    const double* GetControlPointWeights() const { return weights.empty() ? nullptr : weights.data(); }

    FbxNode* link = nullptr;
    ELinkMode linkMode = eNormalize;
    FbxAMatrix transformMatrix;
    FbxAMatrix transformLinkMatrix;
    std::vector<int> indices;
    std::vector<double> weights; // as many as indices
};

class FbxSkin : public FbxDeformer {
public:
    EDeformerType GetDeformerType() const override { return eSkin; }
    int GetClusterCount() const { return int(clusters.size()); }
    FbxCluster* GetCluster(int i) const { return i >= 0 && i < GetClusterCount() ? clusters[std::size_t(i)] : nullptr; }
    std::vector<FbxCluster*> clusters;
};

class FbxBlendShape : public FbxDeformer {
public:
    EDeformerType GetDeformerType() const override { return eBlendShape; }
};

class FbxAnimStack : public FbxObject {};
class FbxAnimLayer : public FbxObject {};

class FbxAnimCurve : public FbxObject {
public:
    // Key interpolation and tangent flags of "KeyAttrFlags".
    enum : std::uint32_t {
        eInterpolationConstant = 0x00000002,
        eInterpolationLinear = 0x00000004,
        eInterpolationCubic = 0x00000008,
        eTangentAuto = 0x00000100,
        eTangentTCB = 0x00000200,
        eTangentUser = 0x00000400,
        eTangentGenericBreak = 0x00000800,
        eTangentGenericClamp = 0x00001000,
        eTangentGenericClampProgressive = 0x00008000,
    };
    struct Key {
        std::int64_t time = 0;
        double value = 0;
        std::uint32_t flags = eInterpolationLinear;
        double rightSlope = 0;
        double nextLeftSlope = 0;
    };
    int KeyGetCount() const { return int(keys.size()); }
    // The time of key i (0 for a key that does not exist).
    FbxTime KeyGetTime(int i) const { return FbxTime(i >= 0 && i < KeyGetCount() ? keys[std::size_t(i)].time : 0); }
    // Constant and linear keys exactly, cubic keys as Hermite segments with
    // the stored slopes (automatic tangents: Catmull-Rom slopes, clamped
    // where the flags say); the first and last values outside the keys.
    double Evaluate(FbxTime time) const;

    std::vector<Key> keys;
    double defaultValue = 0;
};

class FbxAnimCurveNode : public FbxObject {
public:
    // Channels "d|X", "d|Y", "d|Z" are 0, 1, 2 (a single other channel is 0).
    int GetCurveCount(unsigned channel) const;
    FbxAnimCurve* GetCurve(unsigned channel, unsigned index = 0) const;
    // Some channel has a curve with at least one key.
    bool IsAnimated(bool recurse = false) const;
    // The channel's value from its curve at the time, else its default.
    bool evaluateChannel(unsigned channel, FbxTime time, double& out) const;

    FbxAnimLayer* layer = nullptr;
    std::vector<FbxAnimCurve*> curves[3];
    bool hasDefault[3] = {false, false, false};
    double defaults[3] = {0, 0, 0};
};

} // namespace fbxkit
