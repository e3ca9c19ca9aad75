/*
 * Runs an action scope over camera frames to work on a cube of ChArUco boards, and writes that
 * cube out as text. load expands the template, builds the cube from the configuration and puts it
 * into the scope's data set before the scope is initialised. The two setters copy the incoming
 * image and intrinsics into entries of that data set, and apply then runs the scope on them.
 * getCube and writeInitData read the cube back from the same place. Until load has filled scope_,
 * the setters drop their input and the cube readers find nothing.
 */
#include "Trackers/KRVCalibrationCubeReconstruction_v1.h"

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoCube.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSResource.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {

namespace {

// Looks the key up first and registers a default-constructed object only when nothing is found.
// The set and the caller get the same shared pointer, so callers can fill the entry in place.
template <typename T>
std::shared_ptr<T> entry(DataSet& data, const std::string& key) {
  if (std::shared_ptr<T> existing = data.get<T>(key)) return existing;
  auto created = std::make_shared<T>();
  data.set(key, created);
  return created;
}

// Every value but the edge factor is mandatory: the first one that is missing throws and ends the
// load before a cube reaches the data set.
std::shared_ptr<CharucoBoard> boardOf(const Json::Value& boardEntry) {
  const DictionaryType dictionary(Parameter::getOrThrow<std::string>(boardEntry, "DictionaryType"));
  const int firstMarker = Parameter::getOrThrow<int>(boardEntry, "FirstMarkerIdx");
  const int squaresX = Parameter::getOrThrow<int>(boardEntry, "NbSquaresX");
  const int squaresY = Parameter::getOrThrow<int>(boardEntry, "NbSquaresY");
  const double markerSize = Parameter::getOrThrow<double>(boardEntry, "MarkerSize");
  const double squaresSize = Parameter::getOrThrow<double>(boardEntry, "SquaresSize");
  const int border = Parameter::getOrThrow<int>(boardEntry, "CheckerBoardBorderSz");
  const double outmost = Parameter::getOrDefault<double>(boardEntry, "EdgeFieldSizeFactor", 0.35);
  // The constructor takes the two sizes before the two square counts, unlike the reading order
  // above. All four are numbers, so swapping them would still compile.
  return std::make_shared<CharucoBoard>(dictionary, firstMarker, markerSize, squaresSize, squaresX, squaresY, border,
                                        outmost);
}

}  // namespace

CalibrationCubeReconstruction_v1::CalibrationCubeReconstruction_v1() {
  using Self = CalibrationCubeReconstruction_v1;
  // Registered at construction, so both inputs can arrive before load; the setters then return
  // early because there is no data set yet.
  addSetter(Pipeline::AutoConnect::Keys::intrinsic,
            makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsic));
  addSetter(Pipeline::AutoConnect::Keys::image, makeSetter<Self, Image>(this, &Self::setImage));
}

CalibrationCubeReconstruction_v1::~CalibrationCubeReconstruction_v1() { scope_.reset(); }

std::string CalibrationCubeReconstruction_v1::templateURI() { return getTemplateURI(); }

InitIssueList CalibrationCubeReconstruction_v1::load(const Json::Value& configuration) {
  // The detection's refinement windows: at least 5 pixels, 0.8 of the
  // corners' free distance (the template has no defaults of its own).
  cpptempl::data_map data;
  data["MIN_REF_WINSIZE"] = std::string("5");
  data["REF_WIN_SAFETY_FACTOR"] = std::string("0.8");
  scope_ = AbstractApplication::the()->parseKwtAndLoad(templateURI(), data);
  const Json::Value parameters = Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  // Refusing an empty list here guarantees that board 0, the one flagged for initialisation below,
  // exists.
  Parameter::checkNonEmptyArray(parameters, "CubeSpecification");
  const Json::Value& boards = parameters["CubeSpecification"];
  auto cube = std::make_shared<CharucoCube>();
  for (Json::ArrayIndex i = 0; i < boards.size(); ++i) {
    std::shared_ptr<CharucoBoard> board = boardOf(boards[i]);
    // Only the first entry gets the flag: of three boards, CharucoBoard_0 receives true and the
    // other two false. Reordering the configuration therefore changes the reference.
    board->setUseForInit(i == 0);
    cube->set("CharucoBoard_" + std::to_string(i), board);
  }
  // The cube goes in before init, so an action that looks it up during its own initialisation can
  // find it.
  if (scope_.dataSet) scope_.dataSet->set("World.CharucoCube", cube);
  if (!scope_.init()) throw LoadingException("Couldn't init the action scope. ");
  return InitIssueList();
}

