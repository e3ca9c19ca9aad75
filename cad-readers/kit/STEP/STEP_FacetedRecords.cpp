/*
 * Swaps the one-triangle placeholder shells in a written STEP file for the real triangles, which
 * are held back from the translator. Defer stores the facets and hands out a placeholder marked by
 * its position; once the document is translated and written, Splice finds those marks in the
 * model, numbers the new records in a dry run, then copies the file with the shell lists rewritten
 * and the new records appended to the data section. Both runs go through WriteFaces with the same
 * starting number and the same shell order, and the references in the rewritten shells are right
 * because of that. Splice relies on record numbers in the file being entity numbers in the model.
 */
#include "kit/STEP/STEP_FacetedRecords.h"

#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_Axis2Placement3d.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_Plane.hxx>
#include <StepShape_FaceSurface.hxx>
#include <StepShape_OpenShell.hxx>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

namespace {

// Writes records with consecutive numbers, or only numbers them (without a
// file), so that a first pass can tell which numbers the second writes.
class Records {
public:
  Records(int first, std::FILE* file) : myNext(first), myFile(file) {}
  // Writes out what is still buffered, so the file passed in must outlive this object; Splice
  // declares its file first for that reason.
  ~Records() { Flush(); }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  int Next() const noexcept { return myNext; }

  // Starts the record of the type, the name empty; its number.
  int Start(std::string_view type) {
    // The number is used up even without a file, which keeps a dry run in step with the writing
    // run.
    const int id = myNext++;
    if (myFile) {
      myText += '#';
      Integer(id);
      myText += " = ";
      myText += type;
      // The record stays open after its empty name: what follows has to begin with a comma, and
      // End closes it. No other record may be started before that, or its text would land inside
      // this one.
      myText += "(''";
    }
    return id;
  }
  Records& Text(std::string_view text) {
    if (myFile) {
      myText += text;
      // Buffers about 1 MiB between writes, so memory stays small however many triangles there
      // are.
      if (myText.size() > (1u << 20)) Flush();
    }
    return *this;
  }
  Records& Ref(int id) {
    if (myFile) {
      myText += '#';
      Integer(id);
    }
    return *this;
  }
  // A STEP real: digits with a point, the exponent as E.
  Records& Real(double value) {
    if (!myFile) return *this;
    char digits[40];
    // Gives the shortest digits that read back as the same double, whatever the locale; 40
    // characters are ample for that.
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    const std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
    const std::size_t exponent = number.find('e');
    const std::string_view mantissa = number.substr(0, exponent);
    myText += mantissa;
    // The point goes before the exponent: 5 becomes "5.", 1e-07 becomes "1.E-07" and 1.5 stays as
    // it is.
    if (mantissa.find('.') == std::string_view::npos) myText += '.';
    if (exponent != std::string_view::npos) {
      myText += 'E';
      myText += number.substr(exponent + 1);
    }
    return *this;
  }
  Records& Triple(double x, double y, double z) {
    return Text(",(").Real(x).Text(",").Real(y).Text(",").Real(z).Text(")");
  }
  void End() {
    if (!myFile) return;
    myText += ");\n";
    if (myText.size() > (1u << 20)) Flush();
  }
  void Flush() {
    if (myFile && !myText.empty()) {
      // A short write is remembered rather than thrown, since the destructor calls this too; the
      // caller has to ask Failed after the last Flush.
      if (std::fwrite(myText.data(), 1, myText.size(), myFile) != myText.size()) myFailed = true;
      myText.clear();
    }
  }
  bool Failed() const noexcept { return myFailed; }

private:
  void Integer(int value) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    myText.append(digits, written.ptr);
  }

  int myNext;
  std::FILE* myFile;
  std::string myText;
  bool myFailed = false;
};

