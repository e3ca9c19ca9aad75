/* Image handles: formats, copies in and out, format conversion, clones and
 * the 32-bit size guard. */
#include "kwCTest.h"

/* Drives image handles through the C interface with small hand-made pixel buffers: bytes go in by
   one of the two copy-in calls and come out through kwImageWrapper_CopyToBuffer for a byte
   comparison. Refused calls return false or NULL and log one line, which the test checks right
   after the call, so a closing CHECK_NO_LINE concerns only unexpected output. Handles are created
   and deleted inside the test that uses them, so tests share nothing but the log capture that main
   starts before the first of them. */
static void testFormats(void) {
  /* Indexed by the format number itself: formats start at 1, so entry 0 only fills the gap. Grey
     takes 1 byte, RGB 3, RGBA 4 and depth 4, one float. */
  const uint32_t bytes[] = {0, 1, 3, 4, 4};
  uint32_t format;
  CHECK(kwNew_ImageWrapper(0) == NULL);
  CHECK_ONE_LINE("ERROR: Unknown image format: '0'\n");
  CHECK(kwNew_ImageWrapper(5) == NULL);
  CHECK_ONE_LINE("ERROR: Unknown image format: '5'\n");
  for (format = 1; format <= 4; ++format) {
    kwImageWrapper* image = kwNew_ImageWrapper(format);
    CHECK(image != NULL);
    CHECK(kwImageWrapper_GetFormat(image) == format);
    CHECK(kwImageWrapper_GetBytesPerPixel(image) == bytes[format]);
    CHECK(kwImageWrapper_GetWidth(image) == 0 && kwImageWrapper_GetHeight(image) == 0);
    kwDelete_ImageWrapper(image);
  }
  CHECK_NO_LINE();
}

static void testRgbCopies(void) {
  unsigned char source[24], target[100];
  int i;
  kwImageWrapper* image = kwNew_ImageWrapper(KW_IMAGE_FORMAT_RGB);
  /* A handle that was never filled has no pixels, so even a large enough buffer gets false instead
     of an empty success. */
  CHECK(!kwImageWrapper_CopyToBuffer(image, target, sizeof target));
  CHECK_ONE_LINE("ERROR: Image has size 0\n");
  /* The values run from 1 to 162 without wrapping, so none equals the 0xEE filler used below. */
  for (i = 0; i < 24; ++i) source[i] = (unsigned char)(i * 7 + 1);
  CHECK(kwImageWrapper_CopyFromBuffer(image, source, 4, 2));
  CHECK(kwImageWrapper_GetWidth(image) == 4 && kwImageWrapper_GetHeight(image) == 2);

  memset(target, 0xEE, sizeof target);
  /* One byte short of 4 * 2 * 3 = 24. The size is tested before copying, so the filler must
     survive: there is no partial copy. */
  CHECK(!kwImageWrapper_CopyToBuffer(image, target, 23));
  CHECK_ONE_LINE("ERROR: Buffer too small for image (buffer size = 23, image size = 24)\n");
  CHECK(target[0] == 0xEE);
  CHECK(kwImageWrapper_CopyToBuffer(image, target, 24));
  CHECK(memcmp(target, source, 24) == 0);
  memset(target, 0xEE, sizeof target);
  /* A larger buffer is allowed, but only the image's 24 bytes are written; byte 24 and the last
     byte keep the filler. */
  CHECK(kwImageWrapper_CopyToBuffer(image, target, 100));
  CHECK(memcmp(target, source, 24) == 0 && target[24] == 0xEE && target[99] == 0xEE);
  CHECK(!kwImageWrapper_CopyToBuffer(image, NULL, 100));
  CHECK_ONE_LINE("ERROR: Buffer pointer not valid\n");
  CHECK(!kwImageWrapper_CopyFromBuffer(image, NULL, 4, 2));
  CHECK_ONE_LINE("ERROR: Buffer pointer not valid\n");

  /* Width 0: an empty image, nothing read. */
  CHECK(kwImageWrapper_CopyFromBuffer(image, source, 0, 5));
  /* The empty copy above succeeded and replaced the 4x2 picture; the old 24 bytes must not come
     back. */
  CHECK(!kwImageWrapper_CopyToBuffer(image, target, 100));
  CHECK_ONE_LINE("ERROR: Image has size 0\n");

  /* Sizes whose byte count does not fit 32 bits are refused before anything is read. */
  CHECK(!kwImageWrapper_CopyFromBuffer(image, source, 65536, 65536));
  /* 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, and so does three times that. Without the
     guard the request could pass for an empty image, or read far past the 24 source bytes. */
  CHECK_ONE_LINE_PREFIX("ERROR: Image too large");
  kwDelete_ImageWrapper(image);
}

