// Every save of the program, in the started program through its commands and file dialogs,
// for every format it writes, onto a new and an existing name, with room and rights, on a full
// disk, in a folder the user may not write, and both at once: the file is afterwards either the
// whole new file (the bytes the same save writes where nothing stands in its way) or the old
// file as it was, and a save that did not go through says so with its own message. Then each
// command over what else may stand at the name: a pipe, a device, a socket, links, a file with
// a second name, attributes or another owner, a sparse file on a full disk, a full disk that
// copies on write, a file-size limit, and a file whose old bytes cannot be put back.
#include "test_shell_fixture.h"

#include "fit/DialogPageBasisFunction.h"
#include "support/DialogScript.h"
#include "support/SaveConditions.h"
#include "support/Wait.h"
#include "support/WriteFaults.h"
#include "view/DialogPageGridPoints.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPushButton>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace {

using V = CKurvexView;

// Copies of old bytes go to a cache folder of the test program's own.
const savetest::TestCacheFolder g_cache;
using savetest::Names;
using savetest::ReadBytes;
using savetest::WriteBytes;

enum class Command { PictureSaveAs, GraphImage, PointsFile, GraphData };

struct Save
{
    Command command;
    const char *name;
    const char *ext;
};

const Save kSaves[] = {
    {Command::PictureSaveAs, "PictureSaveAs", "bmp"}, {Command::PictureSaveAs, "PictureSaveAs", "png"},
    {Command::PictureSaveAs, "PictureSaveAs", "jpg"}, {Command::PictureSaveAs, "PictureSaveAs", "gif"},
    {Command::PictureSaveAs, "PictureSaveAs", "tif"}, {Command::GraphImage, "GraphImage", "bmp"},
    {Command::GraphImage, "GraphImage", "png"},       {Command::GraphImage, "GraphImage", "jpg"},
    {Command::GraphImage, "GraphImage", "gif"},       {Command::PointsFile, "PointsFile", "csv"},
    {Command::PointsFile, "PointsFile", "txt"},       {Command::GraphData, "GraphData", "csv"},
    {Command::GraphData, "GraphData", "txt"},
};

void PrintTo(const Save &s, std::ostream *out)
{
    *out << s.name << "." << s.ext;
}

enum class Target { NewName, ExistingName };
enum class Condition { Room, FullDisk, NoFolderRights, FullDiskNoFolderRights };

using Param = std::tuple<Save, Target, Condition>;

const char *const kTargetNames[] = {"NewName", "ExistingName"};
const char *const kConditionNames[] = {"Room", "FullDisk", "NoFolderRights", "FullDiskNoFolderRights"};

// Smaller than any file a save writes, so that overwriting it in place needs room it has not.
const std::string kOld = "an older file that must survive\r\n";
constexpr mode_t kOldMode = 0604;
constexpr gid_t kOldGroup = 4242;

bool UsesDisk(Condition c)
{
    return c == Condition::FullDisk || c == Condition::FullDiskNoFolderRights;
}
bool WithoutRights(Condition c)
{
    return c == Condition::NoFolderRights || c == Condition::FullDiskNoFolderRights;
}

// What the user is told, or nothing when the save goes through.
enum class Outcome { Written, NoRoom, NoRight };

// The reasons a failed save gives after the file's name.
const char *const kNotAFile = "It is not a file.";
const char *const kNoRoom = "There is not enough space on the disk.";
const char *const kNoRight = "Access was denied.";
const char *const kTooLarge = "The file is larger than this user may write.";

// fitsInOldRoom: the new file needs no more room than the old one holds, so that overwriting
// it in place needs none of the full disk's.
Outcome Expected(Target t, Condition c, bool fitsInOldRoom)
{
    switch (c) {
    case Condition::Room:
        return Outcome::Written;
    case Condition::FullDisk:
        return Outcome::NoRoom;
    case Condition::NoFolderRights:
        return t == Target::ExistingName ? Outcome::Written : Outcome::NoRight;
    case Condition::FullDiskNoFolderRights:
        if (t == Target::NewName)
            return Outcome::NoRight;
        return fitsInOldRoom ? Outcome::Written : Outcome::NoRoom;
    }
    return Outcome::Written;
}

