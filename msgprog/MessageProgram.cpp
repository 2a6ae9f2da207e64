/*
 * Supports the separate message program. It reads its settings from the Configuration table into a
 * process-wide MessageSettings and keeps the preserved font in an ini file. It parses an "ID="
 * argument and takes one message out of the MSGLINK table, reading and deleting it. AlarmState
 * tracks when to repeat the alarm sound, measured in hundredths of a second. A message can be
 * snoozed as a one-time schedule task or copied to the to-do list. Each table function opens its
 * table in shared mode and sets its record buffer to what it needs before reading or adding.
 */
#include "msgprog/MessageProgram.h"

#include <cctype>
#include <cstdlib>

#include "dictionary/Dictionary.h"
#include "platform/data/Errors.h"
#include "platform/data/Table.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Strings.h"
#include "scheduler/DateValues.h"
#include "scheduler/Reschedule.h"
#include "scheduler/TableScheduleStore.h"

namespace kr::msgprog {
namespace {

// The unsigned char cast keeps std::isspace defined for bytes above 127.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The leading number of a value, as the runtime reads a text as a number.
int32_t Number(const std::string& v) { return static_cast<int32_t>(std::strtol(Trim(v).c_str(), nullptr, 10)); }

// Prefers the file layer's error text and falls back to the general error text when it is empty.
std::string FailureText() {
    std::string t = data::LastFileErrorText();
    return t.empty() ? data::LastErrorText() : t;
}

}  // namespace

// A function-local static, created on first use and shared by every caller.
MessageSettings& Settings() {
    static MessageSettings s;
    return s;
}

PreservedFont& CurrentFont() {
    static PreservedFont f;
    return f;
}

// A missing key reads as empty, and Number of an empty text is 0, so absent style, color and point
// values load as 0.
void LoadPreservedFont(const IniFile& ini) {
    PreservedFont& f = CurrentFont();
    f.Font = ini.Fetch(kPreservedSection, "CurrentFont:Font");
    f.Style = Number(ini.Fetch(kPreservedSection, "CurrentFont:Style"));
    f.Color = Number(ini.Fetch(kPreservedSection, "CurrentFont:Color"));
    f.Point = Number(ini.Fetch(kPreservedSection, "CurrentFont:Point"));
}

// The Batch object lives for the whole function, grouping the four updates.
void SavePreservedFont(const IniFile& ini) {
    const PreservedFont& f = CurrentFont();
    IniFile::Batch batch(ini);
    ini.Update(kPreservedSection, "CurrentFont:Font", f.Font.str());
    ini.Update(kPreservedSection, "CurrentFont:Style", std::to_string(f.Style));
    ini.Update(kPreservedSection, "CurrentFont:Color", std::to_string(f.Color));
    ini.Update(kPreservedSection, "CurrentFont:Point", std::to_string(f.Point));
}

// Scans for arguments starting with "ID=" in any case and ignores all others; a later valid ID
// replaces an earlier one. For example, "id= 42 " gives 42. An empty value, a non-digit or more
// than nine digits sets ok to false and stops at once. The nine-digit limit keeps the value within
// int32_t, since 999999999 is below 2^31.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine c;
    for (const std::string& a : arguments) {
        if (a.size() < 3 || Upper(a.substr(0, 3)) != "ID=") continue;
        const std::string v = Trim(a.substr(3));
        bool digits = !v.empty() && v.size() <= 9;
        for (char ch : v) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
        if (!digits) {
            c.ok = false;
            c.error = "ID must be a whole number from 0 up: \"" + a + "\"";
            return c;
        }
        c.id = static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
    }
    return c;
}

