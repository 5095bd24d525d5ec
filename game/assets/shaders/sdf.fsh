#version 330
// Distance-field glyphs: the sheet's alpha is the distance to the glyph's edge
// (0.5 on the edge, more inside). The edge is smoothed over about one screen
// pixel, so a caption drawn many times its size stays sharp.
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  float d = texture(kv_BaseTexture, v_uv).a;
  float w = max(fwidth(d) * 0.5, 0.001);
  float a = smoothstep(0.5 - w, 0.5 + w, d);
  out_colour = vec4(v_colour.rgb, v_colour.a * a);
}
