/*
 * Builds the definitions of the schedule, script, template, message-link, holiday, configuration,
 * log and export tables, each as one TableBuilder chain that sets the stored name, owner, version
 * and error name, then adds fields, keys and memos. Tables that share a layout get their fields
 * from one template (ScheduleFields, ScheduleKeys, ScriptFields), which checks at compile time for
 * members only some record types have, so the shared tables stay alike. Every field and key name
 * is the table's prefix, a colon and a member name, and key parts name fields by those prefixed
 * names. Each public accessor builds its definition on its first call and returns a reference to a
 * function-local static.
 */
#include "dictionary/SchedulingTables.h"

#include <string>

namespace kr {

using data::Driver;
using data::TableBuilder;
using data::kAutoNumber;
using data::kAutoWithinFirst;
using data::kDuplicates;
using data::kPrimary;
using data::kUnique;

namespace {

// A field of R named prefix + ":" + member. The member may be inherited (the
// work table and the synchronisation copies share a layout with their
// originals), so the member's type is given explicitly.
#define KR_FIELD(member) template field<decltype(R::member)>(p + ":" #member, &R::member)

// The 66 entries of Schedule, shared by ScheduleWorkfile and (with BiMonthly)
// SyncSchedule.
template <class R>
void ScheduleFields(TableBuilder<R>& b, const std::string& p) {
    // The fields are added in call order, and Schedule, ScheduleWorkfile and SyncSchedule all run
    // this same sequence, so any change here changes all three tables.
    b.KR_FIELD(User).KR_FIELD(ID).KR_FIELD(TaskType).KR_FIELD(Category).KR_FIELD(Description)
        .KR_FIELD(Command).KR_FIELD(Path).KR_FIELD(ScheduleType);
    // group and endGroup bracket the fields between them; each group's name takes the table's
    // prefix like a field does.
    b.group(p + ":DayOfWeekGroup")
        .KR_FIELD(Sunday).KR_FIELD(Monday).KR_FIELD(Tuesday).KR_FIELD(Wednesday)
        .KR_FIELD(Thursday).KR_FIELD(Friday).KR_FIELD(Saturday)
        .endGroup();
    b.KR_FIELD(MonthRepeat).KR_FIELD(Offset).KR_FIELD(Every);
    // This group is not closed in the chain: it stays open so that BiMonthly, when present, is
    // added inside it.
    b.group(p + ":EveryOrdinal")
        .KR_FIELD(Every1st).KR_FIELD(Every2nd).KR_FIELD(Every3rd).KR_FIELD(Every4th)
        .KR_FIELD(EveryLast).KR_FIELD(LastDayofMonth);
    // The requires-expression adds BiMonthly only for a record type that has that member; for the
    // others the group ends after LastDayofMonth.
    if constexpr (requires(R r) { r.BiMonthly; }) b.KR_FIELD(BiMonthly);
    // Closes the EveryOrdinal group after the optional BiMonthly. Moving this into the chain above
    // would put BiMonthly outside the group.
    b.endGroup();
    b.KR_FIELD(EveryType);
    b.group(p + ":ScheduleDateAndTime")
        .KR_FIELD(Date).KR_FIELD(Time).KR_FIELD(LastRunDate).KR_FIELD(LastRunTime).KR_FIELD(SkipNextTime)
        .endGroup();
    b.group(p + ":AlarmGroup").KR_FIELD(Alarm).KR_FIELD(AlarmFile).endGroup();
    b.group(p + ":AdvancedWarning")
        .KR_FIELD(AdvanceWarnDate).KR_FIELD(AdvanceWarnTime).KR_FIELD(AdvanceWarned)
        .endGroup();
    b.KR_FIELD(Warn).KR_FIELD(SkipIfMissed).KR_FIELD(SkipIfScriptActive).KR_FIELD(NoHistory)
        .KR_FIELD(UserSkip).KR_FIELD(Disabled).KR_FIELD(Completed).KR_FIELD(Skipped);
    b.group(p + ":Expiry").KR_FIELD(ExpiryDate).KR_FIELD(ExpiryTime).endGroup();
    b.group(p + ":Exceptions")
        .KR_FIELD(ShiftType).KR_FIELD(ExceptWeekends).KR_FIELD(ExceptWeekdays).KR_FIELD(ExceptHolidays)
        .KR_FIELD(ExceptTime).KR_FIELD(ExceptTimeBegin).KR_FIELD(ExceptTimeEnd).KR_FIELD(ExceptOther)
        .KR_FIELD(ExceptionLink)
        .endGroup();
    b.group(p + ":Synchonization")
        .KR_FIELD(NetworkUser).KR_FIELD(LastChangeDate).KR_FIELD(LastChangeTime).KR_FIELD(OriginalID)
        .endGroup();
}

// The keys of Schedule in order; `count` of them (the work table has 13) and
// the descriptions given (the copies keep some key names as descriptions).
template <class R>
void ScheduleKeys(TableBuilder<R>& b, const std::string& p, int count, const std::string (&d)[14]) {
    // One key: its name without the prefix, its component members in order, and the builder's key
    // flags.
    struct K {
        const char* name;
        std::vector<std::string> parts;
        unsigned flags;
    };
    // The order matters: a caller's count takes the first entries, so KeyOriginalID has to stay
    // last for the work table to leave it out.
    const K keys[14] = {
        {"KeyID", {"ID"}, kPrimary | kUnique | kAutoNumber},
        {"KeyUser", {"User", "ID"}, kDuplicates},
        {"KeyDate", {"Date", "Time"}, kDuplicates},
        {"KeyUserDate", {"User", "Date", "Time"}, kDuplicates},
        {"KeyCategory", {"Category", "Description"}, kDuplicates},
        {"KeyCategoryDate", {"Category", "Date", "Time"}, kDuplicates},
        {"KeyTaskName", {"Description", "Category"}, kDuplicates},
        {"KeyTaskType", {"TaskType", "Description"}, kDuplicates},
        {"KeyTaskDate", {"TaskType", "Date", "Time"}, kDuplicates},
        {"KeyDateEnabled", {"Disabled", "Date", "Time"}, kDuplicates},
        {"KeyAdvanced", {"AdvanceWarned", "AdvanceWarnDate", "AdvanceWarnTime"}, kDuplicates},
        {"KeyUserAdvanced", {"User", "AdvanceWarnDate", "AdvanceWarnTime"}, kDuplicates},
        {"KeyExpiryDate", {"ExpiryDate", "ExpiryTime"}, kDuplicates},
        {"KeyOriginalID", {"OriginalID"}, kDuplicates},
    };
    // count must be at most 14, the size of both keys and d; a larger count would read past both
    // arrays.
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> parts;
        // Each part takes the prefix: with p "SCW", {"User", "ID"} becomes "SCW:User" and
        // "SCW:ID", which are the names ScheduleFields gave those fields.
        for (const std::string& c : keys[i].parts) parts.push_back(p + ":" + c);
        // The key's name is prefixed, and d[i] is passed as its description, so entry i of the
        // caller's descriptions has to line up with entry i of keys.
        b.key(p + ":" + keys[i].name, d[i], parts, keys[i].flags);
    }
}

// The 24 fields shared by Scripting, SyncScripting and ScriptTemplateDetails;
// the first field is ID or Wiz_ID.
template <class R>
void ScriptFields(TableBuilder<R>& b, const std::string& p) {
    // Exactly one of Wiz_ID and ID is added as the first field. ScriptTemplateDetails keys on
    // KRD:Wiz_ID, while Scripting and SyncScripting key on their ID.
    if constexpr (requires(R r) { r.Wiz_ID; }) b.KR_FIELD(Wiz_ID);
    else b.KR_FIELD(ID);
    b.KR_FIELD(Sequence).KR_FIELD(Action).KR_FIELD(Keystrokes).KR_FIELD(SecondsToWait)
        .KR_FIELD(WaitForWindow).KR_FIELD(FocusOnWindow).KR_FIELD(WindowExistance)
        .KR_FIELD(WindowTitleToCheckFor).KR_FIELD(IfTimeElapsed).KR_FIELD(TimeElapsed)
        .KR_FIELD(NextTaskID).KR_FIELD(NetworkUser).KR_FIELD(LastChangeDate).KR_FIELD(LastChangeTime)
        .KR_FIELD(OriginalID).KR_FIELD(EmailID).KR_FIELD(Command).KR_FIELD(Path).KR_FIELD(DDEType)
        .KR_FIELD(DDEApplicationName).KR_FIELD(DDEApplicationTopic).KR_FIELD(DDELinkItem)
        .KR_FIELD(DDECommand);
}

// The main task table: every shared field, all 14 keys, a 4096-size memo, and the mark on the
// advance-warning flag.
data::TableDef BuildSchedule() {
    using R = Schedule;
    const std::string p = "SCH";
    TableBuilder<R> b("Schedule", p);
    b.storedAs(kScheduleFileName, 255).owner(kOwnerPassword).version(11).errorName("Schedule [Schedule]");
    ScheduleFields(b, p);
    const std::string d[14] = {"By System ID", "User", "Date", "By Date for Specific User", "Category",
                               "Category/Date", "Description", "Task Type", "Task Type/Date",
                               "Only used to determine if task is waitin", "Advanced Warning Date Order",
                               "By Advance Notice Within User", "Expiry Date", "Original ID"};
    // Count 14 keeps every key, KeyOriginalID included.
    ScheduleKeys(b, p, 14, d);
    b.memo("SCH:Message", &R::Message, 4096);
    data::TableDef def = b.build();
    // The advance warning's mark is set by the daily jobs, not by the user:
    // a task form open across it still stores its edit, and keeps the mark
    // unless the form moved the warning (then it is warned again).
    for (data::FieldDef& f : def.fields) {
        // Matched by its full prefixed name, so only Schedule's field is marked; the work table
        // and the sync copy built from the same template carry no mark.
        if (f.name != "SCH:AdvanceWarned") continue;
        f.mark = true;
        // markOf names the two fields whose change, per the comment above, lets the form's edit
        // clear the mark.
        f.markOf = {"SCH:AdvanceWarnDate", "SCH:AdvanceWarnTime"};
    }
    return def;
}

// Same fields as Schedule, with fewer keys and a smaller memo.
data::TableDef BuildScheduleWorkfile() {
    using R = ScheduleWorkfile;
    const std::string p = "SCW";
    TableBuilder<R> b("ScheduleWorkfile", p);
    b.storedAs("", 20).owner(kOwnerPassword).version(3).errorName("Schedule Workfile [ScheduleWorkfile]");
    ScheduleFields(b, p);
    const std::string d[14] = {"By System ID", "SCW:KeyUser", "Date", "By Date for Specific User", "Category",
                               "Category/Date", "Description", "Task Type", "Task Type/Date",
                               "Only used to determine if task is waitin", "SCW:KeyAdvanced",
                               "By Advance Notice Within User", "Expiry Date", ""};
    // Count 13 leaves out KeyOriginalID, so d[13] is never read.
    ScheduleKeys(b, p, 13, d);
    // The memo size is 1000 here against 4096 in Schedule and SyncSchedule.
    b.memo("SCW:Message", &R::Message, 1000);
    return b.build();
}

data::TableDef BuildSyncSchedule() {
    using R = SyncSchedule;
    const std::string p = "SSch";
    TableBuilder<R> b("SyncSchedule", p);
    b.storedAs("SyncSch.syn", 255)
        .owner(kOwnerPassword)
        .version(7)
        .errorName("Synchronization File - Schedule [SyncSchedule]");
    ScheduleFields(b, p);
    const std::string d[14] = {"By System ID", "SSch:KeyUser", "Date", "By Date for Specific User", "Category",
                               "Category/Date", "Description", "Task Type", "Task Type/Date",
                               "Only used to determine if task is waitin", "SSch:KeyAdvanced",
                               "By Advance Notice Within User", "Expiry Date", "SSch:KeyOriginalID"};
    // All 14 keys. The last key keeps its own name as its description, the same as KeyUser and
    // KeyAdvanced.
    ScheduleKeys(b, p, 14, d);
    b.memo("SSch:Message", &R::Message, 4096);
    return b.build();
}

data::TableDef BuildScripting() {
    using R = Scripting;
    const std::string p = "SCR";
    TableBuilder<R> b("Scripting", p);
    b.storedAs("KR97\\!Script").owner(kOwnerPassword).version(8).errorName("Scripting [Scripting]");
    ScriptFields(b, p);
    // Primary key over ID and Sequence together: the pair is unique, so one ID can carry many
    // script steps, each told apart by Sequence.
    b.key("SCR:KeyID", "Sequence", {"SCR:ID", "SCR:Sequence"}, kPrimary | kUnique | kAutoWithinFirst);
    // Lets script steps be found by EmailID; several steps may share one.
    b.key("SCR:KeyEmail", "Email", {"SCR:EmailID"}, kDuplicates);
    return b.build();
}

data::TableDef BuildSyncScripting() {
    using R = SyncScripting;
    const std::string p = "SScr";
    TableBuilder<R> b("SyncScripting", p);
    b.storedAs("SyncScr.syn", 255)
        .owner(kOwnerPassword)
        .version(5)
        .errorName("Script Synchonization File [SyncScripting]");
    // The same 24 fields as Scripting, but only the primary key; there is no EmailID key.
    ScriptFields(b, p);
    b.key("SScr:KeyID", "Sequence", {"SScr:ID", "SScr:Sequence"}, kPrimary | kUnique | kAutoWithinFirst);
    return b.build();
}

data::TableDef BuildScriptTemplates() {
    using R = ScriptTemplates;
    const std::string p = "KRT";
    TableBuilder<R> b("ScriptTemplates", p);
    b.storedAs("KRTpl\\!ScriptTemplates")
        .owner(kOwnerPassword)
        .version(2)
        .errorName("Script Templates [ScriptTemplates]");
    // Only three fields of its own; the template's steps live in ScriptTemplateDetails, keyed on
    // the same Wiz_ID.
    b.KR_FIELD(Wiz_ID).KR_FIELD(Description).KR_FIELD(DOSFilename);
    b.key("KRT:K_Wiz_ID", "Script Wizard ID", {"KRT:Wiz_ID"}, kPrimary | kUnique | kAutoNumber);
    // Unique, so no two templates may share a description, while the import/export filename below
    // may repeat.
    b.key("KRT:K_Description", "Description", {"KRT:Description"}, kUnique);
    b.key("KRT:K_DOSFilename", "Import/Export Filename", {"KRT:DOSFilename"}, kDuplicates);
    return b.build();
}

data::TableDef BuildScriptTemplateDetails() {
    using R = ScriptTemplateDetails;
    const std::string p = "KRD";
    TableBuilder<R> b("ScriptTemplateDetails", p);
    b.storedAs("KRTpl\\!ScriptTemplateDetails")
        .owner(kOwnerPassword)
        .version(3)
        .errorName("Script Template Details [ScriptTemplateDetails]");
    ScriptFields(b, p);
    b.key("KRD:K_Wiz_ID", "Sequence", {"KRD:Wiz_ID", "KRD:Sequence"}, kPrimary | kUnique | kAutoWithinFirst);
    return b.build();
}

data::TableDef BuildMsgLink() {
    using R = MsgLink;
    const std::string p = "ML";
    TableBuilder<R> b("MsgLink", p);
    // Unlike the tables above, no owner is set for this one.
    b.storedAs(kMsgLinkFileName).version(1).errorName("Message Link Database [MsgLink]");
    b.KR_FIELD(ID).KR_FIELD(Title).KR_FIELD(Message).KR_FIELD(AlarmFile);
    b.key("ML:K_ID", "Unique Sys ID", {"ML:ID"}, kPrimary | kUnique | kAutoNumber);
    return b.build();
}

data::TableDef BuildHolidays() {
    using R = Holidays;
    const std::string p = "HOL";
    TableBuilder<R> b("Holidays", p);
    b.storedAs("KR97\\!Hol").owner(kOwnerPassword).version(4).errorName("Holidays [Holidays]");
    b.KR_FIELD(HolidayDate).KR_FIELD(Holiday).KR_FIELD(HolidayType);
    // Unique on the date, so only one holiday may be stored for any date; the key's description is
    // its own name.
    b.key("HOL:KeyHolidayDate", "HOL:KeyHolidayDate", {"HOL:HolidayDate"}, kUnique);
    return b.build();
}

data::TableDef BuildConfiguration() {
    using R = Configuration;
    const std::string p = "CF";
    TableBuilder<R> b("Configuration", p);
    b.storedAs("KR97\\!CF").owner(kOwnerPassword).version(2).errorName("Configuration [Configuration]");
    b.KR_FIELD(DataType).KR_FIELD(DataValue);
    // One record per setting name. OptionsStore's StoredValue finds a setting through this key,
    // and its writes rely on the name staying unique.
    b.key("CF:KeyDataType", "Data Type", {"CF:DataType"}, kPrimary | kUnique);
    return b.build();
}

data::TableDef BuildKR_Log() {
    using R = KR_Log;
    const std::string p = "KRL";
    TableBuilder<R> b("KR_Log", p);
    // An Ascii-driver table with no keys: the event log's lines are read as records of these four
    // fields.
    b.storedAs(kEventLogFileName).driver(Driver::Ascii).errorName("Ascii Log File [KR_Log]");
    // Date, time, label and detail, in the same order as a log line's columns.
    b.KR_FIELD(LogDate).KR_FIELD(LogTime).KR_FIELD(LogLabel).KR_FIELD(LogData);
    return b.build();
}

data::TableDef BuildExport() {
    using R = Export;
    const std::string p = "EXP";
    TableBuilder<R> b("Export", p);
    // A Basic-driver table with no keys and a Type column followed by six generic fields.
    b.storedAs("", 255).driver(Driver::Basic).errorName("Export (ASCII) [Export]");
    b.KR_FIELD(Type).KR_FIELD(Field1).KR_FIELD(Field2).KR_FIELD(Field3).KR_FIELD(Field4).KR_FIELD(Field5)
        .KR_FIELD(Field6);
    return b.build();
}

#undef KR_FIELD

}  // namespace

