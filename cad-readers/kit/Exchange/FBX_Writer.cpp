#include "kit/Exchange/FBX_Writer.h"

namespace ferrox {

// Never reached: WriteFile answers before it.
void FBX_Writer::Write(const ModelData_Model&, const std::string&) {}

}  // namespace ferrox
