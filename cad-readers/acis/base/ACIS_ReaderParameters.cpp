/*
 * Builds the parameters on a newly allocated body, so separately constructed objects share no
 * settings.
 */
#include "ACIS_ReaderParameters.h"

namespace ferrox::internal {

ACIS_ReaderParameters::ACIS_ReaderParameters()
    : Base_ReaderParameters(boost::intrusive_ptr<Base_ReaderParametersImpl>(new Base_ReaderParametersImpl())) {}

}  // namespace ferrox::internal
