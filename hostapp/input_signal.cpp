#include "hostapp/input_signal.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <sstream>

#include "hostapp/command_line.h"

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

double ToHostUnits(double fraction, const SampleFormat& format) {
    const double scaled = std::round(fraction * format.fullScale);
    if (!(scaled >= format.lowestCode)) return format.lowestCode;  // NaN goes low too
    return std::min(scaled, format.highestCode);
}

bool ParseSignalSpec(const std::string& spec, std::vector<SignalComponent>& components,
                     std::string& error) {
    components.clear();
    std::stringstream parts(spec);
    std::string part;
    while (std::getline(parts, part, ',')) {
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
            component.amplitude = std::pow(10.0, decibels / 20.0);
        } else {
            error = "--signal: \"" + part + "\" is neither sine:HZ:AMPLITUDE nor noise:DB";
            return false;
        }
        components.push_back(component);
    }
    if (components.empty() || spec.back() == ',') {
        error = "--signal needs at least one part, e.g. \"sine:300:0.4,noise:-40\"";
        return false;
    }
    return true;
}

namespace {

// Gaussian white noise with unit variance from a fixed seed (Box-Muller on a 64-bit Mersenne
// Twister), so that a signal is the same on every run and every platform.
class WhiteNoise {
public:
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
    std::mt19937_64 engine_{20240601u};
    double spare_ = 0.0;
    bool haveSpare_ = false;
};

}  // namespace

InputSignal SynthesizeSignal(const std::vector<SignalComponent>& components, int sampleRate,
                             std::size_t frameCount, const SampleFormat& format) {
    InputSignal signal;
    signal.sampleRate = sampleRate;
    signal.samples.resize(frameCount);
    WhiteNoise noise;
    for (std::size_t n = 0; n < frameCount; ++n) {
        double fraction = 0.0;
        for (const SignalComponent& component : components) {
            if (component.kind == SignalComponent::Kind::SINE) {
                fraction +=
                    component.amplitude * std::sin(2.0 * std::numbers::pi * component.frequency *
                                                   static_cast<double>(n) / sampleRate);
            } else {
                fraction += component.amplitude * noise.Next();
            }
        }
        signal.samples[n] = ToHostUnits(fraction, format);
    }
    return signal;
}

SoundFileError ReadSoundFile(const std::string& path, int channel, double maxSeconds,
                             const SampleFormat& format, InputSignal& signal, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read sound file " + path + ": " + sf_strerror(nullptr);
        return SoundFileError::UNREADABLE;
    }
    auto close = [&file]() { sf_close(file); };
    if (info.channels < 1 || info.samplerate < 1) {
        close();
        error = "sound file " + path + " has no channels or no sample rate";
        return SoundFileError::UNREADABLE;
    }
    if (channel >= info.channels) {
        close();
        error = "--channel " + std::to_string(channel) + ": " + path + " has " +
                std::to_string(info.channels) + " channel(s), numbered from 0";
        return SoundFileError::BAD_CHANNEL;
    }
    sf_count_t frames = info.frames;
    if (maxSeconds > 0.0)
        frames =
            std::min<sf_count_t>(frames, static_cast<sf_count_t>(maxSeconds * info.samplerate));
    signal.sampleRate = info.samplerate;
    signal.samples.clear();
    signal.samples.reserve(static_cast<std::size_t>(std::max<sf_count_t>(frames, 0)));

    // libsndfile hands doubles normalised to [-1, 1): a 16-bit file read for a 16-bit host gives
    // back its own sample values exactly.
    constexpr sf_count_t CHUNK_FRAMES = 16384;
    std::vector<double> chunk(static_cast<std::size_t>(CHUNK_FRAMES * info.channels));
    sf_count_t remaining = frames;
    while (remaining > 0) {
        const sf_count_t got =
            sf_readf_double(file, chunk.data(), std::min(remaining, CHUNK_FRAMES));
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f)
            signal.samples.push_back(
                ToHostUnits(chunk[static_cast<std::size_t>(f * info.channels + channel)], format));
        remaining -= got;
    }
    const int readError = sf_error(file);
    close();
    if (readError != SF_ERR_NO_ERROR) {
        error = "cannot read sound file " + path + ": " + sf_error_number(readError);
        return SoundFileError::UNREADABLE;
    }
    if (signal.samples.empty()) {
        error = "sound file " + path + " holds no samples";
        return SoundFileError::UNREADABLE;
    }
    signal.description = path + " (channel " + std::to_string(channel) + ", " +
                         std::to_string(info.samplerate) + " Hz)";
    return SoundFileError::NONE;
}
