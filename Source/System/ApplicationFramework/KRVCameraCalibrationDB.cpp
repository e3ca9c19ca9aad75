/*
 * Reads calibration JSON into a map keyed by camera ID and turns that map back into JSON. loadFile
 * parses the text and passes it to parseCalibrations, which hands the array's elements in order to
 * parseEntry; that checks and converts one object and stores it through addEntry. Replaced IDs and
 * an unreadable file come back as issues, while an invalid object throws and ends the reading of
 * its file. The functions change the database passed in without any locking, so callers sharing
 * one between threads must synchronise.
 */
#include "ApplicationFramework/KRVCameraCalibrationDB.h"

#include <set>
#include <stdexcept>

#include <json/json.h>

#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "DataBases/KRVJsonUtils.h"
#include "Base/KRVLog.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVCameraCalibrationDB";

// A member converted leniently; a missing member gives `fallback`.
template <typename T>
T convertedOr(const Json::Value& object, const char* key, const T& fallback) {
  // On a const Json::Value, operator[] gives a null value for a missing key and inserts nothing,
  // so missing and explicit null are treated alike.
  const Json::Value& value = object[key];
  if (value.isNull()) return fallback;
  return JsonUtils::getConvertedOrThrow<T>(value);
}

// Reads one member of a calibration object with `read`. A value the checks
// let through but the conversion refuses (a fractional or negative width, a
// text where a number belongs, an object where a text belongs) makes the
// calibration invalid like any failed check, naming the member and device.
template <typename Read>
auto readMember(const char* member, const std::string& deviceID, Read read) {
  try {
    return read();
  } catch (const JsonUtils::JsonParsingException&) {
  } catch (const std::logic_error&) {  // text-to-number conversions
  } catch (const Json::Exception&) {
  }
  throw RuntimeException(std::string("Invalid parameter \"") + member + "\"" + deviceID);
}

}  // namespace

bool isValidIntrinsicJson(const Json::Value& value) {
  if (!value.isObject()) {
    KRV_LOG(LOG_ERROR, kSource, "isValidIntrinsicJson: Value is not an object\n");
    return false;
  }
  static const char* const members[] = {"cx", "cy", "fx", "fy", "s", "k1", "k2", "k3", "k4", "k5", "width", "height"};
  for (const char* member : members) {
    // A missing member reads as null, which is not numeric, so it fails here just like a text
    // would. Booleans are refused explicitly.
    const Json::Value& v = value[member];
    if (v.isNumeric() && !v.isBool()) continue;
    if (std::string(member) == "s")
      KRV_LOG(LOG_ERROR, kSource, "isValidIntrinsicJson: s (skew) not a number\n");
    else
      KRV_LOG(LOG_ERROR, kSource, "isValidIntrinsicJson: %s not a number\n", member);
    return false;
  }
  return true;
}

// Turns the image a quarter turn clockwise: a normalised point (x, y) moves to (1 - y, x). A
// 480x640 camera with centre (0.4, 0.3) becomes 640x480 with centre (0.7, 0.4), and the focal
// lengths change places. Whatever is not set here, such as the radial distortion, is taken over
// from the input.
IntrinsicData rotatePortraitIntrinsics(const IntrinsicData& in) {
  IntrinsicData out = in;
  Resolution resolution = in.getResolution();
  out.setResolution(Resolution(resolution.getHeight(), resolution.getWidth()));
  out.setFxNorm(in.getFyNorm());
  out.setFyNorm(in.getFxNorm());
  out.setCxNorm(1.0 - in.getCyNorm());
  out.setCyNorm(in.getCxNorm());
  LensDistortionPerspective distortion = in.getDistortionParameters();
  // The tangential terms turn with the axes: P1 = 0.01 and P2 = 0.02 become 0.02 and -0.01. Both
  // are read from the input, so the new P1 does not leak into P2.
  distortion.setP1(in.getDistortionParameters().getP2());
  distortion.setP2(-in.getDistortionParameters().getP1());
  out.setDistortionParameters(distortion);
  return out;
}