static void testCopyWithFormat(void) {
  const unsigned char grey[2] = {10, 20};
  /* Grey is repeated in red, green and blue, and the fourth byte becomes 0, not 255. */
  const unsigned char expected[8] = {10, 10, 10, 0, 20, 20, 20, 0};
  unsigned char rgba[16], out[16];
  int i;
  kwImageWrapper* image = kwNew_ImageWrapper(KW_IMAGE_FORMAT_RGBA);
  kwImageWrapper* greyImage = kwNew_ImageWrapper(KW_IMAGE_FORMAT_GREY);
  CHECK(kwImageWrapper_CopyFromBufferWithFormat(image, grey, 2, 1, 1));
  CHECK(kwImageWrapper_CopyToBuffer(image, out, sizeof out));
  CHECK(memcmp(out, expected, 8) == 0);

  /* 2 * 2 pixels of 4 bytes fill all 16 entries. Source and handle formats agree here, so the
     bytes must pass through unchanged, the fourth one included. */
  for (i = 0; i < 16; ++i) rgba[i] = (unsigned char)(200 - i);
  CHECK(kwImageWrapper_CopyFromBufferWithFormat(image, rgba, 2, 2, 3));
  CHECK(kwImageWrapper_CopyToBuffer(image, out, sizeof out));
  CHECK(memcmp(out, rgba, 16) == 0);

  /* The refusal still changes the size: the handle was 2x2 after the previous copy and reports 2x1
     now, so a false result doesn't mean the image was left as it was. */
  CHECK(!kwImageWrapper_CopyFromBufferWithFormat(image, rgba, 2, 1, 2));
  CHECK_ONE_LINE("WARNING: copyFromBufferWithFormat: We do not support RGB images as input for now..");
  CHECK(kwImageWrapper_GetWidth(image) == 2 && kwImageWrapper_GetHeight(image) == 1);
  CHECK(!kwImageWrapper_CopyFromBufferWithFormat(image, rgba, 2, 1, 4));
  CHECK_ONE_LINE("WARNING: copyFromBufferWithFormat: We do not support conversion of these type of images for now..");

  /* A grey handle takes grey bytes unchanged. */
  CHECK(kwImageWrapper_CopyFromBufferWithFormat(greyImage, grey, 2, 1, 1));
  CHECK(kwImageWrapper_CopyToBuffer(greyImage, out, 2) && out[0] == 10 && out[1] == 20);
  kwDelete_ImageWrapper(greyImage);
  kwDelete_ImageWrapper(image);
  CHECK_NO_LINE();
}

/* Grey and RGBA buffers into the grey, RGB and depth handles: accepted and
 * converted pixel by pixel, reading exactly the source's bytes (the sources
 * are sized exactly, so a read past them is an ASan failure). */
