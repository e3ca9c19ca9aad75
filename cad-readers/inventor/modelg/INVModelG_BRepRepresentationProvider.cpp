/*
 * Reads a part's ACIS stream into a model, picks out the body entities in the model's order and
 * converts them one after another through a single shared preprocessor. That preprocessor decides
 * which bodies are added and how they are coloured, while Feed only prepares its inputs and hands
 * back its representation. The reader, the converter parameters and the preprocessor are local to
 * each call. A missing document, a missing stream or a failed read ends Feed before the caller's
 * representation is touched.
 */
#include "INVModelG_BRepRepresentationProvider.h"

#include <string>
#include <vector>

#include "INVModelG_SubshapePreprocessor.h"
#include "base/INVBase_ACISSource.h"
#include "base/INVBase_Helper.h"
#include "entities/ACISTopo_Body.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Model.h"
#include "modelxdeg/ACISModelXDEG_BRepRepresentationProvider.h"
#include "rm/ACIS_Reader_Private.h"

namespace ferrox::internal {

namespace {

// The document's name without its folder and extension.
std::string PartName(const INVBase_PartModel& document) {
  // The folder is cut at the last slash of either kind, so "C:\Work\a.b.ipt" first becomes
  // "a.b.ipt". Then only the last extension goes, which leaves "a.b". A name that merely starts
  // with a dot, such as ".ipt", is kept whole, so it does not end up empty.
  std::string name = document.Path.ToUTF8().String();
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

INVModelG_BRepRepresentationProvider::INVModelG_BRepRepresentationProvider(std::shared_ptr<INVBase_PartModel> document,
                                                                           INV_ReaderParameters parameters,
                                                                           double scale)
    : myDocument(std::move(document)), myParameters(std::move(parameters)), myScale(scale) {}

bool INVModelG_BRepRepresentationProvider::HoldsBody(const INVBase_PartModel& document) {
  // No source or no stream gives true, so missing data is not taken for a part without a body;
  // Feed reports that case as an error.
  const std::shared_ptr<std::istream> stream = document.ACISSource ? document.ACISSource->GetStream() : nullptr;
  return !stream || ACIS_Reader_Private::HoldsRecords(*stream);
}

void INVModelG_BRepRepresentationProvider::Feed(ModelData_BRepRepresentation& representation) {
  Feed(representation, Base_ProgressStatus());
}

void INVModelG_BRepRepresentationProvider::Feed(ModelData_BRepRepresentation& representation,
                                                const Base_ProgressStatus& status) {
  if (!myDocument) return;
  ACIS_Reader_Private reader;
  ACIS_ReaderParameters parameters = INVBase_Helper::CreateACISParameters(myParameters);
  ModelData_Model scratch{Base_UTF16String()};

  const std::shared_ptr<std::istream> stream = myDocument->ACISSource ? myDocument->ACISSource->GetStream() : nullptr;
  if (!stream) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
      logger.ForcedLog(Base_Logger::Error, Base_UTF16String("Cannot load ACIS data"),
                       {"INV/src/INVModelG/INVModelG_BRepRepresentationProvider",
                        "virtual void ferrox::internal::INVModelG_BRepRepresentationProvider::Feed(ferrox::"
                        "ModelData_BRepRepresentation &, ferrox::Base_ProgressStatus &) const",
                        __LINE__});
    }
    return;
  }
  if (!reader.ReadFile(*stream)) return;

  const std::shared_ptr<ACISBase_Model> model = reader.Model();
  if (!model->IsCompleted()) model->Complete();
  const std::vector<opencascade::handle<Standard_Transient>> entities = model->Entities();
  // The unit factor comes from the data itself, so it can only be set after the read and must be
  // set before the first body is converted. It is separate from myScale, which the preprocessor
  // applies afterwards.
  parameters.SetLengthUnitFactor(model->LengthUnit());
  std::vector<opencascade::handle<ACISBase_Entity>> bodies;
  // DownCast gives null for every entity that is no body; the rest keep their order, and so do the
  // representation's roots.
  for (const auto& entity : entities) {
    if (const auto body = Handle(ACISTopo_Body)::DownCast(entity); !body.IsNull()) bodies.push_back(body);
  }

  // One preprocessor serves all bodies because building it walks both segments. Its Representation
  // must be set before the first ConvertBody, since ProcessSubshapes refuses every body without
  // one.
  const auto preprocessor =
      std::make_shared<INVModelG_SubshapePreprocessor>(myDocument->GraphicsSegment, myDocument->ResultSegment);
  preprocessor->Representation = std::make_shared<ModelData_BRepRepresentation>(representation);
  preprocessor->Appearances = std::make_shared<ModelData_AppearanceRepository>(scratch.ModelImpl().AppearanceRepository());
  preprocessor->Scale = myScale;
  preprocessor->PartName = PartName(*myDocument);
  for (const auto& body : bodies) {
    ACISModelXDEG_BRepRepresentationProvider::ConvertBody(body, model, status, parameters, preprocessor);
  }
  if (!(*preprocessor->Representation == representation)) representation = *preprocessor->Representation;
}

}  // namespace ferrox::internal
