#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"

namespace ferrox {

// The body of DS3DXML_ReaderParameters, shared with the reader module.
class FERROX_EXPORT DS3DXMLImpl_ReaderParameters : public Base_ReaderParametersImpl {
public:
  ~DS3DXMLImpl_ReaderParameters() override;

};

}  // namespace ferrox
