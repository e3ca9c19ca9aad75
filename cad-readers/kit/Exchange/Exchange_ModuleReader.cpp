/*
 * Forwards a reader's calls to an implementation made on demand. Each ReadFile goes through
 * Implementation, which runs the factory if there is no reader yet and passes on the settings held
 * here. Transfer and the queries do not create one, so a ReadFile has to come first for them to
 * reach the module.
 */
#include "kit/Exchange/Exchange_ModuleReader.h"

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox {

Exchange_ModuleReader::Exchange_ModuleReader(const char* className, const char* moduleFileName,
                                             boost::intrusive_ptr<Base_ReaderParametersImpl> parameters)
    : Exchange_ModuleReader(
          className,
          [moduleFileName = std::string(moduleFileName), className = std::string(className),
           parameters = std::move(parameters)] {
            // The closure holds a reference to the parameters, which keeps the shared body alive
            // until the factory runs.
            return Exchange_ModuleLoader::Load(moduleFileName, className).createReader(parameters);
          },
          std::string("the reader module ") + moduleFileName,
          static_cast<unsigned>(ModelData_RM_BRep | ModelData_RM_Poly)) {}

Exchange_ModuleReader::Exchange_ModuleReader(const char* className, Factory make, std::string moduleName,
                                             unsigned representations)
    : myClassName(className),
      myModuleName(std::move(moduleName)),
      myMake(std::move(make)),
      myRepresentations(representations) {}

Exchange_ModuleReader::~Exchange_ModuleReader() = default;

Base_Reader_Private& Exchange_ModuleReader::Implementation() {
  if (!myImplementation) {
    // Takes ownership of the factory's raw pointer. If the factory throws or gives null, the
    // member stays empty and the next ReadFile tries again.
    myImplementation.reset(myMake());
    if (!myImplementation) {
      throw Base_Exception(myClassName + ": " + myModuleName + " made no reader");
    }
  }
  // Copied at every call and not just at creation, so that settings changed here between ReadFile
  // and Transfer still reach the implementation.
  myImplementation->ProgressStatus() = ProgressStatus();
  myImplementation->SetDocumentName(DocumentName());
  myImplementation->SetRequestedUnitFactor(RequestedUnitFactor());
  myImplementation->SetSharedData(SharedData());
  return *myImplementation;
}

bool Exchange_ModuleReader::ReadFile(const Base_UTF16String& path) { return Implementation().ReadFile(path); }

bool Exchange_ModuleReader::ReadFile(std::istream& stream, const Base_UTF16String& name) {
  return Implementation().ReadFile(stream, name);
}

bool Exchange_ModuleReader::ReadFile(const std::shared_ptr<Base_StreamProviderFactory>& factory,
                                     const Base_UTF16String& path) {
  return Implementation().ReadFile(factory, path);
}

bool Exchange_ModuleReader::Transfer(ModelData_Model& model) {
  // With no implementation nothing has been read, so the answer is false and the module is not
  // loaded.
  return myImplementation ? Implementation().Transfer(model) : false;
}

bool Exchange_ModuleReader::Transfer(ModelData_BIMModel& model) {
  return myImplementation ? Implementation().Transfer(model) : false;
}

double Exchange_ModuleReader::GetReadPhaseScale() const {
  return myImplementation ? myImplementation->GetReadPhaseScale() : Base_Reader_Private::GetReadPhaseScale();
}

unsigned Exchange_ModuleReader::GetRepresentations() const {
  // The answer can change once the module's reader exists, since that reader then speaks for
  // itself.
  return myImplementation ? myImplementation->GetRepresentations() : myRepresentations;
}

bool Exchange_ModuleReader::FeedsElementsConcurrently() const {
  return myImplementation ? myImplementation->FeedsElementsConcurrently() : false;
}

}  // namespace ferrox
