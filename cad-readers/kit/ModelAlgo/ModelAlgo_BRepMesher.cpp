#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_TShape.hxx>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerCapture.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/Base/Base_Threads.h"
#include "kit/Base/Base_ThreadCaches.h"
#include "kit/ModelAlgo/ModelAlgo_FaceAlone.h"
#include "kit/ModelAlgo/ModelAlgo_MeshCracks.h"
#include "kit/ModelAlgo/ModelAlgo_MeshedBoundary.h"

namespace ferrox {

namespace {

class PartCollector : public ModelData_ElementVisitor {
public:
  void operator()(const ModelData_Part& part) override {
    if (mySeen.insert(part).second) {
      parts.push_back(part);
    }
  }
  std::vector<ModelData_Part> parts;

private:
  std::unordered_set<Base_Handle, Base_HandleHash> mySeen;
};

// Shapes whose bounding-box diagonal is below this are meshed at a thousand
// times their size (a part in metres meshed as in millimetres). OpenCASCADE's
// mesher measures some of its work against fixed precisions, and took about
// twice as long for the same triangles on parts a few centimetres across in
// metres.
constexpr double kSmallestMeshedDiagonal = 1.0;
constexpr double kMeshScaleStep = 1000.0;
constexpr double kLargestMeshScale = 1e12;
// The deflections, as multiples of the asked one, at which a body whose
// mesh leaves a face without triangles is meshed again: near the asked one
// first.
constexpr double kRetriedDeflections[] = {0.8, 1.25, 0.5, 2.0};

bool SamePosition(const float* positions, std::uint32_t a, std::uint32_t b) noexcept {
  const float* p = positions + 3 * static_cast<std::size_t>(a);
  const float* q = positions + 3 * static_cast<std::size_t>(b);
  return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
}

// Merges the nodes of `indices` that share a stored position with another
// corner of a triangle, drops the triangles left with fewer than three
// distinct corners, and then the nodes no triangle uses. `merged` maps each
// node to a node at the same place (a forest, each tree's root kept).
void DropCollapsedTriangles(std::vector<std::uint32_t>& merged, ModelData_IndexedTriangleSet::Floats& positions,
                            ModelData_IndexedTriangleSet::Floats& normals,
                            ModelData_IndexedTriangleSet::Indices& indices) {
  const auto root = [&merged](std::uint32_t node) {
    while (merged[node] != node) {
      node = merged[node] = merged[merged[node]];
    }
    return node;
  };
  std::size_t kept = 0;
  for (std::size_t i = 0; i < indices.size(); i += 3) {
    const std::uint32_t a = root(indices[i]), b = root(indices[i + 1]), c = root(indices[i + 2]);
    if (a != b && b != c && a != c) {
      indices[kept++] = a;
      indices[kept++] = b;
      indices[kept++] = c;
    }
  }
  indices.resize(kept);
  // Used nodes keep their order, so each moves to a place at or before its
  // own and the move overwrites nothing still to be moved.
  constexpr std::uint32_t kUnused = ~std::uint32_t{0};
  std::vector<std::uint32_t> renumbered(merged.size(), kUnused);
  for (const std::uint32_t index : indices) {
    renumbered[index] = 0;
  }
  std::uint32_t used = 0;
  for (std::size_t node = 0; node < renumbered.size(); ++node) {
    if (renumbered[node] == kUnused) {
      continue;
    }
    std::copy_n(positions.begin() + 3 * node, 3, positions.begin() + 3 * static_cast<std::size_t>(used));
    if (!normals.empty()) {
      std::copy_n(normals.begin() + 3 * node, 3, normals.begin() + 3 * static_cast<std::size_t>(used));
    }
    renumbered[node] = used++;
  }
  for (std::uint32_t& index : indices) {
    index = renumbered[index];
  }
  positions.resize(3 * static_cast<std::size_t>(used));
  if (!normals.empty()) {
    normals.resize(3 * static_cast<std::size_t>(used));
  }
}

// One face's triangles, from the triangulation of `meshed` (the face itself
// or its enlarged copy) with its positions divided by `scale`; the
// orientation is that of `face`. Returns the number of triangles added.
//
// A triangle with two corners at one stored position has no area: the
// mesher divides a degenerated edge (a surface's pole, a cone's apex) like
// any other edge, into nodes that all lie at its one point, and gives each
// of its segments a triangle; a side shorter than a float resolves does the
// same. Written out, such a triangle gives a zero-length edge and turns its
// other sides into edges of four triangles, so the part's closed B-rep
// would read as an open mesh. Those corners are merged into one node and
// the triangles dropped.
std::size_t AddFace(const TopoDS_Face& face, const TopoDS_Face& meshed, double scale, const ModelData_Appearance& appearance,
             bool computeNormals, std::vector<ModelData_IndexedTriangleSet>& sets) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(meshed, location);
  if (triangulation.IsNull() || triangulation->NbTriangles() == 0) {
    return 0;
  }
  const gp_Trsf& trsf = location.Transformation();
  const bool located = !location.IsIdentity();
  const double shrink = 1.0 / scale;
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  const int nodes = triangulation->NbNodes();
  const int triangles = triangulation->NbTriangles();
  ModelData_IndexedTriangleSet::Floats positions(3 * static_cast<std::size_t>(nodes));
  ModelData_IndexedTriangleSet::Floats normals;
  ModelData_IndexedTriangleSet::Indices indices(3 * static_cast<std::size_t>(triangles));
  float* position = positions.data();
  for (int i = 1; i <= nodes; ++i, position += 3) {
    gp_XYZ point = triangulation->Node(i).XYZ();
    if (located) {
      trsf.Transforms(point);
    }
    if (scale != 1.0) {
      point *= shrink;
    }
    position[0] = static_cast<float>(point.X());
    position[1] = static_cast<float>(point.Y());
    position[2] = static_cast<float>(point.Z());
  }
  if (computeNormals) {
    // The surface's normal at each node's parameters (the located surface:
    // world directions); the triangles' where the surface has none there.
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(meshed);
    const bool hasParameters = !surface.IsNull() && triangulation->HasUVNodes();
    normals.resize(positions.size());
    float* normal = normals.data();
    std::optional<GeomLProp_SLProps> properties;
    if (hasParameters) {
      properties.emplace(surface, 1, 1e-9);
    }
    for (int i = 1; i <= nodes; ++i, normal += 3) {
      gp_Dir direction;
      bool found = false;
      if (hasParameters) {
        const gp_Pnt2d uv = triangulation->UVNode(i);
        properties->SetParameters(uv.X(), uv.Y());
        if (properties->IsNormalDefined()) {
          direction = properties->Normal();
          found = true;
        }
      }
      if (!found) {
        if (!triangulation->HasNormals()) {
          triangulation->ComputeNormals();
        }
        direction = triangulation->Normal(i).Transformed(trsf);
      }
      if (reversed) {
        direction.Reverse();
      }
      normal[0] = static_cast<float>(direction.X());
      normal[1] = static_cast<float>(direction.Y());
      normal[2] = static_cast<float>(direction.Z());
    }
  }
  std::vector<std::uint32_t> merged;  // filled at the first collapsed triangle
  const auto merge = [&merged](std::uint32_t a, std::uint32_t b) {
    while (merged[a] != a) a = merged[a];
    while (merged[b] != b) b = merged[b];
    merged[std::max(a, b)] = std::min(a, b);
  };
  std::uint32_t* index = indices.data();
  for (int i = 1; i <= triangles; ++i, index += 3) {
    int a, b, c;
    triangulation->Triangle(i).Get(a, b, c);
    if (reversed) {
      std::swap(b, c);
    }
    index[0] = static_cast<std::uint32_t>(a - 1);
    index[1] = static_cast<std::uint32_t>(b - 1);
    index[2] = static_cast<std::uint32_t>(c - 1);
    for (int side = 0; side < 3; ++side) {
      const std::uint32_t from = index[side], to = index[(side + 1) % 3];
      if (SamePosition(positions.data(), from, to)) {
        if (merged.empty()) {
          merged.resize(static_cast<std::size_t>(nodes));
          std::iota(merged.begin(), merged.end(), std::uint32_t{0});
        }
        merge(from, to);
      }
    }
  }
  if (!merged.empty()) {
    DropCollapsedTriangles(merged, positions, normals, indices);
  }
  const std::size_t added = indices.size() / 3;
  if (added == 0) {
    return 0;
  }
  ModelData_IndexedTriangleSet set(std::move(positions), std::move(normals), std::move(indices));
  set.SetAppearance(appearance);
  sets.push_back(std::move(set));
  return added;
}

// Faces of the meshed shape without triangles that leave a hole in its
// mesh.
std::size_t EmptyFaces(const TopoDS_Shape& shape) {
  std::size_t empty = 0;
  std::optional<TopTools_IndexedDataMapOfShapeListOfShape> edgeFaces;
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
    const TopoDS_Face& face = TopoDS::Face(it.Current());
    if (ModelAlgo_MeshedBoundary::HasTriangles(face)) continue;
    if (!edgeFaces) edgeFaces = ModelAlgo_MeshedBoundary::EdgeFaces(shape);
    if (!ModelAlgo_MeshedBoundary::EnclosesNothing(face, *edgeFaces)) ++empty;
  }
  return empty;
}

