// The conditions every save is tried under: a disk with no room left (one that overwrites in
// place, and one that copies on write), a folder the user may not write, and a user other than
// root. Qt-free, for the core tests and the program's alike.
//
// Mounts and capabilities belong to a thread: both are changed for the calling thread only,
// which is the thread that runs the test and, in the program, the one that writes its files.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <initializer_list>
#include <linux/capability.h>
#include <linux/fs.h>
#include <memory>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace savetest {

inline std::string Errno(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The names in a folder, sorted; "." and ".." left out.
inline std::vector<std::string> Names(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool WriteBytes(const std::string &path, const std::string &bytes, mode_t mode = 0644)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return close(fd) == 0 && ok;
}

// The file's bytes; "<missing>" when it cannot be read.
inline std::string ReadBytes(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    std::string bytes;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, size_t(n));
    close(fd);
    return bytes;
}

// What a symbolic link holds; empty when it cannot be read.
inline std::string LinkText(const std::string &link)
{
    char to[PATH_MAX + 1] = {};
    const ssize_t n = readlink(link.c_str(), to, PATH_MAX);
    return n > 0 ? std::string(to, size_t(n)) : std::string();
}

// A fresh folder under the test's temporary folder, its name begun with stem, with a trailing
// slash; empty (errno says why) when it cannot be made.
inline std::string MakeTempFolder(const char *stem)
{
    std::string templ = std::string(::testing::TempDir()) + stem + "_XXXXXX";
    return mkdtemp(templ.data()) ? templ + "/" : std::string();
}

// A fresh folder as above, removed with what it holds when the object goes.
class ScratchFolder
{
  public:
    explicit ScratchFolder(const char *stem = "kurvex_save") : m_path(MakeTempFolder(stem)) {}
    ~ScratchFolder()
    {
        if (!m_path.empty())
            RemoveTree(m_path);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool Ok() const { return !m_path.empty(); }
    const std::string &Path() const { return m_path; }

    static void RemoveTree(const std::string &folder)
    {
        chmod(folder.c_str(), 0755);
        for (const std::string &name : Names(folder)) {
            const std::string path = folder + name;
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(path + "/");
            else
                unlink(path.c_str());
        }
        rmdir(folder.c_str());
    }

  private:
    std::string m_path;
};

// The user's cache folder, where an overwrite in place keeps the old bytes when the file's own
// folder takes no copy: a fresh folder for the test program ($XDG_CACHE_HOME) instead of the
// user's own, removed at its end. One for the whole program, made before any test runs.
class TestCacheFolder
{
  public:
    TestCacheFolder()
    {
        if (m_folder.Ok())
            setenv("XDG_CACHE_HOME", m_folder.Path().substr(0, m_folder.Path().size() - 1).c_str(), 1);
    }
    // The program's own folder in it, with a trailing slash.
    std::string Kurvex() const { return m_folder.Path() + "kurvex/"; }
    // The copies that are in it now.
    std::vector<std::string> Copies() const { return Names(Kurvex()); }

  private:
    ScratchFolder m_folder{"kurvex_cache"};
};

// Gives the calling thread mounts of its own, none of them shared back, so that a disk
// mounted for a test is seen by nobody else. Once per thread; empty or why it failed.
inline std::string PrivateMounts()
{
    thread_local std::string why = [] {
        if (unshare(CLONE_NEWNS) != 0)
            return Errno("unshare(CLONE_NEWNS)");
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Errno("mount --make-rprivate /");
        return std::string();
    }();
    return why;
}

// Files the process writes may grow to at most `bytes` while the object lives (RLIMIT_FSIZE,
// for the whole process): a write beyond fails as on a full disk, and raises SIGXFSZ, which
// ends a program that does not ignore it. Ok() is false when the limit could not be set.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(size_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        rlimit small = m_old;
        small.rlim_cur = rlim_t(bytes);
        m_ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_old);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool Ok() const { return m_ok; }

  private:
    rlimit m_old{};
    bool m_ok = false;
};

