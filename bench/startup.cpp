// Time from process start to the first frame drawn offscreen: `zorbolt --headless` on the script
// "frames 1, screenshot" against a bare SDL program (reference/bare_first_frame.cpp) that loads
// the same first scene's pictures, read from a dump of that scene, and draws them once. The two
// are launched in turn, in the same run. Each writes its frame as a PNG into a named pipe: the
// "first frame" clock stops when the picture's first bytes arrive (the frame has been drawn and
// read back, its encoding has begun), the "exit" clock when the process has ended. The counters
// are the medians of each and the ratios program ÷ bare.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/Files.h"
#include "engine/render/Fonts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kDesignHeight = 1280;

struct Timing {
    double firstFrameMs = 0;
    double exitMs = 0;
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs args (output into log) and times it against the picture it writes into pipe; nothing
// when it fails or writes no picture.
std::optional<Timing> launch(const std::vector<std::string>& args, const fs::path& pipe, const fs::path& log) {
    const int fd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(fd);
        return std::nullopt;
    }

    // Until a writer has come and gone, the pipe reads as empty and never as hung up.
    Timing timing;
    bool received = false, exited = false;
    int status = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buffer[1 << 16];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0 && !received) {
                timing.firstFrameMs = msSince(start);
                received = true;
            }
            if (n > 0) continue;
            if (received || (p.revents & POLLHUP)) break;
        } else if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
    }
    if (!exited) waitpid(pid, &status, 0);
    timing.exitMs = msSince(start);
    close(fd);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return timing;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the first scene shows, as bare_first_frame reads it: its pictures and its lines of text,
// in drawing order, each with its box on the canvas.
void collectItems(const rapidjson::Value& node, std::ostream& out) {
    const bool visible = !node.HasMember("visible") || node["visible"].GetBool();
    if (!visible) return;
    const auto& box = node["bbox"];
    const auto place = [&] {
        const double minX = box[0].GetDouble(), minY = box[1].GetDouble();
        const double maxX = box[2].GetDouble(), maxY = box[3].GetDouble();
        out << std::lround(minX) << ' ' << std::lround(kDesignHeight - maxY) << ' ' << std::lround(maxX - minX) << ' '
            << std::lround(maxY - minY) << ' ';
    };
    if (node.HasMember("image") && node["image"].IsString() && node["image"].GetStringLength() > 0) {
        const std::string path = engine::Files::instance().fullPathFor(node["image"].GetString());
        if (!path.empty()) {
            out << "P ";
            place();
            out << path << '\n';
        }
    } else if (node.HasMember("text") && node.HasMember("font") && node["text"].GetStringLength() > 0) {
        const std::string font = engine::Fonts::instance().resolve(node["font"].GetString());
        if (!font.empty()) {
            const auto& color = node["color"];
            out << "T ";
            place();
            out << node["size"].GetDouble() << ' ' << color[0].GetInt() << ' ' << color[1].GetInt() << ' '
                << color[2].GetInt() << ' ' << node["opacity"].GetInt() << ' ' << font << '\t'
                << node["text"].GetString() << '\n';
        }
    }
    // Children are drawn after their parent; the dump lists them in drawing order.
    for (const auto& child : node["children"].GetArray()) collectItems(child, out);
}