// Meshes the body at the deflection. Where the mesher leaves a face
// without triangles, the whole body is meshed again at other deflections
// (one mesh of the body, so that neighbouring faces keep sharing their
// edges' polygons) and the mesh with the fewest empty faces is kept. With
// parallelFaces OpenCASCADE meshes the faces on its own threads (the same
// triangles as on one).
void MeshBody(const TopoDS_Shape& shape, double deflection, double angle, bool parallelFaces) {
  BRepMesh_IncrementalMesh(shape, deflection, false, angle, parallelFaces);
  std::size_t empty = EmptyFaces(shape);
  if (empty == 0) return;
  double best = 1.0;
  for (const double factor : kRetriedDeflections) {
    BRepTools::Clean(shape);
    BRepMesh_IncrementalMesh(shape, deflection * factor, false, angle, parallelFaces);
    const std::size_t left = EmptyFaces(shape);
    if (left < empty) {
      empty = left;
      best = factor;
    }
    if (left == 0) return;
  }
  if (best != kRetriedDeflections[std::size(kRetriedDeflections) - 1]) {
    BRepTools::Clean(shape);
    BRepMesh_IncrementalMesh(shape, deflection * best, false, angle, parallelFaces);
  }
}

// Triangles of their own (three corners each, in the meshed shape's
// positions, divided by `scale`), with their flat normals.
void AddTriangles(const std::vector<gp_Pnt>& corners, double scale, const ModelData_Appearance& appearance,
                  bool computeNormals, std::vector<ModelData_IndexedTriangleSet>& sets) {
  ModelData_IndexedTriangleSet::Floats positions, normals;
  ModelData_IndexedTriangleSet::Indices indices;
  positions.reserve(3 * corners.size());
  indices.reserve(corners.size());
  for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
    const gp_Vec across = gp_Vec(corners[i], corners[i + 1]).Crossed(gp_Vec(corners[i], corners[i + 2]));
    const double magnitude = across.Magnitude();
    for (std::size_t c = i; c < i + 3; ++c) {
      indices.push_back(static_cast<std::uint32_t>(c));
      const gp_XYZ point = corners[c].XYZ() / scale;
      positions.insert(positions.end(), {static_cast<float>(point.X()), static_cast<float>(point.Y()),
                                         static_cast<float>(point.Z())});
      if (!computeNormals) continue;
      const gp_XYZ normal = magnitude > 0.0 ? across.XYZ() / magnitude : gp_XYZ(0, 0, 1);
      normals.insert(normals.end(), {static_cast<float>(normal.X()), static_cast<float>(normal.Y()),
                                     static_cast<float>(normal.Z())});
    }
  }
  if (indices.empty()) return;
  ModelData_IndexedTriangleSet set(std::move(positions), std::move(normals), std::move(indices));
  set.SetAppearance(appearance);
  sets.push_back(std::move(set));
}

