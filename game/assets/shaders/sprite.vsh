#version 330
// The vertex stage every game shader shares: position through the
// world-view-projection matrix, colour and texture coordinate passed on.
in vec3 in_Position;      // POSITION
in vec4 in_Colour;        // COLOR
in vec2 in_TextureCoord;  // TEXCOORD
uniform Matrices { mat4 kv_Matrices[5]; } m;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
