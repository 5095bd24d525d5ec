// Spatialisation: distance models, cones, Doppler and panning over the device's
// speakers.
#include "DU_Vodire/ZRAL/src/ZROpenAL/ZROpenAL.h"

#include <algorithm>
#include <cmath>

namespace {
inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
}  // namespace

void Mixer_Normalize(float v[3]) {
  float len = std::sqrt(Dot(v, v));
  // A zero vector stays zero instead of becoming NaN, so a source at the listener's position or
  // without a direction gives dot products of 0.
  if (len > 0) {
    v[0] /= len, v[1] /= len, v[2] /= len;
  }
}

// Maps a direction to 0..511 without trigonometry, by the share of |im| in |re| + |im|. (1,0)
// gives 0, (1,1) gives 64, (0,1) gives 128, (-1,0) gives 256 and (0,-1) gives 384. The zero vector
// gives 0.
uint32_t Mixer_PanIndex(float re, float im) {
  int pos = 0;
  float sum = std::fabs(re) + std::fabs(im);
  if (sum > 0) pos = int(128.0f * std::fabs(im) / sum + 0.5f);
  if (re < 0) pos = 256 - pos;
  if (im < 0) pos = 512 - pos;
  // A tiny negative im rounds to 0 and is mirrored to 512, which must wrap to 0 to stay inside the
  // panning table.
  return uint32_t(((pos % 512) + 512) % 512);
}

// The clamped models limit d to ref..max and then fall through to the plain formula; unusable
// parameters give 1. Inverse example: ref 1, rolloff 1, d 4 gives 1 / (1 + 3) = 0.25.
float Mixer_Attenuation(uint32_t model, float d, float ref, float max, float rolloff) {
  auto clampD = [&] { return std::min(std::max(d, ref), max); };
  switch (model) {
    case AL_INVERSE_DISTANCE_CLAMPED:
      if (ref > max) return 1;
      d = clampD();
      [[fallthrough]];
    case AL_INVERSE_DISTANCE: {
      float den = ref + rolloff * (d - ref);
      return (ref > 0 && den > 0) ? ref / den : 1;
    }
    case AL_LINEAR_DISTANCE_CLAMPED:
      if (ref > max) return 1;
      d = clampD();
      [[fallthrough]];
    case AL_LINEAR_DISTANCE:
      // With ref 1, max 11, rolloff 1 and d 6 this is 1 - 5/10 = 0.5. A rolloff above 1 can make
      // it negative; the minGain floor in Mixer_CalcSourceGains catches that.
      return max != ref ? 1 - rolloff * (std::min(d, max) - ref) / (max - ref) : 1;
    case AL_EXPONENT_DISTANCE_CLAMPED:
      if (ref > max) return 1;
      d = clampD();
      [[fallthrough]];
    case AL_EXPONENT_DISTANCE:
      return (d > 0 && ref > 0) ? float(std::pow(double(d / ref), double(-rolloff))) : 1;
    case AL_INVERSE_DISTANCE_SCALED: {
      if (!(ref < max && ref > 0)) return 1;
      d = clampD();
      float den = ref + rolloff * (d - ref);
      if (!(den > 0)) return 1;
      // The power term is 1 at ref and 0 at max, so the inverse curve is drawn down to silence at
      // max instead of levelling off.
      return float(std::pow(double((max - d) / (max - ref)), double(d / max))) * ref / den;
    }
    case AL_EXPONENT_DISTANCE_SCALED: {
      if (!(ref < max && ref > 0)) return 1;
      d = clampD();
      return float(std::pow(double((max - d) / (max - ref)), double(d / max)) *
                   std::pow(double(d / ref), double(-rolloff)));
    }
    default:
      return 1;
  }
}