// The program started for one save command, with the command run as the user would.
class SaveCommand : public ShellTest
{
  protected:
    explicit SaveCommand(const Save &save) : m_save(save) {}
    const Save &Which() const { return m_save; }
    bool Image() const
    {
        return Which().command == Command::PictureSaveAs || Which().command == Command::GraphImage;
    }

    // The program on a picture of a few colours in blocks (small files in the compressed formats,
    // which the encoders hand over in small writes), calibrated with four points; a fit for the
    // graph's saves; then the mode each command needs.
    void StartForTheSave()
    {
        QImage pic(240, 180, QImage::Format_RGB32);
        const QRgb colours[4] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 30, 40), qRgb(20, 90, 220)};
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x)
                pic.setPixel(x, y, colours[(x / 8 + y / 6) & 3]);
        ASSERT_TRUE(pic.save(Folder("blocks.png")));
        ASSERT_TRUE(Start({Folder("blocks.png")}));
        V *v = View();
        ASSERT_TRUE(v->IsImageLoaded());
        PlaceScaleMarkers(Point(20, 90), Point(220, 90), Point(120, 160), Point(120, 20));
        Frame()->m_wndPointsPage->SetAxisTexts("0", "4", "0", "14");
        const Point points[4] = {{20, 150}, {70, 130}, {120, 110}, {170, 90}};
        PickedPoints picked;
        std::copy(std::begin(points), std::end(points), picked.ptRaw);
        v->m_points = picked;
        switch (Which().command) {
        case Command::PictureSaveAs:
            Run(ID_SHOW_SOURCE_IMAGE);
            break;
        case Command::PointsFile:
            Run(ID_SHOW_PROCESSING_IMAGE);
            break;
        case Command::GraphImage:
        case Command::GraphData: {
            CDialogPageBasisFunction *basis = Frame()->m_wndBasisPage;
            basis->m_comboDegree->setCurrentIndex(1);
            Frame()->SelectListPage(IViewFrame::LIST_BASIS);
            KX_WAIT_TRUE(basis->m_btnExec->isVisible());
            QTest::mouseClick(basis->m_btnExec, Qt::LeftButton);
            ASSERT_TRUE(m_boxes->calls.empty());
            ASSERT_EQ(v->m_nDisplayMode, V::DISPLAY_GRAPH);
            ASSERT_GT(v->m_nGraphCount, 0);
            break;
        }
        }
    }

    void Run(int id)
    {
        Commands()->RunUpdatePass();
        ASSERT_TRUE(Commands()->ExecuteCommand(id)) << "command " << id << " is not enabled";
    }

    int CommandId() const
    {
        switch (Which().command) {
        case Command::PictureSaveAs:
            return ID_FILE_SAVE_AS;
        case Command::GraphImage:
            return ID_SAVE_GRAPH_IMAGE;
        case Command::PointsFile:
            return ID_SAVE_POINTS_DATA;
        case Command::GraphData:
            return ID_EXPORT_GRAPH_DATA;
        }
        return 0;
    }

    // The message a save that failed for the reason shows: the image commands show only their
    // code.
    QString Message(const std::string &path, const char *reason) const
    {
        const QString file = QStringLiteral("Cannot write \"%1\".\n%2")
                                 .arg(QString::fromStdString(path), QString::fromLatin1(reason));
        return Image() ? QStringLiteral("Save image failed:\n80004005") : file;
    }

    // Runs the command with its file dialog answered by path, expecting message (none when
    // empty).
    void SaveAs(const std::string &path, const QString &message)
    {
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, QString::fromStdString(path));
        if (!message.isEmpty())
            script.ExpectBox(message);
        Run(CommandId());
        EXPECT_TRUE(script.Done());
    }

    // Runs the command as SaveAs does, expecting the message of a file damaged for the reason,
    // after the image commands' code where they show it; the copy of the old bytes it names
    // must hold `old` whole, and is then removed.
    void SaveDamaged(const std::string &path, const char *reason, const std::string &old)
    {
        const std::string file = "Cannot write \"" + path + "\".\n" + reason;
        const QString code = QStringLiteral("Save image failed:\n80004005\n\n");
        std::string copy;
        DialogScript script;
        script.ExpectFile(kit::FileDialogKind::Save, QString::fromStdString(path));
        script.Expect(
            kit::DialogKind::MessageBox, kit::DialogReply::Button(1),
            [&](const kit::DialogCall &c) {
                if (Image() && !c.messageBox.text.startsWith(code))
                    return false;
                const QString text = Image() ? c.messageBox.text.mid(code.size()) : c.messageBox.text;
                copy = savetest::OldCopyNamed(text.toLocal8Bit().toStdString(), file);
                return !copy.empty();
            },
            QStringLiteral("the damaged file's message"));
        Run(CommandId());
        EXPECT_TRUE(script.Done());
        if (!copy.empty()) {
            savetest::ExpectOldCopy(copy, old);
            unlink(copy.c_str());
        }
    }

    // The bytes this save writes where nothing stands in its way.
    std::string ReferenceBytes()
    {
        const std::string reference = (QDir(m_dir.path()).filePath("reference.") + Which().ext).toStdString();
        SaveAs(reference, QString());
        std::string bytes = ReadBytes(reference);
        if (Image()) {
            EXPECT_FALSE(QImage(QString::fromStdString(reference)).isNull());
        }
        return bytes;
    }

  private:
    Save m_save;
};

