#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_WriterParameters.h"
#include "kit/Exchange/Base_Writer.h"

namespace ferrox {

// The writer of its format; this build cannot write it: WriteFile logs
// "X3D_Writer: this format cannot be written in this build" at level 4 and
// answers false, creating no file.
class FERROX_EXPORT X3D_Writer : public Base_Writer {
public:
  X3D_Writer() : Base_Writer("X3D_Writer") {}
  explicit X3D_Writer(const Base_WriterParameters& parameters) : Base_Writer("X3D_Writer"), myParameters(parameters) {}

  Base_WriterParameters& Parameters() noexcept { return myParameters; }

protected:
  void Write(const ModelData_Model& model, const std::string& path) override;

private:
  Base_WriterParameters myParameters;
};

}  // namespace ferrox
