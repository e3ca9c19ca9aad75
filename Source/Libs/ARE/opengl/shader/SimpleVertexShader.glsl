uniform mat4 modelViewProjection;
uniform mat4 modelView;

in vec3 position;
in vec3 normal;
in vec2 textureCoordinate;

out vec3 eye;
out vec3 out_normal;
out vec2 out_textureCoordinate;

void main() {
  gl_Position = modelViewProjection * vec4(position, 1.0);
  // From the surface point towards the camera, in eye space.
  eye = -(modelView * vec4(position, 1.0)).xyz;
  out_normal = (modelView * vec4(normal, 0.0)).xyz;
  out_textureCoordinate = vec2(textureCoordinate.s, 1.0 - textureCoordinate.t);
}
