#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "base/DS3DXMLBase_Model.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/Exchange/Base_Reader_Private.h"

namespace ferrox::internal {

// The 3DXML reader behind the kit's DS3DXML_Reader. ReadFile parses the
// archive into a parsed model, which replaces the one held before (an
// archive with nothing to read leaves the reader empty; a parse that throws
// keeps the earlier model). Transfer converts the held model into the kit
// model, again on every call: assemblies, instances with their placements,
// names and default-view colours, and parts whose polygonal representations
// are fed on first need. The archive's millimetres come in the length unit
// the parameters ask for (millimetres for a factor that is not finite or not
// positive). Nothing is caught here: every error reaches the
// caller as a Base_Exception.
class DS3DXMLImpl_Reader : public Base_Reader_Private {
public:
  explicit DS3DXMLImpl_Reader(boost::intrusive_ptr<Base_ReaderParametersImpl> parameters);
  ~DS3DXMLImpl_Reader() override;

  bool ReadFile(const Base_UTF16String& path) override;
  using Base_Reader_Private::ReadFile;
  bool Transfer(ModelData_Model& model) override;
  // 90 with delayed conversion, else 60.
  double GetReadPhaseScale() const override;
  // Polygonal representations only.
  unsigned GetRepresentations() const override;
  // Each part's provider reads its own tessellation tree, which parts of
  // one representation share and only read, and writes nothing shared but
  // the model's appearance repository, which locks itself.
  bool FeedsElementsConcurrently() const override { return true; }

  const std::shared_ptr<DS3DXMLBase_Model>& ParsedModel() const { return myModel; }

private:
  // From the archive's millimetres into the unit asked for.
  double UnitScale() const;

  boost::intrusive_ptr<Base_ReaderParametersImpl> myParameters;
  std::shared_ptr<DS3DXMLBase_Model> myModel;
};

}  // namespace ferrox::internal
