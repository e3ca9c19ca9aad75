// IfAction conditions come from template text: parsing and evaluating any text
// must neither crash nor throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "DataBases/KRVDataSet.h"
#include "Actions/KRVKWConditionParser.h"
#include "Base/KRVLog.h"

namespace {
class Value : public KRV::DataBase {
 public:
  Value() { attributes.addPointerAttribute<std::string>("v", &text, ""); }
  std::string text = "1";
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setLogLevel(-1);
    return true;
  }();
  (void)quiet;
  KRV::ActionScope scope;
  scope.create();
  scope.dataSet->set("A", std::make_shared<Value>());
  KRV::KWConditionParser parser(scope);
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (parser.parse(text)) parser.evaluate();
  return 0;
}
