/*
 * Default behaviour of the object root class: type, category and fresh instances come from the
 * descriptor found through the object's dynamic type, and the serialisation hooks transfer no data
 * until a subclass overrides them.
 */
#include "Base/KRVBase.h"

#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"

namespace KRV {
namespace {
constexpr const char* kSource = "Source/System/Base/KRVBase";
}

Base::~Base() = default;

const TypeDescriptor& Base::getType() const { return TypeFactory::getType(typeid(*this)); }

std::unique_ptr<Base> Base::create() const { return getType().create(); }

const std::string Base::getCategory() const { return getType().getCategory(); }

int Base::getMemUsage() const {
  // getType() throws for an unregistered type, so only registered ones get as far as the fallback
  // size.
  const std::string name = getType().getName();
  KRV_LOG(LOG_WARNING, kSource, "KRVBase:No mem usage defined for Object: %s\n", name.c_str());
  return 8;
}

void Base::write(XMLSupport&) const {}
void Base::read(XMLSupport&) {}
bool Base::canSerialize() const { return false; }

void Base::writeBinary(BinarySerializerOutputStream&) const {
  KRV_LOG(LOG_WARNING, kSource, "Base:writeBinary called but not implemented!\n");
}

void Base::readBinary(BinarySerializerInputStream&) {
  KRV_LOG(LOG_WARNING, kSource, "Base:readBinary called but not implemented!\n");
}

}  // namespace KRV
