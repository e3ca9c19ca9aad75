/*
 * Turns a model into a glTF file by way of a temporary XCAF document. Write settles the format and
 * units, checks the scaled coordinates, fills the document, then lets the scene writer produce its
 * output in a temporary folder that is committed last. Failures leave as exceptions, and the
 * translation lock is held throughout.
 */
#include "kit/Exchange/GLTF_Writer.h"

#include <Standard_Failure.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <algorithm>
#include <cctype>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_GltfSceneWriter.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/Exchange/Exchange_WrittenCoordinates.h"
#include "kit/Exchange/Exchange_XCAFWriterBridge.h"

namespace ferrox {

namespace {

// Closes the document however the write ends.
struct DocumentCloser {
  Handle(TDocStd_Document) document;
  // The handle is still null if creating the document threw.
  ~DocumentCloser() {
    if (!document.IsNull()) {
      document->Close();
    }
  }
};

}  // namespace

void GLTF_Writer::Write(const ModelData_Model& model, const std::string& path) {
  // Documents and translators share process-wide state (Exchange_TranslationLock).
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  // Refused first, before a document or folder exists.
  if (myParameters.UseDracoCompression()) {
    throw Base_Exception("GLTF_Writer: Draco compression cannot be written in this build");
  }
  Base_Helper::InitStatic();
  std::string extension = Base_Helper::Extension(Base_UTF16String(path)).ToUTF8().String();
  // Lower-casing makes "GLB" choose binary too; any other extension, or none, gives JSON.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool binary = extension == "glb";

  const Base_LengthUnit output = myParameters.LengthUnit().value_or(Base_LU_Meters);
  gp_Trsf scale;
  // A model in millimetres written in metres is scaled by 1 / 1000 = 0.001. This transform serves
  // only the check below; the converter does the real scaling.
  scale.SetScale(gp_Pnt(0, 0, 0), Base_Helper::UnitCoef(model.LengthUnit()) / Base_Helper::UnitCoef(output));
  Exchange_WrittenCoordinates::Check(model, myParameters.PreferredLOD(), scale);

  // Declared after the lock, so the document is closed while the lock is still held.
  DocumentCloser closer;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", closer.document);
  if (Exchange_XCAFWriterBridge::FillMeshes(model, myParameters.PreferredLOD(), closer.document) == 0) {
    throw Base_Exception("nothing to write: the model holds no shape");
  }
  Exchange_TemporaryFolder folder(path);
  Exchange_GltfSceneWriter writer(folder.Path().c_str(), binary);
  // From the model's unit to glTF's metres (or the unit asked for), and from
  // the model's Z up to glTF's Y up.
  RWMesh_CoordinateSystemConverter& converter = writer.ChangeCoordinateSystemConverter();
  // UnitCoef counts millimetres and the converter expects metres, hence the division by 1000.
  converter.SetInputLengthUnit(Base_Helper::UnitCoef(model.LengthUnit()) / 1000.0);
  converter.SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  converter.SetOutputLengthUnit(Base_Helper::UnitCoef(output) / 1000.0);
  converter.SetOutputCoordinateSystem(RWMesh_CoordinateSystem_glTF);
  // Placements as 4 x 4 matrices, whatever they hold.
  writer.SetTransformationFormat(RWGltf_WriterTrsfFormat_Mat4);
  TColStd_IndexedDataMapOfStringString fileInfo;
  if (!writer.Write(closer.document, fileInfo)) {
    throw Base_Exception("the glTF writer failed");
  }
  // Reached only once the writer has succeeded.
  folder.Commit();
}

}  // namespace ferrox
