#pragma once

#include <istream>
#include <memory>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/Exchange/Base_ReaderParameters.h"
#include "kit/Exchange/Base_Reader_Private.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// The public front end of every reader: ReadFile, then Transfer into a
// model. ReadFile answers false (with a level-4 log line naming the path and
// the reason) for a file that cannot be read; Transfer false when no read
// succeeded. Each ReadFile starts a new record of missing external
// references. The reader records the caller's length unit when ReadFile is
// called, and the transferred model gets it.
class FERROX_EXPORT Base_Reader {
public:
  virtual ~Base_Reader();

  bool ReadFile(const Base_UTF16String& path);
  bool ReadFile(std::istream& stream, const Base_UTF16String& name);
  bool Transfer(ModelData_Model& model);
  // The stored paths of the external references the last read could not
  // find or read, by the instance that refers to them.
  const Base_ReaderSharedData::MissingReferenceTable& MissingReferences() const;

  Base_ReaderParameters& Parameters() noexcept { return myParameters; }
  const Base_ReaderParameters& Parameters() const noexcept { return myParameters; }
  // The status the reader reports to and stops on.
  void SetProgressStatus(const Base_ProgressStatus& status);

protected:
  Base_Reader(std::unique_ptr<Base_Reader_Private> implementation, const Base_ReaderParameters& parameters);

private:
  std::unique_ptr<Base_Reader_Private> myImplementation;
  Base_ReaderParameters myParameters;
  Base_LengthUnit myRequestedUnit = Base_LU_Millimeters;
  bool myRead = false;
  // The file or stream name of the last read, for the transfer's messages.
  Base_UTF16String myPath;
};

}  // namespace ferrox
