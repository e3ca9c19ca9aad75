/*
 * Finds an object in the scope's data set by key and writes one of its attributes under that
 * object's write lock, taking the name and value from members that the constructor registers as
 * attributes of the action itself.
 */
#include "Actions/KRVSetDatabaseAttributeAction.h"

#include "DataBases/KRVDataSet.h"
#include "Base/KRVLog.h"

namespace KRV {
namespace {
constexpr const char* kSource = "Source/System/Actions/KRVSetDatabaseAttributeAction";
}  // namespace

SetDatabaseAttributeAction::SetDatabaseAttributeAction() {
  initKey(0, "", "Some database object", KeyInOut, "");
  getAttributes().addPointerAttribute<std::string>("Attribute", &attributeName_, "Attribute name");
  getAttributes().addPointerAttribute<std::string>("Value", &attributeValue_, "Attribute value");
}

SetDatabaseAttributeAction::~SetDatabaseAttributeAction() = default;

bool SetDatabaseAttributeAction::init(const ActionScope&) { return true; }

bool SetDatabaseAttributeAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return false;  // an incomplete scope has nothing to work on
  const std::string& key = getKey(0);
  const std::shared_ptr<DataBase> object = scope.dataSet->get(key);
  // The lookup comes before the name check, so a missing object is the error logged when both are
  // wrong.
  if (!object) {
    KRV_LOG(LOG_ERROR, kSource, "SetDatabaseAttributeAction:: Cannot find database object named %s\n", key.c_str());
    return false;
  }
  if (attributeName_.empty()) {
    KRV_LOG(LOG_ERROR, kSource, "SetDatabaseAttributeAction:: You must set an attribute to be set\n");
    return false;
  }
  // Held until return, so the write below happens entirely under the lock.
  DataBase::ScopedWriteLock lock(*object);
  object->getAttributes().setAttributeS(attributeName_, attributeValue_);
  return true;
}

}  // namespace KRV
