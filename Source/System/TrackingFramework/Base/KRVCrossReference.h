#pragma once

// Cross references of shared objects in the SDK's XML documents: an element
// with "CrossRefID" names an object that other elements of the document
// share; the first one read is recorded, later ones reuse it.

#include <memory>

#include "DataBases/KRVDataBase.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV::CrossReference {

/// The recorded object of the current element's "CrossRefID" when it has the
/// type of `created` (and `reused` true), otherwise `created` (recorded when
/// nothing is recorded under the id). T is the accepted base class.
template <typename T>
std::shared_ptr<T> resolve(XMLSupport& xml, std::shared_ptr<T> created, bool& reused);

}  // namespace KRV::CrossReference
