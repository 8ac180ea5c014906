// zandrik-capture's options, each declared once on the shared option table;
// the checks of options that only make sense together follow the parse.
#include "tools/capture_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "parts/fog.h"
#include "parts/opening.h"
#include "parts/pictures.h"
#include "parts/shades.h"

// The 3D scene and the flares keep their end positions inside their own
// files (16 and 25); these two must stay in step with them.
const ShowPart show_parts[7] = {
    {"opening", 0, opening::end_position},
    {"scene3d", opening::end_position, 16},
    {"flares", 16, 25},
    {"pictures", 25, pictures::end_position},
    {"shades", pictures::end_position, shades::end_position},
    {"fog", shades::end_position, fog::end_position},
    {"light", fog::end_position, -1},
};

namespace {

// These names serve twice, as the list the --preset handler accepts and as the text of its error
// message. A name added here is therefore accepted and listed in one step, and is later handed on
// as the video's preset.
constexpr const char* x264_presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                        "medium",    "slow",      "slower",   "veryslow"};
// One day, 24 * 60 * 60 seconds. It caps both the --every interval of a contact sheet and the
// times given to --from and --to.
constexpr double longest_show_seconds = 86400;

// Succeeds only if the number takes up the whole text. from_chars skips no leading blanks, takes
// no plus sign and ignores the locale, so "12 ", "+12" and "12,5" are refused. Empty text is
// refused too.
template <typename Number>
bool read_whole(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check catches trailing characters: "12abc" parses as 12 without an error, but stops
    // three characters early.
    return error == std::errc() && end == text.data() + text.size();
}