void WarnFaceWithoutTriangles(const ModelData_Part& part, const ModelData_BRepRepresentation& brep,
                              const TopoDS_Face& face, std::size_t faceNumber, std::size_t bodyNumber) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (!logger.CanAccept(Base_Logger::Warning)) {
    return;
  }
  Base_LoggerMessageBuffer buffer;
  buffer << "face " << faceNumber;
  const Base_UTF16String name = brep.Name(face);
  if (!name.IsEmpty()) {
    buffer << " \"" << name << "\"";
  }
  buffer << " of body " << bodyNumber << " of part \"" << part.Name() << "\" gets no triangles: the mesh has a hole there";
  logger.ForcedLog(Base_Logger::Warning, buffer.Text(), {__FILE__, __func__, __LINE__});
}

// One body's mesh: its faces' triangle sets in face order, the number of
// faces left without triangles, what was logged while it was made and the
// failure that stopped it.
struct BodyMesh {
  std::vector<ModelData_IndexedTriangleSet> sets;
  std::size_t emptyFaces = 0;
  std::vector<Base_LoggerCapture::Line> log;
  std::exception_ptr failure;
};

// One part's work: its B-rep's bodies (fed from the reader on first need),
// what the feed logged and its failure, then each body's mesh.
struct PartWork {
  ModelData_Part part;
  ModelData_BRepRepresentation brep;
  std::vector<ModelData_Shape> roots;
  std::vector<Base_LoggerCapture::Line> log;
  std::exception_ptr failure;
  std::vector<BodyMesh> bodies;
};