// The records of the facets' faces: a point and a vertex per corner used, a
// line and an edge per side (shared by the two triangles that have it),
// and per triangle a plane through its first corner facing along its
// winding, bounded by a loop of the three edges. The faces' numbers.
std::vector<int> WriteFaces(const Exchange_FacetedShell::Facets& facets, Records& records) {
  const auto& points = facets.points;
  const std::uint64_t nodes = points.size();
  // Zero means not written yet, which works because record numbers here start at 1 or above.
  std::vector<int> pointIds(points.size(), 0);  // the vertex is the next record
  auto vertex = [&](std::uint32_t i) {
    if (pointIds[i] == 0) {
      pointIds[i] = records.Start("CARTESIAN_POINT");
      records.Triple(points[i].X(), points[i].Y(), points[i].Z()).End();
      // Must directly follow its point: edges refer to the vertex as the point's number plus one.
      records.Start("VERTEX_POINT");
      records.Text(",").Ref(pointIds[i]).End();
    }
    return pointIds[i];
  };
  auto direction = [&](const gp_Vec& along) {
    // gp_Dir raises an exception for a vector of no length, so coinciding corners or a triangle
    // without area end the writing. In Splice the dry run meets this first, before the target file
    // is opened.
    const gp_Dir unit(along);
    const int id = records.Start("DIRECTION");
    records.Triple(unit.X(), unit.Y(), unit.Z()).End();
    return id;
  };
  // Edges run from their lower vertex to their higher one.
  std::unordered_map<std::uint64_t, int> edges;
  edges.max_load_factor(1.0f);
  auto edge = [&](std::uint32_t low, std::uint32_t high) {
    // The key is unique because high is below nodes, and it is computed in 64 bits: with 4 points,
    // edge 1-3 gets 1 * 4 + 3 = 7, which no other pair gives. The reference stays valid below, as
    // neither vertex nor direction touches this map.
    int& id = edges[low * nodes + high];
    if (id == 0) {
      const int from = vertex(low), to = vertex(high);
      const int along = direction(gp_Vec(points[low], points[high]));
      const int vector = records.Start("VECTOR");
      records.Text(",").Ref(along).Text(",1.").End();
      const int line = records.Start("LINE");
      records.Text(",").Ref(from).Text(",").Ref(vector).End();
      id = records.Start("EDGE_CURVE");
      records.Text(",").Ref(from + 1).Text(",").Ref(to + 1).Text(",").Ref(line).Text(",.T.").End();
    }
    return id;
  };
  std::vector<int> faces;
  faces.reserve(facets.triangles.size());
  for (const auto& corner : facets.triangles) {
    const gp_Pnt& a = points[corner[0]];
    int sides[3];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t from = corner[k], to = corner[(k + 1) % 3];
      const int id = edge(std::min(from, to), std::max(from, to));
      sides[k] = records.Start("ORIENTED_EDGE");
      // A side that runs against its stored edge is marked reversed. Triangle 0,1,2 has sides 0-1
      // and 1-2 as .T., while 2-0 uses edge 0-2 as .F.; a neighbour with the same winding takes
      // each shared edge the other way.
      records.Text(",*,*,").Ref(id).Text(from < to ? ",.T." : ",.F.").End();
    }
    const int loop = records.Start("EDGE_LOOP");
    records.Text(",(").Ref(sides[0]).Text(",").Ref(sides[1]).Text(",").Ref(sides[2]).Text(")").End();
    const int bound = records.Start("FACE_BOUND");
    records.Text(",").Ref(loop).Text(",.T.").End();
    const int normal = direction(gp_Vec(a, points[corner[1]]).Crossed(gp_Vec(a, points[corner[2]])));
    // The first side lies in the plane, so it is perpendicular to the normal as a reference
    // direction should be.
    const int reference = direction(gp_Vec(a, points[corner[1]]));
    const int placement = records.Start("AXIS2_PLACEMENT_3D");
    // The corner was written with the sides above, so vertex merely looks up its number here;
    // writing it now would put a record inside this open one.
    records.Text(",").Ref(vertex(corner[0])).Text(",").Ref(normal).Text(",").Ref(reference).End();
    const int plane = records.Start("PLANE");
    records.Text(",").Ref(placement).End();
    faces.push_back(records.Start("ADVANCED_FACE"));
    records.Text(",(").Ref(bound).Text("),").Ref(plane).Text(",.T.").End();
  }
  return faces;
}

// Where a stand-in is in the translated model.
struct StandIn {
  int shell = 0;
  int face = 0;
  std::unordered_set<int> dropped;  // the face's own records
};

