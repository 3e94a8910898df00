// Opening a 100-megapixel PNG and JPEG (10000 x 10000, opaque colour, made in a temporary
// folder on first use):
//   InProcess   the view's real open path (LoadImageFile) against Qt decoding the file alone;
//   StartUp     the whole program started with the picture on its command line until its
//               view has painted, against a bare Qt program that decodes the file and paints
//               it in a window; both are child processes of this one;
//   PeakMemory  the most resident memory of that start-up above the program started without
//               a picture, over the decoded picture at 24 bits (qt_ratio: the same for the
//               bare Qt program above its own empty window).
// The children are this program again ("--child startup|qtshow [file]"); each tells its own
// peak (VmHWM), which begins at its exec, so the parent's memory never counts.
#include "BenchMain.h"
#include "PairedRatio.h"

#include "app/KurvexApp.h"
#include "app/KurvexDoc.h"
#include "core/twain/TwainLibrary.h"
#include "platform/PictureBudget.h"
#include "platform/ProgramFolder.h"
#include "view/KurvexView.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kW = 10000, kH = 10000;
constexpr double kPictureBytes = double(kW) * kH * 3;

// ---------------------------------------------------------------- the children

// The resident high-water mark of this process in kB.
long PeakKb()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

// Notes the first paint of a widget that pred picks, wherever it comes from.
class PaintWatch : public QObject
{
  public:
    explicit PaintWatch(std::function<bool(QWidget *)> pred) : m_pred(std::move(pred)) {}
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            m_pred(static_cast<QWidget *>(watched)))
            painted = true;
        return false;
    }

  private:
    std::function<bool(QWidget *)> m_pred;
};

// Runs events until the watched paint is done, then tells the peak and ends at once: what
// comes after the window showed is no part of opening.
[[noreturn]] void FinishAfterPaint(QApplication &app, PaintWatch &watch)
{
    while (!watch.painted)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%ld\n", PeakKb());
    std::fflush(stdout);
    _exit(0);
}

// The program's own start-up (app/main.cpp), the picture on its command line, as if started
// from the program's folder, where the scanner's source manager lies.
int ChildStartUp(int argc, char **argv, const QString &file)
{
    SetProgramFolderForTesting(QStringLiteral(KURVEX_PROGRAM_DIR));
    SetSourceManagerFolder(KURVEX_PROGRAM_DIR);
    QApplication qapp(argc, argv);
    InitImageDecoding();
    CKurvexApp theApp;
    PaintWatch watch([](QWidget *w) { return qobject_cast<CKurvexView *>(w->parentWidget()) != nullptr; });
    qapp.installEventFilter(&watch);
    QStringList args;
    if (!file.isEmpty())
        args << file;
    if (!theApp.InitInstance(args))
        return 2;
    FinishAfterPaint(qapp, watch);
}

class PictureWindow : public QWidget
{
  public:
    QImage image;

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!image.isNull())
            p.drawImage(0, 0, image);
    }
};

// What Qt alone does for the same: decode the file, paint it at 100 % in a window.
int ChildQtShow(int argc, char **argv, const QString &file)
{
    QApplication qapp(argc, argv);
    PictureWindow window;
    if (!file.isEmpty()) {
        QImageReader reader(file);
        reader.setAllocationLimit(0);
        if (!reader.read(&window.image))
            return 2;
    }
    PaintWatch watch([&window](QWidget *w) { return w == &window; });
    qapp.installEventFilter(&watch);
    window.resize(1280, 800);
    window.show();
    FinishAfterPaint(qapp, watch);
}

int RunChild(int argc, char **argv)
{
    alarm(600); // a child that hangs (a message box nobody answers) ends all the same
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string mode = argv[2];
    const QString file = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    int qtArgc = 1;
    if (mode == "startup")
        return ChildStartUp(qtArgc, argv, file);
    if (mode == "qtshow")
        return ChildQtShow(qtArgc, argv, file);
    return 2;
}

// ---------------------------------------------------------------- the parent

struct ChildRun
{
    double seconds = -1; // negative: the child failed
    double peakBytes = 0;
};

ChildRun Spawn(const char *mode, const QString &file)
{
    ChildRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string self = "/proc/self/exe", fileArg = file.toLocal8Bit().toStdString();
    std::vector<char *> argv = {const_cast<char *>("bench_open"), const_cast<char *>("--child"),
                                const_cast<char *>(mode)};
    if (!file.isEmpty())
        argv.push_back(const_cast<char *>(fileArg.c_str()));
    argv.push_back(nullptr);
    const paired::Clock::time_point start = paired::Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buf, sizeof buf)) != 0;)
        if (n > 0)
            text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return run;
    const double seconds = std::chrono::duration<double>(paired::Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.seconds = seconds;
    run.peakBytes = std::atof(text.c_str()) * 1024;
    return run;
}

struct Format
{
    const char *name; // also the writer's format
    const char *suffix;
};

const Format kPng{"png", "png"}, kJpeg{"jpeg", "jpg"};

QTemporaryDir *g_dir = nullptr;

// A picture that compresses like a scanned chart: smooth ground, grid lines, a red curve,
// some noise.
QImage MakePicture()
{
    QImage img(kW, kH, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    std::vector<int> curve(kW);
    for (int x = 0; x < kW; ++x)
        curve[x] = kH / 2 + int(0.3 * kH * std::sin(x / 1100.0));
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 30); // a scanner's grain: a little, everywhere
            int r = 230 + noise, g = 235 + noise, b = 240 - noise;
            if (x % 400 == 0 || y % 400 == 0)
                r = g = b = 60;
            if (std::abs(y - curve[x]) < 4)
                r = 200, g = 20, b = 20;
            row[x] = qRgb(r, g, b);
        }
    }
    return img;
}

