/*
 * Creates the derived body behind the base handle, so that the static_cast in DS3DXMLBody meets
 * the right type.
 */
#include "kit/Exchange/DS3DXML_ReaderParameters.h"

namespace ferrox {

DS3DXMLImpl_ReaderParameters::~DS3DXMLImpl_ReaderParameters() = default;

DS3DXML_ReaderParameters::DS3DXML_ReaderParameters()
    : Base_ReaderParameters(boost::intrusive_ptr<Base_ReaderParametersImpl>(new DS3DXMLImpl_ReaderParameters())) {}

}  // namespace ferrox
