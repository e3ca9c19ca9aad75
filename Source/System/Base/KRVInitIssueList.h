#pragma once

// Problems that do not stop a load (a replaced calibration, an unreadable
// database, a deprecated parameter). Loaders collect them, merge lists upward,
// and a finished load answers {"warnings": [...]}. A list holds at most one
// issue per code: the first one added wins.

#include <initializer_list>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT InitIssue {
 public:
  InitIssue(int code, const std::string& info, const std::string& message);

  int getCode() const { return code_; }
  std::string getInfo() const { return info_; }
  std::string getMessage() const { return message_; }
  /// {"info": ..., "message": ..., "code": ...}
  Json::Value toJson() const;

 private:
  std::string info_;
  std::string message_;
  int code_;
};

class KW_EXPORT InitIssueList {
 public:
  InitIssueList() = default;
  InitIssueList(std::initializer_list<InitIssue> issues);

  /// Appends a copy unless an issue with the same code is already listed.
  void add(const InitIssue& issue);
  /// Adds every issue of `other`, in its order.
  void append(const InitIssueList& other);
  bool empty() const { return issues_.empty(); }
  void clear() { issues_.clear(); }
  const std::vector<InitIssue>& issues() const { return issues_; }
  /// Logs each issue's message as a WARNING line.
  void log() const;
  /// Null when empty, else {"warnings": [issue, ...]}.
  Json::Value toJson() const;

 private:
  std::vector<InitIssue> issues_;
};

}  // namespace KRV
