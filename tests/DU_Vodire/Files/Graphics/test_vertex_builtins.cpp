// The vertex-buffer built-ins as scripts call them: the release-mode writers
// (kvl_release_mode swaps them in and out), vertex buffers made and updated from
// engine buffers and from other vertex buffers, with their refusals.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/test_values.h"

namespace {

using test_common::Call;
using test_common::Num;
using rtest::RGBA;

// Packs the reference type into the high 32 bits and the index into the low 32. The cast through
// uint32_t keeps a negative index from sign-extending over the type: index -1 fills just the low
// half.
RValue Ref(uint32_t type, int32_t index) {
  RValue v;
  v.v64 = static_cast<int64_t>((uint64_t{type} << 32) | static_cast<uint32_t>(index));
  v.flags = 0;
  v.kind = VALUE_REF;
  return v;
}

// Twelve bytes with the colour at byte 8, the same layout as the format built in SetUp. The tests
// copy these structs raw and count offsets by them, such as 4 * 12 for the fifth vertex.
struct Vertex {
  float x, y;
  uint32_t colour;
};

// Each test gets a fresh position-and-colour format, and script errors arrive as C++ exceptions
// that ErrorOf can read.
class VertexBuiltins : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    rtest::ResetRenderStates();
    // The initialiser of a function-local static runs once per process, so later tests reuse the
    // functions already registered.
    static const bool registered = [] {
      VertexBuffer_RegisterFunctions();
      return true;
    }();
    (void)registered;
    saved_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    VertexFormat_Begin();
    VertexFormat_Add("vertex_format_add_position", 2, 1);
    VertexFormat_Add("vertex_format_add_colour", 5, 2);
    format_ = static_cast<uint32_t>(VertexFormat_End());
  }
  void TearDown() override {
    // Which writers are installed is global state. ReleaseModeVerticesDraw ends with the release
    // ones still in place, so without this the next test would start unchecked.
    VertexBuffer_SelectBuiltins(true);
    // The batch goes out while the vertex buffers and formats still exist; freeing comes after.
    GR_D3D_FlushBatch();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    for (int32_t b : engine_) Buffer_Free(b);
    g_pErrorShowOrThrow = saved_;
    RendererTest::TearDown();
  }
  // Gives the message of the script error raised by f, or an empty string if none was raised, so
  // comparing with an expected message also fails when the call wrongly succeeds.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
    return "";
  }
  // Looks the name up afresh on each call, because VertexBuffer_SelectBuiltins changes the
  // function behind a name. Comparing two results shows whether a swap took place.
  static TBuiltinFunction Current(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    return Function_Get(index)->function;
  }
  // Two triangles covering (x0, y0)-(x1, y1).
  static std::vector<Vertex> QuadVertices(float x0, float y0, float x1, float y1, uint32_t colour) {
    // Indices 1 and 3 are the same corner, as are 2 and 5; 0 is (x0, y0), 4 is (x1, y1) and 5 is
    // (x0, y1). Later tests pick vertices by these numbers.
    return {{x0, y0, colour}, {x1, y0, colour}, {x0, y1, colour},
            {x1, y0, colour}, {x1, y1, colour}, {x0, y1, colour}};
  }
  // An engine buffer of the kind holding the vertices.
  int32_t EngineBuffer(const std::vector<Vertex>& v, int32_t kind = 1) {
    const int32_t size = static_cast<int32_t>(v.size() * sizeof(Vertex));
    const int32_t b = Buffer_Create(size, kind, 1);
    engine_.push_back(b);
    IBuffer* buffer = Buffer_Get(b);
    std::memcpy(buffer->m_pData, v.data(), static_cast<size_t>(size));
    // The memcpy goes past the buffer's own writing functions, so the used size is set by hand: 6
    // vertices make 72 bytes.
    buffer->m_UsedSize = size;
    return b;
  }
  // Drops the type half of a reference. It reads the integer bits, so it suits references and not
  // values made by Num, whose bits are a double.
  static int32_t VertexBufferOf(RValue v) { return static_cast<int32_t>(v.v64 & 0xFFFFFFFF); }
  void Submit(int32_t b) { Call("vertex_submit", {Ref(kRefTypeVertexBuffer, b), Num(4), Num(-1)}); }

  uint32_t format_ = 0;
  std::vector<int32_t> engine_;
  TErrorShowOrThrow saved_ = nullptr;
};

