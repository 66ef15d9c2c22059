/*
 * Turns either a typed signal description or one channel of a sound file into a stream of samples
 * in the host's integer range, held as doubles. Parsing yields components that a synthetic stream
 * mixes; opening a file checks it first and then hands the open handle to a file stream. Both
 * streams fill blocks of the requested length, pad the tail with zeros and return how many samples
 * were real. Both convert through one function, whose verdict they count together with the first
 * position. A failed read shows only as a short block, so the caller has to ask for the error
 * text.
 */
#include "hostapp/input_signal.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <sstream>

#include "hostapp/command_line.h"

// Widths other than 32 take the 16-bit branch, which also writes 16 back into bits so that it
// agrees with the limits. A fraction of 1.0 scales to 2147483520 at 32 bits, below the highest
// code, but to 32768 at 16 bits, one above it.
SampleFormat SampleFormatOf(int bits) {
    SampleFormat format;
    format.bits = bits;
    if (bits == 32) {
        format.fullScale = 2147483520.0;
        format.lowestCode = -2147483648.0;
        format.highestCode = 2147483647.0;
    } else {
        format.bits = 16;
        format.fullScale = 32768.0;
        format.lowestCode = -32768.0;
        format.highestCode = 32767.0;
    }
    return format;
}

double ToHostUnits(double fraction, const SampleFormat& format, SampleChange& change) {
    change = SampleChange::NONE;
    // Tested before scaling: an infinity would otherwise be clamped to a full-scale code, and a
    // NaN has no place in the clamp's ordering.
    if (!std::isfinite(fraction)) {
        change = SampleChange::NOT_FINITE;
        return 0.0;
    }
    const double scaled = std::round(fraction * format.fullScale);
    const double clipped = std::clamp(scaled, format.lowestCode, format.highestCode);
    // At 16 bits, 1.0 becomes 32768 and is lowered to 32767 without a report, because it is
    // legitimate full scale. 1.5 becomes 49152, ends at the same code and is reported.
    if (clipped != scaled && std::abs(fraction) > 1.0) change = SampleChange::CLIPPED;
    return clipped;
}

double ToHostUnits(double fraction, const SampleFormat& format) {
    SampleChange change = SampleChange::NONE;
    return ToHostUnits(fraction, format, change);
}

void SampleRepairs::Note(SampleChange change, std::uint64_t index) {
    if (change == SampleChange::NOT_FINITE) {
        // The count is tested before it is raised, so only the first occurrence stores its index.
        if (nonFinite++ == 0) firstNonFinite = index;
    } else if (change == SampleChange::CLIPPED) {
        if (clipped++ == 0) firstClipped = index;
    }
}

namespace {

std::string CountAndFirst(std::uint64_t count, const char* what, std::uint64_t first,
                          int sampleRate) {
    std::ostringstream text;
    // The cast keeps the fraction of a second: sample 22050 at 44100 Hz is reported at 0.5 s,
    // where integer division would give 0.
    text << count << (count == 1 ? " sample " : " samples ") << what << ", the first at "
         << static_cast<double>(first) / sampleRate << " s (sample " << first << ")";
    return text.str();
}

}  // namespace

// Returns an empty string when nothing was changed, so a caller can test the text instead of the
// counters.
std::string DescribeRepairs(const SampleRepairs& repairs, int sampleRate,
                            const SampleFormat& format) {
    std::string text;
    if (repairs.nonFinite > 0)
        text = CountAndFirst(repairs.nonFinite, "not finite (NaN or infinite) passed as silence",
                             repairs.firstNonFinite, sampleRate);
    if (repairs.clipped > 0) {
        const std::string what =
            "beyond full scale clipped to the " + std::to_string(format.bits) + "-bit range";
        text += (text.empty() ? "" : "; ") +
                CountAndFirst(repairs.clipped, what.c_str(), repairs.firstClipped, sampleRate);
    }
    return text.empty() ? text : "the input's samples needed changes: " + text;
}

