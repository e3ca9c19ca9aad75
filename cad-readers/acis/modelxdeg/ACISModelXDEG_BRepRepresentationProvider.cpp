// One ACIS body to OpenCASCADE topology through the kit's generator.
#include "ACISModelXDEG_BRepRepresentationProvider.h"

#include <BRepTools_ReShape.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_HShape.hxx>
#include <boost/make_shared.hpp>

#include <cmath>
#include <sstream>

#include "ACISModelXDEG_Driver.h"
#include "entities/ACISTopo_Body.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Generator/Base_ConstantMessageContextProviderV2.h"
#include "kit/Generator/Base_GDriverContext.h"

namespace ferrox::internal {

namespace {

void Warn(const std::string& text) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text.c_str()), {__FILE__, __func__, __LINE__});
  }
}

}  // namespace

TopoDS_Shape ACISModelXDEG_BRepRepresentationProvider::ConvertBody(
    const opencascade::handle<ACISBase_Entity>& body, const std::shared_ptr<ACISBase_Model>& model,
    const Base_ProgressStatus& status, const ACIS_ReaderParameters& parameters,
    const std::shared_ptr<ACISModelXDEG_SubshapePreprocessor>& preprocessor) {
  if (body.IsNull() || !model) return {};
  // The driver records here what became of each face it built, replaced or removed, and the
  // preprocessor reads the same object at the end, so both must be given this one instance.
  const Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape();
  // Made outside the try block because the preprocessor is handed the generator even when the
  // conversion fails.
  auto generator = boost::make_shared<Base_GeneratorV2>(
      Base_GeneratorV2::Create(false, parameters.LengthUnitFactor(), 1.0, nullptr, nullptr));
  TopoDS_Shape shape;
  try {
    if (!model->IsCompleted()) model->Complete();
    const double unit = model->LengthUnit();
    // Written as a negated comparison so that a NaN unit warns too. With a unit of 25.4 the
    // difference is 15.4, so the warning is logged and the conversion goes on with unscaled
    // coordinates.
    if (!(std::abs(unit - 10.0) < 1e-9)) {
      std::ostringstream text;
      text << "ACIS: body " << body->Id() << " is in units of " << unit << " mm, not centimetres; it is not scaled";
      Warn(text.str());
    }
    generator->SetProgressStatus(status);
    std::ostringstream context;
    context << "ACIS body " << body->Id();
    // Must come before Paste, which reaches the driver through this mapper. The driver takes
    // Resabs as its tolerance only when it is positive and below its maximum, else 1e-6.
    generator->Impl()->AddHandledObjectMapper(
        boost::make_shared<ACISModelXDEG_Driver>(model->Header().Resabs, reshape),
        boost::make_shared<Base_ConstantMessageContextProviderV2<Base_TransientEntity>>(
            TCollection_ExtendedString(context.str().c_str())));
    if (!Handle(ACISTopo_Body)::DownCast(body).IsNull()) {
      Handle(Standard_Transient) result;
      boost::intrusive_ptr<Base_Binder> binder;
      Base_GDriverContext driverContext(*generator);
      // The driver catches its own refusals and OpenCASCADE failures, counts and logs the body,
      // and leaves the result null. The shape then stays null here without the body being counted
      // twice.
      if (generator->Impl()->Paste(body, result, binder, driverContext, true)) {
        const Handle(TopoDS_HShape) hshape = Handle(TopoDS_HShape)::DownCast(result);
        if (!hshape.IsNull()) shape = hshape->Shape();
      }
    }
  } catch (const Standard_Failure& failure) {
    // The message may be null or empty; the exception's class name then stands in as the reason.
    const char* text = failure.GetMessageString();
    std::ostringstream message;
    message << "ACIS: body " << body->Id() << " left out: "
            << (text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name());
    Base_LeftOut::Count(Base_LeftOut::Bodies, 1);
    Warn(message.str());
    shape.Nullify();
  }
  if (preprocessor) preprocessor->ProcessSubshapes(body, reshape, generator);
  return shape;
}

}  // namespace ferrox::internal
