#pragma once

// DataBaseCopyActionT<T>: copies the data object under key 0 ("DataBase")
// into the object under key 1 ("DataBaseCopied") on every apply. init binds
// the target once (creating a default T when the key holds none) and drops
// the cached source; apply looks the source up only until it has found it and
// then keeps copying from that very object until the next init — a template
// step that replaces the source entry is not followed until then.
//
// The copy holds the source's and the target's data-object locks (taken in a
// fixed address order, so two actions copying in opposite directions cannot
// deadlock). A source bound to the target itself (key 0 equal to key 1) is
// left as it is.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "Actions/KRVAction.h"
#include "DataBases/KRVDataSet.h"
#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/KRVImageFunctions.h"

namespace KRV {

namespace DataBaseCopyDetail {
KW_EXPORT void logSourceMissing(const std::string& key);

}  // namespace DataBaseCopyDetail

template <typename T>
class DataBaseCopyActionT : public Action {
 public:
  DataBaseCopyActionT() {
    const std::string& n = typeName();
    initKey(0, "DataBase", "DataBase object to be copied, " + n + "*, in", Action::KeyIn, "");
    initKey(1, "DataBaseCopied", "Copy of DataBase object, " + n + "*, out", Action::KeyOut, "");
  }
  ~DataBaseCopyActionT() override {
    target_.reset();
    source_.reset();
  }

  bool init(const ActionScope& scope) override {
    initialized_ = false;
    source_.reset();
    DataSet& set = *scope.dataSet;
    target_ = set.get<T>(getKey(1));
    if (!target_) {
      target_ = std::make_shared<T>();
      set.set(getKey(1), target_);
    }
    initialized_ = true;
    return true;
  }

  bool apply(const ActionScope& scope) override {
    if (!initialized_ && !init(scope)) return false;
    if (!source_) {
      source_ = scope.dataSet->get<T>(getKey(0));
      if (!source_) {
        DataBaseCopyDetail::logSourceMissing(getKey(0));
        return false;
      }
    }
    if (source_ == target_) return true;
    // Both locks are exclusive; a fixed order keeps opposite copies deadlock-free.
    const bool sourceFirst = std::less<const DataBase*>()(source_.get(), target_.get());
    std::unique_ptr<DataBase::ScopedReadLock> sourceLock;
    std::unique_ptr<DataBase::ScopedWriteLock> targetLock;
    if (sourceFirst) {
      sourceLock = std::make_unique<DataBase::ScopedReadLock>(*source_);
      targetLock = std::make_unique<DataBase::ScopedWriteLock>(*target_);
    } else {
      targetLock = std::make_unique<DataBase::ScopedWriteLock>(*target_);
      sourceLock = std::make_unique<DataBase::ScopedReadLock>(*source_);
    }
    copy(*source_, *target_);
    return true;
  }

  const std::shared_ptr<T>& getBoundSource() const { return source_; }
  const std::shared_ptr<T>& getBoundTarget() const { return target_; }

 private:
  static const std::string& typeName() {
    static const std::string name = TypeFactory::getType(typeid(T)).getName();
    return name;
  }

  static void copy(const T& source, T& target) {
    if constexpr (std::is_base_of_v<Image, T>) {
      // Time stamp always; pixels and resolution only from a non-empty source.
      ImageFunctions::copyImage(source, target);
    } else {
      target = source;
    }
  }

  bool initialized_ = false;
  std::shared_ptr<T> source_;
  std::shared_ptr<T> target_;
};

}  // namespace KRV
