/*
 * Turns SIGTERM, SIGINT and SIGHUP into an orderly shutdown run on the GUI thread. OnSignal marks
 * the ending in an atomic flag, arms a real-time timer whose SIGALRM ends the process if the
 * shutdown stalls, and writes one byte to a nonblocking pipe. A socket notifier owned by the
 * Ending object drains the pipe and calls Begin, which starts a repeating pass: each pass closes a
 * popup or cancels the innermost modal window, else presses Cancel buttons, then runs the end
 * action or closes the windows and quits. WatchSessionEnding must run once the application object
 * exists, and StopWatchingSessionEnding puts the saved handlers back.
 */
#include "platform/ui/SessionEnding.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cerrno>

#include "platform/ui/WindowManager.h"

namespace kr {

namespace {

// Each of these is both a request and, through sa_mask, blocked while the handler runs, so one
// request's handler is never interrupted by another.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// The pass over the windows, while ending.
constexpr int kPassMs = 40;
// Windows whose Cancel was pressed are given this long to close before the
// end action runs anyway.
constexpr qint64 kCancelGraceMs = 1200;
// A request not done by then ends the process (SIGALRM's default action).
constexpr long kHardStopMs = 2500;

// Read end [0] is watched by the notifier and write end [1] is written by the handler; -1 means
// not made. The pipe is kept after StopWatchingSessionEnding and reused by a later watch.
int g_pipe[2] = {-1, -1};
// Atomic because the handler and any thread use it; the exchange in OnSignal tells a first request
// from a repeat.
std::atomic<bool> g_ending{false};
// The handlers in place before the watch, index-matched to kSignals.
struct sigaction g_previous[kSignalCount];
bool g_installed = false;

// Called only from OnSignal, so sig is one of kSignals; putting back the default action, which
// ends the process for these signals, makes the raised signal terminate instead of entering
// OnSignal again.
void HardStop(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);  // delivered once the handler returns
}

void OnSignal(int sig) {
    const int saved = errno;
    if (g_ending.exchange(true)) {
        // Asked again while ending: the program ends now.
        HardStop(sig);
        errno = saved;
        return;
    }
    // SIGALRM goes back to its default, which ends the process, so the timer below is the hard
    // limit: 2500 ms splits into 2 s and 500000 us.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGALRM, &dfl, nullptr);
    itimerval limit{};
    limit.it_value.tv_sec = kHardStopMs / 1000;
    limit.it_value.tv_usec = (kHardStopMs % 1000) * 1000;
    setitimer(ITIMER_REAL, &limit, nullptr);
    // The reader only drains the byte; if the pipe is full the nonblocking write just fails, and a
    // byte already waiting wakes the notifier anyway.
    const char b = static_cast<char>(sig);
    if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &b, 1);
    errno = saved;
}

QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

// A WindowManager makes itself a child of its window, so a direct child search finds it.
WindowManager* ManagerOf(QWidget* window) {
    for (QObject* child : window->children())
        if (auto* m = dynamic_cast<WindowManager*>(child)) return m;
    return nullptr;
}

bool Usable(const QAbstractButton* b) { return b && b->isVisible() && b->isEnabled(); }

// The button that cancels a window: its manager's cancel control, else a
// button of its own reading "Cancel".
QAbstractButton* CancelButtonOf(QWidget* window) {
    if (WindowManager* m = ManagerOf(window))
        if (QAbstractButton* c = m->CancelControl(); Usable(c)) return c;
    // Only buttons whose own window is this one count, so a child dialog's Cancel is not pressed
    // for its parent; "&Cancel" matches once the "&" is removed.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->window() == window && Usable(b) &&
            WithoutMnemonic(b->text()).compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

// The button a box answers with when it is cancelled: the escape button
// (Cancel, No or the only one), else the one in the reject role (Abort),
// else No, else the default.
QAbstractButton* CancelButtonOfBox(QMessageBox* box) {
    if (QAbstractButton* b = box->escapeButton()) return b;
    for (QMessageBox::ButtonRole role : {QMessageBox::RejectRole, QMessageBox::NoRole})
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role) return b;
    return box->defaultButton();
}

// Cancels one window as its Cancel would.
void CancelWindow(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        // Set before the click, so the property is already there when the box's answer is handled.
        box->setProperty(kCancelledAtSessionEnd, true);
        if (QAbstractButton* b = CancelButtonOfBox(box))
            b->click();
        else
            box->reject();
        return;
    }
    // Falls back to QDialog::reject, then a plain close, which the window may refuse; later passes
    // try again.
    if (QAbstractButton* c = CancelButtonOf(w)) {
        c->click();
        return;
    }
    if (auto* d = qobject_cast<QDialog*>(w)) {
        d->reject();
        return;
    }
    w->close();
}

bool IsOrdinaryWindow(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    // Hidden windows and popups, tooltips, tool windows and other special types are left out.
    return w->isVisible() && (type == Qt::Window || type == Qt::Dialog);
}

