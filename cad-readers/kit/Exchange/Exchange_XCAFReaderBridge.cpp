/*
 * Turns an XCAF document's free shapes into model roots, recursing from assemblies through their
 * components to simple shapes. Fill checks the unit factor and builds one Filler, whose map from
 * labels to finished elements lasts for that call, so a shape reached along several paths is
 * converted once and shared. Lengths are scaled in two places that must agree: the B-rep copies
 * and the component translations. FillAndClose wraps Fill so that the document is closed whether
 * or not it throws.
 */
#include "kit/Exchange/Exchange_XCAFReaderBridge.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <NCollection_DataMap.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <Standard_Failure.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cmath>
#include <memory>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox {

namespace {

constexpr int kDeepestLevel = 1024;

class Filler {
public:
  Filler(const Handle(TDocStd_Document)& document, ModelData_Model& model, double unitFactor)
      : myShapes(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
        myColors(XCAFDoc_DocumentTool::ColorTool(document->Main())),
        myRepository(model.ModelImpl().AppearanceRepository()),
        myScale(1.0 / unitFactor) {}

  ModelData_SceneGraphElement Convert(const TDF_Label& label, int depth) {
    // Roots start at depth 1, so level 1024 still converts and level 1025 throws. An element
    // enters the map only once finished, so this limit is also what would end a reference cycle.
    if (depth > kDeepestLevel) {
      throw Base_Exception("product structure deeper than 1024 levels");
    }
    if (const ModelData_SceneGraphElement* done = myElements.Seek(label)) {
      return *done;
    }
    ModelData_SceneGraphElement element;
    if (XCAFDoc_ShapeTool::IsAssembly(label)) {
      ModelData_Assembly assembly = ModelData_Assembly::Create(Name(label));
      assembly.SetAppearance(Appearance(label));
      TDF_LabelSequence components;
      XCAFDoc_ShapeTool::GetComponents(label, components);
      for (const TDF_Label& component : components) {
        TDF_Label referred;
        // A component that refers to no shape is left out; its siblings are still converted.
        if (!XCAFDoc_ShapeTool::GetReferredShape(component, referred)) {
          continue;
        }
        const ModelData_SceneGraphElement child = Convert(referred, depth + 1);
        gp_Trsf placement = XCAFDoc_ShapeTool::GetLocation(component).Transformation();
        // Only the translation is scaled, since the child's geometry already is: s(Rp + t) = R(sp)
        // + st. With a unit factor of 25.4, an offset of 50.8 becomes 2.
        placement.SetTranslationPart(placement.TranslationPart() * myScale);
        ModelData_Instance instance =
            assembly.AddInstance(child, ModelData_Transformation(placement), Name(component));
        instance.SetAppearance(Appearance(component));
      }
      element = assembly;
    } else {
      ModelData_Part part = ModelData_Part::Create(Name(label));
      part.SetAppearance(Appearance(label));
      ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
      const TopoDS_Shape original = XCAFDoc_ShapeTool::GetShape(label);
      // Outlives the scaling step because the sub-shape loop below asks it for the copies; it
      // stays null when nothing is scaled, and the original shape is then used as it is.
      std::unique_ptr<BRepBuilderAPI_Transform> scaling;
      TopoDS_Shape shape = original;
      if (!original.IsNull() && myScale != 1.0) {
        gp_Trsf scale;
        scale.SetScale(gp_Pnt(0, 0, 0), myScale);
        scaling = std::make_unique<BRepBuilderAPI_Transform>(original, scale, true);
        shape = scaling->Shape();
      }
      if (!shape.IsNull()) {
        brep.Add(shape);
        TDF_LabelSequence subshapes;
        XCAFDoc_ShapeTool::GetSubShapes(label, subshapes);
        for (const TDF_Label& subLabel : subshapes) {
          TopoDS_Shape subshape = XCAFDoc_ShapeTool::GetShape(subLabel);
          if (subshape.IsNull()) {
            continue;
          }
          // The sub-labels give faces and bodies of the original, while brep holds the scaled
          // copy, so each is mapped to its counterpart there before a colour or name is attached.
          if (scaling) {
            subshape = scaling->ModifiedShape(subshape);
          }
          const ModelData_Appearance appearance = Appearance(subLabel);
          if (!appearance.IsNull()) {
            brep.SetAppearance(subshape, appearance);
          }
          const Base_UTF16String name = Name(subLabel);
          if (!name.IsEmpty()) {
            brep.SetName(subshape, name);
          }
        }
      }
      part.AddRepresentation(brep);
      element = part;
    }
    myElements.Bind(label, element);
    return element;
  }

  const Handle(XCAFDoc_ShapeTool)& Shapes() const { return myShapes; }

private:
  static Base_UTF16String Name(const TDF_Label& label) {
    Handle(TDataStd_Name) name;
    if (label.FindAttribute(TDataStd_Name::GetID(), name)) {
      return Base_UTF16String(name->Get());
    }
    return {};
  }

  ModelData_Appearance Appearance(const TDF_Label& label) {
    Quantity_ColorRGBA color;
    // The surface colour wins over the general one; a label with neither gets a null appearance,
    // even if it has a curve colour.
    if (myColors->GetColor(label, XCAFDoc_ColorSurf, color) || myColors->GetColor(label, XCAFDoc_ColorGen, color)) {
      const Quantity_Color& rgb = color.GetRGB();
      return myRepository.Insert(ModelData_Color(static_cast<float>(rgb.Red()), static_cast<float>(rgb.Green()),
                                                 static_cast<float>(rgb.Blue()), color.Alpha()));
    }
    return {};
  }

  Handle(XCAFDoc_ShapeTool) myShapes;
  Handle(XCAFDoc_ColorTool) myColors;
  ModelData_AppearanceRepository myRepository;
  double myScale;
  NCollection_DataMap<TDF_Label, ModelData_SceneGraphElement, TDF_LabelMapHasher> myElements;
};

}  // namespace

void Exchange_XCAFReaderBridge::Fill(const Handle(TDocStd_Document)& document, ModelData_Model& model,
                                     double unitFactor) {
  // The negated comparison catches NaN as well as zero and negatives; these and infinity fall back
  // to 1, which leaves lengths unscaled.
  if (!(unitFactor > 0) || !std::isfinite(unitFactor)) {
    unitFactor = 1.0;
  }
  try {
    Filler filler(document, model, unitFactor);
    TDF_LabelSequence roots;
    filler.Shapes()->GetFreeShapes(roots);
    for (const TDF_Label& root : roots) {
      // Roots are added one by one, so those converted before a failure stay in the model when the
      // exception leaves.
      model.AddRoot(filler.Convert(root, 1));
    }
  } catch (const Standard_Failure& failure) {
    throw Base_Exception(Base_UTF16String("reading the document failed: ") + failure.GetMessageString());
  }
}

void Exchange_XCAFReaderBridge::FillAndClose(const Handle(TDocStd_Document)& document, ModelData_Model& model,
                                             double unitFactor) {
  const auto close = [&document] {
    std::lock_guard<std::recursive_mutex> again(Exchange_TranslationLock::Mutex());
    document->Close();
  };
  try {
    Fill(document, model, unitFactor);
  } catch (...) {
    // Closes first, then rethrows the same exception with its type kept.
    close();
    throw;
  }
  close();
}

}  // namespace ferrox
