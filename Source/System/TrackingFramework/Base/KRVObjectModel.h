#pragma once

// ObjectModel: the base of every data object that describes an object for
// tracking (markers, boards, feature-point and template models). A data set
// with one more virtual operation, print.
//
// Match: a pair of non-owning references to two data objects, written and
// read as two child elements when both are set.

#include <ostream>

#include "Base/KRVExport.h"
#include "DataBases/KRVDataSet.h"

namespace KRV {

class KW_EXPORT ObjectModel : public DataSet {
 public:
  ObjectModel();
  ~ObjectModel() override;
  /// Assignment keeps the target's entries and data-object fields.
  ObjectModel& operator=(const ObjectModel&) { return *this; }
  /// Writes the not-implemented line; derived models print themselves.
  virtual void print();
};

KW_EXPORT std::ostream& operator<<(std::ostream& out, const ObjectModel& model);

class KW_EXPORT Match : public DataBase {
 public:
  Match() = default;
  Match(DataBase* first, DataBase* second) : first(first), second(second) {}
  Match(const Match&) = default;
  Match& operator=(const Match&) = default;
  ~Match() override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;

  DataBase* first = nullptr;
  DataBase* second = nullptr;
};

}  // namespace KRV