bool CalibrationCubeReconstruction_v1::apply() { return scope_.apply(); }

void CalibrationCubeReconstruction_v1::setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  if (!intrinsic || !scope_.dataSet) return;
  std::shared_ptr<IntrinsicDataPerspective> target = entry<IntrinsicDataPerspective>(*scope_.dataSet, "IntrinsicData");
  // Copies the values into the registered object instead of replacing it. The pointer test skips a
  // self-copy when the caller hands back that very object.
  if (target != intrinsic) *target = *intrinsic;
}

void CalibrationCubeReconstruction_v1::setImage(std::shared_ptr<Image> image) {
  auto rgba = std::dynamic_pointer_cast<ImageRGBA>(image);
  // Null, another pixel type or an empty image leaves the previous copies in place, so the next
  // apply works on the old frame again.
  if (!rgba || !scope_.dataSet || rgba->getWidth() == 0 || rgba->getHeight() == 0) return;
  const uint64_t width = rgba->getWidth(), height = rgba->getHeight();
  std::shared_ptr<ImageRGB> rgb = entry<ImageRGB>(*scope_.dataSet, "CurrentImageRGB");
  std::shared_ptr<ImageGREY> grey = entry<ImageGREY>(*scope_.dataSet, "CurrentImageGrey");
  rgb->setTimeStamp(rgba->getTimeStamp());
  grey->setTimeStamp(rgba->getTimeStamp());
  // Buffers are reallocated only when the size changes. The pixel pointers must be fetched after
  // this, since earlier ones could point into a released buffer.
  if (rgb->getWidth() != width || rgb->getHeight() != height) rgb->allocate(width, height);
  if (grey->getWidth() != width || grey->getHeight() != height) grey->allocate(width, height);
  const PixelRGBA* in = rgba->getPixels();
  PixelRGB* outRgb = rgb->getPixels();
  PixelGREY* outGrey = grey->getPixels();
  for (uint64_t i = 0; i < width * height; ++i) {
    outRgb[i] = PixelRGB{in[i].r, in[i].g, in[i].b};
    // Green counts twice and the shift divides by four, rounding down: r 100, g 150, b 50 give 450
    // >> 2 = 112. The largest sum, 1020, gives 255, so the cast cannot overflow.
    outGrey[i].value = static_cast<uint8_t>((in[i].r + 2 * in[i].g + in[i].b) >> 2);
  }
}

std::shared_ptr<CharucoCube> CalibrationCubeReconstruction_v1::getCube() const {
  return scope_.dataSet ? scope_.dataSet->get<CharucoCube>("World.CharucoCube") : nullptr;
}

// Writes the cube in its current state, whether or not frames have been processed since load.
// False means there is no cube, no resource for the URI, or the resource refused the data.
bool CalibrationCubeReconstruction_v1::writeInitData(const std::string& uri) {
  const std::shared_ptr<CharucoCube> cube = getCube();
  if (!cube) return false;
  const std::string text = XMLSerialization::writeToString(*cube);
  FileSystemUtils::createParentDirectories(uri);
  std::shared_ptr<VFS::Resource> resource = getVFSContext()->getResource(VFS::URI(uri));
  return resource && resource->setData(text);
}

bool CalibrationCubeReconstruction_v1::getAttribute(const std::string&, std::string*) const { return false; }
bool CalibrationCubeReconstruction_v1::setAttribute(const std::string&, const std::string&, InitIssueList&) {
  return false;
}
std::shared_ptr<Image> CalibrationCubeReconstruction_v1::getImage() { return nullptr; }
std::shared_ptr<ExtrinsicData> CalibrationCubeReconstruction_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<IntrinsicDataPerspective> CalibrationCubeReconstruction_v1::getIntrinsicData() { return nullptr; }
Json::Value CalibrationCubeReconstruction_v1::getTrackingStateJsonInternal() { return Json::Value(); }

}  // namespace KRV
