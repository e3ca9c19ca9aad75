/*
 * Builds small CAD models with OpenCASCADE and writes them to a folder as STEP, IGES and VRML test
 * files. Most STEP files take one path: a new XCAF document is filled with shapes, names and
 * colours, then handed to WriteStep, which writes and closes it. The empty STEP file is plain
 * text, and the IGES and VRML files are written straight from a shape. WriteFixtures runs all the
 * writers and reports the files that failed.
 */
#include "FerroxFixtureShapes.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GProp_GProps.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <VrmlAPI_Writer.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <fstream>
#include <iostream>

namespace ferrox::test {

namespace {

const Quantity_Color kGrey(0.6, 0.6, 0.6, Quantity_TOC_RGB);
const Quantity_Color kBlue(0, 0, 1, Quantity_TOC_RGB);
const Quantity_Color kGreen(0, 1, 0, Quantity_TOC_RGB);

// A closed wire in a plane parallel to XY, as a section for Loft.
TopoDS_Wire Circle(const gp_Pnt& centre, double radius) {
  const gp_Circ circle(gp_Ax2(centre, gp_Dir(0, 0, 1)), radius);
  return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
}

// Part "Bracket", grey with its top face blue.
TDF_Label AddBracket(const Handle(XCAFDoc_ShapeTool)& shapes, const Handle(XCAFDoc_ColorTool)& colours) {
  // The shape is built once and kept, because the face coloured below has to be a face of this
  // very shape. A face of a second, equal bracket would not be found as a sub-shape of the part.
  const TopoDS_Shape bracket = Bracket();
  const TDF_Label part = shapes->AddShape(bracket, false);
  TDataStd_Name::Set(part, "Bracket");
  colours->SetColor(part, kGrey, XCAFDoc_ColorGen);
  const TDF_Label top = shapes->AddSubShape(part, TopFace(bracket));
  colours->SetColor(top, kBlue, XCAFDoc_ColorSurf);
  return part;
}

// Writes a document of one part. A null name or colour leaves that attribute unset, as for the
// cylinder file.
bool WriteSingle(const TopoDS_Shape& shape, const char* name, const Quantity_Color* colour, const std::string& path) {
  const Handle(TDocStd_Document) document = NewDocument();
  const TDF_Label part = XCAFDoc_DocumentTool::ShapeTool(document->Main())->AddShape(shape, false);
  if (name != nullptr) {
    TDataStd_Name::Set(part, name);
  }
  if (colour != nullptr) {
    XCAFDoc_DocumentTool::ColorTool(document->Main())->SetColor(part, *colour, XCAFDoc_ColorGen);
  }
  return WriteStep(document, path);
}

bool WriteBracket(const std::string& path) {
  const Handle(TDocStd_Document) document = NewDocument();
  AddBracket(XCAFDoc_DocumentTool::ShapeTool(document->Main()), XCAFDoc_DocumentTool::ColorTool(document->Main()));
  return WriteStep(document, path);
}

// An assembly "Top" that places one bracket part twice: A where it was built, B turned and moved.
bool WriteAssembly(const std::string& path) {
  const Handle(TDocStd_Document) document = NewDocument();
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
  const TDF_Label part = AddBracket(shapes, colours);
  const TDF_Label top = shapes->NewShape();
  TDataStd_Name::Set(top, "Top");
  gp_Trsf moved;
  // The rotation is set first because SetRotation also resets the translation, while
  // SetTranslationPart keeps the rotation. For B the point (40, 0, 0) turns to (0, 40, 0) and ends
  // at (100, 40, 0).
  moved.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI / 2);
  moved.SetTranslationPart(gp_Vec(100, 0, 0));
  TDataStd_Name::Set(shapes->AddComponent(top, part, TopLoc_Location()), "A");
  const TDF_Label b = shapes->AddComponent(top, part, TopLoc_Location(moved));
  TDataStd_Name::Set(b, "B");
  // The colour goes on the placement, not on the shared part, so A keeps the part's grey and blue.
  colours->SetColor(b, kGreen, XCAFDoc_ColorGen);
  // Adding components does not rebuild the assembly's own compound shape, so this has to follow
  // the last AddComponent and precede the writing.
  shapes->UpdateAssemblies();
  return WriteStep(document, path);
}

// Two levels of placement whose moves add up: the box is raised by 5 in Sub, and Sub is placed in
// Top at 0 and at x = 50. The one part thus appears twice, at z 5 to 15, with x from 0 to 10 and
// from 50 to 60.
bool WriteNested(const std::string& path) {
  const Handle(TDocStd_Document) document = NewDocument();
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  const TDF_Label part = shapes->AddShape(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), false);
  TDataStd_Name::Set(part, "Part");
  const TDF_Label sub = shapes->NewShape();
  TDataStd_Name::Set(sub, "Sub");
  gp_Trsf raised;
  raised.SetTranslation(gp_Vec(0, 0, 5));
  TDataStd_Name::Set(shapes->AddComponent(sub, part, TopLoc_Location(raised)), "P");
  const TDF_Label top = shapes->NewShape();
  TDataStd_Name::Set(top, "Top");
  gp_Trsf moved;
  moved.SetTranslation(gp_Vec(50, 0, 0));
  TDataStd_Name::Set(shapes->AddComponent(top, sub, TopLoc_Location()), "S1");
  TDataStd_Name::Set(shapes->AddComponent(top, sub, TopLoc_Location(moved)), "S2");
  shapes->UpdateAssemblies();
  return WriteStep(document, path);
}

