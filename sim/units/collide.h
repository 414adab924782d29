// What is where: every 3D object's collision type selects a point test, a sweep and a height
// lookup; objects are found through the sector grid, and terrain gets a quadtree over its faces.
// The query outputs (HitNormal, GroundNormal, CollisionNormal) are single mission-wide values:
// a caller reads them right after its own call.
#pragma once

#include <cstdint>

#include "sim/util/kernel/math3d.h"

namespace krv {

struct NearLane;
struct PolyObject;
struct PolyFace;
struct PolyVertex;

enum : int32_t {
    CT_BOX = 0,
    CT_COLUMN = 1,
    CT_SHELL = 2,  // inverted mesh
    CT_SPHERE = 3,
    CT_NONE = 4,
    CT_TERRAIN = 5,
    CT_THING = 6,  // sphere only; skipped by vehicle sweeps
    CT_MESH = 7,   // swept only
};

// A terrain quadtree node: a leaf holds faces, an inner node four children.
struct QuadFaceRect;
struct QuadShortcut;
struct QuadNode {
    float min_x, max_x, min_y, max_y, min_z, max_z;
    int32_t face_count;
    QuadNode* children[4];
    // A leaf's faces' extents as they were built (face_count entries after the faces), and
    // the vertices they were made from: they stand for the faces while those do not move.
    const QuadFaceRect* rects;
    const PolyVertex* rect_vertices;
    // The root's grid of where height lookups go down to (null in the other nodes).
    QuadShortcut* shortcut;
    PolyFace* faces[1];  // face_count entries
};
constexpr int32_t kQuadLeafFaces = 25;

struct CollisionState {
    float hit_normal[3] = {};
    float ground_normal[3] = {};
    float collision_normal[3] = {};
    float box_entry = 0;  // the negative entry distance of the last box sweep that began inside
    int32_t quadtrees_disabled = 0;
    bool quad_memory_reported = false;  // the shortage is logged once per run
    bool quad_shortcuts = true;         // height lookups start from a quadtree's shortcut grid
    bool sweep_node_boxes = true;       // sweeps pass over quadtree nodes off the segment's box
};
extern CollisionState Collision;
void ResetCollisionState();

int32_t HasHeightHandler(const PolyObject* o);
float GroundHeightAt(float x, float y, float z);
// Asks for the terrain that the ground lookups and sweeps since the last call read (quadtree
// nodes and leaves, faces and their corners), ahead of the step that reads it again. Changes
// nothing that is read.
void PrefetchTerrainRuns();
// Asks for the terrain that the last move of the unit in a slot read, ahead of its move (a slot
// out of range: nothing). Its notes then start again.
void PrefetchUnitTerrain(int32_t slot);
float GetCellGroundHeight(float x, float y, float z);
int32_t PointCollision(float x, float y, float z, PolyObject** out);
int32_t SweepWorld(LineSegment* s, PolyObject** out, int32_t ignored_gamepiece);
int32_t SweepWorldForVehicle(LineSegment* s, PolyObject** out);
// Where in x and z (min x, max x, min z, max z) the centre of a sphere no larger than
// kNearRadius must lie for a sweep's sphere test over s (of that length) to let it through;
// lane (where asked) tells the lane of the segment that the region bounds.
void SweptRegion(const LineSegment* s, float length, float* region, NearLane* lane = nullptr);
int32_t SweepObject(PolyObject* o, LineSegment* s, float sphere_distance);
int32_t SweepFace(const PolyFace* f, const PolyVertex* v, LineSegment* s);
int32_t PointInFace(const PolyFace* f, const PolyVertex* v, float x, float y, float z);
int32_t FacePlaneHeight(const PolyFace* f, const PolyVertex* v, float x, float y, float z, float* h);
void BuildTerrainQuadtree(PolyObject* o);
// The x and z bounds (min x, max x, min z, max z) outside which a box's or terrain's height
// lookup surely finds nothing, where they are known without making anything; false otherwise.
bool GroundLookBounds(const PolyObject* o, float* bounds);

}  // namespace krv
