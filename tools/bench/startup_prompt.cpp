// Start-up of the real demo program to its prompt: sound and module, the
// loading of the first four parts with the scene, as a viewer waits for it.
// The program runs headless (no display is needed before the prompt, the
// "No sound" pacing needs no device); Escape at the prompt ends it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string prompt = "Press the anykey to start the demo (ESC will quit)...";

// Seconds from start to the prompt on standard output; negative on failure.
double time_to_prompt() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("SDL_AUDIODRIVER=", 0) != 0)
            env_text.push_back(entry);
    }
    env_text.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string program = std::string(ZANDRIK_BIN_DIR) + "/zandrik";
    char* argv[] = {program.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    double seconds = -1;
    std::string output;
    if (spawned == 0) {
        pollfd watch{out[0], POLLIN, 0};
        while (output.find(prompt) == std::string::npos && poll(&watch, 1, 30000) > 0) {
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        if (output.find(prompt) != std::string::npos)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const char escape = 27;
        if (write(in[1], &escape, 1) != 1) kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(in[1]);
    close(out[0]);
    return seconds;
}

void BM_StartupToPrompt(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = time_to_prompt();
        if (seconds < 0) {
            state.SkipWithError("the demo did not reach its prompt");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartupToPrompt)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
