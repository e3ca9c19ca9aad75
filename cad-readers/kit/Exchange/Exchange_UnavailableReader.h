#pragma once

#include <string>

#include "kit/Exchange/Base_Reader_Private.h"

namespace ferrox {

// The implementation behind the readers of formats this build cannot read:
// ReadFile throws Base_Exception "<class>: this format cannot be read in this
// build", so that callers see why.
class Exchange_UnavailableReader : public Base_Reader_Private {
public:
  explicit Exchange_UnavailableReader(const char* className) : myClassName(className) {}

  bool ReadFile(const Base_UTF16String& path) override;
  bool ReadFile(std::istream& stream, const Base_UTF16String& name) override;
  bool Transfer(ModelData_Model& model) override;

private:
  std::string myClassName;
};

}  // namespace ferrox
