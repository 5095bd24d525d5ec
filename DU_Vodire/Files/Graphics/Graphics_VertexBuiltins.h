// The vertex-buffer built-ins (vertex_create_buffer ... vertex_submit_ext), and the
// shader built-ins that take texture pages.
#pragma once

void VertexBuffer_RegisterFunctions();
// Points the vertex writers, vertex_submit, vertex_submit_ext and vertex_freeze at
// their checked forms (validating) or at their release-mode forms, which skip the
// checks (kvl_release_mode). A release-mode writer never writes outside the data.
void VertexBuffer_SelectBuiltins(bool validating);
// texture_set_stage, texture_get_texel_width and texture_get_texel_height.
void Shader_RegisterTextureFunctions();
