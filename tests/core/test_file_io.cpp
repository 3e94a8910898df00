// Whole-file reading with a limit, and writing that leaves an existing file alone on failure.
#include "platform/core/FileIo.h"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class FileIoTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string templ = std::string(::testing::TempDir()) + "kurvex_fileio_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ + "/";
    }
    void TearDown() override
    {
        for (const std::string &name : Names())
            std::remove((m_dir + name).c_str());
        rmdir(m_dir.c_str());
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(m_dir.c_str())) {
            while (dirent *e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(d);
        }
        return names;
    }
    static std::string Contents(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_dir;
};

} // namespace

TEST_F(FileIoTest, WritesNewAndReplacesOldFilesKeepingTheirMode)
{
    const std::string path = m_dir + "points.csv";
    const std::string bytes("a\r\nb\0c\r\n", 8);
    FileIoResult r = WriteFileReplacing(path, bytes);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Contents(path), bytes);

    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    r = WriteFileReplacing(path, "second");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Contents(path), "second");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"points.csv"}); // no temporary left
}

TEST_F(FileIoTest, LongestNameAFolderTakesCanBeWritten)
{
    const std::string name = std::string(251, 'n') + ".csv";
    ASSERT_EQ(name.size(), 255u);
    const FileIoResult r = WriteFileReplacing(m_dir + name, "x");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Contents(m_dir + name), "x");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(FileIoTest, LinkIsFollowed)
{
    const std::string target = m_dir + "real.csv", link = m_dir + "link.csv";
    std::ofstream(target) << "old";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteFileReplacing(link, "new").ok);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Contents(target), "new");
}

TEST_F(FileIoTest, FailedWritesLeaveTheOldFile)
{
    const std::string path = m_dir + "keep.csv";
    std::ofstream(path) << "precious";
    struct Case
    {
        const char *name;
        std::string path;
    } cases[] = {
        {"missing folder", m_dir + "no such folder/keep.csv"},
        {"folder that is a file", path + "/x.csv"},
        {"a folder as the file", m_dir},
    };
    for (const Case &c : cases) {
        const FileIoResult r = WriteFileReplacing(c.path, "new bytes");
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_NE(r.message.find(c.path), std::string::npos) << r.message;
    }
    EXPECT_EQ(Contents(path), "precious");
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.csv"});
}

TEST_F(FileIoTest, FullDiskLeavesTheOldFile)
{
    // A file-size limit makes writes fail the way a full disk does, also for root.
    const std::string path = m_dir + "keep.csv";
    std::ofstream(path) << "precious";
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileIoResult r = WriteFileReplacing(path, std::string(5000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("not enough space"), std::string::npos) << r.message;
    EXPECT_EQ(Contents(path), "precious");
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.csv"});
}

TEST_F(FileIoTest, ReadWithLimit)
{
    const std::string path = m_dir + "in.csv";
    std::ofstream(path, std::ios::binary) << std::string(10, 'a');
    std::string bytes;
    FileIoResult r = ReadWholeFile(path, 10, &bytes);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(bytes, std::string(10, 'a'));

    bytes = "untouched";
    r = ReadWholeFile(path, 9, &bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.tooLarge);
    EXPECT_EQ(bytes, "untouched");

    for (const std::string &bad : {m_dir + "missing.csv", m_dir}) {
        r = ReadWholeFile(bad, 100, &bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.tooLarge);
        EXPECT_NE(r.message.find(bad), std::string::npos) << r.message;
    }
}
