/*
 * Plays a loaded wave buffer through an SDL audio device. The device callback copies from a shared
 * read position and, once that position reaches the end, sets ended_ under the mutex, wakes
 * waiters and bumps a process-wide eventfd. Each successful start_audio is matched by one
 * SDL_QuitSubSystem, either in play when no device opens or in stop.
 */
#include "sound.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "qxplat/mmsystem.h"

namespace mmsys {

namespace {

// Stays -1 until end_descriptor creates the eventfd; until then signal_end writes nothing.
int g_end_fd = -1;

void signal_end() {
    const uint64_t one = 1;
    // Each end adds one to the eventfd counter, so several ends before a drain still leave it
    // readable just once.
    if (g_end_fd >= 0) (void)!::write(g_end_fd, &one, sizeof one);
}

// Starts the audio subsystem for one output: false when there is no sound
// output to be had (the subsystem is then not kept).
bool start_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace

int end_descriptor() {
    if (g_end_fd < 0) g_end_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return g_end_fd;
}

void drain_end_descriptor() {
    uint64_t n = 0;
    // One read returns the counter and resets it to zero, so the descriptor stops being readable
    // until the next end.
    if (g_end_fd >= 0) (void)!::read(g_end_fd, &n, sizeof n);
}

Sound::~Sound() {
    // The device is closed first so the audio thread no longer reads samples_ when they are freed.
    stop();
    SDL_FreeWAV(samples_);
}

uint32_t Sound::load(const std::string& host_path, std::unique_ptr<Sound>* out) {
    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return qxplat::MCIERR_FILE_NOT_FOUND;
    std::unique_ptr<Sound> s(new Sound);
    if (!SDL_LoadWAV(host_path.c_str(), &s->spec_, &s->samples_, &s->size_))
        return qxplat::MCIERR_INVALID_FILE;
    // Whole sample frames only.
    const Uint32 frame =
        Uint32(SDL_AUDIO_BITSIZE(s->spec_.format) / 8) * std::max<Uint32>(s->spec_.channels, 1);
    // Drops a trailing partial frame: for 16-bit stereo a frame is 4 bytes, so a size of 10
    // becomes 8.
    s->size_ -= s->size_ % frame;
    *out = std::move(s);
    return 0;
}

void Sound::fill(void* self, Uint8* stream, int len) {
    Sound& s = *static_cast<Sound*>(self);
    const size_t n = std::min(size_t(len), s.size_ - s.position_);
    std::memcpy(stream, s.samples_ + s.position_, n);
    // Pads the rest of the buffer with silence. For example, with len 4096, size 10000 and
    // position 8000, 2000 bytes are copied and 2096 are filled.
    std::memset(stream + n, s.spec_.silence, size_t(len) - n);
    s.position_ += n;
    if (s.position_ < s.size_) return;
    {
        std::lock_guard<std::mutex> lock(s.mutex_);
        // The callback keeps running on silence after the end, so this check makes waiters be
        // woken and the descriptor bumped only once per play.
        if (s.ended_) return;
        s.ended_ = true;
    }
    s.ended_cv_.notify_all();
    signal_end();
}

void Sound::play() {
    if (output_) {
        if (!finished()) return;
        stop();
    }
    if (position_ >= size_) position_ = 0;
    ended_ = false;
    if (size_ == 0 || !start_audio()) {
        // With no device open, the position is left at the end, and playing() and finished() both
        // report false.
        position_ = size_;
        return;
    }
    SDL_AudioSpec want = spec_;
    // Buffers of about 1/32 s (SDL lets two of them drain at a close).
    want.samples = 64;
    while (want.samples * 2 <= spec_.freq / 32) want.samples *= 2;
    want.callback = &Sound::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    output_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!output_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        position_ = size_;
        return;
    }
    // fill pads with this value, so it must be the silence of the format actually opened.
    spec_.silence = have.silence;
    // The eventfd must exist before unpausing, otherwise the first end would be dropped by
    // signal_end.
    end_descriptor();
    SDL_PauseAudioDevice(output_, 0);
}

void Sound::stop() {
    if (!output_) return;
    SDL_CloseAudioDevice(output_);
    output_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
}

bool Sound::playing() const {
    if (!output_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return !ended_;
}

bool Sound::finished() const {
    if (!output_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

void Sound::wait() {
    if (!output_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    ended_cv_.wait(lock, [this] { return ended_; });
}

}  // namespace mmsys
