// Shared pieces of the scanner tests: SANE's test backend configured from tests/data, the
// manager built beside the program, widgets of the manager's dialogs found by name, what the
// scanner library itself delivers for a scan, and an answer for the selection dialog.
#pragma once

#include "core/pictures/DibImage.h"
#include "core/twain/TwainLibrary.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <stdlib.h>

#include <cstring>
#include <vector>

namespace twainscan {

inline QString TestData(const char *name)
{
    return QStringLiteral(KURVEX_TEST_DATA_DIR "/") + QLatin1String(name);
}

// SANE's configuration of the tests and the manager built beside the program.
struct ScannerSetup
{
    explicit ScannerSetup(const char *configFolder = "sane")
    {
        setenv("SANE_CONFIG_DIR", TestData(configFolder).toLocal8Bit().constData(), 1);
        SetSourceManagerFolder(KURVEX_DSM_DIR);
    }
    ~ScannerSetup() { SetSourceManagerFolder(""); }
};

inline QWidget *TopLevel(const char *objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            return w;
    return nullptr;
}

template <typename T> inline T *Child(QWidget *parent, const char *name)
{
    return parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
}

// What the scanner library itself delivers for a colour scan of the device.
struct Reference
{
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> rgb;
    QRgb At(int x, int y) const
    {
        const uint8_t *p = rgb.data() + size_t(y) * size_t(stride) + 3 * size_t(x);
        return qRgb(p[0], p[1], p[2]);
    }
};

inline int FindOption(SANE_Handle h, const char *name)
{
    SANE_Int count = 0;
    sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, name) == 0)
            return i;
    }
    return -1;
}

inline Reference ReferenceScan(const char *device, int dpi)
{
    Reference ref;
    SANE_Int version = 0;
    EXPECT_EQ(sane_init(&version, nullptr), SANE_STATUS_GOOD);
    SANE_Handle h = nullptr;
    EXPECT_EQ(sane_open(device, &h), SANE_STATUS_GOOD);
    if (!h) {
        sane_exit();
        return ref;
    }
    char mode[64] = "Color";
    sane_control_option(h, FindOption(h, SANE_NAME_SCAN_MODE), SANE_ACTION_SET_VALUE, mode, nullptr);
    SANE_Word res = SANE_FIX(double(dpi));
    sane_control_option(h, FindOption(h, SANE_NAME_SCAN_RESOLUTION), SANE_ACTION_SET_VALUE, &res, nullptr);
    EXPECT_EQ(sane_start(h), SANE_STATUS_GOOD);
    SANE_Parameters p{};
    sane_get_parameters(h, &p);
    EXPECT_EQ(p.format, SANE_FRAME_RGB);
    EXPECT_EQ(p.depth, 8);
    std::vector<SANE_Byte> buf(4096);
    SANE_Int len = 0;
    while (sane_read(h, buf.data(), SANE_Int(buf.size()), &len) == SANE_STATUS_GOOD)
        ref.rgb.insert(ref.rgb.end(), buf.begin(), buf.begin() + len);
    sane_cancel(h);
    sane_close(h);
    sane_exit();
    ref.width = p.pixels_per_line;
    ref.stride = p.bytes_per_line;
    ref.height = p.bytes_per_line > 0 ? int(ref.rgb.size() / size_t(p.bytes_per_line)) : 0;
    return ref;
}

// Differences between a picture of the view and the scanner's own data.
inline int Mismatches(const CDibImage &img, const Reference &ref)
{
    if (img.GetWidth() != ref.width || img.GetHeight() != ref.height)
        return -1;
    int bad = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const COLORREF c = img.GetPixel(x, y);
            if (qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) != ref.At(x, y))
                ++bad;
        }
    return bad;
}

inline int Colours(const Reference &ref)
{
    QList<QRgb> seen;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            if (!seen.contains(ref.At(x, y)))
                seen << ref.At(x, y);
    return int(seen.size());
}

// Answers the manager's selection dialog once it shows: picks the row, then "Select" (or
// "Cancel" for a row below 0), and keeps what the list showed.
inline void AnswerSelection(int row, QStringList *listed, bool *selectEnabled = nullptr)
{
    QTimer::singleShot(0, [=] {
        QWidget *dialog = nullptr;
        const bool shown =
            QTest::qWaitFor([&] { return (dialog = TopLevel("SelectSourceDialog")) != nullptr; }, 5000);
        ASSERT_TRUE(shown);
        auto *list = Child<QListWidget>(dialog, "SourceList");
        ASSERT_NE(list, nullptr);
        for (int k = 0; k < list->count(); ++k)
            *listed << list->item(k)->text();
        if (selectEnabled)
            *selectEnabled = Child<QPushButton>(dialog, "Select")->isEnabled();
        if (row >= 0) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(row)).center());
            QTest::mouseClick(Child<QPushButton>(dialog, "Select"), Qt::LeftButton);
        } else {
            QTest::mouseClick(Child<QPushButton>(dialog, "Cancel"), Qt::LeftButton);
        }
    });
}

} // namespace twainscan
