/*
 * Decodes a video with libav, which pulls its bytes from a C++ stream through the read and seek
 * callbacks of Impl. The constructor opens the stream, probes the container, checks its name
 * against the accepted formats and only then opens demuxer and decoder. Each readImage call takes
 * one decoded frame, rewinding at the end, and converts it to RGBA. Exceptions must not cross the
 * C library, so the callbacks store them in Impl and the code calls rethrow after the libav calls
 * that may read.
 */
#include "VideoReader/KRVVideoReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <exception>
#include <istream>
#include <mutex>
#include <sstream>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSResource.h"
#include "VFS/VFSURI.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/ImageProcessing/VideoReader/KRVVideoReader";
// The demuxers that may read a video; none of them opens further URLs.
constexpr const char* kAcceptedFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";
constexpr int kBufferSize = 64 * 1024;

// libav writes to standard error by default; its lines go to the SDK's log at DEBUG.
void forwardLibavLog(void* avcl, int level, const char* format, va_list args) {
  // In libav a higher level is less severe, so this drops informational and debugging lines.
  if (level > AV_LOG_WARNING) return;
  try {
    if (!Log::the().isEnabled(LOG_DEBUG)) return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    KRV_LOG(LOG_DEBUG, kLogSource, "libav: %s", line);
  } catch (...) {
    // Nothing may leave a callback of the C library.
  }
}

// The callback is global to the process, so it is installed once, by the first reader constructed.
void installLibavLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(forwardLibavLog); });
}

bool accepted(const char* names) {
  // A demuxer's name may list several ("mov,mp4,m4a,..."); each must be accepted.
  std::stringstream list(names ? names : "");
  std::string name;
  bool any = false;
  while (std::getline(list, name, ',')) {
    any = true;
    // The commas around both strings make only whole names match: ",mp4," is found, ",mp," is not.
    const std::string allowed = std::string(",") + kAcceptedFormats + ",";
    if (allowed.find("," + name + ",") == std::string::npos) return false;
  }
  // A null or empty name has no entry that could be refused, so it is rejected here.
  return any;
}

// Installed as the context's io_open callback; the negative result makes a demuxer's attempt to
// open a further resource fail.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

struct VideoReader::Impl {
  std::shared_ptr<std::istream> stream;
  bool seekable = false;
  std::exception_ptr error;  // the first exception of the stream, rethrown after the libav call
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int streamIndex = -1;
  Resolution size{0, 0};

  // Also runs when the VideoReader constructor throws halfway, so any of the pointers may still be
  // null; the libav functions accept that, but io->buffer needs the check. The format context goes
  // before io because it still refers to it, and with custom I/O it does not free it. The buffer
  // is freed through io, as libav may have replaced the one first allocated.
  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  void rethrow() {
    // The exchange empties the slot, so a stored exception is reported once and does not resurface
    // after a later call.
    if (error) std::rethrow_exception(std::exchange(error, nullptr));
  }

