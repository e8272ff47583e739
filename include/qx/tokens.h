// Token ids of the command language and the byte codes of crunched text.
//
// QX_TOKEN_TABLE is the one table of the catalogue: id, constant name, and
// the token's name exactly as the catalogue stores it. Everything else (the
// TK_ constants here, the name table of QXUWIN30) is generated from it.
#pragma once
#include <cstdint>

// X(id, constant, name)
#define QX_TOKEN_TABLE(X) \
    X(1, PLUS, "+") \
    X(2, MINUS, "-") \
    X(3, TIMES, "*") \
    X(4, DIVIDE, "/") \
    X(5, NE, "<>") \
    X(6, EQ, "=") \
    X(7, GE, ">=") \
    X(8, GT, ">") \
    X(9, LE, "<=") \
    X(10, LT, "<") \
    X(11, POWER, "^") \
    X(12, AND, "AND") \
    X(13, OR, "OR") \
    X(14, LIKE, "LIKE") \
    X(15, MOD, "MOD") \
    X(16, CONTAINS, "CONTAINS") \
    X(17, RESERVED_17, "+") \
    X(18, ABS, "ABS") \
    X(19, ATN, "ATN") \
    X(20, CHR_S, "CHR$") \
    X(21, COS, "COS") \
    X(22, EXP, "EXP") \
    X(23, INT, "INT") \
    X(24, LOG, "LOG") \
    X(25, RND, "RND") \
    X(26, SGN, "SGN") \
    X(27, SIN, "SIN") \
    X(28, SQR, "SQR") \
    X(29, STR_S, "STR$") \
    X(30, TAN, "TAN") \
    X(31, DATE_S, "DATE$") \
    X(32, FIX, "FIX") \
    X(33, FREE, "FREE") \
    X(34, ROW, "ROW") \
    X(35, COL, "COL") \
    X(36, PROW, "PROW") \
    X(37, PCOL, "PCOL") \
    X(38, ERRNO, "ERRNO") \
    X(39, SPACE_S, "SPACE$") \
    X(40, ERR_S, "ERR$") \
    X(41, FORMAT_S, "FORMAT$") \
    X(42, DDE_S, "DDE$") \
    X(43, LEFT_S, "LEFT$") \
    X(44, MID_S, "MID$") \
    X(45, RIGHT_S, "RIGHT$") \
    X(46, ASC, "ASC") \
    X(47, LEN, "LEN") \
    X(48, VAL, "VAL") \
    X(49, DAYS, "DAYS") \
    X(50, DAY_S, "DAY$") \
    X(51, DAY, "DAY") \
    X(52, MONTH_S, "MONTH$") \
    X(53, MONTH, "MONTH") \
    X(54, YEAR, "YEAR") \
    X(55, TIME_S, "TIME$") \
    X(56, TIMEVAL, "TIMEVAL") \
    X(57, HRS, "HRS") \
    X(58, MINS, "MINS") \
    X(59, SECS, "SECS") \
    X(60, THOUSECS, "THOUSECS") \
    X(61, LCASE_S, "LCASE$") \
    X(62, UCASE_S, "UCASE$") \
    X(63, INSTR, "INSTR") \
    X(64, DISKSPACE, "DISKSPACE") \
    X(65, RECCOUNT, "RECCOUNT") \
    X(66, EOF, "EOF") \
    X(67, FOUND, "FOUND") \
    X(68, LOOKUP, "LOOKUP") \
    X(69, FCASE_S, "FCASE$") \
    X(70, TRIM_S, "TRIM$") \
    X(71, REPLICATE, "REPLICATE") \
    X(72, LTRIM_S, "LTRIM$") \
    X(73, SER, "SER") \
    X(74, EXISTS, "EXISTS") \
    X(75, PAD_S, "PAD$") \
    X(76, FIELDREF, "+") \
    X(77, QFIELDREF, "+") \
    X(78, VARREF, "+") \
    X(79, NOT, "NOT") \
    X(80, PI, "PI") \
    X(81, TODAY, "TODAY") \
    X(82, NOW, "NOW") \
    X(83, FIELD, "FIELD") \
    X(84, APPEND, "APPEND") \
    X(85, AS, "AS") \
    X(86, ASCENDING, "ASCENDING") \
    X(87, BUFFERS, "BUFFERS") \
    X(88, COUNT, "COUNT") \
    X(89, CURRENT, "CURRENT") \
    X(90, RESERVED_90, "+") \
    X(91, DESCENDING, "DESCENDING") \
    X(92, DOWN, "DOWN") \
    X(93, DUPLICATE, "DUPLICATE") \
    X(94, ELSE, "ELSE") \
    X(95, ERROR, "ERROR") \
    X(96, FIRST, "FIRST") \
    X(97, FROM, "FROM") \
    X(98, LAST, "LAST") \
    X(99, LINE, "LINE") \
    X(100, MEAN, "MEAN") \
    X(101, OFF, "OFF") \
    X(102, PAGING, "PAGING") \
    X(103, PREVIOUS, "PREVIOUS") \
    X(104, PRINTER, "PRINTER") \
    X(105, QUERY, "QUERY") \
    X(106, RECORD, "RECORD") \
    X(107, STEP, "STEP") \
    X(108, SUM, "SUM") \
    X(109, SUMMARIZE, "SUMMARIZE") \
    X(110, TABLE, "TABLE") \
    X(111, TEXT, "TEXT") \
    X(112, THEN, "THEN") \
    X(113, TO, "TO") \
    X(114, UNIQUE, "UNIQUE") \
    X(115, USING, "USING") \
    X(116, ALL, "ALL") \
    X(117, POST, "POST") \
    X(118, GOSUB, "GOSUB") \
    X(119, GOTO, "GOTO") \
    X(120, RESTORE, "RESTORE") \
    X(121, RESUME, "RESUME") \
    X(122, LIST, "LIST") \
    X(123, QUERYMARK, "?") \
    X(124, ADD, "ADD") \
    X(125, AFTER, "AFTER") \
    X(126, ASK, "ASK") \
    X(127, BELL, "BELL") \
    X(128, BEFORE, "BEFORE") \
    X(129, BLANK, "BLANK") \
    X(130, BREAK, "BREAK") \
    X(131, CALL, "CALL") \
    X(132, CHAIN, "CHAIN") \
    X(133, CLEAR, "CLEAR") \
    X(134, CLOSE, "CLOSE") \
    X(135, CLS, "CLS") \
    X(136, COPY, "COPY") \
    X(137, CREATE, "CREATE") \
    X(138, DATA, "DATA") \
    X(139, DATEBASE, "DATEBASE") \
    X(140, DEBUG, "DEBUG") \
    X(141, DELETE, "DELETE") \
    X(142, DIRECTORY, "DIRECTORY") \
    X(143, DISPLAY, "DISPLAY") \
    X(144, EDIT, "EDIT") \
    X(145, EJECT, "EJECT") \
    X(146, END, "END") \
    X(147, MAX, "MAX") \
    X(148, ENTER, "ENTER") \
    X(149, ERASE, "ERASE") \
    X(150, EXECUTE, "EXECUTE") \
    X(151, EXPORT, "EXPORT") \
    X(152, FIELDS, "FIELDS") \
    X(153, FILE, "FILE") \
    X(154, FOOTING, "FOOTING") \
    X(155, FOR, "FOR") \
    X(156, FORM, "FORM") \
    X(157, GET, "GET") \
    X(158, GROUP, "GROUP") \
    X(159, HEADING, "HEADING") \
    X(160, HOME, "HOME") \
    X(161, IF, "IF") \
    X(162, IMPORT, "IMPORT") \
    X(163, INDEX, "INDEX") \
    X(164, INPUT, "INPUT") \
    X(165, KEY, "KEY") \
    X(166, LABELS, "LABELS") \
    X(167, LET, "LET") \
    X(168, LOAD, "LOAD") \
    X(169, LOCATE, "LOCATE") \
    X(170, MAKE, "MAKE") \
    X(171, MEMORY, "MEMORY") \
    X(172, MENU, "MENU") \
    X(173, MERGE, "MERGE") \
    X(174, MODIFY, "MODIFY") \
    X(175, NEWLINE, "NEWLINE") \
    X(176, NEW, "NEW") \
    X(177, NEXT, "NEXT") \
    X(178, NUMBASE, "NUMBASE") \
    X(179, ON, "ON") \
    X(180, OPEN, "OPEN") \
    X(181, ORDER, "ORDER") \
    X(182, OUTPUT, "OUTPUT") \
    X(183, PASSWORD, "PASSWORD") \
    X(184, POSITION, "POSITION") \
    X(185, PRINT, "PRINT") \
    X(186, PROTECT, "PROTECT") \
    X(187, QUIT, "QUIT") \
    X(188, READ, "READ") \
    X(189, REM, "REM") \
    X(190, REMOVE, "REMOVE") \
    X(191, RENAME, "RENAME") \
    X(192, REORGANIZE, "REORGANIZE") \
    X(193, REPORT, "REPORT") \
    X(194, REQUEST, "REQUEST") \
    X(195, RETURN, "RETURN") \
    X(196, RUN, "RUN") \
    X(197, SAVE, "SAVE") \
    X(198, RESERVED_198, "+") \
    X(199, RESERVED_199, "+") \
    X(200, SHOW, "SHOW") \
    X(201, SELECT, "SELECT") \
    X(202, SET, "SET") \
    X(203, STATUS, "STATUS") \
    X(204, STORE, "STORE") \
    X(205, UPDATE, "UPDATE") \
    X(206, VIEW, "VIEW") \
    X(207, WAIT, "WAIT") \
    X(208, WHERE, "WHERE") \
    X(209, FG, "FG") \
    X(210, BG, "BG") \
    X(211, UL, "UL") \
    X(212, BF, "BF") \
    X(213, IT, "IT") \
    X(214, ATTR, "ATTR") \
    X(215, DIM, "DIM") \
    X(216, WHILE, "WHILE") \
    X(217, WEND, "WEND") \
    X(218, MIN, "MIN") \
    X(219, VAR, "VAR") \
    X(220, SD, "SD") \
    X(221, PG, "PG") \
    X(222, COMMS, "COMMS") \
    X(223, MOUSE, "MOUSE") \
    X(224, SHARE, "SHARE") \
    X(225, LOCK, "LOCK") \
    X(226, PANEL, "PANEL") \
    X(227, USERNAME, "USERNAME") \
    X(228, MACRO, "MACRO") \
    X(229, FN, "FN") \
    X(230, CASE, "CASE") \
    X(231, IS, "IS") \
    X(232, DDEINIT, "DDEINIT") \
    X(233, DDEEXEC, "DDEEXEC") \
    X(234, DDETERM, "DDETERM") \
    X(235, DDEREQ, "DDEREQ") \
    X(236, DDEPOKE, "DDEPOKE") \
    X(237, PAGE, "PAGE") \
    X(238, REGISTER, "REGISTER") \
    X(239, UNLOCK, "UNLOCK") \
    X(240, SQL, "SQL") \
    X(241, DIALOG, "DIALOG") \
    X(242, DISTINCT, "DISTINCT") \
    X(243, AVG, "AVG") \
    X(244, WRAP, "WRAP") \
    X(245, FILEINFO, "FILEINFO") \
    X(246, FIELDINFO_S, "FIELDINFO$") \
    X(247, PROGRAMFILE, "PROGRAMFILE") \
    X(248, RESERVED_248, "+") \
    X(249, ENTRYORDER, "ENTRYORDER") \
    X(250, DBCOUNT, "DBCOUNT") \
    X(251, EODB, "EODB") \
    X(252, RESERVED_252, "+") \
    X(253, RESERVED_253, "+") \
    X(254, RESERVED_254, "+") \
    X(255, UNWRITABLE_255, "") \
    X(256, UNWRITABLE_256, "") \
    X(257, CALC, "CALC") \
    X(258, CURRENCYSYMBOL, "CURRENCYSYMBOL") \
    X(259, ANSICONVERT, "ANSICONVERT") \
    X(260, NULLMODE, "NULLMODE") \
    X(261, SUB, "SUB") \
    X(262, FUNCTION, "FUNCTION") \
    X(263, DESCENDING2, "DESCENDING") \
    X(264, NUMDELIM, "NUMDELIM") \
    X(265, SENDKEYS, "SENDKEYS") \
    X(266, APPACTIVATE, "APPACTIVATE") \
    X(267, ELLIPSIS, ". . .") \
    X(268, WINDOW, "WINDOW") \
    X(269, REDIM, "REDIM") \
    X(270, TABLEGRID, "TABLEGRID") \
    X(271, QBE, "QBE") \
    X(272, FONT, "FONT") \
    X(273, DISPLAYSPEED, "DISPLAYSPEED") \
    X(274, GLOBAL, "GLOBAL") \
    X(275, ICON, "ICON") \
    X(276, MCISEND, "MCISEND") \
    X(277, EVENTCLASS, "EVENTCLASS") \
    X(278, EVENTPRIORITY, "EVENTPRIORITY") \
    X(279, REPEAT, "REPEAT") \
    X(280, FILLARRAY, "FILLARRAY") \
    X(281, HELP, "HELP") \
    X(282, DROW, "DROW") \
    X(283, DDEREPLY, "DDEREPLY") \
    X(284, FLUSH, "FLUSH") \
    X(285, OLE, "OLE") \
    X(286, CASCADE, "CASCADE") \
    X(287, EVENTDEFAULT, "EVENTDEFAULT") \
    X(288, CROSSTAB, "CROSSTAB") \
    X(289, GETOBJECT, "GETOBJECT") \
    X(290, CREATEOBJECT, "CREATEOBJECT") \
    X(291, NOTHING, "NOTHING") \

