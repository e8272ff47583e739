// One wave file played from memory over SDL2 audio.
//
// The samples are read whole when the file is opened. Each play opens an
// output of SDL's in the file's own format (SDL converts for the hardware
// where it must) and SDL's audio thread copies the samples into it; the end
// of the samples wakes waiters and writes to the end descriptor, which the
// message queue watches for the notices. Without sound output (the audio
// subsystem does not start, its driver is "dummy", or no output opens) a
// play ends at once: commands succeed and nothing is heard.
#pragma once
#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace mmsys {

class Sound {
public:
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Reads a wave file (host path): 0, MCIERR_FILE_NOT_FOUND or
    // MCIERR_INVALID_FILE.
    static uint32_t load(const std::string& host_path, std::unique_ptr<Sound>* out);

    // Plays on from the position (from the start when it is at the end); a
    // play in progress goes on.
    void play();
    // Closes the output; the position stays.
    void stop();
    // An output is open (from play until it is settled by stop).
    bool active() const { return output_ != 0; }
    // An output is open and its samples have not all been played.
    bool playing() const;
    // An output is open and every sample has been played.
    bool finished() const;
    // Until the samples of the play in progress have all been played.
    void wait();

private:
    Sound() = default;
    static void fill(void* self, Uint8* stream, int len);

    Uint8* samples_ = nullptr;
    Uint32 size_ = 0;
    SDL_AudioSpec spec_{};
    size_t position_ = 0;  // read by the audio thread while the output is open
    SDL_AudioDeviceID output_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable ended_cv_;
    bool ended_ = false;
};

// The descriptor that becomes readable when a play ends; drain() empties it.
int end_descriptor();
void drain_end_descriptor();

}  // namespace mmsys