TEST_F(VertexBuiltins, ReleaseModeWritersAppendWithoutChecks) {
  // Taken before the switch, so it serves both to show that the writer changed and, at the end,
  // that the same one came back.
  const TBuiltinFunction checked = Current("vertex_position");
  VertexBuffer_SelectBuiltins(false);
  EXPECT_NE(Current("vertex_position"), checked);
  EXPECT_EQ(Current("vertex_colour"), Current("vertex_color"));

  RValue b = Call("vertex_create_buffer_ext", {Num(16)});  // 256 bytes: the writers must grow it
  const int32_t index = VertexBufferOf(b);
  Call("vertex_begin", {Num(index), Num(format_)});
  // Cleared after vertex_begin, so the later check sees just what the writers print.
  Console().clear();
  for (const Vertex& v : QuadVertices(4, 4, 60, 40, 0xFF00FF00)) {
    Call("vertex_colour", {Num(index), Num(0x00FF00), Num(1)});  // out of order: no warning in release mode
    Call("vertex_position", {Num(index), Num(v.x), Num(v.y)});
  }
  // 30 calls of 16 bytes add 480 to the quad's 72, 552 in all, which cannot fit in the first 256.
  for (int i = 0; i < 30; ++i) Call("vertex_float4", {Num(index), Num(1), Num(2), Num(3), Num(4)});
  EXPECT_EQ(Console(), "");
  const VertexBuffer* r = VertexBuffer_Get(index);
  EXPECT_EQ(r->writePosition, 6 * 12 + 30 * 16u);
  // The count follows element writes, not bytes: the format has two elements, so the 12 quad calls
  // give 6 vertices and the 30 vertex_float4 calls give 15, although 480 bytes would be 40
  // vertices of 12.
  EXPECT_EQ(r->vertexCount, 6 + 15);
  EXPECT_GE(r->capacity, r->writePosition);
  // Colour first, then position: the bytes follow the calls, not the format.
  uint32_t word;
  std::memcpy(&word, r->data, 4);
  EXPECT_EQ(word, 0xFF00FF00u);

  // Buffers that cannot be written take nothing and raise nothing.
  Call("vertex_position", {Num(999), Num(1), Num(2)});
  const RValue fresh = Call("vertex_create_buffer", {});
  // This buffer exists but never had vertex_begin, so there is no format to write with and the
  // position stays at 0.
  Call("vertex_position", {Num(VertexBufferOf(fresh)), Num(1), Num(2)});
  EXPECT_EQ(VertexBuffer_Get(VertexBufferOf(fresh))->writePosition, 0u);
  Call("vertex_end", {Num(index)});
  Call("vertex_submit", {Num(999), Num(4), Num(-1)});  // no buffer: nothing drawn, no error
  // The fourth argument is the offset. Its check still raises in release mode, unlike those of the
  // writers.
  EXPECT_EQ(ErrorOf([&] { Call("vertex_submit_ext", {Num(index), Num(4), Num(-1), Num(-1), Num(3)}); }),
            "vertex_submit_ext: offset cannot be a negative number!");

  VertexBuffer_SelectBuiltins(true);
  EXPECT_EQ(Current("vertex_position"), checked);
  EXPECT_EQ(ErrorOf([&] { Call("vertex_position", {Num(999), Num(1), Num(2)}); }),
            "VERTEX BUILDER: Illegal vertex buffer specified.");
}

TEST_F(VertexBuiltins, ReleaseModeVerticesDraw) {
  VertexBuffer_SelectBuiltins(false);
  const int32_t index = VertexBufferOf(Call("vertex_create_buffer", {}));
  Call("vertex_begin", {Num(index), Num(format_)});
  // The colour 0 given here is not used; the loop takes x and y from the vertices and sends red
  // through vertex_argb.
  for (const Vertex& v : QuadVertices(8, 8, 24, 20, 0)) {
    Call("vertex_position", {Num(index), Num(v.x), Num(v.y)});
    // A double holds every 32-bit whole number exactly, so the packed colour survives the trip
    // through a script number.
    Call("vertex_argb", {Num(index), Num(static_cast<double>(RGBA(255, 0, 0)))});
  }
  Call("vertex_end", {Num(index)});
  Call("vertex_freeze", {Num(index)});
  EXPECT_TRUE(VertexBuffer_Get(index)->frozen);
  Submit(index);
  const auto p = Pixels();
  // (10, 10) lies inside the quad from (8, 8) to (24, 20) and (30, 30) outside it.
  EXPECT_EQ(At(p, 10, 10), RGBA(255, 0, 0));
  EXPECT_EQ(At(p, 30, 30), RGBA(0, 0, 0));
}

