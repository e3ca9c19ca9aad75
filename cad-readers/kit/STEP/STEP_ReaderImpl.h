#pragma once

#include <STEPCAFControl_Reader.hxx>

#include <memory>

#include "kit/Exchange/Base_Reader_Private.h"

namespace ferrox {

// STEP_Reader's implementation over OpenCASCADE's STEPCAFControl_Reader;
// the transfer goes through an XCAF document into the kit model.
class STEP_ReaderImpl : public Base_Reader_Private {
public:
  STEP_ReaderImpl();
  ~STEP_ReaderImpl() override;

  bool ReadFile(const Base_UTF16String& path) override;
  bool ReadFile(std::istream& stream, const Base_UTF16String& name) override;
  bool Transfer(ModelData_Model& model) override;

private:
  bool Read(const Base_UTF16String& path, std::istream* stream);

  std::unique_ptr<STEPCAFControl_Reader> myReader;
};

}  // namespace ferrox
