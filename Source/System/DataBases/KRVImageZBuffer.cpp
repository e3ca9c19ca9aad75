/*
 * Holds a depth picture together with the camera that took it, and turns pixels into depths and
 * into 3D points. setCamera derives the depth coefficients, the inverse rotation and the
 * reciprocal focal lengths, and getDepth and the unprojectTo functions rely on these, so it has to
 * run before them unless the values come from another image by assignment. The binary record
 * stores just the format, planes, camera and pixels; readBinary recomputes the rest through
 * setCamera. loadFile and saveFile wrap that record in a file.
 */
#include "DataBases/KRVImageZBuffer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "DataBases/Camera/KRVBinaryRecords.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSResource.h"
#include "VFS/VFSURI.h"
#include "Base/KRVLog.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/KRVImageZBuffer";

}  // namespace

ImageZBuffer::ImageZBuffer(ZBufferFormat value) : format(value) {}

// Delegates first so that the members are constructed before the assignment operator, which holds
// the list of fields to copy, runs on them.
ImageZBuffer::ImageZBuffer(const ImageZBuffer& other) : ImageZBuffer(ZBUFFER_VALUES) { *this = other; }

ImageZBuffer& ImageZBuffer::operator=(const ImageZBuffer& other) {
  // Without this, self-assignment would reallocate the buffer being read and call memcpy on
  // overlapping memory.
  if (this == &other) return *this;
  setTimeStamp(other.getTimeStamp());
  if (!other.getResolution().isEmpty()) {
    allocate(other.getResolution());
    std::memcpy(pixels.data(), other.pixels.data(), pixels.size() * sizeof(PixelFLOAT));
  }
  near = other.near;
  far = other.far;
  format = other.format;
  camera = other.camera;
  // The values derived by setCamera are copied, not recomputed; a new derived field has to be
  // added to this list too.
  a = other.a;
  b = other.b;
  std::memcpy(inverseRotation, other.inverseRotation, sizeof inverseRotation);
  std::memcpy(translation, other.translation, sizeof translation);
  cx = other.cx;
  cy = other.cy;
  inverseFx = other.inverseFx;
  inverseFy = other.inverseFy;
  return *this;
}

ImageZBuffer::~ImageZBuffer() = default;

double ImageZBuffer::getDepth(unsigned int index) const {
  // An index outside the picture (for instance a rounded coordinate on the
  // border) reads no memory outside the buffer: it has no depth.
  if (index >= pixels.size()) return std::numeric_limits<double>::quiet_NaN();
  const double v = pixels[index].value;
  // Linear pixels already are depths and need neither plane.
  if (format == LINEAR_DEPTH) return v;
  // Maps the stored 0..1 value to -1..1 and inverts the perspective depth curve. With near = 1 and
  // far = 3, a is -1/3 and b is 2/3: v = 0 gives 1, v = 1 gives 3 and v = 0.5 gives 1.5, not the
  // midpoint 2.
  return 1.0 / ((2.0 * v - 1.0) * a + b);
}

double ImageZBuffer::getDepth(const double& x, const double& y) const {
  // Rounds to the nearest pixel; in the default rounding mode halves go to the even number, so 2.5
  // gives 2. The step through int64_t keeps the conversion of a negative coordinate defined, which
  // a direct cast from double to unsigned would not.
  const uint32_t column = static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(x)));
  const uint32_t row = static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(y)));
  return getDepth(static_cast<unsigned int>(column + static_cast<uint32_t>(getWidth()) * row));
}

void ImageZBuffer::setCamera(const Camera& value, const float& nearPlane, const float& farPlane) {
  camera = value;
  near = nearPlane;
  far = farPlane;
  // Computed in double to limit rounding. Both planes must be non-zero, as the product is the
  // divisor of a and b.
  const double product = 2.0 * double(far) * double(near);
  a = double(near - far) / product;
  b = double(near + far) / product;
  const auto R = camera.getExtrinsicData().getRotationMatrix();
  // The indices are swapped on purpose: the inverse of a rotation matrix is its transpose.
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) inverseRotation[r * 3 + c] = R(c, r);
  const auto t = camera.getExtrinsicData().getTranslation();
  for (std::size_t i = 0; i < 3; ++i) translation[i] = t[i];
  const IntrinsicData& intrinsic = camera.getIntrinsicData();
  cx = static_cast<float>(intrinsic.getCx());
  cy = static_cast<float>(intrinsic.getCy());
  // Stored as reciprocals so that unprojecting a pixel multiplies instead of dividing.
  inverseFx = static_cast<float>(1.0 / intrinsic.getFx());
  inverseFy = static_cast<float>(1.0 / intrinsic.getFy());
}

// Plain pinhole arithmetic on the cached values. With cx = 320, a focal length of 500 and depth 2,
// x = 420 gives (420 - 320) / 500 · 2 = 0.4.
OXM::Math::VectorF<double, 3> ImageZBuffer::unprojectToCamera(float x, float y, float depth) const {
  return OXM::Math::VectorF<double, 3>(double((x - cx) * inverseFx * depth), double((y - cy) * inverseFy * depth),
                                       double(depth));
}

// Undoes the extrinsic transform: the translation is subtracted first, then the transposed
// rotation is applied. The reverse order would give a different point.
void ImageZBuffer::unprojectToWorld(double out[3], float x, float y, float depth) const {
  const double p[3] = {double((x - cx) * inverseFx * depth) - translation[0],
                       double((y - cy) * inverseFy * depth) - translation[1], double(depth) - translation[2]};
  for (std::size_t r = 0; r < 3; ++r)
    out[r] = inverseRotation[r * 3 + 2] * p[2] + inverseRotation[r * 3 + 1] * p[1] + inverseRotation[r * 3 + 0] * p[0];
}

