#include "Base/KRVInitIssueList.h"

#include <algorithm>

#include "Base/KRVLog.h"

namespace KRV {
namespace {
constexpr const char* kSource = "Source/System/ApplicationFramework/KRVInitIssueList";
}

InitIssue::InitIssue(int code, const std::string& info, const std::string& message)
    : info_(info), message_(message), code_(code) {}

Json::Value InitIssue::toJson() const {
  Json::Value json(Json::objectValue);
  json["info"] = info_;
  json["message"] = message_;
  json["code"] = code_;
  return json;
}

InitIssueList::InitIssueList(std::initializer_list<InitIssue> issues) {
  for (const InitIssue& issue : issues) add(issue);
}

void InitIssueList::add(const InitIssue& issue) {
  const bool known = std::any_of(issues_.begin(), issues_.end(),
                                 [&](const InitIssue& listed) { return listed.getCode() == issue.getCode(); });
  if (!known) issues_.push_back(issue);
}

void InitIssueList::append(const InitIssueList& other) {
  for (const InitIssue& issue : other.issues_) add(issue);
}

void InitIssueList::log() const {
  for (const InitIssue& issue : issues_) KRV_LOG(LOG_WARNING, kSource, "%s\n", issue.getMessage().c_str());
}

Json::Value InitIssueList::toJson() const {
  if (issues_.empty()) return Json::Value(Json::nullValue);
  Json::Value warnings(Json::arrayValue);
  for (const InitIssue& issue : issues_) warnings.append(issue.toJson());
  Json::Value json(Json::objectValue);
  json["warnings"] = warnings;
  return json;
}

}  // namespace KRV
