// The soundtrack's instruments. Drums are one-shot samples played at their
// own rate on C-4; pitched sounds are tuned so their notes sound in equal
// temperament (A-4 = 440 Hz). Looped tones are sums of partials that each fit
// a whole number of cycles into the loop, read from an exact sine table, so
// the loop seam is inaudible by construction.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/portable_math.h"
#include "forge/synth.h"

namespace synth {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;

int frames_for(double seconds) { return static_cast<int>(std::lround(seconds * sample_rate)); }

// sin(2 pi i / size) for i in 0..size-1: partials with whole cycle counts
// index it exactly, without phase drift.
std::vector<double> sine_table(int size) {
    std::vector<double> table(size);
    for (int i = 0; i < size; ++i) table[i] = portable::sin(two_pi * i / size);
    return table;
}

struct Partial {
    long cycles;     // whole cycles per loop
    double amplitude;
    long phase;      // start offset in table entries
};

// Adds the partials into `frames`, which is exactly one loop long.
void add_partials(std::vector<double>& frames, const std::vector<Partial>& partials) {
    const long loop = static_cast<long>(frames.size());
    const std::vector<double> table = sine_table(static_cast<int>(loop));
    for (const Partial& partial : partials) {
        long index = partial.phase % loop;
        const long step = partial.cycles % loop;
        for (double& frame : frames) {
            frame += partial.amplitude * table[index];
            index += step;
            if (index >= loop) index -= loop;
        }
    }
}

// A band-limited sawtooth of `cycles` per loop: harmonics up to `top_hz`,
// softened by a gentle low-pass at `soft_hz`.
void add_saw(std::vector<Partial>& partials, long cycles, double loop_seconds, double top_hz, double soft_hz,
             double gain, Noise& phases, long loop) {
    const double fundamental = cycles / loop_seconds;
    for (int h = 1; h * fundamental < top_hz; ++h) {
        const double ratio = h * fundamental / soft_hz;
        const double amplitude = gain / h / std::sqrt(1 + ratio * ratio * ratio * ratio);
        partials.push_back({cycles * h, amplitude, static_cast<long>((phases.next() + 1) * 0.5 * loop)});
    }
}

xm::Sample looped_sample(const char* name, std::vector<double> frames, double data_hz) {
    xm::Sample sample;
    sample.name = name;
    sample.loop = xm::LoopType::forward;
    sample.loop_start = 0;
    sample.loop_length = static_cast<uint32_t>(frames.size());
    sample.data = to_pcm(std::move(frames));
    tune(sample, data_hz);
    return sample;
}

xm::Sample one_shot(const char* name, std::vector<double> frames, double data_hz = 0) {
    block_dc(frames);
    xm::Sample sample;
    sample.name = name;
    sample.data = to_pcm(std::move(frames));
    tune(sample, data_hz > 0 ? data_hz : note_hz(49));  // unpitched: C-4 plays the data at its own rate
    return sample;
}

xm::Instrument instrument(const char* name, xm::Sample sample) {
    xm::Instrument result;
    result.name = name;
    result.samples.push_back(std::move(sample));
    return result;
}

// Attack to full volume, hold at `sustain_level` until key off, then fade out.
void set_sustain_envelope(xm::Instrument& instrument, uint16_t attack_ticks, uint16_t decay_ticks,
                          uint16_t sustain_level, uint16_t fadeout) {
    instrument.volume_envelope.points = {{0, 0}, {attack_ticks, 64},
                                         {static_cast<uint16_t>(attack_ticks + decay_ticks), sustain_level}};
    instrument.volume_envelope.sustain_point = 2;
    instrument.fadeout = fadeout;
}

// A flat envelope held until key off, then a fade: without a volume
// envelope a key off would cut a ringing one-shot dead.
void set_release(xm::Instrument& instrument, uint16_t fadeout) {
    instrument.volume_envelope.points = {{0, 64}, {1, 64}};
    instrument.volume_envelope.sustain_point = 1;
    instrument.fadeout = fadeout;
}

// The metallic core of the hi-hats and the crash: six square waves at
// inharmonic ratios, as analogue drum machines make them.
double metal(double t) {
    static constexpr double ratios[6] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};
    double sum = 0;
    for (double ratio : ratios) sum += portable::sin(two_pi * 317 * ratio * t) > 0 ? 1.0 : -1.0;
    return sum / 6;
}

std::vector<double> hat(double seconds, double decay, uint32_t seed) {
    Noise noise(seed);
    StateVariableFilter band, air;
    std::vector<double> frames(frames_for(seconds));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double t = i / sample_rate;
        band.run(0.6 * metal(t) + 0.5 * noise.next(), 6000, 0.5);
        air.run(band.band, 9000, 1.0);
        frames[i] = air.high * portable::exp(-t / decay) * std::min(1.0, t * 2000);
    }
    saturate(frames, 1.8);
    return frames;
}

}  // namespace

