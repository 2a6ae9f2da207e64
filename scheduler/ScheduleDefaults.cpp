/*
 * Fills in a task's defaults before a save, applies its exceptions, and puts its repetition into
 * words for the schedule lists. CompleteScheduleRecord stamps the task first and then runs the
 * exceptions through CallerWritesTask. The task's own record therefore stays in SCH for the
 * caller's write, while the one-off copy and its script items go to the real store.
 */
#include "scheduler/ScheduleDefaults.h"

#include "platform/runtime/DateTime.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/Strings.h"
#include "scheduler/NextOccurrence.h"
#include "scheduler/Reschedule.h"

namespace kr {

namespace {

constexpr std::size_t kDescriptionWidth = 80;

// Puts ", " only between items, so Monday, Wednesday and Friday give "Mon, Wed, Fri".
void Append(std::string& list, const char* item) {
    if (!list.empty()) list += ", ";
    list += item;
}

std::string WeekdayList(const Schedule& s) {
    std::string out;
    if (s.Sunday) Append(out, "Sun");
    if (s.Monday) Append(out, "Mon");
    if (s.Tuesday) Append(out, "Tue");
    if (s.Wednesday) Append(out, "Wed");
    if (s.Thursday) Append(out, "Thu");
    if (s.Friday) Append(out, "Fri");
    if (s.Saturday) Append(out, "Sat");
    return out;
}

std::string WeekList(const Schedule& s) {
    std::string out;
    if (s.Every1st) Append(out, "1st");
    if (s.Every2nd) Append(out, "2nd");
    if (s.Every3rd) Append(out, "3rd");
    if (s.Every4th) Append(out, "4th");
    if (s.EveryLast) Append(out, "Last");
    return out;
}

// The store as the completion sees it: the task's own record is not written
// (its writes are kept here and read back from here) but left to the
// caller's write of SCH, which holds the same changes; everything else goes
// to the store beneath.
class CallerWritesTask : public ScheduleStore {
public:
    CallerWritesTask(ScheduleStore& store, int32_t taskID) : store_(store), taskID_(taskID) {}
    int32_t LastID() override { return store_.LastID(); }
    int Add(const Schedule& record) override { return store_.Add(record); }
    // Writes of the task's record never reach the store and always succeed, so Reschedule reports
    // the task as stored and never sets missing->task through this store.
    int Put(const Schedule& record) override {
        if (record.ID != taskID_) return store_.Put(record);
        kept_ = record;
        haveKept_ = true;
        return kNoError;
    }
    // Until the task is first written, its record comes from the store beneath. After that,
    // CompleteShift sees the task as Reschedule left it (excluded day, skip mark) rather than the
    // stored version.
    int Fetch(int32_t id, Schedule& record) override {
        if (id != taskID_ || !haveKept_) return store_.Fetch(id, record);
        record = kept_;
        return kNoError;
    }
    int Delete(int32_t id) override { return store_.Delete(id); }
    int CopyScriptItems(int32_t from, int32_t to) override { return store_.CopyScriptItems(from, to); }
    std::vector<Schedule> ReadAfter(int32_t afterID, int count) override { return store_.ReadAfter(afterID, count); }
    int Count() override { return store_.Count(); }

private:
    ScheduleStore& store_;
    int32_t taskID_;
    Schedule kept_;
    bool haveKept_ = false;
};

}  // namespace

void CompleteScheduleRecord(Schedule& SCH, ScheduleStore& store, const CompletionSettings& settings,
                            ShiftShortfall* missing, ShiftChange* change) {
    const std::string& type = SCH.TaskType.str();
    // An empty command becomes "N/A" here, so an empty "Run Program" task is described below as a
    // script.
    if (SCH.Command.empty() && (type == "Run Program" || type == "Both" || type == "Hot Key")) SCH.Command = "N/A";

    if (SCH.Description.empty()) {
        if (type == "None") {
            SCH.Description = "Reminder: " + SCH.Message;
        } else if (type == "Display Message") {
            SCH.Description = "Message: " + SCH.Message;
        } else if (type == "Run Program") {
            // The comparison ignores case; the script's description carries today's date.
            if (EqualNoCase(SCH.Command.str(), "N/A")) {
                const int32_t today = Today();
                SCH.Description = "Script: " + (settings.formatUserDate ? settings.formatUserDate(today)
                                                                        : Format(Value(today), "@d3"));
            } else {
                SCH.Description = "Run: " + SCH.Command.str();
            }
        } else if (type == "Hot Key") {
            SCH.Description = "Hot Key " + IntToText(SCH.ID);
        } else {
            SCH.Description = "Message/Run Program";
        }
    }
    if (SCH.Category.empty()) SCH.Category = "General";

    // Stamped before the exceptions: a shifted run's copy is the task as
    // saved, with the user and time of this change and the task's original ID.
    SCH.NetworkUser = settings.userID;
    SCH.LastChangeDate = Today();
    SCH.LastChangeTime = ClockTime();
    // Only a record without an OriginalID takes its own ID; copies made from SCH inherit it.
    if (SCH.OriginalID == 0) SCH.OriginalID = SCH.ID;

    CallerWritesTask completion(store, SCH.ID);
    if (change) {
        ShiftShortfall shift;
        RescheduleChangedTask(SCH, *change, completion, settings.holidays, &shift);
        // The caller stores the task in the same transaction, so the earlier
        // copy may go before it.
        if (change->earlierCopyID != 0 && !shift.Any() && store.Delete(change->earlierCopyID) != kNoError)
            shift.earlierCopy = true;
        if (missing) *missing = shift;
    } else {
        // With keepEarlierCopy true, a plain save never deletes the copy that SCH.ExceptionLink
        // names.
        RescheduleTask(SCH, true, completion, settings.holidays, missing);
    }
}

std::string DescribeSchedule(const Schedule& SCH) {
    const std::string& type = SCH.ScheduleType.str();
    std::string text = type;
    switch (ScheduleKindOf(SCH)) {
        case ScheduleKind::SemiMonthly:
            text = "Twice Monthly";
            if (SCH.Offset != 0) text += " (" + IntToText(SCH.Offset) + ")";
            break;
        case ScheduleKind::DayOfWeek:
            text = "Days: " + WeekdayList(SCH);
            break;
        case ScheduleKind::DayOfMonth: {
            const std::string weeks = WeekList(SCH);
            // 1st and 3rd weeks with Monday give "Days: 1st, 3rd: Mon"; with no weeks ticked, the
            // prefix is dropped.
            text = "Days: " + (weeks.empty() ? std::string() : weeks + ": ") + WeekdayList(SCH);
            break;
        }
        default:
            if (type == "Custom" || type == "Other" || type == "Every")
                text = "Every " + IntToText(SCH.Every) + " " + SCH.EveryType.str();
            break;
    }
    if (!SCH.ExceptOther.empty() || SCH.ExceptTime || SCH.ExceptHolidays || SCH.ExceptWeekdays || SCH.ExceptWeekends)
        text += " (exceptions exist)";
    text = ClipRight(text);
    // The text is cut to kDescriptionWidth after the exceptions note is added, so a long text can
    // lose the note.
    if (text.size() > kDescriptionWidth) text = ClipRight(text.substr(0, kDescriptionWidth));
    return text;
}

}  // namespace kr