// Meshes one body of a part (its faces' triangle sets into `mesh`); the
// warnings it gives are logged on the calling thread.
void MeshRoot(const ModelAlgo_BRepMesherParameters& parameters, const PartWork& work, std::size_t bodyIndex,
              bool parallelFaces, BodyMesh& mesh) {
  const TopoDS_Shape& shape = work.roots[bodyIndex].Shape();
  Bnd_Box box;
  BRepBndLib::Add(shape, box);
  if (box.IsVoid()) {
    return;
  }
  const double diagonal = std::sqrt(box.SquareExtent());
  if (!(diagonal > 0) || !std::isfinite(diagonal)) {
    return;
  }
  // A small shape is meshed as an enlarged copy; the copy has the
  // original's sub-shapes in the same order, so the faces pair up.
  double scale = 1.0;
  while (diagonal * scale < kSmallestMeshedDiagonal && scale < kLargestMeshScale) {
    scale *= kMeshScaleStep;
  }
  TopoDS_Shape meshed = shape;
  if (scale != 1.0) {
    gp_Trsf enlarge;
    enlarge.SetScale(gp_Pnt(0, 0, 0), scale);
    meshed = BRepBuilderAPI_Transform(shape, enlarge, true).Shape();
  }
  const double deflection = diagonal * scale * parameters.RelativeLinearDeflection();
  MeshBody(meshed, deflection, parameters.AngularDeflection(), parallelFaces);
  const ModelData_Appearance body = work.brep.Appearance(shape);
  const ModelData_Appearance fallback = body.IsNull() ? work.part.Appearance() : body;
  // Each face's triangles are taken from its triangulation side by side
  // where the faces were meshed so (each face reads its own triangulation
  // and surface), each into a list of its own; the lists then join in face
  // order, so the body's mesh is the same on any number of threads.
  struct FaceTriangles {
    TopoDS_Face face, meshed;
    ModelData_Appearance appearance;
    std::vector<ModelData_IndexedTriangleSet> sets;
    std::size_t added = 0;
    std::exception_ptr failure;
  };
  std::vector<FaceTriangles> faceTriangles;
  TopExp_Explorer meshedFaces(meshed, TopAbs_FACE);
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More() && meshedFaces.More();
       faces.Next(), meshedFaces.Next()) {
    FaceTriangles entry;
    entry.face = TopoDS::Face(faces.Current());
    entry.meshed = TopoDS::Face(meshedFaces.Current());
    const ModelData_Appearance own = work.brep.Appearance(entry.face);
    entry.appearance = own.IsNull() ? fallback : own;
    faceTriangles.push_back(std::move(entry));
  }
  const auto take = [&](std::size_t i) {
    FaceTriangles& entry = faceTriangles[i];
    try {
      entry.added = AddFace(entry.face, entry.meshed, scale, entry.appearance, parameters.ComputeNormals(), entry.sets);
    } catch (...) {
      entry.failure = std::current_exception();
    }
  };
  if (parallelFaces) {
    tbb::parallel_for(std::size_t{0}, faceTriangles.size(), take);
  } else {
    for (std::size_t i = 0; i < faceTriangles.size(); ++i) take(i);
  }
  std::optional<TopTools_IndexedDataMapOfShapeListOfShape> edgeFaces;
  for (std::size_t i = 0; i < faceTriangles.size(); ++i) {
    FaceTriangles& entry = faceTriangles[i];
    const std::size_t faceNumber = i + 1;
    if (entry.failure) std::rethrow_exception(entry.failure);
    if (entry.added != 0) {
      std::move(entry.sets.begin(), entry.sets.end(), std::back_inserter(mesh.sets));
      continue;
    }
    const TopoDS_Face& face = entry.face;
    // A face whose neighbours' meshes close over it (a sliver between two
    // edges that join the same vertices) loses nothing.
    if (!edgeFaces) edgeFaces = ModelAlgo_MeshedBoundary::EdgeFaces(meshed);
    if (ModelAlgo_MeshedBoundary::EnclosesNothing(entry.meshed, *edgeFaces)) continue;
    // Else the face is meshed on its own, and joined to its neighbours.
    const ModelAlgo_FaceAlone::Mesh alone =
        ModelAlgo_FaceAlone::Make(entry.meshed, *edgeFaces, deflection, parameters.AngularDeflection());
    if (!alone.face.IsNull() &&
        AddFace(face, alone.face, scale, entry.appearance, parameters.ComputeNormals(), mesh.sets) != 0) {
      AddTriangles(alone.join, scale, entry.appearance, parameters.ComputeNormals(), mesh.sets);
      continue;
    }
    ++mesh.emptyFaces;
    WarnFaceWithoutTriangles(work.part, work.brep, face, faceNumber, bodyIndex + 1);
  }
  // Where two edges of a face run within the deflection of each other, the
  // mesher may leave the strip between them out; it is closed with
  // triangles of its own.
  AddTriangles(ModelAlgo_MeshCracks::Close(meshed, deflection), scale, fallback, parameters.ComputeNormals(),
               mesh.sets);
}

