#pragma once
// Runs a program with arguments, no shell in between, and captures its
// standard output, standard error and exit code through files.
#include <string>
#include <vector>

#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace testsupport {

struct ProcessOutput {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::string program;  // the program path as the child saw it (its argv[0])
};

#ifdef _WIN32
// The build passes the program's path as the build machine sees it; under
// Wine a Unix path lives on drive Z:.
inline std::string nativeProgramPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Quoting that the C runtime's argument parser undoes exactly.
inline std::string quoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == '\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            quoted.append(backslashes * 2, '\\');
            break;
        }
        if (arg[i] == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        quoted.push_back(arg[i]);
    }
    quoted.push_back('"');
    return quoted;
}

// Console output of a Windows program has CR LF line ends.
inline std::string withoutCarriageReturns(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain.push_back(text[i]);
    return plain;
}

inline ProcessOutput runProcess(const std::string& program, const std::vector<std::string>& args, const TempDir& dir) {
    ProcessOutput result;
    result.program = nativeProgramPath(program);
    // Files of their own for every run: under a loaded Wine the handles that
    // the last child inherited may still be open for a moment after it
    // ended, and then a new file of the same name cannot be made.
    static int runs = 0;
    const std::string name = "captured-" + std::to_string(++runs);
    const std::string outPath = dir.file(name + ".out");
    const std::string errPath = dir.file(name + ".err");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) return result;
    std::string commandLine = quoteArgument(result.program);
    for (const std::string& arg : args) commandLine += " " + quoteArgument(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    const BOOL started = CreateProcessA(result.program.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    result.out = withoutCarriageReturns(readFile(outPath));
    result.err = withoutCarriageReturns(readFile(errPath));
    return result;
}
#else
inline ProcessOutput runProcess(const std::string& program, const std::vector<std::string>& args, const TempDir& dir) {
    ProcessOutput result;
    result.program = program;
    const std::string outPath = dir.file("captured.out");
    const std::string errPath = dir.file("captured.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{program};
#ifdef ORVELLE_CLI_LAUNCHER
    // An emulator in front: it runs the program with the program's own path
    // as its argv[0].
    all.insert(all.begin(), ORVELLE_CLI_LAUNCHER);
#endif
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        pid_t waited = 0;
        do {
            waited = waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited == pid) result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}
#endif

} // namespace testsupport
