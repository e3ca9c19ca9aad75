#include "kit/Exchange/INV_ReaderParameters.h"

namespace ferrox {

INVImpl_ReaderParameters::~INVImpl_ReaderParameters() = default;

INV_ReaderParameters::INV_ReaderParameters()
    : Base_ReaderParameters(boost::intrusive_ptr<Base_ReaderParametersImpl>(new INVImpl_ReaderParameters())) {}

}  // namespace ferrox
