#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/FBX_WriterParameters.h"
#include "kit/Exchange/Base_Writer.h"

namespace ferrox {

// The writer of its format; this build cannot write it: WriteFile logs
// "FBX_Writer: this format cannot be written in this build" at level 4 and
// answers false, creating no file.
class FERROX_EXPORT FBX_Writer : public Base_Writer {
public:
  FBX_Writer() : Base_Writer("FBX_Writer") {}
  explicit FBX_Writer(const FBX_WriterParameters& parameters) : Base_Writer("FBX_Writer"), myParameters(parameters) {}

  FBX_WriterParameters& Parameters() noexcept { return myParameters; }

protected:
  void Write(const ModelData_Model& model, const std::string& path) override;

private:
  FBX_WriterParameters myParameters;
};

}  // namespace ferrox
