// Bytes as binary ACIS data: read, completed, and every body converted to
// OpenCASCADE through the generator, with a preprocessor that keeps every
// shape. Damage must end in the reader's refusal or in faces and bodies
// left out with their warnings, never in a crash, a hang, an allocation the
// bytes cannot back or an OpenCASCADE exception.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include <TopoDS_Compound.hxx>
#include <BRep_Builder.hxx>

#include "entities/ACISTopo_Body.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Generator/Base_GeneratorHelper.h"
#include "modelxdeg/ACISModelXDEG_BRepRepresentationProvider.h"
#include "rm/ACIS_Reader_Private.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

// Adds every body's shape, as found through the generator and the record,
// to a compound.
class AddEverything : public ACISModelXDEG_SubshapePreprocessor {
public:
  AddEverything() { BRep_Builder().MakeCompound(myShapes); }
  bool ProcessSubshapes(const opencascade::handle<ACISBase_Entity>& entity, const Handle(BRepTools_ReShape)& reshape,
                        const boost::shared_ptr<Base_GeneratorV2>& generator) override {
    bool split = false;
    const TopoDS_Shape shape = Base_GeneratorHelper::ResultingShape(Base_TransientEntity(entity), *generator, reshape, split);
    if (shape.IsNull()) return false;
    BRep_Builder().Add(myShapes, shape);
    return true;
  }

private:
  TopoDS_Compound myShapes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
  const auto preprocessor = std::make_shared<AddEverything>();
  const ACIS_ReaderParameters parameters;
  for (const auto& entity : model->Entities()) {
    if (const auto body = opencascade::handle<ACISTopo_Body>::DownCast(entity); !body.IsNull()) {
      ACISModelXDEG_BRepRepresentationProvider::ConvertBody(body, model, Base_ProgressStatus(), parameters,
                                                           preprocessor);
    }
  }
  return 0;
}
