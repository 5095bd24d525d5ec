#version 330
// One direction of a separable Gaussian blur: the nine-tap kernel (weights
// 0.2270270, 0.1945946, 0.1216216, 0.0540541, 0.0162162 at 0 to 4 texels along
// g_blurDirection, g_sampledTexelSize apart) read in five fetches: each pair of
// outer taps is one filtered fetch between them, placed by the pair's weights,
// so the hardware's filter does the weighting of the two.
uniform BlurParams { vec2 g_sampledTexelSize; vec2 g_blurDirection; } p;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  const float w[3] = float[](0.2270270, 0.3162162, 0.0702703);
  const float at[3] = float[](0.0, 1.3846154, 3.2307692);
  vec2 step = p.g_blurDirection * p.g_sampledTexelSize;
  vec4 sum = texture(kv_BaseTexture, v_uv) * w[0];
  for (int i = 1; i < 3; ++i) {
    sum += texture(kv_BaseTexture, v_uv + step * at[i]) * w[i];
    sum += texture(kv_BaseTexture, v_uv - step * at[i]) * w[i];
  }
  out_colour = sum * v_colour;
}
