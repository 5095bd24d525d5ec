#version 330
// Retro look: colours cut to u_levels steps per channel.
uniform PosterizeParams { float u_levels; } p;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  vec4 c = texture(kv_BaseTexture, v_uv) * v_colour;
  float n = max(p.u_levels, 2.0);
  out_colour = vec4(floor(c.rgb * n + 0.5) / n, c.a);
}