// A folder on a disk that can be filled up: a small tmpfs of its own where the process may
// mount one, otherwise an ordinary folder under a file-size limit (RLIMIT_FSIZE, with SIGXFSZ
// ignored), which fails writes the way a full disk does but holds for the whole process while
// the disk is filled. Ready() is false, with Why(), when neither can be had.
class FullDisk
{
  public:
    explicit FullDisk(size_t capacity = size_t(8) << 20)
    {
        m_mount = MakeTempFolder("kurvex_disk");
        if (m_mount.empty()) {
            m_why = Errno("mkdtemp");
            return;
        }
        const std::string why = PrivateMounts();
        const std::string options = "size=" + std::to_string(capacity) + ",mode=0755";
        if (why.empty() &&
            mount("kurvex_test_disk", m_mount.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            m_real = true;
        } else {
            m_how = "a write limit (" + (why.empty() ? Errno("mount tmpfs") : why) + ")";
        }
        m_folder = m_mount + "files/";
        if (mkdir(m_folder.c_str(), 0755) != 0) {
            m_why = Errno("mkdir");
            return;
        }
        m_ready = true;
    }
    ~FullDisk()
    {
        Empty();
        if (m_mount.empty())
            return;
        ScratchFolder::RemoveTree(m_folder);
        if (m_real) {
            unlink(Filler().c_str());
            umount2(m_mount.c_str(), MNT_DETACH);
        }
        rmdir(m_mount.c_str());
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool Ready() const { return m_ready; }
    std::string Why() const { return m_why; }
    // A real disk, or the write limit standing in for one.
    bool Real() const { return m_real; }
    std::string How() const { return m_real ? "a full tmpfs" : m_how; }
    // The folder to save into, with a trailing slash.
    const std::string &Folder() const { return m_folder; }

    // Takes the disk's room, leaving at most `room` bytes for any one file (on the tmpfs whole
    // pages, rounded down). True when the disk is as asked.
    bool Fill(size_t room = 0)
    {
        Empty();
        if (!m_real) {
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            m_limit = std::make_unique<FileSizeLimit>(room);
            return m_limit->Ok();
        }
        const int fd = open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const std::vector<char> chunk(65536, 'f');
        off_t size = 0;
        for (size_t step = chunk.size(); step > 0; step /= 16) {
            ssize_t n;
            while ((n = write(fd, chunk.data(), step)) > 0)
                size += n;
            if (n < 0 && errno != ENOSPC) {
                close(fd);
                return false;
            }
        }
        const off_t page = sysconf(_SC_PAGESIZE);
        const off_t keep = size - off_t(room) / page * page;
        const bool ok = keep >= 0 && ftruncate(fd, keep) == 0;
        close(fd);
        return ok;
    }
    // Gives the room back.
    void Empty()
    {
        if (m_limit) {
            m_limit.reset();
            std::signal(SIGXFSZ, m_oldHandler);
        }
        if (m_real)
            unlink(Filler().c_str());
    }

  private:
    std::string Filler() const { return m_mount + "filler"; }

    std::string m_mount, m_folder, m_why, m_how;
    bool m_ready = false, m_real = false;
    std::unique_ptr<FileSizeLimit> m_limit;
    void (*m_oldHandler)(int) = SIG_DFL;
};

// A program in the usual folders of system tools; empty when it is missing.
inline std::string FindTool(const std::string &name)
{
    for (const char *folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        if (access((folder + name).c_str(), X_OK) == 0)
            return folder + name;
    }
    return {};
}

// Runs the program at args[0] (a path), its output going to the file `output` (dropped when
// empty) and its errors dropped; its exit status, or -1 when it could not be run or died.
inline int RunProgram(const std::vector<std::string> &args, const std::string &output = std::string())
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs a system tool (FindTool), its output dropped; its exit status, or -1 when it is missing
// or could not be run.
inline int RunTool(std::vector<std::string> args)
{
    args[0] = FindTool(args[0]);
    return args[0].empty() ? -1 : RunProgram(args);
}

// A folder on a small disk of its own: a loop device over a sparse file, made by a mkfs tool
// and mounted for the calling thread alone. Ready() is false, with Why(), where it cannot be had
// (no such tool, no loop devices, no right to mount).
class LoopDisk
{
  public:
    // mkfs: the tool and its options, to which the image's name is added; what: the package.
    LoopDisk(size_t capacity, std::vector<std::string> mkfs, const char *what)
    {
        m_base = MakeTempFolder("kurvex_loop");
        if (m_base.empty()) {
            m_why = Errno("mkdtemp");
            return;
        }
        m_image = m_base + "disk.img";
        m_mount = m_base + "mnt/";
        if (const std::string why = PrivateMounts(); !why.empty()) {
            m_why = why;
            return;
        }
        const int fd = open(m_image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ftruncate(fd, off_t(capacity)) == 0;
        if (fd >= 0)
            close(fd);
        if (!sized || mkdir(m_mount.c_str(), 0755) != 0) {
            m_why = Errno("disk image");
            return;
        }
        const std::string tool = mkfs[0];
        mkfs.push_back(m_image);
        if (RunTool(mkfs) != 0) {
            m_why = tool + " is missing or failed (the " + what + " package)";
            return;
        }
        if (RunTool({"mount", "-o", "loop", m_image, m_mount}) != 0) {
            m_why = "the disk image of " + tool +
                    " cannot be mounted (loop devices, the file system in the kernel)";
            return;
        }
        m_mounted = true;
        m_folder = m_mount + "files/";
        if (mkdir(m_folder.c_str(), 0755) != 0) {
            m_why = Errno("mkdir");
            return;
        }
        m_ready = true;
    }
    virtual ~LoopDisk()
    {
        if (m_mounted) {
            ScratchFolder::RemoveTree(m_folder);
            for (const std::string &name : Names(m_mount))
                unlink((m_mount + name).c_str());
            umount2(m_mount.c_str(), MNT_DETACH);
        }
        if (!m_base.empty()) {
            rmdir(m_mount.c_str());
            unlink(m_image.c_str());
            rmdir(m_base.c_str());
        }
    }
    LoopDisk(const LoopDisk &) = delete;
    LoopDisk &operator=(const LoopDisk &) = delete;

    bool Ready() const { return m_ready; }
    std::string Why() const { return m_why; }
    // The folder to save into, with a trailing slash.
    const std::string &Folder() const { return m_folder; }

    // Takes the disk's room but about `room` bytes. True when the disk is full but for that.
    virtual bool Fill(size_t room)
    {
        // Blocks taken without writing them, in ever smaller steps until none fits; then room
        // given back from the end.
        Empty();
        const int fd = open(Filler(0).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        off_t size = 0;
        for (off_t step = off_t(64) << 20; step >= 4096; step /= 4) {
            while (fallocate(fd, 0, size, step) == 0)
                size += step;
        }
        const bool ok = errno == ENOSPC && off_t(room) <= size && ftruncate(fd, size - off_t(room)) == 0 &&
                        fsync(fd) == 0;
        close(fd);
        Commit();
        return ok;
    }
    // Gives the room back.
    virtual void Empty()
    {
        for (int round = 0; round < 3; ++round)
            unlink(Filler(round).c_str());
        Commit();
    }
    // The room the file system says is free.
    size_t FreeRoom() const
    {
        struct statvfs vfs;
        return statvfs(m_mount.c_str(), &vfs) == 0 ? size_t(vfs.f_bavail) * vfs.f_frsize : 0;
    }

  protected:
    std::string Filler(int round) const { return m_mount + "filler" + std::to_string(round); }
    void Commit() const
    {
        const int fd = open(m_mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            syncfs(fd);
            close(fd);
        }
    }

  private:
    std::string m_base, m_image, m_mount, m_folder, m_why;
    bool m_ready = false, m_mounted = false;
};

// A folder on a small btrfs disk, a file system that writes every changed block somewhere new:
// overwriting a file there needs free room however large the file already is.
class CowDisk : public LoopDisk
{
  public:
    explicit CowDisk(size_t capacity = size_t(64) << 20)
        : LoopDisk(capacity, {"mkfs.btrfs", "-q", "-f", "--mixed"}, "btrfs-progs")
    {
    }

    // btrfs counts its free room loosely.
    bool Fill(size_t room) override
    {
        Empty();
        const std::string spacer = Filler(9);
        if (room > 0 && !Write(spacer, room))
            return false;
        // Freed room comes back only as btrfs commits, so the filling goes on until it stops.
        for (int round = 0; round < 3; ++round) {
            if (!Write(Filler(round), size_t(-1)))
                return false;
        }
        unlink(spacer.c_str());
        Commit();
        return true;
    }

  private:
    // Writes up to `size` bytes (a full disk ends it early); false on any other failure.
    static bool Write(const std::string &path, size_t size)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        static const std::vector<char> chunk(65536, 'f');
        bool ok = true;
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(fd, chunk.data(), std::min(chunk.size(), size - done));
            if (n <= 0) {
                ok = n < 0 && errno == ENOSPC;
                break;
            }
            done += size_t(n);
        }
        if (fsync(fd) != 0 && errno != ENOSPC)
            ok = false;
        close(fd);
        return ok;
    }
};

// A folder on a small xfs disk (300 MB, the least mkfs.xfs makes; the image stays sparse), whose
// files can share blocks (reflinks).
class XfsDisk : public LoopDisk
{
  public:
    XfsDisk() : LoopDisk(size_t(300) << 20, {"mkfs.xfs", "-q", "-f"}, "xfsprogs") {}
};

// A folder on a small ext4 disk, which keeps what a failed reservation took.
class Ext4Disk : public LoopDisk
{
  public:
    Ext4Disk() : LoopDisk(size_t(32) << 20, {"mkfs.ext4", "-q", "-F"}, "e2fsprogs") {}
};

// The disks the tables of odd targets save onto.
enum class Disk { Ordinary, FullTmpfs, FullCow, FullXfs, FullExt4 };

// A folder on one of those disks: an ordinary one open to anyone's new files but not sticky, a
// small tmpfs, or a small btrfs, xfs or ext4 disk, each to be filled before the save. Ready() is false, with
// Why(), where this machine has no such disk.
class SaveDisk
{
  public:
    explicit SaveDisk(Disk disk)
    {
        switch (disk) {
        case Disk::Ordinary:
            m_scratch = std::make_unique<ScratchFolder>();
            if (!m_scratch->Ok())
                m_why = Errno("mkdtemp");
            else if (chmod(m_scratch->Path().c_str(), 0777) != 0)
                m_why = Errno("chmod");
            else
                m_folder = m_scratch->Path();
            break;
        case Disk::FullTmpfs:
            m_tmpfs = std::make_unique<FullDisk>();
            if (!m_tmpfs->Ready() || !m_tmpfs->Real())
                m_why = "no tmpfs to fill: " + (m_tmpfs->Ready() ? m_tmpfs->How() : m_tmpfs->Why());
            else
                m_folder = m_tmpfs->Folder();
            break;
        case Disk::FullCow:
        case Disk::FullXfs:
        case Disk::FullExt4:
            if (disk == Disk::FullCow)
                m_loop = std::make_unique<CowDisk>();
            else if (disk == Disk::FullXfs)
                m_loop = std::make_unique<XfsDisk>();
            else
                m_loop = std::make_unique<Ext4Disk>();
            if (!m_loop->Ready())
                m_why = "no disk of that kind: " + m_loop->Why();
            else
                m_folder = m_loop->Folder();
            break;
        }
    }

    bool Ready() const { return !m_folder.empty(); }
    const std::string &Why() const { return m_why; }
    // The folder to save into, with a trailing slash.
    const std::string &Folder() const { return m_folder; }
    // The disk on a loop device, or null.
    LoopDisk *Loop() const { return m_loop.get(); }

    // Fills the disk but for about `room` bytes; an ordinary folder has nothing to fill.
    bool Fill(size_t room)
    {
        if (m_tmpfs)
            return m_tmpfs->Fill(room);
        if (m_loop)
            return m_loop->Fill(room);
        return true;
    }
    void Empty()
    {
        if (m_tmpfs)
            m_tmpfs->Empty();
        if (m_loop)
            m_loop->Empty();
    }

  private:
    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<FullDisk> m_tmpfs;
    std::unique_ptr<LoopDisk> m_loop;
    std::string m_folder, m_why;
};

// The calling thread acts as the given user, group and supplementary groups while the object
// lives, root again afterwards (the saved user stays root). Only that thread changes, so a
// started program's own threads go on as they were. Ready() is false, with Why(), when the
// thread could not become that user.
class ThreadAsUser
{
  public:
    ThreadAsUser(uid_t uid, gid_t gid, const std::vector<gid_t> &groups)
    {
        if (geteuid() != 0) {
            m_why = "acting as another user needs root";
            return;
        }
        m_egid = getegid();
        m_groups.resize(size_t(std::max(0, getgroups(0, nullptr))));
        if (getgroups(int(m_groups.size()), m_groups.data()) < 0) {
            m_why = Errno("getgroups");
            return;
        }
        m_switched = true;
        // The raw calls change the calling thread only; the C library's would change them all.
        if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0 ||
            syscall(SYS_setresgid, -1, gid, -1) != 0 || syscall(SYS_setresuid, -1, uid, -1) != 0) {
            m_why = Errno("setresuid");
            Restore();
            return;
        }
        // A change of user makes the process undumpable, which hides /proc/self from an
        // ordinary user; an ordinary user's program has it.
        prctl(PR_SET_DUMPABLE, 1);
        m_ready = true;
    }
    ~ThreadAsUser() { Restore(); }
    ThreadAsUser(const ThreadAsUser &) = delete;
    ThreadAsUser &operator=(const ThreadAsUser &) = delete;

    bool Ready() const { return m_ready; }
    std::string Why() const { return m_why; }

  private:
    void Restore()
    {
        if (!m_switched)
            return;
        syscall(SYS_setresuid, -1, 0, -1);
        syscall(SYS_setresgid, -1, m_egid, -1);
        syscall(SYS_setgroups, m_groups.size(), m_groups.data());
        prctl(PR_SET_DUMPABLE, 1);
    }

    gid_t m_egid = 0;
    std::vector<gid_t> m_groups;
    bool m_ready = false, m_switched = false;
    std::string m_why;
};

// The calling thread is bound by file modes while the object lives: root's rights to write,
// read and search past them and to act as any file's owner are set aside (an ordinary user has
// none to set aside). Ready() is false, with Why(), when they could not be.
class BoundByFileModes
{
  public:
    BoundByFileModes()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0) {
            m_why = Errno("capget");
            return;
        }
        __user_cap_data_struct bound[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            bound[cap / 32].effective &= ~(1u << (cap % 32));
        if (syscall(SYS_capset, &m_header, bound) != 0) {
            m_why = Errno("capset");
            return;
        }
        m_ready = true;
    }
    ~BoundByFileModes()
    {
        if (m_ready)
            syscall(SYS_capset, &m_header, m_saved);
    }
    BoundByFileModes(const BoundByFileModes &) = delete;
    BoundByFileModes &operator=(const BoundByFileModes &) = delete;

