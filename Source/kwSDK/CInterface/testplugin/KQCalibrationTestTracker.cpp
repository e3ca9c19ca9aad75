/*
 * Builds one action pipe out of two pipes cut from an expanded template and runs it on each frame.
 * The constructor binds the source's ports to data set keys, load() creates the scope and fills
 * its pipe, and apply() runs it once all inputs are there. Results stay in the scope's data set,
 * where the pose getter and the tracking state look them up on demand. load() has to come first:
 * until it creates the data set, inputs are refused and apply() does nothing.
 */
#include "KQCalibrationTestTracker.h"

#include <sstream>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVPipelineTemplates.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KQ {

namespace {

const char* const kTemplate = "tracking-pipelines:CameraCalibration_v1/APTemplate_CameraCalibration.kwt";

/// The text of the first action pipe named `name`, from its opening tag to
/// the first closing tag after it (the pipes taken here nest no pipe).
std::string pipeText(const std::string& text, const std::string& name) {
  const std::size_t named = text.find("name='" + name + "'");
  // Searches backwards from the name, because the opening tag starts before its name attribute. A
  // missing name or tag carries npos through to the single check below.
  const std::size_t begin = named == std::string::npos ? named : text.rfind("<ActionPipe", named);
  const std::string closing = "</ActionPipe>";
  const std::size_t end = begin == std::string::npos ? begin : text.find(closing, begin);
  if (end == std::string::npos) throw KRV::InternalError("CalibrationTestTracker: no pipe " + name + " in " + kTemplate);
  // The length includes the closing tag of 13 characters: with begin 100 and end 400, 313
  // characters are taken.
  return text.substr(begin, end + closing.size() - begin);
}

}  // namespace

CalibrationTestTracker::CalibrationTestTracker() {
  namespace Keys = KRV::Pipeline::AutoConnect::Keys;
  // These keys must match the list in apply(), which waits for each of them.
  addInput(Keys::image, "CurrentImageRGBA");
  addInput(Keys::imageDisplay, "CurrentImageRGBADisplay");
  addInput(Keys::intrinsic, "IntrinsicData");
  addInput(Keys::intrinsicDisplay, "IntrinsicDataDisplay");
  addGetter("extrinsic", [this]() -> std::shared_ptr<KRV::DataBase> { return getExtrinsicData(); });
}

KRV::InitIssueList CalibrationTestTracker::load(const Json::Value&) {
  // The template takes its values as text. A 9 x 6 pattern has 54 inner corners.
  cpptempl::data_map data;
  data["PATTERN_WIDTH"] = std::string("9");
  data["PATTERN_HEIGHT"] = std::string("6");
  data["SQUARE_SIZE"] = std::string("28.5");
  data["MIN_REF_WINSIZE"] = std::string("5");
  data["REF_WIN_SAFETY_FACTOR"] = std::string("0.8");
  data["KEEP_IMAGES_IN_MEMORY"] = std::string("0");
  const std::string text = KRV::expandPipelineTemplate(kTemplate, data);
  // The template's other pipes use frame-history actions this SDK does not
  // have; only the image conversions and the chessboard pipe are read.
  std::istringstream document("<Korvelle2 version='2.0'><ActionPipe name='main'>" +
                              pipeText(text, "ImageAcquisition") + pipeText(text, "ChessboardCalibration") +
                              "</ActionPipe></Korvelle2>");
  KRV::XMLSupport xml;
  xml.parse(document);
  // Must precede the reading, which goes through scope_.actionPipe.
  scope_.create();
  if (xml.hasChildren()) {
    std::string name;
    while (xml.nextElement(name))
      if (name == "ActionPipe") scope_.actionPipe->read(xml);
    xml.leaveElement();
  }
  xml.close();
  return KRV::InitIssueList();
}

bool CalibrationTestTracker::apply() {
  if (!scope_.dataSet) return true;
  // A missing input is a reason to wait, not an error, so the frame still counts as handled.
  for (const char* key : {"CurrentImageRGBA", "CurrentImageRGBADisplay", "IntrinsicData", "IntrinsicDataDisplay"})
    if (!scope_.dataSet->get<KRV::DataBase>(key)) return true;
  // Initialises once the inputs exist; a false result is retried on the next frame.
  if (!initialised_) initialised_ = scope_.init();
  // A frame without a board stops the pipe at the pose step; the tracker
  // runs on.
  scope_.apply();
  return true;
}

Json::Value CalibrationTestTracker::processJsonCommand(const KRV::JsonCommandDescription& command) {
  throw KRV::CommandNotSupported(command.name);
}

std::shared_ptr<KRV::ExtrinsicData> CalibrationTestTracker::getExtrinsicData() {
  return scope_.dataSet ? scope_.dataSet->get<KRV::ExtrinsicData>("Extrinsic") : nullptr;
}

Json::Value CalibrationTestTracker::getTrackingStateJsonInternal() {
  using Corners = KRV::CorrespondencyContainerT<KRV::HomgPointsCovCorrespondency>;
  const auto corners = scope_.dataSet ? scope_.dataSet->get<Corners>("CornersContainer") : nullptr;
  Json::Value state;
  // Reports 0 both before load() and while no container has been written. The cast picks one
  // Json::Value constructor whatever type size_t is.
  state["corners"] = static_cast<Json::UInt64>(corners ? corners->size() : 0);
  return state;
}

}  // namespace KQ
