#version 330
// A one-texel outline of u_outlineColour around a sprite's opaque pixels.
uniform OutlineParams { vec4 u_outlineColour; vec2 u_texelSize; } p;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  vec4 c = texture(kv_BaseTexture, v_uv) * v_colour;
  float a = texture(kv_BaseTexture, v_uv + vec2(p.u_texelSize.x, 0.0)).a;
  a = max(a, texture(kv_BaseTexture, v_uv - vec2(p.u_texelSize.x, 0.0)).a);
  a = max(a, texture(kv_BaseTexture, v_uv + vec2(0.0, p.u_texelSize.y)).a);
  a = max(a, texture(kv_BaseTexture, v_uv - vec2(0.0, p.u_texelSize.y)).a);
  out_colour = c.a > 0.0 ? c : vec4(p.u_outlineColour.rgb, p.u_outlineColour.a * a);
}
