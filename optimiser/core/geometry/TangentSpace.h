#pragma once
// MikkTSpace tangent frames (Morten S. Mikkelsen, "Simulation of Wrinkled
// Surfaces Revisited", 2008, and the MikkTSpace reference algorithm),
// computed in single precision. The generator reads faces of 3 or 4 corners
// through callbacks and hands each corner's frame back through output
// callbacks, so it knows nothing of the caller's mesh. Differences from the
// reference: normalisation of a zero vector gives the zero vector, a zero
// tangent or bitangent of a group becomes (1, 0, 0) or (0, 1, 0), and
// degenerate triangles take their frames through the corners that share
// their welded address.
#include <cstdint>
#include <vector>

namespace tsn {

struct TangentSpaceContext;

struct TangentSpaceCallbacks {
    int (*getFaceCount)(const TangentSpaceContext* context);
    int (*getFaceCornerCount)(const TangentSpaceContext* context, int face);
    void (*getPosition)(const TangentSpaceContext* context, float position[3], int face, int corner);
    void (*getNormal)(const TangentSpaceContext* context, float normal[3], int face, int corner);
    void (*getTexCoord)(const TangentSpaceContext* context, float texCoord[2], int face, int corner);
    // Optional: tangent and handedness sign (+1 or -1).
    void (*setTangentSpaceBasic)(const TangentSpaceContext* context, const float tangent[3], float sign, int face,
                                 int corner);
    // Optional: the whole frame.
    void (*setTangentSpace)(const TangentSpaceContext* context, const float tangent[3], const float bitangent[3],
                            float tangentMagnitude, float bitangentMagnitude, int orientationPreserving, int face,
                            int corner);
};

struct TangentSpaceContext {
    const TangentSpaceCallbacks* callbacks = nullptr;
    void* userData = nullptr;
};

// True when frames were computed and delivered for every corner of every
// face of 3 or 4 corners; false (nothing delivered) when a reading callback
// is missing, there are no faces or none has 3 or 4 corners.
bool generateTangentSpace(const TangentSpaceContext* context, float angularThresholdDeg);
bool generateTangentSpaceDefault(const TangentSpaceContext* context);

// out: four values per normal, the tangent and the handedness sign (+1 when
// (normal x tangent) . bitangent > 0, else -1).
void buildSignedTangents(const std::vector<double>& normals, const std::vector<double>& tangents,
                         const std::vector<double>& bitangents, std::vector<double>& out);

// Per-corner tangents and bitangents of each triangle (corner k of triangle t
// at 9t + 3k).
void computeCornerTangents(const std::vector<std::uint64_t>& positionIndices, const std::vector<std::uint64_t>& uvIndices,
                           const std::vector<double>& positions, const std::vector<double>& texCoords,
                           std::vector<double>& tangents, std::vector<double>& bitangents);
// Sums of the corner frames per vertex, normalised.
void accumulateVertexTangents(const std::vector<std::uint64_t>& cornerVertices, const std::vector<double>& cornerTangents,
                              const std::vector<double>& cornerBitangents, std::size_t vertexCount,
                              std::vector<double>& tangents, std::vector<double>& bitangents);
// Gram-Schmidt of the tangents against the normals; bitangent = n x t.
void orthonormalizeTangents(const std::vector<double>& normals, std::vector<double>& tangents,
                            std::vector<double>& bitangents);

} // namespace tsn
