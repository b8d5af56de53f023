// SPDX-License-Identifier: MIT
#include "bench/timed_child.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

// Runs and times child processes and gives the benchmarks their shared file, affinity and cleanup
// helpers. A run redirects the child's output, pins the calling thread just long enough to spawn,
// then collects exit status and CPU time from a single wait. Failures come back as text, in the
// result or an `error` argument, except in the one helper that ends the program. The working tree
// is one object for the whole process, which the cleanup functions read.
extern char** environ;

namespace tarn::bench {
namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Gives an empty string when the file is missing or empty, so a failure message then simply ends
// after its colon.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Spawn file actions and attributes, released on every way out.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

// An open descriptor, closed at the end of the scope unless closed before.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Forgets the descriptor before closing it, so the destructor cannot close the same number
    // again, even when this close reports an error.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Reads errno, so it belongs directly after the call that failed. It returns false so that callers
// can report and leave in one statement.
bool failed(const std::string& what, std::string& error) {
    error = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

ChildRun runChild(const std::vector<std::string>& argv, const std::vector<int>& cpus, const std::string& stderrPath) {
    ChildRun run;
    SpawnActions spawn;
    if (posix_spawn_file_actions_addopen(&spawn.actions, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&spawn.actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) !=
            0) {
        run.failure = "cannot set up the child's output";
        return run;
    }
    // posix_spawn wants an array of mutable char pointers ended by a null. The pointers refer into
    // this copy, which must stay alive and unresized until the spawn.
    std::vector<std::string> arguments = argv;
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    pid_t child = 0;
    // Started before the pinning, so the wall time includes the affinity change as well as the
    // spawn.
    const auto start = std::chrono::steady_clock::now();
    {
        // The child inherits the mask at the spawn; the scope ends before the wait, so this thread
        // is back on its own CPUs while the child runs.
        const CpuScope affinity(cpus);
        if (!affinity.error().empty()) {
            run.failure = "cannot pin to the CPUs asked: " + affinity.error();
            return run;
        }
        // posix_spawn returns the error number itself, so the message uses `spawned` rather than
        // errno.
        const int spawned = posix_spawn(&child, pointers[0], &spawn.actions, nullptr, pointers.data(), environ);
        if (spawned != 0) {
            run.failure = "cannot start " + argv[0] + ": " + std::strerror(spawned);
            return run;
        }
    }
    int status = 0;
    rusage usage{};
    pid_t waited = 0;
    do {
        // A signal can interrupt the wait while the child still runs; it is then waited for again.
        waited = wait4(child, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (waited != child) {
        run.failure = std::string("wait4 failed: ") + std::strerror(errno);
        return run;
    }
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ok = true;
    } else {
        // The times are already filled in here, so a failed run keeps them. Status 2 gives "exit
        // status 2: " and the first stderr line.
        run.failure = (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                         : "killed by signal " + std::to_string(WTERMSIG(status))) +
                      ": " + firstLine(stderrPath);
    }
    return run;
}

// The first executable match wins, in PATH order. Empty PATH entries are skipped rather than taken
// as the current folder.
std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " " + five + " " + fifteen : "unknown";
}

long pdfPageCount(const std::string& path, std::string& error) {
    try {
        QPDF pdf;
        pdf.processFile(path.c_str());
        return static_cast<long>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception& e) {
        error = e.what();
        return -1;
    }
}

bool writeWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // write may take fewer bytes than asked, so `done` marks where the next call resumes. A size
    // of 0 leaves an empty file.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = path + ": " + (wrote < 0 ? std::strerror(errno) : "nothing written");
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Some file systems report a failed write only at close, so success is not claimed before it.
    if (close(fd) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeDurably(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& content,
                  std::uintmax_t size, std::string& error) {
    Descriptor file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (file.get() < 0) return failed("O_TMPFILE in " + folder, error);
    // With nothing to repeat, each chunk would be 0 bytes and the loop below could not advance.
    if (content.empty() && size > 0) {
        error = "nothing to write into " + folder;
        return false;
    }
    for (std::uintmax_t done = 0; done < size;) {
        // The last copy is cut to fit: 4096 bytes of content for a size of 10000 are written as
        // 4096, 4096 and 1808.
        const auto chunk = static_cast<std::size_t>(std::min<std::uintmax_t>(content.size(), size - done));
        const ssize_t wrote = ::write(file.get(), content.data(), chunk);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return failed("write in " + folder, error);
        done += static_cast<std::uintmax_t>(wrote);
    }
    // Flushed before the link, so the name never appears ahead of its data. The name itself is
    // made durable separately, by flushFolder.
    if (::fdatasync(file.get()) != 0) return failed("fdatasync in " + folder, error);
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    const std::string path = folder + "/" + name;
    // Following the /proc link reaches the unnamed file, which must still be open. linkat does not
    // replace an existing name; it fails instead.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return failed(path, error);
    if (!file.close()) return failed(path, error);
    return true;
}

bool flushFolder(const std::string& folder, std::string& error) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return failed(folder, error);
    if (::fsync(fd.get()) != 0) return failed("fsync of " + folder, error);
    if (!fd.close()) return failed(folder, error);
    return true;
}

// Sorts its own copy, leaving the caller's order alone. For 4, 1, 3, 2 the middle pair gives 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

CpuScope::CpuScope(const std::vector<int>& cpus) {
    if (cpus.empty()) return;
    // The old mask is saved before anything changes, as the destructor needs it to go back.
    if (sched_getaffinity(0, sizeof old_, &old_) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    for (const int cpu : cpus) CPU_SET(cpu, &wanted);
    if (sched_setaffinity(0, sizeof wanted, &wanted) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    // Set only after a successful move, so an empty list or a failure leaves the destructor
    // nothing to undo.
    moved_ = true;
}

CpuScope::~CpuScope() {
    if (moved_) sched_setaffinity(0, sizeof old_, &old_);
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

WorkTree& workTree() {
    static WorkTree tree;
    return tree;
}

// Errors are ignored, and an unset path or a kept tree makes this do nothing.
void removeWorkTree() {
    const WorkTree& tree = workTree();
    if (tree.path.empty() || tree.keep) return;
    std::error_code ignored;
    std::filesystem::remove_all(tree.path, ignored);
}

void dieRemovingWorkTree(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    // std::exit does not run the destructors of the callers' locals, so the tree is removed
    // explicitly first.
    removeWorkTree();
    std::exit(1);
}

}  // namespace tarn::bench
