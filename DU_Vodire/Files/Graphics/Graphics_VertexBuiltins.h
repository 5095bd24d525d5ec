// The vertex-buffer built-ins (vertex_create_buffer ... vertex_submit_ext), and the
// shader built-ins that take texture pages.
#pragma once

void VertexBuffer_RegisterFunctions();
// texture_set_stage, texture_get_texel_width and texture_get_texel_height.
void Shader_RegisterTextureFunctions();
