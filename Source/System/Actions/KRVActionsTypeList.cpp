#include "Actions/KRVActionsTypeList.h"

#include "Actions/KRVActionPipe.h"
#include "Actions/KRVComputeCameraAction.h"
#include "Actions/KRVDataBaseCopyAction.h"
#include "Actions/KRVExtrinsicDataCopyAction.h"
#include "Actions/KRVIfAction.h"
#include "Actions/KRVImageConvertAction.h"
#include "Actions/KRVSetDatabaseAttributeAction.h"
#include "DataBases/Camera/KRVCameraPerspective.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataTemplate.h"
#include "DataBases/KRVImageZBuffer.h"

namespace KRV::TypeList {

void appendActionsTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<ActionPipe>("ActionPipe", "Action"));
  list.push_back(makeTypeDescriptor<IfAction>("IfAction", "Action"));
  list.push_back(makeTypeDescriptor<ComputeCameraAction>("ComputeCameraAction", "Action"));
  list.push_back(makeTypeDescriptor<ExtrinsicDataCopyAction>("ExtrinsicDataCopyAction", "Action"));
  list.push_back(makeTypeDescriptor<SetDatabaseAttributeAction>("SetDatabaseAttributeAction", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageBGR, ImageFLOAT>>("ImageConvertAction_BGR_FLOAT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageBGR, ImageGREY>>("ImageConvertAction_BGR_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageCOMPLEX, ImageGREY>>("ImageConvertAction_COMPLEX_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageCOMPLEX, ImageRGB>>("ImageConvertAction_COMPLEX_RGB", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageFLOAT, ImageBGR>>("ImageConvertAction_FLOAT_BGR", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageFLOAT, ImageGREY>>("ImageConvertAction_FLOAT_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY16, ImageGREY>>("ImageConvertAction_GREY16_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageBGR>>("ImageConvertAction_GREY_BGR", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageCOMPLEX>>("ImageConvertAction_GREY_COMPLEX", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageFLOAT>>("ImageConvertAction_GREY_FLOAT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageRGB>>("ImageConvertAction_GREY_RGB", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageGREY, ImageRGBA>>("ImageConvertAction_GREY_RGBA", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGBA, ImageGREY>>("ImageConvertAction_RGBA_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGBA, ImageRGB>>("ImageConvertAction_RGBA_RGB", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageBGR>>("ImageConvertAction_RGB_BGR", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageCOMPLEX>>("ImageConvertAction_RGB_COMPLEX", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageFLOAT>>("ImageConvertAction_RGB_FLOAT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageGREY>>("ImageConvertAction_RGB_GREY", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageRGB, ImageRGBA>>("ImageConvertAction_RGB_RGBA", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageUSHORT, ImageRGB>>("ImageConvertAction_USHORT_RGB", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageZBuffer, ImageUSHORT>>("ImageConvertAction_ZBUFFERFLOAT_USHORT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageZBuffer, Image3Df>>("ImageConvertAction_ZBUFFERFLOAT_IMAGE3DFLOAT", "Action"));
  list.push_back(makeTypeDescriptor<ImageConvertActionT<ImageZBuffer, Image3Dd>>("ImageConvertAction_ZBUFFERFLOAT_IMAGE3DDOUBLE", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<ImageRGB>>("DataBaseCopyActionT__ImageRGB", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<ImageRGBA>>("DataBaseCopyActionT__ImageRGBA", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<ImageGREY>>("DataBaseCopyActionT__ImageGREY", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<ExtrinsicData>>("DataBaseCopyActionT__ExtrinsicData", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<IntrinsicDataPerspective>>("DataBaseCopyActionT__IntrinsicDataPerspective", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<CameraPerspective>>("DataBaseCopyActionT__CameraPerspective", "Action"));
  list.push_back(makeTypeDescriptor<DataBaseCopyActionT<DataT<bool>>>("DataBaseCopyActionT__DataT__bool", "Action"));
}

}  // namespace KRV::TypeList
