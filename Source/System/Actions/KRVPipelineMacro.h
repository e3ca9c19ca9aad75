#pragma once

// Macro statements of pipeline templates ("{@ ... @}"): one-line shorthands
// that expand into a complete action element of the action-pipe XML.
//
//   DataBaseAttribute <key>.<attribute> = <value>
//       a SetDatabaseAttributeAction setting one attribute of a data object
//   <DataType> <destination> = <source>
//       a DataBaseCopyActionT__<DataType> copying one data object to another key

#include <string>

#include "Base/KRVExport.h"

namespace KRV {

/// The XML text of the action the macro stands for. Throws std::runtime_error
/// "No macro matched: <text>" when the text has neither form. Reentrant.
KW_EXPORT std::string expandPipelineMacro(const std::string& macro);

}  // namespace KRV
