// Paths, the path table and path following.
#include "DU_Vodire/Files/Path/Path.h"

#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Path/Path_Data.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const PathPoint kDefaultPoint{0.0f, 0.0f, 1.0f};

// The table owns the CPath objects. A null slot marks a deleted path or one absent from the chunk,
// and slots are never closed up, so an index keeps its meaning until the table is reloaded or
// freed.
std::vector<CPath*> g_paths;
// Runs parallel to g_paths: any change to the size of one must be made to the other, as names are
// looked up by the same index.
std::vector<std::string> g_names;

std::string NewName(size_t index) { return "__newpath" + std::to_string(index); }

}  // namespace

// ---------------------------------------------------------------- CPath

int32_t CPath::AddPoint(float x, float y, float speed) {
  m_points.push_back({x, y, speed});
  Compute();
  return static_cast<int32_t>(m_points.size()) - 1;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  // An index equal to the number of points is accepted here and appends; ChangePoint and
  // DeletePoint need an existing point and refuse it.
  if (index < 0 || index > GetNumber()) return;
  m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
  Compute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= GetNumber()) return;
  m_points[static_cast<size_t>(index)] = {x, y, speed};
  Compute();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= GetNumber()) return;
  m_points.erase(m_points.begin() + index);
  Compute();
}

void CPath::Clear() {
  m_points.clear();
  m_points.shrink_to_fit();
  m_computed.clear();
  m_computed.shrink_to_fit();
  // Set by hand because Compute is not run here. Kind, closed flag and precision survive a clear.
  m_length = 0;
}

void CPath::Append(const CPath* other) {
  if (other == nullptr || other->m_points.empty()) return;
  const std::vector<PathPoint> copy = other->m_points;  // `other` may be this path
  m_points.insert(m_points.end(), copy.begin(), copy.end());
  Compute();
}

// Copies the settings and control points, then rebuilds the computed points instead of copying
// them. The name lives in the table and is not touched.
void CPath::Assign(const CPath& source) {
  if (&source == this) return;
  m_kind = source.m_kind;
  m_closed = source.m_closed;
  m_precision = source.m_precision;
  m_points = source.m_points;
  Compute();
}

void CPath::SetKind(int32_t kind) {
  m_kind = (kind == 0 || kind == 1) ? kind : 0;
  Compute();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed;
  Compute();
}

void CPath::SetPrecision(int32_t precision) {
  // Precision is the recursion depth of Subdivide, so each extra level can double the points. At
  // 8, one curve piece adds at most 255 points.
  m_precision = precision < 0 ? 0 : (precision > 8 ? 8 : precision);
  Compute();
}

void CPath::Reverse() {
  const int32_t n = GetNumber();
  if (n >= 2) {
    // Swaps inwards from both ends. With 5 points, k runs 0 to 2 and the middle point is swapped
    // with itself, which changes nothing.
    for (int32_t k = 0; k <= (n - 1) / 2; ++k) std::swap(m_points[static_cast<size_t>(k)], m_points[static_cast<size_t>(n - 1 - k)]);
  }
  Compute();
}

// Scales or rotates the control points about the centre of their bounding box, not about their
// average or the first point. Only one of the two happens: with rotate set, sx and sy are ignored.
void CPath::ScaleAboutCentre(float sx, float sy, float degrees, bool rotate) {
  float minX = 1e8f, maxX = -1e8f, minY = 1e8f, maxY = -1e8f;
  for (const PathPoint& p : m_points) {
    minX = std::fmin(minX, p.x);
    maxX = std::fmax(maxX, p.x);
    minY = std::fmin(minY, p.y);
    maxY = std::fmax(maxY, p.y);
  }
  const float cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  const double r = degrees * kPi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  for (PathPoint& p : m_points) {
    float x = p.x - cx, y = p.y - cy;
    if (rotate) {
      // With y growing downwards, positive degrees turn counter-clockwise on screen: at 90, a
      // point 10 to the right of the centre ends up 10 above it. Path_AdvanceInstance turns its
      // offsets in the same sense.
      const float nx = static_cast<float>(c * x + s * y);
      const float ny = static_cast<float>(c * y - s * x);
      x = nx;
      y = ny;
    } else {
      x *= sx;
      y *= sy;
    }
    p.x = x + cx;
    p.y = y + cy;
  }
  Compute();
}

