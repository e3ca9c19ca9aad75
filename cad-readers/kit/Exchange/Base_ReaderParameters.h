#pragma once

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_LengthUnit.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"

namespace ferrox {

// A reader's settings: copies share one body (the reader and its caller see
// the same values).
class FERROX_EXPORT Base_ReaderParameters {
public:
  Base_ReaderParameters();
  explicit Base_ReaderParameters(boost::intrusive_ptr<Base_ReaderParametersImpl> body);
  virtual ~Base_ReaderParameters();

  // False (the default): the reader's content is fed before Transfer
  // returns; true: it waits for first need.
  bool DelayedConversion() const noexcept { return myBody->delayedConversion; }
  void SetDelayedConversion(bool delayed) noexcept { myBody->delayedConversion = delayed; }
  bool ReadPMI() const noexcept { return myBody->readPMI; }
  void SetReadPMI(bool read) noexcept { myBody->readPMI = read; }

  // The unit of the transferred model; stored as its length in millimetres.
  void SetLengthUnit(Base_LengthUnit unit) noexcept;
  Base_LengthUnit LengthUnit() const noexcept { return myUnit; }
  double LengthUnitFactor() const noexcept { return myBody->lengthUnitFactor; }

  Base_ReaderParametersImpl& Body() const noexcept { return *myBody; }

private:
  boost::intrusive_ptr<Base_ReaderParametersImpl> myBody;
  Base_LengthUnit myUnit = Base_LU_Millimeters;
};

}  // namespace ferrox
