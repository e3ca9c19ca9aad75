// The edge classification that drops edges behind the occluders.
#define OCCLUSION
#include "EdgeFragmentShader.glsl"
