// Calibration cube descriptions read from memory: the cube and its boards
// are created by their element names, and every board rebuilds its OpenCV
// board and corner grid from the attributes. Parse errors and refused boards
// are exceptions; nothing may crash or allocate without bound, and what was
// read must write back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "ChArUco/KRVCharucoCube.h"
#include "FileIO/KRVXMLSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)quiet;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  KRV::XMLSupport xml;
  try {
    xml.parse(in);
  } catch (const std::exception&) {
    return 0;
  }
  KRV::CharucoCube cube;
  try {
    std::string name = xml.getElementName();
    if (xml.hasChildren()) xml.nextElement(name);
    if (name != "CharucoCube") return 0;
    cube.read(xml);
  } catch (const KRV::Exception&) {
    return 0;
  }
  for (KRV::CharucoBoard* board : KRV::getCharucoBoards(cube)) board->getCorrespondenceAt(0, 0);
  std::ostringstream out;
  KRV::XMLSupport writer;
  writer.openWriteStream(&out);
  writer.addChild("CharucoCube");
  cube.write(writer);
  writer.close();
  return 0;
}