// The test file of a format, written on first use; empty when it cannot be.
QString FileFor(const Format &f)
{
    static std::map<std::string, QString> files;
    QString &path = files[f.name];
    if (path.isEmpty() && g_dir && g_dir->isValid()) {
        static QImage picture;
        if (picture.isNull())
            picture = MakePicture();
        const QString name = g_dir->filePath(QStringLiteral("chart-100mp.") + QLatin1String(f.suffix));
        QImageWriter writer(name, f.name);
        if (std::strcmp(f.name, "jpeg") == 0)
            writer.setQuality(90);
        if (!picture.isNull() && writer.write(picture))
            path = name;
    }
    return path;
}

void InProcess(benchmark::State &state, const Format &f)
{
    const QString file = FileFor(f);
    if (file.isEmpty()) {
        state.SkipWithError("the test file cannot be written");
        return;
    }
    CKurvexDoc doc;
    CKurvexView view;
    view.resize(1280, 800);
    view.SetDocument(&doc);
    view.OnInitialUpdate();
    view.show();
    paired::Ratio(
        state,
        [&] {
            // From no picture, as a first open.
            view.m_imgSource.Destroy();
            view.m_imgProcess.Destroy();
            return view.LoadImageFile(file) && view.m_imgSource.GetBPP() == 24;
        },
        [&] {
            QImageReader reader(file);
            reader.setAllocationLimit(0);
            QImage img;
            const bool ok = reader.read(&img);
            benchmark::DoNotOptimize(img.constBits());
            return ok;
        },
        {"Qt decoding the file alone", 1.25, 0});
}

// Peaks of every start-up the StartUp rows made, so the PeakMemory rows need not start more.
std::map<std::string, std::vector<double>> g_peaks;

void StartUp(benchmark::State &state, const Format &f)
{
    const QString file = FileFor(f);
    if (file.isEmpty()) {
        state.SkipWithError("the test file cannot be written");
        return;
    }
    std::vector<double> &peaks = g_peaks[std::string("startup ") + f.name];
    std::vector<double> &qtPeaks = g_peaks[std::string("qtshow ") + f.name];
    paired::Ratio(
        state,
        [&] {
            const ChildRun r = Spawn("startup", file);
            peaks.push_back(r.peakBytes);
            return r.seconds >= 0;
        },
        [&] {
            const ChildRun r = Spawn("qtshow", file);
            qtPeaks.push_back(r.peakBytes);
            return r.seconds >= 0;
        },
        {"Qt decoding it and showing it in a window", 1.25, 0});
}

void PeakMemory(benchmark::State &state, const Format &f)
{
    const QString file = FileFor(f);
    if (file.isEmpty()) {
        state.SkipWithError("the test file cannot be written");
        return;
    }
    state.SetLabel("the decoded 24-bit picture above the empty program");
    std::vector<double> &peaks = g_peaks[std::string("startup ") + f.name];
    std::vector<double> &qtPeaks = g_peaks[std::string("qtshow ") + f.name];
    std::vector<double> empty, qtEmpty;
    size_t run = 0;
    for (auto _ : state) {
        // The StartUp row's peaks serve where it ran.
        if (run++ >= peaks.size()) {
            peaks.push_back(Spawn("startup", file).peakBytes);
            qtPeaks.push_back(Spawn("qtshow", file).peakBytes);
        }
        empty.push_back(Spawn("startup", QString()).peakBytes);
        qtEmpty.push_back(Spawn("qtshow", QString()).peakBytes);
        state.SetIterationTime(1);
    }
    const double base = paired::SpreadOf(empty).median, qtBase = paired::SpreadOf(qtEmpty).median;
    if (base <= 0 || qtBase <= 0) {
        state.SkipWithError("a child failed");
        return;
    }
    std::vector<double> ratios, qtRatios;
    for (double p : peaks)
        if (p > 0)
            ratios.push_back((p - base) / kPictureBytes);
    for (double p : qtPeaks)
        if (p > 0)
            qtRatios.push_back((p - qtBase) / kPictureBytes);
    paired::ReportSpread(state, "ratio", ratios);
    state.counters["goal"] = 1.6;
    state.counters["qt_ratio"] = paired::SpreadOf(qtRatios).median;
    state.counters["empty_MB"] = base / 1e6;
    state.counters["peak_MB"] = paired::SpreadOf(peaks).median / 1e6;
}

void RegisterAll()
{
    for (const Format *f : {&kPng, &kJpeg}) {
        const std::string name = std::string("Open/") + (f == &kPng ? "PNG" : "JPEG") + "/100MP/";
        paired::Pairs(benchmark::RegisterBenchmark((name + "InProcess").c_str(), InProcess, *f), 9);
        paired::Pairs(benchmark::RegisterBenchmark((name + "StartUp").c_str(), StartUp, *f), 9);
        paired::Pairs(benchmark::RegisterBenchmark((name + "PeakMemory").c_str(), PeakMemory, *f), 3);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argc, argv);
    std::unique_ptr<QTemporaryDir> dir;
    return RunBenchmarksWithApplication(
        argc, argv,
        [&dir] {
            InitImageDecoding();
            dir = std::make_unique<QTemporaryDir>();
            g_dir = dir.get();
            RegisterAll();
        },
        [&dir] {
            g_dir = nullptr;
            dir.reset();
        });
}
