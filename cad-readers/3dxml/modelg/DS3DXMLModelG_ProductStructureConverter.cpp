/*
 * Creates kit elements for the product structure and leaves linking them to the model builder. The
 * default view's matrix and colour must be set before an instance is mapped and entered, because
 * Map reads the matrix and VisitEnter the colour. Entering an instance pushes its colour and
 * leaving pops it, so a part mapped in between receives the merged colour of the instances above
 * it.
 */
#include "modelg/DS3DXMLModelG_ProductStructureConverter.h"

#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/Base/Base_UTF16String.h"
#include "modelg/DS3DXMLModelG_MaterialConverter.h"
#include "modelg/DS3DXMLModelG_PolyRepresentationProvider.h"
#include "rm/DS3DXMLRM_Warning.h"

namespace ferrox::internal {

namespace {

// Names are UTF-8; a byte sequence that is not becomes U+FFFD.
Base_UTF16String Name(const std::string& utf8) { return Base_UTF16String(utf8); }

// The placement of twelve numbers: three columns of the linear part, then
// the translation. Refused (false) when a number is not finite or the
// linear part is singular relative to its size, which OpenCASCADE could not
// take and which would put NaN into the written files.
bool MakePlacement(const std::vector<double>& m, gp_Trsf& trsf) {
  // Tested first, so the determinant and lengths below start from finite numbers. The caller has
  // already made sure that there are twelve.
  if (!std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); })) return false;
  const double c0[3] = {m[0], m[1], m[2]}, c1[3] = {m[3], m[4], m[5]}, c2[3] = {m[6], m[7], m[8]};
  const double det = c0[0] * (c1[1] * c2[2] - c1[2] * c2[1]) - c1[0] * (c0[1] * c2[2] - c0[2] * c2[1]) +
                     c2[0] * (c0[1] * c1[2] - c0[2] * c1[1]);
  auto length = [](const double* c) { return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]); };
  const double longest = std::max({length(c0), length(c1), length(c2)});
  // The determinant grows with the cube of the lengths, so the limit does too. Three perpendicular
  // columns of length 0.001 give 1e-9 against a limit of 1e-21 and pass; an all-zero part gives 0
  // > 0 and is refused. The negated comparison also refuses NaN, and the second test an infinite
  // determinant.
  if (!(std::fabs(det) > 1e-12 * longest * longest * longest) || !std::isfinite(det)) return false;
  // SetValues takes rows while m holds columns, so the first row is m[0], m[3], m[6] with the
  // translation m[9].
  trsf.SetValues(m[0], m[3], m[6], m[9], m[1], m[4], m[7], m[10], m[2], m[5], m[8], m[11]);
  return true;
}

}  // namespace

DS3DXMLModelG_ProductStructureConverter::DS3DXMLModelG_ProductStructureConverter(const ModelData_Model& model,
                                                                                 double scale)
    : myScale(scale), myBuilder(model), myRepository(model.ModelImpl().AppearanceRepository()) {}

DS3DXMLModelG_ProductStructureConverter::Target DS3DXMLModelG_ProductStructureConverter::Map(
    const DS3DXMLSchema_Reference3D& reference) {
  return myBuilder.CreateAssembly(Name(reference.name));
}

DS3DXMLModelG_ProductStructureConverter::Target DS3DXMLModelG_ProductStructureConverter::Map(
    const DS3DXMLSchema_Instance3D& instance) {
  Target element = myBuilder.CreateInstance(Name(instance.name));
  // A matrix from the default view replaces the instance's own; the two are not multiplied.
  const std::vector<double>& matrix = myCurrentMatrix ? *myCurrentMatrix : instance.relativeMatrix;
  if (matrix.size() != 12) {
    DS3DXMLRM_Warn("3DXML: instance '" + instance.name + "' has " + std::to_string(matrix.size()) +
                   " numbers in its relative matrix; 12 are needed.");
    return element;
  }
  gp_Trsf trsf;
  // Only the translation is scaled, since the linear part has no unit: at a scale of 0.001, an
  // offset of 500 becomes 0.5.
  if (MakePlacement(matrix, trsf)) {
    // The translation is in millimetres.
    trsf.SetTranslationPart(trsf.TranslationPart() * myScale);
    myBuilder.SetTransformation(element, trsf);
  } else {
    DS3DXMLRM_Warn("3DXML: instance '" + instance.name +
                   "' has a relative matrix that is not a placement; it is left at identity.");
  }
  return element;
}

DS3DXMLModelG_ProductStructureConverter::Target DS3DXMLModelG_ProductStructureConverter::Map(
    const DS3DXMLSchema_InstanceRep& instance) {
  return myBuilder.CreateInstance(Name(instance.name));
}

DS3DXMLModelG_ProductStructureConverter::Target DS3DXMLModelG_ProductStructureConverter::Map(
    const DS3DXMLSchema_ReferenceRep& representation) {
  Target part = myBuilder.CreatePart(Name(representation.name));
  // Content of another type gives a null handle, for which the provider feeds nothing.
  DS3DXMLModelG_PolyRepresentationProvider::Handle content(
      dynamic_cast<const CATCGRSchema_Representation*>(representation.representation));
  // Top gives a copy taken now, while the walk is below the instances that colour this part; by
  // the time of feeding the stack has moved on.
  boost::intrusive_ptr<ModelData_PolyRepresentation::Provider> provider(new DS3DXMLModelG_PolyRepresentationProvider(
      std::move(content), myColors.Top(), myRepository, representation.name, myScale));
  myBuilder.SetProvider(part, provider);
  return part;
}

void DS3DXMLModelG_ProductStructureConverter::VisitEnter(const DS3DXMLSchema_Instance3D&, const Target& element,
                                                         bool first) {
  // Pushed even when the colour is null, because VisitLeave pops without asking.
  myColors.Push(myCurrentColor);
  // This tests the instance's own colour, not the merged one. A colour that gives only red sets no
  // appearance here, but its red still counts in the merged colour handed to parts below.
  if (myCurrentColor && DS3DXMLModelG_MaterialConverter::IsValidSource(*myCurrentColor)) {
    const ModelData_Appearance appearance =
        myRepository.Insert(DS3DXMLModelG_MaterialConverter::Convert(*myCurrentColor));
    element->SceneGraphElement().SetAppearance(appearance);
  }
  myBuilder.VisitEnter(element, first);
}

void DS3DXMLModelG_ProductStructureConverter::VisitLeave(const DS3DXMLSchema_Instance3D&, const Target&) {
  myColors.Pop();
  myBuilder.VisitLeave();
}

}  // namespace ferrox::internal
