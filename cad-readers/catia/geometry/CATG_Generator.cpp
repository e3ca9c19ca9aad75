#include <boost/make_shared.hpp>

#include <TCollection_ExtendedString.hxx>

#include "geometry/CATG_DriverApplier.h"
#include "geometry/CATG_DriverDispatcher.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "geometry/CATG_GeneratorContext.h"
#include "kit/Generator/Base_ConstantMessageContextProviderV2.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

CATG_GeneratorContext::~CATG_GeneratorContext() = default;

void CATG_DriverDispatcher::Dispatch()
{
    const auto* entity = dynamic_cast<const CATSchema_Entity*>(myEntity.get());
    if (entity != nullptr) {
        entity->Accept(*this);
    }
}

void CATG_DriverApplier::operator()(const Base_HandledEntity& entity, Handle(Standard_Transient)& result,
                                    Base_GDriverContext& context)
{
    result.Nullify();
    const auto* schemaEntity = dynamic_cast<const CATSchema_Entity*>(entity.get());
    if (schemaEntity == nullptr) {
        return;
    }
    if (schemaEntity->Undecoded()) {
        const Base_GeneratorV2& generator = context.Generator();
        const std::string text = std::string("Failed to decode ") + CATSchema_ClassName(*schemaEntity) + " record";
        ++generator.Impl()->MessageCounter();
        generator.Impl()->AddMessage(entity, Message_Fail, TCollection_ExtendedString(text.c_str(), true));
        return;
    }
    CATG_DriverDispatcher(entity, result, context).Dispatch();
}

Base_GeneratorV2 CATG_GeneratorBuilder::Build(const Base_UTF16String& name,
                                              const ferrox::CATImpl_ReaderParameters& parameters,
                                              const std::shared_ptr<Base_RWInfo>& information, double tolerance)
{
    auto context = std::make_shared<CATG_GeneratorContext>(tolerance);
    Base_GeneratorV2 generator = Base_GeneratorV2::Create(parameters.delayedConversion, parameters.lengthUnitFactor,
                                                          parameters.angleUnitCoefficient, information, context);
    generator.Impl()->AddHandledObjectMapper(
        boost::make_shared<CATG_DriverApplier>(),
        boost::make_shared<Base_ConstantMessageContextProviderV2<Base_HandledEntity>>(name.ToExtendedString()));
    return generator;
}

Base_GeneratorV2 CATG_GeneratorBuilder::Build(double tolerance)
{
    return Build(Base_UTF16String(), ferrox::CATImpl_ReaderParameters(), nullptr, tolerance);
}

} // namespace ferrox::internal
