/* Hostile model files through kwSDKUtil_loadModel: side files (material
 * libraries, external buffers, textures) that try to leave the model's
 * folder, formats outside the accepted ones, a disguised PLY file, and a
 * failed glTF load (run under LeakSanitizer: nothing of it may stay
 * allocated). Each load fails with one error line that says why. */
#include <sys/stat.h>
#include <unistd.h>

#include "kwCTest.h"

static char folder[256];

static void path(char* out, size_t size, const char* name) { snprintf(out, size, "%s/%s", folder, name); }
static void fileUri(char* out, size_t size, const char* name) { snprintf(out, size, "file:%s/%s", folder, name); }

static void writeFile(const char* name, const void* bytes, size_t n) {
  char p[512];
  FILE* f;
  path(p, sizeof p, name);
  f = fopen(p, "wb");
  if (!f) {
    fprintf(stderr, "cannot write %s\n", p);
    ++kwTestFailures;
    return;
  }
  fwrite(bytes, 1, n, f);
  fclose(f);
}

static void writeText(const char* name, const char* text) { writeFile(name, text, strlen(text)); }

/* A glTF file with one triangle whose positions come from the buffer `uri`. */
static void writeGltf(const char* name, const char* uri, int byteLength) {
  char text[1024];
  snprintf(text, sizeof text,
           "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
           "\"buffers\":[{\"uri\":\"%s\",\"byteLength\":%d}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
           "\"min\":[0,0,0],\"max\":[9,9,9]}]}",
           uri, byteLength);
  writeText(name, text);
}

static const char* kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

/* Loads the model and expects a failure whose one error line holds `reason`;
 * the outputs stay untouched. */
static void expectRefused(const char* name, const char* reason) {
  char uri[512];
  char* json = (char*)0x1;
  uint64_t size = 77;
  char* block;
  fileUri(uri, sizeof uri, name);
  block = kwSDKUtil_loadModel(uri, &json, &size);
  if (block != NULL) {
    fprintf(stderr, "%s: loaded, %llu bytes\n", name, (unsigned long long)size);
    ++kwTestFailures;
    kwReleaseBinaryBuffer(block);
    kwReleaseBinaryBuffer(json);
    kwClearLines();
    return;
  }
  CHECK(json == (char*)0x1 && size == 77);
  if (kwLineCount != 1 || strncmp(kwLines[0], "ERROR: An exception occurred: ", 30) != 0 ||
      strstr(kwLines[0], reason) == NULL) {
    fprintf(stderr, "%s: expected one error line with \"%s\", got %d line(s)%s%s\n", name, reason, kwLineCount,
            kwLineCount ? ", first: " : "", kwLineCount ? kwLines[0] : "");
    ++kwTestFailures;
  }
  kwClearLines();
}

/* Loads the model and expects it to load with `vertices` vertices. */
static void expectLoaded(const char* name, uint64_t vertices) {
  char uri[512];
  char* json = NULL;
  uint64_t size = 0;
  char* block;
  fileUri(uri, sizeof uri, name);
  block = kwSDKUtil_loadModel(uri, &json, &size);
  CHECK(block != NULL);
  if (block) {
    char expected[64];
    snprintf(expected, sizeof expected, "\"vertexCount\" : %llu", (unsigned long long)vertices);
    if (!strstr(json, expected)) {
      fprintf(stderr, "%s: no %s in %s\n", name, expected, json);
      ++kwTestFailures;
    }
  }
  kwReleaseBinaryBuffer(block);
  kwReleaseBinaryBuffer(json);
  CHECK_NO_LINE();
}

