/*
 * Creates the settings body that copies of a reader's parameters share, and stores the length unit
 * in it as a factor.
 */
#include "kit/Exchange/Base_ReaderParameters.h"

#include "kit/Base/Base_Helper.h"

namespace ferrox {

Base_ReaderParametersImpl::~Base_ReaderParametersImpl() = default;

Base_ReaderParameters::Base_ReaderParameters() : myBody(new Base_ReaderParametersImpl()) {}

// A null body is replaced by a default one, because the accessors dereference myBody without a
// check.
Base_ReaderParameters::Base_ReaderParameters(boost::intrusive_ptr<Base_ReaderParametersImpl> body)
    : myBody(body ? std::move(body) : boost::intrusive_ptr<Base_ReaderParametersImpl>(new Base_ReaderParametersImpl())) {}

Base_ReaderParameters::~Base_ReaderParameters() = default;

void Base_ReaderParameters::SetLengthUnit(Base_LengthUnit unit) noexcept {
  myUnit = unit;
  myBody->lengthUnitFactor = Base_Helper::UnitCoef(unit);
}

}  // namespace ferrox
