/*
 * Gives data objects their common state and the fallback behaviour that subclasses override. Locks
 * are taken on the object's own mutex, which is mutable so that const objects can be locked too.
 * The binary, clone and file defaults do no work: they log, return null or return false.
 */
#include "DataBases/KRVDataBase.h"

#include <atomic>
#include <iostream>

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/KRVDataBase";

// Process-wide call counters of the binary defaults, one per direction.
std::atomic<uint64_t> writeBinaryCalls{0};
std::atomic<uint64_t> readBinaryCalls{0};

}  // namespace

// The mutex is recursive, so a thread that already holds either kind of lock on the object can
// take another without blocking itself.
DataBase::ScopedReadLock::ScopedReadLock(const DataBase& object)
    : boost::unique_lock<boost::recursive_mutex>(object.mutex) {}
DataBase::ScopedReadLock::~ScopedReadLock() = default;

DataBase::ScopedWriteLock::ScopedWriteLock(const DataBase& object)
    : boost::unique_lock<boost::recursive_mutex>(object.mutex) {}
DataBase::ScopedWriteLock::~ScopedWriteLock() = default;

DataBase::DataBase() : attributes("DataBaseConfig") {
  attributes.addPointerAttribute<bool>("temporary", &temporary, "if 1 data is not written to xml files");
}

DataBase::DataBase(const DataBase&) : Base(), attributes("DataBaseConfig") {}

// The update count stays as it is because it counts the entries holding this object, not the
// source. Label, attributes and mutex are not assigned either.
DataBase& DataBase::operator=(const DataBase& other) {
  if (this != &other) {
    temporary = other.temporary;
    name = other.name;
    timeStamp = other.timeStamp;
  }
  return *this;
}

DataBase::~DataBase() = default;

const std::string DataBase::getCategory() const { return "DataBase"; }

int DataBase::getMemUsage() const { return static_cast<int>(sizeof(DataBase)); }

void DataBase::writeBinary(BinarySerializerOutputStream&) const {
  // fetch_add returns the value before the increment, so calls seeing 0 to 9 log and the eleventh,
  // seeing 10, is silent. The counter is shared by all objects.
  if (writeBinaryCalls.fetch_add(1) <= 9)
    KRV_LOG(LOG_ERROR, kSource,
            "DataBase::writeBinary: in object %s not implemented, but called! Don't set canSerialize().\n",
            getType().getName().c_str());
}

void DataBase::readBinary(BinarySerializerInputStream&) {
  if (readBinaryCalls.fetch_add(1) <= 9)
    KRV_LOG(LOG_ERROR, kSource,
            "DataBase::readBinary: in object %s not implemented, but called! Don't set canSerialize().\n",
            getType().getName().c_str());
}

void DataBase::setTimeStamp(double seconds) { timeStamp = seconds; }

double DataBase::getTimeStamp() const { return timeStamp; }

DataBase* DataBase::clone() const {
  KRV_LOG(LOG_WARNING, kSource, "Virtual clone() Method of DataBase called\n");
  std::cout << "Virtual clone() Method of DataBase called" << std::endl;
  return nullptr;
}

bool DataBase::loadFile(const std::string&) { return false; }

bool DataBase::saveFile(const std::string&) const { return false; }

void DataBase::updateTimestamp() { timeStamp = currentTimeStamp(); }

}  // namespace KRV
