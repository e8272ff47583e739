// Message 0x1000: the event block of another program, read field by field
// (its layout in qx/util_event.h; the texts are offsets into the block).
// Every failure is the block's result; nothing is raised to the sender.
#include "interp/msgevent.h"

#include <cstring>

#include "interp/executor.h"
#include "interp/statements.h"
#include "interp/interp.h"
#include "qx/tokens.h"
#include "qx/util_event.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "interp/shellport.h"
#include "objects/objects.h"

using namespace qxplat;
using namespace qx::interp;

namespace {

// Texts start at this byte offset. EVENTBLOCKTOARGS rejects any text offset below it, and
// write_back lays the texts out from here.
constexpr size_t kTextsAt = 68;
constexpr uint16_t kDone = 0x8000;  // the status byte's 0x80

// Reads n little-endian bytes and sign-extends from the top bit. For example, n = 2 with bytes FE
// FF gives 0xFFFE; bit 15 is set, so the upper bits are filled and the result is -2.
int64_t bytes_int(const uint8_t* b, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(b[i]) << (8 * i);
    if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t(0) << (8 * n);
    return int64_t(v);
}
// b must hold 8 bytes: all 8 are zeroed first, so a 2- or 4-byte number leaves its unused high
// bytes at 0.
void put_int(uint8_t* b, int64_t v, int n) {
    std::memset(b, 0, 8);
    for (int i = 0; i < n; ++i) b[i] = uint8_t(uint64_t(v) >> (8 * i));
}

// Writes the arguments back into the block: 0 or 88.
uint16_t write_back(uint8_t* p, size_t size, const MESSAGEARGS* args) {
    // The block is read first, so fields not set below (such as the value) go back unchanged.
    EVENTBLOCK b{};
    EVENTBLOCKREAD(p, &b);
    size_t lengths = 0;
    for (int i = 4; i < 6; ++i)
        if (args->slots[i].type == DML_TEXT) lengths += args->slots[i].v.str.len;
    // The 70 is the texts' start plus one NUL for each text. For example, texts of 10 and 20 bytes
    // need 100 bytes, and that must fit both the allocation and the fixed block size.
    if (size < lengths + 70 || lengths + 70 > QX_EVENTBLOCK_SIZE) return qx::msg::kInsufficientMemory;
    // A float is copied raw, an integer as 2 bytes, and every other kind as 4 bytes.
    for (int i = 0; i < 4; ++i) {
        const DMLVALUE& v = args->slots[i];
        b.numbers[i].type = v.type;
        if (v.type == DML_FLOAT) std::memcpy(b.numbers[i].bytes, &v.v.real, 8);  // IEEE, little-endian host
        else if (v.type == DML_INTEGER) put_int(b.numbers[i].bytes, v.v.i16, 2);
        else put_int(b.numbers[i].bytes, v.v.i32, 4);
    }
    // The texts are packed back to back, each followed by a NUL. For example, "ab" sits at 68 with
    // its NUL at 70, and the next text starts at 71. A slot that is not text is written as an
    // empty text.
    size_t at = kTextsAt;
    for (int i = 0; i < 2; ++i) {
        const DMLVALUE& v = args->slots[4 + i];
        const uint16_t n = v.type == DML_TEXT ? v.v.str.len : 0;
        if (n) std::memcpy(p + at, v.v.str.text, n);
        p[at + n] = 0;
        b.texts[i].type = DML_TEXT;
        b.texts[i].offset = uint32_t(at);
        b.texts[i].length = n;
        at += n + 1u;
    }
    EVENTBLOCKWRITE(&b, p);
    return 0;
}

// The result word and the finished bit, on a block of at least 6 bytes.
void finish(uint8_t* p, size_t size, uint16_t result) {
    // A block too short to hold the result word is left untouched. Byte 3 gets the finished bit,
    // and the result is stored little-endian in bytes 4 and 5.
    if (size < 6) return;
    p[3] |= uint8_t(kDone >> 8);
    p[4] = uint8_t(result);
    p[5] = uint8_t(result >> 8);
}

}  // namespace

