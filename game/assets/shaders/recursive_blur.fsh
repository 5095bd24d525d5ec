#version 330
// Recursive blur: the pixel and a ring of eight taps g_RecursiveBlurRadius texels
// out (texel size kv_pSurfaceTexelSize; the sign turns the ring), averaged. The
// input is pre-multiplied colour and so is the output. With a positive
// g_RecursiveBlurGamma the colour is averaged raised to that power, so that bright
// parts keep more of their weight; 0 or less averages it as it is.
uniform RecursiveBlurParams {
  float g_RecursiveBlurRadius;
  float g_RecursiveBlurGamma;
  vec2 kv_pSurfaceTexelSize;
} p;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  float g = p.g_RecursiveBlurGamma > 0.0 ? p.g_RecursiveBlurGamma : 1.0;
  vec2 r = p.kv_pSurfaceTexelSize * p.g_RecursiveBlurRadius;
  vec4 c = texture(kv_BaseTexture, v_uv);
  vec4 sum = vec4(pow(c.rgb, vec3(g)), c.a);
  for (int i = 0; i < 8; ++i) {
    float a = float(i) * 0.7853982 + 0.3926991;
    c = texture(kv_BaseTexture, v_uv + r * vec2(cos(a), sin(a)));
    sum += vec4(pow(c.rgb, vec3(g)), c.a);
  }
  sum /= 9.0;
  out_colour = vec4(pow(sum.rgb, vec3(1.0 / g)), sum.a) * v_colour;
}
