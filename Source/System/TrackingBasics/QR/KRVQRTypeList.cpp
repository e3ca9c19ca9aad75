/*
 * Appends the decode action and its result class to the caller's list, behind the entries already
 * there.
 */
#include "QR/KRVQRTypeList.h"

#include "QR/KRVQRCode.h"
#include "QR/KRVQRDecodeAction.h"

namespace KRV::TypeList {

void appendQRTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<QRDecodeAction>("QRDecodeAction", "Action"));
  list.push_back(makeTypeDescriptor<QRCode>("QRCode", "DataBase"));
}

}  // namespace KRV::TypeList