// After a failure, components still holds the parts parsed before the bad one, so it is meaningful
// only when the result is true.
bool ParseSignalSpec(const std::string& spec, std::vector<SignalComponent>& components,
                     std::string& error) {
    components.clear();
    if (spec.empty()) {
        error = "--signal needs at least one part, e.g. \"sine:300:0.4,noise:-40\"";
        return false;
    }
    std::size_t begin = 0;
    // The comparison includes equality to catch a trailing comma. In "sine:300:0.4," the comma is
    // at 12 and begin becomes 13, the size, so one more pass finds the empty part. Without that
    // comma begin ends one past the size and the loop stops.
    while (begin <= spec.size()) {
        const std::size_t comma = std::min(spec.find(',', begin), spec.size());
        const std::string part = spec.substr(begin, comma - begin);
        begin = comma + 1;
        if (part.empty()) {
            error = "--signal: \"" + spec +
                    "\" has an empty part: a comma at its start or end, or two in a row";
            return false;
        }
        std::vector<std::string> fields;
        std::stringstream fieldStream(part);
        std::string field;
        while (std::getline(fieldStream, field, ':')) fields.push_back(field);
        SignalComponent component;
        if (fields.size() == 3 && fields[0] == "sine") {
            component.kind = SignalComponent::Kind::SINE;
            if (!ParseWholeDouble(fields[1], component.frequency) || component.frequency < 0.0 ||
                !ParseWholeDouble(fields[2], component.amplitude)) {
                error =
                    "--signal: \"" + part +
                    "\" needs a frequency of at least 0 Hz and an amplitude (sine:HZ:AMPLITUDE)";
                return false;
            }
        } else if (fields.size() == 2 && fields[0] == "noise") {
            component.kind = SignalComponent::Kind::NOISE;
            double decibels = 0.0;
            if (!ParseWholeDouble(fields[1], decibels)) {
                error = "--signal: \"" + part + "\" needs a level in dB (noise:DB)";
                return false;
            }
            // -40 dB gives 10^-2 = 0.01. The generator has unit variance, so this is the RMS level
            // of the noise, whereas a sine's amplitude is its peak.
            component.amplitude = std::pow(10.0, decibels / 20.0);
        } else {
            error = "--signal: \"" + part + "\" is neither sine:HZ:AMPLITUDE nor noise:DB";
            return false;
        }
        components.push_back(component);
    }
    return true;
}

// These are warnings only: the components are left as they are.
std::vector<std::string> SignalWarnings(const std::vector<SignalComponent>& components,
                                        int sampleRate) {
    std::vector<std::string> warnings;
    const double half = 0.5 * sampleRate;
    for (const SignalComponent& component : components) {
        if (component.kind != SignalComponent::Kind::SINE || component.frequency < half) continue;
        // Sampled at the rate, the tone is the one its frequency folds to in [0, rate / 2].
        double folded = std::fmod(component.frequency, static_cast<double>(sampleRate));
        // At 44100 Hz, a 30000 Hz sine is mirrored to 14100 Hz, while 50000 Hz leaves a remainder
        // of 5900 Hz and needs no mirroring.
        if (folded > half) folded = sampleRate - folded;
        std::ostringstream text;
        text << "--signal: the sine at " << component.frequency
             << " Hz is at or above half the sample rate (" << half << " Hz): sampled at "
             << sampleRate << " Hz it ";
        // The sines start at phase zero, so at half the rate each sample lands on a zero crossing,
        // and at a multiple of the rate the phase moves by whole turns.
        if (folded == 0.0 || folded == half) {
            text << "is 0 in every sample";
        } else {
            text << "shows as a tone at " << folded << " Hz";
        }
        warnings.push_back(text.str());
    }
    return warnings;
}

