#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Writer.h"
#include "kit/Exchange/Base_WriterParameters.h"

namespace ferrox {

// Writes STEP (AP214) of the parts' B-reps in millimetres, declared so,
// with the product structure, names, colours and placements; parts without
// B-rep are skipped with a warning, and a model of such parts alone is
// refused ("nothing to write"). The writing is the STEP module's
// (libFerroxSTEP.so beside libFerroxCore.so, loaded on the first write).
class FERROX_EXPORT STEP_Writer : public Base_Writer {
public:
  STEP_Writer() = default;

protected:
  void Write(const ModelData_Model& model, const std::string& path) override;
};

}  // namespace ferrox