// Bodies meshed one after another, in this order: those that share a face
// or an edge (the mesher stores its triangles and polygons on them).
using BodyGroup = std::vector<std::pair<std::size_t, std::size_t>>;  // (part, body)

// Groups the parts' bodies so that bodies sharing a face or an edge, within
// a part or across parts, are in one group, each group in the parts' and
// bodies' order; the groups are ordered by their first body.
std::vector<BodyGroup> GroupBodies(const std::vector<PartWork>& works) {
  std::vector<std::pair<std::size_t, std::size_t>> bodies;
  for (std::size_t p = 0; p < works.size(); ++p) {
    if (works[p].failure) continue;
    for (std::size_t b = 0; b < works[p].roots.size(); ++b) bodies.emplace_back(p, b);
  }
  std::vector<std::size_t> parent(bodies.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::unordered_map<const TopoDS_TShape*, std::size_t> owner;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const TopoDS_Shape& shape = works[bodies[i].first].roots[bodies[i].second].Shape();
    for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE}) {
      for (TopExp_Explorer it(shape, kind); it.More(); it.Next()) {
        const auto [found, added] = owner.emplace(it.Current().TShape().get(), i);
        if (added) continue;
        const std::size_t a = root(found->second), b = root(i);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  std::vector<BodyGroup> groups;
  std::unordered_map<std::size_t, std::size_t> groupOf;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto [found, added] = groupOf.emplace(root(i), groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(bodies[i]);
  }
  return groups;
}

// A meshing failure as the callers get it: OpenCASCADE's as a kit exception.
std::exception_ptr AsKitFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Standard_Failure& error) {
    return std::make_exception_ptr(Base_Exception(Base_UTF16String("meshing failed: ") + error.GetMessageString()));
  } catch (...) {
    return std::current_exception();
  }
}

// Feeds the parts' B-reps and meshes their bodies on the kit's threads: the
// feeds first, one task per part (parts that share a representation in one
// task, fed once), then the bodies, one task per group of bodies that share
// faces or edges. What each task logs is kept with it.
void Prepare(const ModelAlgo_BRepMesherParameters& parameters, std::vector<PartWork>& works) {
  std::vector<std::vector<std::size_t>> feeds;
  {
    std::unordered_map<Base_Handle, std::size_t, Base_HandleHash> feedOf;
    for (std::size_t p = 0; p < works.size(); ++p) {
      if (works[p].brep.IsNull()) continue;
      const auto [found, added] = feedOf.emplace(works[p].brep, feeds.size());
      if (added) feeds.emplace_back();
      feeds[found->second].push_back(p);
    }
  }
  Base_Threads::ForEach(feeds.size(), [&](std::size_t task) {
    for (const std::size_t p : feeds[task]) {
      PartWork& work = works[p];
      Base_LoggerCapture capture;
      try {
        work.roots = work.brep.Roots();
      } catch (...) {
        work.failure = std::current_exception();
      }
      work.log = capture.Take();
      work.bodies.resize(work.roots.size());
    }
  });
  const std::vector<BodyGroup> groups = GroupBodies(works);
  // Converting and repairing the B-reps on every core leaves each thread's
  // allocator pools full of freed blocks that no other thread reuses; the
  // meshing on every core would take fresh memory beside them and raise the
  // peak with each thread (a two-part assembly: 70 instead of 90 MiB on 15
  // threads and 59 instead of 70 on 8, against 49 MiB on one, in the same
  // time).
  if (Base_Threads::Count() > 1 && !feeds.empty()) Base_ThreadCaches::Release();
  // Bodies side by side on the kit's threads, and each body's faces on
  // OpenCASCADE's (which are oneTBB's too, so they share the threads): a
  // model's largest body would otherwise be meshed by one thread while the
  // others wait. One thread asked for: no threads of OpenCASCADE's either.
  const bool parallelFaces = Base_Threads::Count() > 1;
  Base_Threads::ForEach(groups.size(), [&](std::size_t task) {
    for (const auto& [p, b] : groups[task]) {
      PartWork& work = works[p];
      BodyMesh& mesh = work.bodies[b];
      Base_LoggerCapture capture;
      try {
        MeshRoot(parameters, work, b, parallelFaces, mesh);
      } catch (...) {
        mesh.failure = AsKitFailure(std::current_exception());
      }
      mesh.log = capture.Take();
    }
  });
}

