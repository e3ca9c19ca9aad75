#include <gtest/gtest.h>

#include "DataBases/KRVDataSet.h"
#include "Pipelines/KRVDeviceIntrinsics.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"

using namespace KRV;

namespace {

class NotIntrinsics : public DataBase {};

IntrinsicData distorted(double k1) {
  IntrinsicData data(Resolution(640, 480), 0.9, 1.2, 0.5, 0.5, 0.0);
  data.setDistortionParameters(LensDistortionPerspective(k1, 0, 0, 0, 0, 0, 0, 0));
  return data;
}

TEST(DeviceIntrinsics, FourVariantsWithAndWithoutDistortion) {
  DataSet set;
  set.set("IntrinsicData", std::make_shared<NotIntrinsics>());  // replaced by intrinsics
  auto heldDisplay = std::make_shared<IntrinsicDataPerspective>();
  set.set("IntrinsicDataDisplay", heldDisplay);
  storeIntrinsicData(set, distorted(0.1));
  struct Case {
    const char* key;
    double k1;
  } cases[] = {{"IntrinsicData", 0.0}, {"IntrinsicDataDisplay", 0.0}, {"IntrinsicDataDist", 0.1},
               {"IntrinsicDistDisplay", 0.1}};
  for (const Case& c : cases) {
    auto entry = set.get<IntrinsicDataPerspective>(c.key);
    ASSERT_TRUE(entry) << c.key;
    const IntrinsicData& data = entry->getIntrinsicData();
    EXPECT_EQ(data.getDistortionParameters().getK1(), c.k1) << c.key;
    EXPECT_EQ(data.getWidth(), 640u) << c.key;
    EXPECT_DOUBLE_EQ(data.getFxNorm(), 0.9) << c.key;
  }
  // Entries keep their identity.
  EXPECT_EQ(set.get<IntrinsicDataPerspective>("IntrinsicDataDisplay"), heldDisplay);
}

TEST(DeviceIntrinsics, MultiViewEntries) {
  DataSet set;
  ExtrinsicData relative;
  relative.setT(ExtrinsicData::Vector3(1.0, 0.0, 0.0));
  storeMultiViewIntrinsics(set, {{distorted(0.1), ExtrinsicData()}, {distorted(0.2), relative}});
  for (const char* prefix :
       {"IntrinsicData", "IntrinsicDataDisplay", "IntrinsicDataDist", "IntrinsicDistDisplay", "RelativeExtrinsic"})
    for (const char* index : {"0", "1"}) EXPECT_TRUE(set.get(std::string(prefix) + index)) << prefix << index;
  EXPECT_EQ(set.get<IntrinsicDataPerspective>("IntrinsicDataDist1")->getIntrinsicData().getDistortionParameters().getK1(),
            0.2);
  EXPECT_EQ(set.get<ExtrinsicData>("RelativeExtrinsic1")->getT()[0], 1.0);
  EXPECT_EQ(set.size(), 10u);

  DataSet empty;
  storeMultiViewIntrinsics(empty, {});
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(getPlatformName(), "Linux");
}

}  // namespace
