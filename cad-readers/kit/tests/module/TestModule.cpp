// A reader module for the loader's tests: its reader "reads" any path,
// declares centimetres afterwards (as the Inventor reader does) and
// transfers one part named after the document.
#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"

#ifndef FERROX_TEST_MODULE_VERSION
#define FERROX_TEST_MODULE_VERSION ferrox::kFerroxCoreVersion
#endif

namespace {

class TestReader : public ferrox::Base_Reader_Private {
public:
  explicit TestReader(boost::intrusive_ptr<ferrox::Base_ReaderParametersImpl> parameters)
      : myParameters(std::move(parameters)) {}
  bool ReadFile(const ferrox::Base_UTF16String&) override {
    myParameters->lengthUnitFactor = 10;  // centimetres, whatever the caller set
    return true;
  }
  bool Transfer(ferrox::ModelData_Model& model) override {
    model.AddRoot(ferrox::ModelData_Part::Create(DocumentName()));
    // An assembly whose instance refers to a document that is not there.
    ferrox::ModelData_Assembly top = ferrox::ModelData_Assembly::Create("Top");
    const ferrox::ModelData_Instance gone =
        top.AddInstance(ferrox::ModelData_Part::Create("Gone"), ferrox::ModelData_Transformation(), "Gone");
    model.AddRoot(top);
    SharedData()->MissingReferences()[gone].push_back("C:\\parts\\gone.ipt");
    return true;
  }

private:
  boost::intrusive_ptr<ferrox::Base_ReaderParametersImpl> myParameters;
};

ferrox::Base_Reader_Private* Create(const boost::intrusive_ptr<ferrox::Base_ReaderParametersImpl>& parameters) {
  return new TestReader(parameters);
}

const ferrox::Exchange_ReaderModule kModule{FERROX_TEST_MODULE_VERSION, &Create};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ferrox::Exchange_ReaderModule* ferrox_reader_module() {
  return &kModule;
}
