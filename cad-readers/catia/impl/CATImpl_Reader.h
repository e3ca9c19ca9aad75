#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/Exchange/Base_Reader_Private.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

// The CATIA V5 reader behind the kit's CAT_Reader. ReadFile parses a part,
// product or CGR file into the parsed model it holds. A parse that fails
// drops the model held before: the reader's own errors (CATBase_Exception)
// are logged as "Failed to parse file <path> due to: <text>" and give false,
// any other error (the kit's unsupported-version error) passes to the
// caller. Transfer converts the held model into the kit model, again on
// every call, and answers false when no model is held; the files'
// millimetres come in the length unit the parameters ask for.
class CATImpl_Reader : public Base_Reader_Private
{
public:
    explicit CATImpl_Reader(boost::intrusive_ptr<Base_ReaderParametersImpl> parameters);
    ~CATImpl_Reader() override;

    bool ReadFile(const Base_UTF16String& path) override;
    using Base_Reader_Private::ReadFile;
    bool Transfer(ModelData_Model& model) override;
    using Base_Reader_Private::Transfer;
    // 80 with delayed conversion, else 20.
    double GetReadPhaseScale() const override;
    // B-rep and polygonal representations.
    unsigned GetRepresentations() const override;
    // The providers only read what they share: the parsed part behind the
    // kit parts of a file placed with and without an appearance above it,
    // and the model's appearance repository, which locks itself. What a
    // feed writes (generators, body name maps, the shapes) is its own.
    bool FeedsElementsConcurrently() const override { return true; }

    // The type of the file last read (CATBase_Helper::FileType); 0 after a
    // failed read.
    int FileType() const noexcept { return myFileType; }

private:
    void TransferProduct(const std::shared_ptr<CATBase_ProductModel>& product, ModelData_Model& model);

    boost::intrusive_ptr<Base_ReaderParametersImpl> myParameters;
    std::shared_ptr<CATBase_BaseModel> myModel;
    Base_UTF16String myPath;
    int myFileType = 0;
};

} // namespace ferrox::internal
