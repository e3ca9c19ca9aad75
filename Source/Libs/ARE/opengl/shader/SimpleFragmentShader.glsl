#include "FragmentPrelude.glsl"

uniform vec3 ambientUni;
uniform vec3 diffuseUni;
uniform vec3 specularUni;
uniform SAMPLER_PRECISION sampler2D diffuseTexture;

in vec3 eye;
in vec3 out_normal;
in vec2 out_textureCoordinate;

FRAGMENT_OUTPUT(0, vec4, outColor)

void main() {
  // One light fixed in eye space.
  const vec3 lightDirection = vec3(0.13, 0.72, 0.68);
  const vec3 lightAmbient = vec3(0.05, 0.05, 0.05);
  const vec3 lightDiffuse = vec3(0.9, 0.9, 0.9);
  const vec3 lightSpecular = vec3(1.0, 1.0, 1.0);

  vec3 n = normalize(out_normal);
  float intensity = max(dot(n, lightDirection), 0.0);
  vec3 specular = vec3(0.0);
  if (intensity > 0.0) {
    vec3 h = normalize(lightDirection + normalize(eye));
    specular = lightSpecular * specularUni * pow(max(dot(n, h), 0.0), 100.0);
  }
  vec4 texel = texture(diffuseTexture, out_textureCoordinate);
  vec4 color = vec4(lightAmbient * ambientUni + lightDiffuse * diffuseUni * intensity * texel.rgb + specular, 1.0);
#ifdef HAS_OUTPUT_VARIABLES
  outColor = color;
#else
  gl_FragData[0] = color;
#endif
}
