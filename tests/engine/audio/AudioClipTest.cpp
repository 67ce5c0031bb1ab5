// Clip loading: whole and streaming MPEG decode, the WAV reader, and what bad input gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "tests/engine/audio/AudioTestUtil.h"

using namespace engine;
using namespace audiotest;

namespace {

// One row sets both the input and the expectations of the decode test, so a new fixture needs a
// row here and no new code.
struct FixtureCase {
    const char* file;
    int rate;
    int channels;
    double seconds;
    int frameTolerance;  // MP3: one MPEG frame; WAV: exact
    // The test reads one entry per channel, so the 0 in the mono rows is not used.
    double toneHz[2];    // per channel
};

const FixtureCase kFixtures[] = {
    {"tone440_22050_mono.mp3", 22050, 1, 1.0, 576, {440, 0}},
    {"tone440_660_44100_stereo.mp3", 44100, 2, 2.0, 1152, {440, 660}},
    {"tone500_8000_stereo_s16.wav", 8000, 2, 0.25, 0, {500, 1000}},
    {"tone500_8000_mono_f32.wav", 8000, 1, 0.25, 0, {500, 0}},
};

TEST(AudioClipDecode, FixturesKeepLengthRateChannelsAndPitch) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        AudioClipResult result = AudioClip::FromFile(FixturePath(c.file));
        // Stops the test here on failure, because the next line dereferences the clip.
        ASSERT_TRUE(result.Ok()) << result.error;
        const AudioClip& clip = *result.clip;
        EXPECT_EQ(clip.Frequency(), c.rate);
        EXPECT_EQ(clip.Channels(), c.channels);
        EXPECT_TRUE(clip.IsStreamComplete());
        EXPECT_NEAR(double(clip.Samples()), c.seconds * c.rate, c.frameTolerance);
        // The extra sample leaves room for float rounding where the frame tolerance is 0: a WAV at
        // 8000 Hz may be off by 1/8000 s.
        EXPECT_NEAR(clip.length, c.seconds, double(c.frameTolerance + 1) / c.rate);

        // The tones were made at half scale (RMS 0.354); a reader that gets the sample format
        // wrong shows up as a wrong level or a wrong pitch.
        std::vector<float> samples = AllSamples(clip);
        EXPECT_NEAR(Rms(samples), 0.354, 0.03);
        for (int ch = 0; ch < c.channels; ++ch) {
            // Drops 50 ms at each end, so a fixture has to be longer than 0.1 s or the unsigned
            // count below wraps. For the 8000 Hz stereo WAV, skip is 400 and count is 2000 - 800 =
            // 1200, which gives 500 * 1200 / 8000 = 75 crossings on the left and 150 on the right.
            // Swapped channels therefore fail.
            size_t skip = size_t(c.rate / 20);  // leave out the encoder's edges
            size_t count = size_t(clip.Samples()) - 2 * skip;
            double expected = c.toneHz[ch] * double(count) / c.rate;
            EXPECT_NEAR(UpwardCrossings(samples, c.channels, ch, skip, count), expected, 2.0) << "channel " << ch;
        }
    }
}

TEST(AudioClipDecode, NameComesFromTheFileName) {
    AudioClipResult result = AudioClip::FromFile(FixturePath("tone440_22050_mono.mp3"));
    ASSERT_TRUE(result.clip);
    EXPECT_EQ(result.clip->name, "tone440_22050_mono");
}

