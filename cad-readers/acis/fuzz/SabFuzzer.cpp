// Bytes as binary ACIS data: read, completed, and every body's topology
// walked. Damage must end in the reader's refusal (false and a logged
// line), never in a crash, a hang or an allocation the bytes cannot back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/ACISBase_EntityVisitor.h"
#include "entities/ACISTopo_Body.h"
#include "kit/Base/Base_Logger.h"
#include "rm/ACIS_Reader_Private.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrox;
  using namespace ferrox::internal;
  static const bool quiet = [] {
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal + 1);
    return true;
  }();
  (void)quiet;
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  ACIS_Reader_Private reader;
  if (!reader.ReadFile(stream)) {
    return 0;
  }
  const auto model = reader.Model();
  model->Complete();
  ACISBase_VoidEntityVisitor visitor;
  for (const auto& entity : model->Entities()) {
    if (const auto body = opencascade::handle<ACISTopo_Body>::DownCast(entity); !body.IsNull()) {
      body->Accept(visitor);
    }
  }
  return 0;
}
