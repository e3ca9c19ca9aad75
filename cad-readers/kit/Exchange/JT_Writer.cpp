#include "kit/Exchange/JT_Writer.h"

namespace ferrox {

// Never reached: WriteFile answers before it.
void JT_Writer::Write(const ModelData_Model&, const std::string&) {}

}  // namespace ferrox
