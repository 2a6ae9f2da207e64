/*
 * Carries out the items of the script queue, one item per call. Step runs the queue's head once
 * its moment has passed, and Run picks a handler by the item's Action text. Unless the handler
 * sets keep_, Complete logs the head and deletes it, so a kept item is tried again at the next
 * step. Waits write their deadline into the head's record in the queue, and failed If tests delete
 * items up to their End If. Keystrokes, file actions and email run in the background, with a
 * generation count that lets Cancel make late callbacks harmless.
 */
#include "scheduler/ScriptInterpreter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "dictionary/Dictionary.h"
#include "dictionary/EventLog.h"
#include "dictionary/Settings.h"
#include "organiser/SendEmailMessage.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/Process.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/Value.h"
#include "scheduler/DateValues.h"
#include "scheduler/RunnerSettings.h"
#include "scheduler/ScriptServices.h"
#include "scheduler/ScriptValues.h"
#include "scheduler/TaskRunner.h"
#include "scheduler/TranslateValues.h"
#include "scriptedit/ScriptItems.h"

namespace kr {

namespace {

// Handles at or below this count as "no window" for the waits and Set Focus.
constexpr uint32_t kLowestWindow = 31;
// The keystroke buffer of Send Keys.
constexpr std::size_t kKeystrokeBufferSize = 10000;
// The message memo of a task message.
constexpr std::size_t kMessageSize = 4096;

bool Debug() { return runner::DebugMode(); }

// substr clamps to s's length, so an s shorter than the prefix is compared whole and never
// matches.
bool BeginsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void DebugLog(const std::string& label, const std::string& text) {
    if (Debug()) LogEvent(label, text);
}

// The moment that lies `hundredths` after date/time, normalised.
void Advance(int32_t& date, int32_t& time, int64_t hundredths) {
    // Goes through one combined moment count and splits it back, so a carry past midnight moves
    // the date; 9000 hundredths added at 23:59:00 lands on the next date at 00:00:30.
    SplitMoment(MomentOf(date, time) + hundredths, date, time);
}

bool NowLaterThan(int32_t date, int32_t time) { return CompareDateTime(Today(), ClockTime(), date, time) == 1; }

// Keeps at most n bytes and returns shorter strings unchanged.
std::string Cut(std::string s, std::size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

// Each piece is passed through ClipRight and empty pieces are dropped: "Yes|No|" gives Yes and No,
// and "|" gives none, which leaves the box with an OK button.
std::vector<std::string> SplitCaptions(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = list.find('|', start);
        std::string part = ClipRight(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (!part.empty()) out.push_back(part);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

// For example, "org.example.App" passes, while "app" (one element), "org.1x" (digit first) and
// names with non-ASCII letters fail.
bool ValidBusName(const QString& name) {
    // Well-known names: at least two dot-separated elements of [A-Za-z0-9_-],
    // none starting with a digit, at most 255 characters.
    if (name.isEmpty() || name.size() > 255 || name.startsWith('.') || name.endsWith('.')) return false;
    const QStringList parts = name.split('.');
    if (parts.size() < 2) return false;
    for (const QString& p : parts) {
        if (p.isEmpty() || p[0].isDigit()) return false;
        for (QChar c : p)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_' && c != '-') return false;
    }
    return true;
}

}  // namespace

// D-Bus object path elements allow only [A-Za-z0-9_], so every other character becomes '_'. "Sales
// Data" gives "/Sales_Data", and a topic that ClipRight leaves empty gives "/".
std::string DdeObjectPath(std::string_view topic) {
    std::string path = "/";
    for (char c : ClipRight(topic)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        path += ok ? c : '_';
    }
    return path;
}

// The application name is used as the bus service and the topic as the object path, and the
// command is sent as the one string argument of Execute with no interface. The result is false for
// an invalid name or an unconnected bus, otherwise send's result, which only says the message was
// queued; no reply is awaited.
bool SendDdeCommand(std::string_view application, std::string_view topic, std::string_view command) {
    const QString service = QString::fromStdString(ClipRight(application));
    if (!ValidBusName(service)) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromStdString(DdeObjectPath(topic)),
                                                       QString(), QStringLiteral("Execute"));
    call << QString::fromStdString(ClipRight(command));
    // The bus does not launch a service that is not already running; the call then simply goes
    // nowhere.
    call.setAutoStartService(false);
    return bus.send(call);
}

ScriptInterpreter::ScriptInterpreter() : context_(std::make_unique<QObject>()) {}

ScriptInterpreter::~ScriptInterpreter() { Cancel(); }

// Only keystrokes are stopped at their service. For file actions and email, the bumped generation
// makes a later callback leave pendingDone_ unset, although the email callback still records its
// result.
void ScriptInterpreter::Cancel() {
    if (pending_ == Pending::Keys)
        if (KeystrokeService* keys = Keystrokes()) keys->Cancel();
    pending_ = Pending::None;
    pendingDone_ = false;
    ++pendingGeneration_;
    waitingForWindow_ = false;
}

// With the queue empty, a leftover background step is cancelled, since no head remains for it to
// finish.
void ScriptInterpreter::Step() {
    const std::optional<ScriptQueueEntry> head = ScriptQueue().First();
    if (!head) {
        if (pending_ != Pending::None) Cancel();
        return;
    }
    // CompareDateTime gives 1 only when now is later than the head's moment, so an item due at
    // exactly this hundredth waits one more step.
    if (CompareDateTime(Today(), ClockTime(), head->Date, head->Time) == 1) RunItem();
}

void ScriptInterpreter::RunItem() {
    std::optional<ScriptQueueEntry> head = ScriptQueue().First();
    if (!head) return;
    // A step that was working for another head (the queue was stopped or
    // its head deleted) is over.
    if (pending_ != Pending::None && !PendingFor(*head)) Cancel();
    // Handlers set keep_ to leave the head in the queue, either to poll it again or because they
    // already rearranged the queue themselves.
    keep_ = false;
    Run(*head);
    if (keep_) {
        keep_ = false;
        return;
    }
    Complete();
}

void ScriptInterpreter::Complete() {
    const std::optional<ScriptQueueEntry> head = ScriptQueue().First();
    if (!head) return;
    // The log uses a copy with Command in CommandForLog's form; the queued record is not changed
    // before it is deleted.
    Scripting shown = head->Record;
    shown.Command = CommandForLog(shown.Command.str());
    LogEvent("Script", ClipRight(shown.Action.str()) + "  " + DescribeScriptItem(shown));
    ScriptQueue().Delete(1);
}

void ScriptInterpreter::NotAvailable(const std::string& action) {
    LogEvent("Script Error", ClipRight(action) + " is not available");
}

// Actions are matched exactly, case included. An unknown action shows an error box and is then
// completed like any other item.
void ScriptInterpreter::Run(ScriptQueueEntry& head) {
    const Scripting& s = head.Record;
    const std::string& a = s.Action.str();
    if (a == "Display Message") {
        DisplayMessage(s);
    } else if (a == "Exit Script") {
        ExitScript();
    } else if (a == "Close Program") {
        CloseProgram(s);
    } else if (a == "Start Program") {
        StartProgram(head);
    } else if (a == "Send Keystrokes" || a == "Send Keys") {
        SendKeys(head);
    } else if (a == "DDE (Dynamic Data Exchange)" || a == "DDE") {
        SendDdeCommand(s.DDEApplicationName.str(), s.DDEApplicationTopic.str(), s.DDECommand.str());
    } else if (a == "Set Focus") {
        SetFocus(s);
    } else if (a == "File Actions") {
        FileAction(head);
    } else if (a == "Send Email") {
        SendEmail(head);
    } else if (a == "Set Value") {
        SetScriptVariable(s.Path.str(), s.Command.str());
    } else if (a == "If Value...") {
        IfValue(s);
    } else if (a == "Start Script") {
        StartScript(s);
    } else if (a == "Wait") {
        Wait(head);
    } else if (a == "Wait for Program End") {
        WaitForProgramEnd(head);
    } else if (a == "If Window...") {
        IfWindow(s);
    } else if (a == "If Time Elapsed...") {
        IfTimeElapsed(s);
    } else if (a == "...End If" || a == kEndOfScriptAction || a == "Comment") {
        // Nothing besides the log line; a comment only documents the script.
    } else {
        Message("Invalid script option:  " + ClipRight(a), "Script Error", MessageIcon::None, kButtonOk);
    }
}

// ---------------------------------------------------------------- messages

void ScriptInterpreter::DisplayMessage(const Scripting& s) {
    // A zero SecondsToWait selects the task message window; any other value selects a message box.
    // In both, DDEApplicationName holds the text and DDEApplicationTopic the title.
    if (s.SecondsToWait == 0) {
        // A task message made from a copy of the current task: the scheduler's
        // own buffer is never changed, so nothing of the message can reach
        // the Schedule table.
        Schedule task = Schedule_File().rec();
        task.Description = TranslateValues(s.DDEApplicationTopic.str());
        task.Alarm = 0;
        task.AlarmFile = "";
        task.Message = Cut(TranslateValues(s.DDEApplicationName.str()), kMessageSize);
        ShowTaskMessage(task);
        return;
    }
    MessageRequest r;
    r.text = TranslateValues(s.DDEApplicationName.str());
    r.title = TranslateValues(s.DDEApplicationTopic.str());
    r.icon = MessageIcon::Exclamation;
    // The button captions come from FocusOnWindow, split on '|'.
    const std::vector<std::string> captions = SplitCaptions(s.FocusOnWindow.str());
    if (!captions.empty())
        r.captions = captions;
    else
        r.buttons = kButtonOk;
    const int answer = Messages().Show(r);
    if (LastMessageUnanswered()) {
        // The session ended with the box open: nobody read it or chose a
        // caption, so the script stops where it is, this item not done.
        keep_ = true;
        ScriptQueue().Free();
        Cancel();
        return;
    }
    // RESPONSE is written only when the item named its own captions; with the plain OK box,
    // nothing is stored.
    if (captions.empty()) return;
    messageResponse_ = answer;
    SetScriptVariable("RESPONSE", std::to_string(messageResponse_));
}

// ---------------------------------------------------------------- flow

void ScriptInterpreter::ExitScript() {
    // Down to this task's end; the "**End**" item is then the completed one.
    ScriptQueue().Delete(1);
    // If the queue runs out before an end item, keep_ stops Complete, which would otherwise find
    // no head to log.
    while (true) {
        const std::optional<ScriptQueueEntry> head = ScriptQueue().First();
        if (!head) {
            keep_ = true;
            return;
        }
        if (head->Record.Action == kEndOfScriptAction) return;
        ScriptQueue().Delete(1);
    }
}

// On entry the head is the failed If, which the first Delete removes. The loop stops with the
// matching "...End If" (or any action beginning "end") at the head, and Complete then logs and
// deletes that item. A nested "if " is handled by recursion, which deletes the nested If's own
// items and stops at its End If. The next Delete in this loop removes that End If, so the outer If
// does not stop there. The result is false, with keep_ set, when the queue empties first.
bool ScriptInterpreter::SkipToEndIf() {
    DebugLog("Test failed", "Removing task items.");
    while (true) {
        ScriptQueue().Delete(1);
        const std::optional<ScriptQueueEntry> head = ScriptQueue().First();
        if (!head) {
            keep_ = true;
            return false;
        }
        const std::string a = Lower(head->Record.Action.str());
        if (a == "...end if" || BeginsWith(a, "end")) return true;
        if (BeginsWith(a, "if ") && !SkipToEndIf()) return false;
    }
}

void ScriptInterpreter::IfValue(const Scripting& s) {
    const std::string description = DescribeScriptItem(s);
    if (CompareScriptValue(s.Command.str(), s.WindowTitleToCheckFor.str(), s.WaitForWindow.str())) {
        LogEvent("Script", ClipRight(s.Action.str()) + " *TRUE*" + description);
        return;
    }
    LogEvent("Script", ClipRight(s.Action.str()) + " *FALSE* " + description);
    SkipToEndIf();
}

void ScriptInterpreter::IfWindow(const Scripting& s) {
    bool found = false;
    if (ScriptWindowService* windows = ScriptWindows()) {
        lastWindow_ = windows->FindWindowByTitle(s.WindowTitleToCheckFor.str(), s.FocusOnWindow.str());
        // Any handle above zero counts as found here, unlike SetFocus and Wait, which need a
        // handle above kLowestWindow. Without a window service, found stays false.
        found = lastWindow_ > 0;
    } else {
        NotAvailable(s.Action.str());
    }
    // The wanted state comes from WindowExistance containing "exists", ignoring case. When found
    // differs from the wanted state, the items up to End If are skipped.
    const bool wanted = Lower(s.WindowExistance.str()).find("exists") != std::string::npos;
    if (found != wanted) {
        LogEvent("Script", ClipRight(s.Action.str()) + " " + DescribeScriptItem(s));
        SkipToEndIf();
        return;
    }
    DebugLog("Test Passed", "Next item will be processed.  " + DescribeScriptItem(s));
}

void ScriptInterpreter::IfTimeElapsed(const Scripting& s) {
    // The moment the item carries: date in SecondsToWait, time in TimeElapsed.
    const int32_t date = s.SecondsToWait, time = s.TimeElapsed;
    const int32_t today = Today(), clock = ClockTime();
    // Example: with date 80000 and time 360000, the moment is reached at today 80000 with a clock
    // of 400000, or on any later date.
    const bool reached = today > date || (today == date && clock >= time);
    // A greater-than condition inverts the test, so it holds only before the moment is reached.
    const bool holds = IsGreaterThanCondition(s.IfTimeElapsed.str()) ? !reached : reached;
    if (!holds) {
        LogEvent("Script", ClipRight(s.Action.str()) + " " + DescribeScriptItem(s));
        SkipToEndIf();
        return;
    }
    DebugLog("Test Passed", "Next item will be processed.");
}

void ScriptInterpreter::StartScript(const Scripting& s) {
    StartScriptService* service = StartScripts();
    if (!service) {
        NotAvailable(s.Action.str());
        return;
    }
    // When the service starts the script, keep_ leaves this item unlogged and in the queue.
    if (service->StartScript(s.Command.str(), s.Path.str())) keep_ = true;
}

// ---------------------------------------------------------------- programs

void ScriptInterpreter::CloseProgram(const Scripting& s) {
    if (!s.Command.str().empty()) {
        // A non-empty Command is handed to a separate KillProc program, and no window is looked
        // at.
        const StartResult r = kr::StartProgram("KillProc " + s.Command.str());
        if (!r.ok()) LogEvent("Script Error", "Could not start KillProc: " + r.message);
        return;
    }
    ScriptWindowService* windows = ScriptWindows();
    if (!windows) {
        NotAvailable(s.Action.str());
        return;
    }
    const ScriptWindowInfo foreground = windows->ForegroundWindow();
    if (foreground.own) {
        // Closing our own window would end or hide the program running the
        // script; the step closes nothing.
        LogEvent("Script", "Close Program: the window with the focus is Kairoll's own (" + foreground.title +
                               "); nothing closed");
        return;
    }
    // A zero handle means no foreground window was found, so nothing is closed.
    if (foreground.handle != 0) windows->CloseWindow(foreground.handle);
}

void ScriptInterpreter::StartProgram(ScriptQueueEntry& head) {
    Scripting& s = head.Record;
    std::string options = s.DDEApplicationName.str();
    // Padding to four blanks lets a short option string read as defaults. For example, "1320"
    // means wait ('1'), high priority ('3'), minimized ('2'), and no translation of this item
    // ('0').
    options.resize(4, ' ');
    const bool wait = options[0] == '1';
    const int32_t priority = options[1] == '1' ? kPriorityIdle : options[1] == '3' ? kPriorityHigh : kPriorityNormal;
    int32_t mode = kShowNormal;
    switch (options[2]) {
        case '2': mode = kShowMinimized; break;
        case '3': mode = kShowMaximized; break;
        case '7': mode = kShowMinimizedNoActivate; break;
        case '8': mode = kShowNoActivate; break;
        default: break;
    }
    std::string command = s.Command.str(), folder = s.Path.str();
    const bool translate = options[3] == '1';
    // The global TranslateFilenames option also translates command and folder, but only the item's
    // own flag is logged.
    if (translate || Options().TranslateFilenames.load() != 0) {
        command = Cut(TranslateValues(command), 255);
        folder = Cut(TranslateValues(folder), 255);
        if (translate) DebugLog("Translated", CommandForLog(command));
    }
    const std::string verb = ClipRight(s.DDEApplicationTopic.str());
    programWaitLimit_ = s.TimeElapsed;

    int32_t handle = 0;
    const char* label;
    // There are three start paths: a plain open when nothing differs from the defaults; an open
    // that returns a handle when there is no verb or the run must wait; and a start with the
    // item's verb otherwise.
    if (!wait && priority == kPriorityNormal && mode <= kShowNormal && verb.empty()) {
        RunTask(command, folder, "open", 0, nullptr, kShowNormal, 1, 1, 1, kPriorityNormal);
        label = "Debug - Simple Run";
    } else if (verb.empty() || wait) {
        RunTask(command, folder, "open", 0, &handle, mode, 0, 1, 0, priority);
        label = "Debug - No Operation Sent";
    } else {
        RunTask(command, folder, verb, 0, &handle, mode, 0, 0, 0, priority);
        label = "Debug - Full Command Sent";
    }
    if (Debug()) {
        const std::string shown = handle != 0 ? std::to_string(handle) : std::string(wait ? "1" : "0");
        LogEvent(label, command,
                 "\r" + folder + "\r0\r" + shown + "\r" + std::to_string(mode) + "\r" + std::to_string(priority) +
                     "\r0\r" + verb);
    }
    if (!wait) return;

    // The program to wait for: the one started directly, else what the
    // shell start ran; none when the start failed.
    if (handle == 0 && LastShellResult() >= 32) handle = LastStartedProcess();
    waitProcess_ = handle;
    // The limit is in seconds, so 90 adds 9000 hundredths to now. The resulting date goes into
    // NextTaskID and the time into TimeElapsed, where WaitForProgramEnd reads the deadline.
    if (programWaitLimit_ != 0) {
        int32_t date = Today(), time = ClockTime();
        Advance(date, time, static_cast<int64_t>(programWaitLimit_) * 100);
        s.NextTaskID = date;
        s.TimeElapsed = time;
    }
    // The head is rewritten in place, so the next steps run WaitForProgramEnd on it instead of
    // starting the program again.
    s.Action = "Wait for Program End";
    ScriptQueue().Put(1, head);
    keep_ = true;
}

void ScriptInterpreter::WaitForProgramEnd(const ScriptQueueEntry& head) {
    const int code = waitProcess_ != 0 ? PollExitCode(waitProcess_) : -1;
    if (code == kStillActive) {
        SetScriptVariable("ExitCode", std::to_string(kStillActive));
        // While the program is still running, the item stays queued, unless a limit was set and
        // its deadline has passed. In that case the item completes with ExitCode left at
        // kStillActive.
        if (programWaitLimit_ != 0 && NowLaterThan(head.Record.NextTaskID, head.Record.TimeElapsed)) return;
        keep_ = true;
        return;
    }
    SetScriptVariable("ExitCode", std::to_string(code));
}

// ---------------------------------------------------------------- windows

void ScriptInterpreter::SetFocus(const Scripting& s) {
    ScriptWindowService* windows = ScriptWindows();
    if (!windows) {
        NotAvailable(s.Action.str());
        return;
    }
    lastWindow_ = windows->FindWindowByTitle(s.FocusOnWindow.str(), s.WaitForWindow.str());
    // Handles at or below kLowestWindow count as no window, so no focus is set.
    if (lastWindow_ > kLowestWindow) {
        if (windows->SetFocus(lastWindow_)) DebugLog("Foreground Window", std::to_string(lastWindow_));
        return;
    }
    DebugLog("Debug", s.FocusOnWindow.str() + " Failed Set Focus");
}

void ScriptInterpreter::Wait(ScriptQueueEntry& head) {
    Scripting& s = head.Record;
    const std::string joiner = Lower(s.DDEApplicationName.str());
    // "or"/"either" adds a time limit to the window wait. A zero TimeElapsed marks that no
    // deadline has been stored yet.
    if (joiner == "or" || joiner == "either") {
        if (s.TimeElapsed == 0) {
            int32_t date = Today(), time = ClockTime();
            // The deadline is SecondsToWait seconds minus ScriptingDelay hundredths. For example,
            // 10 seconds with a delay of 50 gives 950 hundredths from now. Put stores it in the
            // queued head so later steps reuse it.
            Advance(date, time, static_cast<int64_t>(s.SecondsToWait) * 100 - runner::ScriptingDelay());
            s.NextTaskID = date;
            s.TimeElapsed = time;
            ScriptQueue().Put(1, head);
        }
        if (NowLaterThan(s.NextTaskID, s.TimeElapsed)) return;
    }
    // Without a window pattern, the item completes here, after the deadline test when there is
    // one.
    if (s.WaitForWindow.str().empty()) return;

    waitingForWindow_ = true;
    ScriptWindowService* windows = ScriptWindows();
    if (!windows) {
        // Without the desktop's windows the wait could never end.
        NotAvailable(s.Action.str());
        waitingForWindow_ = false;
        return;
    }
    const std::string& pattern = s.WaitForWindow.str();
    lastWindow_ = windows->FindWindowByTitle(pattern, s.FocusOnWindow.str());
    // A leading '~' waits until no matching window is left; any other pattern waits until one
    // appears and then focuses it.
    if (pattern[0] == '~') {
        if (lastWindow_ > kLowestWindow) {
            keep_ = true;
            return;
        }
    } else {
        if (lastWindow_ <= kLowestWindow) {
            keep_ = true;
            return;
        }
        windows->SetFocus(lastWindow_);
        DebugLog("Debug", "Switched to window:\r" + pattern);
    }
    DebugLog("Debug", "Completed wait at " + Format(Value(static_cast<int64_t>(Today())), "d17") + " " +
                          Format(Value(static_cast<int64_t>(ClockTime())), "t7"));
    waitingForWindow_ = false;
}

// ---------------------------------------------------------------- background steps

bool ScriptInterpreter::PendingFor(const ScriptQueueEntry& head) const {
    // The head counts as the pending step's only when its ID, sequence, action and queued date and
    // time all match the entry saved by StartPending.
    const Scripting& a = head.Record;
    const Scripting& b = pendingEntry_.Record;
    return a.ID == b.ID && a.Sequence == b.Sequence && a.Action == b.Action && head.Date == pendingEntry_.Date &&
           head.Time == pendingEntry_.Time;
}

void ScriptInterpreter::StartPending(Pending kind, const ScriptQueueEntry& head) {
    pending_ = kind;
    pendingDone_ = false;
    // Bumping the generation lets a callback from an earlier, cancelled request be recognised and
    // ignored.
    ++pendingGeneration_;
    pendingEntry_ = head;
    keep_ = true;
}

void ScriptInterpreter::FinishPending() {
    pending_ = Pending::None;
    pendingDone_ = false;
}

void ScriptInterpreter::SendKeys(const ScriptQueueEntry& head) {
    // When the same item comes back after its send began, the item stays until the callback has
    // set pendingDone_, then completes.
    if (pending_ == Pending::Keys) {
        if (!pendingDone_) {
            keep_ = true;
            return;
        }
        FinishPending();
        return;
    }
    KeystrokeService* keys = Keystrokes();
    if (!keys) {
        NotAvailable(head.Record.Action.str());
        return;
    }
    const std::string text = Cut(head.Record.Keystrokes.str(), kKeystrokeBufferSize);
    StartPending(Pending::Keys, head);
    const uint64_t generation = pendingGeneration_;
    // The callback's success flag is not looked at; any report ends the wait.
    if (!keys->Send(text, [this, generation](bool) {
            if (generation == pendingGeneration_) pendingDone_ = true;
        })) {
        FinishPending();
        // StartPending had set keep_, so it is cleared here so that the refused item completes
        // after the not-available log.
        keep_ = false;
        NotAvailable(head.Record.Action.str());
    }
}

void ScriptInterpreter::FileAction(const ScriptQueueEntry& head) {
    if (pending_ == Pending::File) {
        if (!pendingDone_) {
            keep_ = true;
            return;
        }
        FinishPending();
        return;
    }
    FileActionService* files = FileActions();
    if (!files) {
        NotAvailable(head.Record.Action.str());
        return;
    }
    const Scripting& s = head.Record;
    FileActionRequest request{s.DDEType.str(), s.Command.str(), s.Path.str(), s.DDEApplicationName.str(),
                              s.DDEApplicationTopic.str()};
    StartPending(Pending::File, head);
    const uint64_t generation = pendingGeneration_;
    // A result from a stale generation is dropped, so it cannot overwrite fileActionResult_ for a
    // newer request.
    if (!files->Start(request, [this, generation](int32_t result) {
            if (generation != pendingGeneration_) return;
            fileActionResult_ = result;
            pendingDone_ = true;
        })) {
        FinishPending();
        keep_ = false;
        NotAvailable(s.Action.str());
    }
}

void ScriptInterpreter::SendEmail(const ScriptQueueEntry& head) {
    if (pending_ == Pending::Mail) {
        if (!pendingDone_) {
            keep_ = true;
            return;
        }
        FinishPending();
        return;
    }
    StartPending(Pending::Mail, head);
    const uint64_t generation = pendingGeneration_;
    // No service check is made here; the item stays queued until the callback marks the current
    // generation done.
    SendEmailMessageAsync(head.Record.EmailID, false, true, context_.get(), [this, generation](int32_t result) {
        // The value is the send's outcome, even when the script was stopped
        // meanwhile.
        emailResult_ = result;
        SetScriptVariable("EmailExitCode", std::to_string(result));
        if (generation == pendingGeneration_) pendingDone_ = true;
    });
}

ScriptInterpreter& ProgramScriptInterpreter() {
    // A single interpreter for the whole process, made at first use, so its pending state persists
    // between steps.
    static ScriptInterpreter interpreter;
    return interpreter;
}

void StopActiveScripts() {
    // The queue is freed before the interpreter is cancelled, so a later Step finds no head to
    // resume.
    ScriptQueue().Free();
    ProgramScriptInterpreter().Cancel();
}

}  // namespace kr
