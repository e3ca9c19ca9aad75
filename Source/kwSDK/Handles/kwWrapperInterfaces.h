#pragma once

// The abstract interfaces behind every data handle of the C interface. A host
// holds a pointer to one of the five kind interfaces as an opaque handle; the
// worker's events carry them as payloads. The classes implementing them are in
// kwDataBaseWrapper.h and the kind headers (kwImageWrapper.h, ...).
//
// Ownership: a handle either co-owns its data object (SharedPtrWrapping) or
// borrows it (WeakPtrWrapping, used only inside the SDK to copy node outputs).
// clone() always returns a new owning handle, which its caller deletes.

#include <cstdint>
#include <memory>

namespace KRV {
class DataBase;

namespace kwSDK {

class DataBaseWrapperInterface {
 public:
  virtual ~DataBaseWrapperInterface() = default;
  /// A new owning handle over a copy of the object; null when there is none.
  virtual DataBaseWrapperInterface* clone() const = 0;
  /// The attribute's value as text in `buffer` of `size` bytes.
  virtual bool getAttribute(const char* name, char* buffer, uint32_t size) const = 0;
  virtual bool setAttribute(const char* name, const char* value) = 0;
  /// The wrapped object; empty when there is none.
  virtual std::shared_ptr<DataBase> getDataBase() = 0;
  virtual std::shared_ptr<const DataBase> getDataBase() const = 0;
};

class ImageWrapperInterface : public DataBaseWrapperInterface {
 public:
  ImageWrapperInterface* clone() const override = 0;
  virtual uint32_t getFormat() const = 0;
  virtual uint32_t getBytesPerPixel() const = 0;
  virtual uint32_t getWidth() const = 0;
  virtual uint32_t getHeight() const = 0;
  virtual bool copyToBuffer(void* buffer, uint32_t size) const = 0;
  virtual bool copyFromBuffer(const void* buffer, uint32_t width, uint32_t height) = 0;
  virtual bool copyFromBufferWithFormat(const void* buffer, uint32_t width, uint32_t height, uint32_t format) = 0;
};

class ExtrinsicDataWrapperInterface : public DataBaseWrapperInterface {
 public:
  ExtrinsicDataWrapperInterface* clone() const override = 0;
  virtual bool getValid() const = 0;
  virtual bool setValid(bool valid) = 0;
  virtual bool getModelViewMatrix(float* matrix, uint32_t count) const = 0;
  virtual bool getT(float* vector, uint32_t count) const = 0;
  virtual bool setT(const float* vector, uint32_t count) = 0;
  virtual bool getR(float* quaternion, uint32_t count) const = 0;
  virtual bool setR(const float* quaternion, uint32_t count) = 0;
  virtual bool getCamPosWorld(float* vector, uint32_t count) const = 0;
  virtual bool setCamPosWorld(const float* vector, uint32_t count) = 0;
};

class SimilarityTransformWrapperInterface : public DataBaseWrapperInterface {
 public:
  SimilarityTransformWrapperInterface* clone() const override = 0;
  virtual bool getValid() const = 0;
  virtual bool setValid(bool valid) = 0;
  virtual bool getT(float* vector, uint32_t count) const = 0;
  virtual bool setT(const float* vector, uint32_t count) = 0;
  virtual bool getR(float* quaternion, uint32_t count) const = 0;
  virtual bool setR(const float* quaternion, uint32_t count) = 0;
  virtual bool setS(float scale) = 0;
  virtual float getS() const = 0;
};

class IntrinsicDataWrapperInterface : public DataBaseWrapperInterface {
 public:
  IntrinsicDataWrapperInterface* clone() const override = 0;
  virtual uint32_t getWidth() const = 0;
  virtual uint32_t getHeight() const = 0;
  virtual double getFxNorm() const = 0;
  virtual bool setFxNorm(double value) = 0;
  virtual double getFyNorm() const = 0;
  virtual bool setFyNorm(double value) = 0;
  virtual double getCxNorm() const = 0;
  virtual bool setCxNorm(double value) = 0;
  virtual double getCyNorm() const = 0;
  virtual bool setCyNorm(double value) = 0;
  virtual double getSkewNorm() const = 0;
  virtual bool setSkewNorm(double value) = 0;
  virtual bool getCalibrated() const = 0;
  virtual bool setCalibrated(bool calibrated) = 0;
  virtual double getCalibrationError() const = 0;
  virtual bool getDistortionParameters(double* values, uint32_t count) const = 0;
  virtual bool setDistortionParameters(const double* values, uint32_t count) = 0;
  virtual bool getProjectionMatrix(float nearPlane, float farPlane, uint32_t screenWidth, uint32_t screenHeight,
                                   uint32_t renderRotation, uint32_t fitMode, float* matrix,
                                   uint32_t count) const = 0;
};

class CalibratedImageWrapperInterface : public DataBaseWrapperInterface {
 public:
  CalibratedImageWrapperInterface* clone() const override = 0;
  virtual ImageWrapperInterface* getImage() const = 0;
  virtual IntrinsicDataWrapperInterface* getIntrinsicData() const = 0;
  virtual ExtrinsicDataWrapperInterface* getImageFromDeviceTransform() const = 0;
};

}  // namespace kwSDK
}  // namespace KRV
