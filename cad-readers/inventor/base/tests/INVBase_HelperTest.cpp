/*
 * Sets each shared setting to a value that can be told apart, converts, and then changes the
 * result to show that the two parameter objects do not share a body.
 */
#include <gtest/gtest.h>

#include "base/INVBase_Helper.h"

namespace ferrox::internal {
namespace {

TEST(INVBase_HelperTest, ACISParametersTakeTheCommonSettingsInABodyOfTheirOwn) {
  INV_ReaderParameters inventor;
  inventor.SetDelayedConversion(true);
  inventor.SetReadPMI(true);
  // Centimetres read back as a factor of 10.0 and the default as 1.0, so the factor counts
  // millimetres per unit.
  inventor.SetLengthUnit(Base_LU_Centimeters);
  inventor.Body().reserved = true;
  inventor.Body().angleUnitCoefficient = 0.5;

  ACIS_ReaderParameters acis = INVBase_Helper::CreateACISParameters(inventor);
  EXPECT_TRUE(acis.DelayedConversion());
  EXPECT_TRUE(acis.ReadPMI());
  EXPECT_TRUE(acis.Body().reserved);
  EXPECT_EQ(acis.LengthUnitFactor(), 10.0);
  EXPECT_EQ(acis.Body().angleUnitCoefficient, 0.5);

  // The ACIS reader sets the data's unit without touching the caller's.
  acis.SetLengthUnitFactor(25.4);
  acis.SetReadPMI(false);
  EXPECT_EQ(acis.LengthUnitFactor(), 25.4);
  EXPECT_EQ(inventor.LengthUnitFactor(), 10.0);
  EXPECT_TRUE(inventor.ReadPMI());

  // The temporary argument is gone after this statement, so the checks below rest on the result
  // alone.
  const ACIS_ReaderParameters defaults = INVBase_Helper::CreateACISParameters(INV_ReaderParameters());
  EXPECT_FALSE(defaults.DelayedConversion());
  EXPECT_EQ(defaults.LengthUnitFactor(), 1.0);
}

}  // namespace
}  // namespace ferrox::internal