bool WriteBrackets(int count, const std::string& path) {
  const Handle(TDocStd_Document) document = NewDocument();
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  for (int i = 0; i < count; ++i) {
    // The brackets are separate parts without an assembly above them. They are at most 44 long and
    // start 50 apart, so neighbours never touch.
    const TDF_Label part = shapes->AddShape(Bracket(i, 50.0 * i), false);
    TDataStd_Name::Set(part, ("Bracket " + std::to_string(i)).c_str());
  }
  return WriteStep(document, path);
}

// A file with its header and an empty data section.
bool WriteEmpty(const std::string& path) {
  std::ofstream file(path);
  file << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('empty'),'2;1');\n"
          "FILE_NAME('empty.step','2027-01-01T00:00:00',(''),(''),'','','');\n"
          "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\nENDSEC;\n"
          "END-ISO-10303-21;\n";
  // A file that could not be opened leaves the stream in a failed state, which converts to false.
  return static_cast<bool>(file);
}

}  // namespace

// A box with rounded edges, three holes and a sphere on top, starting at the given x. The index
// varies the length alone.
TopoDS_Shape Bracket(int index, double x) {
  // Lengths run from 40 to 44 and repeat every five indices: index 7 gives 42.
  const double length = 40 + index % 5;
  TopoDS_Shape shape = BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), length, 20, 10).Shape();
  BRepFilletAPI_MakeFillet fillets(shape);
  // The explorer goes face by face, so it meets each of the box's twelve edges twice.
  for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) {
    fillets.Add(2, TopoDS::Edge(edges.Current()));
  }
  shape = fillets.Shape();
  // Two vertical holes near the ends and one along Y under the sphere.
  for (const double at : {x + 7, x + length - 7}) {
    // The cutter reaches from z = -1 to 11 and so passes both faces of the 10 high box. Ending it
    // level with a face would leave coincident faces for the boolean operation.
    shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(at, 10, -1), gp_Dir(0, 0, 1)), 3, 12).Shape())
                .Shape();
  }
  shape = BRepAlgoAPI_Cut(shape, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x + length / 2, -1, 4), gp_Dir(0, 1, 0)), 2, 22)
                                     .Shape())
              .Shape();
  // The sphere spans z 3 to 13, so it stands 3 above the top and reaches into the cross hole,
  // which spans z 2 to 6. Fusing it after the cut fills part of that hole; the other order would
  // bore through the sphere.
  shape = BRepAlgoAPI_Fuse(shape, BRepPrimAPI_MakeSphere(gp_Pnt(x + length / 2, 10, 8), 5).Shape()).Shape();
  // The boolean operations answer a compound of the one solid.
  TopExp_Explorer solids(shape, TopAbs_SOLID);
  return solids.More() ? solids.Current() : shape;
}

