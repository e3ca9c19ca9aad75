/*
 * Runs the catiaBRepCheck tool as a separate process on part files made in memory and compares its
 * exit code and printed lines with values known from geometry. A builder collects the objects of
 * one or more fixture bodies, a file writer wraps its stream into a whole part, and a temporary
 * file hands that part to the tool. The tests then match the output as exact text or read its
 * numbers back with sscanf, so they depend on the wording and order of what the tool prints.
 * Expected volumes and areas come from closed formulas, and the display meshes from solids that
 * OpenCASCADE builds itself.
 */
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>

#include "testsupport/CATTest_BRepFixtures.h"
#include "testsupport/CATTest_CgrScene.h"
#include "testsupport/CATTest_UvrWriter.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_TempFile.h"

namespace ferrox::internal {
namespace {

using test::CATTest_BRepFixtures;
using test::CATTest_FileWriter;
using test::CATTest_TempFile;
using test::CgmBRepBuilder;

struct CheckRun
{
    // Stays -1 when the process did not end by itself, for example when a signal killed it, so a
    // crash can't pass for one of the tool's exit codes 0, 1 and 2.
    int exitCode = -1;
    std::string out;
};

// Runs the tool through the shell and returns once it has ended. The arguments are pasted in
// without quotes, so the shell splits them at blanks: that is how a test passes several, and why a
// path must not contain one. Only standard output is kept; the usage text and a failed STEP export
// go to standard error and don't show up in the result.
CheckRun Check(const std::string& arguments)
{
    const std::string command = std::string(CATIA_BREP_CHECK) + " " + arguments + " 2>/dev/null";
    CheckRun run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    // Reads until the tool closes its output. Stopping earlier could leave it blocked on a full
    // pipe or ended by a signal. The buffer has no terminating zero, so exactly n characters are
    // appended.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code itself, so the code has to be extracted, and
    // that is only meaningful after a normal exit.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A part whose geometry holds the cylinder and the box, the first plane of
// the box spoiled when asked.
std::vector<unsigned char> Part(bool brokenPlane, std::uint64_t& cylinder, std::uint64_t& box)
{
    CgmBRepBuilder builder;
    builder.writer.version = 1718;
    builder.writer.flags = test::CATTest_CGMWriter::CurrentFlags;
    // The returned ids are those of the bodies, which the tool prints at the start of each body's
    // line. They go back through the reference parameters so that a test can predict that text.
    cylinder = CATTest_BRepFixtures::AddCylinder(builder, 10.0, 20.0);
    // Ids are handed out in sequence, so the next one belongs to the first object the box adds. It
    // has to be worked out before the box is added.
    const std::uint64_t firstOfBox = builder.LastId() + 1;
    box = CATTest_BRepFixtures::AddBox(builder, 40.0, 30.0, 20.0);
    if (brokenPlane) {
        // An axis of length zero leaves the plane without a normal, so no surface can be made from
        // it. The cast relies on the first object of the box being a plane.
        static_cast<CATSchema_Plane&>(builder.Edit(firstOfBox)).firstAxis = {0.0, 0.0, 0.0};
    }
    CATTest_FileWriter writer;
    writer.symbols = CATTest_FileWriter::PartSymbols();
    writer.linkNumbers = {1, 2, 3};
    writer.geometry = builder.Stream();
    // The tool takes the third header value as its model tolerance. It is set after the stream has
    // been assigned, because that assignment replaces the whole geometry with its header.
    writer.geometry.headerValues[2] = 1e-3;
    return writer.Part();
}

// Repeats the tool's format for a body, so a change there has to be made here as well. "valid yes"
// and "free edges 0" are fixed, which limits it to sound, closed bodies. Volume and area are
// compared to six decimals: 2000π must appear as 6283.185307.
std::string Line(std::uint64_t id, int solids, int faces, int edges, int vertices, double volume, double area,
                 int messages)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "body %lu: solids %d, faces %d, edges %d, vertices %d, valid yes, free edges 0, volume %.6f, "
                  "area %.6f, messages %d\n",
                  static_cast<unsigned long>(id), solids, faces, edges, vertices, volume, area, messages);
    return line;
}

TEST(CATIABRepCheck, EachBodyOfThePartIsRebuiltAndChecked)
{
    std::uint64_t cylinder = 0;
    std::uint64_t box = 0;
    const CATTest_TempFile file(Part(false, cylinder, box), "bodies.CATPart");
    // An empty file made in advance reserves the path that the tool then overwrites with its
    // export.
    const CATTest_TempFile step({}, "bodies.step");
    const CheckRun run = Check(file.Path() + " --step " + step.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The whole output has to match, so an extra message, exception or tessellation line fails the
    // test too. The cylinder has a volume of π·10²·20 = 2000π and an area of 2π·10·(10 + 20) =
    // 600π; its three edges are two circles and a seam. The box has 40·30·20 = 24000 and 2·(1200 +
    // 800 + 600) = 5200.
    EXPECT_EQ(run.out, Line(cylinder, 1, 3, 3, 2, 2000.0 * M_PI, 600.0 * M_PI, 0) +
                           Line(box, 1, 6, 12, 8, 24000.0, 5200.0, 0));
    // The tool returns 0 even when the export fails, so only the content of the file shows that it
    // was written. This is the line every STEP file starts with.
    std::ifstream written(step.Path());
    std::string head;
    std::getline(written, head);
    EXPECT_EQ(head, "ISO-10303-21;");
}

// A broken surface costs its face: the run still succeeds, the shell keeps
// its other faces, and both messages name their entities.
TEST(CATIABRepCheck, ABrokenSurfaceIsReportedAndTheRestKept)
{
    std::uint64_t cylinder = 0;
    std::uint64_t box = 0;
    const CATTest_TempFile file(Part(true, cylinder, box), "broken.CATPart");
    const CheckRun run = Check(file.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The five faces left still use all 12 edges and 8 vertices of the box. The text stops after
    // "valid " because the test leaves the verdict on the open shell undecided.
    EXPECT_NE(run.out.find("faces 5, edges 12, vertices 8, valid "), std::string::npos) << run.out;
    // The cylinder's body is the last object added before the box, so the spoiled plane has the id
    // right after it.
    EXPECT_NE(run.out.find("message: Failed to convert surface (Plane id " + std::to_string(cylinder + 1) + ")"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("message: CATIA Shell linked object conversion failed (Face id "), std::string::npos)
        << run.out;
}

// The numbers of one body line. The counts start at -1, a value the tool never prints for them, so
// a field that was not read can't look like a result.
struct BodyLine
{
    int solids = -1, faces = -1, edges = -1, vertices = -1, freeEdges = -1, messages = -1;
    std::string valid;
    double volume = 0.0, area = 0.0;
};

// Reads the body line at the very start of the output; later lines are ignored, which is enough
// for a part with one body. It returns false as soon as a field or the text between fields
// differs.
bool ParseLine(const std::string& out, BodyLine& line)
{
    unsigned long id = 0;
    char valid[8] = {};
    // All ten conversions must succeed, the id among them although it is not handed on. At most
    // seven letters are read for the verdict, leaving room for the terminating zero in the
    // eight-character array. The comma expression copies the verdict into the string only after
    // the count has matched, and yields true.
    return std::sscanf(out.c_str(),
                       "body %lu: solids %d, faces %d, edges %d, vertices %d, valid %7[a-z], free edges %d, "
                       "volume %lf, area %lf, messages %d",
                       &id, &line.solids, &line.faces, &line.edges, &line.vertices, valid, &line.freeEdges,
                       &line.volume, &line.area, &line.messages) == 10 &&
           (line.valid = valid, true);
}

// Every closed fixture as a part of its own, at the legacy and the current stream
// layout: the tool rebuilds one valid closed solid with the face count as
// written, the analytic volume and area, and no message.
TEST(CATIABRepCheck, EveryFixtureThroughAPartFile)
{
    CATSchema_MathTransformation mirror;
    // Index 8 is the last diagonal entry of the 3 by 3 matrix, so this flips z. Neither the
    // mirroring nor the shift changes volume or area, and the row below expects the plain
    // cylinder's numbers.
    mirror.matrix[8] = -1.0;
    mirror.translation = {5.0, 0.0, 0.0};
    CATSchema_MathTransformation scale;
    // 0, 4 and 8 are the diagonal entries, giving an even scale of 1.5. Volume grows by 1.5³ =
    // 3.375 and area by 1.5² = 2.25, the factors used in the table.
    for (int i : {0, 4, 8}) {
        scale.matrix[i] = 1.5;
    }
    // The box with its top on a procedural offset of 2 over one of 3 over a
    // plane 5 below it, and with two sides on a sweep and a sweep segment.
    const CATTest_BRepFixtures::SurfaceHook offsetLid = [](CgmBRepBuilder& b, int face, std::uint64_t plane) {
        // The hook is called with a face's number and the id of its plane and returns the id of
        // the surface to use. Handing back the plane's id leaves the face as it was.
        if (face != 1) {
            return plane;
        }
        // The plane drops by 5 and the nested offsets of 3 and 2 bring the surface back to where
        // it was, at heights 20, 15, 18 and 20. Volume and area thus stay those of the plain box,
        // and an offset that is lost or applied with the wrong sign shows up in them.
        static_cast<CATSchema_Plane&>(b.Edit(plane)).origin.z -= 5.0;
        b.Add<CATSchema_ProcOffsetSurface>({plane}).offset = 3.0;
        // The last id is read before the new object is added, so the outer offset links to the
        // inner one.
        b.Add<CATSchema_ProcOffsetSurface>({b.LastId()}).offset = 2.0;
        return b.LastId();
    };
    const CATTest_BRepFixtures::SurfaceHook swept = [](CgmBRepBuilder& b, int face, std::uint64_t plane) {
        // The sweep merely links to the plane and replaces it as the surface of the face, so the
        // box is still expected to have its plain volume and area.
        if (face == 2) {
            b.Add<CATSchema_SweepSurface>({plane});
            return b.LastId();
        }
        if (face == 3) {
            b.Add<CATSchema_SweepSegmentSurface>({plane});
            return b.LastId();
        }
        return plane;
    };
    // Rounding an edge of length 40 with radius 5 removes, per unit of length, a 5 by 5 square
    // less a quarter disc: 25 - 19.635 = 5.365. Over the whole edge that is 214.6, leaving about
    // 23785.4.
    const double filletedVolume = 24000.0 - 40.0 * (25.0 - 25.0 * M_PI / 4.0);
    // The two faces at the edge each lose a strip of 5 by 40, together 400. The fillet adds a
    // quarter cylinder of (π/2)·5·40 = 100π, and each end face loses the same 5.365 corner. The
    // result is about 5103.4.
    const double filletedArea = 5200.0 - 400.0 + 100.0 * M_PI - 2.0 * (25.0 - 25.0 * M_PI / 4.0);
    const struct
    {
        const char* name;
        // Returns the id of the body, which the loop below doesn't need because each part holds a
        // single body.
        std::function<std::uint64_t(CgmBRepBuilder&)> add;
        int faces;
        // The last value is the allowed error as a share of the expected one: 1e-6 of 24000 is
        // 0.024. The filleted boxes get 1e-5. The tube's volume is π·(10² - 8²)·20 = 720π; its
        // area is 2π·(10 + 8)·20 for the walls plus two rings of 36π, in all 792π. The shelled box
        // has walls of 2, so the cavity is 36 by 26 by 16; its volume is subtracted while its
        // surface is added.
        double volume, area, relative;
    } fixtures[] = {
        {"box", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddBox(b, 40.0, 30.0, 20.0); }, 6, 24000.0,
         5200.0, 1e-6},
        {"cylinder", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0); }, 3,
         2000.0 * M_PI, 600.0 * M_PI, 1e-6},
        {"filleted box, full sections",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddFilletedBox(b, 40.0, 30.0, 20.0, 5.0); }, 7,
         filletedVolume, filletedArea, 1e-5},
        {"filleted box, half sections",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddFilletedBox(b, 40.0, 30.0, 20.0, 5.0, true); }, 7,
         filletedVolume, filletedArea, 1e-5},
        {"hemisphere, k = 1", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddHemisphere(b, 10.0); }, 2,
         2000.0 * M_PI / 3.0, 300.0 * M_PI, 1e-6},
        {"hemisphere, k = -1", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddHemisphere(b, 10.0, -1.0); },
         2, 2000.0 * M_PI / 3.0, 300.0 * M_PI, 1e-6},
        {"NURBS lid cut", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddNURBSLidBox(b, 10.0); }, 6,
         24000.0, 5200.0, 1e-6},
        {"NURBS lid whole", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddNURBSLidBox(b, 0.0); }, 6,
         24000.0, 5200.0, 1e-6},
        {"mirrored cylinder",
         [&](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0, &mirror); }, 3,
         2000.0 * M_PI, 600.0 * M_PI, 1e-6},
        {"scaled cylinder", [&](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0, &scale); },
         3, 2000.0 * M_PI * 3.375, 600.0 * M_PI * 2.25, 1e-6},
        {"tube", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddTube(b, 10.0, 8.0, 20.0); }, 4,
         720.0 * M_PI, 792.0 * M_PI, 1e-6},
        {"tube over a nested offset",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddTube(b, 10.0, 8.0, 20.0, true); }, 4, 720.0 * M_PI,
         792.0 * M_PI, 1e-6},
        {"box on offsets", [&](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddBox(b, 40.0, 30.0, 20.0, offsetLid); },
         6, 24000.0, 5200.0, 1e-6},
        {"box on sweeps", [&](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddBox(b, 40.0, 30.0, 20.0, swept); },
         6, 24000.0, 5200.0, 1e-6},
        {"shelled box", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddShelledBox(b, 40.0, 30.0, 20.0, 2.0); },
         12, 24000.0 - 36.0 * 26.0 * 16.0, 5200.0 + 2.0 * (36.0 * 26.0 + 36.0 * 16.0 + 26.0 * 16.0), 1e-6},
    };
    const struct
    {
        // Version, flags, legacy layout and stream name belong together and are changed as a set.
        int version;
        std::uint64_t flags;
        int legacy;
        const char* name;
    } streams[] = {{1112, 0, 2, "  V5R17-JMC:052006"},
                   {1718, test::CATTest_CGMWriter::CurrentFlags, 0, test::CATTest_CGMWriter::CurrentName}};
    for (const auto& fixture : fixtures) {
        for (const auto& stream : streams) {
            // Names the fixture and version in each failure text, since all combinations share the
            // same checks. A failed ASSERT ends the whole test, so the combinations after it are
            // not run.
            SCOPED_TRACE(std::string(fixture.name) + " " + std::to_string(stream.version));
            CgmBRepBuilder builder;
            builder.writer.version = stream.version;
            builder.writer.flags = stream.flags;
            builder.writer.legacyFormat = stream.legacy;
            fixture.add(builder);
            CATTest_FileWriter writer;
            writer.symbols = CATTest_FileWriter::PartSymbols();
            writer.linkNumbers = {1, 2, 3};
            writer.geometry = builder.Stream();
            // As with the header value, the name has to be set after the assignment, which would
            // otherwise overwrite it.
            writer.geometry.name = stream.name;
            writer.geometry.headerValues[2] = 1e-3;
            const CATTest_TempFile file(writer.Part(), "fixture.CATPart");
            const CheckRun run = Check(file.Path());
            ASSERT_EQ(run.exitCode, 0) << run.out;
            BodyLine line;
            ASSERT_TRUE(ParseLine(run.out, line)) << run.out;
            EXPECT_EQ(line.solids, 1) << run.out;
            EXPECT_EQ(line.faces, fixture.faces) << run.out;
            EXPECT_EQ(line.valid, "yes") << run.out;
            EXPECT_EQ(line.freeEdges, 0) << run.out;
            EXPECT_NEAR(line.volume, fixture.volume, fixture.volume * fixture.relative) << run.out;
            EXPECT_NEAR(line.area, fixture.area, fixture.area * fixture.relative) << run.out;
            EXPECT_EQ(line.messages, 0) << run.out;
        }
    }
}