// Logs what the part's work logged and counts its empty faces, in the order
// a part meshed alone gives them, and returns its polygonal representation,
// or the failure that stopped it.
ModelData_PolyRepresentation Assemble(const ModelAlgo_BRepMesherParameters& parameters, PartWork& work,
                                      std::exception_ptr& failure) {
  Base_LoggerCapture::Replay(work.log);
  if (work.failure) {
    failure = work.failure;
    return {};
  }
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create(parameters.Level());
  for (BodyMesh& mesh : work.bodies) {
    Base_LoggerCapture::Replay(mesh.log);
    if (mesh.emptyFaces != 0) {
      // Counted with the losses, beside the warnings that name them.
      Base_LeftOut::Count(Base_LeftOut::Faces, mesh.emptyFaces);
    }
    if (mesh.failure) {
      failure = mesh.failure;
      return {};
    }
    for (ModelData_IndexedTriangleSet& set : mesh.sets) poly.Add(std::move(set));
    mesh.sets.clear();
  }
  if (poly.Get().Size() == 0) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Warning)) {
      logger.ForcedLog(Base_Logger::Warning,
                       Base_UTF16String("the B-rep of part \"") + work.part.Name() + "\" gives no triangles",
                       {__FILE__, __func__, __LINE__});
    }
  }
  return poly;
}

}  // namespace

ModelAlgo_BRepMesher::ModelAlgo_BRepMesher(const ModelAlgo_BRepMesherParameters& parameters)
    : myParameters(parameters) {
  Base_Helper::InitStatic();
}

void ModelAlgo_BRepMesher::Compute(const ModelData_Model& model, bool addToParts) const {
  PartCollector collector;
  model.Accept(collector);
  std::vector<PartWork> works(collector.parts.size());
  for (std::size_t p = 0; p < works.size(); ++p) {
    works[p].part = collector.parts[p];
    works[p].brep = works[p].part.BRepRepresentation();
  }
  Prepare(myParameters, works);
  for (PartWork& work : works) {
    if (work.brep.IsNull()) continue;
    std::exception_ptr failure;
    ModelData_PolyRepresentation poly = Assemble(myParameters, work, failure);
    work.bodies.clear();
    if (!failure) {
      if (addToParts) work.part.AddRepresentation(poly);
      continue;
    }
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      Base_Logger& logger = Base_Logger::GlobalInstance();
      if (logger.CanAccept(Base_Logger::Error)) {
        Base_LoggerMessageBuffer buffer;
        buffer << "Failed to read the content of " << work.part.Name() << ": " << error.what();
        logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
      }
    }
  }
}

ModelData_PolyRepresentation ModelAlgo_BRepMesher::Compute(const ModelData_Part& part, bool addToPart) const {
  std::vector<PartWork> works(1);
  works[0].part = part;
  works[0].brep = part.BRepRepresentation();
  if (works[0].brep.IsNull()) {
    return {};
  }
  Prepare(myParameters, works);
  std::exception_ptr failure;
  ModelData_PolyRepresentation poly = Assemble(myParameters, works[0], failure);
  if (failure) std::rethrow_exception(failure);
  if (addToPart) {
    ModelData_Part(part).AddRepresentation(poly);
  }
  return poly;
}

}  // namespace ferrox
