#pragma once
// The optimiser's multi-indexed triangle mesh. Positions, normals, tangent
// frames and each UV set have value arrays with corner index arrays of their
// own; colours, quality values, skinning joints and weights are addressed
// through the position indices; material ids, face normals, face areas and
// source-polygon numbers hold one entry per triangle. Triangle t owns corners
// 3t, 3t + 1 and 3t + 2 of every per-corner index array.
//
// The asset keeps its meshes as shared pointers; readers fill them,
// operations reshape them, the geometry core reads them through the attribute
// view and writers take the arrays or first unify the indices.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tsnx {

struct BoundingBox;

class Mesh {
public:
    // --- Set-up ------------------------------------------------------------
    Mesh();
    // Deep copy; the copy is a plain triangle mesh (nonTriangular 0, no
    // polygon numbers, no working joint copy).
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    Mesh(Mesh&&) = default;
    Mesh& operator=(Mesh&&) = default;
    ~Mesh() = default;

    std::size_t triangleCount() const { return indices.size() / 3; }
    std::size_t vertexCount() const { return positions->size() / 3; }

    // --- Texture-coordinate sets (both lists always kept in step) -----------
    std::size_t numUVSets() const { return uvSets.size(); }
    tsn::DoubleVector& getOrCreateUVSet(std::size_t i);
    tsn::UIntVector& getOrCreateUVIndices(std::size_t i);
    tsn::DoubleVector* getUVSet(std::size_t i);
    const tsn::DoubleVector* getUVSet(std::size_t i) const;
    const tsn::DoubleVector* getUVSet(std::size_t i, std::size_t& count) const;
    tsn::UIntVector* getUVIndices(std::size_t i);
    const tsn::UIntVector* getUVIndices(std::size_t i) const;
    const tsn::UIntVector* getUVIndices(std::size_t i, std::size_t& count) const;
    std::size_t addUVSet();
    void truncateUVSets(std::size_t n);
    void removeUVSet(std::size_t i);

    // --- Clearing -----------------------------------------------------------
    void clearAttributes(bool positions, bool normals, bool uvSets, bool material);
    void clearUVSetsAndTangents();
    void removeNormals();
    void removeTangents();

    // --- Materials ----------------------------------------------------------
    void setMaterial(std::int32_t m);
    void replaceMaterialIndex(std::int32_t from, std::int32_t to);
    bool hasSingleMaterial() const;
    void simplifyFaceMaterials();
    void collectMaterialIndices(std::vector<std::int32_t>& out) const;

    // --- Views and dumps ----------------------------------------------------
    // The core's view of this mesh with UV sets 0 to 7.
    void fillAttributeView(tsn::MeshRecord& view);
    // The same without UV pairs.
    void fillAttributeView(tsn::MeshRecord& view) const;
    // UV set k in the place of set 0, no other UV pairs.
    void fillAttributeView(tsn::MeshRecord& view, std::size_t k) const;
    // Debugging aid: positions and triangles as OBJ text.
    void writeObj(const std::string& path) const;

    // --- Normals, tangents and areas ----------------------------------------
    void ensureNormals();
    void recomputeNormals();
    void checkImportedNormals();
    void computeFaceNormals(bool withAreas);
    void ensureTangents(std::size_t k);
    void uvVertexNormals(tsn::DoubleVector& out, std::size_t k) const;
    void computeSignedTangents(tsn::DoubleVector& out) const;

    double triangleArea(std::size_t t) const;
    double surfaceArea() const;
    // transform: 4x4, column by column; only its linear part is applied.
    double transformedTriangleArea(std::size_t t, const double transform[16]) const;
    double transformedSurfaceArea(const double transform[16]) const;
    double materialSurfaceArea(const std::set<std::int32_t>& materials) const;
    double uvTriangleArea(std::size_t t, std::size_t k) const;
    double uvArea(std::size_t k) const;
    double materialUVArea(std::size_t k, const std::set<std::int32_t>& materials) const;
    static bool uvExtentExceeds(const tsn::DoubleVector& uvs, const double scale[2], double limit);
    static bool materialUVExtentExceeds(const tsn::DoubleVector& uvs, const tsn::UIntVector& uvIndices,
                                        const tsn::UIntVector& materials, std::int32_t m, const double scale[2],
                                        double limit);
    bool anyUVExtentExceeds(double limit) const;
    bool uvSetExtentExceeds(std::int32_t k, const double scale[2], std::int32_t m, double limit) const;
    // Corner-angle error between 3D and UV (radians) over every UV set with
    // the triangle position indices: mean of the sets' means and the largest
    // error. Fails without a UV set or when every set fails.
    tsn::Status angleDistortion(double& mean, double& largest) const;