// The surface mesh of an OpenCASCADE solid at a deflection of 0.01 (and an
// angular deflection of 0.1, as the tool meshes): every face's nodes with
// normals from its triangles, the triangles of reversed faces turned.
std::vector<std::uint8_t> TessellationOf(const TopoDS_Shape& shape, std::size_t& triangles)
{
    // The mesh is stored in the shape itself, where the loop below picks it up face by face. The
    // false makes the deflection an absolute length instead of a share of an edge's size.
    BRepMesh_IncrementalMesh(shape, 0.01, false, 0.1);
    std::vector<std::array<float, 3>> points, normals;
    std::vector<std::int32_t> indices;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        // Each face brings its own nodes, so points on a shared edge appear once per face. That
        // keeps the normals of neighbouring faces apart, and this offset turns a face's node
        // numbers into positions in the common list.
        const auto first = static_cast<std::int32_t>(points.size());
        std::vector<gp_XYZ> sums(mesh->NbNodes(), gp_XYZ(0, 0, 0));
        std::vector<gp_Pnt> nodes;
        for (int i = 1; i <= mesh->NbNodes(); ++i) {
            // The nodes are stored relative to the face's location and have to be moved by it.
            // OpenCASCADE counts them from 1 while the vector starts at 0, hence the "- 1"
            // wherever a corner is used.
            nodes.push_back(mesh->Node(i).Transformed(location.Transformation()));
        }
        for (int i = 1; i <= mesh->NbTriangles(); ++i) {
            int a = 0, b = 0, c = 0;
            mesh->Triangle(i).Get(a, b, c);
            // The triangles follow the surface, not the face. Swapping two corners reverses the
            // order of a triangle, so the normal computed from it points out of the solid on
            // reversed faces as well.
            if (face.Orientation() == TopAbs_REVERSED) {
                std::swap(b, c);
            }
            // The cross product is left at its length, twice the triangle's area, so larger
            // triangles count for more in a node's normal.
            const gp_XYZ normal = (nodes[b - 1].XYZ() - nodes[a - 1].XYZ()).Crossed(nodes[c - 1].XYZ() - nodes[a - 1].XYZ());
            for (const int corner : {a, b, c}) {
                sums[corner - 1] += normal;
                indices.push_back(first + corner - 1);
            }
        }
        for (int i = 0; i < mesh->NbNodes(); ++i) {
            const gp_Pnt& p = nodes[i];
            points.push_back({static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())});
            // A node whose sum is zero has no direction to normalize, so it gets the z axis.
            const gp_XYZ n = sums[i].Modulus() > 0.0 ? sums[i].Normalized() : gp_XYZ(0, 0, 1);
            normals.push_back({static_cast<float>(n.X()), static_cast<float>(n.Y()), static_cast<float>(n.Z())});
        }
    }
    // Each triangle added three indices. The count goes back to the caller, which compares it with
    // the number the tool reads.
    triangles = indices.size() / 3;
    return test::CATTest_UvrWriter::TessellationContainer(test::CATTest_CgrScene::MeshPayload(points, normals, indices));
}