// Decodes each file once as a whole for reference, then again through Feed in pieces of 1 to 700
// bytes that pay no heed to frame borders. A decoder that loses state between calls gives
// different samples.
TEST(AudioClipStream, RandomChunksGiveTheSameSamplesAsWholeDecode) {
    for (const char* file : {"tone440_22050_mono.mp3", "tone440_660_44100_stereo.mp3"}) {
        std::vector<uint8_t> bytes = FixtureBytes(file);
        AudioClipResult whole = AudioClip::FromMpegBytes(bytes);
        ASSERT_TRUE(whole.Ok()) << whole.error;
        std::vector<float> expected = AllSamples(*whole.clip);

        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(file) + " seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::uniform_int_distribution<size_t> chunk(1, 700);
            auto stream = AudioClip::CreateStream("stream");
            size_t offset = 0;
            int64_t lastSamples = 0;
            while (offset < bytes.size()) {
                size_t n = std::min(chunk(random), bytes.size() - offset);
                ASSERT_TRUE(stream->Feed(std::span(bytes).subspan(offset, n)));
                offset += n;
                // A piece may complete no frame, so the count may stand still, but it must not
                // shrink.
                EXPECT_GE(stream->Samples(), lastSamples);
                lastSamples = stream->Samples();
                // This holds even after the last byte has gone in: completion comes from
                // EndOfStream, not from running out of data.
                EXPECT_FALSE(stream->IsStreamComplete());
            }
            stream->EndOfStream();
            EXPECT_TRUE(stream->IsStreamComplete());
            EXPECT_FALSE(stream->HasError()) << stream->Error();
            EXPECT_EQ(stream->Frequency(), whole.clip->Frequency());
            EXPECT_EQ(stream->Channels(), whole.clip->Channels());
            // Exact float equality is meant: both paths must do the same arithmetic on the same
            // frames, so no tolerance is given.
            EXPECT_EQ(AllSamples(*stream), expected);
        }
    }
}

TEST(AudioClipStream, LengthGrowsWhileBytesArrive) {
    std::vector<uint8_t> bytes = FixtureBytes("tone440_660_44100_stereo.mp3");
    auto stream = AudioClip::CreateStream();
    // Before any bytes arrive the format is unknown, and both length and rate read as 0.
    EXPECT_EQ(stream->Length(), 0.0f);
    EXPECT_EQ(stream->Frequency(), 0);
    stream->Feed(std::span(bytes).first(bytes.size() / 2));
    // Half the bytes of a 2 s clip should give about 1 s. The bounds are wide because bytes and
    // time need not run evenly. The field is read here and Length() elsewhere, so both have to
    // follow the stream.
    float half = stream->length;
    EXPECT_GT(half, 0.5f);
    EXPECT_LT(half, 1.5f);
    stream->Feed(std::span(bytes).subspan(bytes.size() / 2));
    stream->EndOfStream();
    EXPECT_NEAR(stream->Length(), 2.0f, 0.03f);
    // Bytes after the end are refused.
    EXPECT_FALSE(stream->Feed(std::span(bytes).first(100)));
}

// --- WAV reader ---------------------------------------------------------------------------

struct WavFormat {
    uint16_t tag;  // 1 PCM, 3 float, 0xFFFE extensible
    // Read only when tag is 0xFFFE; the other rows leave it 0.
    uint16_t subFormat;
    int bits;
    int channels;
};

