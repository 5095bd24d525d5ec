// The vertex-buffer built-ins (vertex_create_buffer ... vertex_submit_ext).
#pragma once

void VertexBuffer_RegisterFunctions();
