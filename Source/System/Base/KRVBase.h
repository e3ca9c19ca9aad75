#pragma once

// Root of every object the SDK creates by type name (actions, data objects,
// video sources, loaders, tracker and device nodes). Gives each object its
// registered type, a way to create a fresh one of the same type, its category
// and defaults for memory use and XML/binary serialisation, which subclasses
// override.

#include <memory>
#include <string>

#include "Base/KRVExport.h"
#include "Base/KRVTypeDescriptor.h"

namespace KRV {

class XMLSupport;
class BinarySerializerOutputStream;
class BinarySerializerInputStream;

class KW_EXPORT Base {
 public:
  virtual ~Base();

  /// The descriptor registered for this object's dynamic type; throws
  /// RuntimeException "Unknown type '...'" when the type is not registered.
  virtual const TypeDescriptor& getType() const;
  /// A new default-constructed object of the same registered type.
  virtual std::unique_ptr<Base> create() const;
  virtual const std::string getCategory() const;
  /// Logs that no memory use is defined and returns 8.
  virtual int getMemUsage() const;
  virtual void write(XMLSupport& xml) const;
  virtual void read(XMLSupport& xml);
  virtual bool canSerialize() const;
  /// Log that binary serialisation is not implemented.
  virtual void writeBinary(BinarySerializerOutputStream& out) const;
  virtual void readBinary(BinarySerializerInputStream& in);
};

}  // namespace KRV
