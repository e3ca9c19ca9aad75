#include "Actions/KRVAction.h"
#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "Base/KRVLog.h"

namespace KRV {
namespace {
constexpr const char* kSource = "Source/System/Actions/KRVAction";
}  // namespace

void ActionScope::create() {
  if (dataSet) KRV_LOG(LOG_WARNING, kSource, "ActionScope::create(), previous dataset has been overriden.\n");
  if (actionPipe) KRV_LOG(LOG_WARNING, kSource, "ActionScope::create(), previous actionpipe has been overriden.\n");
  dataSet = std::make_shared<DataSet>();
  actionPipe = std::make_shared<ActionPipe>();
}

}  // namespace KRV
