#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/JT_WriterParameters.h"
#include "kit/Exchange/Base_Writer.h"

namespace ferrox {

// The writer of its format; this build cannot write it: WriteFile logs
// "JT_Writer: this format cannot be written in this build" at level 4 and
// answers false, creating no file.
class FERROX_EXPORT JT_Writer : public Base_Writer {
public:
  JT_Writer() : Base_Writer("JT_Writer") {}
  explicit JT_Writer(const JT_WriterParameters& parameters) : Base_Writer("JT_Writer"), myParameters(parameters) {}

  JT_WriterParameters& Parameters() noexcept { return myParameters; }

protected:
  void Write(const ModelData_Model& model, const std::string& path) override;

private:
  JT_WriterParameters myParameters;
};

}  // namespace ferrox
