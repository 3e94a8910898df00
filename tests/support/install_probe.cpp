// install_probe PROGRAM FOLDER: starts PROGRAM (as the user would: a link or the file itself)
// and waits until it has loaded FOLDER/libkurvex_twain_dsm.so, the last step of building its
// window, then ends it; by then it must have read FOLDER/help000.dat. Fails when the program
// ends first or does not get there in two minutes. The folder is watched with inotify, so the read is seen
// even though the file is closed again at once; the manager is seen in the process's mappings.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Maps(pid_t pid, const std::string &path)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

int Fail(const char *what)
{
    std::fprintf(stderr, "install_probe: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return Fail("usage: install_probe PROGRAM FOLDER");
    char real[PATH_MAX];
    if (!realpath(argv[2], real))
        return Fail("the folder does not exist");
    const std::string folder = real;
    const std::string manager = folder + "/libkurvex_twain_dsm.so";

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_ACCESS) < 0)
        return Fail("cannot watch the folder");

    const pid_t pid = fork();
    if (pid < 0)
        return Fail("cannot start the program");
    if (pid == 0) {
        // from another folder, so that nothing is found by accident in the working folder
        if (chdir("/") != 0)
            _exit(126);
        execl(argv[1], argv[1], static_cast<char *>(nullptr));
        _exit(127);
    }

    bool opened = false, read = false, loaded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int result = 0;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "install_probe: the program ended (status %d) before it %s\n", status,
                         !read ? "read its help text" : "loaded its scanner manager");
            return 1;
        }
        pollfd p = {watch, POLLIN, 0};
        poll(&p, 1, 50);
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
            for (char *at = buf; at < buf + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(at);
                if (e->len > 0 && std::strcmp(e->name, "help000.dat") == 0) {
                    opened = opened || (e->mask & IN_OPEN);
                    read = read || (opened && (e->mask & IN_ACCESS));
                }
                at += sizeof(inotify_event) + e->len;
            }
        }
        // The window reads the help text before it loads the manager, its last step: with the
        // manager loaded, the help text has been read or never will be.
        loaded = loaded || Maps(pid, manager);
        if (loaded) {
            if (!read) {
                std::fprintf(stderr, "install_probe: the program loaded its manager but %s its help text\n",
                             opened ? "did not read" : "did not open");
                result = 1;
            }
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "install_probe: after two minutes: help text %s, manager %s\n",
                         read     ? "read"
                         : opened ? "opened, not read"
                                  : "not opened",
                         loaded ? "loaded" : "not loaded");
            result = 1;
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (result == 0)
        std::printf("install_probe: %s read %s/help000.dat and loaded %s\n", argv[1], folder.c_str(),
                    manager.c_str());
    return result;
}
