// The query optimiser: the work area of one query (QOPTAREA), its condition
// tree (QOPTNODE), its files (QOPTFILE) and evaluation steps (QOPTSTEP), the
// signature table of the operations, the normaliser that turns a bound
// condition into the optimiser's prefix text, the tree builder with constant
// folding, and the operation routines.
//
// Normalised text (every pass works on it, NUL-terminated):
//   0xFE c ( a1 , a2 ... )        operation c (65 to 188) of its arguments
//   0xFE 0xFD [0xFE 'C'|'B'] digits [. digits] [e [0xFC 'C'|'B'] digits] 0xFE 0xFB
//                                 number literal ('C' negative, 'B' positive)
//   0xFE 0xFA characters 0xFE 0xF9   text literal
//   0xFE 0xF8 PI, 0xF7 TODAY, 0xF6 NOW, 0xF5 USERNAME, 0xF4 an empty "()"
//   0xFE 0x3E id, 0xFE 0x3D id    a field (from 0xFF 'L' and 0xFF 'M')
//   0xFE 0x3C id [0xFE 0xF4 | ( a1 , ... )]   a program variable, an array
//                                 element or a call of the program's function
// Every id is the 4-byte little-endian id of the reference table
// (qx/reftable.h) that the bound text held, never an address.
//
// The optimiser sits below the interpreter. What it needs of it (function
// evaluation, the stack check, the user's name, errors) it asks through the
// ports (app/ports/).
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/variables.h"

