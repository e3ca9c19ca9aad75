#pragma once

// Splits a camera URL such as `cam://device="0";mode="640x480"` into its type
// and a map of named parameters. The video manager picks the video-source class
// by the type and hands the parser to the new source, which reads its
// parameters from it.
//
// Grammar (whitespace is skipped before every character or literal):
//   url       := type "://" paramList ';'*  |  type "://"  |  type
//   paramList := param (';' param)*
//   param     := name '=' '"' quoted '"'  |  name '=' plain
// The parse succeeds only when the first alternative that matches ends at the
// end of the text; on failure a report goes to standard output.

#include <deque>
#include <map>
#include <string>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT URLParser {
 public:
  URLParser();
  virtual ~URLParser();

  /// Parses `url`; true when the grammar matched the whole text. What was read
  /// before a mismatch (type, parameters) stays in the parser.
  bool parse(const std::string& url);

  std::string getType() const { return type; }
  std::string getRest() const { return rest; }
  /// The value of `name`, or an empty text when there is no such parameter.
  std::string getParameter(const std::string& name) const;
  void setParameter(const std::string& name, const std::string& value);
  /// type "://" then name="value"; for each parameter in name order, then the rest.
  std::string toString() const;

  const std::map<std::string, std::string>& getParameters() const { return parameters; }

 private:
  class Scanner;

  std::map<std::string, std::string> parameters;
  std::deque<std::string> stack;
  std::string type;
  std::string rest;
};

}  // namespace KRV
