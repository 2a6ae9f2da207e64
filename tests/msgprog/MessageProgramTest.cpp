// The message program's core over real data files: the command line, the
// record rules of the take-over, the settings read, the alarm repeat, the
// snooze and to-do writes and their failures, the preserved font.
#include <fstream>

#include "MsgProgFixture.h"

namespace kr::test {
using namespace kr::msgprog;

// A bare command line gives id 0 and ok; the key matches in either case and other arguments are
// passed over. Each bad value fails, and its error quotes the argument: letters, nothing, a minus
// sign, trailing characters, and 99999999999, which is beyond the int32_t range.
TEST(MsgProgCommandLine, IdValuesAndBadOnes) {
    EXPECT_EQ(ParseCommandLine({}).id, 0);
    EXPECT_TRUE(ParseCommandLine({}).ok);
    EXPECT_EQ(ParseCommandLine({"ID=5"}).id, 5);
    EXPECT_EQ(ParseCommandLine({"id=12"}).id, 12);
    EXPECT_EQ(ParseCommandLine({"other", "ID=0"}).id, 0);
    for (const char* bad : {"ID=abc", "ID=", "ID=-3", "ID=5x", "ID=99999999999"}) {
        const CommandLine c = ParseCommandLine({bad});
        EXPECT_FALSE(c.ok) << bad;
        EXPECT_NE(c.error.find(bad), std::string::npos) << c.error;
    }
}

TEST_F(MsgProgTest, TakeMessageFollowsTheRecordRulesAndDeletes) {
    MsgLink out;
    EXPECT_NE(TakeMessage(0, out), 0);  // no file at all: nothing to show
    for (int id : {5, 6, 7}) AddLink(id, "Title " + std::to_string(id));
    // ID 0 takes the record with the highest ID and deletes it.
    ASSERT_EQ(TakeMessage(0, out), 0);  // the newest
    EXPECT_EQ(out.ID, 7);
    EXPECT_EQ(out.Title, "Title 7");
    EXPECT_EQ(LinkIDs(), (std::vector<int32_t>{5, 6}));
    // A non-zero ID takes the lowest record at or above it; there is none here, so out comes back
    // with ID 0.
    EXPECT_NE(TakeMessage(8, out), 0);  // none at or above 8: nothing deleted
    EXPECT_EQ(out.ID, 0);
    EXPECT_EQ(LinkIDs(), (std::vector<int32_t>{5, 6}));
    ASSERT_EQ(TakeMessage(6, out), 0);
    EXPECT_EQ(out.ID, 6);
    ASSERT_EQ(TakeMessage(4, out), 0);  // the next one above
    EXPECT_EQ(out.ID, 5);
    // Each taken record is deleted, so after the three takes the table is empty.
    EXPECT_TRUE(LinkIDs().empty());
    EXPECT_NE(TakeMessage(0, out), 0);  // empty table
}

TEST_F(MsgProgTest, SettingsReadFromConfigurationAndMissingOnesAreEmpty) {
    EXPECT_EQ(LookupSetting("Host"), "");  // no table: empty, no message
    SetSetting("RepeatAlarmInterval", "30");
    SetSetting("SnoozeInterval", "15");
    SetSetting("UseModalMessage", "1");
    SetSetting("Host", "mail.example.org");
    SetSetting("Sender", "me@example.org");
    // The settings reach Settings() through this call; MaxAlarmTime and SenderName were never set
    // and come back as 0 and empty, with no box shown.
    LoadMessageSettings();
    const MessageSettings& s = Settings();
    EXPECT_EQ(s.RepeatAlarmInterval, 30);
    EXPECT_EQ(s.SnoozeInterval, 15);
    EXPECT_EQ(s.UseModalMessage, 1);
    EXPECT_EQ(s.MaxAlarmTime, 0);
    EXPECT_EQ(s.Host, "mail.example.org");
    EXPECT_EQ(s.Sender, "me@example.org");
    EXPECT_EQ(s.SenderName, "");
    EXPECT_TRUE(responder_.shown().empty());
}

TEST(MsgProgAlarm, RepeatsUntilTheEndAndAcrossMidnight) {
    const int32_t day = MakeDate(6, 15, 2026);
    AlarmState a;
    // Sound every 30 seconds for at most one minute from 10:00; a play is due only when the time
    // is strictly later than 30 seconds after the start or the last play.
    a.Start("ring.wav", 30, 1, day, MakeTime(10, 0));
    EXPECT_FALSE(a.Tick(day, MakeTime(10, 0, 30)));  // equal is not later
    EXPECT_TRUE(a.Tick(day, MakeTime(10, 0, 31)));
    // 10:01:00 is not yet 30 seconds past the play at 10:00:31.
    EXPECT_FALSE(a.Tick(day, MakeTime(10, 1, 0)));
    EXPECT_FALSE(a.Tick(day, MakeTime(10, 1, 2)));  // past the end: stops for good
    EXPECT_FALSE(a.active());
    // Once stopped, later ticks stay false.
    EXPECT_FALSE(a.Tick(day, MakeTime(10, 5)));

    // A 60-second repeat with a 30-minute limit from 23:50, so the alarm runs past midnight until
    // 00:20 on the next date.
    a.Start("ring.wav", 60, 30, day, MakeTime(23, 50));
    int plays = 0;
    int32_t d = day, t = MakeTime(23, 50);
    for (int i = 0; i < 3600; ++i) {  // one tick a second for an hour
        // Adding 100 is one second here, as the loop's one tick a second shows; Normalize carries
        // the time past midnight into the next date.
        t += 100;
        Normalize(d, t);
        if (a.Tick(d, t)) ++plays;
    }
    EXPECT_FALSE(a.active());
    // 30 minutes at one play every 61 one-second ticks, since a play needs strictly more than 60
    // seconds, gives about 29 plays, so 28 to 30 are allowed.
    EXPECT_GE(plays, 28);
    EXPECT_LE(plays, 30);

    a.Start("", 30, 0, day, MakeTime(10, 0));  // no sound file: nothing plays
    EXPECT_FALSE(a.Tick(day, MakeTime(11, 0)));
    a.Start("ring.wav", 0, 0, day, MakeTime(10, 0));
    // A repeat interval of 0 plays nothing either.
    EXPECT_FALSE(a.Tick(day, MakeTime(11, 0)));
}

TEST_F(MsgProgTest, SnoozeFilesAOneOffTask) {
    const int32_t day = MakeDate(6, 15, 2026);
    // A 50-character title checks how the task's description is cut.
    const MsgLink m = Link(std::string(50, 'T'), "Call back", "ring.wav");
    ASSERT_EQ(SnoozeMessage(m, 0), 0);     // 0 minutes: ten
    ASSERT_EQ(SnoozeMessage(m, 1440), 0);  // a day: tomorrow, same time
    ASSERT_EQ(SnoozeMessage(Link("B", "x"), 30), 0);
    const std::vector<Schedule> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 3u);
    // The task IDs count up from 1 in filing order.
    EXPECT_EQ(tasks[0].ID, 1);
    EXPECT_EQ(tasks[1].ID, 2);
    EXPECT_EQ(tasks[0].Time, MakeTime(10, 10));
    // The fixture clock stands at 10:00 on day, so the zero-minute snooze lands at 10:10 the same
    // date.
    EXPECT_EQ(tasks[0].Date, day);
    EXPECT_EQ(tasks[1].Date, day + 1);
    EXPECT_EQ(tasks[1].Time, MakeTime(10, 0));
    EXPECT_EQ(tasks[2].Time, MakeTime(10, 30));
    const Schedule& a = tasks[0];
    EXPECT_EQ(a.TaskType, "Display Message");
    EXPECT_EQ(a.Category, "Snooze");
    EXPECT_EQ(a.ScheduleType, "Once");
    // The description keeps only the first 40 of the title's 50 characters.
    EXPECT_EQ(a.Description, std::string(40, 'T'));
    EXPECT_EQ(a.Message, "Call back");
    EXPECT_EQ(a.SkipIfMissed, 1);
    EXPECT_EQ(a.Alarm, 1);
    EXPECT_EQ(a.AlarmFile, "ring.wav");
    EXPECT_EQ(a.Disabled, 0);
    // The third link was made without a sound file, so its task has Alarm 0.
    EXPECT_EQ(tasks[2].Alarm, 0);
}

