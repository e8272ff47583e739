// MCI command strings through the media library, loaded for each call.
#include "qx/media.h"

#include <string>

#include "qx/settings.h"
#include "qx/util_string.h"
#include "qxplat/mmsystem.h"
#include "qxplat/module.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

enum : uint16_t { kMsgNoLibrary = 165, kMsgNoFunction = 167, kMsgMciFailed = 226 };
// The MCI error after which PLAYMCIFILE retries with the sound command.
constexpr uint32_t kMciCannotPlay = 326;
constexpr size_t kCommandMax = 80;
constexpr size_t kFileMax = 70;

using SendProc = MCISENDSTRINGPROC;
using ErrorTextProc = MCIGETERRORSTRINGPROC;

std::string g_library = "MMSYSTEM.DLL";
// Set only by failed sends; successful ones leave it, so MCILASTERROR reports the last failure, or
// 0 if none.
uint32_t g_last_error = 0;

// The media library with its two entry points for the time of one call.
struct Media {
    HINSTANCE module = 0;
    SendProc send = nullptr;
    ErrorTextProc error_text = nullptr;

    // 0, or the failure with the missing name in the buffer.
    uint16_t open(char* buffer, uint16_t size) {
        // Loaded and freed around each call, so a name from set_media_library takes effect on the
        // next call.
        module = LoadLibrary(g_library.c_str());
        if (module < 32) {
            // Reset so the destructor does not free the failure value.
            module = 0;
            qx::uwin::copy_text(buffer, size, "MMSYSTEM.DLL");
            return kMsgNoLibrary;
        }
        send = reinterpret_cast<SendProc>(GetProcAddress(module, "mciSendString"));
        error_text = reinterpret_cast<ErrorTextProc>(GetProcAddress(module, "mciGetErrorString"));
        if (!send || !error_text) {
            // Names the missing entry point; with both missing, mciSendString is named.
            qx::uwin::copy_text(buffer, size, send ? "mciGetErrorString" : "mciSendString");
            return kMsgNoFunction;
        }
        return 0;
    }
    ~Media() {
        if (module) FreeLibrary(module);
    }
};

uint16_t send_command(HWND callback, const std::string& command, char* buffer, uint16_t size,
                      uint32_t* mci_error) {
    Media m;
    if (uint16_t e = m.open(buffer, size)) return e;
    // Emptied before sending so no stale text remains when the command returns nothing.
    if (buffer && size) buffer[0] = 0;
    const uint32_t error = m.send(command.c_str(), buffer, buffer ? size : 0, callback);
    if (mci_error) *mci_error = error;
    if (!error) return 0;
    g_last_error = error;
    // On failure the buffer holds the MCI error text instead of a return string.
    if (buffer && size) m.error_text(error, buffer, size);
    return kMsgMciFailed;
}

}  // namespace

namespace qx::uwin {
void set_media_library(const char* name) {
    g_library = name ? name : "MMSYSTEM.DLL";
}
}  // namespace qx::uwin

QX_EXPORT uint16_t MCISEND(HWND callback, const char* command, char* buffer, uint16_t size) {
    return send_command(callback, command ? command : "", buffer, size, nullptr);
}

QX_EXPORT uint16_t MCILASTERROR(uint32_t* error, char* buffer, uint16_t size) {
    if (error) *error = g_last_error;
    if (!buffer || !size) return 0;
    Media m;
    if (uint16_t e = m.open(buffer, size)) return e;
    m.error_text(g_last_error, buffer, size);
    return 0;
}

QX_EXPORT int16_t ISMCIEXT(const char* extension) {
    if (!extension || !*extension) return 0;
    // A leading dot is dropped, so .WAV and WAV look up the same key; any non-empty value counts
    // as an MCI extension.
    const char* key = extension[0] == '.' ? extension + 1 : extension;
    char value[80] = {};
    return GETPROFSN(QXSEC_MCIEXTENSIONS, key, "", value, sizeof value) > 0 ? 1 : 0;
}

QX_EXPORT uint16_t PLAYMCIFILE(HWND callback, const char* text, char* buffer, uint16_t size) {
    static const char kPrefix[] = "mcisend ";
    const std::string t = text ? text : "";
    // Text starting with mcisend in any case is sent raw without its prefix: mcisend close all
    // sends close all.
    if (t.size() >= 8 && STRCOMPARENI(t.c_str(), kPrefix, 8) == 0)
        return send_command(callback, t.substr(8), buffer, size, nullptr);
    const std::string file = t.substr(0, kFileMax);
    uint32_t mci_error = 0;
    const uint16_t r =
        send_command(callback, ("play " + file + " wait").substr(0, kCommandMax), buffer, size, &mci_error);
    // Only play failing with kMciCannotPlay falls back to sound; success and other failures return
    // at once.
    if (r != kMsgMciFailed || mci_error != kMciCannotPlay) return r;
    return send_command(callback, ("sound " + file + " wait").substr(0, kCommandMax), buffer, size, nullptr);
}
