#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The signal the host feeds the effect: a sound file read with libsndfile or a synthetic mix of
// sines and white noise, both as 64-bit floating-point samples in the host's integer units (a
// full-scale sample is plus or minus the full-scale value of the sample format), made or read one
// block at a time.

// The integer sample format the host announces to the effect.
struct SampleFormat {
    int bits = 16;            // 16 or 32
    double fullScale = 0.0;   // 32768 or 2147483520: what the effect divides by
    double lowestCode = 0.0;  // the sample range of the integer format
    double highestCode = 0.0;
};
SampleFormat SampleFormatOf(int bits);

// What the conversion to the host's units had to do to a sample beyond rounding it.
enum class SampleChange {
    NONE,
    NOT_FINITE,  // NaN or infinite: it carries no value and is passed as 0, silence
    CLIPPED,     // beyond full scale and beyond the format's range: clipped to its end
};

// Converts a sample given as a fraction of full scale to the host's integer units: scaled, rounded
// to the nearest integer (halves away from zero) and clipped to the format's range. A sample of
// exactly full scale that rounds one code beyond the range (+1 at 16 bits) is only rounded.
double ToHostUnits(double fraction, const SampleFormat& format);
double ToHostUnits(double fraction, const SampleFormat& format, SampleChange& change);

// The samples of an input that the conversion changed: how many of each kind, and the index of the
// first of each (counted from the input's first sample).
struct SampleRepairs {
    std::uint64_t nonFinite = 0;
    std::uint64_t firstNonFinite = 0;
    std::uint64_t clipped = 0;
    std::uint64_t firstClipped = 0;
    void Note(SampleChange change, std::uint64_t index);
};

// One line saying what the samples needed, e.g. "2 samples not finite (NaN or infinite) passed as
// silence, the first at 0.5 s (sample 4000); ...", or empty when nothing was changed.
std::string DescribeRepairs(const SampleRepairs& repairs, int sampleRate,
                            const SampleFormat& format);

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

// One line for each sine at or above half the sample rate: sampled, it is another tone (or none).
std::vector<std::string> SignalWarnings(const std::vector<SignalComponent>& components,
                                        int sampleRate);

// A signal that the host feeds the effect one block at a time: a synthetic mix or a sound file read
// as it goes, so that memory does not grow with the length of the input.
class SampleStream {
public:
    virtual ~SampleStream() = default;

    int SampleRate() const { return sampleRate_; }
    // The samples the stream is expected to give (a file may end sooner).
    std::uint64_t FrameCount() const { return frameCount_; }
    // What is being played, for the opening lines.
    const std::string& Description() const { return description_; }
    void SetDescription(std::string description) { description_ = std::move(description); }

    // Fills block[0, length) with the next samples of the input and zeros after its end; returns
    // how many input samples the block holds, 0 once the input is over. Allocates nothing.
    virtual std::size_t ReadBlock(double* block, std::size_t length) = 0;
    // Empty unless reading failed; the stream then gives no further samples.
    virtual std::string Error() const { return {}; }
    // What the conversion changed in the samples given so far. Read it on the thread that reads
    // the blocks, or after that thread has ended.
    const SampleRepairs& Repairs() const { return repairs_; }

protected:
    SampleRepairs repairs_;
    int sampleRate_ = 0;
    std::uint64_t frameCount_ = 0;
    std::string description_;
};

// Sample n is the sum over the components, in order, of amplitude x full scale x
// sin(2 pi f n / rate) for the sines and of a Gaussian white-noise value (fixed seed, so the same
// command gives the same signal), then converted with ToHostUnits.
std::unique_ptr<SampleStream> MakeSyntheticStream(const std::vector<SignalComponent>& components,
                                                  int sampleRate, std::uint64_t frameCount,
                                                  const SampleFormat& format);

// Why opening a sound file did not work.
enum class SoundFileError {
    NONE,
    UNREADABLE,
    BAD_CHANNEL,
    NO_SAMPLE_IN_TIME,  // maxSeconds is shorter than one sample; the message goes after "--seconds"
};

// Opens one channel of a sound file at its own rate, at most maxSeconds of it when that is
// positive. On failure returns null with the reason and a one-line message. The samples are read
// as doubles normalised to full scale 1, so that a float file's own values (NaN, infinities,
// values beyond full scale) reach the conversion, which says what they needed (Repairs).
std::unique_ptr<SampleStream> OpenSoundFile(const std::string& path, int channel, double maxSeconds,
                                            const SampleFormat& format, SoundFileError& failure,
                                            std::string& error);
