/*
 * Refuses both kinds of read with an exception that starts with the class name given at
 * construction; Transfer leaves the model untouched and returns false.
 */
#include "kit/Exchange/Exchange_UnavailableReader.h"

#include "kit/Base/Base_Exception.h"

namespace ferrox {

bool Exchange_UnavailableReader::ReadFile(const Base_UTF16String&) {
  throw Base_Exception(myClassName + ": this format cannot be read in this build");
}

bool Exchange_UnavailableReader::ReadFile(std::istream&, const Base_UTF16String&) {
  throw Base_Exception(myClassName + ": this format cannot be read in this build");
}

bool Exchange_UnavailableReader::Transfer(ModelData_Model&) { return false; }

}  // namespace ferrox