TEST_F(VertexBuiltins, BuffersMadeFromEngineBuffers) {
  const std::vector<Vertex> quad = QuadVertices(0, 0, 16, 16, RGBA(0, 0, 255));
  const int32_t engine = EngineBuffer(quad);
  // Both arguments are typed references here and plain numbers in the later calls; the built-in
  // takes either.
  RValue v = Call("vertex_create_buffer_from_buffer", {Ref(REFTYPE_BUFFER, engine), Ref(kRefTypeVertexFormat, format_)});
  const int32_t whole = VertexBufferOf(v);
  const VertexBuffer* r = VertexBuffer_Get(whole);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->vertexCount, 6);
  EXPECT_EQ(r->contentsFormat, static_cast<int32_t>(format_));
  EXPECT_EQ(r->capacity, 72u) << "exactly the used size";
  Submit(whole);
  EXPECT_EQ(At(Pixels(), 4, 4), RGBA(0, 0, 255));

  // Three vertices from the fifth: the last two and, in a wrap buffer, the first one.
  const int32_t wrapped = EngineBuffer(quad, 2);
  // The offset is in bytes and the count in vertices: 36 bytes from byte 48 run to 84, 12 past the
  // end of the 72, and those last 12 come from the start.
  const int32_t part = VertexBufferOf(Call("vertex_create_buffer_from_buffer_ext",
                                           {Num(wrapped), Num(format_), Num(4 * 12), Num(3)}));
  r = VertexBuffer_Get(part);
  EXPECT_EQ(r->vertexCount, 3);
  Vertex got[3];
  std::memcpy(got, r->data, sizeof got);
  EXPECT_EQ(got[0].x, quad[4].x);
  EXPECT_EQ(got[2].x, quad[0].x) << "wrapped round to the start";

  struct Case {
    std::vector<RValue> args;
    const char* error;
  };
  // Each row has a single wrong argument, so the message can be tied to one check.
  for (Case& c : std::vector<Case>{
           {{Num(engine)}, "vertex_create_buffer_from_buffer: Illegal argument count"},
           {{Num(77), Num(format_)}, "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
           {{Num(engine), Num(12345)}, "vertex_create_buffer_from_buffer: specified vertex format doesn't exist"}})
    EXPECT_EQ(ErrorOf([&] { Call("vertex_create_buffer_from_buffer", c.args); }), c.error);
  EXPECT_EQ(ErrorOf([&] { Call("vertex_create_buffer_from_buffer_ext", {Num(engine), Num(format_), Num(0)}); }),
            "vertex_create_buffer_from_buffer_ext: Illegal argument count");
}

