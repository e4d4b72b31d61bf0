// Runs the desktop program headless on a script in a fresh data directory and collects its
// exit status, standard error and the files the script wrote. For script tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

class ProgramRun {
public:
    ProgramRun() {
        char pattern[] = "/tmp/zorbolt-run-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) dir = pattern;
    }
    ~ProgramRun() { std::filesystem::remove_all(dir); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Writes script (with every "@/" made this run's directory) and runs the program headless on it.
    // Any other '@' stays, as in a typed e-mail address.
    int run(const std::string& script, const std::string& extraOptions = "--seed 7") {
        return launch("", "--headless ", script, extraOptions);
    }
    // Headless, the program started through launcher (say "env NAME=VALUE").
    int runThrough(const std::string& launcher, const std::string& script, const std::string& extraOptions) {
        return launch(launcher + " ", "--headless ", script, extraOptions);
    }
    // With a window, the program started through launcher (say "xvfb-run -a").
    int runInWindow(const std::string& launcher, const std::string& script, const std::string& extraOptions) {
        return launch(launcher + " ", "", script, extraOptions);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    rapidjson::Document json(const std::string& name) const {
        rapidjson::Document doc;
        doc.Parse(read(name).c_str());
        return doc;
    }
    // The journal's lines of one kind, parsed.
    std::vector<rapidjson::Document> journal(const std::string& name, const std::string& kind) const {
        return journalOf(name, {kind});
    }
    // The journal's lines of any of these kinds, parsed, in the journal's order.
    std::vector<rapidjson::Document> journalOf(const std::string& name, const std::set<std::string>& kinds) const {
        std::vector<rapidjson::Document> lines;
        std::istringstream in(read(name));
        for (std::string line; std::getline(in, line);) {
            rapidjson::Document doc;
            doc.Parse(line.c_str());
            if (!doc.HasParseError() && doc.IsObject() && doc.HasMember("kind") && doc["kind"].IsString() &&
                kinds.contains(doc["kind"].GetString()))
                lines.push_back(std::move(doc));
        }
        return lines;
    }

    std::filesystem::path dir;

private:
    int launch(const std::string& launcher, const std::string& mode, const std::string& script,
               const std::string& extraOptions) {
        std::string text = script;
        for (std::size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + dir.string().size()))
            text.replace(at, 1, dir.string());
        std::ofstream(path("script.txt")) << text;
        std::string command = launcher + "'" + ZORBOLT_PROGRAM + "' " + mode + "--data-dir '" + path("data") +
                              "' --script '" + path("script.txt") + "' " + extraOptions + " 2>'" + path("stderr") +
                              "' >'" + path("stdout") + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