namespace {

// Gaussian white noise with unit variance from a fixed seed (Box-Muller on a 64-bit Mersenne
// Twister), so that a signal is the same on every run and every platform.
class WhiteNoise {
public:
    // Two uniform draws give two independent normal values. The cosine one is returned and the
    // sine one kept, so the engine advances only on every second call.
    double Next() {
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        // u1 in (0, 1]: the logarithm stays finite.
        const double u1 = 1.0 - static_cast<double>(engine_() >> 11) * 0x1.0p-53;
        const double u2 = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
        const double radius = std::sqrt(-2.0 * std::log(u1));
        const double angle = 2.0 * std::numbers::pi * u2;
        spare_ = radius * std::sin(angle);
        haveSpare_ = true;
        return radius * std::cos(angle);
    }

private:
    // The seed and the number of draws are part of the output: changing either alters the noise,
    // and streams built alike produce identical noise.
    std::mt19937_64 engine_{20240601u};
    double spare_ = 0.0;
    bool haveSpare_ = false;
};

// The synthetic mix, made sample by sample as the blocks are asked for.
class SyntheticStream final : public SampleStream {
public:
    SyntheticStream(const std::vector<SignalComponent>& components, int sampleRate,
                    std::uint64_t frameCount, const SampleFormat& format)
        : components_(components), format_(format) {
        sampleRate_ = sampleRate;
        frameCount_ = frameCount;
    }

    // With 1000 frames and blocks of 512, the calls return 512, then 488 followed by 24 zeros,
    // then 0.
    std::size_t ReadBlock(double* block, std::size_t length) override {
        // next_ never passes frameCount_, so the unsigned subtraction cannot wrap.
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, frameCount_ - next_));
        for (std::size_t i = 0; i < count; ++i, ++next_) {
            double fraction = 0.0;
            for (const SignalComponent& component : components_) {
                if (component.kind == SignalComponent::Kind::SINE) {
                    // The phase comes from the absolute sample index, so rounding errors do not
                    // add up and a tone continues unbroken across blocks. For 300 Hz at 48000 Hz,
                    // sample 40 is a quarter turn; amplitude 0.4 then gives 13107 at 16 bits.
                    fraction += component.amplitude *
                                std::sin(2.0 * std::numbers::pi * component.frequency *
                                         static_cast<double>(next_) / sampleRate_);
                } else {
                    // Noise components take turns on one generator, so two of them get different
                    // values and their order affects the result.
                    fraction += component.amplitude * noise_.Next();
                }
            }
            SampleChange change = SampleChange::NONE;
            // Conversion follows the mixing, so only the sum is rounded and clipped, not the
            // single components.
            block[i] = ToHostUnits(fraction, format_, change);
            repairs_.Note(change, next_);
        }
        std::fill(block + count, block + length, 0.0);
        return count;
    }

private:
    std::vector<SignalComponent> components_;
    SampleFormat format_;
    WhiteNoise noise_;
    std::uint64_t next_ = 0;  // index of the next sample
};

// One channel of a sound file, read through a small interleaved buffer of all its channels.
class SoundFileStream final : public SampleStream {
public:
    // Takes ownership of file. The channel count must be at least 1, since it is a divisor below,
    // and channel must lie within it, since it is an offset into each frame.
    SoundFileStream(SNDFILE* file, const SF_INFO& info, int channel, std::uint64_t frameCount,
                    const SampleFormat& format, std::string path)
        : file_(file, &sf_close),
          channels_(info.channels),
          channel_(channel),
          format_(format),
          path_(std::move(path)) {
        sampleRate_ = info.samplerate;
        frameCount_ = frameCount;
        remaining_ = frameCount;
        // At most INTERLEAVED_SAMPLES values whatever the number of channels.
        chunkFrames_ = std::max<std::size_t>(1, INTERLEAVED_SAMPLES / channels_);
        interleaved_.resize(chunkFrames_ * static_cast<std::size_t>(channels_));
    }
    std::size_t ReadBlock(double* block, std::size_t length) override {
        std::size_t filled = 0;
        while (filled < length && remaining_ > 0) {
            // Counted in frames, not values. A block longer than the chunk takes several reads,
            // and remaining_ enforces any time limit set at opening.
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>({length - filled, chunkFrames_, remaining_}));
            // libsndfile hands integer samples as doubles normalised to [-1, 1): a 16-bit file read
            // for a 16-bit host gives back its own sample values exactly. Float and double samples
            // come as they are stored, unscaled and unclipped.
            const sf_count_t got =
                sf_readf_double(file_.get(), interleaved_.data(), static_cast<sf_count_t>(wanted));
            if (got <= 0) {
                // The file ends sooner than its header said, or cannot be read further.
                remaining_ = 0;
                // The code stays at no error when the data merely ends early, and Error() is then
                // empty. With remaining_ at 0, later calls return only zeros without touching the
                // file.
                readError_ = sf_error(file_.get());
                break;
            }
            for (sf_count_t f = 0; f < got; ++f) {
                SampleChange change = SampleChange::NONE;
                // With two channels, frame 3 of channel 1 is at 3 * 2 + 1 = 7.
                block[filled++] =
                    ToHostUnits(interleaved_[static_cast<std::size_t>(f) * channels_ + channel_],
                                format_, change);
                // given_ runs on across blocks while filled restarts at 0, so positions count from
                // the start of the stream.
                repairs_.Note(change, given_++);
            }
            remaining_ -= static_cast<std::uint64_t>(got);
        }
        std::fill(block + filled, block + length, 0.0);
        return filled;
    }

    std::string Error() const override {
        if (readError_ == SF_ERR_NO_ERROR) return {};
        return "cannot read sound file " + path_ + ": " + sf_error_number(readError_);
    }