    // --- Clean-up -----------------------------------------------------------
    // Merges exactly equal values of every attribute (positions together with
    // their colours, joints and weights) and renumbers the index arrays.
    void weldAttributes();
    // Removes triangles with repeated position indices; the last kept
    // triangle moves into each removed one's place.
    void removeDegenerateTriangles();
    // Drops triangles with an index beyond its value array in any consistent
    // corner array (positions, normals, tangents, UV sets), from every corner
    // array and from the per-face materials and polygon ids together, with a
    // warning; derived face normals and areas are cleared.
    void removeInvalidTriangles();
    // Drops invalid triangles (above), then values no index refers to.
    void removeUnusedVertices();
    void cleanupForCompact(bool keep);
    bool hasConsistentColors() const;
    bool hasConsistentNormals() const;
    bool hasConsistentTangents() const;
    bool hasConsistentUVSet(std::size_t i) const;

    // --- Index unification and reordering -----------------------------------
    bool collectAttributeChannels(std::vector<tsn::UIntVector*>& indexArrays, std::vector<tsn::DoubleVector*>& values,
                                  tsn::UIntVector& componentCounts, bool normals, bool uvSets, bool tangents);
    bool unifyIndices(bool normals, bool uvSets, bool tangents, bool splitByMaterial);
    std::uint64_t countUnifiedVertices(bool uvSets, bool tangents);
    // mask: one entry per triangle, non-zero keeps it. Returns the number removed.
    std::uint64_t removeFaces(const tsn::UIntVector& mask);
    void optimizeVertexCache();
    void rebuildFromUVSet(tsn::ChartList& charts, std::size_t k);
    // order: entry i names the old triangle that becomes triangle i; may be null.
    void applyUVCharts(const tsn::UIntVector* order, tsn::ChartList& charts, std::size_t k);

    // --- Boxes and consistency (defined with the asset, which uses them) -----
    // Empty box without triangle indices, else the box of every position.
    void boundingBox(BoundingBox& box) const;
    // Grows box by every position under transform (4x4, column by column);
    // nothing without triangle indices.
    void transformedBoundingBox(const double transform[16], BoundingBox& box) const;
    // Runs the attribute checks with value tests on the selected attributes,
    // writes each failure to the error stream as "Mesh #<meshNumber> ...: "
    // and returns whether all passed.
    bool checkConsistency(std::size_t meshNumber, bool positionsAndNormals, bool uvSets, bool tangents) const;

    // --- Fields, in this order ----------------------------------------------
    std::int32_t nonTriangular = 0;
    std::int32_t materialIndex = -1;
    std::string name;
    std::shared_ptr<tsn::DoubleVector> positions;
    tsn::UIntVector indices;
    tsn::DoubleVector normals;
    tsn::UIntVector normalIndices;
    tsn::DoubleVector colors; // 4 per vertex
    tsn::DoubleVector quality;
    tsn::DoubleVector tangents;
    tsn::DoubleVector bitangents;
    tsn::UIntVector tangentIndices;
    tsn::UIntVector faceMaterials;
    tsn::DoubleVector faceNormals;
    tsn::DoubleVector faceAreas;
    tsn::UIntVector jointIndices;       // 4 per vertex
    tsn::DoubleVector jointIndexValues; // working copy of jointIndices, never copied
    tsn::DoubleVector jointWeights;     // 4 per vertex
    tsn::UIntVector polygonIds;
    std::vector<tsn::DoubleVector> uvSets;
    std::vector<tsn::UIntVector> uvIndexSets;
};

// Keeps only the elements some index refers to, in their old order, and
// renumbers the index array (read as triangles). An index at or beyond the
// element count is reported once with a warning and its triangles are
// dropped from this index array. The arrays hold equally many elements;
// nothing is done for an empty list or a null entry.
void compactIndexedValues(const std::vector<tsn::DoubleVector*>& values, const std::vector<std::size_t>& elementSizes,
                          tsn::UIntVector& indices);
void compactIndexedValues(tsn::DoubleVector& values, std::size_t elementSize, tsn::UIntVector& indices);

// Corner-angle error between the 3D triangles (positionIndices into
// mesh.positions) and their UV triangles, in radians and single precision:
// largest corner error and the sum of the corner errors over 3 x the triangle
// count (triangles with a 3D corner below 1e-8 add nothing but count). Fails
// with "Failed to compute angle distortion, no valid geometry." for fewer than
// three indices, buffers of different lengths or no finite corner; mean and
// largest start at 0.
tsn::Status angleDistortion(const Mesh& mesh, const tsn::UIntVector& positionIndices, const tsn::UIntVector& uvIndices,
                            const tsn::DoubleVector& uvs, double& mean, double& largest);

// The three clean-up steps in order: weld, degenerate removal, unused-vertex removal.
void cleanupMesh(Mesh& mesh);

} // namespace tsnx