static void testSideFilesStayInsideTheModelsFolder(void) {
  const float secret[9] = {7, 7, 7, 8, 8, 8, 9, 9, 9};
  const float inside[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  char target[512], link[512], text[700];
  writeFile("secret.bin", secret, sizeof secret);
  writeText("secret.mtl", "newmtl stolen\nKd 1 0 0\n");
  writeText("secret.png", "not read");
  writeFile("m/inside.bin", inside, sizeof inside);

  /* Models that read only their own folder load. */
  writeText("m/good.mtl", "newmtl red\nKd 1 0 0\n");
  writeText("m/good.obj", "mtllib good.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  expectLoaded("m/good.obj", 3);
  writeGltf("m/good.gltf", "inside.bin", 36);
  expectLoaded("m/good.gltf", 3);

  /* An external buffer above the folder: its bytes would become vertices. */
  writeGltf("m/up.gltf", "../secret.bin", 36);
  expectRefused("m/up.gltf", "Refused to read file:");
  /* An absolute one: the importer looks for it inside the folder. */
  path(target, sizeof target, "secret.bin");
  writeGltf("m/absolute.gltf", target, 36);
  expectRefused("m/absolute.gltf", "No valid URI or relative path: ");
  /* A symbolic link inside the folder to a file outside it. */
  path(link, sizeof link, "m/link.bin");
  CHECK(symlink(target, link) == 0);
  writeGltf("m/link.gltf", "link.bin", 36);
  expectRefused("m/link.gltf", "Refused to read file:");
  /* Encoded separators, which Assimp's name repair decodes. */
  writeGltf("m/encoded.gltf", "..%2Fsecret.bin", 36);
  expectRefused("m/encoded.gltf", "Refused to read file:");
  writeGltf("m/encodedDots.gltf", "%2e%2e/secret.bin", 36);
  expectRefused("m/encodedDots.gltf", "Refused to read file:");

  /* A material library and a texture above the folder. */
  writeText("m/mtl.obj", "mtllib ../secret.mtl\nusemtl stolen\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  expectRefused("m/mtl.obj", "Refused to read file:");
  writeText("m/texture.mtl", "newmtl red\nmap_Kd ../secret.png\n");
  writeText("m/texture.obj", "mtllib texture.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  expectRefused("m/texture.obj", "Refused to read file:");
  path(target, sizeof target, "secret.png");
  snprintf(text, sizeof text, "newmtl red\nmap_Kd %s\n", target);
  writeText("m/absoluteTexture.mtl", text);
  writeText("m/absoluteTexture.obj",
            "mtllib absoluteTexture.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  expectRefused("m/absoluteTexture.obj", "Refused to read file:");

  /* A material library whose texture comes before its first material: the
   * importer would write through a null material. */
  writeText("m/early.mtl", "map_Kd red.png\nnewmtl red\n");
  writeText("m/early.obj", "mtllib early.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  expectRefused("m/early.obj", "The material library sets material properties before its first newmtl: ");
}

static void testOnlyTheAcceptedFormatsReachTheImporter(void) {
  char assbin[1400];
  memset(assbin, 0x7f, sizeof assbin);
  memcpy(assbin, "ASSIMP.binary-dump.", 19);
  writeFile("m/damaged.assbin", assbin, sizeof assbin);
  expectRefused("m/damaged.assbin", "): Unsupported extension assbin");
  writeText("m/model.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  expectRefused("m/model.off", "): Unsupported extension off");
  writeText("m/model.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                           "endloop\nendfacet\nendsolid t\n");
  expectLoaded("m/model.stl", 3);
  writeText("m/model.obj", kTriangleObj);
  expectLoaded("m/model.obj", 3);
}

static void testDisguisedPlyIsChecked(void) {
  /* An element declared twice, which makes the importer write past its
   * arrays; signature in upper case. */
  const char* ply =
      "PLY\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
      "element vertex 3\nproperty float x\nend_header\n0 0 0\n1\n2\n3\n";
  writeText("m/duplicate.dat", ply);
  expectRefused("m/duplicate.dat", "): Unsupported extension dat");
  writeText("m/duplicate.gltf", ply);
  expectRefused("m/duplicate.gltf", "): The PLY header declares an element twice");
  writeText("m/duplicate.glb", ply);
  expectRefused("m/duplicate.glb", "): The PLY header declares an element twice");
  writeText("m/duplicate.obj", ply);
  expectRefused("m/duplicate.obj", "): The PLY header declares an element twice");
}

static void testFailedGltfLoadsLeaveNothingAllocated(void) {
  const float inside[3] = {0, 0, 0};
  writeFile("m/short.bin", inside, sizeof inside);
  writeGltf("m/short.gltf", "short.bin", 36);
  expectRefused("m/short.gltf", "Could not load the model from the given uri");
}

int main(void) {
  char command[600], sub[300];
  snprintf(folder, sizeof folder, "/tmp/kw_model_attack_%d", (int)getpid());
  mkdir(folder, 0700);
  path(sub, sizeof sub, "m");
  mkdir(sub, 0700);
  kwStartCapture();
  testSideFilesStayInsideTheModelsFolder();
  testOnlyTheAcceptedFormatsReachTheImporter();
  testDisguisedPlyIsChecked();
  testFailedGltfLoadsLeaveNothingAllocated();
  snprintf(command, sizeof command, "rm -rf '%s'", folder);
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", folder);
  return kwTestResult();
}