// Each definition is built once, on first use (thread-safe static init).
const data::TableDef& ScheduleDef() { static const data::TableDef d = BuildSchedule(); return d; }
const data::TableDef& ScheduleWorkfileDef() { static const data::TableDef d = BuildScheduleWorkfile(); return d; }
const data::TableDef& SyncScheduleDef() { static const data::TableDef d = BuildSyncSchedule(); return d; }
const data::TableDef& ScriptingDef() { static const data::TableDef d = BuildScripting(); return d; }
const data::TableDef& SyncScriptingDef() { static const data::TableDef d = BuildSyncScripting(); return d; }
const data::TableDef& ScriptTemplatesDef() { static const data::TableDef d = BuildScriptTemplates(); return d; }
const data::TableDef& ScriptTemplateDetailsDef() {
    static const data::TableDef d = BuildScriptTemplateDetails();
    return d;
}
const data::TableDef& MsgLinkDef() { static const data::TableDef d = BuildMsgLink(); return d; }
const data::TableDef& HolidaysDef() { static const data::TableDef d = BuildHolidays(); return d; }
// OptionsStore reads and writes every setting through this definition and its CF:KeyDataType key.
const data::TableDef& ConfigurationDef() { static const data::TableDef d = BuildConfiguration(); return d; }
const data::TableDef& KR_LogDef() { static const data::TableDef d = BuildKR_Log(); return d; }
const data::TableDef& ExportDef() { static const data::TableDef d = BuildExport(); return d; }

}  // namespace kr
