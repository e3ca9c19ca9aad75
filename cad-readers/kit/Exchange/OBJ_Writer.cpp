/*
 * Writes a model as OBJ by filling a temporary XCAF document with its meshes and running
 * OpenCASCADE's OBJ writer on it. The coordinates are checked first, at the scale they will be
 * written in. Output goes to a temporary folder and is committed as the last step, so a failure on
 * the way throws before the commit.
 */
#include "kit/Exchange/OBJ_Writer.h"

#include <Message_ProgressRange.hxx>
#include <RWObj_CafWriter.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <boost/filesystem/operations.hpp>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/Exchange/Exchange_WrittenCoordinates.h"
#include "kit/Exchange/Exchange_XCAFWriterBridge.h"

namespace ferrox {

void OBJ_Writer::Write(const ModelData_Model& model, const std::string& path) {
  // Documents and translators share process-wide state (Exchange_TranslationLock).
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  Base_Helper::InitStatic();
  gp_Trsf scale;
  // The factor from model units to output units: coefficients of 1000 and 1 give 1000. Without a
  // unit set, both are the model's and the factor is 1.
  scale.SetScale(gp_Pnt(0, 0, 0), Base_Helper::UnitCoef(model.LengthUnit()) /
                                      Base_Helper::UnitCoef(myParameters.LengthUnit().value_or(model.LengthUnit())));
  Exchange_WrittenCoordinates::Check(model, myParameters.PreferredLOD(), scale);
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  // Closes the document on every way out, the throws below included.
  struct Closer {
    Handle(TDocStd_Document) document;
    ~Closer() { document->Close(); }
  } closer{document};
  if (Exchange_XCAFWriterBridge::FillMeshes(model, myParameters.PreferredLOD(), document) == 0) {
    throw Base_Exception("nothing to write: the model holds no shape");
  }
  Exchange_TemporaryFolder folder(path);
  RWObj_CafWriter writer(folder.Path().c_str());
  // OBJ has no unit: coordinates are written in the unit asked for, the
  // model's by default. Both frames are Z up.
  RWMesh_CoordinateSystemConverter& converter = writer.ChangeCoordinateSystemConverter();
  // The converter takes metres, hence the division of the millimetre coefficients by 1000.
  converter.SetInputLengthUnit(Base_Helper::UnitCoef(model.LengthUnit()) / 1000.0);
  converter.SetOutputLengthUnit(Base_Helper::UnitCoef(myParameters.LengthUnit().value_or(model.LengthUnit())) /
                                1000.0);
  TColStd_IndexedDataMapOfStringString fileInfo;
  if (!writer.Perform(document, fileInfo, Message_ProgressRange())) {
    throw Base_Exception("the OBJ writer failed");
  }
  if (!myParameters.ToGenerateMtlFile()) {
    // Must run before Commit, while the file is still in the temporary folder. The error code
    // keeps a failed removal from throwing.
    const boost::filesystem::path mtl = boost::filesystem::path(folder.Path()).replace_extension(".mtl");
    boost::system::error_code error;
    boost::filesystem::remove(mtl, error);
  }
  folder.Commit();
}

}  // namespace ferrox
