/*
 * Runs the two phases of a 3DXML import, which share myModel: ReadFile parses an archive into it,
 * and Transfer walks its product structure into a kit model. ReadFile must succeed first, or
 * Transfer has nothing to convert. In Transfer a visitor joins the converter, which writes to the
 * kit model in the requested unit, with the property paths taken from the parsed model.
 */
#include "impl/DS3DXMLImpl_Reader.h"

#include <cmath>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"
#include "modelg/DS3DXMLModelG_ProductStructureConverter.h"
#include "modelg/DS3DXMLModelG_ProductStructureVisitorWithConverter.h"
#include "modelg/DS3DXMLModelG_PropertyPathProvider.h"
#include "modelg/DS3DXMLModelG_StructuredModel.h"
#include "rm/DS3DXMLRM_Parser.h"

namespace ferrox::internal {

DS3DXMLImpl_Reader::DS3DXMLImpl_Reader(boost::intrusive_ptr<Base_ReaderParametersImpl> parameters)
    : myParameters(std::move(parameters)) {
  Base_Helper::InitStatic();
}

DS3DXMLImpl_Reader::~DS3DXMLImpl_Reader() = default;

bool DS3DXMLImpl_Reader::ReadFile(const Base_UTF16String& path) {
  // A path that is not a regular file (a named pipe, a device, a folder) is
  // refused before anything opens it, with the reason.
  if (const std::string failure = Base_FileSystemHelper::RegularFileFailure(path); !failure.empty()) {
    // A refused path also drops the model of an earlier read, so a following Transfer returns
    // false instead of converting the old file.
    myModel.reset();
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
      logger.ForcedLog(Base_Logger::Error, Base_UTF16String("Failed to parse file ") + path + " due to: " + Base_UTF16String(failure),
                       {__FILE__, __func__, __LINE__});
    }
    return false;
  }
  Base_ProgressScope whole(ProgressStatus(), -1);
  Base_ProgressScope reading(whole, 100);
  std::shared_ptr<DS3DXMLBase_Model> model;
  {
    DS3DXMLRM_Parser parser;
    parser.ProgressStatus() = ProgressStatus();
    model = parser.Parse(path);
  }
  // Assigned only after Parse has returned, so an exception leaves the earlier model in place,
  // while a null result replaces it.
  myModel = std::move(model);
  return static_cast<bool>(myModel);
}

bool DS3DXMLImpl_Reader::Transfer(ModelData_Model& model) {
  // Without a parsed model the kit model is left untouched.
  if (!myModel) return false;
  DS3DXMLModelG_PropertyPathProvider paths = DS3DXMLModelG_PropertyPathProvider::BuildProvider(*myModel);
  DS3DXMLModelG_ProductStructureConverter converter(model, UnitScale());
  DS3DXMLModelG_ProductStructureVisitorWithConverter visitor(converter, paths);
  const std::shared_ptr<DS3DXMLModelG_StructuredModel> structured =
      DS3DXMLModelG_StructuredModelBuilder::Build(*myModel);
  structured->Accept(visitor);
  return true;
}

double DS3DXMLImpl_Reader::UnitScale() const {
  const double factor = myParameters ? myParameters->lengthUnitFactor : 1.0;
  // The factor is millimetres per unit, hence the reciprocal: 1000 asks for metres and gives
  // 0.001. Absent parameters give 1.
  return std::isfinite(factor) && factor > 0.0 ? 1.0 / factor : 1.0;
}

double DS3DXMLImpl_Reader::GetReadPhaseScale() const {
  return myParameters && myParameters->delayedConversion ? 90.0f : 60.0f;
}

unsigned DS3DXMLImpl_Reader::GetRepresentations() const { return static_cast<unsigned>(ModelData_RM_Poly); }

}  // namespace ferrox::internal