void CPath::Mirror() { ScaleAboutCentre(-1.0f, 1.0f, 0, false); }
void CPath::Flip() { ScaleAboutCentre(1.0f, -1.0f, 0, false); }
void CPath::Rotate(float degrees) { ScaleAboutCentre(1, 1, degrees, true); }
void CPath::Scale(float xFactor, float yFactor) { ScaleAboutCentre(xFactor, yFactor, 0, false); }

void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : m_points) {
    p.x += dx;
    p.y += dy;
  }
  Compute();
}

// Sets all fields before a single Compute, where the separate setters would recompute after each
// one.
void CPath::Load(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points) {
  m_kind = kind;
  m_closed = closed;
  m_precision = precision;
  m_points = std::move(points);
  Compute();
}

const PathPoint& CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= GetNumber()) return kDefaultPoint;
  return m_points[static_cast<size_t>(index)];
}

// Splits the quadratic curve from s to e with control point k at its midpoint and recurses into
// both halves. Points are added left half, midpoint, right half, so they come out in travel order.
// The ends s and e are not added; the caller has to supply what it needs of them.
void CPath::Subdivide(int32_t depth, const PathComputedPoint& s, const PathComputedPoint& k,
                      const PathComputedPoint& e) {
  if (depth <= 0) return;
  // The curve's point at its middle parameter. For x values 0, 10, 20 it is (0 + 20 + 20) / 4 =
  // 10. Speed is blended in the same way.
  const PathComputedPoint m{(s.x + 2 * k.x + e.x) / 4, (s.y + 2 * k.y + e.y) / 4, (s.speed + 2 * k.speed + e.speed) / 4, 0};
  const float dsx = s.x - k.x, dsy = s.y - k.y;
  // A half is split further only while its end is more than 4 units from the control point (16 is
  // the square of that), so short pieces stop before the depth runs out.
  if (dsx * dsx + dsy * dsy > 16.0f)
    Subdivide(depth - 1, s, PathComputedPoint{(s.x + k.x) / 2, (s.y + k.y) / 2, (s.speed + k.speed) / 2, 0}, m);
  m_computed.push_back(m);
  const float dex = k.x - e.x, dey = k.y - e.y;
  if (dex * dex + dey * dey > 16.0f)
    Subdivide(depth - 1, m, PathComputedPoint{(k.x + e.x) / 2, (k.y + e.y) / 2, (k.speed + e.speed) / 2, 0}, e);
}

// Rebuilds m_computed, the running distances and m_length from the control points. GetPosition
// reads only these results, so any edit of points, kind, closed flag or precision must end here.
void CPath::Compute() {
  m_computed.clear();
  const int32_t n = GetNumber();
  auto at = [&](int32_t i) {
    const PathPoint& p = m_points[static_cast<size_t>(i)];
    return PathComputedPoint{p.x, p.y, p.speed, 0};
  };
  // Any kind other than 1 is followed in straight lines through the control points; a closed path
  // repeats its first point so that the way back counts towards the length.
  if (m_kind != 1) {
    for (int32_t i = 0; i < n; ++i) m_computed.push_back(at(i));
    if (m_closed && n > 0) m_computed.push_back(at(0));
  } else if (n > 0) {
    if (!m_closed) m_computed.push_back(at(0));
    // Each piece runs between the midpoints of two neighbouring sides, with their shared point as
    // control, so pieces join smoothly. Three open points give one piece (last = 0), fewer give
    // none; a closed path gives one per point, wrapping through the modulo.
    const int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
      const PathComputedPoint a = at(i % n), b = at((i + 1) % n), c = at((i + 2) % n);
      const PathComputedPoint s{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2, 0};
      const PathComputedPoint e{(b.x + c.x) / 2, (b.y + c.y) / 2, (b.speed + c.speed) / 2, 0};
      Subdivide(m_precision, s, b, e);
    }
    if (m_closed) {
      // Closes the loop on the first computed point, not on control point 0, which a smooth closed
      // path need not pass through. The control point serves only when no curve points were
      // produced.
      if (!m_computed.empty()) m_computed.push_back(m_computed.front());
      else m_computed.push_back(at(0));
    } else {
      // Smooth open pieces begin and end at midpoints, so the true first and last control points
      // are added separately to make the path reach them.
      m_computed.push_back(at(n - 1));
    }
  }
  m_length = 0;
  for (size_t i = 0; i < m_computed.size(); ++i) {
    if (i == 0) {
      m_computed[i].distance = 0;
      continue;
    }
    const float dx = m_computed[i].x - m_computed[i - 1].x, dy = m_computed[i].y - m_computed[i - 1].y;
    m_computed[i].distance = m_computed[i - 1].distance + std::sqrt(dx * dx + dy * dy);
  }
  if (m_computed.size() >= 2) m_length = m_computed.back().distance;
}

