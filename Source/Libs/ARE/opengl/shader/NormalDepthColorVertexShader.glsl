uniform mat4 modelViewProjection;
uniform mat3 normalMatrix;
uniform uint modelID;

in vec3 position;
in vec3 normal;
in vec2 textureCoordinate;

out vec3 Normal;
out float camDistance;
out vec2 out_textureCoordinate;
flat out uint out_modelID;

void main() {
  gl_Position = modelViewProjection * vec4(position, 1.0);
  Normal = normalize(normalMatrix * normal);
  // For a perspective projection, clip w is the depth along the viewing axis.
  camDistance = gl_Position.w;
  out_textureCoordinate = vec2(textureCoordinate.s, 1.0 - textureCoordinate.t);
  out_modelID = modelID;
}