  static int read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<Impl*>(opaque);
    try {
      self->stream->read(reinterpret_cast<char*>(buffer), size);
      const auto count = static_cast<int>(self->stream->gcount());
      // The end is signalled by an error code, not by 0. With 1000 bytes left, a request for 65536
      // returns 1000, and the following call returns AVERROR_EOF.
      return count > 0 ? count : AVERROR_EOF;
    } catch (...) {
      // The first exception is kept, since later ones may only be consequences of it.
      if (!self->error) self->error = std::current_exception();
      return AVERROR(EIO);
    }
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    if (!self->seekable) return -1;
    try {
      std::istream& in = *self->stream;
      // Reading up to the end sets the stream's eof and fail bits, and with the fail bit set seekg
      // would not move.
      in.clear();
      // This is a question for the total size, not a move, so the position is restored afterwards.
      if (whence & AVSEEK_SIZE) {
        const std::streampos here = in.tellg();
        in.seekg(0, std::ios::end);
        const std::streampos end = in.tellg();
        in.seekg(here);
        return end < 0 ? -1 : static_cast<int64_t>(end);
      }
      // AVSEEK_FORCE is a flag added to the origin and has to be masked off before the comparison.
      const int origin = whence & ~AVSEEK_FORCE;
      const std::ios::seekdir dir = origin == SEEK_CUR ? std::ios::cur : origin == SEEK_END ? std::ios::end : std::ios::beg;
      in.seekg(offset, dir);
      const std::streampos now = in.tellg();
      return in.fail() || now < 0 ? -1 : static_cast<int64_t>(now);
    } catch (...) {
      if (!self->error) self->error = std::current_exception();
      return AVERROR(EIO);
    }
  }

  // The next decoded frame of the video stream; false at its end.
  bool decode() {
    // Frames and packets do not pair up one to one: the decoder is asked for a frame first and
    // gets another packet only when it reports EAGAIN.
    for (;;) {
      const int received = avcodec_receive_frame(codec, frame);
      if (received == 0) return true;
      if (received == AVERROR_EOF) return false;
      if (received != AVERROR(EAGAIN)) return false;
      const int got = av_read_frame(format, packet);
      // Without this, an exception of the stream would look like the end of the video.
      rethrow();
      if (got < 0) {
        avcodec_send_packet(codec, nullptr);  // drain the decoder's delayed frames
        continue;
      }
      if (packet->stream_index == streamIndex) avcodec_send_packet(codec, packet);
      // Packets of other streams, such as audio, are released here as well, since av_read_frame
      // hands over a new reference each time.
      av_packet_unref(packet);
    }
  }

  void rewind() {
    av_seek_frame(format, streamIndex, 0, AVSEEK_FLAG_BACKWARD);
    rethrow();
    // After draining, the decoder keeps reporting the end until it is flushed; the flush also
    // drops frames buffered from before the seek.
    avcodec_flush_buffers(codec);
  }
};

