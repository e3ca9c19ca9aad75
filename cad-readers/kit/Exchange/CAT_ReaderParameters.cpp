/*
 * Allocates the format's own parameter body for the base handle, which is what makes the downcast
 * in CATBody valid.
 */
#include "kit/Exchange/CAT_ReaderParameters.h"

namespace ferrox {

CATImpl_ReaderParameters::~CATImpl_ReaderParameters() = default;

CAT_ReaderParameters::CAT_ReaderParameters()
    : Base_ReaderParameters(boost::intrusive_ptr<Base_ReaderParametersImpl>(new CATImpl_ReaderParameters())) {}

}  // namespace ferrox
