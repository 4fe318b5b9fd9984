#include "transcription/MediaDecoder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/StringUtil.h"
#include "tests/support/TempDir.h"
#include "tests/transcription/MediaFixtures.h"

namespace {

constexpr double kSeconds = 3.0;
constexpr int kRate = 16000;

struct DecodeResult {
    int calls = 0;
    bool success = false;
    int32_t duration = -1;
};

DecodeResult Decode(const std::string& source, const std::string& output) {
    std::atomic<bool> closing{false};
    DecodeResult result;
    DecodeToPcm(closing, Utf8ToWide(source), Utf8ToWide(output), [&result](bool success, int32_t duration) {
        ++result.calls;
        result.success = success;
        result.duration = duration;
    });
    return result;
}

// The media files are made once for the whole suite with the ffmpeg command.
class MediaDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        const auto sine = [](int rate) { return test::SineInput(440, rate, kSeconds); };
        std::vector<std::string> stereo = sine(44100);
        stereo.insert(stereo.end(), {"-ac", "2"});
        ASSERT_TRUE(test::MakeMedia(stereo, File("stereo.wav")));
        std::vector<std::string> mp3 = stereo;
        mp3.insert(mp3.end(), {"-c:a", "libmp3lame", "-b:a", "64k"});
        ASSERT_TRUE(test::MakeMedia(mp3, File("tone.mp3")));
        std::vector<std::string> six = sine(48000);
        six.insert(six.end(), {"-ac", "6", "-c:a", "flac"});
        ASSERT_TRUE(test::MakeMedia(six, File("six.flac")));
        ASSERT_TRUE(test::MakeMedia(sine(8000), File("narrow.wav")));
        std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=3"};
        std::vector<std::string> mp4 = video;
        const std::vector<std::string> audio = sine(44100);
        mp4.insert(mp4.end(), audio.begin(), audio.end());
        mp4.insert(mp4.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2",
                               "-movflags", "+faststart"});
        ASSERT_TRUE(test::MakeMedia(mp4, File("movie.mp4")));
        video.insert(video.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
        ASSERT_TRUE(test::MakeMedia(video, File("silent.mp4")));
        test::WriteWholeFile(File("音频 файл.wav"), test::ReadWholeFile(File("stereo.wav")));
    }

    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string File(const std::string& name) { return dir_->File(name); }

    static test::TempDir* dir_;
};

test::TempDir* MediaDecoderTest::dir_ = nullptr;

struct ToneCase {
    const char* file;
    int toleranceSamples;  // codecs with priming and padding end a frame or so off
};

TEST_F(MediaDecoderTest, DecodesEveryKindOfInputToSixteenKilohertzMonoAtTheSamePitch) {
    const ToneCase cases[] = {
        {"stereo.wav", 4}, {"tone.mp3", 400}, {"movie.mp4", 400},
        {"six.flac", 4},   {"narrow.wav", 4}, {"音频 файл.wav", 4},
    };
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = File(std::string(c.file) + ".pcm");
        const DecodeResult result = Decode(File(c.file), out);
        EXPECT_EQ(1, result.calls);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(3, result.duration);
        const std::string bytes = test::ReadWholeFile(out);
        EXPECT_EQ(0u, bytes.size() % 2);
        EXPECT_NEAR(kSeconds * kRate, bytes.size() / 2.0, c.toleranceSamples);
        // One second from the middle: 880 sign changes for 440 Hz.
        const std::vector<int16_t> samples = test::ReadPcm(out);
        EXPECT_NEAR(880, test::CountZeroCrossings(samples, kRate, 2 * kRate), 4);
        EXPECT_EQ(3, GetMediaDuration(Utf8ToWide(File(c.file))));
    }
}

// Every kind of file the transcription dialog offers decodes whole: none is
// mistaken for a cut-off file because of its container's notion of length.
TEST_F(MediaDecoderTest, EveryOfferedFileTypeDecodesWhole) {
    const std::pair<const char*, std::vector<std::string>> kinds[] = {
        {"wma", {"-c:a", "wmav2"}},     {"aac", {"-c:a", "aac"}},       {"3gp", {"-c:a", "aac", "-ar", "16000", "-ac", "1"}},
        {"avi", {"-c:a", "libmp3lame"}}, {"mov", {"-c:a", "aac"}},       {"mkv", {"-c:a", "libopus"}},
        {"mpeg", {"-c:a", "mp2"}},       {"ogg", {"-c:a", "libvorbis"}}, {"w4a", {"-f", "ipod", "-c:a", "aac"}},
        {"m4a", {"-c:a", "aac"}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.first);
        const std::string source = File(std::string("kind.") + kind.first);
        std::vector<std::string> args = test::SineInput(440, 44100, kSeconds);
        args.insert(args.end(), {"-ac", "2"});
        args.insert(args.end(), kind.second.begin(), kind.second.end());
        ASSERT_TRUE(test::MakeMedia(args, source));
        const DecodeResult result = Decode(source, source + ".pcm");
        EXPECT_TRUE(result.success);
        EXPECT_NEAR(kSeconds * kRate, test::ReadWholeFile(source + ".pcm").size() / 2.0, 0.1 * kRate);
    }
}