// Finds the planar face whose centre of area lies highest. Of faces at equal height the first one
// met wins, and a shape without planar faces gives a null face.
TopoDS_Face TopFace(const TopoDS_Shape& bracket) {
  TopoDS_Face top;
  double highest = -1e300;
  for (TopExp_Explorer faces(bracket, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    // Leaves out the fillets, the hole walls and the sphere, which rises above the flat top and
    // could otherwise be taken for it.
    if (BRepAdaptor_Surface(face).GetType() != GeomAbs_Plane) {
      continue;
    }
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties);
    if (properties.CentreOfMass().Z() > highest) {
      highest = properties.CentreOfMass().Z();
      top = face;
    }
  }
  return top;
}

TopoDS_Shape Loft() {
  // Makes a solid rather than a shell, with a smooth surface rather than ruled pieces between the
  // sections. The wires have to be added in order along the loft.
  BRepOffsetAPI_ThruSections loft(true, false);
  loft.AddWire(Circle(gp_Pnt(0, 0, 0), 10));
  loft.AddWire(Circle(gp_Pnt(3, 0, 20), 6));
  loft.AddWire(Circle(gp_Pnt(0, 2, 40), 9));
  loft.Build();
  return loft.Shape();
}

Handle(TDocStd_Document) NewDocument() {
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  return document;
}

// Ends the document's life as well as writing it: it is closed whether or not the writing worked,
// so the caller must not use it afterwards. The file is not attempted when the transfer fails.
bool WriteStep(const Handle(TDocStd_Document)& document, const std::string& path) {
  STEPCAFControl_Writer writer;
  writer.SetNameMode(true);
  writer.SetColorMode(true);
  const bool written = writer.Transfer(document, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
  document->Close();
  return written;
}

namespace {

// The shape as IGES in millimetres, through OpenCASCADE's B-rep writer.
bool WriteIges(const TopoDS_Shape& shape, const std::string& path) {
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  if (!writer.AddShape(shape)) return false;
  // Completes the IGES model from the shapes added, so it comes after AddShape and before Write.
  writer.ComputeModel();
  return writer.Write(path.c_str());
}

// The shape meshed, as VRML 2.0 (a box gives 12 triangles).
bool WriteVrml(const TopoDS_Shape& shape, const std::string& path) {
  // The constructor does the meshing and stores the triangles in the shape's faces, where the
  // writer finds them. The mesh object itself is not needed again.
  BRepMesh_IncrementalMesh mesh(shape, 0.1);
  (void)mesh;
  VrmlAPI_Writer writer;
  writer.SetRepresentation(VrmlAPI_ShadedRepresentation);
  return writer.Write(shape, path.c_str(), 2);
}

}  // namespace

// Each writer runs while this table is being filled, in the order listed, so one failure does not
// keep the later files from being written. The folder has to exist already.
bool WriteFixtures(const std::string& folder) {
  const Quantity_Color red(1, 0, 0, Quantity_TOC_RGB);
  const struct {
    const char* name;
    bool written;
  } files[] = {
      {"box.step", WriteSingle(BRepPrimAPI_MakeBox(40, 30, 20).Shape(), "Box", &red, folder + "/box.step")},
      {"cylinder.step", WriteSingle(BRepPrimAPI_MakeCylinder(10, 30).Shape(), nullptr, nullptr, folder + "/cylinder.step")},
      {"bracket.step", WriteBracket(folder + "/bracket.step")},
      {"nurbs.step", WriteSingle(Loft(), "Loft", nullptr, folder + "/nurbs.step")},
      {"assembly.step", WriteAssembly(folder + "/assembly.step")},
      {"nested.step", WriteNested(folder + "/nested.step")},
      {"empty.step", WriteEmpty(folder + "/empty.step")},
      {"asm10.step", WriteBrackets(10, folder + "/asm10.step")},
      {"asm50.step", WriteBrackets(50, folder + "/asm50.step")},
      {"box.igs", WriteIges(BRepPrimAPI_MakeBox(40, 30, 20).Shape(), folder + "/box.igs")},
      {"box.wrl", WriteVrml(BRepPrimAPI_MakeBox(40, 30, 20).Shape(), folder + "/box.wrl")},
  };
  // Names every file that failed instead of stopping at the first, and answers true only if all
  // were written.
  bool all = true;
  for (const auto& file : files) {
    if (!file.written) {
      std::cerr << "ferroxFixtures: could not write " << folder << "/" << file.name << "\n";
      all = false;
    }
  }
  return all;
}

}  // namespace ferrox::test
