#version 330
// Writes a blurred target back: g_textureA as it is.
uniform sampler2D g_textureA;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() { out_colour = texture(g_textureA, v_uv) * v_colour; }
