#version 330
// Recursive blur: a ring of taps g_RecursiveBlurRadius texels out (texel size
// kv_pSurfaceTexelSize), averaged in a gamma-g_RecursiveBlurGamma space so that
// bright parts keep their weight; applied again and again it spreads further.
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
  float g = max(p.g_RecursiveBlurGamma, 0.01);
  vec2 r = p.kv_pSurfaceTexelSize * p.g_RecursiveBlurRadius;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 8; ++i) {
    float a = float(i) * 0.7853982;
    vec4 c = texture(kv_BaseTexture, v_uv + r * vec2(cos(a), sin(a)));
    sum += vec4(pow(c.rgb, vec3(g)), c.a);
  }
  sum /= 8.0;
  out_colour = vec4(pow(sum.rgb, vec3(1.0 / g)), sum.a) * v_colour;
}