TEST_F(VertexBuiltins, UpdatesFromBuffersAndVertexBuffers) {
  const std::vector<Vertex> quad = QuadVertices(0, 0, 16, 16, RGBA(0, 255, 0));
  const int32_t engine = EngineBuffer(quad);
  const int32_t target = VertexBufferOf(Call("vertex_create_buffer_from_buffer", {Num(engine), Num(format_)}));
  const std::vector<Vertex> moved = QuadVertices(20, 20, 30, 30, RGBA(255, 255, 0));
  const int32_t source = EngineBuffer(moved);

  // The colour of vertex 1 only, from byte 8 of the source: lands on an element.
  Call("vertex_update_buffer_from_buffer", {Num(target), Num(12 + 8), Num(source), Num(8), Num(4)});
  Vertex got[6];
  std::memcpy(got, VertexBuffer_Get(target)->data, sizeof got);
  // Byte 20 of the target is 12 for vertex 0 plus 8 to reach the colour of vertex 1.
  EXPECT_EQ(got[1].colour, RGBA(255, 255, 0));
  EXPECT_EQ(got[1].x, 16) << "the position stays";
  // Past the end: the buffer grows to exactly what is written and counts the vertices.
  Call("vertex_update_buffer_from_buffer", {Num(target), Num(72), Num(source)});
  // Writing may start exactly at the end: 72 bytes there plus the whole 72-byte source give 144,
  // or 12 vertices.
  EXPECT_EQ(VertexBuffer_Get(target)->vertexCount, 12);
  EXPECT_EQ(VertexBuffer_Get(target)->capacity, 144u);

  struct Case {
    std::vector<RValue> args;
    const char* error;
  };
  const char* kName = "vertex_update_buffer_from_buffer";
  // Elements start at bytes 0 and 8 of each 12-byte vertex. Offset 2 falls inside a position, and
  // 6 bytes from offset 0 stop inside one, so both are refused.
  for (Case& c : std::vector<Case>{
           {{Num(target), Num(0)}, "Illegal argument count"},
           {{Num(99), Num(0), Num(source)}, "Vertex Buffer index is out of range"},
           {{Num(target), Num(-4), Num(source)}, "destination offset must be a positive number"},
           {{Num(target), Num(0), Num(99)}, "specified buffer doesn't exists"},
           {{Num(target), Num(0), Num(source), Num(-1)}, "source offset must be a positive number"},
           {{Num(target), Num(2), Num(source)}, "destination offset must be aligned to a vertex element"},
           {{Num(target), Num(0), Num(source), Num(0), Num(6)}, "destination size must be aligned to a vertex element"}}) {
    EXPECT_EQ(ErrorOf([&] { Call(kName, c.args); }), std::string(kName) + ": " + c.error);
  }

  // Vertex to vertex: two vertices of a second buffer over vertices 2 and 3.
  const int32_t other = VertexBufferOf(Call("vertex_create_buffer_from_buffer", {Num(source), Num(format_)}));
  // Offsets and count are in vertices here, not bytes: source vertices 4 and 5 replace target
  // vertices 2 and 3.
  Call("vertex_update_buffer_from_vertex", {Num(target), Num(2), Num(other), Num(4), Num(2)});
  std::memcpy(got, VertexBuffer_Get(target)->data, sizeof got);
  EXPECT_EQ(got[2].x, moved[4].x);
  EXPECT_EQ(got[3].y, moved[5].y);
  const char* kVertex = "vertex_update_buffer_from_vertex";
  EXPECT_EQ(ErrorOf([&] { Call(kVertex, {Num(target), Num(0), Num(target)}); }),
            std::string(kVertex) + ": source and destination cannot be the same vertex buffer");
  EXPECT_EQ(ErrorOf([&] { Call(kVertex, {Num(target), Num(0), Num(55)}); }),
            std::string(kVertex) + ": source vertex buffer index is out of range");
  // Frozen last, because from here on the buffer is refused both as a source and as a destination.
  VertexBuffer_Freeze(VertexBuffer_Get(other));
  EXPECT_EQ(ErrorOf([&] { Call(kVertex, {Num(target), Num(0), Num(other)}); }),
            std::string(kVertex) + ": source vertex buffer cannot be frozen");
  EXPECT_EQ(ErrorOf([&] { Call(kName, {Num(other), Num(0), Num(source)}); }),
            std::string(kName) + ": cannot update a frozen vertex buffer");
}

TEST_F(VertexBuiltins, GameEndDropsTheFormatsAndDeviceBuffers) {
  const int32_t index = VertexBufferOf(Call("vertex_create_buffer", {}));
  Call("vertex_begin", {Num(index), Num(format_)});
  // vertex_end is left out on purpose of the check: the game ends while the buffer is still being
  // built, and the buffer itself stays in the table with its building format cleared.
  VertexBuffer_GameEnd();
  VertexFormat_FreeAll();
  EXPECT_EQ(VertexBuffer_Get(index)->buildingFormat, -1) << "nothing is being built with a format that is gone";
  EXPECT_EQ(ErrorOf([&] { Call("vertex_position", {Num(index), Num(1), Num(2)}); }),
            "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

}  // namespace
