// The file dialog funnel letting the real dialog run, driven as a user would.
#include "kit/FileDialog.h"
#include "support/DialogScript.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Lets the real dialog run and act() work on it once it is up; act() ends it.
bool Drive(kit::FileDialogKind kind, const QString &filter, const QString &name, QString *path,
           const std::function<void(QFileDialog &)> &act)
{
    DialogScript script;
    script.Expect(kit::DialogKind::FileDialog, kit::DialogReply::Run());
    bool seen = false;
    // runs inside the dialog's own loop, where the dialog is up
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        seen = true;
        act(*dlg);
        if (dlg->isVisible()) // act() failed half-way: never leave the test hanging
            dlg->reject();
    });
    const bool ok = kit::RunFileDialog(kind, QStringLiteral("Caption"), filter, path, name);
    EXPECT_TRUE(seen);
    return ok;
}

const QString kImages =
    QStringLiteral("Bitmap image|*.bmp|JPEG image|*.jpg|GIF image|*.gif|PNG image|*.png||");

} // namespace

TEST(FileDialog, SaveOffersTheDefaultNameAndTheChosenTypesExtension)
{
    // An empty folder, so that no overwrite question comes up.
    QTemporaryDir dir;
    QString path;
    bool ok =
        Drive(kit::FileDialogKind::Save, kImages, QStringLiteral("untitled"), &path, [&](QFileDialog &d) {
            d.setDirectory(dir.path());
            auto *edit = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("untitled"));
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Caption"));
            static_cast<QDialog &>(d).accept();
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(path, QDir(dir.path()).filePath(QStringLiteral("untitled.bmp")));

    // Another type chosen in the list: its extension.
    ok = Drive(kit::FileDialogKind::Save, kImages, QStringLiteral("untitled"), &path, [&](QFileDialog &d) {
        d.setDirectory(dir.path());
        auto *types = d.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        // What a click in the list does.
        types->setCurrentIndex(3);
        emit types->activated(3);
        emit types->textActivated(types->itemText(3));
        static_cast<QDialog &>(d).accept();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("untitled.png"));

    // A name with its own extension is kept as typed.
    ok = Drive(kit::FileDialogKind::Save, kImages, QStringLiteral("chart.txt"), &path, [&](QFileDialog &d) {
        d.setDirectory(dir.path());
        static_cast<QDialog &>(d).accept();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("chart.txt"));
}

TEST(FileDialog, CancelGivesNoPath)
{
    QString path = QStringLiteral("unchanged");
    const bool ok =
        Drive(kit::FileDialogKind::Open, kImages, QString(), &path, [](QFileDialog &d) { d.reject(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(path, QStringLiteral("unchanged"));
}

// The dialog keeps no memory: nothing goes into the user's configuration, and each use
// starts in the current folder, not where the last one ended.
TEST(FileDialog, KeepsNoMemoryBetweenUsesOrRuns)
{
    QTemporaryDir home, config, elsewhere;
    ASSERT_TRUE(home.isValid() && config.isValid() && elsewhere.isValid());
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    QString path;
    ASSERT_TRUE(
        Drive(kit::FileDialogKind::Save, kImages, QStringLiteral("chart.png"), &path, [&](QFileDialog &d) {
            EXPECT_EQ(QDir(d.directory()).absolutePath(), QDir::currentPath());
            d.setDirectory(elsewhere.path());
            static_cast<QDialog &>(d).accept();
        }));
    EXPECT_EQ(path, QDir(elsewhere.path()).filePath(QStringLiteral("chart.png")));
    Drive(kit::FileDialogKind::Open, kImages, QString(), &path, [&](QFileDialog &d) {
        EXPECT_EQ(QDir(d.directory()).absolutePath(), QDir::currentPath());
        EXPECT_FALSE(d.history().contains(QDir(elsewhere.path()).absolutePath()));
        d.reject();
    });

    for (const QTemporaryDir *dir : {&home, &config}) {
        QDirIterator it(dir->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ADD_FAILURE() << "written: " << it.next().toStdString();
    }
}

// With the dialog hook answering, the dialog never shows and the answer is taken as given.
TEST(FileDialog, TheHookSeesTheCallAndAnswers)
{
    DialogScript script;
    script.ExpectFile(kit::FileDialogKind::Save, QStringLiteral("/tmp/out.png"))
        .ExpectFile(kit::FileDialogKind::Open, QString());
    QString path;
    EXPECT_TRUE(kit::RunFileDialog(kit::FileDialogKind::Save, QStringLiteral("Save Image File"), kImages,
                                   &path, QStringLiteral("untitled")));
    EXPECT_EQ(path, QStringLiteral("/tmp/out.png"));
    EXPECT_FALSE(kit::RunFileDialog(kit::FileDialogKind::Open, QStringLiteral("Open"), kImages, &path));
    EXPECT_EQ(path, QStringLiteral("/tmp/out.png"));
    ASSERT_EQ(script.Seen().size(), 2u);
    const kit::FileDialogCall &save = script.Seen()[0].fileDialog;
    EXPECT_EQ(save.caption, QStringLiteral("Save Image File"));
    EXPECT_EQ(save.defaultName, QStringLiteral("untitled"));
    EXPECT_EQ(save.filterPairs.size(), 8);
    EXPECT_EQ(save.filterPairs[1], QStringLiteral("*.bmp"));
}