// Writes the low 16 bits, low byte first whatever the host's byte order, as RIFF wants: 11025 is
// 0x2B11 and goes out as 0x11, 0x2B.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Encodes the interleaved samples first, since the data chunk's header needs their size, then
// writes the chunks in file order. The RIFF size stays 0, so the tests that use this also require
// a reader that accepts that.
std::vector<uint8_t> MakeWav(const WavFormat& f, int rate, const std::vector<float>& samples, bool withJunkChunk) {
    std::vector<uint8_t> data;
    // An extensible header keeps the real sample format in its sub-format, so the encoding below
    // must go by that and not by the tag.
    uint16_t format = f.tag == 0xFFFE ? f.subFormat : f.tag;
    for (float s : samples) {
        if (format == 3 && f.bits == 32) {
            uint32_t u;
            std::memcpy(&u, &s, 4);
            Put32(data, u);
        } else if (format == 3) {
            double d = s;
            uint64_t u;
            std::memcpy(&u, &d, 8);
            Put32(data, uint32_t(u));
            Put32(data, uint32_t(u >> 32));
        } else if (f.bits == 8) {
            // 8-bit WAV samples are unsigned around 128: -0.9 becomes -114 + 128 = 14, and 0.9
            // becomes 242.
            data.push_back(uint8_t(std::lround(s * 127.0f) + 128));
        } else {
            // 64-bit arithmetic keeps the 32-bit case, with a scale of 2^31, from overflowing.
            int64_t scale = int64_t(1) << (f.bits - 1);
            int64_t v = std::llround(double(s) * double(scale - 1));
            // Emits two's complement, low byte first. At 16 bits -0.9 is -29490, or 0x8CCE,
            // written as 0xCE, 0x8C.
            for (int b = 0; b < f.bits / 8; ++b) data.push_back(uint8_t(uint64_t(v) >> (8 * b)));
        }
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    if (withJunkChunk) {
        // Odd-sized chunks are padded; a reader that forgets lands one byte off.
        out.insert(out.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    }
    out.insert(out.end(), {'f', 'm', 't', ' '});
    bool extensible = f.tag == 0xFFFE;
    // The extensible form adds a 2-byte size field and 22 more bytes to the basic 16. The 22 are
    // valid bits (2), channel mask (4) and sub-format GUID (16).
    Put32(out, extensible ? 40 : 16);
    Put16(out, f.tag);
    Put16(out, uint32_t(f.channels));
    Put32(out, uint32_t(rate));
    Put32(out, uint32_t(rate * f.channels * f.bits / 8));
    Put16(out, uint32_t(f.channels * f.bits / 8));
    Put16(out, uint32_t(f.bits));
    if (extensible) {
        Put16(out, 22);
        Put16(out, uint32_t(f.bits));
        // The speaker mask: 3 is front left plus front right, 4 is front centre.
        Put32(out, f.channels == 2 ? 3 : 4);
        // The format code forms the first two bytes of the GUID; the fixed tail completes its 16
        // bytes.
        Put16(out, f.subFormat);
        const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        out.insert(out.end(), guidTail, guidTail + 14);
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(AudioClipWav, ReadsEverySupportedSampleFormat) {
    const WavFormat formats[] = {
        {1, 0, 8, 1},  {1, 0, 16, 2}, {1, 0, 24, 1},      {1, 0, 32, 2},
        {3, 0, 32, 1}, {3, 0, 64, 2}, {0xFFFE, 1, 16, 2}, {0xFFFE, 3, 32, 1},
    };
    std::vector<float> ramp;
    // The ramp stays within ±0.9 to avoid clipping, and its even count splits into 100 stereo
    // frames. Neighbours differ by about 0.009, far over the 16-bit tolerance, so swapped channels
    // show.
    for (int i = 0; i < 200; ++i) ramp.push_back(-0.9f + 1.8f * float(i) / 199.0f);
    for (const WavFormat& f : formats) {
        SCOPED_TRACE("tag " + std::to_string(f.tag) + " bits " + std::to_string(f.bits) + " channels " +
                     std::to_string(f.channels));
        // The 16-bit rows, plain and extensible, also carry the odd-sized chunk ahead of the
        // format chunk.
        AudioClipResult result = AudioClip::FromBytes(MakeWav(f, 11025, ramp, f.bits == 16));
        ASSERT_TRUE(result.Ok()) << result.error;
        EXPECT_EQ(result.clip->Frequency(), 11025);
        EXPECT_EQ(result.clip->Channels(), f.channels);
        EXPECT_EQ(result.clip->Samples(), int64_t(ramp.size()) / f.channels);
        std::vector<float> got = AllSamples(*result.clip);
        ASSERT_EQ(got.size(), ramp.size());
        // One 8-bit step is already about 0.008, while 1/16000 is about two 16-bit steps.
        float tolerance = f.bits == 8 ? 1.0f / 100 : 1.0f / 16000;
        for (size_t i = 0; i < ramp.size(); ++i) ASSERT_NEAR(got[i], ramp[i], tolerance) << "sample " << i;
    }
}

// --- Bad input ----------------------------------------------------------------------------

std::vector<uint8_t> Text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = uint8_t(random());
    return out;
}

// Overwrites bytes in place, so the file keeps its size and the other fields their offsets. The
// callers' offsets count on a 16-byte format chunk right after the 12-byte RIFF header: tag at 20,
// channels at 22, bits at 34, data chunk name at 36.
std::vector<uint8_t> WavWithHeaderField(size_t offset, std::vector<uint8_t> value) {
    std::vector<uint8_t> wav = FixtureBytes("tone500_8000_stereo_s16.wav");
    std::copy(value.begin(), value.end(), wav.begin() + long(offset));
    return wav;
}

TEST(AudioClipErrors, UnplayableInputGivesAnErrorAndNoClip) {
    std::string html = "<html><body>502 Bad Gateway</body></html>";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* errorPart;
    };
    // The explicit length is needed because the text holds zero bytes; without it the string would
    // end after five characters.
    std::vector<uint8_t> riffOnly = Text(std::string("RIFF\x24\x00\x00\x00WAVE", 12));
    // Each row names a fragment of the expected message. Random bytes get the looser "MPEG", as
    // chance patterns in them can resemble frame headers.
    const Case cases[] = {
        {"empty", {}, "no data"},
        {"html error page", Text(html), "no MPEG audio"},
        {"zeros", std::vector<uint8_t>(8192, 0), "no MPEG audio"},
        {"random bytes", RandomBytes(200000, 7), "MPEG"},
        {"RIFF header only", riffOnly, "no format chunk"},
        {"WAV with three channels", WavWithHeaderField(22, {3, 0}), "3 channels"},
        {"WAV with 12-bit samples", WavWithHeaderField(34, {12, 0}), "12-bit"},
        {"WAV in a-law", WavWithHeaderField(20, {6, 0}), "format 6"},
        {"WAV data chunk renamed", WavWithHeaderField(36, Text("junk")), "no data chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        AudioClipResult result = AudioClip::FromBytes(c.bytes, "bad");
        EXPECT_FALSE(result.clip);
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
        // The failure must reach the log under the clip's name as well as the caller through the
        // result.
        EXPECT_TRUE(log.ContainsError("audio clip bad")) << log.Joined();
    }
}

TEST(AudioClipErrors, TruncatedInputReportsItAndKeepsWhatDecoded) {
    struct Case {
        const char* file;
        double keep;  // fraction of the bytes kept
    };
    for (const Case& c : {Case{"tone440_660_44100_stereo.mp3", 0.6}, Case{"tone440_22050_mono.mp3", 0.5},
                          Case{"tone500_8000_stereo_s16.wav", 0.7}}) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = FixtureBytes(c.file);
        AudioClipResult full = AudioClip::FromBytes(bytes);
        ASSERT_TRUE(full.Ok());
        bytes.resize(size_t(double(bytes.size()) * c.keep));
        AudioClipResult cut = AudioClip::FromBytes(bytes);
        // Checks the clip and not Ok(), because truncated input yields a clip and an error
        // together.
        ASSERT_TRUE(cut.clip);
        EXPECT_NE(cut.error.find("truncated"), std::string::npos) << cut.error;
        EXPECT_GT(cut.clip->Length(), 0.15f * full.clip->Length());
        EXPECT_LT(cut.clip->Length(), full.clip->Length());
        // What was decoded is the start of the whole clip, sample for sample.
        std::vector<float> whole = AllSamples(*full.clip);
        std::vector<float> part = AllSamples(*cut.clip);
        // The cut clip is shorter, so this trims the reference to its length; vector equality
        // compares sizes too.
        whole.resize(part.size());
        EXPECT_EQ(part, whole);
    }
}

TEST(AudioClipErrors, StreamOfGarbageFailsAndCompletes) {
    LogCapture log;
    auto stream = AudioClip::CreateStream("narration");
    std::vector<uint8_t> garbage = RandomBytes(300000, 11);
    bool accepted = true;
    // Feeds 4096 bytes at a time, with 992 in the last of 74 pieces, and stops at the first
    // refusal. If no piece is refused, the error must show by EndOfStream.
    for (size_t offset = 0; offset < garbage.size() && accepted; offset += 4096)
        accepted = stream->Feed(std::span(garbage).subspan(offset, std::min<size_t>(4096, garbage.size() - offset)));
    stream->EndOfStream();
    EXPECT_TRUE(stream->HasError());
    EXPECT_TRUE(stream->IsStreamComplete());
    EXPECT_EQ(stream->Samples(), 0);
    // One failed stream logs one line, however many pieces it was fed and despite the EndOfStream
    // call.
    EXPECT_EQ(log.CountContaining("audio clip narration"), 1) << log.Joined();
}

TEST(AudioClipErrors, MissingFileIsAnError) {
    LogCapture log;
    AudioClipResult result = AudioClip::FromFile(FixturePath("no_such_clip.mp3"));
    EXPECT_FALSE(result.clip);
    EXPECT_NE(result.error.find("no_such_clip.mp3"), std::string::npos);
    EXPECT_TRUE(log.ContainsError("no_such_clip"));
}

}  // namespace
