// Runs the desktop program headless on a script in a fresh data directory and collects its
// exit status, standard error and the files the script wrote. For script tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

    // Writes script (with "@" replaced by this run's directory) and runs the program on it.
    int run(const std::string& script, const std::string& extraOptions = "--seed 7") {
        std::string text = script;
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.string().size()))
            text.replace(at, 1, dir.string());
        std::ofstream(path("script.txt")) << text;
        std::string command = std::string("'") + ZORBOLT_PROGRAM + "' --headless --data-dir '" + path("data") +
                              "' --script '" + path("script.txt") + "' " + extraOptions + " 2>'" + path("stderr") +
                              "' >'" + path("stdout") + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
        std::vector<rapidjson::Document> lines;
        std::istringstream in(read(name));
        for (std::string line; std::getline(in, line);) {
            rapidjson::Document doc;
            doc.Parse(line.c_str());
            if (!doc.HasParseError() && doc.IsObject() && doc.HasMember("kind") && kind == doc["kind"].GetString())
                lines.push_back(std::move(doc));
        }
        return lines;
    }

    std::filesystem::path dir;
};
