#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/DS3DXMLImpl_ReaderParameters.h"
#include "kit/Exchange/Base_ReaderParameters.h"

namespace ferrox {

// The settings of DS3DXML_Reader; they exist before the module is loaded.
class FERROX_EXPORT DS3DXML_ReaderParameters : public Base_ReaderParameters {
public:
  DS3DXML_ReaderParameters();

  DS3DXMLImpl_ReaderParameters& DS3DXMLBody() const noexcept {
    return static_cast<DS3DXMLImpl_ReaderParameters&>(Body());
  }

};

}  // namespace ferrox
