// Classifies every pixel of the model pass into edge or not: depth steps
// (silhouettes, self-occlusion), creases (jumps of the surface normal) and
// strong colour changes. Output 0 is the signed camera distance of edge
// pixels (0 elsewhere), output 1 a grey debug image.
//
// VERIFY_LAPLACE_RESULT: normal edges that are also depth edges keep the
// depth sign only when the 3 × 3 neighbourhood does not confirm a straight
// depth-edge run. OCCLUSION: edges behind the occluder pass are dropped.
// NO_COLOR_EDGES: the colour test is left out, for thresholds that the
// colour Laplacian cannot exceed; the colour target is then not read.
#include "FragmentPrelude.glsl"

uniform SAMPLER_PRECISION sampler2D normalTexture;
#ifndef NO_COLOR_EDGES
uniform SAMPLER_PRECISION sampler2D colorTexture;
#endif
#ifdef OCCLUSION
uniform SAMPLER_PRECISION sampler2D occlusionNormalTexture;
#endif
uniform float normalThreshold;
uniform float zLaplaceThreshold;
uniform float colorEdgeThreshold;
uniform vec2 inverseSize;

FRAGMENT_OUTPUT(0, float, outEdge)
FRAGMENT_OUTPUT(1, vec4, outDebug)

float distanceAt(vec2 q) {
  return texture(normalTexture, q).w;
}

float depthLaplacian(vec2 q) {
  vec2 dx = vec2(inverseSize.x, 0.0);
  vec2 dy = vec2(0.0, inverseSize.y);
  return 4.0 * distanceAt(q) - (distanceAt(q + dy) + distanceAt(q - dy) + distanceAt(q - dx) + distanceAt(q + dx));
}

#ifdef VERIFY_LAPLACE_RESULT
float depthSign(vec2 q) {
  float L = depthLaplacian(q);
  return abs(L) > zLaplaceThreshold ? sign(-L) : 0.0;
}

// True when one of the four 2 × 2 blocks holding t has at least three
// agreeing depth-edge signs and no opposite one.
bool depthEdgeRunConfirmed(vec2 t) {
  vec2 dx = vec2(inverseSize.x, 0.0);
  vec2 dy = vec2(0.0, inverseSize.y);
  float s[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) s[j * 3 + i] = depthSign(t + float(i - 1) * dx + float(j - 1) * dy);
  // s[4] is t; +x to the right (index + 1), +y up (index + 3).
  float upRight = s[4] + s[5] + s[7] + s[8];
  float downRight = s[4] + s[5] + s[1] + s[2];
  float upLeft = s[4] + s[3] + s[7] + s[6];
  float downLeft = s[4] + s[3] + s[1] + s[0];
  return abs(upRight) > 2.0 || abs(downRight) > 2.0 || abs(upLeft) > 2.0 || abs(downLeft) > 2.0;
}
#endif

void main() {
  vec2 t = gl_FragCoord.xy * inverseSize;
  vec2 dx = vec2(inverseSize.x, 0.0);
  vec2 dy = vec2(0.0, inverseSize.y);
  vec4 centre = texture(normalTexture, t);
  vec4 up = texture(normalTexture, t + dy);
  vec4 down = texture(normalTexture, t - dy);
  vec4 left = texture(normalTexture, t - dx);
  vec4 right = texture(normalTexture, t + dx);

  float e = 0.0;
  float nearest = 0.0;
  bool border = t.x <= inverseSize.x || t.x >= 1.0 - inverseSize.x || t.y <= inverseSize.y ||
                t.y >= 1.0 - inverseSize.y;
  if (!border) {
    float L = 4.0 * centre.w - (up.w + down.w + left.w + right.w);
    vec3 M = 4.0 * centre.xyz - (up.xyz + down.xyz + left.xyz + right.xyz);
    bool depthEdge = abs(L) > zLaplaceThreshold;
    bool normalEdge = length(M) > normalThreshold;
    float depthValue = depthEdge ? sign(-L) : 0.0;
    if (!normalEdge) {
      e = depthValue;
    } else {
#ifdef VERIFY_LAPLACE_RESULT
      if (depthEdge && !depthEdgeRunConfirmed(t)) {
        e = depthValue;
      } else {
        e = sign(M.z);
        // Next to the background (whose normal is the clear colour) the
        // crease sign follows the depth-edge convention.
        if (length(centre.xyz) < 0.0001 || length(left.xyz) < 0.0001 || length(right.xyz) < 0.0001 ||
            length(up.xyz) < 0.0001 || length(down.xyz) < 0.0001)
          e = -e;
      }
#else
      e = depthEdge ? depthValue : sign(M.z);
#endif
    }
    nearest = min(centre.w, min(min(left.w, right.w), min(up.w, down.w)));
  }

#ifndef NO_COLOR_EDGES
  if (e == 0.0) {
    vec3 K = 4.0 * texture(colorTexture, t).rgb - (texture(colorTexture, t + dy).rgb + texture(colorTexture, t - dy).rgb +
                                                   texture(colorTexture, t - dx).rgb + texture(colorTexture, t + dx).rgb);
    if (length(K) > colorEdgeThreshold) e = sign(K.r + K.g + K.b);
  }
#endif

  float edge = e * centre.w;
#ifdef OCCLUSION
  edge *= nearest <= texture(occlusionNormalTexture, t).w ? 1.0 : 0.0;
#endif
  float v = edge < 0.0 ? 1.0 : (edge > 0.0 ? 0.5 : 0.0);
#ifdef HAS_OUTPUT_VARIABLES
  outEdge = edge;
  outDebug = vec4(v, v, v, 0.0);
#else
  gl_FragData[0] = vec4(edge, 0.0, 0.0, 0.0);
  gl_FragData[1] = vec4(v, v, v, 0.0);
#endif
}