TEST_F(MsgProgTest, ToDoAndFailedWritesAreReported) {
    ASSERT_EQ(AddMessageToToDo(Link("Buy milk", "two litres")), 0);
    const std::vector<Todo> todos = Todos();
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_EQ(todos[0].ToDo, "Buy milk");
    EXPECT_EQ(todos[0].Notes, "two litres");
    EXPECT_EQ(todos[0].Category, "General");
    EXPECT_EQ(todos[0].Priority, 5);
    EXPECT_EQ(todos[0].Done, 0);

    // One successful snooze first makes the Schedule table exist, so the failure below comes from
    // the broken writes.
    ASSERT_EQ(SnoozeMessage(Link("a", "b"), 5), 0);
    data::CloseIdleFiles();
    BreakDataFileWrites();
    std::string error;
    // Each failure returns non-zero and fills the optional error text.
    EXPECT_NE(SnoozeMessage(Link("a", "b"), 5, &error), 0);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_NE(AddMessageToToDo(Link("a", "b"), &error), 0);
    EXPECT_FALSE(error.empty());
}

// A table the caller holds open stays open exactly as long as the caller
// keeps it: one Close of the caller's own after the call closes it.
TEST_F(MsgProgTest, TakingAMessageAndFilingAToDoLeaveATableTheCallerHoldsToItsOneClose) {
    for (int id : {5, 6}) AddLink(id, "Title " + std::to_string(id));
    data::Table& links = data::TableOf(MsgLinkDef());
    // The caller holds the MsgLink table open itself; after TakeMessage its one Close must leave
    // it closed, so TakeMessage must not hold an open of its own.
    ASSERT_EQ(links.Open(data::kModeShared), 0);
    MsgLink out;
    ASSERT_EQ(TakeMessage(0, out), 0);
    EXPECT_EQ(out.ID, 6);
    links.Close();
    EXPECT_FALSE(links.IsOpen()) << "taking a message kept the message table open";

    ASSERT_EQ(AddMessageToToDo(Link("Buy milk", "two litres")), 0);  // makes the table
    data::Table& todo = data::TableOf(TodoDef());
    // The to-do table exists after the first filing, so the caller can open it before the second.
    ASSERT_EQ(todo.Open(data::kModeShared), 0);
    ASSERT_EQ(AddMessageToToDo(Link("Buy bread", "one loaf")), 0);
    todo.Close();
    EXPECT_FALSE(todo.IsOpen()) << "filing a to-do item kept the to-do table open";
    EXPECT_EQ(Todos().size(), 2u);
}

