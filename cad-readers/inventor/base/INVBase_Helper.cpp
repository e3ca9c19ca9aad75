/*
 * Copies five settings, field by field, from the Inventor parameters' body into that of a newly
 * constructed ACIS parameters object; whatever else that object holds keeps its default, and the
 * source is only read.
 */
#include "INVBase_Helper.h"

namespace ferrox::internal {

ACIS_ReaderParameters INVBase_Helper::CreateACISParameters(const INV_ReaderParameters& parameters) {
  ACIS_ReaderParameters result;
  const Base_ReaderParametersImpl& from = parameters.Body();
  Base_ReaderParametersImpl& to = result.Body();
  to.delayedConversion = from.delayedConversion;
  to.readPMI = from.readPMI;
  to.reserved = from.reserved;
  to.lengthUnitFactor = from.lengthUnitFactor;
  to.angleUnitCoefficient = from.angleUnitCoefficient;
  return result;
}

}  // namespace ferrox::internal
