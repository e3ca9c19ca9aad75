#pragma once

// Sets one named attribute of a data object in the data set to a fixed text
// on every apply. Key 0 names the object; attributes "Attribute" and "Value".
// The template macro "DataBaseAttribute key.attribute = value" expands to it.

#include <string>

#include "Actions/KRVAction.h"

namespace KRV {

class KW_EXPORT SetDatabaseAttributeAction : public Action {
 public:
  SetDatabaseAttributeAction();
  ~SetDatabaseAttributeAction() override;
  bool init(const ActionScope& scope) override;
  /// False when the object is missing or no attribute name is set; otherwise
  /// true whatever the attribute container reported (it logs its own failures).
  bool apply(const ActionScope& scope) override;

 private:
  std::string attributeName_;
  std::string attributeValue_;
};

}  // namespace KRV