// Works in listener space, where x is right, y is up and -z is ahead. Relative sources are already
// given there, and for them the listener's velocity stays zero.
void Mixer_CalcSourceGains(const ALsource* s, const ALCcontext* ctx, const ALCdevice_struct* d, float gain,
                           float gains[9], float* doppler, bool spatialise) {
  float P[3] = {}, Vs[3] = {}, VL[3] = {0, 0, 0}, D[3] = {};
  if (s->relative) {
    std::copy(s->position, s->position + 3, P);
    std::copy(s->velocity, s->velocity + 3, Vs);
    std::copy(s->direction, s->direction + 3, D);
  } else {
    float N[3] = {ctx->listenerAt[0], ctx->listenerAt[1], ctx->listenerAt[2]};
    float V[3] = {ctx->listenerUp[0], ctx->listenerUp[1], ctx->listenerUp[2]};
    float U[3];
    Mixer_Normalize(N);
    Mixer_Normalize(V);
    // Ahead cross up gives right: (0,0,-1) and (0,1,0) give (1,0,0).
    Cross(N, V, U);
    Mixer_Normalize(U);
    float p[3] = {s->position[0] - ctx->listenerPosition[0], s->position[1] - ctx->listenerPosition[1],
                  s->position[2] - ctx->listenerPosition[2]};
    auto turn = [&](const float* in, float* out) {
      out[0] = Dot(U, in);
      out[1] = Dot(V, in);
      out[2] = -Dot(N, in);
    };
    turn(p, P);
    turn(s->velocity, Vs);
    turn(ctx->listenerVelocity, VL);
    turn(s->direction, D);
  }
  // Points from the source to the listener, so a positive dot product with a velocity means motion
  // in that direction: an approaching source.
  float S[3] = {-P[0], -P[1], -P[2]};
  Mixer_Normalize(S);
  Mixer_Normalize(D);
  float distance = std::sqrt(Dot(P, P));
  float attenuation =
      Mixer_Attenuation(s->distanceModel, distance, s->referenceDistance, s->maxDistance, s->rolloffFactor);

  float cone = 1;
  if (spatialise) {
    // Rounding can push the dot product just past 1, where acos returns NaN.
    float c = std::clamp(Dot(S, D), -1.0f, 1.0f);
    float angle = std::acos(c) * 180.0f / 3.1415927f;
    // Between the angles the gain is interpolated: inner 60, outer 120, outer gain 0.5 and angle
    // 90 give 1 - 0.5 * 30/60 = 0.75.
    if (angle > s->coneOuterAngle) cone = s->coneOuterGain;
    else if (angle >= s->coneInnerAngle && s->coneOuterAngle > s->coneInnerAngle)
      cone = 1 + (s->coneOuterGain - 1) * (angle - s->coneInnerAngle) / (s->coneOuterAngle - s->coneInnerAngle);
  }
  // The floor applies before the listener's gain, so a listener gain of 0 still silences the
  // source.
  float g = std::max(s->minGain, attenuation * gain * cone) * ctx->listenerGain;

  for (int i = 0; i < 9; ++i) gains[i] = 0;
  int channels = d->channelCount;
  if (s->direct || !spatialise) {
    *doppler = 1;
    for (int i = 0; i < channels && i < 9; ++i) gains[i] = g;
    return;
  }

  float DF = s->dopplerFactor * ctx->dopplerFactor;
  if (DF == 0) {
    *doppler = 1;
  } else {
    float c = ctx->speedOfSound * ctx->dopplerVelocity;
    float vMax = c / DF;
    float vs = Dot(S, Vs), vl = Dot(S, VL);
    // Keeps both speeds inside the limit so the divisor below can't reach zero: at vMax - 1 it is
    // still DF. With c 343, DF 1 and a source approaching at 34.3, the ratio is 343 / 308.7, about
    // 1.11.
    auto clampV = [vMax](float v) { return v >= vMax ? vMax - 1 : v <= -vMax ? 1 - vMax : v; };
    vs = clampV(vs);
    vl = clampV(vl);
    *doppler = (c - DF * vl) / (c - DF * vs);
  }

  // Inside the reference distance x and z shrink below unit length, which moves gain from the
  // panned part to the even ambient part. With reference 2 and a source 1 to the right, dirGain is
  // 0.5, and over 4 channels ambient is 0.25.
  float r = std::max(s->referenceDistance, distance);
  float x = P[0], z = P[2];
  if (r > 0) x /= r, z /= r;
  uint32_t pan = Mixer_PanIndex(-z, x);
  float dirGain = std::sqrt(x * x + z * z);
  float ambient = (1 - dirGain) / std::sqrt(float(std::max(channels, 1)));
  for (int i = 0; i < channels && i < 9; ++i) {
    uint32_t t = d->channelOrder[i];
    // Speaker index 3 takes the full gain and is left out of the panning.
    gains[i] = t == 3 ? g : (dirGain * d->panning[pan][t] + ambient) * g;
  }
}