    bool Ready() const { return m_ready; }
    std::string Why() const { return m_why; }

  private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_ready = false;
    std::string m_why;
};

// The folder read-only (mode 0555) while the object lives, writable again afterwards so that
// it can be cleared away by any user.
class ReadOnlyFolder
{
  public:
    explicit ReadOnlyFolder(std::string folder) : m_folder(std::move(folder))
    {
        m_ok = chmod(m_folder.c_str(), 0555) == 0;
    }
    ~ReadOnlyFolder() { chmod(m_folder.c_str(), 0755); }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool Ok() const { return m_ok; }

  private:
    std::string m_folder;
    bool m_ok = false;
};

// True when the calling thread cannot make a file in the folder: it is as read-only to this
// thread as it should be for the test.
inline bool RefusesNewFiles(const std::string &folder)
{
    const std::string probe = folder + ".probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EACCES || errno == EPERM;
    close(fd);
    unlink(probe.c_str());
    return false;
}

// Who saves in the tables of odd targets: root as it is, root bound by file modes in a
// read-only folder, another user (4242, on the calling thread alone), or root under a file-size
// limit (which the test sets itself, for the save alone).
enum class Saver { Root, RootWithoutFolderRights, User, UnderASizeLimit };

// The saver, for as long as the object lives. Missing() says why this machine cannot be so (the
// test skips), Fault() what went wrong that should not have (the test fails).
class AsSaver
{
  public:
    AsSaver(Saver saver, const std::string &folder)
    {
        if (saver == Saver::RootWithoutFolderRights) {
            m_readOnly = std::make_unique<ReadOnlyFolder>(folder);
            m_bound = std::make_unique<BoundByFileModes>();
            if (!m_bound->Ready())
                m_missing = "cannot give up the rights to write any folder: " + m_bound->Why();
            else if (!RefusesNewFiles(folder))
                m_fault = "the folder still takes new files";
        }
        if (saver == Saver::User) {
            m_user = std::make_unique<ThreadAsUser>(4242, 4242, std::vector<gid_t>{4242});
            if (!m_user->Ready())
                m_fault = m_user->Why();
        }
    }
    AsSaver(const AsSaver &) = delete;
    AsSaver &operator=(const AsSaver &) = delete;