extern "C" {

// Each slot is reset after its text is freed, so a second call finds no text and frees nothing
// twice.
void FREEMESSAGEARGS(MESSAGEARGS* args) {
    for (DMLVALUE& v : args->slots)
        if (v.type == DML_TEXT) {
            delete[] v.v.str.text;
            v = DMLVALUE{};
        }
}

// args is cleared first, so after any failure the caller holds no texts.
uint16_t EVENTBLOCKTOARGS(const uint8_t* p, size_t size, MESSAGEARGS* args) {
    *args = MESSAGEARGS{};
    if (size < QX_EVENTBLOCK_SIZE) return qx::msg::kIncompatibleSoftwareVersion;
    EVENTBLOCK b{};
    EVENTBLOCKREAD(p, &b);
    args->value = b.value;
    for (int i = 0; i < 4; ++i) {
        DMLVALUE& v = args->slots[i];
        v.type = b.numbers[i].type;
        switch (v.type) {
            case DML_FLOAT: std::memcpy(&v.v.real, b.numbers[i].bytes, 8); break;
            case DML_INTEGER: v.v.i16 = int16_t(bytes_int(b.numbers[i].bytes, 2)); break;
            case DML_LONG:
            case DML_DATE:
            case DML_TIME: v.v.i32 = int32_t(bytes_int(b.numbers[i].bytes, 4)); break;
            // No text has been copied yet, so resetting args is enough here.
            default: *args = MESSAGEARGS{}; return qx::msg::kDataTypesDontMatch;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (b.texts[i].type != DML_TEXT) {
            // This frees the first text's copy when the second slot fails.
            FREEMESSAGEARGS(args);
            return qx::msg::kDataTypesDontMatch;
        }
        // The text must lie inside the block, ended by its NUL.
        const size_t at = b.texts[i].offset, n = b.texts[i].length;
        // The offset must not reach into the header, and the text's end must lie inside the fixed
        // block size. A NUL inside the counted bytes is refused.
        if (at < kTextsAt || n > QX_EVENTTEXT_MAX || at + n >= QX_EVENTBLOCK_SIZE ||
            std::memchr(p + at, 0, n) != nullptr) {
            FREEMESSAGEARGS(args);
            return qx::msg::kIncompatibleSoftwareVersion;
        }
        // With the nothrow allocation, a failure comes back as a result and is not thrown.
        char* copy = new (std::nothrow) char[n + 1];
        if (!copy) {
            FREEMESSAGEARGS(args);
            return qx::msg::kInsufficientMemory;
        }
        std::memcpy(copy, p + at, n);
        copy[n] = 0;
        args->slots[4 + i].type = DML_TEXT;
        args->slots[4 + i].v.str.text = copy;
        args->slots[4 + i].v.str.len = uint16_t(n);
    }
    return 0;
}

uint16_t RUNMESSAGEEVENT(HGLOBAL block, MESSAGEARGS* args, void* queued, uint16_t flag) {
    const bool sent = flag == 0;
    const uint16_t break_mask = g_run.break_mask;
    // Bit 0x10 is added only while a sent event runs. The saved mask is put back afterwards
    // whether or not the event failed.
    if (sent) g_run.break_mask |= 0x10;
    uint16_t code = 0;
    {
        const StatementContextScope in_event(sent ? kInMessageEvent | kInSentMessageEvent : kInMessageEvent);
        code = catch_errors(TRAP_CALLBACK, [&] {
            if (!sent) {
                qx::objects::run_queued(queued);
            } else {
                qx::objects::run_sent();
            }
        });
        // A caught error is reported, and only its number is kept as the block's result.
        if (code) code = REPORTERROR(0, code) & ERR_NUMBER;
    }
    g_run.break_mask = break_mask;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    // If the block cannot be locked, it is neither finished nor freed.
    if (!p) return qx::msg::kInsufficientMemory;
    const size_t size = GlobalSize(block);
    if (!code) code = write_back(p, size, args);
    // For a posted event the queued copy's texts are freed here. A sent event's arguments are
    // freed by RECEIVEEVENTMESSAGE.
    if (!sent) FREEMESSAGEARGS(args);
    finish(p, size, code);
    // The flag is read before unlocking, because p must not be used after GlobalUnlock.
    const bool posted = (p[2] & QXEVENT_POSTED) != 0;
    GlobalUnlock(block);
    if (!sent && posted) GlobalFree(block);
    return code;
}

void RECEIVEEVENTMESSAGE(HGLOBAL block) {
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    if (!p) return;
    const size_t size = GlobalSize(block);
    if (size < 6) {
        GlobalUnlock(block);
        return;
    }
    const bool sent = (p[2] & QXEVENT_SENT) != 0;
    MESSAGEARGS args{};
    // Any first word other than 1 gives result 194 without the rest of the block being read.
    uint16_t result = (p[0] | p[1] << 8) != 1 ? 194 : EVENTBLOCKTOARGS(p, size, &args);
    if (!result && !sent) {
        // The copy shares its text pointers with args. Only the copy is ever freed, so args must
        // not be freed as well.
        MESSAGEARGS* queued = new MESSAGEARGS(args);
        if (qx::objects::queue_posted(block, queued)) {
            GlobalUnlock(block);
            // A program waiting (WAIT MENU and the like) wakes to run it.
            if (HWNDFRAME) qxplat::PostMessage(HWNDFRAME, QXM_ENDWAIT, 0, 0);
            return;  // the queued event owns the block now
        }
        FREEMESSAGEARGS(queued);
        delete queued;
        result = qx::msg::kNoEventProcedureDefined;
    } else if (!result) {
        bool busy = false;
        void* area = qx::objects::prepare_sent(&busy);
        // A busy program refuses the sent message, and the sender sees kApplicationBusy.
        if (busy) {
            result = qx::msg::kApplicationBusy;
        } else if (!area) {
            result = qx::msg::kNoEventProcedureDefined;
        } else {
            DMLVALUE value{};
            value.type = DML_INTEGER;
            value.v.i16 = int16_t(args.value);
            // The block's value goes first as an integer, then all six slots.
            qx::objects::add_argument(area, &value, false);
            for (DMLVALUE& v : args.slots) qx::objects::add_argument(area, &v, true);
            // The block is unlocked before RUNMESSAGEEVENT, which locks it again and writes the
            // result and the finished bit itself.
            GlobalUnlock(block);
            result = RUNMESSAGEEVENT(block, &args, nullptr, 0);
            FREEMESSAGEARGS(&args);
            return;
        }
        FREEMESSAGEARGS(&args);
    }
    // A failure is still written into the block, so the sender reads its cause.
    finish(p, size, result);
    GlobalUnlock(block);
    if (!sent) GlobalFree(block);  // a posted block is ours; nothing will run it
}

}  // extern "C"