xm::Instrument make_kick() {
    Noise noise(11);
    StateVariableFilter click;
    std::vector<double> frames(frames_for(0.5));
    double phase = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double t = i / sample_rate;
        phase += two_pi * (47 + 125 * portable::exp(-t / 0.03)) / sample_rate;
        click.run(noise.next(), 3000, 1.0);
        const double body = portable::tanh(1.6 * portable::sin(phase)) * portable::exp(-t / 0.22);
        frames[i] = body + 0.35 * click.band * portable::exp(-t / 0.004);
    }
    return instrument("kick", one_shot("kick", frames));
}

xm::Instrument make_snare() {
    Noise noise(23);
    StateVariableFilter colour;
    std::vector<double> frames(frames_for(0.4));
    double phase = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double t = i / sample_rate;
        phase += two_pi * (185 * (1 + 0.5 * portable::exp(-t / 0.012))) / sample_rate;
        colour.run(noise.next(), 4200, 0.9);
        const double tone = (portable::sin(phase) + 0.4 * portable::sin(1.73 * phase)) * portable::exp(-t / 0.05);
        const double rattle = (colour.band + 0.4 * colour.high) * portable::exp(-t / 0.11);
        frames[i] = 0.55 * tone + rattle;
    }
    saturate(frames, 2.0);
    return instrument("snare", one_shot("snare", frames));
}

xm::Instrument make_clap() {
    Noise noise(37);
    StateVariableFilter band;
    std::vector<double> frames(frames_for(0.45));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double t = i / sample_rate;
        // Three short bursts 11 ms apart, then the room's tail.
        double level = 0;
        for (int burst = 0; burst < 3; ++burst) {
            const double since = t - 0.011 * burst;
            if (since >= 0) level = std::max(level, portable::exp(-since / 0.006));
        }
        if (t >= 0.022) level = std::max(level, 0.7 * portable::exp(-(t - 0.022) / 0.13));
        band.run(noise.next(), 1250, 0.7);
        frames[i] = band.band * level;
    }
    saturate(frames, 2.0);
    return instrument("clap", one_shot("clap", frames));
}

xm::Instrument make_closed_hat() { return instrument("closed hat", one_shot("closed hat", hat(0.12, 0.022, 41))); }

xm::Instrument make_open_hat() { return instrument("open hat", one_shot("open hat", hat(0.7, 0.2, 43))); }

xm::Instrument make_crash() {
    Noise noise(47);
    StateVariableFilter shimmer;
    std::vector<double> frames(frames_for(2.6));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double t = i / sample_rate;
        shimmer.run(0.5 * metal(t * 1.37) + noise.next(), 5200, 1.2);
        frames[i] = (shimmer.high + 0.5 * shimmer.band) * portable::exp(-t / 0.75) * std::min(1.0, t * 1500);
    }
    return instrument("crash", one_shot("crash", frames));
}

xm::Instrument make_bass() {
    // A sawtooth of 55.125 Hz (800 frames per cycle) whose low-pass closes
    // from 2.6 kHz to 520 Hz in the first 0.36 s; after that the spectrum is
    // fixed, so the last ten cycles form the loop exactly.
    constexpr int period = 800;
    constexpr int attack_cycles = 20, loop_cycles = 10;
    const std::vector<double> table = sine_table(period);
    std::vector<double> frames((attack_cycles + loop_cycles) * period);
    const double fundamental = sample_rate / period;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double t = std::min<double>(i, attack_cycles * period) / sample_rate;
        const double cutoff = 520 + 2100 * portable::exp(-t / 0.07);
        double sum = 0;
        for (int h = 1; h * fundamental < 7000; ++h) {
            const double ratio = h * fundamental / cutoff;
            sum += table[(h * i) % period] / h / (1 + ratio * ratio);
        }
        frames[i] = sum + 0.6 * table[i % period];  // a pure fundamental under the saw for weight
    }
    xm::Sample sample = looped_sample("bass", frames, fundamental);
    sample.loop_start = attack_cycles * period;
    sample.loop_length = loop_cycles * period;
    xm::Instrument result = instrument("bass", sample);
    result.volume_envelope.points = {{0, 64}, {6, 54}, {40, 40}};
    result.volume_envelope.sustain_point = 2;
    result.fadeout = 3000;
    return result;
}

xm::Instrument make_pad() {
    // Five saws 1 Hz apart around 220 Hz in a 2-second loop: every partial
    // completes whole cycles, and the chorus beat repeats with the loop.
    constexpr double loop_seconds = 2.0;
    const long loop = frames_for(loop_seconds);
    Noise phases(53);
    std::vector<Partial> partials;
    for (long detune : {-2L, -1L, 0L, 1L, 2L}) add_saw(partials, 440 + detune, loop_seconds, 9000, 3500, 1.0, phases, loop);
    std::vector<double> frames(loop);
    add_partials(frames, partials);
    saturate(frames, 2.2);
    xm::Instrument result = instrument("pad", looped_sample("pad", frames, 220));
    set_sustain_envelope(result, 18, 30, 56, 700);
    return result;
}

