// Every save of the program, in the started program through its commands and file dialogs,
// for every format it writes, onto a new and an existing name, with room and rights, on a full
// disk, in a folder the user may not write, and both at once: the file is afterwards either the
// whole new file (the bytes the same save writes where nothing stands in its way) or the old
// file as it was, and a save that did not go through says so with its own message.
#include "test_shell_fixture.h"

#include "fit/DialogPageBasisFunction.h"
#include "support/DialogScript.h"
#include "support/SaveConditions.h"
#include "support/Wait.h"
#include "view/DialogPageGridPoints.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPushButton>

#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

using V = CKurvexView;
using savetest::Names;
using savetest::ReadBytes;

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

class EverySave : public ShellTest, public ::testing::WithParamInterface<Param>
{
  protected:
    const Save &Which() const { return std::get<0>(GetParam()); }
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

    QString Message(const std::string &path, Outcome outcome) const
    {
        if (Image())
            return QStringLiteral("Save image failed:\n80004005");
        return QStringLiteral("Cannot write \"%1\".\n%2")
            .arg(QString::fromStdString(path), outcome == Outcome::NoRoom
                                                   ? QStringLiteral("There is not enough space on the disk.")
                                                   : QStringLiteral("Access was denied."));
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

    // The bytes this save writes where nothing stands in its way.
    const std::string reference = (QDir(m_dir.path()).filePath("reference.") + save.ext).toStdString();
    SaveAs(reference, QString());
    const std::string expected = ReadBytes(reference);
    ASSERT_GT(expected.size(), kOld.size());
    if (Image()) {
        ASSERT_FALSE(QImage(QString::fromStdString(reference)).isNull());
    }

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
        SaveAs(path, outcome == Outcome::Written ? QString() : Message(path, outcome));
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