// Lives on the GUI thread as a child of the application; it turns the pipe's wake-up into Begin
// and drives the repeating pass until the program quits.
class Ending : public QObject {
public:
    Ending() {
        notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char buf[64];
            // Drains every queued byte, so several requests collapse into one Begin and the
            // notifier does not fire again for bytes already read.
            while (read(g_pipe[0], buf, sizeof buf) > 0) {
            }
            Begin();
        });
        pass_.setInterval(kPassMs);
        connect(&pass_, &QTimer::timeout, this, [this] { Pass(); });
    }

    void Begin() {
        // Also sets the flag when called directly rather than from the handler; begun_ makes every
        // later call do nothing more.
        g_ending = true;
        if (begun_) return;
        begun_ = true;
        since_.start();
        // A window that opens from now on is seen to at once.
        QCoreApplication::instance()->installEventFilter(this);
        pass_.start();
        Pass();
    }

    std::function<void()> SetAction(std::function<void()> action) {
        std::function<void()> old = std::move(action_);
        action_ = std::move(action);
        actionRan_ = false;
        return old;
    }

protected:
    // Show events of any top-level window are gathered into one extra pass on the next loop turn,
    // so a box opened while ending is cancelled without waiting for the timer; the event itself
    // always goes on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            !passDue_) {
            passDue_ = true;
            QTimer::singleShot(0, this, [this] {
                passDue_ = false;
                Pass();
            });
        }
        return false;
    }

private:
    void Pass() {
        // Cancelling a window can start a nested event loop in which the timer or the filter fires
        // again; this keeps passes from running inside each other.
        if (inPass_) return;
        inPass_ = true;
        PassOnce();
        inPass_ = false;
    }

    void PassOnce() {
        // A popup or a modal window ends this pass, so the next pass sees what its closing left.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        // The innermost modal window first: its caller waits on it.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            CancelWindow(modal);
            return;
        }
        bool pressed = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (IsOrdinaryWindow(w))
                if (QAbstractButton* c = CancelButtonOf(w)) {
                    c->click();
                    pressed = true;
                }
        // While Cancel clicks still find windows within 1200 ms of Begin, the pass stops here: a
        // progress window still showing at 400 ms is pressed again, and from 1200 ms on the end
        // action runs regardless.
        if (pressed && since_.elapsed() < kCancelGraceMs) return;
        if (action_) {
            if (!actionRan_) {
                actionRan_ = true;
                // Run from a copy, so a SetAction made during the action cannot destroy the
                // function being run; actionRan_ limits it to once per SetAction.
                std::function<void()> action = action_;
                action();
            }
            return;
        }
        // Quits only once no ordinary window is left visible; a window that refuses its close
        // keeps the following passes retrying.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (IsOrdinaryWindow(w)) w->close();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (IsOrdinaryWindow(w)) return;
        QCoreApplication::quit();
    }

    QSocketNotifier* notifier_ = nullptr;
    QTimer pass_;
    QElapsedTimer since_;
    std::function<void()> action_;
    bool actionRan_ = false;
    bool begun_ = false;
    bool inPass_ = false;
    bool passDue_ = false;
};

QPointer<Ending> g_ending_object;

}  // namespace

void WatchSessionEnding() {
    // Needs the application object because Ending and its notifier live on its thread; a call
    // while already installed does nothing.
    if (g_installed || !QCoreApplication::instance()) return;
    // On failure nothing is installed and the signals keep their previous handling.
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    // Discards bytes left from a request made under an earlier watch, so they do not start an
    // ending at once.
    char stale[64];
    while (read(g_pipe[0], stale, sizeof stale) > 0) {
    }
    g_ending = false;
    g_ending_object = new Ending;
    g_ending_object->setParent(QCoreApplication::instance());
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    // SA_RESTART lets system calls the signal interrupts continue instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
    g_installed = true;
}

void StopWatchingSessionEnding() {
    if (!g_installed) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    // Disarms a pending hard-stop timer so a watch that has ended cannot kill the process
    // afterwards.
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    // Deleting Ending removes its event filter and notifier; the QPointer is null if the
    // application has already destroyed it, and deleting null does nothing.
    delete g_ending_object.data();
    g_ending = false;
    g_installed = false;
}

bool WatchingSessionEnding() { return g_installed; }

bool SessionEnding() { return g_ending.load(); }

void BeginSessionEnding() {
    // Without Ending the flag is still set, so SessionEnding reports true, but no pass runs.
    if (g_ending_object)
        g_ending_object->Begin();
    else
        g_ending = true;
}

std::function<void()> SetSessionEndAction(std::function<void()> action) {
    // Before WatchSessionEnding there is nowhere to keep the action: it is dropped and an empty
    // function returned.
    if (!g_ending_object) return {};
    return g_ending_object->SetAction(std::move(action));
}

int CancelAnswer(const MessageRequest& r) {
    if (!r.captions.empty()) return 0;
    // Buttons are bit flags; a request without any counts as OK alone.
    const int buttons = r.buttons ? r.buttons : kButtonOk;
    for (int b : {kButtonCancel, kButtonNo, kButtonAbort})
        if (buttons & b) return b;
    // A single flag gives x & (x - 1) == 0, e.g. 0b0100 & 0b0011 = 0, and is the answer.
    if ((buttons & (buttons - 1)) == 0) return buttons;
    if (r.defaultButton && (buttons & r.defaultButton)) return r.defaultButton;
    // The lowest set flag: for 0b0110, 0b0110 & -0b0110 keeps 0b0010.
    return buttons & -buttons;
}

}  // namespace kr
