#include "FragmentPrelude.glsl"

uniform SAMPLER_PRECISION sampler2D diffuseTexture;

in vec3 eye;
in vec3 out_normal;
in vec2 out_textureCoordinate;

FRAGMENT_OUTPUT(0, vec3, outColor)

void main() {
  // The texture coordinate and the cosine between the surface normal and the
  // direction to the camera, a confidence score of the coordinate.
  vec3 uv = vec3(out_textureCoordinate, dot(normalize(out_normal), normalize(eye)));
#ifdef HAS_OUTPUT_VARIABLES
  outColor = uv;
#else
  gl_FragData[0] = vec4(uv, 0.0);
#endif
}
