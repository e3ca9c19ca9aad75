#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// The base of the writers: Transfer keeps a shared handle of the model,
// WriteFile writes it. WriteFile answers false on any failure, with a
// level-4 log line naming the path and the reason; a failed write leaves no
// file (writers write under a temporary name beside the target and rename it
// on success).
class FERROX_EXPORT Base_Writer {
public:
  virtual ~Base_Writer();

  bool Transfer(const ModelData_Model& model);
  bool WriteFile(const Base_UTF16String& path);

protected:
  Base_Writer() = default;
  // A writer of a format this build cannot write: WriteFile logs
  // "<class>: this format cannot be written in this build" at level 4 and
  // answers false, creating no file.
  explicit Base_Writer(const char* unavailableClassName) : myUnavailable(unavailableClassName) {}
  // Writes the transferred model to the native path; throws on failure.
  virtual void Write(const ModelData_Model& model, const std::string& path) = 0;

private:
  ModelData_Model myModel;
  bool myTransferred = false;
  const char* myUnavailable = nullptr;
};

}  // namespace ferrox