// out is cleared first and is filled only when the read succeeds. The return value is the open or
// read result, while a failed delete is reported only through deleteError and deleteText. A
// nonzero id reads with SetFrom then Next on ML:K_ID; an id of 0 reads with Set then Previous
// instead.
int TakeMessage(int32_t id, MsgLink& out, int* deleteError, std::string* deleteText) {
    out = MsgLink();
    if (deleteError) *deleteError = kNoError;
    if (deleteText) deleteText->clear();
    data::Table& t = data::TableOf(MsgLinkDef());
    const int opened = t.Open(data::kModeShared);
    if (opened != kNoError && opened != kFileAlreadyOpen) return opened;
    const data::KeyDef* key = MsgLinkDef().key("ML:K_ID");
    MsgLink& ML = t.Rec<MsgLink>();
    ML = MsgLink();
    ML.ID = id;
    int e;
    if (id != 0) {
        e = t.SetFrom(key);
        if (e == kNoError) e = t.Next();
    } else {
        e = t.Set(key);
        if (e == kNoError) e = t.Previous();
    }
    if (e == kNoError) {
        out = ML;
        const int d = t.Delete();
        if (deleteError) *deleteError = d;
        if (d != kNoError && deleteText) *deleteText = FailureText();
    }
    // Resets the shared record buffer so that it does not keep the taken message.
    ML = MsgLink();
    // An Open that found the table open counted as one too: closed here
    // either way, so the table stays open exactly as long as its holder keeps it.
    t.Close();
    return e;
}

// For example, error 5 with empty words gives "...MSGLINK (error 5): it will be shown again." with
// no second line.
std::string RemovalFailedText(int error, const std::string& words) {
    return "The message could not be removed from the hand-over file MSGLINK (error " + std::to_string(error) +
           "): it will be shown again." + (words.empty() ? std::string() : "\r\n" + words);
}

// Opens the table only when the first Get reports kFileNotOpen, and fills the key again because
// the failed Get may have changed the buffer. Any failure gives an empty text, which Number reads
// as 0.
std::string LookupSetting(const std::string& name) {
    data::Table& t = data::TableOf(ConfigurationDef());
    const data::KeyDef* key = ConfigurationDef().key("CF:KeyDataType");
    Configuration& CF = t.Rec<Configuration>();
    CF = Configuration();
    CF.DataType = name;
    int e = t.Get(key);
    if (e == kFileNotOpen) {
        if (t.Open(data::kModeShared) != kNoError) return {};
        CF = Configuration();
        CF.DataType = name;
        e = t.Get(key);
    }
    return e == kNoError ? CF.DataValue.str() : std::string();
}

void LoadMessageSettings() {
    MessageSettings& s = Settings();
    s.UseModalMessage = Number(LookupSetting("UseModalMessage")) != 0;
    s.RepeatAlarmInterval = Number(LookupSetting("RepeatAlarmInterval"));
    s.SnoozeInterval = Number(LookupSetting("SnoozeInterval"));
    s.MaxAlarmTime = Number(LookupSetting("MaxAlarmTime"));
    s.LogEvents = Number(LookupSetting("LogEvents")) != 0;
    s.UseExternalMessage = Number(LookupSetting("UseExternalMessage")) != 0;
    s.DateFormat = LookupSetting("DateFormat");
    s.UseWinMessage = Number(LookupSetting("UseWinMessage")) != 0;
    s.Sender = LookupSetting("Sender");
    s.SenderName = LookupSetting("SenderName");
    s.Host = LookupSetting("Host");
    s.Org = LookupSetting("Org");
    s.NSender = LookupSetting("NSender");
    s.NSenderName = LookupSetting("NSenderName");
    s.NHost = LookupSetting("NHost");
    s.NOrg = LookupSetting("NOrg");
}

// Compares the dates first and the times only when the dates are equal; equal moments are not
// later.
bool Later(int32_t d1, int32_t t1, int32_t d2, int32_t t2) { return d1 != d2 ? d1 > d2 : t1 > t2; }

void Normalize(int32_t& date, int32_t& time) { NormalizeDateTime(date, time); }

