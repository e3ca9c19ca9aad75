#pragma once
// Small numeric routines over indexed triangle meshes and charts: areas,
// per-triangle normals with areas and corner angles, centroids, the split of
// vertex normals along hard edges and the accumulation of vertex normals.
// None of them checks its inputs: every corner index must address a vertex.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsn {

// Half the length of (p0 - p1) x (p0 - p2) of triangle t.
double computeTriangleArea(const UIntVector& indices, const DoubleVector& positions, std::size_t t);
// Sum of the triangle areas.
double computeMeshArea(const UIntVector& indices, const DoubleVector& positions);
// UV area of triangle t of a chart (absolute value, so mirrored charts count alike).
double computeChartUVTriangleArea(const Chart& chart, std::size_t t);
double computeChartUVArea(const Chart& chart);

// Fills three normal values per triangle, and optionally one area per triangle
// and three corner angles (radians) per triangle. A triangle whose normal is
// not finite (degenerate) gets (0, 0, 1).
void computeTriangleNormals(const std::uint32_t* indices, std::size_t indexCount, const double* positions,
                            std::vector<double>& normals, std::vector<double>* areas, std::vector<double>* angles);
void computeTriangleNormals(const UIntVector& indices, const DoubleVector& positions, std::vector<double>& normals,
                            std::vector<double>* areas, std::vector<double>* angles);

// Centroid of every triangle, three values per triangle.
void computeTriangleCentroids(const UIntVector& indices, const DoubleVector& positions, DoubleVector& centroids);

// Normal index per corner: corners of one vertex keep the vertex number while
// their triangles meet across shared edges at no more than hardAngle
// (radians); every further smooth fan of a vertex takes a new number at or
// above vertexCount. A hard angle of exactly pi keeps the position indices.
void computeNormalIndices(const UIntVector& indices, const std::vector<double>& triangleNormals,
                          std::size_t vertexCount, UIntVector& normalIndices, std::uint64_t& normalCount,
                          double hardAngle);

// Sum of the triangle normals per normal index, weighted by the corner
// angles (or 1 when absent), normalised; a non-finite sum gives (0, 0, 1),
// a zero sum stays zero.
void accumulateVertexNormalsByAngle(const UIntVector& normalIndices, std::uint64_t normalCount,
                                    const std::vector<double>& triangleNormals, const std::vector<double>* angles,
                                    DoubleVector& vertexNormals);
// The same weighted by the triangle areas (or 1 when absent); a sum that
// cannot be normalised gives (0, 0, 1).
void accumulateVertexNormalsByArea(const UIntVector& normalIndices, std::uint64_t normalCount,
                                   const std::vector<double>& triangleNormals, const std::vector<double>* areas,
                                   DoubleVector& vertexNormals);

// destination row i = source row rowIndices[i], rows of width values.
void gatherRows(const DoubleVector& source, std::size_t width, const std::vector<std::uint64_t>& rowIndices,
                DoubleVector& destination);

} // namespace tsn