// An unreadable file is only an issue, so a caller loading several databases can go on with the
// next. The other failures throw, with the URI attached; calibrations stored before the failing
// element stay in the database.
InitIssueList CameraCalibrationDB::loadFile(CameraCalibrationDB& db, const std::string& uri) {
  try {
    const std::string text = FileSystemUtils::readFile(uri);
    return parseCalibrations(db, JsonUtils::parse(text));
  } catch (const FileSystemUtils::filesystem_error&) {
    return InitIssueList{InitIssue(10, uri, "")};
  } catch (const Json::Exception& e) {
    throw IssueException(11, e.what(), uri);
  } catch (const RuntimeException& e) {
    throw IssueException(12, e.what(), uri);
  }
}

InitIssueList CameraCalibrationDB::parseCalibrations(CameraCalibrationDB& db, const Json::Value& json) {
  if (!json.isArray()) throw RuntimeException("calibrations is no array");
  InitIssueList issues;
  for (const Json::Value& element : json) issues.append(parseEntry(db, element));
  return issues;
}

InitIssueList CameraCalibrationDB::parseEntry(CameraCalibrationDB& db, const Json::Value& json) {
  if (!json.isObject()) throw RuntimeException("Unsupported type value");
  const Json::Value& type = json["type"];
  if (!type.isString() || type.asString() != "kwSDKCameraCalibration") throw RuntimeException("Unsupported type value");

  // A missing or unconvertible version stays 0 and is refused by the range check below.
  int version = 0;
  try {
    if (!json["version"].isNull()) version = JsonUtils::getConvertedOrThrow<int>(json["version"]);
  } catch (...) {  // conversion failures are no std::exception
    version = 0;
  }
  if (version != 1 && version != 2) throw RuntimeException("Wrong version number");

  std::string deviceID;
  try {
    deviceID = convertedOr<std::string>(json, "deviceID", "");
  } catch (...) {
    deviceID.clear();
  }
  if (deviceID.empty()) throw RuntimeException("Invalid deviceID");

  // A missing or unconvertible flag counts as not calibrated, so the object is refused.
  bool calibrated = false;
  try {
    calibrated = !json["calibrated"].isNull() && JsonUtils::getConvertedOrThrow<bool>(json["calibrated"]);
  } catch (...) {
    calibrated = false;
  }
  if (!calibrated) throw RuntimeException("Device is not calibrated");

  if (!isValidIntrinsicJson(json["intrinsics"])) throw RuntimeException("Invalid parameter \"intrinsics\"" + deviceID);
  if (!isValidIntrinsicJson(json["intrinsicsDist"]))
    throw RuntimeException("Invalid parameter \"intrinsicsDist\"" + deviceID);

  CameraCalibrationEntry entry;
  entry.deviceID = deviceID;
  const Json::Value& alternatives = json["alternativeDeviceIDs"];
  // Anything but an array, including a missing member, means no alternative IDs. Inside the array
  // an entry that is no text is skipped with a warning and the others are kept.
  if (alternatives.isArray()) {
    for (const Json::Value& id : alternatives) {
      if (id.isString())
        entry.alternativeDeviceIDs.push_back(id.asString());
      else
        KRV_LOG(LOG_WARNING, kSource, "Device %s contains invalid entry in alternativeDeviceIDs.\n", deviceID.c_str());
    }
  }
  auto intrinsics = [&](const char* key) {
    return readMember(key, deviceID, [&] { return JsonUtils::intrinsicsFromJson(json[key]); });
  };
  auto text = [&](const char* key) {
    return readMember(key, deviceID, [&] { return convertedOr<std::string>(json, key, ""); });
  };
  entry.intrinsics = intrinsics("intrinsics");
  entry.intrinsicsDist = intrinsics("intrinsicsDist");
  entry.organization = text("organization");
  entry.cameraName = text("cameraName");

  const auto& res = entry.intrinsics.getResolution();
  // Width 480 and height 640 give 0.75 and take this branch; 640x480 gives 1.33 and is stored as
  // it is, as is a square image. Dividing as double also keeps a height of 0 from being an integer
  // division by zero.
  if (version == 1 && static_cast<double>(res.getWidth()) / static_cast<double>(res.getHeight()) < 1.0) {
    KRV_LOG(LOG_DEBUG, kSource,
            "Korvelle Calibration Database:Loading legacy version of database (before v18.12.1), which seems to be "
            "portrait. Adding alternative rotated intrinsics. (with '%s-prortrait'\n",
            deviceID.c_str());
    // The calibration as read moves to suffixed IDs, while the original IDs get the rotated one. A
    // device "cam0" with the alternative "camA" ends up under four keys: "cam0-portrait" and
    // "camA-portrait" unrotated, "cam0" and "camA" rotated.
    CameraCalibrationEntry portrait = entry;
    portrait.deviceID += "-portrait";
    for (auto& id : portrait.alternativeDeviceIDs) id += "-portrait";
    CameraCalibrationEntry rotated = entry;
    rotated.intrinsics = rotatePortraitIntrinsics(entry.intrinsics);
    rotated.intrinsicsDist = rotatePortraitIntrinsics(entry.intrinsicsDist);
    InitIssueList issues = addEntry(db, portrait);
    issues.append(addEntry(db, rotated));
    return issues;
  }
  return addEntry(db, entry);
}