extern "C" {

// The enum's underlying type is 16 bits because ids run to 291, past one byte. Its enumerators
// come only from QX_TOKEN_TABLE, so a new token is a new table row, never a line here. Ids need
// not be unique to compile, but the constant names must be: the catalogue stores "DESCENDING" for
// both 91 and 263, so the second is TK_DESCENDING2. Several rows also share "+" as their stored
// name.
enum QxToken : uint16_t {
// Each row X(id, constant, name) becomes "TK_constant = id," and the name is dropped; for example
// X(20, CHR_S, "CHR$") gives TK_CHR_S = 20. The comma left after the last row is legal in an enum.
// The helper is undefined right after, so another expansion of the table can reuse the name.
#define QX_TOKEN_ENUM(id, ident, name) TK_##ident = id,
    // Every value comes from its row's explicit id, so the order of the rows does not change any
    // constant. kLastToken below is a literal 291 and is not derived from the table, so a row with
    // a higher id has to update it by hand.
    QX_TOKEN_TABLE(QX_TOKEN_ENUM)
#undef QX_TOKEN_ENUM
};

}  // extern "C"

namespace qx {

// Highest token id of the catalogue.
inline constexpr uint16_t kLastToken = 291;

// Byte codes of crunched text.
inline constexpr uint8_t kTokenLead = 0xFF;    // 0xFF id, or 0xFF 0xFF (id - 256)
// With kTokenLead, token 20 (CHR$) is crunched as 0xFF 0x14, and token 263 as 0xFF 0xFF 0x07,
// since 263 - 256 = 7. Id 255, whose catalogue name is empty, would give 0xFF 0xFF in the one-byte
// form, which is the start of the two-byte form. kIndentCode stands in for a line's leading
// blanks, so it can only open a program line.
inline constexpr uint8_t kIndentCode = 0x1B;   // 0x1B count: leading blanks of a program line
// 0x4C is 76, the id of TK_FIELDREF, so a bound field reference reads as that token's lead form
// followed by its slot. Its size is kRefSize: lead, kind and a 4-byte slot, 1 + 1 + 4 = 6 bytes.
inline constexpr uint8_t kRefField = 0x4C;     // 0xFF 'L' slot: a field named by itself
// 0x4D is 77, the id of TK_QFIELDREF; this form is laid out like kRefField and is kRefSize bytes
// long too.
inline constexpr uint8_t kRefQualField = 0x4D; // 0xFF 'M' slot: a field named as field.file
// 0x4E is 78, the id of TK_VARREF; this form has the same six-byte layout as the two field
// references.
inline constexpr uint8_t kRefVariable = 0x4E;  // 0xFF 'N' slot: a program variable
// 0xFD is 253, the id of TK_RESERVED_253, whose catalogue name is "+". This form carries a handle
// where the others carry a slot, so kRefSize does not state its length.
inline constexpr uint8_t kRefObjectType = 0xFD;  // 0xFF 0xFD handle: an object type
// 0xC6 is 198, the id of TK_RESERVED_198. This reference carries the member's text, so its length
// varies with the text and is not kRefSize; code that steps over it has to read the len field.
inline constexpr uint8_t kRefLateBound = 0xC6;   // 0xFF 0xC6 len slot flag text: late-bound member
// Size of a bound reference: lead, kind and a 4-byte slot.
inline constexpr int kRefSize = 6;

}  // namespace qx
