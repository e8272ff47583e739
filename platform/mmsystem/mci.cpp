// MCI command strings: the waveaudio device with the commands open, play,
// stop, close, status ... mode, and sound.
//
// A command is words parted by blanks; a word in double quotes may hold
// blanks. The first word is the command, the second names the device: the
// name of an open device (its alias, else the file or device type it was
// opened with), "waveaudio", "waveaudio!<file>", or a file whose extension
// WIN.INI [mci extensions] gives to waveaudio ("wav" is waveaudio when the
// section does not name it). Further words: "wait" (the command returns when
// it is done) and "notify" (MM_MCINOTIFY is posted to the callback window
// when it is done) with every command, "type <device>" and "alias <name>"
// with open, the item "mode" with status. play and status also take a device
// that is not open: it is opened for the command, and after play's sound.
//
// "sound [<name>]" plays a system sound: the file of WIN.INI [sounds]
// <name> (the value up to its comma), else the name as a file, else the file
// of SystemDefault. Files are DOS names; a name without a folder that the
// current directory lacks is looked for in the Windows directory.
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qxplat/dos.h"
#include "qxplat/mmsystem.h"
#include "qxplat/profile.h"
#include "qxplat/user.h"
#include "sound.h"

#define MMSYSTEM_EXPORT extern "C" __attribute__((visibility("default")))

using namespace qxplat;

namespace {

struct Device {
    uint32_t id = 0;                      // 0 for a system sound
    std::string name;                     // what commands call it
    std::unique_ptr<mmsys::Sound> sound;  // null for a device without a file
    bool transient = false;               // opened by play or sound: goes when its play ends
    HWND notify = nullptr;                // waits for the end of the play
};

struct State {
    std::vector<std::unique_ptr<Device>> devices;
    uint32_t next_id = 1;
    bool watching = false;
};

// Kept for the life of the process: SDL's audio thread may still be reading
// a sound while the process ends.
State& state() {
    static State* s = new State;
    return *s;
}

bool same(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

uint32_t split_words(const char* p, std::vector<std::string>* words) {
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) return 0;
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            if (!end) return MCIERR_NO_CLOSING_QUOTE;
            words->emplace_back(p + 1, end);
            p = end + 1;
            continue;
        }
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        words->emplace_back(start, p);
    }
}

struct Flags {
    bool wait = false;
    bool notify = false;
    std::string type, alias;
    std::vector<std::string> rest;
};

// The words from i on: wait and notify, type and alias where open_words.
uint32_t read_flags(const std::vector<std::string>& w, size_t i, bool open_words, Flags* f) {
    for (; i < w.size(); ++i) {
        if (same(w[i], "wait")) {
            f->wait = true;
        } else if (same(w[i], "notify")) {
            f->notify = true;
        } else if (open_words && (same(w[i], "type") || same(w[i], "alias"))) {
            if (i + 1 >= w.size()) return MCIERR_MISSING_PARAMETER;
            (same(w[i], "type") ? f->type : f->alias) = w[i + 1];
            ++i;
        } else {
            f->rest.push_back(w[i]);
        }
    }
    return 0;
}

void post_notice(HWND window, uint16_t how, uint32_t id) {
    if (window) PostMessage(window, MM_MCINOTIFY, WPARAM(how), LPARAM(id));
}

// The device type of a file's extension ("" when none).
std::string extension_device(const std::string& file) {
    const size_t dot = file.rfind('.');
    const size_t folder = file.find_last_of("\\/:");
    if (dot == std::string::npos || (folder != std::string::npos && dot < folder) || dot + 1 == file.size())
        return "";
    const std::string ext = file.substr(dot + 1);
    char value[80] = {};
    if (GetProfileString("mci extensions", ext.c_str(), "", value, sizeof value) > 0) return value;
    return same(ext, "wav") ? "waveaudio" : "";
}

bool is_file(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host path of a DOS file name ("" when it cannot be found).
std::string find_file(const std::string& dos) {
    std::string host;
    if (dos_to_host(dos.c_str(), &host) == 0 && is_file(host)) return host;
    if (dos.find_first_of("\\/:") != std::string::npos) return "";
    char dir[260] = {};
    if (!GetWindowsDirectory(dir, sizeof dir)) return "";
    const std::string in_windows = std::string(dir) + "\\" + dos;
    if (dos_to_host(in_windows.c_str(), &host) == 0 && is_file(host)) return host;
    return "";
}

// The file a device name opens ("" for the device alone).
uint32_t resolve(const std::string& name, const std::string& type, std::string* element) {
    std::string kind = type;
    std::string file = name;
    if (const size_t bang = name.find('!'); bang != std::string::npos && kind.empty()) {
        kind = name.substr(0, bang);
        file = name.substr(bang + 1);
        if (file.empty()) return MCIERR_FILENAME_REQUIRED;
    } else if (kind.empty()) {
        if (same(name, "waveaudio")) {
            element->clear();
            return 0;
        }
        kind = extension_device(name);
    }
    if (!same(kind, "waveaudio")) return MCIERR_INVALID_DEVICE_NAME;
    *element = file;
    return 0;
}

uint32_t load_device(const std::string& element, Device* d) {
    if (element.empty()) return 0;
    const std::string host = find_file(element);
    if (host.empty()) return MCIERR_FILE_NOT_FOUND;
    return mmsys::Sound::load(host, &d->sound);
}

Device* find_open(const std::string& name) {
    for (auto& d : state().devices)
        if (d->id && !strcasecmp(d->name.c_str(), name.c_str())) return d.get();
    return nullptr;
}

void remove_device(Device* d) {
    auto& list = state().devices;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == d) {
            list.erase(it);
            return;
        }
}