extern "C" {

// ---------------------------------------------------------------------------
// Operation codes and their signatures.

// X(code, constant, name, result, min, max, kind1 .. kind6): one row per
// operation code in use. Kinds: 1 text, 2 double, 4 integer, 8 long, 0x3E any
// number, 0x3F any value (result: the kind of the second argument); 0x40
// added: the argument may be left out. The mirrored outer joins (95, 97 ...
// 107) are replaced by the tree builder and keep the unused row.
#define QOPT_OPERATION_TABLE(X)                                                  \
    X(65, NOT, "NOT", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)            \
    X(66, POS, "POS", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)            \
    X(67, NEG, "NEG", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)            \
    X(68, POWER, "^", 0x02, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)            \
    X(69, TIMES, "*", 0x02, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)            \
    X(70, DIVIDE, "/", 0x02, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)           \
    X(71, MOD, "MOD", 0x08, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)            \
    X(72, PLUS, "+", 0x02, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)             \
    X(73, MINUS, "-", 0x02, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)            \
    X(74, EQ, "=", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)               \
    X(75, NE, "<>", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)              \
    X(76, GT, ">", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)               \
    X(77, GE, ">=", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)              \
    X(78, LT, "<", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)               \
    X(79, LE, "<=", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)              \
    X(80, LIKE, "LIKE", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)          \
    X(81, CONTAINS, "CONTAINS", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)  \
    X(82, NOTLIKE, "NOTLIKE", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)    \
    X(83, NOTCONTAINS, "NOTCONTAINS", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40) \
    X(84, PLIKE, "PLIKE", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)        \
    X(85, AND, "AND", 0x08, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)            \
    X(86, OR, "OR", 0x08, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)              \
    X(87, TPLUS, "+$", 0x01, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)           \
    X(88, TEQ, "=$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)             \
    X(89, TNE, "<>$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)            \
    X(90, TGT, ">$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)             \
    X(91, TGE, ">=$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)            \
    X(92, TLT, "<$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)             \
    X(93, TLE, "<=$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)            \
    X(94, OJ_EQ, "*=", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)           \
    X(95, JO_EQ, "=*", 0x40, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(96, OJ_NE, "*<>", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)          \
    X(97, JO_NE, "<>*", 0x40, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40)          \
    X(98, OJ_GT, "*>", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)           \
    X(99, JO_GT, ">*", 0x40, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(100, OJ_GE, "*>=", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)         \
    X(101, JO_GE, ">=*", 0x40, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40)         \
    X(102, OJ_LT, "*<", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)          \
    X(103, JO_LT, "<*", 0x40, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40)          \
    X(104, OJ_LE, "*<=", 0x04, 2, 2, 0x3E, 0x3E, 0x40, 0x40, 0x40, 0x40)         \
    X(105, JO_LE, "<=*", 0x40, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40)         \
    X(106, OJ_LIKE, "*LIKE", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)     \
    X(107, JO_LIKE, "LIKE*", 0x40, 0, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40)     \
    X(108, OJ_PLIKE, "*PLIKE", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)   \
    X(109, OJ_TEQ, "*=$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)        \
    X(110, OJ_TNE, "*<>$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)       \
    X(111, OJ_TGT, "*>$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)        \
    X(112, OJ_TGE, "*>=$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)       \
    X(113, OJ_TLT, "*<$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)        \
    X(114, OJ_TLE, "*<=$", 0x04, 2, 2, 0x01, 0x01, 0x40, 0x40, 0x40, 0x40)       \
    X(123, ABS, "ABS", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(124, ATN, "ATN", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(125, CHR, "CHR$", 0x01, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)          \
    X(126, COS, "COS", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(127, EXP, "EXP", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(128, INT, "INT", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(129, LOG, "LOG", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(130, RND, "RND", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(131, SGN, "SGN", 0x04, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(132, SIN, "SIN", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(133, SQR, "SQR", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(134, TAN, "TAN", 0x02, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(135, STR, "STR$", 0x01, 1, 3, 0x3E, 0x7F, 0x7E, 0x40, 0x40, 0x40)          \
    X(136, DAYS, "DAYS", 0x3E, 1, 1, 0x3F, 0x40, 0x40, 0x40, 0x40, 0x40)         \
    X(137, DAY, "DAY", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(138, DAYNAME, "DAY$", 0x01, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)      \
    X(139, MONTHNAME, "MONTH$", 0x01, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)  \
    X(140, MONTH, "MONTH", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)       \
    X(141, YEAR, "YEAR", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)         \
    X(142, TIMETEXT, "TIME$", 0x01, 1, 2, 0x3E, 0x41, 0x40, 0x40, 0x40, 0x40)    \
    X(143, TIMEVAL, "TIMEVAL", 0x3E, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)   \
    X(144, HRS, "HRS", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(145, MINS, "MINS", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)         \
    X(146, SECS, "SECS", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)         \
    X(147, THOUSECS, "THOUSECS", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40) \
    X(148, FN_FACT, "FN FACT", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)   \
    X(149, FN_FV, "FN FV", 0x3E, 3, 5, 0x3E, 0x3E, 0x3E, 0x7E, 0x7E, 0x40)       \
    X(150, FN_NPER, "FN NPER", 0x3E, 3, 5, 0x3E, 0x3E, 0x3E, 0x7E, 0x7E, 0x40)   \
    X(151, FN_PMT, "FN PMT", 0x3E, 3, 5, 0x3E, 0x3E, 0x3E, 0x7E, 0x7E, 0x40)     \
    X(152, FN_PV, "FN PV", 0x3E, 3, 5, 0x3E, 0x3E, 0x3E, 0x7E, 0x7E, 0x40)       \
    X(153, FN_RATE, "FN RATE", 0x3E, 3, 6, 0x3E, 0x3E, 0x3E, 0x7E, 0x7E, 0x7E)   \
    X(154, FN_SLN, "FN SLN", 0x3E, 3, 3, 0x3E, 0x3E, 0x3E, 0x40, 0x40, 0x40)     \
    X(155, RIGHT, "RIGHT$", 0x01, 1, 2, 0x01, 0x7E, 0x40, 0x40, 0x40, 0x40)      \
    X(156, LEFT, "LEFT$", 0x01, 1, 2, 0x01, 0x7E, 0x40, 0x40, 0x40, 0x40)        \
    X(157, MID, "MID$", 0x01, 2, 3, 0x01, 0x3E, 0x7E, 0x40, 0x40, 0x40)          \
    X(158, LCASE, "LCASE$", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)      \
    X(159, UCASE, "UCASE$", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)      \
    X(160, FCASE, "FCASE$", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)      \
    X(161, LTRIM, "LTRIM$", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)      \
    X(162, TRIM, "TRIM$", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)        \
    X(163, PAD, "PAD$", 0x01, 1, 2, 0x01, 0x7E, 0x40, 0x40, 0x40, 0x40)          \
    X(164, PADFIELD, "PAD$F", 0x01, 1, 2, 0x01, 0x7E, 0x40, 0x40, 0x40, 0x40)    \
    X(165, DATETEXT, "DATE$", 0x01, 1, 2, 0x3E, 0x41, 0x40, 0x40, 0x40, 0x40)    \
    X(166, LEN, "LEN", 0x08, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(167, ASC, "ASC", 0x04, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(168, DDE, "DDE$", 0x01, 3, 5, 0x01, 0x01, 0x01, 0x7E, 0x7E, 0x40)          \
    X(169, INSTR, "INSTR", 0x3E, 2, 3, 0x3F, 0x01, 0x41, 0x40, 0x40, 0x40)       \
    X(170, VAL, "VAL", 0x3E, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)           \
    X(171, FN_ALPHA, "FN ALPHA", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40) \
    X(172, FN_ANSI, "FN ANSI", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)   \
    X(173, FN_DEC, "FN DEC", 0x3E, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)     \
    X(174, FN_EXT, "FN EXT", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)     \
    X(175, FN_HEX, "FN HEX", 0x01, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)     \
    X(176, FN_IBM, "FN IBM", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)     \
    X(177, FN_NAME, "FN NAME", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)   \
    X(178, FN_NUMERIC, "FN NUMERIC", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40) \
    X(179, FN_PATH, "FN PATH", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)   \
    X(180, FN_ROOT, "FN ROOT", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40)   \
    X(181, FN_SYS, "FN SYS", 0x3E, 1, 1, 0x3E, 0x40, 0x40, 0x40, 0x40, 0x40)     \
    X(182, FN_PHONE, "FN PHONE", 0x01, 1, 1, 0x01, 0x40, 0x40, 0x40, 0x40, 0x40) \
    X(183, FORMAT, "FORMAT$", 0x01, 2, 3, 0x01, 0x3E, 0x7E, 0x40, 0x40, 0x40)    \
    X(184, IF, "IF", 0x3F, 3, 3, 0x3E, 0x3F, 0x3F, 0x40, 0x40, 0x40)             \
    X(185, FILEINFO, "FILEINFO", 0x3E, 2, 2, 0x01, 0x3E, 0x40, 0x40, 0x40, 0x40) \
    X(186, FIELDINFO, "FIELDINFO$", 0x01, 2, 2, 0x01, 0x3E, 0x40, 0x40, 0x40, 0x40) \
    X(187, DBCOUNT, "DBCOUNT", 0x3E, 1, 2, 0x01, 0x7E, 0x40, 0x40, 0x40, 0x40)   \
    X(188, EODB, "EODB", 0x3E, 1, 2, 0x01, 0x7E, 0x40, 0x40, 0x40, 0x40)

enum QOptCode : uint16_t {
#define QOPT_CODE_ENUM(code, ident, name, result, min, max, k1, k2, k3, k4, k5, k6) QOP_##ident = code,
    QOPT_OPERATION_TABLE(QOPT_CODE_ENUM)
#undef QOPT_CODE_ENUM
    QOP_FIRST = 65,
    QOP_LAST = 188,
};

// One row of the signature table (16 bytes).
struct QOPTTYPEROW {
    uint16_t result;      // QV_* kind, 0x3E, 0x3F; 0x40 in an unused row
    uint8_t min_args;     // fewer is 32
    uint8_t max_args;     // more is 32
    uint16_t kinds[6];    // per argument: a mask of kinds, 0x40 may be left out
};
static_assert(sizeof(QOPTTYPEROW) == 16);

// The signature table: 256 rows, row n for operation code n.
extern const QOPTTYPEROW* const QOptTypeData;

// Value kinds of nodes and routine values.
enum : uint16_t {
    QV_TEXT = 0x01,
    QV_DOUBLE = 0x02,
    QV_INTEGER = 0x04,
    QV_LONG = 0x08,
    QV_NUMBER = 0x3E,   // any number (a mask)
    QV_ANY = 0x3F,      // any value (a mask)
    QV_KIND = 0x3F,     // the kind bits of a value's kind word
    QV_LEFT_OUT = 0x40, // a left-out argument; on a value with kind bits: null
    QV_NULL_TRUE = 0x80,  // null, and the outer join was not negated
};

// ---------------------------------------------------------------------------
// The work area and its records (in memory only).

struct QOPTFILE;
struct QOPTNODE;

// A value as the operation routines see it.
struct QOPTVALUE {
    uint16_t kind;      // QV_*; the low six bits are the kind
    uint16_t capacity;  // text: the room of the buffer without its terminator
    uint16_t length;    // text: its length
    void* data;         // the text (NUL-terminated) or the number
};

// Node kinds.
enum : uint16_t {
    QN_ROOT = 1,
    QN_OPERATION = 2,
    QN_CONSTANT = 4,   // also a folded subtree and a left-out argument
    QN_FIELD = 8,
    QN_VARIABLE = 16,
    QN_ELEMENT = 32,   // an array element (or a whole array as a call's argument)
    QN_CALL = 64,      // a call of a function of the user's program
};

// Argument rooms of nodes.
enum : uint16_t { QN_LEAF_ARGS = 0, QN_CONVERSION_ARGS = 1, QN_OPERATION_ARGS = 7, QN_CALL_ARGS = 16 };

struct QOPTNODE {
    uint16_t kind;        // QN_*
    QOPTNODE* parent;     // the node whose argument this is (the area's root for the condition)
    uint16_t done;        // the value is current; the planner's evaluability mark
    QOPTVALUE value;
    union {               // inline storage: a number or a small text
        double real;
        int32_t i32;
        int16_t i16;
        char text[8];
    } store;
    double selectivity;   // 1.0 until the planner sets it
    uint16_t owns_text;   // the text buffer is the node's own block of the area's heap
    uint16_t arg_count;      // operations, arrays and calls
    QOPTFILE* file;          // field references: the file of the field
    uint16_t constant_code;  // special constants: 0xF8 PI, 0xF7 TODAY, 0xF6 NOW, 0xF5 USERNAME
    uint16_t args_done;      // operations: arguments evaluated
    uint16_t code;           // operations: the operation code
    FIELDREC* field;         // field references
    uint16_t exchanged;      // comparisons: the code with the operands exchanged, 0 when none
    INDEXREC* index;         // field references: the index the planner may use
    VARRECORD* variable;     // variables, array elements and calls
    uint16_t room;           // room of args
    QOPTNODE** args;         // the arguments, from the first
};

// One evaluation step (QOPTSTEP kinds).
enum : uint16_t {
    QST_NODE = 1,
    QST_FETCH = 2,
    QST_FETCHED = 4,
    QST_START = 8,
    QST_END = 16,
    QST_FAILED = 32,
};

struct QOPTSTEP {
    uint16_t kind;
    QOPTNODE* node;
    QOPTFILE* file;
};

// Access methods of a file.
enum : uint16_t {
    QA_STORAGE = 0x0001,
    QA_ASCENDING = 0x0002,
    QA_DESCENDING = 0x0004,
    QA_SQL = 0x0008,
    QA_FIXED_KEY = 0x0010,
    QA_JOINED_KEY = 0x0020,
    QA_SHORT_PATTERN = 0x0040,
    QA_EQUAL = 0x0100,
    QA_NUMBER_RANGE = 0x0200,
    QA_PATTERN = 0x0400,
    QA_TEXT_RANGE = 0x0800,
    QA_LOWER_EXCLUSIVE = 0x1000,
    QA_LOWER_INCLUSIVE = 0x2000,
    QA_UPPER_EXCLUSIVE = 0x4000,
    QA_UPPER_INCLUSIVE = 0x8000,
};

// Join flags of a file.
enum : uint8_t {
    QJ_OPTIONAL = 0x01,     // outer-joined
    QJ_PREREQUISITE = 0x02, // its fields stand on the other side of an outer-join term
    QJ_NOT_NEGATED = 0x08,  // the outer-join term is not directly under NOT
    QJ_MATCHED = 0x10,      // a matching row was found in this pass
    QJ_NULL_ROW = 0x20,     // the current row is the null row
};

// A node of a file's prerequisite list.
struct QOPTPREREQ {
    LISTNODE link;
    QOPTFILE* file;
};

struct QOPTFILE {
    uint16_t bound;
    uint16_t row_used;
    QOPTFILE* next;          // in join order
    QOPTFILE* previous;
    FILEOBJECT* file;
    INDEXREC* index;         // the access path's index, null for storage order
    QOPTSTEP* step;          // the step that fetches its rows
    uint16_t access;         // QA_*
    FIELDREC* key_field;
    uint16_t owns_key;       // the key value is a buffer of its own
    uint16_t pattern_flag;
    void* sql_statement;
    void* key_value;
    char key1[16];
    char* key2_pointer;
    char key2[16];
    QOPTVALUE* lower;
    QOPTVALUE* upper;
    QOPTNODE* outer_term;    // the outer-join term that makes it optional
    LISTHEAD prerequisites;  // QOPTPREREQ
    uint8_t join;            // QJ_*
    uint8_t spare;
    QOPTNODE* keyed_term;
    uint32_t scratch;
    uint16_t next_read;
    // Beyond the documented fields: the position in join order (from 0), and
    // the passes over its rows begun so far (each first fetch counts one).
    uint16_t order;
    uint32_t passes;
};

// Sort directions.
enum : uint16_t { QSORT_NONE = 0, QSORT_ASCENDING = 2, QSORT_DESCENDING = 4 };

struct QOPTAREA {
    QOPTNODE root;           // kind 1, one argument: the condition tree
    QOPTNODE* root_arg[1];
    uint16_t node_count;     // nodes built
    uint16_t file_count;
    uint16_t last_error;
    uint16_t* error_word;    // where QOPTNEXT reports a failure
    SUBHEAP heap;            // holds everything of the query
    QOPTFILE* first_file;    // in join order
    QOPTFILE* files;         // in the caller's order, contiguous
    QOPTSTEP* stack;         // node count + file count + 2 steps
    uint16_t stack_top;
    FIELDREC* sort_field;    // the first sort key's field, or null
    uint16_t sort_direction; // QSORT_*
    uint16_t* order_delivered;
    const QOPTTYPEROW* types;  // the signature table while preparing
};

// ---------------------------------------------------------------------------
// Entry points. Each returns 0 or a message number unless said otherwise.

// Prepares a query: condition (bound text; empty: every combination), its
// sort list (REPENTRY, or null), the null-terminated array of its open files,
// whether to fold constant subtrees, the out area, the caller's
// order-delivered word. 0 with the area, or 8 with *area null and the
// message number in *error; nothing of a failed preparation survives.
uint16_t QOPTPREPARE(const char* condition, LISTHEAD* sort_list, FILEOBJECT** files, uint16_t fold,
                     QOPTAREA** area, uint16_t* order_delivered, uint16_t* error);
// Releases an area and everything in it. 0.
uint16_t QOPTFREE(QOPTAREA* area);

// Normalises the text in *current (a half of the term buffer, room bytes),
// using *other as the output half; the halves are swapped after every pass,
// so that the result is in *current.
uint16_t QOPTNORMALISE(uint8_t** current, uint8_t** other, uint32_t room);
// Length of a bound or normalised text by the references' rule: a reference
// (0xFF 'L'/'M'/'N', 0xFE 0x3C-0x3E) counts six bytes, 0xFF 0xC6 n counts n.
uint32_t QOPTTEXTLENGTH(const uint8_t* text);

// Builds the condition tree of a normalised text under the area's root.
uint16_t QOPTBUILDTREE(const uint8_t* text, QOPTAREA* area);
// Folds every subtree that cannot change during the query into a constant.
uint16_t QOPTFOLD(QOPTAREA* area);
// Frees a subtree into the area's heap.
void QOPTFREENODE(QOPTAREA* area, QOPTNODE* node);

// An operation routine: the result and the arguments' values; 0, or 1 when
// it cannot handle its arguments. A text result goes to the result's
// buffer, a block of a sub-heap that is grown when too small.
typedef uint16_t (*QOPTROUTINE)(QOPTVALUE* result, QOPTVALUE* const* args, uint16_t count);
// The routines by operation code: 189 of them, 0 to 188.
extern const QOPTROUTINE* const QOPTROUTINES;
// Hands an operation to the interpreter's function: the token (TK_FN with
// the function's name for the FN family), the arguments (up to the first
// left-out one, at most 6). 0 or 1; the interpreter's error is raised.
uint16_t QOPTDELEGATE(uint16_t token, const char* name, uint16_t count, QOPTVALUE* result,
                      QOPTVALUE* const* args);

// ---------------------------------------------------------------------------
// Planning and evaluation.

// Plans the join order and each file's access path (after the tree is built
// and folded). 0 or 88.
uint16_t QOPTPLAN(QOPTAREA* area);
// Gives up index order (the caller sorts the results itself). 0.
uint16_t QOPTUNORDER(QOPTAREA* area);
// Starts the statement of every SQL-served group of files. 0.
uint16_t QOPTBEGINSQL(QOPTAREA* area);
// The poll routine of QOPTNEXT: called with a count of fetches, non-zero to stop.
typedef uint16_t (*QOPTPOLLPROC)(uint16_t count);
// The next record combination that satisfies the condition: 2 found (the
// files' records hold it), 4 no more (also when the poll asked to stop), 8
// failure with the message number in *error. File errors are raised.
uint16_t QOPTNEXT(QOPTAREA* area, uint16_t* error, QOPTPOLLPROC poll);
// One fetch of a file by its access path: 0 a row is current, 8 no more.
uint16_t QOPTFETCH(QOPTAREA* area, QOPTFILE* file);
// Advances the nested loop at a file: fetches it, and when it has no more
// rows the nearest file before it whose row was used (the others are
// skipped), and so on. 0 with *produced the file that gave a row (the
// files after it start again), 4 when the first file is exhausted.
uint16_t QOPTADVANCE(QOPTAREA* area, QOPTFILE* file, QOPTFILE** produced);
// Evaluates one node whose arguments are current: 0 or a message number.
uint16_t QOPTEVALNODE(QOPTAREA* area, QOPTNODE* node);
// Evaluates a subtree bottom-up without fetching; done flags and the files'
// row-used flags are left as they were. 0 or a message number.
uint16_t QOPTEVALTREE(QOPTAREA* area, QOPTNODE* node);
// The key image of a value for the index of a field: 0, or 1 when the value
// cannot be keyed.
uint16_t QOPTKEYFROMVALUE(KEYIMAGE* key, const QOPTVALUE* value, INDEXREC* index);
// The current record's key of an index against a key: -1 below, 0 equal, 1 above.
int16_t QOPTKEYCOMPARE(const KEYIMAGE* key, INDEXREC* index);

// ---------------------------------------------------------------------------
// The query-by-example structure and SQL condition text.

// Item kinds of the structure.
enum : uint16_t {
    QBE_AND = 1,
    QBE_OR = 2,
    QBE_EQ = 3,  // 3 to 8: = <> > >= < <=
    QBE_LIKE = 9,
    QBE_PLIKE = 10,
    QBE_CONTAINS = 11,
    QBE_PLUS = 12,  // 12 to 17: + - * / ^ MOD
    QBE_TEXT = 20,
    QBE_NUMBER = 21,
    QBE_VARIABLE = 22,
    QBE_ELEMENT = 23,
    QBE_CALL = 24,
    QBE_FUNCTION = 25,
    QBE_FIELD = 26,
};

// One item: a list node of the caller's heap.
struct QOPTQBEITEM {
    LISTNODE link;
    uint16_t kind;    // QBE_*
    char* text;       // name, literal or number; null for groups and operators
    LISTHEAD items;   // the operands
};

// Prepares a condition over files without folding and without a sort key,
// converts its tree into the structure (items in the caller's heap) and
// frees the area. 0, or 8 with the message number in *error.
uint16_t QOPTQBETREE(const char* condition, FILEOBJECT** files, SUBHEAP heap, LISTHEAD* list,
                     uint16_t* error);
// Converts a condition tree into a list of QOPTQBEITEMs (a list of that node
// size in heap): 0, 88, 35, or 20 for a constant of no known kind.
uint16_t QOPTQBELIST(LISTHEAD* list, QOPTNODE* condition, SUBHEAP heap);
// Writes a term as SQL condition text (crunched: field references, quoted
// texts with inner quotes doubled, numbers, = and <>, parentheses) at
// *cursor, advancing it; a null cursor only measures. 0 with *length, or
// 167 when the term cannot be expressed.
uint16_t QOPTSQLTERM(QOPTNODE* term, uint16_t nested, char** cursor, uint32_t* length);
// A number as text: with a picture, or by magnitude (null). A static buffer.
const char* QOPTNUMBERTEXT(double value, const char* picture);

// The name of an operation code (for dumps), or null.
const char* QOPTCODENAME(uint16_t code);
// The truth of a value: -1 when it is exactly -1 (double, integer or long), else 0.
int16_t QOPTVALUETRUE(const QOPTVALUE* value);

}  // extern "C"

namespace qx::exchange {

// Raises code through the interpreter's traps.
[[noreturn]] void query_raise(uint16_t code);

}  // namespace qx::exchange
