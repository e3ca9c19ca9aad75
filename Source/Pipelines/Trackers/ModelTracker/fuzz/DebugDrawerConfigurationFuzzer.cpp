// The "showLineModel" settings come from a tracker configuration or an
// attribute write, both outside input: any text must read or be refused with
// an exception (the attribute never throws), and what reads must write and
// read back to the same settings.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include <json/value.h>

#include "ModelTracker/KRVDebugDrawer.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"

namespace {

using KRV::DebugDrawer;

bool sameStyle(const DebugDrawer::StateStyle& a, const DebugDrawer::StateStyle& b, bool withColor) {
  const bool sameColor = a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b;
  return a.lineWidth == b.lineWidth && a.enabled == b.enabled && (!withColor || sameColor);
}

void checkRoundTrip(const DebugDrawer::Configuration& c) {
  DebugDrawer::Configuration reread;
  DebugDrawer::readShowLineModel(DebugDrawer::toJson(c)["showLineModel"], reread);
  const bool withColor = c.colorMode == DebugDrawer::kStateColorMode;
  if (!sameStyle(c.tracked, reread.tracked, withColor) || !sameStyle(c.critical, reread.critical, withColor) ||
      !sameStyle(c.lost, reread.lost, withColor) || c.colorMode != reread.colorMode)
    std::abort();
  if (!c.name.empty() && (c.name != reread.name || c.modelFilter != reread.modelFilter)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  const std::string text(reinterpret_cast<const char*>(data), size);

  DebugDrawer::Configuration byAttribute;
  if (!DebugDrawer::setAttribute(byAttribute, "showLineModel", text)) std::abort();
  checkRoundTrip(byAttribute);

  Json::Value json;
  if (!KRV::Testing::parseFuzzJson(data, size, json)) return 0;
  DebugDrawer::Configuration parsed;
  try {
    parsed = DebugDrawer::parseConfiguration(json, parsed).first;
  } catch (const std::exception&) {
    return 0;
  }
  checkRoundTrip(parsed);
  return 0;
}
