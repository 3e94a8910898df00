/*
 * Implements the Esc poll with one event filter on the application object. The filter is created
 * on the first poll and kept in one shared state, together with the interval, the time of the last
 * intake and any replacement poll. PollEscKey runs the event loop at most once per interval with
 * the filter in its taking mode, then reads and clears what the filter noted. ScopedEscPoll swaps
 * a replacement into that state for tests, and EscAfterPolls makes one.
 */
#include "platform/EscPoll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Watches the application's events for good: the Esc key's release is seen whenever it
// comes, and while a poll takes input in, presses are noted and user input is dropped.
class EscWatcher : public QObject
{
  public:
    using QObject::QObject;

    // A counter rather than a flag, so a nested poll that ends does not end the outer poll's
    // intake.
    int taking = 0;       // polls under way (a timer may nest one)
    bool pressed = false; // since the last poll
    // Held state: set by a press during intake, and cleared by a release that is not auto-repeat
    // at any time, or when the application loses focus.
    bool down = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                // Auto-repeat sends release and press pairs while the key is held; skipping
                // repeated releases keeps down set.
                if (type == QEvent::KeyRelease && !key->isAutoRepeat())
                    down = false;
                else if (type == QEvent::KeyPress && taking > 0)
                    pressed = down = true;
            }
        } else if (type == QEvent::ApplicationDeactivate) {
            down = false; // the release goes elsewhere
        }
        // Returning true swallows the event, so only the listed input kinds are dropped while
        // paint or timer events still reach their targets.
        if (taking > 0 && IsUserInput(event))
            return true;
        return QObject::eventFilter(watched, event);
    }

  private:
    static bool IsUserInput(const QEvent *event)
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            return event->spontaneous(); // the window's close button, not the program
        default:
            return false;
        }
    }
};

struct EscState
{
    QPointer<EscWatcher> watcher;
    std::function<bool()> replacement;
    Clock::duration interval = std::chrono::milliseconds(20);
    Clock::time_point last{};
};

EscState &State()
{
    static EscState state;
    return state;
}

EscWatcher *Watcher(QCoreApplication *app)
{
    EscState &s = State();
    if (!s.watcher) {
        // Parented to the application, so it dies with it; the QPointer then reads null and a
        // later application gets a fresh watcher.
        s.watcher = new EscWatcher(app);
        app->installEventFilter(s.watcher);
    }
    return s.watcher;
}

} // namespace

bool PollEscKey()
{
    EscState &s = State();
    if (s.replacement)
        return s.replacement();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    EscWatcher *w = Watcher(app);
    const Clock::time_point now = Clock::now();
    // Polls closer together than the interval only read the flags. s.last is taken after
    // processEvents, so time spent in handlers does not eat into the next interval.
    if (now - s.last >= s.interval) {
        ++w->taking;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        --w->taking;
        s.last = Clock::now();
    }
    // A press and release both inside one intake leave pressed true and down false, so this poll
    // answers true and the next one false.
    const bool result = w->pressed || w->down;
    w->pressed = false;
    return result;
}

void SetEscPollInterval(int milliseconds)
{
    // A negative value is treated as 0.
    State().interval = std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
}

// Keeps the replacement already in force and restores it on destruction, so nested scopes unwind
// in order.
ScopedEscPoll::ScopedEscPoll(std::function<bool()> poll) : m_previous(std::move(State().replacement))
{
    State().replacement = std::move(poll);
}

ScopedEscPoll::~ScopedEscPoll()
{
    State().replacement = std::move(m_previous);
}

std::function<bool()> EscAfterPolls(int count)
{
    // The counter is shared, so copies of the returned function count together; count 2 answers
    // false, false, true, true.
    auto polls = std::make_shared<int>(0);
    return [polls, count] { return (*polls)++ >= count; };
}