// A device's play ended: its output closes, the window waiting hears how,
// a transient device goes. True when a notice was posted.
bool end_play(Device* d, uint16_t how) {
    if (d->sound) d->sound->stop();
    const bool posted = d->notify != nullptr;
    post_notice(d->notify, how, d->id);
    d->notify = nullptr;
    if (d->transient) remove_device(d);
    return posted;
}

// Plays that have ended since the last look.
bool settle_ended() {
    bool posted = false;
    std::vector<Device*> ended;
    for (auto& d : state().devices)
        if (d->sound && d->sound->finished()) ended.push_back(d.get());
    for (Device* d : ended) posted = end_play(d, MCI_NOTIFY_SUCCESSFUL) || posted;
    return posted;
}

void update_watch();

bool on_end(int) {
    mmsys::drain_end_descriptor();
    const bool posted = settle_ended();
    update_watch();
    return posted;
}

// The message queue watches for the end of a play while an output is open.
void update_watch() {
    State& s = state();
    bool want = false;
    for (auto& d : s.devices)
        if (d->sound && d->sound->active()) want = true;
    if (want == s.watching) return;
    if (want)
        watch_wake_fd(mmsys::end_descriptor(), on_end);
    else
        unwatch_wake_fd(mmsys::end_descriptor());
    s.watching = want;
}

uint32_t cmd_open(const std::vector<std::string>& w, HWND callback, std::string* answer) {
    Flags f;
    if (uint32_t e = read_flags(w, 2, true, &f)) return e;
    if (!f.rest.empty()) return MCIERR_UNRECOGNIZED_KEYWORD;
    std::string element;
    if (uint32_t e = resolve(w[1], f.type, &element)) return e;
    const std::string name = !f.alias.empty() ? f.alias : !element.empty() ? element : w[1];
    if (find_open(name)) return MCIERR_DUPLICATE_ALIAS;
    auto d = std::make_unique<Device>();
    if (uint32_t e = load_device(element, d.get())) return e;
    d->id = state().next_id++;
    d->name = name;
    *answer = std::to_string(d->id);
    if (f.notify) post_notice(callback, MCI_NOTIFY_SUCCESSFUL, d->id);
    state().devices.push_back(std::move(d));
    return 0;
}

// The open device of a name, or one opened for the command (kept by the
// caller in made).
uint32_t device_for(const std::string& name, Device** d, std::unique_ptr<Device>* made) {
    if ((*d = find_open(name))) return 0;
    std::string element;
    if (uint32_t e = resolve(name, "", &element)) return e;
    auto n = std::make_unique<Device>();
    if (uint32_t e = load_device(element, n.get())) return e;
    n->id = state().next_id++;
    n->name = name;
    n->transient = true;
    *d = n.get();
    *made = std::move(n);
    return 0;
}

// Plays a device's sound (a transient device joins the open ones until its
// sound ends).
uint32_t play_device(Device* d, std::unique_ptr<Device> made, const Flags& f, HWND callback) {
    if (!d->sound) return MCIERR_FILENAME_REQUIRED;
    if (made) state().devices.push_back(std::move(made));
    if (f.notify && d->notify) post_notice(d->notify, MCI_NOTIFY_SUPERSEDED, d->id);
    if (f.notify) d->notify = callback;
    d->sound->play();
    if (f.wait) d->sound->wait();
    if (!d->sound->playing()) end_play(d, MCI_NOTIFY_SUCCESSFUL);
    return 0;
}

uint32_t cmd_play(const std::vector<std::string>& w, HWND callback) {
    Flags f;
    if (uint32_t e = read_flags(w, 2, false, &f)) return e;
    if (!f.rest.empty()) return MCIERR_UNRECOGNIZED_KEYWORD;
    Device* d = nullptr;
    std::unique_ptr<Device> made;
    if (uint32_t e = device_for(w[1], &d, &made)) return e;
    return play_device(d, std::move(made), f, callback);
}

uint32_t cmd_stop_close(const std::vector<std::string>& w, HWND callback, bool close) {
    Flags f;
    if (uint32_t e = read_flags(w, 2, false, &f)) return e;
    if (!f.rest.empty()) return MCIERR_UNRECOGNIZED_KEYWORD;
    std::vector<Device*> targets;
    if (close && same(w[1], "all")) {
        for (auto& d : state().devices)
            if (d->id) targets.push_back(d.get());
    } else if (Device* d = find_open(w[1])) {
        targets.push_back(d);
    } else {
        return MCIERR_INVALID_DEVICE_NAME;
    }
    for (Device* d : targets) {
        const uint32_t id = d->id;
        if (d->sound) d->sound->stop();
        post_notice(d->notify, MCI_NOTIFY_ABORTED, id);
        d->notify = nullptr;
        if (close) remove_device(d);
        if (f.notify) post_notice(callback, MCI_NOTIFY_SUCCESSFUL, id);
    }
    return 0;
}

