// The node walk of the FBX import: one asset node per surviving FBX node,
// one triangle mesh per mesh node with positions (the geometric offset
// baked in), normals, UV sets with their texture bindings and per-face
// materials.
#include "fbx/FbxImportState.h"
#include "settings/Logging.h"
#include "base/GeneratedValues.h"

#include <algorithm>

namespace tsnx {
namespace {

using fbxkit::FbxLayerElement;

// Process-wide: the invalid-UV-index warning is given once per run.
bool invalidUVIndexReported = false;

void reportInvalidUVIndex() {
    if (invalidUVIndexReported) return;
    invalidUVIndexReported = true;
    logWarning(2) << "FBX import: individual triangles with invalid UV indices found." << std::endl;
}

// Moves waiting textures onto their materials. An entry fits when it names this set, names
// "default", or the mesh lists a single set, whatever its name. With sets "map1" and "light", an
// entry for "light" stays queued during the first call and is bound by the second, while a
// "default" entry goes to the first set kept. setCount counts the names in the file, including
// sets that are dropped.
void bindPendingTextures(FbxTraversalState& state, const std::string& setName, std::size_t setCount,
                         std::int32_t setIndex) {
    auto& pending = state.pendingTextures;
    for (std::size_t i = 0; i < pending.size();) {
        const FbxTextureConnection& c = pending[i];
        if (!(c.uvSetName == "default" || c.uvSetName == setName || setCount == 1)) {
            ++i;
            continue;
        }
        auto texture = std::make_shared<Texture>(c.image, TextureSampler());
        TextureTransform transform;
        transform.offset[0] = c.translation[0];
        transform.offset[1] = c.translation[1];
        transform.rotation = 0;
        transform.scale[0] = c.scaling[0];
        transform.scale[1] = c.scaling[1];
        state.asset->getMaterial(std::int32_t(c.materialIndex))
            .setTexture(AttributeSlot(c.slot), texture, setIndex, transform);
        // The entry c refers to is gone after this, so everything needed is copied out above. The
        // position is not advanced, because the next entry has moved into it.
        pending.erase(pending.begin() + std::ptrdiff_t(i));
    }
}

// Returns true when the mesh has no UV set but textures wait for one.
bool readFbxUVSets(fbxkit::FbxMesh* fbxMesh, std::size_t triangleCount, FbxTraversalState& state, Mesh& mesh) {
    fbxkit::FbxStringList names;
    fbxMesh->GetUVSetNames(names);
    if (names.empty()) {
        if (state.pendingTextures.empty()) return false;
        logWarning(2) << "Mesh '" << fbxMesh->GetName()
                      << "' does not contain any UV channels, but it does have textures associated with it."
                      << std::endl;
        // Makes convertFbxMesh swap in untextured copies once the face materials are known.
        return true;
    }
    std::map<std::string, std::size_t> added;
    for (const std::string& name : names) {
        const fbxkit::FbxLayerElementUV* element = fbxMesh->GetElementUV(name.c_str());
        // A name listed twice is read once.
        if (!element || added.count(name)) continue;
        const auto& direct = element->GetDirectArray();
        const std::size_t set = mesh.addUVSet();
        added[name] = set;
        tsn::DoubleVector& values = mesh.getOrCreateUVSet(set);
        tsn::UIntVector& corners = mesh.getOrCreateUVIndices(set);
        // Both sizes follow arrays already read from the file.
        const std::size_t valueCount = std::size_t(direct.GetCount());
        values.vec().clear();
        // Pairs are flattened as u0, v0, u1, v1 and so on: k = 5 reads component 1 of value 2.
        tsn::appendGenerated(values.vec(), 2 * valueCount,
                             [&](std::size_t k) { return direct.items[k / 2][int(k % 2)]; });
        const auto& index = element->GetIndexArray();
        const bool indexed = element->GetReferenceMode() != FbxLayerElement::eDirect;
        // An index outside the values (negative included) becomes 0.
        auto corner = [&](long long i) {
            long long v = i;
            if (indexed) v = i >= 0 && i < index.GetCount() ? index[int(i)] : -1;
            if (v < 0 || v >= (long long)valueCount) {
                reportInvalidUVIndex();
                v = 0;
            }
            return std::uint32_t(v);
        };
        // The mesh is all triangles: triangle t's corner j is polygon vertex 3t + j.
        const int* points = fbxMesh->GetPolygonVertices();
        const std::size_t cornerCount = 3 * triangleCount;
        // By polygon vertex, each corner has its own entry; by control point, corners that share a
        // point share its entry. Other mappings write no corners, and a set left empty is removed
        // below.
        if (element->GetMappingMode() == FbxLayerElement::eByPolygonVertex) {
            corners.vec().clear();
            tsn::appendGenerated(corners.vec(), cornerCount, [&](std::size_t k) { return corner((long long)k); });
        } else if (element->GetMappingMode() == FbxLayerElement::eByControlPoint && points) {
            corners.vec().clear();
            tsn::appendGenerated(corners.vec(), cornerCount, [&](std::size_t k) { return corner(points[k]); });
        }
        if (values.empty() || corners.empty()) {
            logWarning(2) << "Skipping invalid UV set '" << name << "' because it has no UV vertex data." << std::endl;
            // Removed before any texture is bound to it, so waiting textures can still go to a
            // later set. Erasing the name lets a repeated name be tried again.
            mesh.removeUVSet(set);
            added.erase(name);
            continue;
        }
        bindPendingTextures(state, name, names.size(), std::int32_t(set));
    }
    return false;
}

// Yields one asset material per face in faceIds, or one index for the whole mesh in single, not
// both. Faces [2, 2, 2] collapse to single = 2 with an empty list, whereas [2, 3, 2] stays a list
// and leaves single at -1. A mesh without material data gets neither.
void readFbxPolygonMaterials(fbxkit::FbxMesh* fbxMesh, const std::vector<fbxkit::FbxSurfaceMaterial*>& materials,
                             FbxTraversalState& state, tsn::UIntVector& faceIds, std::int32_t& single) {
    single = -1;
    // Turns a position in the node's material list into an asset index. Positions outside the list
    // and null materials give the fallback: 0 for a face, which must hold some index, and -1 for
    // the whole mesh, which then gets no material.
    auto assetIndex = [&](long long n, std::int32_t fallback) {
        if (n < 0 || n >= (long long)materials.size()) return fallback;
        auto found = state.materialIndices.find(materials[std::size_t(n)]);
        return found == state.materialIndices.end() ? fallback : found->second;
    };
    if (fbxMesh->GetElementMaterialCount() > 0) {
        const fbxkit::FbxLayerElementMaterial* element = fbxMesh->GetElementMaterial(0);
        const auto& index = element->GetIndexArray();
        if (element->GetMappingMode() == FbxLayerElement::eByPolygon) {
            faceIds.reserve(std::size_t(index.GetCount()));
            for (int i = 0; i < index.GetCount(); ++i) faceIds.push_back(std::uint32_t(assetIndex(index[i], 0)));
        } else if (index.GetCount() > 0) {
            single = assetIndex(index[0], -1);
        }
    }
    if (!faceIds.empty() && std::all_of(faceIds.begin(), faceIds.end(), [&](std::uint32_t f) { return f == faceIds[0]; })) {
        single = std::int32_t(faceIds[0]);
        faceIds.clear();
    }
}

void readFbxNormals(fbxkit::FbxMesh* fbxMesh, std::size_t triangleCount, const fbxkit::FbxMatrix& positionMatrix,
                    Mesh& mesh) {
    const int n = fbxMesh->GetElementNormalCount();
    if (n == 0) return;
    if (n > 1) logWarning(2) << "Ignoring additional normal layers." << std::endl;
    const fbxkit::FbxLayerElementNormal* element = fbxMesh->GetElementNormal(0);
    const auto& direct = element->GetDirectArray();
    const auto& index = element->GetIndexArray();
    const bool indexed = element->GetReferenceMode() != FbxLayerElement::eDirect;
    // The corners' normal indices go straight into the mesh. An index outside the
    // normals drops the file's normals; the import's normal check computes them then.
    tsn::UIntVector& corners = mesh.normalIndices;
    // The size on entry, to which the corners are cut back if one of them turns out invalid.
    const std::size_t first = corners.size();
    const std::size_t cornerCount = 3 * triangleCount;
    const long long normalCount = direct.GetCount();
    // The mesh is all triangles: triangle t's corner j is polygon vertex 3t + j.
    const int* points = fbxMesh->GetPolygonVertices();
    const auto mapping = element->GetMappingMode();
    // Other mappings, such as one normal per polygon, leave the mesh without normals from the
    // file. A control-point mapping also needs the polygon vertices to get from corner to point.
    if (mapping != FbxLayerElement::eByPolygonVertex && !(mapping == FbxLayerElement::eByControlPoint && points))
        return;
    // Corner k's normal is entry source(k); one outside the normals makes the
    // corners invalid (the rest are still written, then dropped).
    bool valid = true;
    auto fill = [&](auto source) {
        tsn::appendGenerated(corners.vec(), cornerCount, [&](std::size_t k) {
            const long long c = source(k);
            valid = valid && c >= 0 && c < normalCount;
            return std::uint32_t(c);
        });
    };
    // Mapping and reference mode give four ways to find a normal. With polygon vertices [1, 0, 1]
    // and index array [7, 2], corners 0 to 2 take: by polygon vertex and direct, 0, 1, 2; by
    // polygon vertex and indexed, 7, 2, -1; by control point and direct, 1, 0, 1; by control point
    // and indexed, 2, 7, 2. The -1 stands for a missing entry and fails the range test.
    const long long indexCount = index.GetCount();
    if (mapping == FbxLayerElement::eByPolygonVertex && !indexed)
        fill([](std::size_t k) { return (long long)k; });
    else if (mapping == FbxLayerElement::eByPolygonVertex)
        fill([&](std::size_t k) { return (long long)k < indexCount ? (long long)index[int(k)] : -1LL; });
    else if (!indexed)
        fill([&](std::size_t k) { return (long long)points[k]; });
    else
        fill([&](std::size_t k) {
            const int p = points[k];
            return p >= 0 && p < indexCount ? (long long)index[p] : -1LL;
        });
    // Returns before any normal is added, so the mesh holds neither corners nor values from this
    // layer. Negative entries that wrapped around in the unsigned cast go with them.
    if (!valid) {
        corners.resize(first);
        logWarning(2) << "Ignoring invalid normal indices of mesh '" << fbxMesh->GetName() << "'." << std::endl;
        return;
    }
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling:
    // where positions are doubled along x, a normal's x is halved. It must come from the same
    // matrix as the positions, bind matrix included.
    const Eigen::Matrix3d normalMatrix = positionMatrix.Inverse().Transpose().m.block<3, 3>(0, 0);
    // Normal k / 3 is transformed once, at its first component.
    Eigen::Vector3d v;
    // Relies on k being asked for in rising order, because v carries over from one call to the
    // next.
    tsn::appendGenerated(mesh.normals.vec(), 3 * std::size_t(normalCount), [&](std::size_t k) {
        if (k % 3 == 0) {
            const fbxkit::FbxVector4& d = direct.items[k / 3];
            v = normalMatrix * Eigen::Vector3d(d[0], d[1], d[2]);
        }
        return v[Eigen::Index(k % 3)];
    });
}

// The order of steps matters. The skin is read first because its bind matrix goes into the
// positions and normals, and face materials are set before replaceWithUntexturedCopies, which
// works on the indices in the mesh. A mesh without triangles, points or corners returns early with
// made unchanged, so it does not keep its node alive.
void convertFbxMesh(fbxkit::FbxNode* fbxNode, fbxkit::FbxMesh* fbxMesh, Node& node,
                    const std::vector<fbxkit::FbxSurfaceMaterial*>& materials, FbxTraversalState& state, bool& made) {
    if (fbxMesh->GetDeformerCount(fbxkit::FbxDeformer::eSkin) > 0) state.skinSeen = true;
    if (fbxMesh->GetDeformerCount(fbxkit::FbxDeformer::eBlendShape) > 0) state.blendShapeSeen = true;
    FbxSkinInfo skin;
    fbxkit::FbxAMatrix bindMatrix;
    const bool skinned = readFbxSkin(skin, fbxMesh, bindMatrix, state);
    if (skinned) {
        if (node.skinIndex < 0) {
            state.asset->skins.push_back(std::make_shared<Skin>());
            node.skinIndex = std::int32_t(state.asset->skins.size() - 1);
        }
        Skin& target = *state.asset->skins[std::size_t(node.skinIndex)];
        target.name = skin.name;
        auto matrices = std::make_shared<BufferDataT<float>>(BufferData::Mat4);
        for (const fbxkit::FbxAMatrix& m : skin.inverseBindMatrices) {
            const Eigen::Matrix4d a = fbxMatrixToMatrix4(m);
            // Eigen stores the matrix column by column, so values 12 to 14 of the sixteen are the
            // translation.
            for (int i = 0; i < 16; ++i) matrices->values.push_back(float(a.data()[i]));
        }
        target.inverseBindMatrices = matrices;
    }
    const std::size_t triangles = std::size_t(fbxMesh->GetPolygonCount());
    fbxkit::FbxVector4* points = fbxMesh->GetControlPoints();
    int* corners = fbxMesh->GetPolygonVertices();
    if (triangles == 0 || !points || !corners) return;

    auto mesh = std::make_shared<Mesh>();
    state.asset->meshes.push_back(mesh);
    node.meshIndex = std::int32_t(state.asset->meshes.size() - 1);
    // The geometric transform applies to this node's mesh and is not inherited by its children, so
    // it goes into the control points and stays out of the node's matrix.
    const fbxkit::FbxAMatrix geometric(fbxNode->GetGeometricTranslation(fbxkit::FbxNode::eSourcePivot),
                                       fbxNode->GetGeometricRotation(fbxkit::FbxNode::eSourcePivot),
                                       fbxNode->GetGeometricScaling(fbxkit::FbxNode::eSourcePivot));
    // The right-hand factor acts first: a point goes through the geometric offset and then through
    // the bind matrix.
    const fbxkit::FbxMatrix positionMatrix = skinned ? fbxkit::FbxMatrix(bindMatrix * geometric)
                                                     : fbxkit::FbxMatrix(geometric);
    const std::size_t pointCount = std::size_t(fbxMesh->GetControlPointsCount());
    // Control point k / 3 is transformed once, at its first component.
    fbxkit::FbxVector4 p;
    mesh->positions->vec().clear();
    tsn::appendGenerated(mesh->positions->vec(), 3 * pointCount, [&](std::size_t k) {
        if (k % 3 == 0) p = positionMatrix.MultNormalize(points[k / 3]);
        return p[int(k % 3)];
    });
    // Only the weights are written now. The rest of the record waits in the state for
    // finishFbxSkins, because joints may be nodes that the walk has not reached yet. The record is
    // moved away here and must not be read below.
    if (skinned) {
        for (const FbxSkinInfo::Influence& influence : skin.influences)
            mesh->jointWeights.append(influence.weights, 4);
        skin.mesh = mesh;
        state.skins[std::size_t(node.skinIndex)] = std::move(skin);
    }
    mesh->indices.vec().clear();
    // Three corners per polygon holds because convertFbxNode checked that the mesh is all
    // triangles.
    tsn::appendGenerated(mesh->indices.vec(), 3 * triangles, [&](std::size_t k) { return std::uint32_t(corners[k]); });
    const bool waiting = readFbxUVSets(fbxMesh, triangles, state, *mesh);
    std::int32_t single = -1;
    readFbxPolygonMaterials(fbxMesh, materials, state, mesh->faceMaterials, single);
    if (single >= 0) mesh->setMaterial(single);
    if (waiting) replaceWithUntexturedCopies(*mesh, state);
    readFbxNormals(fbxMesh, triangles, positionMatrix, *mesh);
    made = true;
}

} // namespace

Eigen::Matrix4d fbxMatrixToMatrix4(const fbxkit::FbxAMatrix& m) { return m.m; }
Eigen::Matrix4d fbxMatrixToMatrix4(const fbxkit::FbxMatrix& m) { return m.m; }

void setNodeTransformFromFbx(fbxkit::FbxNode* fbxNode, Node& node) {
    // The infinite time asks for the node's default transform rather than a sample of its
    // animation.
    const fbxkit::FbxAMatrix local = fbxNode->EvaluateLocalTransform(fbxkit::FbxTime(fbxkit::FbxTime::kInfinite));
    const fbxkit::FbxVector4 t = local.GetT();
    const fbxkit::FbxQuaternion q = local.GetQ();
    fbxkit::FbxVector4 s = local.GetS();
    if (fbxNode->GetParent() && fbxNode->GetTransform().GetInheritType() == fbxkit::FbxTransform::eInheritRrs)
        s = fbxkit::FbxVector4(1, 1, 1, 0);
    node.transformMode = Instance::MatrixForm;
    node.matrix = fbxMatrixToMatrix4(fbxkit::FbxAMatrix(t, q, s));
}

// Fills the node and returns whether the parent should keep it: it has a converted mesh, an
// animated local transform, a place as a skin joint, or a child that is kept. An empty group is
// dropped with its empty children, while a group above a mesh stays.
bool convertFbxNode(fbxkit::FbxNode* fbxNode, Node& node, FbxTraversalState& state) {
    node.name = fbxNode->GetName();
    state.nodeIds[fbxNode->GetUniqueID()] = node.id;
    std::vector<fbxkit::FbxSurfaceMaterial*> materials;
    for (int i = 0; i < fbxNode->GetMaterialCount(); ++i) {
        fbxkit::FbxSurfaceMaterial* material = fbxNode->GetMaterial(i);
        // Null materials are listed too, so that positions match the mesh's material indices. The
        // index returned by the conversion is not needed, since readFbxPolygonMaterials finds it
        // through the state.
        materials.push_back(material);
        convertFbxMaterial(material, state);
    }
    const auto& layers = state.context->animationLayers;
    const bool animated = isFbxPropertyAnimated(fbxNode->LclTranslation(), layers) ||
                          isFbxPropertyAnimated(fbxNode->LclRotation(), layers) ||
                          isFbxPropertyAnimated(fbxNode->LclScaling(), layers);
    setNodeTransformFromFbx(fbxNode, node);
    // Animation channels drive translation, rotation and scale separately, so an animated node
    // cannot stay a single matrix.
    if (animated) node.setTransformForm(Instance::TrsForm);

    bool survives = false;
    bool meshNode = false;
    fbxkit::FbxGeometry* geometry = fbxNode->GetGeometry();
    if (geometry && geometry->GetAttributeType() == fbxkit::FbxNodeAttribute::eMesh) {
        meshNode = true;
        auto* fbxMesh = static_cast<fbxkit::FbxMesh*>(geometry);
        if (fbxMesh->IsTriangleMesh()) convertFbxMesh(fbxNode, fbxMesh, node, materials, state, survives);
    }
    // Skin joints stay, so that every joint names a node of the asset.
    survives = survives || animated || state.jointNodes.count(fbxNode) > 0;
    if (!state.pendingTextures.empty() && meshNode) {
        logWarning(2) << "Some textures could not be connected to UV maps." << std::endl;
        for (const FbxTextureConnection& c : state.pendingTextures) logInfo(3) << " - " << c.fileName << std::endl;
    }
    // Cleared for each node, with or without a mesh, and before the children are visited;
    // otherwise a child's mesh would bind textures queued for this node.
    state.pendingTextures.clear();

    for (int i = 0; i < fbxNode->GetChildCount(); ++i) {
        Node child;
        if (convertFbxNode(fbxNode->GetChild(i), child, state)) {
            node.children.push_back(std::move(child));
            survives = true;
        }
    }
    // Hands the node's id to its channels in each animation. Channels of a dropped node keep the
    // target -1.
    if (survives) {
        auto found = state.context->nodeChannels.find(fbxNode);
        if (found != state.context->nodeChannels.end())
            for (const auto& [record, channels] : found->second)
                for (std::size_t c : channels) state.context->animations[record].channels[c].target = node.id;
    }
    return survives;
}

// The scene's root fills the asset's own root node, which remains even if nothing below it
// survives; that is why the walk's result is not looked at. Without a root the asset is left alone
// and the result is false.
bool convertFbxScene(fbxkit::FbxScene* scene, FbxImportContext& context, Asset& asset, const std::string& baseDirectory) {
    fbxkit::FbxNode* root = scene->GetRootNode();
    if (!root) return false;
    setNodeTransformFromFbx(root, asset.root);
    FbxTraversalState state;
    state.scene = scene;
    state.context = &context;
    state.asset = &asset;
    state.baseDirectory = baseDirectory;
    // Collected before the walk, because a joint can be visited before the mesh whose skin names
    // it and would be dropped by then.
    state.jointNodes = collectFbxJointNodes(scene);
    convertFbxNode(root, asset.root, state);
    if (state.skinSeen) asset.hasSkinnedAnimations = true;
    if (state.blendShapeSeen) asset.hasMorphTargets = true;
    // Comes after the walk, when the visited nodes have their ids and the skin records are
    // complete.
    finishFbxSkins(state);
    return true;
}

} // namespace tsnx
