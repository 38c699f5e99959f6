// Runs veldranescan-cli as a user would, in a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veldrane {

namespace fs = std::filesystem;

struct RunResult {
    // Stays -1 unless the command exited by itself, so it cannot be confused with an exit code,
    // which is 0 to 255.
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "veldrane-cli-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so the template must be a writable string;
        // afterwards it holds the real folder name.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::string Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a command can open it.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Arguments are single-quoted for the shell; `input` names the file on standard input.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = "/dev/null") const {
        std::string cmd = "'" + program + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        // Each call overwrites the same two files, so the output is copied into the result before
        // returning.
        cmd += " < '" + input + "' > '" + Path("stdout") + "' 2> '" + Path("stderr") + "'";
        RunResult r;
        const int raw = std::system(cmd.c_str());
        // system() returns a wait status, not the exit code; the macros unpack it.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Read(Path("stdout"));
        r.err = Read(Path("stderr"));
        return r;
    }

    fs::path dir_;
    std::string program = VELDRANE_CLI;
};

}  // namespace veldrane
