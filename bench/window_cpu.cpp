// What a window costs the processor: `zorbolt` in a window on a virtual display (Xvfb, where
// OpenGL runs in software, so the game draws with SDL's software renderer), in CPU seconds per
// second of wall time, on its menu (the runner leaping, the buttons pulsing), on the promotion
// screen and in play (the bot), against a bare SDL program (reference/bare_window.cpp) that
// shows one full picture 60 times a second in the same display. Each is measured over a few
// seconds after it has settled; the counters are the fractions of a core, the ratios game ÷
// bare and game ÷ goal (menu 0.05 of a core, play 1), and the machine's load beside them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kSettleSeconds = 5;
constexpr double kMeasureSeconds = 8;

// A child process with its output in a log, ended (SIGTERM, then waited for) with the object.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// User and system time the process has used, in seconds.
std::optional<double> cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stod(field);
        if (i == 15) system = std::stod(field);
    }
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Fraction of a core the process used over kMeasureSeconds once settled; nothing if it ended.
std::optional<double> coreFraction(const Child& child) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    const auto before = cpuSeconds(child.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
    const auto after = cpuSeconds(child.pid());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!before || !after || !child.running()) return std::nullopt;
    return (*after - *before) / wall;
}

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// A virtual display of its own: Xvfb picks a free number and tells it through a pipe.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const fs::path& log) {
        int fds[2];
        if (pipe(fds) != 0) return;
        server_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]),
                                                                    "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                          std::vector<std::string>{}, log);
        close(fds[1]);
        char number[16] = {};
        const ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (n > 0) name_ = ":" + std::string(number, static_cast<std::size_t>(n - (number[n - 1] == '\n')));
    }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<Child> server_;
    std::string name_;
};

struct Case {
    const char* counter;
    std::vector<std::string> options;
    const char* consent;
};

void BM_WindowCpu(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("bench_window_cpu." + std::to_string(getpid()));
    fs::create_directories(dir);
    VirtualDisplay display(dir / "xvfb.log");
    if (display.name().empty()) {
        state.SkipWithError("cannot start Xvfb");
        return;
    }
    const std::vector<std::string> env = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy"};
    const Case cases[] = {{"menu", {}, "0"}, {"promotion", {}, "1"}, {"play", {"--autoplay"}, "0"}};
    for (auto _ : state) {
        Child bare({ZORBOLT_BARE_WINDOW, std::string(ZORBOLT_ASSET_DIR) + "/gfx/bg1.png"}, env, dir / "bare.log");
        const auto reference = coreFraction(bare);
        if (!reference) {
            state.SkipWithError("the bare window did not run");
            return;
        }
        state.counters["bare_core"] = *reference;
        for (const Case& c : cases) {
            const fs::path data = dir / c.counter;
            fs::create_directories(data);
            std::ofstream(data / "zorbolt.conf") << "consent.default = " << c.consent << "\n";
            std::vector<std::string> args = {ZORBOLT_PROGRAM, "--data-dir", data.string()};
            args.insert(args.end(), c.options.begin(), c.options.end());
            Child game(args, env, dir / (std::string(c.counter) + ".log"));
            const auto used = coreFraction(game);
            if (!used) {
                state.SkipWithError((std::string("the game did not run: ") + c.counter).c_str());
                return;
            }
            const std::string name = c.counter;
            state.counters[name + "_core"] = *used;
            state.counters[name + "_vs_bare"] = *used / *reference;
        }
    }
    state.counters["menu_vs_goal"] = state.counters["menu_core"] / 0.05;
    state.counters["play_vs_goal"] = state.counters["play_core"] / 1.0;
    state.counters["load_1min"] = loadAverage();
    fs::remove_all(dir);
}
BENCHMARK(BM_WindowCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