static void testConversionsIntoOtherHandles(void) {
  const unsigned char grey[2] = {10, 20};
  const unsigned char rgba[8] = {10, 20, 30, 40, 200, 100, 50, 0};
  /* The grey results fit the usual luma weights 0.299, 0.587 and 0.114: (10, 20, 30) gives 18.15,
     stored as 18, and (200, 100, 50) gives 124.2, stored as 124. The fourth byte has no influence.
     Depth handles expect the same whole numbers as floats, 18.0 and not 18.15. */
  struct Case {
    uint32_t handle;
    uint32_t source;
    unsigned char expected[6]; /* grey and RGB handles */
    float depth[2];            /* depth handle */
  } cases[] = {
      {KW_IMAGE_FORMAT_GREY, KW_IMAGE_FORMAT_RGBA, {18, 124}, {0, 0}},
      {KW_IMAGE_FORMAT_RGB, KW_IMAGE_FORMAT_GREY, {10, 10, 10, 20, 20, 20}, {0, 0}},
      {KW_IMAGE_FORMAT_RGB, KW_IMAGE_FORMAT_RGBA, {10, 20, 30, 200, 100, 50}, {0, 0}},
      {KW_IMAGE_FORMAT_DEPTH, KW_IMAGE_FORMAT_GREY, {0}, {10.0f, 20.0f}},
      {KW_IMAGE_FORMAT_DEPTH, KW_IMAGE_FORMAT_RGBA, {0}, {18.0f, 124.0f}},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    kwImageWrapper* image = kwNew_ImageWrapper(cases[i].handle);
    const void* source = cases[i].source == KW_IMAGE_FORMAT_GREY ? (const void*)grey : (const void*)rgba;
    uint32_t bytes;
    unsigned char out[8];
    CHECK(kwImageWrapper_CopyFromBufferWithFormat(image, source, 2, 1, cases[i].source));
    CHECK(kwImageWrapper_GetWidth(image) == 2 && kwImageWrapper_GetHeight(image) == 1);
    /* Exactly the size of two pixels: 2 bytes for grey, 6 for RGB and 8 for depth, which is also
       the capacity of out. */
    bytes = 2 * kwImageWrapper_GetBytesPerPixel(image);
    CHECK(kwImageWrapper_CopyToBuffer(image, out, bytes));
    /* Depth pixels are floats, so the two values are compared as 8 raw bytes against the depth
       column; the other handles use as many bytes of expected as they have. */
    if (cases[i].handle == KW_IMAGE_FORMAT_DEPTH)
      CHECK(memcmp(out, cases[i].depth, sizeof cases[i].depth) == 0);
    else
      CHECK(memcmp(out, cases[i].expected, bytes) == 0);
    kwDelete_ImageWrapper(image);
  }
  /* RGB and depth buffers stay refused on every handle. */
  {
    kwImageWrapper* image = kwNew_ImageWrapper(KW_IMAGE_FORMAT_GREY);
    CHECK(!kwImageWrapper_CopyFromBufferWithFormat(image, rgba, 2, 1, KW_IMAGE_FORMAT_DEPTH));
    CHECK_ONE_LINE(
        "WARNING: copyFromBufferWithFormat: We do not support conversion of these type of images for now..");
    kwDelete_ImageWrapper(image);
  }
  CHECK_NO_LINE();
}

static void testDepthAndClones(void) {
  const float depth[3] = {0.5f, 1.25f, -3.0f};
  float out[3];
  unsigned char pixel[4] = {1, 2, 3, 4}, read[4];
  kwImageWrapper* image = kwNew_ImageWrapper(KW_IMAGE_FORMAT_DEPTH);
  kwImageWrapper* original = kwNew_ImageWrapper(KW_IMAGE_FORMAT_RGBA);
  kwImageWrapper* copy;
  /* Same-format floats must come back bit for bit, including the fraction and the negative value;
     nothing is clamped or scaled. */
  CHECK(kwImageWrapper_CopyFromBuffer(image, depth, 3, 1));
  CHECK(kwImageWrapper_CopyToBuffer(image, out, sizeof out));
  CHECK(memcmp(out, depth, sizeof depth) == 0);
  kwDelete_ImageWrapper(image);

  CHECK(kwImageWrapper_CopyFromBuffer(original, pixel, 1, 1));
  copy = kwImageWrapper_Clone(original);
  CHECK(copy != NULL && kwImageWrapper_GetFormat(copy) == 3);
  /* Only the clone is loaded with the changed pixel. If both handles shared storage, the original
     would now read 99 instead of 1. */
  pixel[0] = 99;
  CHECK(kwImageWrapper_CopyFromBuffer(copy, pixel, 1, 1));
  CHECK(kwImageWrapper_CopyToBuffer(original, read, 4) && read[0] == 1);
  /* The original goes first, so the read that follows shows that the clone's pixels don't depend
     on it. Both handles need their own delete. */
  kwDelete_ImageWrapper(original);
  CHECK(kwImageWrapper_CopyToBuffer(copy, read, 4) && read[0] == 99);
  kwDelete_ImageWrapper(copy);
  CHECK_NO_LINE();
}

int main(void) {
  kwStartCapture();
  testFormats();
  testRgbCopies();
  testCopyWithFormat();
  testConversionsIntoOtherHandles();
  testDepthAndClones();
  return kwTestResult();
}
