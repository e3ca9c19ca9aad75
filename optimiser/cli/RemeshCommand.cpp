/*
 * Turns the target text into a kind and a number and hands both to the remesher with the top
 * asset; the remesher's status is the command's result.
 */
#include "cli/RemeshCommand.h"

#include <boost/lexical_cast.hpp>

#include "asset/Asset.h"
#include "operations/RemeshOperation.h"
#include "settings/Logging.h"

namespace tsnx {

// The prefix picks vertices or faces, and a trailing percent sign adds two to the kind: "f:50%"
// gives 3 and "50", "v:5000" gives 0 and "5000". Without a prefix the number counts vertices.
void parseRemeshTarget(const std::string& text, int& kind, std::string& number) {
  auto splitPercent = [&](const std::string& rest, int plainKind, int percentKind) {
    if (!rest.empty() && rest.back() == '%') {
      kind = percentKind;
      number = rest.substr(0, rest.size() - 1);
    } else {
      kind = plainKind;
      number = rest;
    }
  };
  if (text.size() >= 2 && text[0] == 'f' && text[1] == ':') {
    splitPercent(text.substr(2), 1, 3);
  } else if (text.size() >= 2 && text[0] == 'v' && text[1] == ':') {
    splitPercent(text.substr(2), 0, 2);
  } else {
    splitPercent(text, 0, 2);
  }
}

tsn::Status RemeshCMD::execute(tsn::Metrics&) {
  if (assetStack.empty()) return tsn::Status(tsn::Status::Error, "There is no asset to remesh.");
  logInfo(3) << "Executing remesh command." << std::endl;
  int kind = 0;
  std::string numberText;
  parseRemeshTarget(target_, kind, numberText);
  const double number = boost::lexical_cast<double>(numberText);
  tsn::Status status;
  return remeshAsset(status, *assetStack.back(), kind, number);
}

} // namespace tsnx