xm::Instrument make_air_pad() {
    // Soft low partials of 220 Hz, each doubled 0.5 Hz higher so it shimmers slowly.
    constexpr double loop_seconds = 4.0;
    const long loop = frames_for(loop_seconds);
    static constexpr double partial_levels[] = {1.0, 0.45, 0.3, 0.12, 0.18, 0.05, 0.07};
    Noise phases(59);
    std::vector<Partial> partials;
    for (int h = 1; h <= 7; ++h) {
        const long cycles = 880L * h;  // 220 Hz * 4 s
        for (long shimmer : {0L, 2L * h})
            partials.push_back({cycles + shimmer, partial_levels[h - 1], static_cast<long>((phases.next() + 1) * 0.5 * loop)});
    }
    std::vector<double> frames(loop);
    add_partials(frames, partials);
    xm::Instrument result = instrument("air pad", looped_sample("air pad", frames, 220));
    set_sustain_envelope(result, 60, 40, 60, 800);
    return result;
}

xm::Instrument make_lead() {
    // Two saws 2 Hz apart and a square an octave below, around 440 Hz in a 1-second loop.
    constexpr double loop_seconds = 1.0;
    const long loop = frames_for(loop_seconds);
    Noise phases(61);
    std::vector<Partial> partials;
    add_saw(partials, 440, loop_seconds, 10000, 5000, 1.0, phases, loop);
    add_saw(partials, 442, loop_seconds, 10000, 5000, 0.8, phases, loop);
    for (int h = 1; h * 220 < 6000; h += 2) partials.push_back({220L * h, 0.5 / h, 0});
    std::vector<double> frames(loop);
    add_partials(frames, partials);
    saturate(frames, 2.0);
    xm::Instrument result = instrument("lead", looped_sample("lead", frames, 440));
    set_sustain_envelope(result, 2, 10, 46, 1800);
    result.vibrato_type = 0;  // sine
    result.vibrato_sweep = 40;
    result.vibrato_depth = 3;
    result.vibrato_rate = 12;
    return result;
}

xm::Instrument make_pluck() {
    // Karplus-Strong string: a burst of filtered noise circulating through a
    // 200-frame delay with an averaging filter (period 200.5 frames).
    constexpr int delay = 200;
    Noise noise(67);
    StateVariableFilter soften;
    std::vector<double> frames(frames_for(1.4));
    double mean = 0;
    for (int i = 0; i < delay + 1; ++i) {
        soften.run(noise.next(), 5000, 1.0);
        frames[i] = soften.low;
        mean += frames[i] / (delay + 1);
    }
    // The string keeps whatever DC its first burst has; start it from none.
    for (int i = 0; i < delay + 1; ++i) frames[i] -= mean;
    for (std::size_t i = delay + 1; i < frames.size(); ++i)
        frames[i] = 0.497 * (frames[i - delay] + frames[i - delay - 1]);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] *= std::min(1.0, (frames.size() - i) / 2000.0);  // fade the very end
    saturate(frames, 2.5);  // tames the first burst, so the string rings louder
    xm::Instrument result = instrument("pluck", one_shot("pluck", frames, sample_rate / (delay + 0.5)));
    set_release(result, 4000);
    return result;
}

xm::Instrument make_bell() {
    // Two-operator FM at 440 Hz with the modulator at 3.5 times the carrier,
    // its index falling as the tone rings out.
    std::vector<double> frames(frames_for(3.0));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double t = i / sample_rate;
        const double index = 0.4 + 3.2 * portable::exp(-t / 0.35);
        const double modulator = portable::sin(two_pi * 1540 * t);
        const double carrier = portable::sin(two_pi * 440 * t + index * modulator);
        const double body = 0.35 * portable::sin(two_pi * 880 * t) * portable::exp(-t / 0.5);
        frames[i] = (carrier * portable::exp(-t / 1.1) + body) * std::min(1.0, t * 800) *
                    std::min(1.0, (frames.size() - i) / 4000.0);
    }
    xm::Instrument result = instrument("bell", one_shot("bell", frames, 440));
    set_release(result, 1400);
    return result;
}

xm::Instrument make_riser() {
    // One second of band-passed noise around 1.5 kHz at C-4. The noise is
    // periodic and filtered twice round, so the second pass is already in its
    // steady state and joins its own start seamlessly.
    const int loop = frames_for(1.0);
    Noise noise(71);
    std::vector<double> source(loop);
    for (double& value : source) value = noise.next();
    StateVariableFilter band;
    std::vector<double> frames(loop);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < loop; ++i) {
            band.run(source[i], 1500, 0.35);
            frames[i] = band.band;
        }
    xm::Instrument result = instrument("riser", looped_sample("riser", frames, note_hz(49)));
    set_sustain_envelope(result, 4, 1, 64, 1200);
    return result;
}

}  // namespace synth
