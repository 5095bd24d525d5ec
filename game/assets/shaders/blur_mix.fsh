#version 330
// Blur mix: the drawn level (g_textureA, the base texture on stage 0) blended
// towards the next level on g_textureB by g_interpolationValue (0 gives A).
uniform MixParams { float g_interpolationValue; } p;
uniform sampler2D g_textureA;
uniform sampler2D g_textureB;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  vec4 a = texture(g_textureA, v_uv);
  vec4 b = texture(g_textureB, v_uv);
  out_colour = mix(a, b, clamp(p.g_interpolationValue, 0.0, 1.0)) * v_colour;
}
