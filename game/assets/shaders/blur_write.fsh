#version 330
// Writes a blurred level back over the sharp target: its colour with a coverage
// of g_interpolationValue in alpha (1 replaces the target with the level).
uniform WriteParams { float g_interpolationValue; } p;
uniform sampler2D g_textureA;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  vec4 c = texture(g_textureA, v_uv) * v_colour;
  out_colour = vec4(c.rgb, c.a * clamp(p.g_interpolationValue, 0.0, 1.0));
}