VideoReader::VideoReader(const std::string& uri) : impl_(std::make_unique<Impl>()) {
  installLibavLog();
  const std::string path = FileSystemUtils::getPhysicalPath(uri);
  // Builds the exception without throwing it, so that the failures below share one message.
  const auto cannotOpen = [&] { return IssueException(98, "Cannot open " + path, uri); };
  auto resource = getVFSContext()->getResource(VFS::URI(uri));
  try {
    impl_->stream = resource->open();
  } catch (const std::exception&) {
    throw cannotOpen();
  }
  if (!impl_->stream) throw cannotOpen();
  // A stream that cannot tell its position returns -1 and is then read strictly forward.
  impl_->seekable = impl_->stream->tellg() >= 0;

  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  // The callbacks receive the address of Impl. It stays valid when a VideoReader is moved, because
  // only the owning pointer changes hands.
  impl_->io = avio_alloc_context(buffer, kBufferSize, 0, impl_.get(), &Impl::read, nullptr, &Impl::seek);
  if (!impl_->io) {
    // Without an I/O context nothing owns the buffer yet, so ~Impl would not free it.
    av_free(buffer);
    throw InternalError("VideoReader: out of memory");
  }
  // libav assumes a seekable source whenever a seek callback is given.
  if (!impl_->seekable) impl_->io->seekable = 0;

  const AVInputFormat* detected = nullptr;
  const int probed = av_probe_input_buffer2(impl_->io, &detected, nullptr, nullptr, 0, 0);
  // Comes before the check of the result, so that the stream's own exception wins over the general
  // one.
  impl_->rethrow();
  if (probed < 0 || !detected) throw cannotOpen();
  if (!accepted(detected->name)) {
    KRV_LOG(LOG_WARNING, kLogSource, "VideoReader: the video format '%s' of '%s' is not accepted\n", detected->name,
            uri.c_str());
    throw cannotOpen();
  }
  impl_->format = avformat_alloc_context();
  impl_->format->pb = impl_->io;
  // Tells libav that the I/O context belongs to the caller, so closing the format leaves it to
  // ~Impl.
  impl_->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  impl_->format->io_open = refuseNestedOpen;
  // The context frees its option strings itself, hence the copies made with libav's allocator.
  impl_->format->format_whitelist = av_strdup(kAcceptedFormats);
  impl_->format->protocol_whitelist = av_strdup("none");
  if (avformat_open_input(&impl_->format, nullptr, detected, nullptr) < 0) {
    impl_->format = nullptr;  // freed by the failed open
    impl_->rethrow();
    throw cannotOpen();
  }
  if (avformat_find_stream_info(impl_->format, nullptr) < 0) {
    impl_->rethrow();
    throw cannotOpen();
  }
  impl_->rethrow();
  const AVCodec* decoder = nullptr;
  impl_->streamIndex = av_find_best_stream(impl_->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (impl_->streamIndex < 0 || !decoder) throw cannotOpen();
  const AVCodecParameters* parameters = impl_->format->streams[impl_->streamIndex]->codecpar;
  if (parameters->width < 0 || parameters->height < 0) throw IssueException(99, "Invalid image size", uri);
  impl_->codec = avcodec_alloc_context3(decoder);
  // Hands the container's codec settings to the decoder, which needs them before it is opened.
  avcodec_parameters_to_context(impl_->codec, parameters);
  impl_->codec->thread_count = 0;  // automatic, as the decode dominates the cost
  if (avcodec_open2(impl_->codec, decoder, nullptr) < 0) throw cannotOpen();
  impl_->packet = av_packet_alloc();
  impl_->frame = av_frame_alloc();
  // This is the size stated by the container. The images from readImage take their size from the
  // decoded frame.
  impl_->size = Resolution(static_cast<uint64_t>(parameters->width), static_cast<uint64_t>(parameters->height));
}

// Defined here because Impl has to be a complete type for the unique_ptr to delete it. A
// moved-from reader holds no Impl and can only be destroyed or assigned to.
VideoReader::~VideoReader() = default;
VideoReader::VideoReader(VideoReader&&) noexcept = default;
VideoReader& VideoReader::operator=(VideoReader&&) noexcept = default;

Resolution VideoReader::getResolution() const { return impl_->size; }

std::shared_ptr<ImageRGBA> VideoReader::readImage() {
  Impl& d = *impl_;
  // A failure may just be the end of the video, so decoding is tried once more from the start; a
  // second failure means that there is no frame to deliver.
  if (!d.decode()) {
    d.rewind();
    if (!d.decode()) throw InternalError("VideoReader::readImage: Video has no frames");
  }
  const int width = d.frame->width;
  const int height = d.frame->height;
  // The same filter as OpenCV's own conversion of decoded frames.
  d.scaler = sws_getCachedContext(d.scaler, width, height, static_cast<AVPixelFormat>(d.frame->format), width, height,
                                  AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!d.scaler || width <= 0 || height <= 0)
    throw InternalError("VideoReader::readImage: the frame format cannot be converted");
  // The conversion writes into spare rows below the frame, for the bytes
  // swscale stores past the last pixel; cutting them off afterwards keeps the
  // storage and the frame's pixels, so it costs no copy.
  const Resolution size(static_cast<unsigned>(width), static_cast<unsigned>(height));
  const uint64_t rowBytes = 4 * size.getWidth();
  // Rounds up to whole rows. At a width of 1920 a row has 7680 bytes and one spare row is enough;
  // at a width of 16 it has 64 bytes and (256 + 63) / 64 gives 4 rows.
  const uint64_t spareRows = (kConversionSlackBytes + rowBytes - 1) / rowBytes;
  auto image = std::make_shared<ImageRGBA>();
  image->allocateForOverwrite(Resolution(size.getWidth(), size.getHeight() + spareRows));
  uint8_t* target[4] = {reinterpret_cast<uint8_t*>(image->getPixels()), nullptr, nullptr, nullptr};
  // Rows are packed without padding, four bytes per pixel, so the spare rows begin right after the
  // last pixel.
  const int strides[4] = {width * 4, 0, 0, 0};
  sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, height, target, strides);
  image->allocateForOverwrite(size);
  av_frame_unref(d.frame);
  image->setTimeStamp(currentTimeStamp());
  return image;
}

}  // namespace KRV
