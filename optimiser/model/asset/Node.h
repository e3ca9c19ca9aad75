#pragma once
// The asset's node tree. Every node carries an instance part (mesh and skin
// references and the local transform in one of two forms) and owns its
// children by value. Nodes are identified by an id drawn from one
// process-wide counter; animation channels, skin joints and writers refer to
// nodes by that id.
#include "base/HandleLists.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tsnx {

class Asset;
class Mesh;
struct MeshAppendOptions;
struct MeshInstanceRecord;

struct Instance {
    enum TransformMode : std::int32_t { MatrixForm = 0, TrsForm = 1 };

    std::int32_t meshIndex = -1;
    std::int32_t skinIndex = -1;
    std::int32_t transformMode = MatrixForm;
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    Eigen::Quaterniond rotation = Eigen::Quaterniond::Identity();
    Eigen::Vector3d scale = Eigen::Vector3d::Ones();
};

class Node : public Instance {
public:
    EIGEN_MAKE_ALIGNED_OPERATOR_NEW

    // Takes the next id of the node-id counter.
    Node();
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;

    // The stored matrix in matrix form, translation x rotation x scale in
    // TRS form (the quaternion is used as stored, not normalised).
    Eigen::Matrix4d getLocalTransform() const;
    // The node's own transform is the identity within 1e-12 (TRS form: the
    // rotation must be exactly (0, 0, 0, 1)).
    bool isIdentityTransform() const;
    // Converts between matrix form and TRS form (a reflection becomes a
    // proper rotation with negated scales; a shear is dropped).
    void setTransformForm(std::int32_t form);
    // A quarter turn about the local X axis taking +Z to +Y, applied before
    // the node's own rotation.
    void rotateQuarterTurnX();

    // Depth-first pre-order searches and walks over the subtree.
    Node* findById(std::int32_t nodeId);
    const Node* findById(std::int32_t nodeId) const;
    void collectNodes(std::set<const Node*>& out) const;
    void meshIndexSet(std::unordered_set<std::int32_t>& out) const;
    // Some node with a mesh has inherited set or a non-identity own
    // transform; inherited passes to the children as (inherited or this
    // node's transform is not the identity).
    bool hasTransformedMesh(bool inherited) const;
    // For every instance of mesh m in the subtree: the largest diagonal entry
    // of the scaling part of its world matrix, keyed by node id (the first
    // entry of an id is kept).
    void collectLargestInstanceScales(const Asset& asset, std::int32_t m, const Eigen::Matrix4d& parent,
                                      std::map<std::int32_t, double>& out) const;
    // Every node of the subtree with meshIndex >= 0 takes table[meshIndex];
    // an index beyond the table becomes -1.
    void remapMeshIndices(const std::vector<std::int32_t>& table);
    void clearSkinIndices();
    void collectMeshIndices(std::set<std::int32_t>& out) const;
    void collectNodesWithMesh(std::int32_t mesh, std::set<const Node*>& out) const;
    // Appends (mesh index, world matrix) for every node of the subtree that
    // shows a mesh of the selection (empty: every mesh).
    void collectCoreInstances(const Eigen::Matrix4d& parent, const std::set<std::int32_t>& selection,
                              tsn::InstanceRecordList& instances) const;
    // Depth first, a node before its children: every node whose mesh passes
    // the filter (empty: every mesh) and, unless materialFilter is -1, has
    // that material and no per-face ids, with its world matrix.
    void collectMeshInstances(const Eigen::Matrix4d& parent, const std::vector<std::shared_ptr<Mesh>>& meshes,
                              const std::set<std::int32_t>& meshFilter, std::int32_t materialFilter,
                              const MeshAppendOptions& options, std::vector<MeshInstanceRecord>& out) const;
    // One line per node of the subtree: depth spaces, " - 'name' (id)" and
    // the markers MESH, SKIN, TRAFO, ANIMATED, JOINT.
    void printTree(std::ostream& out, const std::set<std::uint64_t>& animated, const std::set<std::int32_t>& joints,
                   int depth) const;

    std::vector<Node> children;
    std::string name;
    std::int32_t id;
    std::int32_t lightIndex = -1;
};

// Every diagonal entry d has |d - 1| <= min(1, |d|) * precision and every
// other entry |e| <= precision.
bool isIdentityMatrix(const Eigen::Matrix4d& m, double precision);

// The largest diagonal entry of the symmetric scaling part of the polar
// decomposition of the upper-left 3x3 block of m.
double largestPolarScale(const Eigen::Matrix4d& m);

// The next id the node-id counter hands out, and raising it past an id
// (a no-op when the counter is already beyond it).
std::int32_t peekNextNodeId();
void raiseNodeIdCounterPast(std::int32_t nodeId);

} // namespace tsnx
