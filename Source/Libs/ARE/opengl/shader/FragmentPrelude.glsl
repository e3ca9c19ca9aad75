// Sampler precision: OpenGL ES needs one, desktop OpenGL takes none.
#ifdef GL_ES
precision highp int;
#ifdef GL_FRAGMENT_PRECISION_HIGH
#define SAMPLER_PRECISION highp
#else
#define SAMPLER_PRECISION mediump
#endif
#else
#define SAMPLER_PRECISION
#endif
// Fragment outputs: explicit locations where the language has them, the
// fragment data array on GLSL 1.30 and older.
#if __VERSION__ >= 330 || defined(GL_ES)
#define FRAGMENT_OUTPUT(index, type, name) layout(location = index) out type name;
#define HAS_OUTPUT_VARIABLES 1
#elif __VERSION__ > 130
#define FRAGMENT_OUTPUT(index, type, name) out type name;
#define HAS_OUTPUT_VARIABLES 1
#else
#define FRAGMENT_OUTPUT(index, type, name)
#endif
