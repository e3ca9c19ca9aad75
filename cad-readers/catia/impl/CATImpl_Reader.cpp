/*
 * Turns a CATIA file into a kit model in two steps that share the parsed model held by the reader.
 * ReadFile must succeed first: it parses the file and keeps the result with its path and type.
 * Transfer then picks a converter by the model's dynamic type, taking parts and CGR files straight
 * to one root, while a product is walked as an assembly tree by a visitor. Transfer leaves the
 * held model in place, so it can be repeated.
 */
#include "impl/CATImpl_Reader.h"

#include "base/CATBase_Exception.h"
#include "base/CATBase_Helper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"
#include "kit/Exchange/CATImpl_ReaderParameters.h"
#include "modelg/CATBase_ExternalReferencesRepository.h"
#include "modelg/CATModelG_PartConverter.h"
#include "modelg/CATModelG_ProductStructureConverter.h"
#include "parse/CATRM_Parser.h"

namespace ferrox::internal {

namespace {

void LogError(const Base_UTF16String& text, const char* function, int line)
{
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
        logger.ForcedLog(Base_Logger::Error, text, {"CATIA/src/CATImpl/CATImpl_Reader", function, line});
    }
}

} // namespace

CATImpl_Reader::CATImpl_Reader(boost::intrusive_ptr<Base_ReaderParametersImpl> parameters)
    : myParameters(std::move(parameters))
{
    Base_Helper::InitStatic();
}

CATImpl_Reader::~CATImpl_Reader() = default;

bool CATImpl_Reader::ReadFile(const Base_UTF16String& path)
{
    // Whatever happens below, the model read before is not kept.
    myModel.reset();
    myFileType = 0;
    try {
        // The shared pointer takes ownership of the parser's result. An exception not caught here
        // leaves the reader already reset, with no model and type 0.
        myModel = std::shared_ptr<CATBase_BaseModel>(CATRM_Parser::Parse(path, ProgressStatus()));
    } catch (const CATBase_Exception& error) {
        LogError(Base_UTF16String("Failed to parse file ") + path + Base_UTF16String(" due to: ") + error.What(),
                 "virtual bool ferrox::internal::CATImpl_Reader::ReadFile(const ferrox::Base_UTF16String &)", 66);
        return false;
    }
    // A null result without an exception gives false with nothing logged. The old path then stays
    // in myPath, which does no harm because Transfer checks the model before using it.
    if (myModel) {
        myPath = path;
        myFileType = CATBase_Helper::GetFileTypeFromPath(path);
    }
    return static_cast<bool>(myModel);
}

bool CATImpl_Reader::Transfer(ModelData_Model& model)
{
    const std::shared_ptr<CATBase_BaseModel> parsed = myModel;
    if (!parsed) {
        return false;
    }
    const Base_UTF16String name = Base_Helper::BaseName(myPath);
    if (const auto part = std::dynamic_pointer_cast<CATBase_PartModel>(parsed)) {
        model.AddRoot(
            CATModelG_ProductStructureConverter::DoConvertPart(part, myParameters.get(), name, &model.ModelImpl(), false));
        return true;
    }
    if (const auto cgr = std::dynamic_pointer_cast<CATBase_CGRModel>(parsed)) {
        model.AddRoot(CATModelG_PartConverter::Convert(
            cgr, name, CATModelG_ProductStructureConverter::UnitScale(myParameters.get())));
        return true;
    }
    if (const auto product = std::dynamic_pointer_cast<CATBase_ProductModel>(parsed)) {
        TransferProduct(product, model);
        return true;
    }
    // A parsed model of some other kind ends here, so Transfer can fail even after ReadFile
    // returned true.
    return false;
}

void CATImpl_Reader::TransferProduct(const std::shared_ptr<CATBase_ProductModel>& product, ModelData_Model& model)
{
    // The cast gives null both for absent parameters and for those of another type; hidden objects
    // are then left out.
    const auto* parameters = dynamic_cast<const CATImpl_ReaderParameters*>(myParameters.get());
    const bool importHidden = parameters != nullptr && parameters->importHiddenObjects;
    // The walk's state, the element tree and the files referred to live for
    // this transfer only; the kit model's providers keep the part models they
    // need. The root is converted into the model's root by the builder.
    CATBase_ExternalReferencesRepository repository(SharedData()->MissingReferences());
    CATModelG_ProductStructureConverter converter(model, myParameters, repository);
    CATModelG_ProductStructureVisitorWithConverter visitor(importHidden, repository, converter);
    // The root gets a bare pointer to the product, which stays alive through the walk because
    // Transfer holds a shared pointer to it.
    CATModelG_Assembly root(product->Root(), product.get(), nullptr);
    root.Accept(visitor);
}

double CATImpl_Reader::GetReadPhaseScale() const
{
    // Null parameters count as no delayed conversion and give 20.
    return myParameters && myParameters->delayedConversion ? 80.0 : 20.0;
}

unsigned CATImpl_Reader::GetRepresentations() const
{
    return static_cast<unsigned>(ModelData_RM_BRep) | static_cast<unsigned>(ModelData_RM_Poly);
}

} // namespace ferrox::internal