// The cylinder and the filleted box carry their display tessellation, made
// from OpenCASCADE's own solids: the tool reads it back in full and finds
// it within 1e-3 of the diagonal of the mesh of the bodies it rebuilt.
TEST(CATIABRepCheck, APartsOwnTessellationLiesOnTheRebuiltBodies)
{
    const auto filleted = [] {
        const TopoDS_Shape box = BRepPrimAPI_MakeBox(40.0, 30.0, 20.0).Shape();
        BRepFilletAPI_MakeFillet fillet(box);
        TopExp_Explorer edges(box, TopAbs_EDGE);
        // The edge to round is found by its position, the one from (0, 30, 20) to (40, 30, 20), so
        // the test doesn't depend on the order in which the edges come.
        for (; edges.More(); edges.Next()) {
            // Inside the loop this name hides the solid; the explorer already holds its own
            // reference to that. The bounding box is slightly larger than the edge because of the
            // edge's tolerance, so the corners are compared within 1e-6 and not for equality.
            Bnd_Box box;
            BRepBndLib::Add(edges.Current(), box);
            if (box.CornerMin().Distance(gp_Pnt(0, 30, 20)) < 1e-6 && box.CornerMax().Distance(gp_Pnt(40, 30, 20)) < 1e-6) {
                fillet.Add(5.0, TopoDS::Edge(edges.Current()));
            }
        }
        return fillet.Shape();
    };
    const struct
    {
        const char* name;
        std::function<std::uint64_t(CgmBRepBuilder&)> add;
        // Builds the same solid with OpenCASCADE's own tools. It must have the size and position
        // of the fixture's body, because the distance is measured without aligning the two.
        std::function<TopoDS_Shape()> own;
    } parts[] = {
        {"cylinder", [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0); },
         [] { return BRepPrimAPI_MakeCylinder(10.0, 20.0).Shape(); }},
        {"filleted box",
         [](CgmBRepBuilder& b) { return CATTest_BRepFixtures::AddFilletedBox(b, 40.0, 30.0, 20.0, 5.0); }, filleted},
        // A construction surface far from the solid is a body too: the
        // display mesh is compared with the solids alone.
        {"cylinder beside a construction strip",
         [](CgmBRepBuilder& b) {
             const auto line = [](double y) {
                 // A straight line in the nine-number form of point, first and second derivative:
                 // it starts at (500, y, 0) and runs 100 along x, so the second derivative is
                 // zero.
                 return [y](double t) { return std::array<double, 9>{500 + 100 * t, y, 0, 100, 0, 0, 0, 0, 0}; };
             };
             // The strip between y = 0 and y = 100 lies some 500 away from the cylinder. If it
             // were part of the comparison, the distance would be far beyond the limit.
             CATTest_BRepFixtures::AddRuledStrip(b, line(0), line(100));
             return CATTest_BRepFixtures::AddCylinder(b, 10.0, 20.0);
         },
         [] { return BRepPrimAPI_MakeCylinder(10.0, 20.0).Shape(); }},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        CgmBRepBuilder builder;
        builder.writer.flags = test::CATTest_CGMWriter::CurrentFlags;
        part.add(builder);
        CATTest_FileWriter writer;
        writer.symbols = CATTest_FileWriter::PartSymbols();
        writer.linkNumbers = {1, 2, 3};
        writer.geometry = builder.Stream();
        writer.geometry.headerValues[2] = 1e-3;
        std::size_t triangles = 0;
        writer.tessellation = TessellationOf(part.own(), triangles);
        // Without this, an empty mesh would pass the later comparison of counts as 0 against 0.
        ASSERT_GT(triangles, 0u);
        const CATTest_TempFile file(writer.Part(), "tessellated.CATPart");
        const CheckRun run = Check(file.Path());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        // The tessellation line follows the body lines, so it is searched for and read from where
        // it starts.
        const std::size_t at = run.out.find("tessellation: ");
        ASSERT_NE(at, std::string::npos) << run.out;
        std::size_t representations = 0, skipped = 0, read = 0;
        // Starts well above the limit, so a value that was never read can't pass.
        double hausdorff = 1.0;
        ASSERT_EQ(std::sscanf(run.out.c_str() + at,
                              "tessellation: representations %zu, skipped %zu, triangles %zu, Hausdorff/diagonal %lf",
                              &representations, &skipped, &read, &hausdorff),
                  4)
            << run.out;
        EXPECT_EQ(representations, 1u);
        EXPECT_EQ(skipped, 0u);
        // Every triangle put into the file has to come back.
        EXPECT_EQ(read, triangles);
        // For the box the diagonal is √(40² + 30² + 20²) ≈ 53.9, so the limit is about 0.054. Both
        // meshes stray from the true surface by a deflection of about 0.01, which leaves room for
        // that but not for a misplaced face.
        EXPECT_LE(hausdorff, 1e-3) << run.out;
    }
}

TEST(CATIABRepCheck, UsageAndParseFailures)
{
    EXPECT_EQ(Check("").exitCode, 2);
    // The tool accepts one input path; a second one makes it drop the first and print its usage.
    EXPECT_EQ(Check("a.CATPart b.CATPart").exitCode, 2);
    // Three bytes are too short for a part, so the parser has to fail.
    const CATTest_TempFile file(std::vector<unsigned char>{1, 2, 3}, "short.CATPart");
    const CheckRun run = Check(file.Path());
    EXPECT_EQ(run.exitCode, 1);
    // rfind with position 0 tests whether the output starts with this text. The reason after "due
    // to: " is left open, so the parser's wording may change.
    EXPECT_EQ(run.out.rfind("Failed to parse file " + file.Path() + " due to: ", 0), 0u) << run.out;
}

} // namespace
} // namespace ferrox::internal
