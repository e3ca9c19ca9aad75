// acisSeeds <folder>: writes the ACIS fuzz target's seeds with the test
// writer: a square sheet with a history section, and spline records with
// nested and shared subtype blocks, boxes, cylinders, and solids from
// descriptions (a spline shared by ref, an apex, intcurve edges), and a
// sheet with a helix record and attributes holding a text with a 32-bit
// length and a value of an unknown kind, and pcurves of both kinds.
#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/ACISTest_Writer.h"

using ferrox::internal::ACISTest_Writer;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: acisSeeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto save = [&](const std::string& name, const ACISTest_Writer::Bytes& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  {
    ACISTest_Writer w(22000);
    w.SquareSheet(19, 7, 2.0);
    w.History();
    w.SquareSheet(19, 7, 1.0);
    save("sheet_history", w.Finish());
  }
  {
    ACISTest_Writer w(22900);
    w.Begin("spline-surface").Head().Logical(false).Open("loftsur");
    w.Open("support").Name("nubs").CurveData(1, {{0, 1}, {1, 1}}, {{0, 0, 0}, {1, 0, 0}}).Close();
    w.Name("nurbs").SurfaceData(1, 1, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}},
                                {1, 1, 1, 2});
    w.Close().Bound().Bound().Bound(0.0).Bound(1.0).End();
    w.Begin("spline-surface").Head().Logical(true).Open("ref").Integer(0).Close().Bound().Bound().Bound().Bound().End();
    w.Begin("intcurve-curve").Head().Logical(true).Open("intcur");
    w.Name("nubs").CurveData(2, {{0, 2}, {1, 2}}, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    w.Close().Bound(-1.0).Bound(0.0).End();
    save("splines", w.Finish());
  }
  {
    ACISTest_Writer w(22500);
    w.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
    w.Cylinder(20, {7, 8, 9}, 0.5, 2);
    save("box_cylinder", w.Finish());
  }
  {
    ACISTest_Writer w(22900);
    w.Solid(21, ACISTest_Writer::SharedSplineBoxDef(0));
    w.Solid(22, ACISTest_Writer::PinDef(0.5, 3, 1, true));
    w.Solid(23, ACISTest_Writer::IntcurveBoxDef());
    save("described_solids", w.Finish());
  }
  {
    ACISTest_Writer w(22700);
    const std::int32_t body = w.SquareSheet(19, 7, 2.0);
    w.Begin("intcurve-curve").Head().Logical(false).Open("helix_int_cur").Integer(22110);
    w.Logical(true).Double(0.0).Logical(true).Double(1.5707963267948966);
    w.Position({1, 2, 0.5}).Vector({0, 0, -0.3}).Vector({0.3, 0, 0}).Vector({0, -1.4, 0}).Double(0.0).Vector({0, -1, 0});
    w.Name("null_surface").Name("null_surface").Name("nullbs").Name("nullbs").Close().Bound().Bound().End();
    const std::int32_t colour = w.Next();
    w.Begin("color-adesk-attrib").Pointer(-1).Integer(-1).Pointer(-1).Pointer(colour + 1).Pointer(body + 3);
    w.Raw({0x12, 4, 0, 0, 0, '2', '5', '4', ' '}).End();
    w.Begin("NamingMatching-NMx_Brep_tag-attrib").Pointer(-1).Integer(-1).Pointer(colour).Pointer(-1);
    w.Pointer(body + 3).Raw({0x17, 0xaa}).End();
    save("helix_attributes", w.Finish());
  }
  {
    // Pcurves of both kinds beside a box: one with its own block on a
    // plane, one naming an intcurve whose block holds a curve in its first
    // surface's parameters.
    ACISTest_Writer w(22700);
    w.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
    w.Begin("pcurve").Head().Integer(0).Logical(true).Open("exp_par_cur").Name("nubs");
    w.Integer(1).Enumeration(0).Integer(2).Double(-0.185).Integer(1).Double(0.0).Integer(1);
    w.Double(-0.294).Double(0.171).Double(-0.324).Double(0.159).Double(6.3e-9);
    w.Name("plane").Position({0, 2.46, 0}).Vector({0, 1, 0}).Vector({-2.54, 0, 0}).Logical(false);
    w.Bound().Bound().Bound().Bound().Close().Double(0.0).Double(0.0).End();
    const std::int32_t intcurve = w.Next();
    w.Begin("intcurve-curve").Head().Logical(false).Open("par_int_cur").Integer(22000).Enumeration(0);
    w.Name("nubs").CurveData(1, {{0, 1}, {1, 1}}, {{0, 0, 0}, {1, 0, 0}});
    w.Name("plane").Position({0, 0, 0}).Vector({0, 0, 1}).Vector({1, 0, 0}).Logical(false);
    w.Bound().Bound().Bound().Bound().Name("null_surface");
    w.Name("nubs").Integer(1).Enumeration(0).Integer(2).Double(0).Integer(1).Double(1).Integer(1);
    w.Double(0.0).Double(0.0).Double(1.0).Double(0.0).Name("nullbs");
    w.Logical(false).Logical(false).Close().Bound().Bound().End();
    w.Begin("pcurve").Head().Integer(-1).Pointer(intcurve).Double(-6.283185307179586).Double(0.0).End();
    save("pcurves", w.Finish());
  }
  return 0;
}