class EverySave : public SaveCommand, public ::testing::WithParamInterface<Param>
{
  protected:
    EverySave() : SaveCommand(std::get<0>(GetParam())) {}
};

TEST_P(EverySave, LeavesTheWholeNewFileOrTheOldOneAndSaysWhy)
{
    const Save &save = Which();
    const Target target = std::get<1>(GetParam());
    const Condition condition = std::get<2>(GetParam());
    if (QLatin1String(save.ext) == QLatin1String("tif") &&
        !QImageWriter::supportedImageFormats().contains("tiff"))
        GTEST_SKIP() << "no TIFF encoder here";
    ASSERT_NO_FATAL_FAILURE(StartForTheSave());

    const std::string expected = ReferenceBytes();
    ASSERT_GT(expected.size(), kOld.size());

    std::unique_ptr<savetest::FullDisk> disk;
    std::string folder;
    if (UsesDisk(condition)) {
        disk = std::make_unique<savetest::FullDisk>();
        if (!disk->Ready())
            GTEST_SKIP() << "no disk to fill: " << disk->Why();
        folder = disk->Folder();
    } else {
        folder = m_dir.filePath(QStringLiteral("out/")).toStdString();
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    SCOPED_TRACE(disk ? disk->How() : std::string("an ordinary folder"));
    const std::string name = std::string("saved.") + save.ext, path = folder + name;
    const bool root = geteuid() == 0;
    if (target == Target::ExistingName) {
        ASSERT_TRUE(savetest::WriteBytes(path, kOld));
        ASSERT_EQ(chmod(path.c_str(), kOldMode), 0);
        if (root) {
            ASSERT_EQ(chown(path.c_str(), uid_t(-1), kOldGroup), 0);
        }
    }
    bool fitsInOldRoom = false;
    if (target == Target::ExistingName && disk && disk->Real()) {
        struct stat old = {};
        ASSERT_EQ(stat(path.c_str(), &old), 0);
        fitsInOldRoom = expected.size() <= size_t(old.st_blocks) * 512u;
    }
    std::unique_ptr<savetest::ReadOnlyFolder> readOnly;
    if (WithoutRights(condition)) {
        readOnly = std::make_unique<savetest::ReadOnlyFolder>(folder);
        ASSERT_TRUE(readOnly->Ok());
    }
    if (disk) {
        ASSERT_TRUE(disk->Fill(0));
    }

    const Outcome outcome = Expected(target, condition, fitsInOldRoom);
    {
        std::unique_ptr<savetest::BoundByFileModes> bound;
        if (WithoutRights(condition)) {
            bound = std::make_unique<savetest::BoundByFileModes>();
            if (!bound->Ready())
                GTEST_SKIP() << "cannot give up the rights to write any folder: " << bound->Why();
            ASSERT_TRUE(savetest::RefusesNewFiles(folder)) << "the folder must be read-only to the test";
        }
        SaveAs(path, outcome == Outcome::Written
                         ? QString()
                         : Message(path, outcome == Outcome::NoRoom ? kNoRoom : kNoRight));
    }
    if (disk)
        disk->Empty();

    struct stat st = {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (outcome == Outcome::Written) {
        EXPECT_EQ(ReadBytes(path), expected) << "the whole new file";
    } else if (target == Target::ExistingName) {
        EXPECT_EQ(ReadBytes(path), kOld) << "the old file as it was";
    } else {
        EXPECT_FALSE(exists) << "nothing where nothing was";
    }
    if (exists && target == Target::ExistingName) {
        EXPECT_EQ(st.st_mode & 07777, kOldMode);
        if (root) {
            EXPECT_EQ(st.st_gid, kOldGroup);
        }
    } else if (exists) {
        const mode_t mask = umask(022);
        umask(mask);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
    // No temporary file or part of one stays beside it.
    EXPECT_EQ(Names(folder), exists ? std::vector<std::string>{name} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Saves, EverySave,
    ::testing::Combine(::testing::ValuesIn(kSaves), ::testing::Values(Target::NewName, Target::ExistingName),
                       ::testing::Values(Condition::Room, Condition::FullDisk, Condition::NoFolderRights,
                                         Condition::FullDiskNoFolderRights)),
    [](const ::testing::TestParamInfo<Param> &info) {
        const Save &s = std::get<0>(info.param);
        return std::string(s.name) + "_" + s.ext + "_" + kTargetNames[int(std::get<1>(info.param))] + "_" +
               kConditionNames[int(std::get<2>(info.param))];
    });

} // namespace

// ---------------------------------------------------------------- what stands at the name

namespace {

const Save kOneSaveEach[] = {
    {Command::PictureSaveAs, "PictureSaveAs", "bmp"},
    {Command::GraphImage, "GraphImage", "png"},
    {Command::PointsFile, "PointsFile", "csv"},
    {Command::GraphData, "GraphData", "csv"},
};

using savetest::Disk;
using savetest::Saver;

// An old file that holds more than any save writes, so that overwriting it touches old bytes.
std::string OldBytes(size_t newSize)
{
    std::string old(newSize + 4096, '\0');
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = char('a' + (i * 7 + i / 253) % 26);
    return old;
}

// A file longer than the new one whose pages between its first and its last are holes: the new
// bytes past the first page would go where the file has no room of its own yet. A new file of
// one page or less finds its first page a hole too.
bool SparseFirstPage(size_t newSize)
{
    return newSize > 4096;
}

std::string SparseOld(size_t newSize)
{
    std::string old((newSize + 4095) / 4096 * 4096 + 4096, '\0');
    if (SparseFirstPage(newSize))
        std::fill(old.begin(), old.begin() + 4096, 'a');
    std::fill(old.end() - 4096, old.end(), 'z');
    return old;
}

struct Odd
{
    const char *name;
    Disk disk;
    Saver saver;
    // Makes what stands at path, for a save of `size` bytes: empty, or why this machine cannot.
    std::function<std::string(const std::string &folder, const std::string &path, size_t size)> make;
    // The reason the save fails with (the image commands show only their code for it, and the
    // damage); empty for success.
    const char *reason;
    std::function<void(const std::string &folder, const std::string &path, const std::string &bytes)> check;
    // More names the folder holds afterwards than it did before.
    std::vector<std::string> made = {};
    // A fault for the save, held while it runs.
    std::function<std::shared_ptr<void>(const std::string &path, size_t size)> fault = {};
    // The file is left damaged: the message says so after the reason, and where the copy of
    // the old bytes is.
    bool damaged = false;
};

void PrintTo(const Odd &o, std::ostream *out)
{
    *out << o.name;
}

using savetest::ExpectKind;

std::string MakeOld(const std::string &path, size_t size, mode_t mode = 0644)
{
    return savetest::MakeFile(path, OldBytes(size), mode);
}

void ExpectOld(const std::string &path, size_t size)
{
    EXPECT_TRUE(ReadBytes(path) == OldBytes(size)) << "the old file byte for byte";
}

int g_socket = -1;

const std::string kAcl = savetest::AclForAnotherUser();

// A file capability as the system keeps it (revision 2): CAP_NET_BIND_SERVICE, effective.
const std::string kCapability = [] {
    std::string bytes;
    for (uint32_t word : {0x02000001u, 1u << 10, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            bytes += char((word >> (8 * i)) & 0xff);
    return bytes;
}();

struct stat StatOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

const Odd kOdd[] = {
    {"Pipe", Disk::Ordinary, Saver::Root,
     [](const std::string &, const std::string &path, size_t) { return savetest::MakePipe(path); }, kNotAFile,
     [](const std::string &, const std::string &path, const std::string &) { ExpectKind(path, S_IFIFO); }},
    {"Device", Disk::Ordinary, Saver::Root,
     [](const std::string &, const std::string &path, size_t) { return savetest::MakeDevice(path); },
     kNotAFile,
     [](const std::string &, const std::string &path, const std::string &) { ExpectKind(path, S_IFCHR); }},
    {"Socket", Disk::Ordinary, Saver::Root,
     [](const std::string &, const std::string &path, size_t) {
         return savetest::MakeSocket(path, &g_socket);
     },
     kNotAFile,
     [](const std::string &, const std::string &path, const std::string &) {
         ExpectKind(path, S_IFSOCK);
         close(g_socket);
     }},
    {"LinkToDevice", Disk::Ordinary, Saver::Root,
     [](const std::string &folder, const std::string &path, size_t) {
         return savetest::MakeLinkToDevice(folder, path);
     },
     kNotAFile,
     [](const std::string &folder, const std::string &path, const std::string &) {
         ExpectKind(path, S_IFLNK);
         ExpectKind(folder + "device", S_IFCHR);
     }},
    {"LinkToNothing",
     Disk::Ordinary,
     Saver::Root,
     [](const std::string &, const std::string &path, size_t) {
         return symlink("made", path.c_str()) == 0 ? std::string() : savetest::Errno("symlink");
     },
     "",
     [](const std::string &folder, const std::string &path, const std::string &bytes) {
         ExpectKind(path, S_IFLNK);
         EXPECT_TRUE(ReadBytes(folder + "made") == bytes) << "the link's target made";
     },
     {"made"}},
    {"LinksInACircle", Disk::Ordinary, Saver::Root,
     [](const std::string &folder, const std::string &path, size_t) {
         return savetest::MakeLinksInACircle(folder, path);
     },
     "Its links lead round in a circle or too deep.",
     [](const std::string &folder, const std::string &path, const std::string &) {
         ExpectKind(path, S_IFLNK);
         ExpectKind(folder + "other", S_IFLNK);
     }},
    {"SecondName", Disk::Ordinary, Saver::Root,
     [](const std::string &folder, const std::string &path, size_t size) {
         const std::string why = MakeOld(path, size);
         if (!why.empty() || link(path.c_str(), (folder + "other").c_str()) == 0)
             return why;
         return savetest::Errno("link");
     },
     "",
     [](const std::string &folder, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == bytes);
         EXPECT_TRUE(ReadBytes(folder + "other") == bytes) << "both names, one file";
     }},
    {"AclAndAttributes", Disk::Ordinary, Saver::Root,
     [](const std::string &, const std::string &path, size_t size) {
         std::string why = MakeOld(path, size, 0640);
         if (why.empty())
             why = savetest::SetAttribute(path, "user.kurvex.note", "kept");
         if (why.empty())
             why = savetest::SetAttribute(path, "system.posix_acl_access", kAcl);
         return why;
     },
     "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == bytes);
         const std::vector<std::pair<std::string, std::string>> kept = {{"system.posix_acl_access", kAcl},
                                                                        {"user.kurvex.note", "kept"}};
         EXPECT_EQ(savetest::Attributes(path), kept);
         struct stat st = {};
         ASSERT_EQ(stat(path.c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0660u);
     }},
    {"AnothersFile", Disk::Ordinary, Saver::User,
     [](const std::string &, const std::string &path, size_t size) {
         const std::string why = MakeOld(path, size, 0666);
         if (!why.empty() || chown(path.c_str(), 4343, 4343) == 0)
             return why;
         return savetest::Errno("chown");
     },
     "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == bytes);
         struct stat st = {};
         ASSERT_EQ(stat(path.c_str(), &st), 0);
         EXPECT_EQ(st.st_uid, 4343u) << "she can still write her own file";
         EXPECT_EQ(st.st_gid, 4343u);
         EXPECT_EQ(st.st_mode & 07777, 0666u);
     }},
    {"SparseFileOnAFullDisk", Disk::FullTmpfs, Saver::RootWithoutFolderRights,
     [](const std::string &, const std::string &path, size_t size) {
         const std::string old = SparseOld(size);
         const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         const bool ok = fd >= 0 && (!SparseFirstPage(size) || pwrite(fd, old.data(), 4096, 0) == 4096) &&
                         pwrite(fd, old.data() + old.size() - 4096, 4096, off_t(old.size() - 4096)) == 4096;
         if (fd >= 0)
             close(fd);
         return ok ? std::string() : savetest::Errno("sparse file");
     },
     kNoRoom,
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == SparseOld(bytes.size())) << "the old file byte for byte";
     }},
    {"FileOnAFullCopyOnWriteDisk", Disk::FullCow, Saver::RootWithoutFolderRights,
     [](const std::string &, const std::string &path, size_t size) { return MakeOld(path, size); }, kNoRoom,
     [](const std::string &, const std::string &path, const std::string &bytes) {
         ExpectOld(path, bytes.size());
     }},
    {"FileSizeLimit", Disk::Ordinary, Saver::UnderASizeLimit,
     [](const std::string &, const std::string &path, size_t size) { return MakeOld(path, size); }, kTooLarge,
     [](const std::string &, const std::string &path, const std::string &bytes) {
         ExpectOld(path, bytes.size());
     }},
    {"PuttingBackFails",
     Disk::Ordinary,
     Saver::RootWithoutFolderRights,
     [](const std::string &, const std::string &path, size_t size) { return MakeOld(path, size); },
     kNoRoom,
     [](const std::string &, const std::string &path, const std::string &bytes) {
         const std::string now = ReadBytes(path);
         EXPECT_FALSE(now == OldBytes(bytes.size()));
         EXPECT_FALSE(now == bytes);
     },
     {},
     [](const std::string &, size_t size) { return std::make_shared<savetest::FailingWrites>(size / 2, -1); },
     true},
    {"GrowthWrittenThenTheOverwriteFails",
     Disk::Ordinary,
     Saver::Root,
     [](const std::string &folder, const std::string &path, size_t size) {
         // Half as long as the new file, with a second name so that it is written in place.
         const std::string why = savetest::MakeFile(path, OldBytes(size).substr(0, size / 2), 0644);
         return why.empty() && link(path.c_str(), (folder + "other").c_str()) != 0 ? savetest::Errno("link")
                                                                                   : why;
     },
     kNoRoom,
     [](const std::string &folder, const std::string &path, const std::string &bytes) {
         const std::string old = OldBytes(bytes.size()).substr(0, bytes.size() / 2);
         EXPECT_TRUE(ReadBytes(path) == old) << "the old file byte for byte, no longer";
         EXPECT_TRUE(ReadBytes(folder + "other") == old);
     },
     {},
     [](const std::string &, size_t size) {
         // The growth goes through; the first write over the old bytes fails.
         return std::make_shared<savetest::FailingWrites>(size - size / 2, 1);
     }},
    {"SyncFailsAfterTheWrite",
     Disk::Ordinary,
     Saver::Root,
     [](const std::string &folder, const std::string &path, size_t size) {
         const std::string why = MakeOld(path, size);
         return why.empty() && link(path.c_str(), (folder + "other").c_str()) != 0 ? savetest::Errno("link")
                                                                                   : why;
     },
     "Input/output error",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         ExpectOld(path, bytes.size());
     },
     {},
     [](const std::string &path, size_t) {
         // The file's own sync after the new bytes went in, once.
         auto failed = std::make_shared<bool>(false);
         return std::make_shared<savetest::SyncLook>([path, failed](int, const std::string &at) {
             return at == path && !std::exchange(*failed, true) ? EIO : 0;
         });
     }},
    {"AnothersLinkInASharedFolder", Disk::Ordinary, Saver::User,
     [](const std::string &folder, const std::string &path, size_t) {
         // A sticky folder that anyone may write, like /tmp; the link leads to the user's own file.
         const std::string mine = folder + "mine/";
         if (chmod(folder.c_str(), 01777) != 0 || mkdir(mine.c_str(), 0755) != 0 ||
             chown(mine.c_str(), 4242, 4242) != 0 || !WriteBytes(mine + "target", "mine") ||
             chown((mine + "target").c_str(), 4242, 4242) != 0 ||
             symlink((mine + "target").c_str(), path.c_str()) != 0 || lchown(path.c_str(), 4343, 4343) != 0)
             return savetest::Errno("shared folder");
         return std::string();
     },
     kNoRight,
     [](const std::string &folder, const std::string &path, const std::string &) {
         ExpectKind(path, S_IFLNK);
         EXPECT_EQ(ReadBytes(folder + "mine/target"), "mine") << "nothing written where the link leads";
         EXPECT_EQ(Names(folder + "mine/"), std::vector<std::string>{"target"});
     }},
    {"SetUidFileOfTheUser", Disk::Ordinary, Saver::User,
     [](const std::string &, const std::string &path, size_t size) {
         const std::string why = MakeOld(path, size);
         return why.empty() && (chown(path.c_str(), 4242, 4242) != 0 || chmod(path.c_str(), 04755) != 0)
                    ? savetest::Errno("chown")
                    : why;
     },
     "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == bytes);
         EXPECT_EQ(StatOf(path).st_mode & 07777, 04755u);
     }},
    {"SetGidFileOfTheUser", Disk::Ordinary, Saver::User,
     [](const std::string &, const std::string &path, size_t size) {
         const std::string why = MakeOld(path, size);
         return why.empty() && (chown(path.c_str(), 4242, 4242) != 0 || chmod(path.c_str(), 02775) != 0)
                    ? savetest::Errno("chown")
                    : why;
     },
     "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == bytes);
         EXPECT_EQ(StatOf(path).st_mode & 07777, 02775u);
     }},
    {"FileWithCapabilities", Disk::Ordinary, Saver::Root,
     [](const std::string &, const std::string &path, size_t size) {
         std::string why = MakeOld(path, size, 0755);
         if (why.empty())
             why = savetest::SetAttribute(path, "security.capability", kCapability);
         return why;
     },
     "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == bytes);
         const std::vector<std::pair<std::string, std::string>> kept = {{"security.capability", kCapability}};
         EXPECT_EQ(savetest::Attributes(path), kept);
         EXPECT_EQ(StatOf(path).st_mode & 07777, 0755u);
     }},
    {"FileMountedOverTheName", Disk::Ordinary, Saver::Root,
     [](const std::string &folder, const std::string &path, size_t size) {
         if (const std::string why = savetest::PrivateMounts(); !why.empty())
             return why;
         const std::string why = MakeOld(path, size);
         if (!why.empty() || !WriteBytes(folder + "over", "mounted over"))
             return savetest::Errno("old file");
         return mount((folder + "over").c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0
                    ? std::string()
                    : savetest::Errno("mount --bind");
     },
     "",
     [](const std::string &folder, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == bytes) << "the file the user sees at the name, written in place";
         ASSERT_EQ(umount2(path.c_str(), MNT_DETACH), 0);
         EXPECT_TRUE(ReadBytes(folder + "over") == bytes);
         ExpectOld(path, bytes.size());
     }},
    {"FitsInItsOwnBlocksOnAFullXfs", Disk::FullXfs, Saver::RootWithoutFolderRights,
     [](const std::string &, const std::string &path, size_t size) { return MakeOld(path, size); }, "",
     [](const std::string &, const std::string &path, const std::string &bytes) {
         EXPECT_TRUE(ReadBytes(path) == bytes) << "the whole new file, in the old one's blocks";
     }},
    {"SharedBlocksOnAFullXfs", Disk::FullXfs, Saver::RootWithoutFolderRights,
     [](const std::string &folder, const std::string &path, size_t size) {
         // A reflinked twin shares every block of the file: overwriting them takes new room.
         const std::string why = MakeOld(path, size);
         return why.empty() ? savetest::MakeReflinkedTwin(path, folder + "twin") : why;
     },
     kNoRoom,
     [](const std::string &, const std::string &path, const std::string &bytes) {
         ExpectOld(path, bytes.size());
     }},
};

