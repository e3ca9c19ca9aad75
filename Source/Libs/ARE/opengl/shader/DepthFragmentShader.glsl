#if __VERSION__ >= 330 || defined(GL_ES)
layout(location = 0) out float outDepth;
#else
out float outDepth;
#endif

in float camDistance;

void main() {
  outDepth = camDistance;
}
