#pragma once
// The CAD fixtures of the kit's, cad-convert's and the add-ons' tests, made
// with OpenCASCADE directly (not through the kit) and written as STEP files
// by ferroxFixtures:
//   box.step       a 40 x 30 x 20 mm box "Box", red
//   cylinder.step  a cylinder, radius 10 mm, height 30 mm
//   bracket.step   part "Bracket": a box with 2 mm fillets on every edge,
//                  three cylindrical holes and a fused sphere, grey with its
//                  top face blue
//   nurbs.step     part "Loft": a solid lofted through three sections, with
//                  B-spline side faces and planar caps
//   assembly.step  "Top" with instances "A" (in place) and "B" (100 mm along
//                  X and turned 90 degrees about Z, green) of "Bracket"
//   nested.step    "Top" with two instances of assembly "Sub", which holds
//                  one instance of part "Part" (a 10 mm cube)
//   empty.step     a valid file without any shape
//   asm10.step, asm50.step  10 and 50 distinct bracket parts side by side
//   box.igs        the 40 x 30 x 20 mm box as IGES, in millimetres
//   box.wrl        the box meshed, as VRML 2.0 (12 triangles)
#include <TDocStd_Document.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <string>

namespace ferrox::test {

// The bracket of the given index, its corner at (x, 0, 0): 40 + index % 5 mm
// long (so that the parts of a many-part file differ), 20 mm wide and 10 mm
// high. Its planar face with the highest centre (the top, where the sphere
// sits) is `TopFace`.
TopoDS_Shape Bracket(int index = 0, double x = 0);
TopoDS_Face TopFace(const TopoDS_Shape& bracket);

// The lofted solid of nurbs.step.
TopoDS_Shape Loft();

// A new XCAF document.
Handle(TDocStd_Document) NewDocument();

// Writes the document as STEP (names and colours on); false on failure.
bool WriteStep(const Handle(TDocStd_Document)& document, const std::string& path);

// Writes every fixture into the folder; false with a message on standard
// error when one cannot be written.
bool WriteFixtures(const std::string& folder);

}  // namespace ferrox::test