// The face's records that nothing but the face and the shell refer to, the
// face among them: what the records reachable from it leave after those
// another record refers to, and what those refer to, are taken out.
std::unordered_set<int> OwnRecords(const Interface_Graph& graph, const Handle(StepData_StepModel)& model,
                                   const Handle(Standard_Transient)& face, int shell) {
  // First collects everything reachable from the face; the insert test keeps shared or cyclic
  // references from being visited twice.
  std::unordered_set<int> own{model->Number(face)};
  std::vector<int> pending{model->Number(face)};
  while (!pending.empty()) {
    const int number = pending.back();
    pending.pop_back();
    for (Interface_EntityIterator it = graph.Shareds(model->Value(number)); it.More(); it.Next()) {
      const int shared = model->Number(it.Value());
      if (own.insert(shared).second) pending.push_back(shared);
    }
  }
  // Repeats until nothing changes, because a record taken out becomes an outside user of what it
  // refers to. If a record other than the shell refers to the face itself, the whole set empties
  // and nothing is dropped.
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<int> kept;
    for (const int number : own) {
      for (Interface_EntityIterator it = graph.Sharings(model->Value(number)); it.More(); it.Next()) {
        const int by = model->Number(it.Value());
        if (by != shell && own.count(by) == 0) {
          kept.push_back(number);
          break;
        }
      }
    }
    // Erased after the scan, since erasing during it would invalidate the loop's iterator.
    for (const int number : kept) own.erase(number);
    while (!kept.empty()) {
      const int number = kept.back();
      kept.pop_back();
      changed = true;
      for (Interface_EntityIterator it = graph.Shareds(model->Value(number)); it.More(); it.Next()) {
        const int shared = model->Number(it.Value());
        if (own.erase(shared) != 0) kept.push_back(shared);
      }
    }
  }
  return own;
}

// The stand-ins in the model, in the order they were made: single-face open
// shells whose plane lies at (k + 1, 0, 0).
std::vector<StandIn> FindStandIns(const Handle(StepData_StepModel) & model, std::size_t count) {
  std::vector<StandIn> found(count);
  for (int i = 1; i <= model->NbEntities(); ++i) {
    const Handle(StepShape_OpenShell) shell = Handle(StepShape_OpenShell)::DownCast(model->Value(i));
    if (shell.IsNull() || shell->NbCfsFaces() != 1) continue;
    const Handle(StepShape_FaceSurface) face = Handle(StepShape_FaceSurface)::DownCast(shell->CfsFacesValue(1));
    if (face.IsNull()) continue;
    const Handle(StepGeom_Plane) plane = Handle(StepGeom_Plane)::DownCast(face->FaceGeometry());
    if (plane.IsNull() || plane->Position().IsNull() || plane->Position()->Location().IsNull()) continue;
    const Handle(StepGeom_CartesianPoint) at = plane->Position()->Location();
    // Compared exactly: Defer places its marks at whole numbers on the x axis, and anything off
    // them is taken for ordinary geometry.
    if (at->NbCoordinates() != 3 || at->CoordinatesValue(2) != 0.0 || at->CoordinatesValue(3) != 0.0) continue;
    const double mark = at->CoordinatesValue(1);
    // Written as a negation so that NaN is skipped as well. With 3 shells, 2.0 is accepted and
    // becomes index 1, while 0, 2.5 and 4 are passed over.
    if (!(mark >= 1.0 && mark <= static_cast<double>(count)) || mark != std::floor(mark)) continue;
    StandIn& standIn = found[static_cast<std::size_t>(mark) - 1];
    if (standIn.shell != 0) throw Base_Exception("the STEP writer's faceted shells: a stand-in shell written twice");
    standIn.shell = i;
    standIn.face = model->Number(face);
  }
  for (const StandIn& standIn : found) {
    if (standIn.shell == 0) throw Base_Exception("the STEP writer's faceted shells: a stand-in shell not written");
  }
  const Interface_Graph graph(model);
  for (StandIn& standIn : found) {
    standIn.dropped = OwnRecords(graph, model, model->Value(standIn.face), standIn.shell);
  }
  return found;
}

// The end of the record starting at `start`: after its ';' (outside
// strings) and the line's end.
std::size_t RecordEnd(const std::string& text, std::size_t start) {
  bool quoted = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    // A quote doubled inside a string flips this twice and so leaves it unchanged; a ';' within a
    // name does not end the record.
    if (text[i] == '\'') quoted = !quoted;
    if (text[i] == ';' && !quoted) {
      ++i;
      while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
      return i;
    }
  }
  throw Base_Exception("the STEP writer's file ends inside a record");
}

}  // namespace

TopoDS_Shell STEP_FacetedRecords::Defer(Exchange_FacetedShell::Facets facets) {
  // Counted from 1 before the shell is stored, so mark k belongs to myShells[k - 1], the index
  // FindStandIns works back to.
  const double mark = static_cast<double>(myShells.size() + 1);
  Exchange_FacetedShell::Facets standIn;
  // All three corners have x equal to the mark, and the first is the location that FindStandIns
  // looks for.
  standIn.points = {gp_Pnt(mark, 0, 0), gp_Pnt(mark, 1, 0), gp_Pnt(mark, 0, 1)};
  standIn.triangles = {{0, 1, 2}};
  myShells.push_back(std::move(facets));
  return Exchange_FacetedShell::Make(standIn);
}

