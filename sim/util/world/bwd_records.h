// The layout of every world-file record the sim reads, named once: the reader, the writer and
// the tag table (whose shortest lengths are the *_MIN values) all use these names. Offsets count
// from the start of the record head, so every payload starts at 8. "key" is a 16-bit object
// key, "number" a 16-bit resource number (-1: the name that follows is looked up), names are
// zero-terminated texts within their width. *_MIN is the shortest record the sim accepts (the
// end of the last field it needs); *_SIZE the length the writer gives a record of fixed size.
#pragma once

#include <cstddef>

namespace krv {

// File head and record head.
enum : size_t {
    BWD_HEAD_TAG = 0,      // u32 "BWD" with a zero fourth byte
    BWD_HEAD_LENGTH = 4,   // u32 total length of the file
    BWD_HEAD_LARGEST = 8,  // u32 largest (padded) record in the file
    BWD_HEAD_SIZE = 12,
    REC_TAG = 0,     // u32
    REC_LENGTH = 4,  // u32, the 8-byte head included
    REC_PAYLOAD = 8,
    REC_MIN = 8,  // a record of no fields
};

// REV: 4 characters of version text.
enum : size_t { REV_TEXT = 8, REV_MIN = 12 };

// DTBL: the table of counts, s16 each except the i32 animation frame bytes.
enum : size_t {
    DTBL_GAMEPIECES = 8,
    DTBL_UNUSED_10 = 10,
    DTBL_SEGMENTS = 12,
    DTBL_OBJECTS = 14,
    DTBL_UNUSED_16 = 16,
    DTBL_UNUSED_18 = 18,
    DTBL_CALLBACKS = 20,
    DTBL_ANIM_TRACKS = 22,
    DTBL_ANIM_BYTES = 24,
    DTBL_SIZE = 28,
    DTBL_MIN = DTBL_SIZE,
};
constexpr int kDtblSummedCounts = 7;  // the s16 counts at 8..20, added for every file

// A resource by number or name (LTBL, MUSI, ASND, BMPJ, PITF, VPTF, INCL; CPTF, HUDF and MGDF
// name their chunk the same way).
enum : size_t { NAMED_NUMBER = 8, NAMED_NAME = 10, NAMED_NAME_WIDTH = 12, NAMED_MIN = 10, NAMED_SIZE = 22 };

// A record of one key (SCRG, THNG, EYEO, LITO).
enum : size_t { KEYREC_KEY = 8, KEYREC_MIN = 10, KEYREC_SIZE = 12 };

// PLNT.
enum : size_t {
    PLNT_GRAVITY = 8,          // i32 g, 16.16
    PLNT_DAYS_PER_YEAR = 16,   // i32
    PLNT_DAY_LENGTH = 20,      // i32 seconds
    PLNT_TEMPERATURE = 36,     // i32
    PLNT_MOTION_DIVISOR = 40,  // i32, used when above 0
    PLNT_MAP_VALUE_A = 44,     // i32, the two used when either is non-zero
    PLNT_MAP_VALUE_B = 48,     // i32
    PLNT_MOTION_LIMIT = 52,    // i32 16.16, used when above 0
    PLNT_EJECTION = 56,        // i32
    PLNT_SHADING_MODE = 60,    // i32
    PLNT_EFFECT_FLAG = 64,     // i32
    PLNT_NO_SKY_DOME = 68,     // i32
    PLNT_NO_GROUND = 72,       // i32
    PLNT_MIN = 76,
    PLNT_SIZE = 80,  // 76: i32 not used
};

enum : size_t { CLIM_HEARING_RANGE = 12, CLIM_MIN = 14 };                // s16, 0 unlimited
enum : size_t { HTXT_TEXT = 8, HTXT_MIN = 8 };                           // the hidden text
enum : size_t { VIEW_NEAR = 8, VIEW_FAR = 12, VIEW_MIN = 16 };           // i32 each
enum : size_t { AFFL_GROUP = 8, AFFL_MIN = 12 };                         // i32 0..7, negative none
enum : size_t { INIT_DAY_PHASE = 16, INIT_DAY_NUMBER = 20, INIT_MIN = 22 };  // i32, s16
enum : size_t { PALG_NUMBERS = 8, PALG_MIN = 48 };                       // 20 s16 palette numbers
constexpr int kPalgSlots = 20;

// LITE.
enum : size_t {
    LITE_VECTOR = 16,  // 3 x i32
    LITE_AMBIENT = 28,  // s16
    LITE_KIND = 30,     // s16
    LITE_DEPTH_FADE = 32,  // i32; 36: i32 not used
    LITE_GROUND_COLOUR = 40,  // i32
    LITE_MIN = 44,
};

// GNDM, SKYM, HRZM: a colour, a second value (HRZM), then words of the map.
enum : size_t { MAP_COLOUR = 8, MAP_SECOND = 12, MAP_WORDS = 16, MAP_MIN = 12, HRZM_MIN = 16 };

// VWSP: entries of 32 bytes, at most 8.
enum : size_t {
    VWSP_ENTRIES = 8,
    VWSP_ENTRY_SIZE = 32,
    VWSPE_NUMBER = 0,  // i32 0..8
    VWSPE_X = 4,
    VWSPE_Y = 8,
    VWSPE_WIDTH = 12,
    VWSPE_HEIGHT = 16,  // 12 bytes unused follow
    VWSP_MIN = 8,
};
constexpr int kVwspMaxEntries = 8;

enum : size_t { VWST_EYE = 8, VWST_ANGLES = 20, VWST_ZOOM = 32, VWST_MIN = 36 };  // 3 i32, 3 i32 16.16, i32

enum : size_t { STBL_NAMES = 8, STBL_NAME_WIDTH = 12, STBL_MIN = 8 };  // names not necessarily terminated

// MTBL: the star, then that star's objective table (head and 151-byte objective records).
enum : size_t {
    MTBL_STAR = 8,            // i32 0..15
    MTBL_TIME_LIMIT = 12,     // i32, -1 none
    MTBL_SUCCESS_VOICE = 18,  // the set's voice names, 11 characters each
    MTBL_FAILURE_VOICE = 29,
    MTBL_OBJECTIVES = 38,
    MTBL_OBJECTIVE_SIZE = 151,
    MTBL_MIN = 12,
};

enum : size_t { BMID_ANIM = 8, BMID_MIN = 10 };
enum : size_t { BSEC_INSTANCE = 8, BSEC_TICKS = 10, BSEC_MIN = 12 };
enum : size_t { BMEN_INSTANCE = 8, BMEN_MODE = 10, BMEN_MIN = 12 };
enum : size_t { FPRJ_FIRST = 8, FPRJ_SECOND = 10, FPRJ_ID = 12, FPRJ_MIN = 14 };  // s16 each, -1 special
enum : size_t { PLGO_OFFSET = 8, PLGO_MIN = 20 };      // 3 x i32 16.16
enum : size_t { BLKX_TRANSFORM = 8, BLKX_MIN = 44 };   // 9 x i32
enum : size_t { BLK_BOX = 8 };  // 6 x i32: x, y, z, size x, y, z; a short record reads 0 past its end
enum : size_t { ANIM_DATA = 8, ANIM_MIN = 10 };        // the animation-file record
enum : size_t { WTHR_DATA = 8, WTHR_MIN = 8 };         // the weather record

// OBJ.
enum : size_t {
    OBJ_KEY = 8,
    OBJ_PARENT = 10,     // key, -2 none, -1 the world
    OBJ_COLLISION = 12,  // s16 0..7
    OBJ_SCALE = 14,      // 3 x i32, 0 means 1; the rotation and position follow: 9 words
    OBJ_ROTATION = 26,   // 3 x i32 16.16 degrees
    OBJ_POSITION = 38,   // 3 x i32
    OBJ_MESH_FLAGS = 50,  // s16
    OBJ_KIND = 52,        // i32, low 16 bits used
    OBJ_MESH = 56,        // s16 "POLY" number
    OBJ_NAME = 58,        // 12 characters, also the loose mesh file name
    OBJ_NAME_WIDTH = 12,
    OBJ_MIN = 58,
    OBJ_SIZE = 70,
};

enum : size_t { GP_BODY_KEY = 8, GP_CLASS = 10, GP_MIN = 12, GP_SIZE = 12 };  // s16 class 0..8
enum : size_t { POFO_KEY = 8, POFO_INDEX = 10, POFO_MIN = 12 };
enum : size_t { OBJL_KEY = 8, OBJL_VALUE = 10, OBJL_MIN = 12 };  // s16, -1 ignored
enum : size_t { BTHG_KEY = 8, BTHG_KIND = 10, BTHG_MIN = 12 };
enum : size_t { XPLO_KEY = 8, XPLO_ANIM = 10, XPLO_KIND = 12, XPLO_MIN = 14 };

// GT.
enum : size_t {
    GT_KEY = 8,
    GT_REPLACEMENT = 10,  // key, -1 none
    GT_HIT_VALUE = 24,    // s16
    GT_KINDS = 26,        // u16 objective kinds
    GT_FLAGS = 28,        // u16
    GT_NAME = 32,
    GT_SECOND_NAME = 54,
    GT_NAME_WIDTH = 22,
    GT_MIN = 32,
    GT_SIZE = 76,
};

// NAVP.
enum : size_t {
    NAVP_POSITION = 8,  // 3 x i32
    NAVP_HEADING = 20,  // i32 16.16
    NAVP_ACTIVE = 24,   // s16
    NAVP_STATUS = 26,   // u16
    NAVP_OWNER = 28,    // s16
    NAVP_STAR = 30,     // s16
    NAVP_RADIUS = 32,   // u16 metres
    NAVP_KINDS = 34,    // u16 objective kinds
    NAVP_NAME = 36,     // 21 characters
    NAVP_NAME_WIDTH = 21,
    NAVP_MIN = 36,
    NAVP_SIZE = 58,
};

enum : size_t { NAVO_KEY = 10, NAVO_RADIUS = 12, NAVO_KINDS = 14, NAVO_MIN = 16 };
enum : size_t { TSK_KIND = 8, TSK_PERIOD = 10, TSK_TEXT = 14, TSK_MIN = 14 };  // s16, i32, "key;params"
enum : size_t { POSROT_KEY = 8, POSROT_XYZ = 10, POSROT_MIN = 22 };            // 3 x i32
enum : size_t { GRP_NAMES = 8, GRP_NAME_WIDTH = 17, GRP_MIN = 8 + 16 * 17 };   // 16 formation names

// GPS: one unit of a star, 98 bytes written, padded to 100 in the stream.
enum : size_t {
    GPS_CONFIG_NUMBER = 8,   // s16 "MEK" number, -2 the loose dedu-lab file
    GPS_CHASSIS_NUMBER = 10,  // s16 "BWD" number
    GPS_STAR = 12,           // u8 0..15, larger means 0
    GPS_LEADER = 13,         // u8 1 leads its star
    GPS_CONTROL = 14,        // u8 0 the player's own unit
    GPS_SKILLS = 16,         // 8 x u16
    GPS_KINDS = 32,          // u16 objective kinds
    GPS_UNIT_WORD = 34,      // u16
    GPS_CHASSIS = 36,        // 8 characters and a NUL
    GPS_CONFIG = 45,         // 8 characters and a NUL
    GPS_FILE_NAME_WIDTH = 8,
    GPS_UNIT_NAME = 54,  // 22 characters
    GPS_PILOT = 76,      // 22 characters
    GPS_PERSON_NAME_WIDTH = 22,
    GPS_MIN = 98,
    GPS_SIZE = 98,
};

// STAR: entries of 24 bytes, at most 16.
enum : size_t {
    STAR_ENTRIES = 8,
    STAR_ENTRY_SIZE = 24,
    STARE_GROUP = 0,  // i32 0..7
    STARE_SIDE = 4,   // i32 0 friend, 1 enemy, 2 neutral
    STARE_FORMATION = 8,
    STARE_FORMATION_WIDTH = 16,
    STAR_MIN = 8,
};

// PTBL: a path name, then points of 28 bytes (6 words stored as floats, a point word), at most 64.
enum : size_t {
    PTBL_NAME = 8,
    PTBL_NAME_WIDTH = 64,
    PTBL_POINTS = 72,
    PTBL_POINT_SIZE = 28,
    PTBLP_VALUES = 0,  // 6 x i32: x, y, z and three more
    PTBLP_WORD = 24,
    PTBL_MIN = 72,
};

// FTBL: a formation name, then slots of 12 bytes, at most 8.
enum : size_t {
    FTBL_NAME = 8,
    FTBL_NAME_WIDTH = 16,
    FTBL_SLOTS = 24,
    FTBL_SLOT_SIZE = 12,
    FTBLS_X = 0,
    FTBLS_Z = 4,
    FTBLS_HEADING = 8,  // i32 16.16
    FTBL_MIN = 24,
};

// ANM2: a cockpit 2D animation: its flags, ticks per frame, frame count (only 1 is taken) and
// SHP number (above 0).
enum : size_t { ANM2_FLAGS = 8, ANM2_TICKS = 10, ANM2_COUNT = 12, ANM2_SHAPE = 14, ANM2_MIN = 16 };
enum : size_t { MLIT_POSITION = 8, MLIT_VALUE = 20, MLIT_KIND = 28, MLIT_MIN = 32 };
enum : size_t { CAMO_GROUP = 8, CAMO_CAMOUFLAGE = 12, CAMO_MIN = 16 };  // i32 each, clamped to 0..7

}  // namespace krv
