#version 330
// Fades a sprite towards u_fogColour by u_fogAmount (distant hub scenery).
uniform FogParams { vec4 u_fogColour; float u_fogAmount; } p;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  vec4 c = texture(kv_BaseTexture, v_uv) * v_colour;
  out_colour = vec4(mix(c.rgb, p.u_fogColour.rgb, clamp(p.u_fogAmount, 0.0, 1.0)), c.a);
}