void STEP_FacetedRecords::Splice(const Handle(StepData_StepModel) & model, const std::string& from,
                                 const std::string& to) const {
  const std::vector<StandIn> standIns = FindStandIns(model, myShells.size());
  std::unordered_map<int, std::size_t> shells;
  std::unordered_set<int> dropped;
  for (std::size_t k = 0; k < standIns.size(); ++k) {
    shells.emplace(standIns[k].shell, k);
    dropped.insert(standIns[k].dropped.begin(), standIns[k].dropped.end());
  }
  // The faces' numbers, after the translator's records.
  const int first = model->NbEntities() + 1;
  std::vector<std::vector<int>> faces;
  {
    // Shell records come before the appended faces in the file, so the numbers must be known in
    // advance. For a model of 500 entities both runs start at 501.
    Records numbering(first, nullptr);
    for (const auto& facets : myShells) faces.push_back(WriteFaces(facets, numbering));
  }

  std::ifstream in(from, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened has its fail bit set without end of file, and is refused here.
  if (!in.good() && !in.eof()) throw Base_Exception("the STEP writer's file cannot be read");
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(to.c_str(), "wb"), &std::fclose);
  if (!out) throw Base_Exception("the STEP file cannot be written");
  Records records(first, out.get());
  std::size_t rewritten = 0;
  bool data = false, appended = false;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '#') {
      const std::size_t end = RecordEnd(text, at);
      int number = 0;
      std::from_chars(text.data() + at + 1, text.data() + end, number);
      // A number that does not parse stays 0 and is refused; one from first upwards would collide
      // with the appended records.
      if (number <= 0 || number >= first)
        throw Base_Exception("the STEP writer's file numbers a record unknown to its model");
      const auto shell = shells.find(number);
      if (shell != shells.end()) {
        // The stand-in face, the last reference of the shell's list, gives
        // way to the faces.
        const std::string record = text.substr(at, end - at);
        const std::string face = "(#" + std::to_string(standIns[shell->second].face) + ")";
        const std::size_t kind = record.find(" = OPEN_SHELL(");
        // Searched from the end, so that a shell name holding the same text is not mistaken for
        // the list.
        const std::size_t listed = record.rfind(face);
        if (kind == std::string::npos || listed == std::string::npos) {
          throw Base_Exception("the STEP writer's file does not hold a stand-in shell where its model does");
        }
        // Keeps the opening parenthesis, and the tail below starts at the closing one: with face
        // 41, "#40 = OPEN_SHELL('',(#41));" becomes "#40 = OPEN_SHELL('',(#501,#530));" for new
        // faces 501 and 530.
        records.Text(std::string_view(record).substr(0, listed + 1));
        const std::vector<int>& ids = faces[shell->second];
        for (std::size_t i = 0; i < ids.size(); ++i) {
          if (i > 0) records.Text(i % 8 == 0 ? ",\n  " : ",");
          records.Ref(ids[i]);
        }
        records.Text(std::string_view(record).substr(listed + face.size() - 1));
        ++rewritten;
      } else if (dropped.count(number) == 0) {
        records.Text(std::string_view(text).substr(at, end - at));
      }
      at = end;
      continue;
    }
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line = std::string_view(text).substr(at, end - at);
    // Compares without the line end, so both CRLF and LF files match; the copied line keeps its
    // own.
    const std::string_view trimmed = line.substr(0, line.find_last_not_of("\r\n") + 1);
    if (trimmed == "DATA;") data = true;
    // The header section ends with ENDSEC; too, so the new records wait for the one after DATA;.
    if (data && !appended && trimmed == "ENDSEC;") {
      for (const auto& facets : myShells) WriteFaces(facets, records);
      appended = true;
    }
    records.Text(line);
    at = end;
  }
  // Has to come before the checks below, or an error in writing the last buffer would go
  // unnoticed.
  records.Flush();
  if (rewritten != myShells.size() || !appended) {
    throw Base_Exception("the STEP writer's file does not hold every stand-in shell");
  }
  // fflush hands over what the C library still buffers, so that a full disk, for one, is reported
  // here instead of being lost in the closing.
  if (records.Failed() || std::fflush(out.get()) != 0) throw Base_Exception("the STEP file cannot be written");
}

}  // namespace ferrox
