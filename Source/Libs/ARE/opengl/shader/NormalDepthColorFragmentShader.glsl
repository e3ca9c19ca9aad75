// The model pass: unit normal and camera distance, texture colour and model
// id per pixel. NO_COLOR_OUTPUT leaves the colour (and its texture sample)
// out, for renders whose colour target nobody reads.
#include "FragmentPrelude.glsl"

#ifndef NO_COLOR_OUTPUT
uniform SAMPLER_PRECISION sampler2D diffuseTexture;
#endif

in vec3 Normal;
in float camDistance;
in vec2 out_textureCoordinate;
flat in uint out_modelID;

FRAGMENT_OUTPUT(0, vec4, outNormalAndDepth)
#ifndef NO_COLOR_OUTPUT
FRAGMENT_OUTPUT(1, vec4, outColor)
#endif
FRAGMENT_OUTPUT(2, uint, outModelID)

void main() {
  vec4 normalAndDepth = vec4(normalize(Normal), camDistance);
#ifndef NO_COLOR_OUTPUT
  vec4 color = texture(diffuseTexture, out_textureCoordinate);
#endif
#ifdef HAS_OUTPUT_VARIABLES
  outNormalAndDepth = normalAndDepth;
#ifndef NO_COLOR_OUTPUT
  outColor = color;
#endif
  outModelID = out_modelID;
#else
  gl_FragData[0] = normalAndDepth;
#ifndef NO_COLOR_OUTPUT
  gl_FragData[1] = color;
#endif
  gl_FragData[2] = vec4(uintBitsToFloat(out_modelID), 0.0, 0.0, 0.0);
#endif
}
