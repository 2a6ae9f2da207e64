#include "scheduler/TaskMessage.h"

#include <mutex>
#include <utility>

#include "dictionary/Dictionary.h"
#include "dictionary/EventLog.h"
#include "dictionary/OpenTable.h"
#include "dictionary/Settings.h"
#include "platform/data/Errors.h"
#include "platform/data/Table.h"
#include "platform/data/Upgrade.h"
#include "platform/desktop/Sound.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/Process.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "scheduler/DateValues.h"
#include "scheduler/Reschedule.h"
#include "scheduler/TableScheduleStore.h"
#include "scheduler/TranslateValues.h"

namespace kr {
namespace {

// One mutex guards all four hooks, so an install on one thread and a copy on another never
// overlap.
std::mutex& HooksMutex() {
    static std::mutex m;
    return m;
}
MessageDisplay& Display() {
    static MessageDisplay d;
    return d;
}
ProgramRunner& Runner() {
    static ProgramRunner r;
    return r;
}
TaskRun& ExecuteRunner() {
    static TaskRun r;
    return r;
}
std::function<void(const Schedule&)>& Wizard() {
    static std::function<void(const Schedule&)> w;
    return w;
}

// The hook is returned as a copy taken under the lock, and the caller invokes it afterwards. A
// hook that installs another hook would otherwise wait on the same non-recursive mutex for ever.
template <class T>
T Copy(T& hook) {
    std::lock_guard<std::mutex> l(HooksMutex());
    return hook;
}

int RunProgram(const std::string& commandLine) {
    // An installed runner replaces the real start; the real start's error is 0 when the program
    // started.
    if (ProgramRunner r = Copy(Runner())) return r(commandLine);
    const StartResult started = StartProgram(commandLine);
    return started.error;
}

// What the table engine said about the last failure, for the report.
std::string FailureText() {
    // The file error's text is preferred; the general error text is used only when the file gave
    // none.
    std::string t = data::LastFileErrorText();
    return t.empty() ? data::LastErrorText() : t;
}

// Any non-zero byte counts as on.
bool Flag(const std::atomic<uint8_t>& f) { return f.load() != 0; }

// The message of the task with its value references replaced.
TaskMessageCopy TranslatedMessage(const Schedule& task) {
    TaskMessageCopy m;
    m.Title = TranslateValues(task.Description.str());
    m.Message = TranslateValues(task.Message);
    // The alarm file is carried only when the task's alarm is on, so a task without an alarm hands
    // over and shows none.
    if (task.Alarm) m.AlarmFile = TranslateValues(task.AlarmFile.str());
    return m;
}

TaskMessageCopy FromGlobals() {
    const MessageGlobalValues& g = MessageGlobals();
    TaskMessageCopy m;
    m.Title = g.MessageTitle.str();
    m.Message = g.MessageText.str();
    m.AlarmFile = g.MessageAlarmFile.str();
    return m;
}

void PlainMessage(const TaskMessageCopy& m) { Message(m.Message.str(), m.Title.str()); }

}  // namespace

MessageGlobalValues& MessageGlobals() {
    static MessageGlobalValues g;
    return g;
}

std::atomic<int>& MessageThreadCount() {
    static std::atomic<int> count{0};
    return count;
}

void SetMessageDisplay(MessageDisplay display) {
    std::lock_guard<std::mutex> l(HooksMutex());
    Display() = std::move(display);
}

void SetMessageProgramRunner(ProgramRunner runner) {
    std::lock_guard<std::mutex> l(HooksMutex());
    Runner() = std::move(runner);
}

void SetExecuteTaskRunner(TaskRun run) {
    std::lock_guard<std::mutex> l(HooksMutex());
    ExecuteRunner() = std::move(run);
}

void SetMessageWizard(std::function<void(const Schedule&)> wizard) {
    std::lock_guard<std::mutex> l(HooksMutex());
    Wizard() = std::move(wizard);
}

bool MessageWizardInstalled() { return static_cast<bool>(Copy(Wizard())); }

void LogMessageShown(const std::string& title, const std::string& alarmFile) {
    LogEvent("Message", ClipRight(title) + " " + alarmFile);
}

// The last record on the ID key gives the next ID: with a last ID of 7 the result is 8. A failed
// Set or Previous, as on an empty table, gives 1.
int32_t NextMsgLinkID() {
    data::Table& t = data::TableOf(MsgLinkDef());
    t.Clear();
    if (t.Set(MsgLinkDef().key("ML:K_ID")) != kNoError) return 1;
    if (t.Previous() != kNoError) return 1;
    return t.Rec<MsgLink>().ID + 1;
}

namespace {

// MSGLINK opened as OpenTable opens it (the lock's one retry, made when
// missing), except that a file that cannot be made or opened ends nothing:
// the message it was to carry is shown by this program instead. A damaged
// key or layout goes to OpenTable, which asks and ends as for every table.
int OpenHandOverFile(data::Table& t) {
    int e = data::ds_FileOpen(t, data::kReadWrite);
    // A locked file gets one retry after the Recover setting is sent.
    if (e == kFileLocked) {
        t.Send("Recover=3");
        e = data::ds_FileOpen(t, data::kReadWrite);
    }
    // A missing file is made, then opened once more.
    if (e == kFileNotFound) {
        e = t.Create();
        if (e == kNoError) e = data::ds_FileOpen(t, data::kReadWrite);
    }
    if (e == kKeyMustBeRebuilt || e == kInvalidRecordDeclaration) return OpenTable(t);
    // A table this program already holds open counts as opened, since its record buffer can be
    // written.
    return e == kFileAlreadyOpen ? kNoError : e;
}

}  // namespace

int HandOverMessage(const TaskMessageCopy& message) {
    data::Table& t = data::TableOf(MsgLinkDef());
    const int opened = OpenHandOverFile(t);
    if (opened != kNoError) return opened;
    const int32_t id = NextMsgLinkID();
    MsgLink& ML = t.Rec<MsgLink>();
    // The buffer is reset so that no field of a record read earlier goes into the new one.
    ML = MsgLink();
    ML.ID = id;
    ML.Title = message.Title.str();
    ML.Message = message.Message.str();
    ML.AlarmFile = message.AlarmFile.str();
    int result = t.Add();
    // A record that was added stays in the file even when the program does
    // not start; the message program deletes what it reads.
    if (result == kNoError) result = RunProgram(std::string(kMessageProgram) + " ID=" + std::to_string(id));
    // Closed on every path after a successful open, also when the add or the start failed.
    t.Close();
    return result;
}

int RunMessageProgram() {
    const TaskMessageCopy m = FromGlobals();
    LogMessageShown(m.Title.str(), m.AlarmFile.str());
    return HandOverMessage(m);
}

void ShowTaskMessage_Display(const Schedule& task) {
    OptionGlobals& o = Options();
    const TaskMessageCopy translated = TranslatedMessage(task);
    if (Flag(o.UseExternalMessage)) {
        LogMessageShown(task.Description.str(), task.AlarmFile.str());
        if (HandOverMessage(translated) == kNoError) return;
    }
    // At the thread limit no thread and no modal window is used: the plain box is shown at once.
    if (MessageThreadCount().load() >= kMaxMessageThreads) {
        PlainMessage(translated);
        return;
    }
    MessageGlobalValues& g = MessageGlobals();
    g.MessageTitle = translated.Title.str();
    g.MessageText = translated.Message.str();
    g.MessageAlarmFile = translated.AlarmFile.str();
    // The windows are given what is read back from the globals, not the translated copy itself.
    const TaskMessageCopy shown = FromGlobals();
    const MessageDisplay d = Copy(Display());
    // When the external message is on, this branch is reached only after the hand-over failed;
    // MessageThreadBody then tries the hand-over once more and logs again.
    if (Flag(o.UseExternalMessage) || !Flag(o.UseModalMessage)) {
        if (d.startMessageThread)
            d.startMessageThread(shown);
        else
            MessageThreadBody(shown);
    } else if (d.showModalMessage) {
        d.showModalMessage(shown);
    } else {
        PlainMessage(shown);
    }
}

void ShowTaskMessageNow(const Schedule& task) { ShowTaskMessage_Display(task); }

void MessageThreadBody(const TaskMessageCopy& message) {
    OptionGlobals& o = Options();
    if (Flag(o.UseExternalMessage)) {
        LogMessageShown(message.Title.str(), message.AlarmFile.str());
        if (HandOverMessage(message) == kNoError) return;
    }
    const MessageDisplay d = Copy(Display());
    // The plain box takes precedence over both windows and writes its own log line.
    if (Flag(o.UseWinMessage)) {
        LogMessageShown(message.Title.str(), message.AlarmFile.str());
        PlainMessage(message);
    } else if (Flag(o.UseModalMessage) && d.showModalMessage) {
        d.showModalMessage(message);
    } else if (d.showMessageNormal) {
        d.showMessageNormal(message);
    } else {
        PlainMessage(message);
    }
}

int SnoozeMessage(const TaskMessageCopy& message, std::string* error) {
    TableScheduleStore store;
    if (store.openError() != kNoError) {
        if (error) *error = FailureText();
        return store.openError();
    }
    Schedule SCH;
    SCH.Message = message.Message.str();
    SCH.TaskType = "Display Message";
    SCH.Category = "Snooze";
    SCH.Description = message.Title.str();
    SCH.ScheduleType = "Once";
    SCH.Date = Today();
    const int32_t interval = Options().SnoozeInterval.load();
    // SnoozeInterval counts minutes, and 6000 hundredths make one: an interval of 5 gives 30000.
    // When no interval is set, the default delay is used.
    SCH.Time = ClockTime() + (interval > 0 ? interval * 6000 : kDefaultSnoozeDelay);
    // A time pushed past midnight is carried over into the next date.
    NormalizeDateTime(SCH.Date, SCH.Time);
    SCH.SkipIfMissed = 1;
    SCH.AlarmFile = message.AlarmFile.str();
    // The alarm is on only when the message named an alarm file.
    SCH.Alarm = message.AlarmFile.str().empty() ? 0 : 1;
    const int e = AddScheduleCopy(store, SCH);
    if (e != kNoError && error) *error = FailureText();
    return e;
}

int AddMessageToToDo(const TaskMessageCopy& message, std::string* error) {
    data::Table& t = data::TableOf(TodoDef());
    const int opened = t.Open(data::kModeShared);
    // A table already open is used as it stands, not treated as a failure.
    const bool wasOpen = opened == kFileAlreadyOpen;
    if (opened != kNoError && !wasOpen) {
        // A missing table is made, as the to-do list would make it.
        const int made = opened == kFileNotFound ? CreateAndOpenTable(t) : opened;
        if (made != kNoError) {
            if (error) *error = FailureText();
            return made;
        }
    }
    Todo TDO;
    TDO.Category = "General";
    TDO.Notes = message.Message.str();
    TDO.ToDo = message.Title.str();
    TDO.Priority = 5;
    TDO.Done = 0;
    Todo& buffer = t.Rec<Todo>();
    const Todo kept = buffer;
    buffer = TDO;
    const int e = t.Add();
    if (e != kNoError && error) *error = FailureText();
    buffer = kept;
    // An Open that found the table open counted as one too: closed here
    // either way, so the table stays open exactly as long as its holder keeps it.
    t.Close();
    return e;
}

void ExecuteTaskNow(const Schedule& task) {
    if (task.Alarm) {
        const std::string alarm = task.AlarmFile.str();
        // "BEEP" is matched ignoring case and trailing blanks; any other non-empty name is played
        // as resolved, or as named when it cannot be resolved.
        if (Upper(ClipRight(alarm)) == "BEEP") {
            Beep();
        } else if (!alarm.empty()) {
            const std::string resolved = ResolveSoundFile(alarm);
            PlaySoundAsync(resolved.empty() ? alarm : resolved);
        }
    }
    const std::string type = task.TaskType.str();
    // For "Both" the message comes first and the program second.
    if (type == "Display Message" || type == "Both") ShowTaskMessageNow(task);
    if (type == "Run Program" || type == "Both") {
        if (TaskRun run = Copy(ExecuteRunner())) run(task);
    }
}

Schedule MessageTaskFromToDo(const Todo& TDO) {
    Schedule SCH;
    std::string text = ClipRight(TDO.Notes) + "\r\n";
    if (TDO.CompletionDate != 0)
        text += "Completed " + Format(Value(TDO.CompletionDate), "@D17");
    else
        text += "Priority " + std::to_string(TDO.Priority);
    text += "\r\n";
    // The resolution is added only when it holds more than blanks.
    if (!ClipRight(TDO.Resolution).empty()) text += "Resolution:\r\n" + ClipRight(TDO.Resolution) + "\r\n";
    SCH.Message = text;
    SCH.Description = TDO.ToDo.str();
    SCH.Category = TDO.Category.str();
    // The task is planned for tomorrow at the current clock time.
    SCH.Date = Today() + 1;
    SCH.Time = ClockTime();
    return SCH;
}

void ToDoToMessageTask() {
    // The record is written into the Schedule buffer even when no wizard is installed to open it.
    Schedule& SCH = Schedule_File().rec();
    SCH = MessageTaskFromToDo(Todo_File().rec());
    if (auto wizard = Copy(Wizard())) wizard(SCH);
}

}  // namespace kr
