#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/Exchange/Base_Reader_Private.h"

namespace ferrox {

// The implementation behind a public reader whose format a module reads: on
// the first ReadFile it loads the module and has it make the reader, to
// which every call then goes (exceptions included).
class Exchange_ModuleReader : public Base_Reader_Private {
public:
  // Loads the module and makes its reader; throws Base_Exception when the
  // module is missing or refused.
  using Factory = std::function<Base_Reader_Private*()>;

  // The reader of the reader module moduleFileName.
  Exchange_ModuleReader(const char* className, const char* moduleFileName,
                        boost::intrusive_ptr<Base_ReaderParametersImpl> parameters);
  // The reader that make gives; moduleName names the module in messages
  // ("the reader module libFerroxCAT.so"), representations is what
  // GetRepresentations answers before the module is loaded.
  Exchange_ModuleReader(const char* className, Factory make, std::string moduleName, unsigned representations);
  ~Exchange_ModuleReader() override;

  bool ReadFile(const Base_UTF16String& path) override;
  bool ReadFile(std::istream& stream, const Base_UTF16String& name) override;
  bool ReadFile(const std::shared_ptr<Base_StreamProviderFactory>& factory, const Base_UTF16String& path) override;
  bool Transfer(ModelData_Model& model) override;
  bool Transfer(ModelData_BIMModel& model) override;
  double GetReadPhaseScale() const override;
  unsigned GetRepresentations() const override;
  bool FeedsElementsConcurrently() const override;

private:
  Base_Reader_Private& Implementation();

  std::string myClassName;
  std::string myModuleName;
  Factory myMake;
  unsigned myRepresentations;
  std::unique_ptr<Base_Reader_Private> myImplementation;
};

}  // namespace ferrox