    const std::string &Missing() const { return m_missing; }
    const std::string &Fault() const { return m_fault; }

  private:
    // Declared in the order they are set up, so that they are undone the other way round.
    std::unique_ptr<ReadOnlyFolder> m_readOnly;
    std::unique_ptr<BoundByFileModes> m_bound;
    std::unique_ptr<ThreadAsUser> m_user;
    std::string m_missing, m_fault;
};

// Runs fn in a child process as the given user, groups and supplementary groups, and returns
// fn's result (0 for success), or a negative number when the child could not become that user
// or died. For single-threaded test programs: a fork copies only the calling thread.
inline int InChildAs(uid_t uid, gid_t gid, const std::vector<gid_t> &groups, const std::function<int()> &fn)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            _exit(200);
        _exit(fn());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status) == 200 ? -3 : WEXITSTATUS(status);
}

// The copy of the old bytes a damaged file's message names: the message must be `start` (what
// failed and why), the note that the file was damaged, and the line that says where the copy
// is. The copy's path, or empty (the test fails) when the message is not so.
inline std::string OldCopyNamed(const std::string &message, const std::string &start)
{
    const std::string lead =
        start + "\nThe file was damaged: it holds part of the new contents.\nIts old contents are kept in \"";
    const bool framed = message.size() > lead.size() + 2 && message.compare(0, lead.size(), lead) == 0 &&
                        message.compare(message.size() - 2, 2, "\".") == 0;
    EXPECT_TRUE(framed) << message;
    return framed ? message.substr(lead.size(), message.size() - lead.size() - 2) : std::string();
}