uint32_t cmd_status(const std::vector<std::string>& w, HWND callback, std::string* answer) {
    Flags f;
    if (uint32_t e = read_flags(w, 2, false, &f)) return e;
    if (f.rest.empty()) return MCIERR_MISSING_PARAMETER;
    if (f.rest.size() > 1 || !same(f.rest[0], "mode")) return MCIERR_UNRECOGNIZED_KEYWORD;
    Device* d = nullptr;
    std::unique_ptr<Device> made;
    if (uint32_t e = device_for(w[1], &d, &made)) return e;
    *answer = d->sound && d->sound->playing() ? "playing" : "stopped";
    if (f.notify) post_notice(callback, MCI_NOTIFY_SUCCESSFUL, d->id);
    return 0;
}

// The file of a system sound ("" when none).
std::string sound_file(const std::string& name) {
    char value[260] = {};
    if (GetProfileString("sounds", name.c_str(), "", value, sizeof value) > 0) {
        std::string file = value;
        file = file.substr(0, file.find(','));
        while (!file.empty() && file.back() == ' ') file.pop_back();
        return find_file(file);
    }
    return find_file(name);
}

uint32_t cmd_sound(const std::vector<std::string>& w, HWND callback) {
    Flags f;
    if (uint32_t e = read_flags(w, 1, false, &f)) return e;
    if (f.rest.size() > 1) return MCIERR_UNRECOGNIZED_KEYWORD;
    std::string host = f.rest.empty() ? "" : sound_file(f.rest[0]);
    if (host.empty()) host = sound_file("SystemDefault");
    if (host.empty()) return MCIERR_FILE_NOT_FOUND;
    auto d = std::make_unique<Device>();
    if (uint32_t e = mmsys::Sound::load(host, &d->sound)) return e;
    d->transient = true;
    Device* p = d.get();
    return play_device(p, std::move(d), f, callback);
}

uint32_t run_command(const char* command, HWND callback, std::string* answer) {
    std::vector<std::string> w;
    if (uint32_t e = split_words(command, &w)) return e;
    if (w.empty()) return MCIERR_MISSING_COMMAND_STRING;
    const std::string& verb = w[0];
    if (same(verb, "sound")) return cmd_sound(w, callback);
    const bool known = same(verb, "open") || same(verb, "play") || same(verb, "stop") ||
                       same(verb, "close") || same(verb, "status");
    if (!known) return MCIERR_UNRECOGNIZED_COMMAND;
    if (w.size() < 2) return MCIERR_MISSING_DEVICE_NAME;
    if (same(verb, "open")) return cmd_open(w, callback, answer);
    if (same(verb, "play")) return cmd_play(w, callback);
    if (same(verb, "status")) return cmd_status(w, callback, answer);
    return cmd_stop_close(w, callback, same(verb, "close"));
}

struct ErrorText {
    uint32_t error;
    const char* text;
};
const ErrorText kErrorTexts[] = {
    {0, "The command was carried out."},
    {MCIERR_UNRECOGNIZED_KEYWORD, "The command holds a word that this device does not know."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The media system does not know this command."},
    {MCIERR_INVALID_DEVICE_NAME, "No device of this name is open or known to the media system."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory for this command."},
    {MCIERR_MISSING_COMMAND_STRING, "The command is empty."},
    {MCIERR_MISSING_PARAMETER, "The command lacks a word it needs."},
    {MCIERR_FILE_NOT_FOUND, "The file cannot be found."},
    {MCIERR_DUPLICATE_ALIAS, "A device of this name is open already."},
    {MCIERR_MISSING_DEVICE_NAME, "The command does not name a device."},
    {MCIERR_NO_CLOSING_QUOTE, "A quoted word has no closing quote."},
    {MCIERR_INVALID_FILE, "The file holds no sound that this device can play."},
    {MCIERR_FILENAME_REQUIRED, "The device has no file to play."},
};

void copy_out(const std::string& text, char* buffer, unsigned size) {
    if (!buffer || !size) return;
    const size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

}  // namespace

MMSYSTEM_EXPORT uint32_t mciSendString(const char* command, char* answer, unsigned size, HWND callback) {
    if (answer && size) answer[0] = 0;
    std::string out;
    uint32_t error = 0;
    try {
        settle_ended();
        error = run_command(command ? command : "", callback, &out);
    } catch (const std::bad_alloc&) {
        error = MCIERR_OUT_OF_MEMORY;
    }
    update_watch();
    if (!error) copy_out(out, answer, size);
    return error;
}

MMSYSTEM_EXPORT int mciGetErrorString(uint32_t error, char* text, unsigned size) {
    for (const ErrorText& e : kErrorTexts)
        if (e.error == error) {
            copy_out(e.text, text, size);
            return 1;
        }
    copy_out("", text, size);
    return 0;
}
