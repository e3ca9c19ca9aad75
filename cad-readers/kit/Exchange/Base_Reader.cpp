/*
 * Drives a reader implementation through its two steps, ReadFile and then Transfer, and does the
 * work common to all formats around them. ReadFile prepares the implementation, then remembers the
 * outcome, the path and the requested unit. Transfer relies on that state, checks the size of the
 * resulting structure and finishes the model.
 */
#include "kit/Exchange/Base_Reader.h"

#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelG/ModelG_ReaderHelper.h"
#include "kit/ModelG/ModelG_StructureCounts.h"

namespace ferrox {

Base_Reader::Base_Reader(std::unique_ptr<Base_Reader_Private> implementation, const Base_ReaderParameters& parameters)
    : myImplementation(std::move(implementation)), myParameters(parameters) {}

Base_Reader::~Base_Reader() = default;

namespace {

// Runs at the start of both ReadFile overloads, and first supplies shared data if the
// implementation has none, because SetSharedData accepts a null pointer.
void StartRecord(Base_Reader_Private& implementation) {
  if (!implementation.SharedData()) {
    implementation.SetSharedData(std::make_shared<Base_ReaderSharedData>());
  }
  implementation.SharedData()->MissingReferences().clear();
}

}  // namespace

bool Base_Reader::ReadFile(const Base_UTF16String& path) {
  StartRecord(*myImplementation);
  // The unit is fixed here, so changing the parameters between ReadFile and Transfer does not
  // alter the unit the model is given.
  myRequestedUnit = myParameters.LengthUnit();
  // Must precede the implementation's ReadFile, which may divide by the factor: with 1000, a
  // length of 2500 mm becomes 2.5.
  myImplementation->SetRequestedUnitFactor(Base_Helper::UnitCoef(myRequestedUnit));
  myImplementation->SetDocumentName(Base_Helper::BaseName(path));
  myPath = path;
  // Overwrites the result of any earlier read, so after a failed read Transfer refuses even if a
  // previous one succeeded.
  myRead = myImplementation->ReadFile(path);
  return myRead;
}

// Same steps as for a path, with the name standing in for it in the document name and the
// messages.
bool Base_Reader::ReadFile(std::istream& stream, const Base_UTF16String& name) {
  StartRecord(*myImplementation);
  myRequestedUnit = myParameters.LengthUnit();
  myImplementation->SetRequestedUnitFactor(Base_Helper::UnitCoef(myRequestedUnit));
  myImplementation->SetDocumentName(Base_Helper::BaseName(name));
  myPath = name;
  myRead = myImplementation->ReadFile(stream, name);
  return myRead;
}

bool Base_Reader::Transfer(ModelData_Model& model) {
  if (!myRead) {
    return false;
  }
  if (!myImplementation->Transfer(model)) {
    return false;
  }
  // Counted over the instance graph before anything walks every path: a
  // structure whose expansion would be too large is refused at once.
  if (const std::string refusal = ModelG_StructureCounts::Of(model).Refusal(); !refusal.empty()) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
      logger.ForcedLog(Base_Logger::Error,
                       Base_UTF16String("Failed to transfer ") + myPath + ": " +
                           Base_UTF16String(refusal),
                       {__FILE__, __func__, __LINE__});
    }
    // The implementation has already filled the model by now and nothing here empties it, so a
    // caller has to go by the result.
    return false;
  }
  model.SetLengthUnit(myRequestedUnit);
  // Unlike the unit, the delayed-conversion setting is taken at this moment, so it can still be
  // changed after ReadFile.
  ModelG_ReaderHelper::FinalizeImport(model, myParameters.DelayedConversion(),
                                      myImplementation->FeedsElementsConcurrently());
  return true;
}

const Base_ReaderSharedData::MissingReferenceTable& Base_Reader::MissingReferences() const {
  return myImplementation->SharedData()->MissingReferences();
}

void Base_Reader::SetProgressStatus(const Base_ProgressStatus& status) { myImplementation->ProgressStatus() = status; }

}  // namespace ferrox