// Fails the test unless the copy at path holds `old` whole and is the saver's alone to read.
inline void ExpectOldCopy(const std::string &path, const std::string &old)
{
    struct stat st = {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    EXPECT_EQ(st.st_uid, geteuid()) << path;
    EXPECT_TRUE(ReadBytes(path) == old) << "the copy holds the old bytes whole: " << path;
}

// ---------------------------------------------------------------- what may stand at a name

// A POSIX ACL as the system keeps it in its extended attribute: a version, then entries of tag,
// permissions and id.
inline std::string AclXattr(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries)
{
    std::string bytes;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char((value >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const auto &[tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xffffffffu;

// An access ACL that lets user 4343 read and write besides the owner, the group read, and
// others nothing.
inline std::string AclForAnotherUser()
{
    return AclXattr({{kUserObj, 6, kNoId},
                     {kUser, 6, 4343},
                     {kGroupObj, 4, kNoId},
                     {kMask, 6, kNoId},
                     {kOther, 0, kNoId}});
}

// Every extended attribute of the file (not following a link), by name.
inline std::vector<std::pair<std::string, std::string>> Attributes(const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> all;
    std::string list(65536, '\0');
    const ssize_t n = llistxattr(path.c_str(), list.data(), list.size());
    for (size_t at = 0; n > 0 && at < size_t(n);) {
        const std::string name(list.data() + at);
        std::string value(65536, '\0');
        const ssize_t v = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(v < 0 ? 0 : size_t(v));
        all.emplace_back(name, value);
        at += name.size() + 1;
    }
    std::sort(all.begin(), all.end());
    return all;
}

inline std::string SetAttribute(const std::string &path, const char *name, const std::string &value)
{
    if (lsetxattr(path.c_str(), name, value.data(), value.size(), 0) != 0)
        return Errno((std::string("this file system takes no ") + name).c_str());
    return {};
}

// A file of the given bytes and permission bits; empty, or why it cannot be made.
inline std::string MakeFile(const std::string &path, const std::string &bytes, mode_t mode)
{
    if (!WriteBytes(path, bytes) || chmod(path.c_str(), mode) != 0)
        return Errno("old file");
    return {};
}

// A reflinked twin of the file at path, sharing every block of it, so that overwriting them
// takes new room; empty, or why it cannot be made.
inline std::string MakeReflinkedTwin(const std::string &path, const std::string &twin)
{
    const int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = open(twin.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    std::string why;
    if (from < 0 || to < 0 || ioctl(to, FICLONE, from) != 0)
        why = Errno("FICLONE");
    if (from >= 0)
        close(from);
    if (to >= 0)
        close(to);
    return why;
}

// Fails the test unless what stands at path (not followed, if a link) is of the kind given.
inline void ExpectKind(const std::string &path, mode_t kind)
{
    struct stat st = {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & S_IFMT, kind) << path << " changed its kind";
}

inline std::string MakePipe(const std::string &path)
{
    return mkfifo(path.c_str(), 0666) == 0 ? std::string() : Errno("mkfifo");
}

// The name a link to another link that leads back to it; empty, or why it cannot be made.
inline std::string MakeLinksInACircle(const std::string &folder, const std::string &path)
{
    if (symlink(path.c_str(), (folder + "other").c_str()) != 0 ||
        symlink((folder + "other").c_str(), path.c_str()) != 0)
        return Errno("symlink");
    return std::string();
}

// The null device under another name: harmless should anything write to it.
inline std::string MakeDevice(const std::string &path)
{
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        return Errno("mknod");
    return {};
}

// The name a link to the device "device" beside it, made too; empty, or why not.
inline std::string MakeLinkToDevice(const std::string &folder, const std::string &path)
{
    if (const std::string why = MakeDevice(folder + "device"); !why.empty())
        return why;
    return symlink((folder + "device").c_str(), path.c_str()) == 0 ? std::string() : Errno("symlink");
}

// A listening place for a local socket at path, held open by *fd; empty or why not.
inline std::string MakeSocket(const std::string &path, int *fd)
{
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    if (path.size() >= sizeof at.sun_path)
        return "the folder's name is too long for a socket";
    std::strcpy(at.sun_path, path.c_str());
    *fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*fd < 0 || bind(*fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
        return Errno("bind");
    return {};
}

} // namespace savetest
