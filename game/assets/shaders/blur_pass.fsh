#version 330
// One direction of a separable Gaussian blur: nine taps along g_blurDirection,
// g_sampledTexelSize apart (the size of one texel of the target sampled).
uniform BlurParams { vec2 g_sampledTexelSize; vec2 g_blurDirection; } p;
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() {
  const float w[5] = float[](0.2270270, 0.1945946, 0.1216216, 0.0540541, 0.0162162);
  vec2 step = p.g_blurDirection * p.g_sampledTexelSize;
  vec4 sum = texture(kv_BaseTexture, v_uv) * w[0];
  for (int i = 1; i < 5; ++i) {
    sum += texture(kv_BaseTexture, v_uv + step * float(i)) * w[i];
    sum += texture(kv_BaseTexture, v_uv - step * float(i)) * w[i];
  }
  out_colour = sum * v_colour;
}
