// Starting and ending the private sound servers: see avcheck_servers.h.
#include "tools/avcheck_servers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace avcheck {
namespace {

namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

// A process of the server in process group `group` (0: a group of its own),
// its output into `log` (empty: nowhere).
pid_t spawn(const std::vector<std::string>& args, const Environment& env, const std::string& log, pid_t group) {
    // The pointers borrow the strings in `args`, which outlive the fork; the child execs from its
    // own copy of that memory. execvp needs the closing null to find the end of the list.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) {
        // Parent and child both call setpgid, so the group exists whichever of them runs first.
        // Otherwise a later spawn into the group, or a kill of it, could come before the child had
        // set it up.
        if (pid > 0) setpgid(pid, group == 0 ? pid : group);
        return pid;
    }
    setpgid(0, group);
    // The kernel ties this to the thread that called fork, not to the whole process: a server
    // started from a short-lived thread gets SIGTERM when that thread ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // nothing of it outlives the one who started it
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const int out = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which would otherwise be run and flushed twice. The early end is what
    // wait_for_file notices.
    _exit(127);
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// Waits for `path` to appear while every process of the server lives.
bool wait_for_file(const std::string& path, const SoundServer& server) {
    // Up to 1000 rounds of 10 ms, about 10 s. The file is looked for before the processes, and a
    // process that ends early cuts the wait short instead of using up the whole time.
    for (int waited = 0; waited < 10000; waited += 10) {
        if (access(path.c_str(), F_OK) == 0) return true;
        for (pid_t pid : server.processes)
            if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Kills and reaps whatever has started, then returns a copy carrying the error. If the last step
// of start_pipewire fails, the address is already filled in and stays, so a non-empty error, not
// an empty address, marks a failed start.
SoundServer failed(SoundServer& server, const std::string& what) {
    stop_sound_server(server, SIGKILL);
    server.error = what + " did not start (is it installed? scripts/install-deps)";
    return server;
}

// With -n no default script is loaded, so the server has just the two modules named here. It stays
// in the foreground so that the spawned pid is the server itself, which the group, the liveness
// check and the reaping rely on. The socket appearing is taken as the sign that it is up.
SoundServer start_pulseaudio(const ServerSettings& s) {
    SoundServer server;
    const std::string socket = s.dir + "/native";
    std::vector<std::string> args = {"pulseaudio", "--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1",
                                     "--load=module-null-sink sink_name=" + s.sink,
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    if (!s.shared_memory) args.push_back("--disable-shm=yes");
    // The log goes to stderr because spawn sends that into server.log. Without logs the path stays
    // empty, the output goes to /dev/null and count_underruns has no mark to look for.
    if (s.logs) {
        server.log = s.dir + "/pulse.log";
        server.underrun_mark = "Implicit underrun of";
        args.insert(args.end(), {"--log-level=debug", "--log-target=stderr", "--log-time=true"});
    }
    const pid_t pid = spawn(args, {{"XDG_RUNTIME_DIR", s.dir}, {"HOME", s.dir}}, server.log, 0);
    server.group = pid;
    server.processes = server.counted = {pid};
    if (!wait_for_file(socket, server)) return failed(server, "pulseaudio");
    server.address = "unix:" + socket;
    return server;
}

// The null sink in PipeWire itself; with no sound card it follows PipeWire's
// timer driver (the "Dummy-Driver"), which runs on the monotonic clock.
std::string pipewire_sink_conf(const std::string& sink) {
    return "context.objects = [\n"
           "    { factory = adapter\n"
           "      args = {\n"
           "          factory.name     = support.null-audio-sink\n"
           "          node.name        = \"" + sink + "\"\n"
           "          node.description = \"" + sink + "\"\n"
           "          media.class      = \"Audio/Sink\"\n"
           "          audio.position   = [ FL FR ]\n"
           "          monitor.channel-volumes = true\n"
           "      }\n"
           "    }\n"
           "]\n";
}

// A session bus of the server's own: WirePlumber will not run without one.
// No service directories, so nothing is started on demand.
std::string private_bus_conf(const std::string& socket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" + socket + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
}

// Collects standard output only. A failed popen gives an empty string and the exit status is
// dropped, so to the caller a command that failed is just one whose output lacks the text it
// wants.
std::string command_output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

bool write_pipewire_config(const ServerSettings& s) {
    const std::string config = s.dir + "/config";
    // The error code overload keeps create_directories from throwing. A missing configuration
    // directory still shows, as a failed write_text below.
    std::error_code error;
    fs::create_directories(config + "/pipewire/pipewire.conf.d", error);
    fs::create_directories(config + "/wireplumber/bluetooth.lua.d", error);
    fs::create_directories(s.dir + "/state", error);
    return write_text(config + "/pipewire/pipewire.conf.d/null-sink.conf", pipewire_sink_conf(s.sink)) &&
           // No Bluetooth: it would ask the machine's system bus for devices.
           write_text(config + "/wireplumber/bluetooth.lua.d/90-enable-all.lua", "-- no Bluetooth here\n") &&
           write_text(s.dir + "/bus.conf", private_bus_conf(s.dir + "/bus"));
}

// Each step waits for what the next one connects to: the bus socket, then PipeWire's, then the
// PulseAudio one. WirePlumber leaves no file to wait for, so its work is checked last, by asking
// through pactl for the default sink.
SoundServer start_pipewire(const ServerSettings& s) {
    SoundServer server;
    // Nothing has been spawned yet, so there is no group to stop and the error alone is enough.
    if (!write_pipewire_config(s)) {
        server.error = s.dir + ": cannot write the servers' configuration";
        return server;
    }
    const Environment env = {{"XDG_RUNTIME_DIR", s.dir},
                             {"XDG_CONFIG_HOME", s.dir + "/config"},
                             {"XDG_STATE_HOME", s.dir + "/state"},
                             {"XDG_DATA_HOME", s.dir + "/data"},
                             {"HOME", s.dir},
                             {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + s.dir + "/bus"},
                             {"PIPEWIRE_RUNTIME_DIR", s.dir},
                             {"PULSE_RUNTIME_PATH", s.dir + "/pulse"}};
    // The bus first: its process leads the group.
    const auto start = [&](const std::vector<std::string>& args, const std::string& log, bool counted,
                           Environment more = {}) {
        // The shared variables go in front: spawn sets them in order and overwrites, so an entry
        // in `more` wins over one of the same name in `env`.
        more.insert(more.begin(), env.begin(), env.end());
        // The group is still -1 for the first process, which max turns into 0, a group of its own.
        // If the bus gets pid 4100, the later calls pass 4100 and join it.
        const pid_t pid = spawn(args, more, s.logs && !log.empty() ? s.dir + "/" + log : "", std::max(server.group, 0));
        if (server.group < 0) server.group = pid;
        server.processes.push_back(pid);
        if (counted) server.counted.push_back(pid);
    };
    start({"dbus-daemon", "--nofork", "--config-file=" + s.dir + "/bus.conf"}, "", false);
    if (!wait_for_file(s.dir + "/bus", server)) return failed(server, "dbus-daemon");
    start({"pipewire"}, "pipewire.log", true);
    if (!wait_for_file(s.dir + "/pipewire-0", server)) return failed(server, "pipewire");
    start({"wireplumber"}, "wireplumber.log", true);
    if (s.logs) {
        server.log = s.dir + "/pipewire-pulse.log";
        server.underrun_mark = "UNDERFLOW";
    }
    start({"pipewire-pulse"}, "pipewire-pulse.log", true, {{"PIPEWIRE_DEBUG", s.logs ? "3" : "1"}});
    if (!wait_for_file(s.dir + "/pulse/native", server)) return failed(server, "pipewire-pulse");
    server.address = "unix:" + s.dir + "/pulse/native";
    const std::string ask = "PULSE_SERVER=" + server.address + " pactl info 2>/dev/null";
    for (int waited = 0; waited < 10000; waited += 50) {
        // The newline in the search text makes the name match to its end: with the sink "avcheck",
        // a default called "avcheck2" does not pass.
        if (command_output(ask).find("Default Sink: " + s.sink + "\n") != std::string::npos) return server;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return failed(server, "wireplumber (its null sink for the default)");
}

}  // namespace

std::vector<std::string> server_programs(ServerKind kind) {
    if (kind == ServerKind::pulseaudio) return {"pulseaudio", "pactl"};
    return {"pipewire", "pipewire-pulse", "wireplumber", "dbus-daemon", "pactl"};
}

const char* server_name(ServerKind kind) { return kind == ServerKind::pulseaudio ? "pulseaudio" : "pipewire"; }

SoundServer start_sound_server(const ServerSettings& settings) {
    return settings.kind == ServerKind::pipewire ? start_pipewire(settings) : start_pulseaudio(settings);
}

void stop_sound_server(SoundServer& server, int signal) {
    // Negating a group of 0 would signal the caller's own group, and negating -1 would signal
    // process 1. This also makes a second stop do nothing.
    if (server.group <= 0) return;
    kill(-server.group, signal);
    // Signal 0 sends nothing and only asks whether the group still has members. Ended but unreaped
    // children count as members, so without the reaping below the loop would run its full 3 s.
    for (int waited = 0; signal != SIGKILL && waited < 3000 && kill(-server.group, 0) == 0; waited += 10) {
        // Reap what has ended, so that the group empties.
        for (pid_t pid : server.processes) waitpid(pid, nullptr, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Sent even after a clean end, when it merely fails for want of a group. It also reaches
    // processes the servers started themselves, which are not in the list.
    kill(-server.group, SIGKILL);
    // Blocking is fine after SIGKILL; for a pid reaped earlier waitpid returns at once with an
    // error.
    for (pid_t pid : server.processes) waitpid(pid, nullptr, 0);
    // The log path and the underrun mark are left alone, so count_underruns still works on a
    // stopped server.
    server.group = -1;
    server.processes.clear();
    server.counted.clear();
}

// Counts lines, not occurrences within a line. An empty mark would be found in every line, hence
// the test before reading; a log that cannot be opened counts as 0.
int count_underruns(const SoundServer& server) {
    std::ifstream in(server.log);
    std::string line;
    int count = 0;
    while (!server.underrun_mark.empty() && std::getline(in, line))
        if (line.find(server.underrun_mark) != std::string::npos) ++count;
    return count;
}

}  // namespace avcheck
