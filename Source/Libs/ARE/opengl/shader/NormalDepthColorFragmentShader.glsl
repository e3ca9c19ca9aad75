#include "FragmentPrelude.glsl"

uniform SAMPLER_PRECISION sampler2D diffuseTexture;

in vec3 Normal;
in float camDistance;
in vec2 out_textureCoordinate;
flat in uint out_modelID;

FRAGMENT_OUTPUT(0, vec4, outNormalAndDepth)
FRAGMENT_OUTPUT(1, vec4, outColor)
FRAGMENT_OUTPUT(2, uint, outModelID)

void main() {
  vec4 normalAndDepth = vec4(normalize(Normal), camDistance);
  vec4 color = texture(diffuseTexture, out_textureCoordinate);
#ifdef HAS_OUTPUT_VARIABLES
  outNormalAndDepth = normalAndDepth;
  outColor = color;
  outModelID = out_modelID;
#else
  gl_FragData[0] = normalAndDepth;
  gl_FragData[1] = color;
  gl_FragData[2] = vec4(uintBitsToFloat(out_modelID), 0.0, 0.0, 0.0);
#endif
}
