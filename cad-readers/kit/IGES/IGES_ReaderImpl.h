#pragma once

#include <IGESCAFControl_Reader.hxx>

#include <memory>

#include "kit/Exchange/Base_Reader_Private.h"

namespace ferrox {

// IGES_Reader's implementation over OpenCASCADE's IGESCAFControl_Reader
// (names, colours, assemblies, the file's declared unit); the transfer goes
// through an XCAF document into the kit model. OpenCASCADE reads IGES from
// files only. It is the IGES module's reader (libFerroxIGES.so), which sets
// up OpenCASCADE's IGES translator when the first reader is made.
class IGES_ReaderImpl : public Base_Reader_Private {
public:
  IGES_ReaderImpl();
  ~IGES_ReaderImpl() override;

  bool ReadFile(const Base_UTF16String& path) override;
  bool Transfer(ModelData_Model& model) override;

private:
  std::unique_ptr<IGESCAFControl_Reader> myReader;
  Base_UTF16String myPath;
};

}  // namespace ferrox
