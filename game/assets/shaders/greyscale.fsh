#version 330
// Draws in grey by luminance, u_amount of the way.
uniform GreyParams { float u_amount; } p;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  vec4 c = texture(kv_BaseTexture, v_uv) * v_colour;
  float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  out_colour = vec4(mix(c.rgb, vec3(l), clamp(p.u_amount, 0.0, 1.0)), c.a);
}
