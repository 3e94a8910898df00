// The file dialog funnel without an answerer: the real dialog, driven as a user would.
#include "kit/FileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the dialog and lets act() work on it once it is up; act() ends it.
bool Drive(kit::FileDialogKind kind, const QString &filter, const QString &name, QString *path,
           const std::function<void(QFileDialog &)> &act)
{
    bool seen = false;
    std::function<void()> poll;
    poll = [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            QTimer::singleShot(10, poll);
            return;
        }
        seen = true;
        act(*dlg);
        if (dlg->isVisible()) // act() failed half-way: never leave the test hanging
            dlg->reject();
    };
    QTimer::singleShot(0, poll);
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
