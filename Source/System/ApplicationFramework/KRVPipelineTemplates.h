#pragma once

// Expansion of pipeline templates (.kwt) for template-based nodes: the
// template engine reads template files through the SDK's virtual file
// system, expands macros into action XML and escapes variable values for XML.
//
// PM_DUMP_TEMPLATE_PARSER_RESULT (read at every expansion), when set, names a
// local file that also receives the expanded text: the first expansion writes
// the path itself, later ones <stem>_0<ext>, <stem>_1<ext>, ... A value with
// a URI scheme other than "file" is ignored, and an existing file or link is
// never written through.

#include <string>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "cpptempl/cpptemplData.h"

namespace KRV {

/// Expands the template at `uri` (a relative path resolves against
/// "project-dir:") with a copy of `data`. Template errors become InternalError
/// "TemplateEngineException: <text>".
KW_EXPORT std::string expandPipelineTemplate(const std::string& uri, const cpptempl::data_map& data);

/// Expands the template and reads the document into a new action scope: the
/// document element's children named "DataSet" and "ActionPipe" (compared
/// without regard to case) fill the scope's data set and root pipe; other
/// children are skipped. Malformed XML throws ParsingException.
KW_EXPORT ActionScope loadPipelineTemplate(const std::string& uri, const cpptempl::data_map& data);

/// Writes `text` to the dump file named by PM_DUMP_TEMPLATE_PARSER_RESULT, if
/// any; never fails. Returns the path written, or an empty text.
KW_EXPORT std::string dumpExpandedTemplate(const std::string& text);

}  // namespace KRV
