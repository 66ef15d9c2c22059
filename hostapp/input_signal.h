#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The signal the host feeds the effect: a sound file read with libsndfile or a synthetic mix of
// sines and white noise, both as 64-bit floating-point samples in the host's integer units (a
// full-scale sample is plus or minus the full-scale value of the sample format).

// The integer sample format the host announces to the effect.
struct SampleFormat {
    int bits = 16;            // 16 or 32
    double fullScale = 0.0;   // 32768 or 2147483520: what the effect divides by
    double lowestCode = 0.0;  // the sample range of the integer format
    double highestCode = 0.0;
};
SampleFormat SampleFormatOf(int bits);

// Converts a sample given as a fraction of full scale to the host's integer units: scaled, rounded
// to the nearest integer (halves away from zero) and clipped to the format's range.
double ToHostUnits(double fraction, const SampleFormat& format);

// One part of a synthetic signal.
struct SignalComponent {
    enum class Kind { SINE, NOISE };
    Kind kind = Kind::SINE;
    double frequency = 0.0;  // SINE: Hz
    double amplitude = 0.0;  // SINE: peak as a fraction of full scale; NOISE: RMS fraction
};

// Parses "sine:HZ:AMPLITUDE,noise:DB,...". On failure returns false with a one-line message.
bool ParseSignalSpec(const std::string& spec, std::vector<SignalComponent>& components,
                     std::string& error);

struct InputSignal {
    int sampleRate = 0;
    std::vector<double> samples;  // host integer units
    std::string description;      // what is being played, for the closing lines
};

// Sample n is the sum over the components, in order, of amplitude x full scale x
// sin(2 pi f n / rate) for the sines and of a Gaussian white-noise value (fixed seed, so the same
// command gives the same signal), then converted with ToHostUnits.
InputSignal SynthesizeSignal(const std::vector<SignalComponent>& components, int sampleRate,
                             std::size_t frameCount, const SampleFormat& format);

// Why reading a sound file did not work.
enum class SoundFileError { NONE, UNREADABLE, BAD_CHANNEL };

// Reads one channel of a sound file at its own rate, at most maxSeconds when that is positive.
SoundFileError ReadSoundFile(const std::string& path, int channel, double maxSeconds,
                             const SampleFormat& format, InputSignal& signal, std::string& error);
