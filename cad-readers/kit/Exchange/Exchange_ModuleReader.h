#pragma once

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/Exchange/Base_Reader_Private.h"

namespace ferrox {

// The implementation behind a public reader whose format a reader module
// reads: on the first ReadFile it loads the module and has it make the
// reader, to which every call then goes (exceptions included).
class Exchange_ModuleReader : public Base_Reader_Private {
public:
  Exchange_ModuleReader(const char* className, const char* moduleFileName,
                        boost::intrusive_ptr<Base_ReaderParametersImpl> parameters);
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
  std::string myModuleFileName;
  boost::intrusive_ptr<Base_ReaderParametersImpl> myParameters;
  std::unique_ptr<Base_Reader_Private> myImplementation;
};

}  // namespace ferrox