// A file that cannot be opened, holds no audio stream or gives no audio at
// all is the only input that fails.
TEST_F(MediaDecoderTest, FailsForInputWithoutUsableAudio) {
    test::WriteWholeFile(File("garbage.wav"), std::string(5000, 'x'));
    // The header of a WAV file up to its "data" chunk: an audio stream
    // without a single sample.
    const std::string wav = test::ReadWholeFile(File("stereo.wav"));
    const size_t data = wav.find("data");
    ASSERT_NE(std::string::npos, data);
    test::WriteWholeFile(File("header.wav"), wav.substr(0, data + 8));
    const char* cases[] = {"silent.mp4", "garbage.wav", "missing.wav", "header.wav"};
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        const DecodeResult result = Decode(File(name), File(std::string(name) + ".pcm"));
        EXPECT_EQ(1, result.calls);
        EXPECT_FALSE(result.success);
    }
    EXPECT_EQ(0, GetMediaDuration(Utf8ToWide(File("silent.mp4"))));
    EXPECT_EQ(0, GetMediaDuration(Utf8ToWide(File("missing.wav"))));
    // A file without audio still leaves its (empty) output behind.
    EXPECT_EQ("", test::ReadWholeFile(File("silent.mp4.pcm")));
}

// A recording cut off at its end (a download or a copy that stopped) gives
// the audio it holds, and is as long as that audio: the MP4 and MP3
// containers still declare their whole length.
TEST_F(MediaDecoderTest, AFileCutOffAtItsEndGivesWhatItHolds) {
    const std::pair<const char*, double> cases[] = {{"movie.mp4", 0.6}, {"stereo.wav", 0.5}, {"tone.mp3", 0.5}};
    for (const auto& [name, keep] : cases) {
        SCOPED_TRACE(name);
        const std::string cut = File(std::string("cut-") + name);
        test::Truncate(File(name), cut, keep);
        const DecodeResult result = Decode(cut, cut + ".pcm");
        EXPECT_EQ(1, result.calls);
        EXPECT_TRUE(result.success);
        const double samples = test::ReadWholeFile(cut + ".pcm").size() / 2.0;
        EXPECT_GT(samples, 0.25 * kSeconds * kRate);
        EXPECT_LT(samples, 0.8 * kSeconds * kRate);
        EXPECT_NEAR(samples / kRate, result.duration, 0.5);
    }
    EXPECT_EQ(3, GetMediaDuration(Utf8ToWide(File("cut-tone.mp3"))));
}

// A few damaged bytes in the middle (a bad sector, a glitch in a download)
// cost the frames they hit, as in any player; the rest of the file is still
// the job's audio.
TEST_F(MediaDecoderTest, ADamagedFrameInTheMiddleIsSkippedAndTheRestDecoded) {
    for (const char* name : {"movie.mp4", "six.flac"}) {
        SCOPED_TRACE(name);
        std::string bytes = test::ReadWholeFile(File(name));
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 200; ++i) {
            bytes[i] = static_cast<char>(i * 37);
        }
        const std::string damaged = File(std::string("damaged-") + name);
        test::WriteWholeFile(damaged, bytes);
        const std::string out = damaged + ".pcm";
        const DecodeResult result = Decode(damaged, out);
        EXPECT_EQ(1, result.calls);
        EXPECT_TRUE(result.success);
        EXPECT_NEAR(kSeconds * kRate, test::ReadWholeFile(out).size() / 2.0, 0.1 * kRate);
    }
}

TEST_F(MediaDecoderTest, FailsWhenTheOutputCannotBeCreated) {
    const DecodeResult result = Decode(File("stereo.wav"), File("no/such/folder/out.pcm"));
    EXPECT_EQ(1, result.calls);
    EXPECT_FALSE(result.success);
}

// A playlist inside the chosen file must not make the decoder fetch anything:
// a listener on loopback stands in for the URL and must see no connection.
TEST_F(MediaDecoderTest, NeverFollowsAPlaylistToTheNetwork) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(listener, 4));
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a.wav";
    test::WriteWholeFile(File("list.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n" + url + "\n#EXT-X-ENDLIST\n");
    test::WriteWholeFile(File("list.ffconcat"), "ffconcat version 1.0\nfile '" + url + "'\n");

    for (const char* name : {"list.m3u8", "list.ffconcat"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Decode(File(name), File(std::string(name) + ".pcm")).success);
    }
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    close(listener);
}

TEST_F(MediaDecoderTest, ClosingStopsARunningDecodeSoon) {
    const std::string source = File("long.wav");
    ASSERT_TRUE(test::MakeMedia(test::SineInput(440, 8000, 1200), source));
    const std::string out = File("long.pcm");
    std::atomic<bool> closing{false};
    std::atomic<int> calls{0};
    std::atomic<bool> success{true};
    std::thread decoder([&] {
        DecodeToPcm(closing, Utf8ToWide(source), Utf8ToWide(out), [&](bool ok, int32_t) {
            success = ok;
            ++calls;
        });
    });
    // Wait until the decoder has written something, then ask it to stop.
    std::error_code error;
    while (calls == 0 && std::filesystem::file_size(out, error) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closing = true;
    decoder.join();
    EXPECT_EQ(1, calls);
    EXPECT_FALSE(success);
    EXPECT_LT(std::filesystem::file_size(out), 1200u * kRate * 2 / 2);
}

}  // namespace