TEST_F(MsgProgTest, PreservedFontRoundTripsThroughTheIni) {
    IniFile ini(kIniFileName);
    LoadPreservedFont(ini);  // no file: all empty
    EXPECT_EQ(CurrentFont().Font, "");
    EXPECT_EQ(CurrentFont().Point, 0);
    CurrentFont().Font = "DejaVu Sans";
    CurrentFont().Point = 14;
    CurrentFont().Style = 700;
    CurrentFont().Color = 255;
    SavePreservedFont(ini);
    // A default-constructed font replaces the current one, so the load below must bring every
    // value back from the file.
    CurrentFont() = PreservedFont();
    LoadPreservedFont(ini);
    EXPECT_EQ(CurrentFont().Font, "DejaVu Sans");
    EXPECT_EQ(CurrentFont().Point, 14);
    EXPECT_EQ(CurrentFont().Style, 700);
    EXPECT_EQ(CurrentFont().Color, 255);
    std::ifstream in(dir_ / kIniFileName);
    std::string first;
    std::getline(in, first);
    // The [Preserved] section header is the file's first line.
    EXPECT_EQ(first.substr(0, 11), "[Preserved]");
}

TEST(MsgProgTitle, AdvancedWarningKeepsItsOwnTitle) {
    // An Advanced Warning title only loses its trailing spaces, an ordinary title gets the
    // "Message:" prefix and two spaces, and an empty title gives plain "Message".
    EXPECT_EQ(WindowTitle("Advanced Warning: tax  "), "Advanced Warning: tax");
    EXPECT_EQ(WindowTitle("Dentist"), "Message:  Dentist");
    EXPECT_EQ(WindowTitle(""), "Message");
}

}  // namespace kr::test