// A later entry replaces an earlier one key by key. Keys that only the earlier entry used keep
// their old copy: if "cam0" with the alternative "camA" is replaced by a "cam0" without
// alternatives, "camA" still gives the old calibration. An alternative equal to the entry's own
// device ID reports issue 14, because that key was stored just before.
InitIssueList CameraCalibrationDB::addEntry(CameraCalibrationDB& db, const CameraCalibrationEntry& entry) {
  InitIssueList issues;
  if (db.entries_.count(entry.deviceID)) issues.add(InitIssue(13, entry.deviceID, ""));
  db.entries_[entry.deviceID] = entry;
  for (const std::string& id : entry.alternativeDeviceIDs) {
    if (db.entries_.count(id)) issues.add(InitIssue(14, id + "-" + entry.deviceID, ""));
    db.entries_[id] = entry;
  }
  return issues;
}

Json::Value CameraCalibrationDB::entryToJson(const CameraCalibrationEntry& entry) {
  Json::Value json(Json::objectValue);
  json["type"] = "kwSDKCameraCalibration";
  // Written as version 2 whatever was read, so that a portrait entry saved here is not split and
  // rotated again when the file is loaded.
  json["version"] = 2;
  json["deviceID"] = entry.deviceID;
  json["calibrated"] = true;
  json["intrinsics"] = JsonUtils::intrinsicsToJson(entry.intrinsics);
  json["intrinsicsDist"] = JsonUtils::intrinsicsToJson(entry.intrinsicsDist);
  Json::Value alternatives(Json::arrayValue);
  for (const auto& id : entry.alternativeDeviceIDs) alternatives.append(id);
  json["alternativeDeviceIDs"] = alternatives;
  json["organization"] = entry.organization;
  json["cameraName"] = entry.cameraName;
  return json;
}

Json::Value CameraCalibrationDB::toJson(const CameraCalibrationDB& db) {
  Json::Value array(Json::arrayValue);
  // The map holds a copy of an entry under each of its IDs. With "cam0" and its alternative
  // "camA", the copy at "cam0" is written, and the one at "camA" is skipped because its device ID
  // is already in this set.
  std::set<std::string> written;
  for (const auto& [id, entry] : db.entries_) {
    if (written.count(entry.deviceID)) continue;
    written.insert(entry.deviceID);
    written.insert(entry.alternativeDeviceIDs.begin(), entry.alternativeDeviceIDs.end());
    array.append(entryToJson(entry));
  }
  return array;
}

void CameraCalibrationDB::saveFile(const CameraCalibrationDB& db, const std::string& uri) {
  // The parent directories are created before the resource is written, so that saving into a new
  // directory can work.
  FileSystemUtils::createParentDirectories(uri);
  std::shared_ptr<VFS::Resource> resource = getVFSContext()->getResource(VFS::URI(uri));
  if (!resource) throw FileSystemUtils::filesystem_error("Could not opn " + uri + " for writing.");
  if (!resource->setData(toJson(db).toStyledString())) throw FileSystemUtils::filesystem_error("Could not write to " + uri);
}

CameraCalibrationEntry CameraCalibrationDB::get(const CameraCalibrationDB& db, const std::string& id) {
  auto it = db.entries_.find(id);
  // Thrown explicitly, which keeps the message the same on every platform; the text of the
  // standard library's own map::at differs between implementations.
  if (it == db.entries_.end()) throw std::out_of_range("map::at:  key not found");
  return it->second;
}

// Also true for an alternative ID, since addEntry stores those as keys of their own.
bool CameraCalibrationDB::contains(const CameraCalibrationDB& db, const std::string& id) {
  return db.entries_.count(id) != 0;
}

void CameraCalibrationDB::clear(CameraCalibrationDB& db) { db.entries_.clear(); }

}  // namespace KRV
