uniform mat4 modelViewProjection;

in vec3 position;

out float camDistance;

void main() {
  gl_Position = modelViewProjection * vec4(position, 1.0);
  camDistance = gl_Position.w;
}