// Maps t, a fraction of the length from 0 to 1, to a place and speed by linear interpolation
// between computed points. Values outside the range are clamped; a path with no points gives the
// default position with speed 100.
PathPosition CPath::GetPosition(float t) const {
  PathPosition r;
  const size_t n = m_computed.size();
  if (n == 0) return r;
  if (!(t > 0.0f)) t = 0.0f;  // NaN reads as 0
  if (t > 1.0f) t = 1.0f;
  auto from = [&](const PathComputedPoint& p) { return PathPosition{p.x, p.y, p.speed}; };
  // After this line there are at least two points, which keeps the unsigned n - 2 below from
  // wrapping around.
  if (n == 1 || m_length == 0 || t == 0.0f) return from(m_computed.front());
  if (t == 1.0f) return from(m_computed.back());
  // With distances 0, 100, 300 and t = 0.5, d is 150; the search stops at i = 1 and f is 50 / 200
  // = 0.25.
  const float d = m_length * t;
  size_t i = 0;
  while (i < n - 2 && m_computed[i + 1].distance <= d) ++i;
  const PathComputedPoint& a = m_computed[i];
  const PathComputedPoint& b = m_computed[i + 1];
  // The search steps over zero-length segments except the last one, where equal distances would
  // divide by zero.
  if (b.distance == a.distance) return from(a);
  const float f = (d - a.distance) / (b.distance - a.distance);
  return PathPosition{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

void CPath::BuildDrawVertices(float x, float y, bool absolute, std::vector<float>* out) const {
  out->clear();
  float ox = x, oy = y;
  // Absolute drawing adds x and y to the path's own coordinates; otherwise the path is moved so
  // that its start lies at x, y.
  if (!absolute) {
    const PathPosition p0 = GetPosition(0);
    ox -= p0.x;
    oy -= p0.y;
  }
  // About one vertex for every 4 units: a length of 100 gives 25, or 26 when closed. A length of 2
  // or less rounds to 0 and leaves `out` empty.
  const long n = std::lrint(static_cast<double>(m_length) * 0.25);  // ties to even
  if (n <= 0) return;
  const long v = m_closed ? n + 1 : n;
  out->reserve(static_cast<size_t>(v) * 2);
  for (long i = 0; i < v; ++i) {
    const PathPosition p = GetPosition(static_cast<float>(i) / static_cast<float>(v));
    out->push_back(p.x + ox);
    out->push_back(p.y + oy);
  }
}

// ---------------------------------------------------------------- the table

void Path_Init() {
  g_paths.clear();
  g_names.clear();
}

void Path_FreeAll() {
  // Pointers obtained from Path_Find are dead after this.
  for (CPath* p : g_paths) delete p;
  g_paths.clear();
  g_paths.shrink_to_fit();
  g_names.clear();
  g_names.shrink_to_fit();
}

bool Path_Load(const GameDataChunk& chunk, std::string* error) {
  std::vector<PathRecord> records;
  // Reading comes before freeing, so a failed read leaves the present table as it was.
  if (!PathData_ReadChunk(chunk, &records, error)) return false;
  Path_FreeAll();
  g_paths.assign(records.size(), nullptr);
  g_names.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    const PathRecord& r = records[i];
    // An absent record keeps its null slot and empty name, so table indices match record
    // positions.
    if (!r.present) continue;
    std::vector<PathPoint> points;
    points.reserve(r.points.size());
    for (const PathPointRecord& p : r.points) points.push_back({p.x, p.y, p.speed});
    auto* path = new CPath();
    path->Load(r.kind, r.closed, r.precision, std::move(points));
    g_paths[i] = path;
    g_names[i] = r.name;
  }
  return true;
}

int32_t Path_Add() {
  const size_t index = g_paths.size();
  // Grows both vectors by half, or to 11 slots from an empty table, so adding many paths does not
  // reallocate every time. New paths go at the end; deleted slots are not reused.
  if (index + 1 > g_paths.capacity()) {
    size_t cap = g_paths.capacity() + g_paths.capacity() / 2;
    if (cap < index + 1) cap = index + 1 + 10;
    g_paths.reserve(cap);
    g_names.reserve(cap);
  }
  g_paths.push_back(new CPath());
  g_names.push_back(NewName(index));
  return static_cast<int32_t>(index);
}

int32_t Path_Duplicate(int32_t index) {
  const CPath* source = Path_Find(index);
  if (source == nullptr) return -1;
  auto* copy = new CPath();
  copy->Assign(*source);
  const size_t at = g_paths.size();
  g_paths.push_back(copy);
  // The copy is named after its own slot, not after the source.
  g_names.push_back(NewName(at));
  return static_cast<int32_t>(at);
}

bool Path_Assign(int32_t destination, int32_t source) {
  const CPath* from = Path_Find(source);
  if (from == nullptr || destination < 0 || static_cast<size_t>(destination) >= g_paths.size()) return false;
  if (destination == source) {
    ZRError("ERROR: Can not assign a path to itself!");
    return false;
  }
  CPath*& to = g_paths[static_cast<size_t>(destination)];
  // An empty destination slot is revived with a new path and a generated name; an existing
  // destination keeps its object and name, so pointers to it stay valid.
  if (to == nullptr) {
    to = new CPath();
    g_names[static_cast<size_t>(destination)] = NewName(static_cast<size_t>(destination));
  }
  to->Assign(*from);
  return true;
}

bool Path_Delete(int32_t index) {
  if (Path_Find(index) == nullptr) return false;
  delete g_paths[static_cast<size_t>(index)];
  // The slot is emptied, not erased, so later paths keep their indices. Path_GetCount still counts
  // it; Path_CountExisting does not.
  g_paths[static_cast<size_t>(index)] = nullptr;
  g_names[static_cast<size_t>(index)].clear();
  return true;
}

CPath* Path_Find(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_paths.size()) return nullptr;
  return g_paths[static_cast<size_t>(index)];
}

