#include "kit/Exchange/X3D_Writer.h"

namespace ferrox {

// Never reached: WriteFile answers before it.
void X3D_Writer::Write(const ModelData_Model&, const std::string&) {}

}  // namespace ferrox
