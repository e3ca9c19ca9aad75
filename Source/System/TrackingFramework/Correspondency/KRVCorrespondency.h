#pragma once

// Correspondency: the common part of every correspondence that trackers, pose
// estimators and calibration code hand to each other in correspondence
// containers. It carries a process-wide id, the last reprojection error and
// the inlier and deleted flags.
//
// Ids come from one process-wide counter: every construction takes the
// counter's value and advances it in one atomic step (the counter wraps after
// 2^32 constructions). Copies carry their source's id. 4294967295 is the
// invalid id.
//
// Binary record: INT32 version 2, BOOL inlier, FLOAT -1.0. Version 1 records
// (one more INT32) read too. Neither id, reprojection error nor the deleted
// flag is stored.

#include <cstdint>
#include <ostream>

#include "Base/KRVBase.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT Correspondency : public Base {
 public:
  static constexpr uint32_t kInvalidID = 4294967295u;

  Correspondency();
  Correspondency(const Correspondency& other) = default;
  Correspondency& operator=(const Correspondency& other) = default;
  ~Correspondency() override;

  int getMemUsage() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  /// Does nothing here; point correspondences set their 3-D state.
  virtual void setValid(bool valid);
  /// A new copy the caller owns; the base logs a WARNING and returns null.
  virtual Correspondency* clone() const;

  uint32_t getID() const { return id_; }
  void setID(uint32_t id) { id_ = id; }
  bool isInlier() const { return inlier_; }
  void setInlier(bool inlier) { inlier_ = inlier; }
  double getReprojectionError() const { return reprojectionError_; }
  void setReprojectionError(double error) { reprojectionError_ = error; }
  bool isDeleted() const { return deleted_; }
  void setDeleted(bool deleted) { deleted_ = deleted; }
  /// Sets the invalid id and clears the inlier flag.
  void invalidate();

  /// Equal reprojection errors (NaN never equals), inlier and deleted flags.
  bool operator==(const Correspondency& other) const;

  friend KW_EXPORT std::ostream& operator<<(std::ostream& out, const Correspondency& c);

 private:
  uint32_t id_;
  double reprojectionError_ = 0.0;
  bool inlier_ = false;
  bool deleted_ = false;
};

}  // namespace KRV
