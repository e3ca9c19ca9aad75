#include "Actions/KRVExtrinsicDataCopyAction.h"

#include <string>
#include <vector>

#include "DataBases/KRVDataSet.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Base/KRVLog.h"

namespace KRV {
namespace {
constexpr const char* kSource = "Source/System/Actions/KRVExtrinsicDataCopyAction";

std::vector<std::string> splitKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(';', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > start) keys.push_back(text.substr(start, stop - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return keys;
}
}  // namespace

ExtrinsicDataCopyAction::ExtrinsicDataCopyAction() {
  initKey(0, "", "ExtrinsicData (can be a list, colon \";\" sep.), in", KeyIn, "");
  initKey(1, "ExtrDataCopied", "ExtrinsicData, out", KeyOut, "");
  getAttributes().addPointerAttribute<bool>("IgnoreTranslation", &ignoreTranslation_, "");
  getAttributes().addPointerAttribute<bool>("ForceValid", &forceValid_, "");
  getAttributes().addPointerAttribute<bool>("ForceInvalid", &forceInvalid_, "");
  getAttributes().addPointerAttribute<uint32_t>("CycleCounter", &cycleCounter_, "");
}

ExtrinsicDataCopyAction::~ExtrinsicDataCopyAction() = default;

bool ExtrinsicDataCopyAction::init(const ActionScope&) { return true; }

bool ExtrinsicDataCopyAction::apply(const ActionScope& scope) {
  const std::vector<std::string> sources = splitKeys(getKey(0));
  if (sources.empty()) return true;
  if (cycleCounter_ >= sources.size()) cycleCounter_ = 0;
  const std::string& sourceKey = sources[cycleCounter_];
  ++cycleCounter_;

  if (!scope.dataSet) return false;  // an incomplete scope has nothing to work on
  DataSet& data = *scope.dataSet;
  const std::shared_ptr<ExtrinsicData> source = data.get<ExtrinsicData>(sourceKey);
  if (!source) {
    KRV_LOG(LOG_ERROR, kSource, "ExtrinsicDataCopyAction: No input extrinsicData found!\n");
    return false;
  }
  std::shared_ptr<ExtrinsicData> target = data.get<ExtrinsicData>(getKey(1));
  if (!target) {
    target = std::make_shared<ExtrinsicData>();
    data.set(getKey(1), target);
  }
  *target = *source;
  if (ignoreTranslation_) target->setT(ExtrinsicData::Vector3(0.0, 0.0, 0.0));
  if (forceValid_ || forceInvalid_) target->setValid(forceValid_);
  return true;
}

}  // namespace KRV