// Both limits are inclusive. The caller's value is written only on success, so a refused text
// leaves the default or the earlier setting in place. A number too large for int is refused by
// from_chars itself rather than wrapped.
bool read_count(std::string_view text, int low, int high, int& value) {
    int parsed = 0;
    if (!read_whole(text, parsed) || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// A positive decimal number of seconds, at most a day.
bool read_seconds(std::string_view text, double& value) {
    double parsed = 0;
    // from_chars also reads "inf" and "nan" as doubles. NaN compares false with both limits, so
    // without the isfinite test it would pass as a valid interval.
    if (!read_whole(text, parsed) || !std::isfinite(parsed) || parsed <= 0 || parsed > longest_show_seconds)
        return false;
    value = parsed;
    return true;
}

// "WxH", both sides within the video limits.
bool read_size(std::string_view text, int& width, int& height) {
    // Splits at the first x: "1600x1200" gives 1600 and 1200. In "1600x1200x2" the second half is
    // "1200x2", which does not parse as a whole number and is refused.
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    // The width is stored before the height is read, so a false result can leave a new width
    // behind. The values count only when the result is true.
    return read_count(text.substr(0, x), min_video_side, max_video_side, width) &&
           read_count(text.substr(x + 1), min_video_side, max_video_side, height);
}

// A song position ("12") or a time of the show, minutes and seconds ("1:30", "0:07.5").
bool read_bound(std::string_view text, int lowest_position, StretchBound& bound) {
    // The colon alone decides the meaning: "12" is a song position, "0:12" is twelve seconds into
    // the show.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        // Clearing first keeps a bound from holding a position and a time together, as when an
        // option is repeated in the other form. Code that reads a bound tests the position first,
        // so a leftover one would win.
        bound = {};
        // The upper limit moves with the lower one because --to names the first position left out.
        // --from starts at 0 and --to at 1, so the end may lie one past the last position that
        // --from can name.
        return read_count(text, lowest_position, max_song_position + lowest_position, bound.position);
    }
    int minutes = 0;
    double seconds = 0;
    const std::string_view second_text = text.substr(colon + 1);
    // Two leading digits are required, so "1:5" is refused instead of being taken for 1:05 or
    // 1:50. They also shut out signs, "inf" and "nan" before the number is read. Seconds stay
    // below 60: "1:59.9" passes, "1:60" does not.
    if (!read_whole(text.substr(0, colon), minutes) || minutes < 0 || second_text.size() < 2 ||
        !std::isdigit(static_cast<unsigned char>(second_text[0])) || !std::isdigit(static_cast<unsigned char>(second_text[1])) ||
        !read_whole(second_text, seconds) || !(seconds < 60))
        return false;
    // "1:30" becomes 1 * 60 + 30 = 90 and "0:07.5" becomes 7.5. The minutes have no limit of their
    // own, only the total does: "1440:00" is exactly a day and passes, "1440:01" is refused.
    const double total = minutes * 60.0 + seconds;
    if (total > longest_show_seconds) return false;
    bound = {};
    bound.seconds = total;
    return true;
}

// Chooses the container and codecs by the file's ending, in either case, so "SHOW.MP4" works like
// "show.mp4". With none as the result, the -o handler refuses the file.
VideoFormat format_for(std::string_view path) {
    std::string lower(path);
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes above 127 in a path would have where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto ends_with = [&](std::string_view tail) {
        // The strict comparison requires something before the ending, so a bare ".mp4" does not
        // count as a video file.
        return lower.size() > tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (ends_with(".mp4")) return VideoFormat::h264_aac;
    if (ends_with(".mkv")) return VideoFormat::ffv1_flac;
    return VideoFormat::none;
}

// Joins the names of show_parts with commas for the help and the error text, so both follow the
// table when a part is added or renamed.
std::string part_names() {
    std::string names;
    for (const ShowPart& part : show_parts) names += (names.empty() ? "" : ", ") + std::string(part.name);
    return names;
}

std::string preset_names() {
    std::string names;
    for (const char* preset : x264_presets) names += (names.empty() ? "" : ", ") + std::string(preset);
    return names;
}

// The options that depend on each other; an empty string when they fit.
std::string check_together(const command_line::Parser& parser, CaptureOptions& o, const std::string& every_text) {
    // An option counts as asked for when its text is not empty. Five kinds of output exist besides
    // the stretch times, which only accompany a video, and at least one must be named.
    const bool frames = !o.frames_directory.empty(), sheet = !o.sheet_file.empty();
    if (o.video_file.empty() && !frames && !sheet && o.audio_file.empty() && o.hashes_file.empty())
        return "nothing to write: give -o FILE.mp4 or FILE.mkv, --frames DIR, --sheet FILE, --audio FILE or "
               "--hashes FILE";
    // The text of --every is read only here, because its meaning depends on options that may come
    // after it on the command line. With --frames, "5" means every fifth frame; with --sheet it
    // means one frame every 5 seconds.
    if (!every_text.empty()) {
        if (frames && sheet) return "--every is ambiguous with both --frames and --sheet; capture them in two runs";
        if (!frames && !sheet) return "--every needs --frames DIR or --sheet FILE";
        // The lower limit of 1 matters beyond the message: the frame writer takes the frame number
        // modulo this value, and 0 would divide by zero.
        if (frames && !read_count(every_text, 1, std::numeric_limits<int>::max(), o.every))
            return "--every takes a whole number from 1 up, not '" + every_text + "'";
        // The interval counts from the first frame written, not from the start of the show: with
        // --from 0:30 and --every 5 the sheet takes frames at 30, 35 and 40 seconds.
        if (sheet && !read_seconds(every_text, o.sheet_every_seconds))
            return "--every takes seconds above 0, not '" + every_text + "'";
    }
    if (o.raw && !frames) return "--raw needs --frames DIR";
    const bool size_given = parser.given("--size");
    for (const char* video_option : {"--size", "--square-pixels", "--quality", "--preset", "--look", "--encoders",
                                     "--stretches", "--stretch-times"})
        if (parser.given(video_option) && o.video_file.empty()) return std::string(video_option) + " needs -o FILE";
    // Runs after the loop that demands -o, so this message appears only when there is a video and
    // its format is the reason. In the other order, --quality without any file would be blamed on
    // .mkv.
    for (const char* h264_option : {"--quality", "--preset", "--encoders", "--stretches", "--stretch-times"})
        if (parser.given(h264_option) && o.video_format != VideoFormat::h264_aac)
            return std::string(h264_option) + " is for H.264 (-o FILE.mp4); FILE.mkv is lossless";
    if (o.look != Look::sharp && o.square_pixels) return "--look draws 4:3; leave out --square-pixels";
    if (o.look != Look::sharp && o.video_width == native_width && o.video_height == native_height)
        return "--look needs a video larger than the show's own 320x200";
    // Only the default height changes, from 1200 to 1000: 1600 / 320 and 1000 / 200 are both 5. A
    // size given by the user is kept, and the picture is then fitted into it.
    if (!size_given && o.square_pixels) o.video_height = 1000;  // 5x5 blocks
    // Comes after the height may have been replaced, so it judges the final size. An odd size such
    // as 801x600 is still accepted for .mkv.
    if (o.video_format == VideoFormat::h264_aac && (o.video_width % 2 != 0 || o.video_height % 2 != 0))
        return "--size " + std::to_string(o.video_width) + "x" + std::to_string(o.video_height) +
               ": H.264 needs an even width and height";
    // --part writes the same two bounds as --from and --to, so whichever came last would silently
    // win. Asking the parser what was given is the way to tell them apart, since the bounds look
    // alike afterwards.
    if (parser.given("--part") && (parser.given("--from") || parser.given("--to")))
        return "--part chooses the stretch itself; leave out --from and --to";
    // Only bounds of the same kind can be compared here. A position against a time, as in --from
    // 12 --to 1:30, needs the song's timing, which the options do not have, so such a pair passes.
    const bool both_positions = o.from.position >= 0 && o.to.position >= 0;
    const bool both_times = o.from.seconds >= 0 && o.to.seconds >= 0;
    // Equal bounds are refused as well: the end is exclusive, so --from 12 --to 12 would hold no
    // frame.
    if (o.to.set() && ((both_positions && o.to.position <= o.from.position) ||
                       (both_times && o.to.seconds <= o.from.seconds)))
        return "--to must come after --from";
    return "";
}

// The video's options: its file, size and encoding.
void declare_video_options(command_line::Parser& parser, CaptureOptions& o) {
    parser.custom("-o", "FILE", "a file ending in .mp4 (H.264) or .mkv (lossless)",
                  "the video: FILE.mp4 is H.264 (High profile) with AAC sound, FILE.mkv lossless FFV1 with FLAC "
                  "sound, through the ffmpeg program",
                  [&o](std::string_view value) {
                      o.video_file = value;
                      o.video_format = format_for(value);
                      return o.video_format != VideoFormat::none;
                  });
    parser.custom("--size", "WxH",
                  "WIDTHxHEIGHT, each " + std::to_string(min_video_side) + " to " + std::to_string(max_video_side),
                  "video size (default 1600x1200: each pixel a 5x6 block); the picture keeps 4:3, nearest "
                  "neighbour, black bars around it; 320x200 is the native master",
                  [&o](std::string_view value) { return read_size(value, o.video_width, o.video_height); });
    parser.flag("--square-pixels", "keep the 320x200 proportions (8:5; default size 1600x1000)", o.square_pixels);
    parser.number("--quality", "CRF", 0, 51, "H.264 constant rate factor: lower is sharper and larger, 0 lossless",
                  o.h264_quality);
    // The help text is put together now, from the value the options hold at this moment. It names
    // the true default only because the options are still untouched when the parser is built.
    parser.custom("--preset", "NAME", "one of " + preset_names(),
                  "x264 preset: slower presets make smaller files of the same quality (default " + o.h264_preset +
                      ")",
                  [&o](std::string_view value) {
                      // Only a listed name is stored, so the comparison below doubles as the
                      // search result. "slow" is stored and matches; "slowest" leaves the earlier
                      // preset, which differs, and is refused.
                      for (const char* preset : x264_presets)
                          if (value == preset) o.h264_preset = value;
                      return o.h264_preset == value;
                  });
    parser.custom("--look", "NAME", "one of sharp, blocks, vga",
                  "how the picture is drawn: sharp (default: nearest into exact 4:3), blocks (whole blocks near "
                  "4:3) or vga (a VGA monitor: scanlines, beam, mask and glow in full from 1440 lines, fading "
                  "toward sharp below 1000)",
                  [&o](std::string_view value) {
                      const struct {
                          const char* name;
                          Look look;
                      } looks[] = {{"sharp", Look::sharp}, {"blocks", Look::blocks}, {"vga", Look::vga}};
                      for (const auto& look : looks)
                          if (value == look.name) {
                              o.look = look.look;
                              return true;
                          }
                      return false;
                  });
    // The range starts at 1 because 0 stands for "not given" when the stretches are planned; the
    // count of cores is used then. --encoders 1 without --stretches gives a single unbroken
    // encode.
    parser.custom("--encoders", "N", "a whole number from 1 to " + std::to_string(max_encoders),
                  "H.264: encode the video in stretches, N at once, joined at the end (default: one per core; "
                  "1: a single encoder)",
                  [&o](std::string_view value) { return read_count(value, 1, max_encoders, o.encoders); });
    // Here too 0 means "not given". A count above the number of frames passes this check and is
    // lowered to that number when the video is opened.
    parser.custom("--stretches", "N", "a whole number from 1 to " + std::to_string(max_stretches),
                  "H.264: cut the video into N even stretches (default: by the length and the encoders, longest "
                  "first, each at least 4 s of show)",
                  [&o](std::string_view value) { return read_count(value, 1, max_stretches, o.stretches); });
    parser.text("--stretch-times", "FILE",
                "H.264: one line per stretch (one for a single encoder): its first frame in the video, frames, "
                "x264 threads, when its encoder started and ended (seconds), its CPU seconds and its weight",
                o.stretch_times_file);
}

// The other files a capture writes.
void declare_file_options(command_line::Parser& parser, CaptureOptions& o, std::string& every_text) {
    parser.text("--frames", "DIR", "one PNG per frame (frame_000000.png, ...), DIR created if missing",
                o.frames_directory);
    // The handler accepts any text and so has no description of valid values to offer;
    // check_together reports a bad one.
    parser.custom("--every", "N|SECONDS", "", "with --frames: only every N-th frame (frame numbers keep counting); "
                  "with --sheet: one frame every so many seconds (default 10)",
                  [&every_text](std::string_view value) {  // read by check_together, which knows which it is
                      every_text = value;
                      return true;
                  });
    parser.flag("--raw", "with --frames: frame_000000.raw, the surface's 128000 bytes, RGB565 little-endian", o.raw);
    parser.text("--audio", "FILE.wav", "the music as a 16-bit stereo WAV file", o.audio_file);
    parser.text("--sheet", "FILE.png", "a contact sheet: frames with their time, song position and number",
                o.sheet_file);
    parser.text("--hashes", "FILE",
                "one line per frame: number, frame_ticks, music_position, 64-bit FNV-1a of the frame's 128000 "
                "bytes",
                o.hashes_file);
}

// The frame rate and the stretch of the show that is written.
void declare_stretch_options(command_line::Parser& parser, CaptureOptions& o) {
    parser.number("--fps", "N", 1, max_capture_fps,
                  "frames per second of show; the music's 70 Hz ticks stay, each frame shows 1/N s of it",
                  o.frames_per_second);
    parser.custom("--from", "POS|TIME", "a song position from 0 to 255 or a time such as 1:30",
                  "write from the first frame at song position POS or time TIME on",
                  [&o](std::string_view value) { return read_bound(value, 0, o.from); });
    parser.custom("--to", "POS|TIME", "a song position from 1 to 256 or a time such as 1:30",
                  "stop writing at the first frame at song position POS or time TIME",
                  [&o](std::string_view value) { return read_bound(value, 1, o.to); });
    // Turns a name into a pair of song positions: "flares" gives 16 to 25, thus positions 16
    // through 24. The last part has -1 as its end, which counts as no bound, so writing goes on
    // until the show ends.
    parser.custom("--part", "NAME", "one of " + part_names(), "write only that part of the show",
                  [&o](std::string_view value) {
                      for (const ShowPart& part : show_parts)
                          if (value == part.name) {
                              o.from = {};
                              o.from.position = part.first_position;
                              o.to = {};
                              o.to.position = part.end_position;
                              return true;
                          }
                      return false;
                  });
    parser.flag("--quiet", "no progress line (it is shown only on a terminal anyway)", o.quiet);
}

}  // namespace

// The parser's handlers keep references to both arguments, so these must outlive it. Parsing and
// the usage text share this one declaration and cannot drift apart.
command_line::Parser capture_command_line(CaptureOptions& o, std::string& every_text) {
    command_line::Parser parser({
        "zandrik-capture",
        "[OPTION]...",
        "Runs the show on the offline clock, as fast as the machine goes, and writes what the options ask for: "
        "a video, frame pictures, the music, a contact sheet, frame hashes.",
        "The show is always computed from its start; --from, --to and --part only choose the stretch that is "
        "written, the same frames and sound as in a whole capture. POS or TIME is a song position (12) or a "
        "time of the show in minutes and seconds (1:30). The parts: " + part_names() + ".\n"
        "A video is written under a temporary name beside FILE and renamed when it is complete, so a stopped "
        "capture leaves no half file.\n"
        "--size 320x200 writes the show's own pixels, marked for display at 4:3; a player scales it (mpv: "
        "--vf=scale=1600:1200:flags=neighbor, or the player's own window size).\n"
        "Exit status: 0 when everything asked for was written, 1 when something failed, 2 for a wrong command "
        "line.",
    });
    declare_video_options(parser, o);
    declare_file_options(parser, o, every_text);
    declare_stretch_options(parser, o);
    return parser;
}

command_line::Outcome parse_capture_options(int argc, char** argv, CaptureOptions& options, std::string& error) {
    // Starts from the defaults, so nothing of an earlier call remains and the help text built next
    // shows default values.
    options = CaptureOptions{};
    std::string every_text;  // frames or seconds, depending on the other options
    command_line::Parser parser = capture_command_line(options, every_text);
    const command_line::Outcome outcome = parser.parse(argc, argv);
    error = parser.error();
    // Help, version and a faulty single option end here, before the combined checks. Otherwise
    // --help alone would be answered with "nothing to write".
    if (outcome != command_line::Outcome::run) return outcome;
    error = check_together(parser, options, every_text);
    return error.empty() ? command_line::Outcome::run : command_line::Outcome::bad_usage;
}

// Nothing is parsed here; the options and the text exist only so that the handlers have something
// to refer to while the usage is made.
std::string capture_usage() {
    CaptureOptions options;
    std::string every_text;
    return capture_command_line(options, every_text).usage();
}
