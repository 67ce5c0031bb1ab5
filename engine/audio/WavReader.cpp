/*
 * Parses a WAVE file held in memory into interleaved float samples. ReadWav walks the chunks in
 * file order, checks and remembers the format, and converts the first data chunk through
 * ReadSample, where it stops. The format must therefore come before the data. An error does not
 * always mean an empty result: truncated data sets the error and still returns the samples that
 * are there.
 */
#include "engine/audio/WavReader.h"

#include <cstring>

namespace engine {
namespace {

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
// Bytes are assembled by shifts, so the result depends neither on the host's byte order nor on the
// alignment of `p`.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Expects a format and bit size that ReadWav has accepted; the last branch of each case takes
// whatever size is left, 64-bit float or 32-bit integer.
float ReadSample(const uint8_t* p, uint16_t format, int bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            uint32_t u = U32(p);
            float f;
            // Copies the bit pattern; a cast would convert the integer's value instead.
            std::memcpy(&f, &u, 4);
            return f;
        }
        uint64_t u = uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32);
        double d;
        std::memcpy(&d, &u, 8);
        return float(d);
    }
    switch (bits) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
            // gives about 0.992.
            return (float(p[0]) - 128.0f) / 128.0f;
        case 16:
            return float(int16_t(U16(p))) / 32768.0f;
        case 24: {
            // The three bytes go into the top of the word so that the shift back down extends the
            // sign: FF FF FF becomes 0xFFFFFF00, then -1.
            int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            return float(v) / 8388608.0f;
        }
        default:
            // Divided as a double, since a float cannot hold every 32-bit integer exactly.
            return float(double(int32_t(U32(p))) / 2147483648.0);
    }
}

}  // namespace

bool LooksLikeWav(std::span<const uint8_t> bytes) {
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

WavData ReadWav(std::span<const uint8_t> bytes) {
    WavData out;
    if (!LooksLikeWav(bytes)) {
        out.error = "not a RIFF/WAVE file";
        return out;
    }
    const uint8_t* base = bytes.data();
    // The RIFF size is ignored: streamed files often leave it 0 or wrong, the byte count is truth.
    size_t pos = 12;
    bool haveFormat = false;
    uint16_t format = 0;
    int bits = 0;
    size_t blockAlign = 0;
    // A chunk header takes 8 bytes. This condition also keeps `available` from wrapping below
    // zero.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = base + pos;
        uint32_t size = U32(chunk + 4);
        size_t body = pos + 8;
        size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Both the declared size and the bytes really present must cover the 16 bytes read
            // below.
            if (size < 16 || available < 16) {
                out.error = "WAVE format chunk is too short";
                return out;
            }
            const uint8_t* f = base + body;
            format = U16(f);
            int channels = U16(f + 2);
            uint32_t rate = U32(f + 4);
            blockAlign = U16(f + 12);
            bits = U16(f + 14);
            if (format == kFormatExtensible) {
                if (size < 40 || available < 40) {
                    out.error = "WAVE extensible format chunk is too short";
                    return out;
                }
                format = U16(f + 24);  // the first two bytes of the sub-format GUID
            }
            if (format != kFormatPcm && format != kFormatFloat) {
                out.error = "WAVE sample format " + std::to_string(format) + " is not supported";
                return out;
            }
            bool bitsOk = format == kFormatPcm ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                                               : (bits == 32 || bits == 64);
            if (!bitsOk) {
                out.error = "WAVE with " + std::to_string(bits) + "-bit samples is not supported";
                return out;
            }
            if (channels != 1 && channels != 2) {
                out.error = "WAVE with " + std::to_string(channels) + " channels is not supported";
                return out;
            }
            if (rate < 1 || rate > 768000) {
                out.error = "WAVE sample rate " + std::to_string(rate) + " is out of range";
                return out;
            }
            // Rules out padded sample layouts, so samples can be read back to back. It also makes
            // `blockAlign` at least 1 for the division further down.
            if (blockAlign != size_t(channels) * size_t(bits / 8)) {
                out.error = "WAVE block size does not match its channels and sample size";
                return out;
            }
            out.channels = channels;
            out.rate = int(rate);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                out.error = "WAVE data comes before its format";
                return out;
            }
            size_t length = size;
            // 0xFFFFFFFF marks a stream written before its length was known: the data runs on.
            if (size == 0xFFFFFFFFu) {
                length = available;
            } else if (length > available) {
                out.error =
                    "WAVE data truncated: " + std::to_string(available) + " of " + std::to_string(size) + " bytes";
                length = available;
            }
            // Whole frames only: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2 frames and
            // 4 samples, and the last 2 bytes are dropped.
            size_t frames = length / blockAlign;
            out.samples.resize(frames * size_t(out.channels));
            size_t step = size_t(bits / 8);
            const uint8_t* p = base + body;
            for (size_t i = 0; i < out.samples.size(); ++i, p += step) out.samples[i] = ReadSample(p, format, bits);
            // A truncation message set above is kept, as it says more.
            if (frames == 0 && out.error.empty()) out.error = "WAVE file has no samples";
            return out;
        }
        // Chunks are padded to an even length.
        uint64_t next = uint64_t(body) + uint64_t(size) + (size & 1u);
        // A body at 20 with size 5 puts the next chunk at 26. The sum is taken in 64 bits so that
        // a huge size cannot wrap and send the walk backwards.
        if (next > bytes.size()) break;
        pos = size_t(next);
    }
    out.error = haveFormat ? "WAVE file has no data chunk" : "WAVE file has no format chunk";
    return out;
}

}  // namespace engine
