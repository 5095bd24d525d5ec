// Drawing particle systems into the one vertex batch: each particle as a frame
// of its type's sprite, as the game data's image of its shape, or as one of the
// 14 built-in shape textures (64 x 64 white images whose alpha is the shape,
// made here at start-up). The room draw draws particle-system elements through
// Particle_DrawElement; part_system_drawit draws a system at once.
#pragma once

#include <cstdint>

struct CLayerParticleElement;
struct ParticleSystem;
struct ParticleEmitter;
struct Texture;

// "pt_shape_pixel" ... "pt_shape_snow"; null outside 0 to 13.
const char* Particle_ShapeName(int32_t shape);
// The alpha of a built-in shape image, 64 x 64 bytes, row 0 at the top.
void Particle_ShapeAlpha(int32_t shape, uint8_t out[64 * 64]);

// After the game data's embedded images are known: the images named like a shape
// replace the built-in one.
void Particle_FindShapeImages();
// Makes the 14 built-in shape textures (once the renderer exists) and frees them.
void Particle_InitTextures();
void Particle_FreeTextures();
Texture* Particle_ShapeTexture(int32_t shape);  // null before Particle_InitTextures

void ParticleSystem_Draw(int32_t i, uint32_t colour, float alpha);
void ParticleSystem_DrawParticles(ParticleSystem* system, ParticleEmitter* emitter, int32_t first, int32_t end,
                                  int32_t step, uint32_t colour, float alpha);
// part_system_drawit: the system about its own position and angle, untinted.
void ParticleSystem_DrawIt(int32_t i);
// The layer walk's particle-system element (its scale, angle, position, colour and alpha).
void Particle_DrawElement(const CLayerParticleElement* element);
