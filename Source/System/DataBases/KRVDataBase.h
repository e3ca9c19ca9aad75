#pragma once

// Base class of every data object: images, intrinsics, poses, cameras,
// primitives, data sets and the model-like objects of the tracking framework.
// A data object is what a device node hands to a tracker, what actions read
// from and write into a data set, what the C interface wraps for hosts and
// what is written to XML and binary files. It carries an attribute container
// ("DataBaseConfig" with "temporary"), the key it was last stored under, how
// often it is stored, a time stamp in seconds and a recursive mutex.

#include <boost/thread/lock_types.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <cstdint>
#include <string>

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVBase.h"
#include "Base/KRVExport.h"

namespace KRV {

class DataSet;

class KW_EXPORT DataBase : public Base {
 public:
  /// Locks the object's mutex for the lifetime of the lock. Both lock kinds
  /// are exclusive: a "read" lock keeps other readers out as well.
  class KW_EXPORT ScopedReadLock : public boost::unique_lock<boost::recursive_mutex> {
   public:
    explicit ScopedReadLock(const DataBase& object);
    virtual ~ScopedReadLock();
  };
  class KW_EXPORT ScopedWriteLock : public boost::unique_lock<boost::recursive_mutex> {
   public:
    explicit ScopedWriteLock(const DataBase& object);
    virtual ~ScopedWriteLock();
  };

  DataBase();
  /// A fresh data-object part: nothing of the source's is taken and no
  /// attribute is registered (not even "temporary").
  DataBase(const DataBase& other);
  /// Copies the temporary flag, the name and the time stamp.
  DataBase& operator=(const DataBase& other);
  ~DataBase() override;

  const std::string getCategory() const override;
  int getMemUsage() const override;
  /// Log "not implemented" for the first ten calls of the process per direction.
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  virtual void setTimeStamp(double seconds);
  virtual double getTimeStamp() const;
  /// Logs, prints a line and returns null; subclasses return a copy the caller owns.
  virtual DataBase* clone() const;
  virtual bool loadFile(const std::string& fileName);
  virtual bool saveFile(const std::string& fileName) const;

  /// Sets the time stamp to currentTimeStamp().
  void updateTimestamp();

  const std::string& getLabel() const { return label; }
  void setLabel(std::string text) { label = std::move(text); }

  /// The key under which a data set last stored this object.
  const std::string& getName() const { return name; }
  /// Number of data-set entries holding this object.
  uint32_t getUpdateCount() const { return updateCount; }
  bool isTemporary() const { return temporary; }
  void setTemporary(bool value) { temporary = value; }

  AttributeManager& getAttributes() { return attributes; }
  const AttributeManager& getAttributes() const { return attributes; }

 protected:
  /// For records that restore the name a data set gave the object.
  void setName(const std::string& value) { name = value; }

  AttributeManager attributes;
  bool temporary = false;

 private:
  friend class DataSet;

  std::string name;
  uint32_t updateCount = 0;
  double timeStamp = 0.0;
  mutable boost::recursive_mutex mutex;
  std::string label;
};

}  // namespace KRV