class Startup {
public:
    Startup() {
        char pattern[] = "/tmp/zorbolt-bench-startup-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        pipe_ = dir_ / "frame.png";
        if (mkfifo(pipe_.c_str(), 0600) != 0) return;
        // The program and this benchmark look at the same packaged assets.
        setenv("ZORBOLT_ASSETS", ZORBOLT_ASSET_DIR, 0);
        const fs::path dataDir = dir_ / "data";
        std::ofstream(dir_ / "dump.txt") << "frames 1\ndump " << (dir_ / "first.json").string() << "\n";
        std::ofstream(dir_ / "first.txt") << "frames 1\nscreenshot " << pipe_.string() << "\n";
        const std::string program = ZORBOLT_PROGRAM;
        const std::vector<std::string> common{program, "--headless", "--seed", "1", "--data-dir", dataDir.string(),
                                              "--script"};
        std::vector<std::string> dump = common;
        dump.push_back((dir_ / "dump.txt").string());
        program_ = common;
        program_.push_back((dir_ / "first.txt").string());
        bare_ = {ZORBOLT_BARE_FIRST_FRAME, (dir_ / "pictures.txt").string(), pipe_.string()};

        std::vector<char*> argv;
        for (const std::string& a : dump) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error_ = "the program could not dump its first scene";
            return;
        }
        std::ifstream in(dir_ / "first.json");
        std::stringstream text;
        text << in.rdbuf();
        rapidjson::Document scene;
        scene.Parse(text.str().c_str());
        if (!scene.IsObject() || !scene.HasMember("scene")) {
            error_ = "the first scene's dump cannot be read";
            return;
        }
        // The pictures are found as the game finds them after its launch.
        engine::Files::instance().setAssetRoot(ZORBOLT_ASSET_DIR);
        engine::Files::instance().setSearchPaths({(dataDir / "files/").string(), "ads1", "gfx", "fonts"});
        std::ostringstream list;
        collectItems(scene["scene"], list);
        const std::string items = list.str();
        pictureCount_ = static_cast<int>(std::count(items.begin(), items.end(), '\n'));
        if (pictureCount_ == 0) {
            error_ = "the first scene shows nothing";
            return;
        }
        std::ofstream(dir_ / "pictures.txt") << items;
        error_.clear();
    }
    ~Startup() {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    const std::string& error() const { return error_; }
    int pictureCount() const { return pictureCount_; }
    std::optional<Timing> program() { return launch(program_, pipe_, dir_ / "program.log"); }
    std::optional<Timing> bare() { return launch(bare_, pipe_, dir_ / "bare.log"); }
    std::string log(const char* name) const {
        std::ifstream in(dir_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path dir_, pipe_;
    std::vector<std::string> program_, bare_;
    std::string error_ = "cannot make a working directory";
    int pictureCount_ = 0;
};

void BM_StartupToFirstFrame(benchmark::State& state) {
    Startup startup;
    if (!startup.error().empty()) {
        state.SkipWithError(startup.error().c_str());
        return;
    }
    // Both once untimed, so the file cache holds what each reads.
    if (!startup.program() || !startup.bare()) {
        state.SkipWithError(("a warm-up launch failed: " + startup.log("program.log") + startup.log("bare.log")).c_str());
        return;
    }
    std::vector<double> programFirst, programExit, bareFirst, bareExit;
    bool programFirstInPair = true;
    for (auto _ : state) {
        std::optional<Timing> p, b;
        if (programFirstInPair) {
            p = startup.program();
            b = startup.bare();
        } else {
            b = startup.bare();
            p = startup.program();
        }
        programFirstInPair = !programFirstInPair;
        if (!p || !b) {
            state.SkipWithError(("a launch failed: " + startup.log("program.log") + startup.log("bare.log")).c_str());
            return;
        }
        programFirst.push_back(p->firstFrameMs);
        programExit.push_back(p->exitMs);
        bareFirst.push_back(b->firstFrameMs);
        bareExit.push_back(b->exitMs);
    }
    state.counters["pictures_and_texts"] = startup.pictureCount();
    state.counters["zorbolt_first_frame_ms"] = median(programFirst);
    state.counters["bare_first_frame_ms"] = median(bareFirst);
    state.counters["ratio_first_frame"] = median(programFirst) / median(bareFirst);
    state.counters["zorbolt_exit_ms"] = median(programExit);
    state.counters["bare_exit_ms"] = median(bareExit);
    state.counters["ratio_exit"] = median(programExit) / median(bareExit);
}

}  // namespace

// One iteration is one launch of each; the time column is the pair's mean.
BENCHMARK(BM_StartupToFirstFrame)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
