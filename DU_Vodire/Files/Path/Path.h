// Paths: a line through control points (each with a relative speed), followed
// straight or smoothed, open or closed; the path table of the game data's
// "PATH" chunk and of paths made at run time; and path following on instances
// (starting and ending a path, the per-step advance the motion phase runs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

struct CInstance;

struct PathPoint {
  float x = 0, y = 0, speed = 0;
};

struct PathComputedPoint {
  float x = 0, y = 0, speed = 0, distance = 0;
};

struct PathPosition {
  float x = 0, y = 0, speed = 100;
};

class CPath {
 public:
  // Edits; each recomputes the followed points and the length at once.
  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t index, float x, float y, float speed);
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  void Clear();
  void Append(const CPath* other);
  void Assign(const CPath& source);
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);
  void Reverse();
  void Mirror();
  void Flip();
  void Rotate(float degrees);
  void Scale(float xFactor, float yFactor);
  void Shift(float dx, float dy);
  // Loading: the fields as stored, then the points computed.
  void Load(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

  int32_t GetNumber() const { return static_cast<int32_t>(m_points.size()); }
  int32_t GetKind() const { return m_kind; }
  bool GetClosed() const { return m_closed; }
  int32_t GetPrecision() const { return m_precision; }
  float GetLength() const { return m_length; }
  const PathPoint& GetPoint(int32_t index) const;  // the shared default point outside the list
  PathPosition GetPosition(float t) const;
  float GetSpeedAt(float t) const { return GetPosition(t).speed; }
  const std::vector<PathComputedPoint>& Computed() const { return m_computed; }

  // The line strip of draw_path: vertex positions (x, y pairs) into `out`.
  void BuildDrawVertices(float x, float y, bool absolute, std::vector<float>* out) const;

 private:
  void Compute();
  void Subdivide(int32_t depth, const PathComputedPoint& s, const PathComputedPoint& k, const PathComputedPoint& e);
  void ScaleAboutCentre(float sx, float sy, float degrees, bool rotate);

  std::vector<PathPoint> m_points;
  std::vector<PathComputedPoint> m_computed;
  int32_t m_kind = 0;
  bool m_closed = true;
  int32_t m_precision = 4;
  float m_length = 0;
};

// ---------------------------------------------------------------- the table

void Path_Init();
void Path_FreeAll();
// Reads the chunk into the table (replacing it). False with *error ("Error on load ...") on bad data.
bool Path_Load(const GameDataChunk& chunk, std::string* error);
int32_t Path_Add();
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t destination, int32_t source);
bool Path_Delete(int32_t index);
CPath* Path_Find(int32_t index);
bool Path_Exists(int32_t index);
int32_t Path_GetCount();
const char* Path_GetName(int32_t index);
int32_t Path_FindByName(const char* name);
void Path_GetAssetIds(std::vector<int32_t>* out);
int32_t Path_CountExisting();

// ---------------------------------------------------------------- following

// Starts (or, with a negative index, ends) a path on an instance.
void Path_StartInstance(CInstance* instance, int32_t pathIndex, float speed, float scale, float orientation,
                        bool relative, int32_t endAction);
// One step along the path; true when an end was reached with a non-zero speed.
bool Path_AdvanceInstance(CInstance* instance);