// With a nonpositive interval or an empty sound file, nextDate stays 0 and Tick never fires. Times
// are in hundredths of a second, 100 per second and 6000 per minute. For example, interval 30 with
// now 1000 gives nextTime 4000 before Normalize carries any overflow into the date.
void AlarmState::Start(const std::string& alarmFile, int32_t intervalSeconds, int32_t maxMinutes, int32_t today,
                       int32_t now) {
    *this = AlarmState();
    interval = intervalSeconds;
    if (intervalSeconds <= 0 || ClipRight(alarmFile).empty()) return;
    sound = ClipRight(alarmFile);
    nextDate = today;
    nextTime = now + intervalSeconds * 100;
    Normalize(nextDate, nextTime);
    if (maxMinutes > 0) {
        endDate = today;
        endTime = now + maxMinutes * 6000;
        Normalize(endDate, endTime);
    }
}

// Fires only once the current moment is past the next time. Passing the end time clears the next
// time, which stops all later ticks. Each firing schedules the next repeat from the current
// moment, not from the missed time.
bool AlarmState::Tick(int32_t today, int32_t now) {
    if (interval <= 0 || nextDate <= 0) return false;
    if (!Later(today, now, nextDate, nextTime)) return false;
    if (endDate > 0 && Later(today, now, endDate, endTime)) {
        nextDate = nextTime = 0;
        return false;
    }
    nextDate = today;
    nextTime = now + interval * 100;
    Normalize(nextDate, nextTime);
    return !sound.empty();
}

// A minutes value of zero or less uses kDefaultSnoozeTime instead. The alarm is turned on only
// when the message has a sound file.
Schedule SnoozeTask(const MsgLink& ML, int32_t minutes, int32_t today, int32_t now) {
    Schedule SCH;
    SCH.Message = ML.Message.str();
    SCH.TaskType = "Display Message";
    SCH.Category = "Snooze";
    SCH.Description = ML.Title.str();
    SCH.ScheduleType = "Once";
    SCH.Date = today;
    SCH.Time = now + (minutes > 0 ? minutes * 6000 : kDefaultSnoozeTime);
    Normalize(SCH.Date, SCH.Time);
    SCH.SkipIfMissed = 1;
    SCH.AlarmFile = ML.AlarmFile.str();
    SCH.Alarm = ML.AlarmFile.str().empty() ? 0 : 1;
    return SCH;
}

// The store opens when it is constructed, so its open error is checked before anything is added.
int SnoozeMessage(const MsgLink& ML, int32_t minutes, std::string* error) {
    TableScheduleStore store;
    if (store.openError() != kNoError) {
        if (error) *error = FailureText();
        return store.openError();
    }
    Schedule SCH = SnoozeTask(ML, minutes, Today(), ClockTime());
    const int e = AddScheduleCopy(store, SCH);
    if (e != kNoError && error) *error = FailureText();
    return e;
}

// The shared record buffer is saved and restored around the Add, so a caller that already has the
// table open keeps its current record.
int AddMessageToToDo(const MsgLink& ML, std::string* error) {
    data::Table& t = data::TableOf(TodoDef());
    int opened = t.Open(data::kModeShared);
    // A data file without a to-do list yet gets one, as the to-do list would.
    if (opened == kFileNotFound && t.Create() == kNoError) opened = t.Open(data::kModeShared);
    const bool wasOpen = opened == kFileAlreadyOpen;
    if (opened != kNoError && !wasOpen) {
        if (error) *error = FailureText();
        return opened;
    }
    Todo& TDO = t.Rec<Todo>();
    const Todo kept = TDO;
    TDO = Todo();
    TDO.Category = "General";
    TDO.Notes = ML.Message.str();
    TDO.ToDo = ML.Title.str();
    TDO.Priority = 5;
    TDO.Done = 0;
    const int e = t.Add();
    if (e != kNoError && error) *error = FailureText();
    TDO = kept;
    // An Open that found the table open counted as one too: closed here
    // either way, so the table stays open exactly as long as its holder keeps it.
    t.Close();
    return e;
}

// The prefix test uses the unclipped title. For example, "Lunch" gives "Message:  Lunch", and an
// empty or blank title gives "Message".
std::string WindowTitle(const std::string& title) {
    const std::string t = ClipRight(title);
    if (t.empty()) return "Message";
    if (title.compare(0, 17, "Advanced Warning:") == 0) return t;
    return "Message:  " + t;
}

}  // namespace kr::msgprog
