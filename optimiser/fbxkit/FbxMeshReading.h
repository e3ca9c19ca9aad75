#pragma once
// Reading of the geometry records of one mesh, and the renumbering of its
// polygons that both the reading (dropping broken polygons) and the
// triangulation use.
#include "fbxkit/FbxObjects.h"

#include <string>
#include <vector>

namespace fbxkit {

// Fills the mesh from its "Geometry" record. Layer elements whose sizes do
// not match their mapping are left out with a detail; polygons with corners
// outside the control points are dropped with their element entries and a
// warning. The record's value arrays are freed as they are read (nothing
// reads them later), so that the mesh's own arrays can reuse their memory.
void readMeshRecord(FbxRecord& record, FbxMesh& mesh, std::vector<std::string>& details,
                    std::vector<std::string>& warnings);

// Rebuilds the polygons: new corner i is old corner cornerSources[i], new
// polygon p spans starts[p] .. starts[p + 1] - 1 and comes from old polygon
// polygonSources[p]. Polygon-vertex element entries follow the corners,
// polygon entries the polygons; control-point and all-same entries stay.
void rebuildPolygons(FbxMesh& mesh, const FbxArray<int>& cornerSources, FbxArray<int> starts,
                     const FbxArray<int>& polygonSources);

// The element part of rebuildPolygons, for a caller that has set the new
// polygons itself; cornerSources is read only when hasPolygonVertexElements.
void remapElements(FbxMesh& mesh, const FbxArray<int>& cornerSources, const FbxArray<int>& polygonSources);
// Whether a normal or UV element of the mesh is mapped by polygon vertex.
bool hasPolygonVertexElements(const FbxMesh& mesh);

} // namespace fbxkit
