/*
 * Makes the settings handle over a reference-counted body, either a new one or one passed in.
 */
#include "kit/Exchange/INV_ReaderParameters.h"

namespace ferrox {

INVImpl_ReaderParameters::~INVImpl_ReaderParameters() = default;

INV_ReaderParameters::INV_ReaderParameters()
    : Base_ReaderParameters(boost::intrusive_ptr<Base_ReaderParametersImpl>(new INVImpl_ReaderParameters())) {}

// A null body is replaced by a new default one, so INVBody() has an object to refer to.
INV_ReaderParameters::INV_ReaderParameters(boost::intrusive_ptr<INVImpl_ReaderParameters> body)
    : Base_ReaderParameters(body ? boost::intrusive_ptr<Base_ReaderParametersImpl>(std::move(body))
                                 : boost::intrusive_ptr<Base_ReaderParametersImpl>(new INVImpl_ReaderParameters())) {}

}  // namespace ferrox