bool Path_Exists(int32_t index) { return Path_Find(index) != nullptr; }
int32_t Path_GetCount() { return static_cast<int32_t>(g_paths.size()); }

const char* Path_GetName(int32_t index) {
  if (Path_Find(index) == nullptr) return "<undefined>";
  // The pointer belongs to the table's string: copy the text if it must outlast a deletion, a
  // reload or growth of the table.
  return g_names[static_cast<size_t>(index)].c_str();
}

int32_t Path_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_paths.size(); ++i)
    if (g_paths[i] != nullptr && g_names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

void Path_GetAssetIds(std::vector<int32_t>* out) {
  // Appends to `out` without clearing it.
  for (size_t i = 0; i < g_paths.size(); ++i)
    if (g_paths[i] != nullptr) out->push_back(static_cast<int32_t>(i));
}

int32_t Path_CountExisting() {
  int32_t n = 0;
  for (const CPath* p : g_paths) n += p != nullptr ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------- following

void Path_StartInstance(CInstance* inst, int32_t pathIndex, float speed, float scale, float orientation, bool relative,
                        int32_t endAction) {
  InstancePathState* s = inst->PathState(true);
  // Written before any check, so a negative index ends the current path while the rest of the
  // state stays as it was.
  s->pathIndex = pathIndex;
  if (pathIndex < 0) return;
  const CPath* path = Path_Find(pathIndex);
  // Path_AdvanceInstance divides by the length, so a path without length is not started.
  if (path == nullptr || !(path->GetLength() > 0.0f)) {
    s->pathIndex = -1;
    return;
  }
  s->pathSpeed = speed;
  // A negative speed runs the path backwards, starting from its end.
  const float start = speed >= 0.0f ? 0.0f : 1.0f;
  s->pathPosition = start;
  s->pathPositionPrevious = start;
  s->pathScale = scale;
  if (scale < 0.0f) {
    s->pathIndex = -1;
    return;
  }
  s->pathOrientation = orientation;
  s->pathEndAction = endAction;
  if (relative) {
    s->pathOriginX = inst->m_x;
    s->pathOriginY = inst->m_y;
  } else {
    const PathPosition at = path->GetPosition(start);
    inst->SetPosition(at.x, at.y);
    // The origin is the path's point at 0 even when starting at 1, because Path_AdvanceInstance
    // measures offsets from that point.
    const PathPosition p0 = path->GetPosition(0);
    s->pathOriginX = p0.x;
    s->pathOriginY = p0.y;
  }
}

bool Path_AdvanceInstance(CInstance* inst) {
  InstancePathState* s = inst->m_pathState;
  if (s == nullptr) return false;
  // An ended path has index -1, which finds nothing, so later steps stop here.
  const CPath* path = Path_Find(s->pathIndex);
  if (path == nullptr || !(path->GetLength() > 0.0f)) return false;
  const double r = s->pathOrientation * kPi / 180.0;
  const float scale = s->pathScale;
  // A follower at scale 0 has no extent in the room: it stays on its start point
  // and does not move along the path (the advance would divide by the scale).
  if (scale == 0.0f) {
    if (inst->m_hspeed != 0.0f) inst->SetHSpeed(0.0f);
    if (inst->m_vspeed != 0.0f) inst->SetVSpeed(0.0f);
    inst->SetPosition(s->pathOriginX, s->pathOriginY);
    return false;
  }
  const float sp = path->GetSpeedAt(s->pathPosition);
  // Point speed is a percentage and the result a fraction of the length. With point speed 100,
  // path speed 4, scale 1 and length 200, the step is 0.02. At scale 2 it is 0.01, which covers
  // the same 4 units in the room.
  inst->SetPathPosition(s->pathPosition + (sp / (scale * 100.0f)) * s->pathSpeed / path->GetLength());
  float p = s->pathPosition;
  // A reference, so reversing writes straight to the state; p is a copy and has to be stored back
  // after the switch.
  float& v = s->pathSpeed;
  bool ended = false;
  if (p >= 1.0f || p <= 0.0f) {
    ended = v != 0.0f;
    // Standing exactly on an end counts as leaving only if the speed points outwards, so a
    // follower just started at 0 with forward speed is not wrapped or stopped.
    const bool atStartBack = p < 0.0f || (p == 0.0f && v < 0.0f);
    const bool atEndForward = p > 1.0f || (p == 1.0f && v > 0.0f);
    switch (s->pathEndAction) {
      // Ends the path exactly on the reached end. The local path pointer still places the instance
      // there in this step.
      case 0:
        if (atStartBack) {
          p = 0.0f;
          s->pathIndex = -1;
        } else if (atEndForward) {
          p = 1.0f;
          s->pathIndex = -1;
        }
        break;
      // Wraps to the other end and keeps the overshoot: 1.03 becomes 0.03.
      case 1:
        if (atStartBack) p += 1.0f;
        else if (atEndForward) p -= 1.0f;
        break;
      // Wraps like action 1, but also shifts the origin by the rotated and scaled offset from
      // start to end, so the path carries on from where the instance is instead of jumping back.
      case 2: {
        const PathPosition e = path->GetPosition(1), b = path->GetPosition(0);
        const double dx = e.x - b.x, dy = e.y - b.y;
        const float ox = static_cast<float>((std::cos(r) * dx + std::sin(r) * dy) * scale);
        const float oy = static_cast<float>((std::cos(r) * dy - std::sin(r) * dx) * scale);
        if (atStartBack) {
          s->pathOriginX -= ox;
          s->pathOriginY -= oy;
          p += 1.0f;
        } else if (atEndForward) {
          s->pathOriginX += ox;
          s->pathOriginY += oy;
          p -= 1.0f;
        }
        break;
      }
      // Reflects the overshoot and turns round: 1.03 becomes 0.97 with a negative speed.
      case 3:
        if (atStartBack) {
          p = -p;
          v = std::fabs(v);
        } else if (atEndForward) {
          p = 2.0f - p;
          v = -std::fabs(v);
        }
        break;
      default:
        p = 1.0f;
        s->pathIndex = -1;
        break;
    }
    s->pathPosition = p;
  }
  // The offset from the path's start is rotated, scaled and added to the origin, so orientation
  // and scale act about the start point.
  const PathPosition at = path->GetPosition(p), p0 = path->GetPosition(0);
  const double px = at.x - p0.x, py = at.y - p0.y;
  const float x = s->pathOriginX + static_cast<float>(scale * (std::cos(r) * px + std::sin(r) * py));
  const float y = s->pathOriginY + static_cast<float>(scale * (std::cos(r) * py - std::sin(r) * px));
  // The movement is taken from the old position, so it must be worked out before SetPosition
  // below.
  const float h = x - inst->m_x, vv = y - inst->m_y;
  if (h != inst->m_hspeed) inst->SetHSpeed(h);
  if (vv != inst->m_vspeed) inst->SetVSpeed(vv);
  if (inst->m_speed != 0.0f) {
    // The direction is saved and written back around the reset, so the instance ends with no speed
    // but keeps the direction it had before SetSpeed.
    const float dir = inst->m_direction;
    inst->SetSpeed(0.0f);
    inst->m_direction = dir;
  }
  inst->SetPosition(x, y);
  return ended;
}