private:
    static constexpr std::size_t INTERLEAVED_SAMPLES = 65536;
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file_;  // closed with the stream
    int channels_;
    int channel_;
    SampleFormat format_;
    std::string path_;
    std::uint64_t remaining_ = 0;
    std::uint64_t given_ = 0;  // index of the next sample
    std::size_t chunkFrames_ = 0;
    std::vector<double> interleaved_;
    int readError_ = SF_ERR_NO_ERROR;
};

}  // namespace

std::unique_ptr<SampleStream> MakeSyntheticStream(const std::vector<SignalComponent>& components,
                                                  int sampleRate, std::uint64_t frameCount,
                                                  const SampleFormat& format) {
    return std::make_unique<SyntheticStream>(components, sampleRate, frameCount, format);
}

// On failure returns null with both failure and error set; on success error is left untouched.
std::unique_ptr<SampleStream> OpenSoundFile(const std::string& path, int channel, double maxSeconds,
                                            const SampleFormat& format, SoundFileError& failure,
                                            std::string& error) {
    // The default for the early returns; only those with a more specific cause overwrite it.
    failure = SoundFileError::UNREADABLE;
    std::error_code ec;
    // The error_code overload does not throw. A missing path gives false here and is reported by
    // sf_open instead.
    if (std::filesystem::is_directory(path, ec)) {
        error = "cannot read sound file " + path + ": it is a folder, not a file";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read sound file " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        // Until the stream takes the handle over, it is a bare pointer, so each early return has
        // to close it.
        sf_close(file);
        error = "sound file " + path + " has no channels or no sample rate";
        return nullptr;
    }
    if (channel >= info.channels) {
        sf_close(file);
        failure = SoundFileError::BAD_CHANNEL;
        error = "--channel " + std::to_string(channel) + ": " + path + " has " +
                std::to_string(info.channels) + " channel(s), numbered from 0";
        return nullptr;
    }
    // A negative frame count would turn into a huge unsigned one.
    std::uint64_t frames = static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0));
    // A limit of zero or less means the whole file. 1.5 s at 44100 Hz allows 66150 frames, and a
    // partial frame is dropped.
    if (maxSeconds > 0.0)
        frames = std::min(frames, static_cast<std::uint64_t>(maxSeconds * info.samplerate));
    if (frames == 0) {
        sf_close(file);
        std::ostringstream message;
        // The file has frames but the limit allows none: 0.00001 s at 44100 Hz is 0.441 of a
        // frame, cut to 0.
        if (info.frames > 0) {
            failure = SoundFileError::NO_SAMPLE_IN_TIME;
            message << "takes no sample of " << path << " at " << info.samplerate
                    << " Hz; give at least " << 1.0 / info.samplerate << " s";
        } else {
            message << "sound file " << path << " holds no samples";
        }
        error = message.str();
        return nullptr;
    }
    // Normalised doubles, whatever the library's default: integer samples scaled to full scale 1,
    // float samples as stored.
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    // From here the stream closes the file, so no sf_close may follow.
    auto stream = std::make_unique<SoundFileStream>(file, info, channel, frames, format, path);
    stream->SetDescription(path + " (channel " + std::to_string(channel) + ", " +
                           std::to_string(info.samplerate) + " Hz)");
    failure = SoundFileError::NONE;
    return stream;
}
