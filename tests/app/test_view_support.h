// Shared pieces of the view tests: a view of a known client size with a picture in it,
// rendering, and answerers for the message boxes and file dialogs.
#pragma once

#include "core/pictures/DibImage.h"
#include "kit/FileDialog.h"
#include "kit/MessageBox.h"
#include "platform/ImageConvert.h"
#include "platform/ImageFile.h"
#include "test_models.h"
#include "view/KurvexView.h"

#include "app/KurvexDoc.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace viewtest {

// A picture of the given depth filled with one colour (palette depths take the nearest entry).
inline CDibImage MakePicture(int w, int h, int bpp, QRgb fill = 0xFFFFFFFF)
{
    QImage q(w, h, QImage::Format_RGB32);
    q.fill(fill);
    return FromQImage(q, bpp);
}

inline CDibImage FromQ(const QImage &q, int bpp = 24)
{
    return FromQImage(q, bpp);
}

// Records every message box and answers OK.
struct BoxRecorder
{
    std::vector<kit::MessageBoxCall> calls;
    kit::MessageBoxAnswerer old;
    BoxRecorder()
    {
        old = kit::SetMessageBoxAnswerer([this](const kit::MessageBoxCall &c) {
            calls.push_back(c);
            return int(kit::IDOK);
        });
    }
    ~BoxRecorder() { kit::SetMessageBoxAnswerer(std::move(old)); }
};

// Answers every file dialog with a fixed path (empty = cancel) and records the calls.
struct DialogAnswer
{
    std::vector<kit::FileDialogCall> calls;
    QString answer;
    kit::FileDialogAnswerer old;
    explicit DialogAnswer(QString path) : answer(std::move(path))
    {
        old = kit::SetFileDialogAnswerer([this](const kit::FileDialogCall &c) {
            calls.push_back(c);
            return answer;
        });
    }
    ~DialogAnswer() { kit::SetFileDialogAnswerer(std::move(old)); }
};

// A view whose client area is exactly w x h (no frame, bars never shown but still scrolling).
struct ViewHost
{
    CKurvexDoc doc;
    std::unique_ptr<CKurvexView> view;

    explicit ViewHost(int w = 200, int h = 150, bool withDoc = true)
    {
        view = std::make_unique<CKurvexView>();
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(w, h);
        view->show(); // lays the viewport out
        if (withDoc)
            view->SetDocument(&doc);
        view->OnInitialUpdate();
    }

    CKurvexView &v() { return *view; }

    // An intake without a file: both images from one picture, sharing its pixels as every
    // intake's do, then the common reset.
    void SetPicture(CDibImage pic)
    {
        CDibImage shared = pic.Share();
        view->TakePictures(std::move(pic), std::move(shared));
    }

    QImage Render()
    {
        QImage img(view->viewport()->size(), QImage::Format_RGB32);
        img.fill(0xFF123456);
        view->viewport()->render(&img);
        return img;
    }

    void ScrollTo(int x, int y) { view->ScrollToPosition(Point(x, y)); }

    void Show(int mode) { viewtest::Show(*view, mode); }
    // The pixel grid on, through its command (a toggle).
    void GridOn()
    {
        if (!view->m_bGrid)
            view->OnGrid();
    }
};

// What an intake leaves: the two pictures hold one pixel memory (the intake copied nothing),
// and a byte written into `written` gets it a copy of its own and leaves `other` as it was. The
// byte is put back afterwards; the two pictures then hold a memory each.
inline testing::AssertionResult WritingOneLeavesTheOther(CDibImage &written, const CDibImage &other)
{
    if (written.IsNull() || other.IsNull())
        return testing::AssertionFailure() << "no picture";
    if (written.GetBits() != other.GetBits() || !written.IsShared())
        return testing::AssertionFailure() << "the intake made two pixel memories";
    const uint8_t was = other.GetBits()[0];
    const size_t inUse = CDibImage::BytesInUse();
    const DibBits bits = written.WritableBits();
    if (!bits.bits)
        return testing::AssertionFailure() << "no copy to write";
    bits.Row(0)[0] = uint8_t(~was);
    const bool kept = other.GetBits()[0] == was && written.GetBits()[0] == uint8_t(~was);
    bits.Row(0)[0] = was;
    if (!kept)
        return testing::AssertionFailure() << "the write went into both pictures";
    if (CDibImage::BytesInUse() != inUse + written.GetBitsSize())
        return testing::AssertionFailure() << "the first write cost " << CDibImage::BytesInUse() - inUse
                                           << " bytes, not one picture's " << written.GetBitsSize();
    return testing::AssertionSuccess();
}

inline QRgb Rgb(const QImage &img, int x, int y)
{
    return img.pixel(x, y) | 0xFF000000u;
}

// Number of pixels of one colour inside a rectangle (clipped to the image).
inline int CountColour(const QImage &img, const QRect &r, QRgb colour)
{
    int n = 0;
    const QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) == (colour | 0xFF000000u))
                ++n;
    return n;
}

constexpr QRgb kBg = 0xFFE6F0FF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlue = 0xFF0000FF;

} // namespace viewtest