using OddParam = std::tuple<Save, Odd>;

class OddTarget : public SaveCommand, public ::testing::WithParamInterface<OddParam>
{
  protected:
    OddTarget() : SaveCommand(std::get<0>(GetParam())) {}
};

} // namespace

TEST_P(OddTarget, IsWrittenAsItShouldBeOrLeftAsItWasAndSaysWhy)
{
    const Odd &odd = std::get<1>(GetParam());
    // The program, not the test, must keep a file-size limit from ending it.
    std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_NO_FATAL_FAILURE(StartForTheSave());
    const std::string expected = ReferenceBytes();
    ASSERT_FALSE(expected.empty());

    savetest::SaveDisk disk(odd.disk);
    if (!disk.Ready()) {
        ASSERT_NE(odd.disk, Disk::Ordinary) << disk.Why();
        GTEST_SKIP() << disk.Why();
    }
    const std::string folder = disk.Folder();
    if (odd.saver == Saver::User && geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const std::string name = std::string("saved.") + Which().ext, path = folder + name;
    if (const std::string why = odd.make(folder, path, expected.size()); !why.empty())
        GTEST_SKIP() << why;
    std::vector<std::string> names = Names(folder);
    ASSERT_TRUE(disk.Fill(0));

    {
        const savetest::AsSaver saver(odd.saver, folder);
        if (!saver.Missing().empty())
            GTEST_SKIP() << saver.Missing();
        ASSERT_EQ(saver.Fault(), "");
        const std::shared_ptr<void> fault = odd.fault ? odd.fault(path, expected.size()) : nullptr;
        std::unique_ptr<savetest::FileSizeLimit> limit;
        if (odd.saver == Saver::UnderASizeLimit) {
            limit = std::make_unique<savetest::FileSizeLimit>(expected.size() / 2);
            ASSERT_TRUE(limit->Ok());
        }
        if (odd.damaged)
            SaveDamaged(path, odd.reason, OldBytes(expected.size()));
        else
            SaveAs(path, *odd.reason ? Message(path, odd.reason) : QString());
        limit.reset();
    }
    disk.Empty();
    EXPECT_EQ(g_cache.Copies(), std::vector<std::string>{}) << "no copy of old bytes left";

    odd.check(folder, path, expected);
    names.insert(names.end(), odd.made.begin(), odd.made.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(folder), names) << "nothing replaced, nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(Saves, OddTarget,
                         ::testing::Combine(::testing::ValuesIn(kOneSaveEach), ::testing::ValuesIn(kOdd)),
                         [](const ::testing::TestParamInfo<OddParam> &info) {
                             const Save &s = std::get<0>(info.param);
                             return std::string(s.name) + "_" + s.ext + "_" + std::get<1>(info.param).name;
                         });
