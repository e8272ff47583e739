// The media library of the program folder (mmsystem.so over SDL2 audio)
// behind MCISEND and PLAYMCIFILE: SDL's "disk" driver writes what is played
// to a file that must hold the wave file's samples; under its "dummy" driver
// commands succeed and nothing plays.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qx/media.h"
#include "qxplat/dos.h"
#include "qxplat/mmsystem.h"
#include "winutil_support.h"

namespace {

using namespace uwintest;
namespace fs = std::filesystem;

// A PCM wave file of 16-bit mono samples at 8000 Hz.
void write_wave(const fs::path& path, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
    };
    const uint32_t data = uint32_t(samples.size() * 2);
    tag("RIFF");
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    tag("data");
    u32(data);
    for (int16_t s : samples) u16(uint16_t(s));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::vector<int16_t> ramp(size_t n, int16_t step) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = int16_t(int(i) * step - 3000);
    return s;
}

class Mci : public UwinTest {
protected:
    void SetUp() override {
        UwinTest::SetUp();
        if (!fs::exists(qxtest::bin_dir() / "mmsystem.so"))
            GTEST_SKIP() << "no media library (built without SDL2)";
        // The program works in a folder of its own; the Windows directory
        // is the test's folder.
        fs::create_directories(dir() / "work");
        saved_cwd_ = fs::current_path();
        fs::current_path(dir() / "work");
        dos_reset();
        out_ = dir() / "played.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        qx::uwin::set_media_library((qxtest::bin_dir() / "mmsystem.so").c_str());
        chimes_ = ramp(3000, 7);
        write_wave(dir() / "work" / "CHIMES.WAV", chimes_);
    }
    void TearDown() override {
        if (!saved_cwd_.empty()) {
            char buf[8];
            MCISEND(nullptr, "close all", buf, sizeof buf);
            qx::uwin::set_media_library(nullptr);
            unsetenv("SDL_DISKAUDIOFILE");
            unsetenv("SDL_DISKAUDIODELAY");
            unsetenv("SDL_AUDIODRIVER");
            fs::current_path(saved_cwd_);
            dos_reset();
        }
        UwinTest::TearDown();
    }
    // What the disk driver wrote: the samples between silence (SDL writes
    // silence while an output is paused, as it is from its opening until
    // the play starts). The samples must not begin with silence.
    ::testing::AssertionResult played(const std::vector<int16_t>& samples) {
        std::ifstream f(out_, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t start = 0;
        while (start + 1 < raw.size() && !raw[start] && !raw[start + 1]) start += 2;
        const size_t n = samples.size() * 2;
        if (raw.size() - start < n)
            return ::testing::AssertionFailure() << "only " << raw.size() << " bytes played";
        if (std::memcmp(raw.data() + start, samples.data(), n) != 0)
            return ::testing::AssertionFailure() << "the samples differ";
        for (size_t i = start + n; i < raw.size(); ++i)
            if (raw[i]) return ::testing::AssertionFailure() << "no silence at byte " << i;
        fs::remove(out_);
        return ::testing::AssertionSuccess();
    }
    uint32_t send(const std::string& command, std::string* answer = nullptr, HWND callback = nullptr) {
        char buf[128] = {};
        const uint16_t r = MCISEND(callback, command.c_str(), buf, sizeof buf);
        if (answer) *answer = buf;
        if (r == 0) return 0;
        uint32_t error = 0;
        EXPECT_EQ(r, 226) << command;
        MCILASTERROR(&error, nullptr, 0);
        return error;
    }
    // The next MM_MCINOTIFY posted to w (waits for the end of a play).
    MSG notice(HWND w) {
        MSG m{};
        while (GetMessage(&m, w, MM_MCINOTIFY, MM_MCINOTIFY) > 0)
            if (m.message == MM_MCINOTIFY) return m;
        return MSG{};
    }
    fs::path out_, saved_cwd_;
    std::vector<int16_t> chimes_;
};

TEST_F(Mci, PlayingAFileOutputsItsSamples) {
    char buf[64] = "junk";
    EXPECT_EQ(PLAYMCIFILE(nullptr, "chimes.wav", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(played(chimes_));
    // An open device plays by its alias, again from the start once at the end.
    std::string id;
    EXPECT_EQ(send("open waveaudio!chimes.wav alias bell", &id), 0u);
    EXPECT_GT(std::atoi(id.c_str()), 0) << id;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(send("play bell wait"), 0u);
        EXPECT_TRUE(played(chimes_)) << i;
    }
    EXPECT_EQ(send("close bell"), 0u);
    EXPECT_EQ(send("play bell"), MCIERR_INVALID_DEVICE_NAME);
}

TEST_F(Mci, StatusAnswersTheMode) {
    char buf[64] = {};
    EXPECT_EQ(PLAYMCIFILE(nullptr, "mcisend status waveaudio mode", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "stopped");
    // A long sound plays on while commands are sent; stop ends it and its
    // notice says so.
    write_wave(dir() / "work" / "LONG.WAV", ramp(8000 * 60, 1));
    unsetenv("SDL_DISKAUDIODELAY");
    const HWND w = make_main();
    std::string mode;
    EXPECT_EQ(send("open long.wav", &mode), 0u);
    EXPECT_EQ(send("play long.wav notify", nullptr, w), 0u);
    EXPECT_EQ(send("status long.wav mode", &mode), 0u);
    EXPECT_EQ(mode, "playing");
    EXPECT_EQ(send("stop long.wav"), 0u);
    EXPECT_EQ(send("status long.wav mode", &mode), 0u);
    EXPECT_EQ(mode, "stopped");
    const MSG m = notice(w);
    EXPECT_EQ(m.wParam, WPARAM(MCI_NOTIFY_ABORTED));
}

TEST_F(Mci, NotifyPostsTheEndOfAPlay) {
    const HWND w = make_main();
    std::string id;
    EXPECT_EQ(send("open chimes.wav", &id), 0u);
    EXPECT_EQ(send("play chimes.wav notify", nullptr, w), 0u);
    const MSG m = notice(w);
    EXPECT_EQ(m.wParam, WPARAM(MCI_NOTIFY_SUCCESSFUL));
    EXPECT_EQ(std::to_string(m.lParam), id);
    EXPECT_TRUE(played(chimes_));
    // A device that is not open is opened for the play, and closed after.
    EXPECT_EQ(send("close chimes.wav"), 0u);
    EXPECT_EQ(send("play chimes.wav wait notify", nullptr, w), 0u);
    EXPECT_EQ(notice(w).wParam, WPARAM(MCI_NOTIFY_SUCCESSFUL));
    EXPECT_EQ(send("stop chimes.wav"), MCIERR_INVALID_DEVICE_NAME);
}

TEST_F(Mci, ErrorsAreMcisOwnWithTheirTexts) {
    std::ofstream(dir() / "work" / "NOISE.WAV") << "not a wave file";
    struct Case {
        const char* command;
        uint32_t error;
    };
    const Case cases[] = {
        {"", MCIERR_MISSING_COMMAND_STRING},
        {"rewind waveaudio", MCIERR_UNRECOGNIZED_COMMAND},
        {"open", MCIERR_MISSING_DEVICE_NAME},
        {"open nosuch", MCIERR_INVALID_DEVICE_NAME},
        {"open cdaudio", MCIERR_INVALID_DEVICE_NAME},
        {"open missing.wav", MCIERR_FILE_NOT_FOUND},
        {"open noise.wav", MCIERR_INVALID_FILE},
        {"open \"chimes.wav", MCIERR_NO_CLOSING_QUOTE},
        {"open chimes.wav shareable", MCIERR_UNRECOGNIZED_KEYWORD},
        {"open chimes.wav alias", MCIERR_MISSING_PARAMETER},
        {"open chimes.wav type sequencer", MCIERR_INVALID_DEVICE_NAME},
        {"status waveaudio", MCIERR_MISSING_PARAMETER},
        {"status waveaudio length", MCIERR_UNRECOGNIZED_KEYWORD},
        {"play waveaudio", MCIERR_FILENAME_REQUIRED},
        {"stop waveaudio", MCIERR_INVALID_DEVICE_NAME},
        {"sound NoSuchSound", MCIERR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) EXPECT_EQ(send(c.command), c.error) << c.command;
    EXPECT_EQ(send("open chimes.wav alias a"), 0u);
    EXPECT_EQ(send("open waveaudio!chimes.wav alias A"), MCIERR_DUPLICATE_ALIAS);
    // The failure's text is in the answer buffer and from MCILASTERROR.
    char buf[128] = {};
    EXPECT_EQ(MCISEND(nullptr, "open nosuch", buf, sizeof buf), 226);
    EXPECT_STREQ(buf, "No device of this name is open or known to the media system.");
    uint32_t error = 0;
    char text[128] = {};
    EXPECT_EQ(MCILASTERROR(&error, text, sizeof text), 0);
    EXPECT_EQ(error, MCIERR_INVALID_DEVICE_NAME);
    EXPECT_STREQ(text, buf);
}

TEST_F(Mci, ExtensionsAndSystemSoundsComeFromWinIni) {
    fs::copy_file(dir() / "work" / "CHIMES.WAV", dir() / "work" / "CHIMES.SND");
    std::ofstream(dir() / "WIN.INI")
        << "[mci extensions]\nwav=sequencer\nsnd=waveaudio\n"
        << "[sounds]\nSystemAsterisk=ding.wav,Asterisk\nSystemDefault=chimes.wav,Default\n";
    EXPECT_EQ(send("play chimes.wav wait"), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(send("play chimes.snd wait"), 0u);
    EXPECT_TRUE(played(chimes_));
    // A system sound's file is looked for in the Windows directory too; an
    // unknown sound plays the default.
    const std::vector<int16_t> ding = ramp(500, -11);
    write_wave(dir() / "DING.WAV", ding);
    EXPECT_EQ(send("sound SystemAsterisk wait"), 0u);
    EXPECT_TRUE(played(ding));
    EXPECT_EQ(send("sound NoSuchSound wait"), 0u);
    EXPECT_TRUE(played(chimes_));
}

TEST_F(Mci, WithoutSoundOutputCommandsSucceedSilently) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const HWND w = make_main();
    char buf[64] = {};
    EXPECT_EQ(PLAYMCIFILE(nullptr, "chimes.wav", buf, sizeof buf), 0);
    EXPECT_EQ(send("play chimes.wav notify", nullptr, w), 0u);
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, w, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(MCI_NOTIFY_SUCCESSFUL));
    EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