void ImageZBuffer::unprojectPixel(const HomgPoint2T<double>& pixel, double out[3]) const {
  // A pixel whose index falls outside the buffer passes NaN on as its depth.
  unprojectPixel(pixel, out, getDepth(pixel.x(), pixel.y()));
}

// Goes through the camera object instead of the cached values that unprojectToWorld uses, so the
// two paths must be kept in agreement when the camera model changes.
void ImageZBuffer::unprojectPixel(const HomgPoint2T<double>& pixel, double out[3], double depth) const {
  const HomgPoint3T<double> world = camera.unproject(pixel, depth, false);
  out[0] = world.x();
  out[1] = world.y();
  out[2] = world.z();
}

void ImageZBuffer::write(XMLSupport&) const {
  KRV_LOG(LOG_ERROR, kSource, "ImageZBuffer::write: Not implemented yet!\n");
}

void ImageZBuffer::read(XMLSupport&) { KRV_LOG(LOG_ERROR, kSource, "ImageZBuffer::read: Not implemented yet!\n"); }

// The order and widths of these fields are the file format and must match readBinary step by step;
// a changed layout needs a new version number in the first field.
void ImageZBuffer::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt16(int16_t(1));
  out.writeInt32(static_cast<int32_t>(getWidth()));
  out.writeInt32(static_cast<int32_t>(getHeight()));
  out.writeInt16(int16_t(4));
  out.writeInt16(int16_t(format == LINEAR_DEPTH ? 1 : 0));
  out.writeFloat(near);
  out.writeFloat(far);
  out << camera;
  out.writeUByteArray(reinterpret_cast<const uint8_t*>(getData()),
                      static_cast<int32_t>(pixels.size() * sizeof(PixelFLOAT)));
}

// Reads everything into locals and touches the image only at the end, so a record that is refused
// or breaks off leaves the image as it was.
void ImageZBuffer::readBinary(BinarySerializerInputStream& in) {
  if (in.readInt16() != 1) throw BinarySerializerError("Version is not supported");
  const int32_t width = in.readInt32();
  const int32_t height = in.readInt32();
  if (in.readInt16() != 4) throw BinarySerializerError("BytePerPixel differs between file and desired image");
  // Sizes from a file: reject non-positive and oversized headers before allocating.
  if (width < 0 || height < 0) throw BinarySerializerError("Image size in record is negative");
  // Two non-negative 32-bit sides times 4 stay below 2^64, so the product cannot wrap; the sign
  // check above is what guarantees this.
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (bytes > kMaxImageFileBytes || bytes > uint64_t(in.getSize() - in.getPosition()))
    throw BinarySerializerError("Image size in record exceeds the data");
  // Held as unsigned, so a negative flag turns into a large number and fails the same test.
  const uint16_t flag = in.readInt16();
  if (flag > 1) throw BinarySerializerError("ZBufferFormat " + std::to_string(flag) + " is not supported");
  const float nearPlane = in.readFloat();
  const float farPlane = in.readFloat();
  Camera recorded;
  in >> recorded;
  std::vector<uint8_t> data(static_cast<std::size_t>(bytes));
  in.readUByteArray(data.data(), static_cast<int32_t>(bytes));
  // Everything read: apply as a whole.
  allocate(static_cast<unsigned>(width), static_cast<unsigned>(height));
  format = flag == 1 ? LINEAR_DEPTH : ZBUFFER_VALUES;
  // Restores the derived values that the record does not contain.
  setCamera(recorded, nearPlane, farPlane);
  if (!data.empty()) std::memcpy(pixels.data(), data.data(), data.size());
}

ImageZBuffer* ImageZBuffer::clone() const {
  auto* copy = new ImageZBuffer(ZBUFFER_VALUES);
  if (!getResolution().isEmpty()) {
    copy->allocate(getResolution());
    std::memcpy(copy->pixels.data(), pixels.data(), pixels.size() * sizeof(PixelFLOAT));
  }
  return copy;
}

bool ImageZBuffer::loadFile(const std::string& path) {
  if (path.empty()) {
    KRV_LOG(LOG_ERROR, kSource, "ImageZBuffer::loadFile: Filename is empty!\n");
    return false;
  }
  if (!endsWith(path, fileExtension)) {
    KRV_LOG(LOG_ERROR, kSource, "ImageZBuffer::loadFile: Wrong file extension, only (%s) files are supported!\n",
            fileExtension.c_str());
    return false;
  }
  try {
    const std::string content = BinarySerializerUtils::readFile(path);
    BinarySerializerInputStream in;
    in.setData(reinterpret_cast<const uint8_t*>(content.data()), static_cast<int32_t>(content.size()));
    readBinary(in);
  } catch (const std::runtime_error& e) {
    KRV_LOG(LOG_ERROR, kSource, "ImageZBuffer::loadFile: unable to load the file ('%s'): %s\n", path.c_str(),
            e.what());
    return false;
  }
  return true;
}

bool ImageZBuffer::saveFile(const std::string& path) const {
  const std::size_t dot = path.rfind('.');
  // Replaces the extension given by the caller, or adds one, so that the name written ends the way
  // loadFile demands.
  const std::string name = (dot == std::string::npos ? path : path.substr(0, dot)) + fileExtension;
  BinarySerializerOutputStream out;
  BinarySerializerUtils::writeObject(out, *this);
  BinarySerializerUtils::writeFile(std::string(reinterpret_cast<const char*>(out.getData()), out.getSize()), name);
  return true;
}

}  // namespace KRV
