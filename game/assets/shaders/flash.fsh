#version 330
// Draws a sprite as a flat colour of its own alpha (hit flashes, silhouettes).
uniform FlashParams { vec4 u_flashColour; } p;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  vec4 c = texture(kv_BaseTexture, v_uv) * v_colour;
  out_colour = vec4(mix(c.rgb, p.u_flashColour.rgb, p.u_flashColour.a), c.a);
}
