// The organiser's windows that send mail, against the tests' real SMTP
// server on 127.0.0.1 over a real data file: "Send E-&mail" of the message
// list through the script runner, with the activity text it sets.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QPushButton>
#include <QTableView>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "../net/SmtpTestServer.h"
#include "../ui/TableWindowsFixture.h"
#include "dictionary/Dictionary.h"
#include "dictionary/Settings.h"
#include "dictionary/windows/Setup.h"
#include "organiser/MailSettings.h"
#include "organiser/MailWorker.h"
#include "organiser/MessagesFileAccess.h"
#include "organiser/RegistryStandIn.h"
#include "organiser/SendEmailMessage.h"
#include "organiser/windows/BugReport.h"
#include "platform/data/ErrorHandler.h"
#include "dictionary/GlobalErrors.h"
#include "organiser/windows/GenerateEmail.h"
#include "platform/runtime/IniFile.h"
#include "scheduler/windows/TaskMessageWindow.h"
#include "organiser/windows/MessageWindows.h"
#include "dictionary/EventLog.h"
#include "scheduler/ScriptValues.h"
#include "platform/data/Table.h"
#include "platform/runtime/DateTime.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/ProcedureThread.h"
#include "scheduler/ActivityText.h"
#include "scheduler/ScriptInterpreter.h"
#include "scheduler/ScriptQueue.h"
#include "reports/ReportCriteria.h"
#include "reports/Workfile.h"
#include "reports/windows/ExchangeWindows.h"
#include "scheduler/TaskMessage.h"
#include "tasks/windows/TaskWindows.h"

namespace kr::organiser {
namespace {

using test::Pump;
using test::WaitFor;

class MailWindowsTest : public test::TableWindowsTest {
protected:
    // The clock is fixed at one known date and 9:30, so a date the send stamps (LastDateSent) can
    // be compared with MakeDate on that same day, and Tick can move the time forward from a known
    // start.
    MailWindowsTest() : TableWindowsTest(MakeDate(3, 4, 2025), MakeTime(9, 30)) {}
    void SetUp() override {
        TableWindowsTest::SetUp();
        // The five tables start empty in a fresh data file, and each test adds the records it
        // needs.
        CreateAndOpen({&data::TableOf(MessagesDef()), &data::TableOf(ContactDef()),
                       &data::TableOf(ContactCategoriesDef()), &data::TableOf(ConfigurationDef()),
                       &data::TableOf(ScriptingDef())});
        // Each test's SmtpTestServer writes what it receives under this directory.
        // create_directory leaves a directory that already exists as it is.
        std::filesystem::create_directory("mail");
        // UsePort writes the mail account's port and timeout into this file, so the path must be
        // set before any test calls UsePort.
        SetRegistryFilePath(std::filesystem::absolute("registry.ini").string());
        // Options are reset first so that a host or sender changed by an earlier test does not
        // carry over. Only then are the loopback host, sender address and sender name set for
        // every test.
        ResetOptions();
        Options().Email_Host = "127.0.0.1";
        Options().Email_Sender = "alice@example.com";
        Options().Email_SenderName = "Alice Sender";
        MailScriptServices s;
        // The callback passes the script runner's activity text on to the global one, so tests
        // read it with ActivityText(). The mass mailing test installs its own recorder over this
        // one.
        s.setActivityText = [](const std::string& text) { SetActivityText(text); };
        InstallMailScriptServices(s);
        // access_ is a member of the fixture, so it outlives the test body. TearDown uninstalls it
        // before the fixture is destroyed.
        InstallMessagesAccess(&access_);
        // The text starts empty, so a "Sending Email..." seen later can only come from the send
        // under test.
        SetActivityText("");
    }
    void TearDown() override {
        // Running sends and script steps are stopped first, while the services and message access
        // they may use are still installed. After that, each install from SetUp is undone.
        CancelMailSends();
        ScriptQueue().Free();
        ProgramScriptInterpreter().Cancel();
        InstallMessagesAccess(nullptr);
        // An empty MailScriptServices replaces the callback that SetUp installed.
        InstallMailScriptServices({});
        SetRegistryFilePath("");
        SetActivityText("");
        // The base teardown runs last, after everything this fixture added on top of it.
        TableWindowsTest::TearDown();
    }
    // The default account on this port, with `more` lines of its own.
    void UsePort(int port, const std::string& more = "") {
        // The file is replaced on each call. Binary mode writes each "\n" unchanged. The first
        // section names account 00000001 as the default, the second gives that account its SMTP
        // port and a 5 second timeout, and `more` ends up in that same account section: for
        // example, "NNTP User Name=x\n" becomes a setting of account 00000001.
        std::ofstream out("registry.ini", std::ios::binary);
        out << "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager]\n"
            << "Default Mail Account=00000001\n"
            << "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001]\n"
            << "SMTP Port=" << port << "\nSMTP Timeout=5\n" << more;
    }
    // Fills one Email record and adds it under the next EmailID that the key gives; the id
    // returned is the one AddAutoNumbered assigned. EXPECT_EQ is used because gtest's ASSERT
    // macros can only be used in functions that return void.
    static int32_t AddMessage(const std::string& to, const std::string& subject) {
        data::Table& t = data::TableOf(MessagesDef());
        // Clearing first keeps fields of the previously read or added record out of the new one.
        t.Clear();
        MessagesRecord& m = t.Rec<MessagesRecord>();
        m.MailType = "Email";
        m.EmailTo = to;
        m.Subject = subject;
        m.Message = "Hello.";
        EXPECT_EQ(t.AddAutoNumbered(MessagesDef().key("M_:KeyEmailID")), 0);
        // The record buffer still holds the added record, so its EmailID is the new number.
        return t.Rec<MessagesRecord>().EmailID;
    }
    QWidget* OpenMessages() {
        // BrowseMessages runs under Start with its own name; the window is then found by its
        // title. list_ keeps its table for SendFirstRow.
        Start("BrowseMessages", [] { BrowseMessages(); });
        QWidget* w = WindowTitled("E-mail Messages");
        list_ = Child<QTableView>(w, "list");
        return w;
    }
    // "Send E-&mail" on the first row, then the timer's script steps.
    void SendFirstRow(QWidget* w) {
        // Focus and selection are set, and the event loop is pumped, before the click, so the
        // window has row 0 as its current message when "send" acts.
        list_->setFocus();
        list_->selectRow(0);
        Pump(20);
        Click(w, "send");
    }
    // One timer tick a second later: the script runner's step.
    void Tick() {
        // The comment above calls this one second, so the time counts hundredths: 9:30:00 plus 100
        // gives 9:30:01.
        now_ += 100;
        // Only the time moves; the date stays the fixture's. Step then does what the runner's
        // timer would do on that tick.
        clock_.Set(MakeDate(3, 4, 2025), now_);
        ProgramScriptInterpreter().Step();
        Pump(20);
    }

    static std::string ReadEventLog() {
        // The log is read in binary so its line ends stay as written. If the file cannot be
        // opened, the stream fails and the result is an empty string.
        std::ifstream in(EventLogPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Shows KR98's message window for a task message, clicks its Email
    // button (which must be there and enabled) and returns the mail window
    // it opens; nullptr, with a failure, at the first step that goes wrong.
    QWidget* EmailFromMessageWindow(const char* title, const char* text) {
        TaskMessageCopy message;
        message.Title = title;
        message.Message = text;
        // A false result means no message window was shown, so there is nothing to click.
        if (!ShowMessageNormal(message)) {
            ADD_FAILURE() << "no message window";
            return nullptr;
        }
        QWidget* shown = WindowTitled(title);
        // The button is found by its text, mnemonic ampersand included. A missing window or button
        // leaves email null, and that falls into the failure below.
        QAbstractButton* email = shown ? test::ButtonText(shown, "&Email") : nullptr;
        if (!email || !email->isEnabled()) {
            ADD_FAILURE() << "no enabled Email button on \"" << title << "\"";
            return nullptr;
        }
        email->click();
        // Clicking the Email button is expected to open the mail form titled "Email Message".
        QWidget* mail = WindowTitled("Email Message");
        if (!mail) ADD_FAILURE() << "no Email Message window";
        return mail;
    }

    MessagesFileAccess access_;
    QTableView* list_ = nullptr;
    // now_ starts at the fixture's clock time; only Tick advances it.
    int32_t now_ = MakeTime(9, 30);
};

// Alt+M is tried twice. With the table focused, the table takes the key and shows its column
// popup, so nothing is queued. With another control focused, the key goes to the send button's
// mnemonic and queues the send.
TEST_F(MailWindowsTest, AltMInTheListIsTheListsKeyElsewhereItSendsTheMessage) {
    AddMessage("bob@example.org", "Minutes");
    QWidget* w = OpenMessages();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == w; }));
    list_->setFocus();
    list_->selectRow(0);
    Pump(20);
    int popups = 0;
    // The responder counts the popups and answers each with 0, so a menu never waits for a user.
    InstallPopupResponder([&](const std::vector<PopupItem>&) {
        ++popups;
        return 0;
    });
    QTest::keyClick(list_, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(popups, 1) << "the column popup";
    // An empty queue shows the key did not reach the send button.
    EXPECT_EQ(ScriptQueue().Count(), 0u) << "not \"Send E-&mail\"";
    // With the focus on another control the letter is the button's.
    QWidget* view = w->findChild<QWidget*>("view");
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([] { return ScriptQueue().Count() == 1u; }));  // the button's animated click
    EXPECT_EQ(popups, 1);
    // Queuing the send sets the activity text at once, before any tick.
    EXPECT_EQ(ActivityText(), "Sending Email...");
    // The responder is removed, so it cannot answer popups after this test.
    InstallPopupResponder({});
}

// The full path of a send. The click queues one script step and sets the activity text; the first
// tick starts the send on a worker; the server stores the mail and the text clears; a second tick
// ends the step and empties the queue.
TEST_F(MailWindowsTest, SendEmailFromTheListGoesThroughTheScriptRunner) {
    krtest::SmtpTestServer server(std::filesystem::absolute("mail").string());
    // started() is false when the server could not begin listening; errors() gives the reason in
    // the failure message.
    ASSERT_TRUE(server.started()) << server.errors();
    // The server's port goes into the account file, so the send connects to this server.
    UsePort(server.port());
    AddMessage("bob@example.org", "Minutes");
    QWidget* w = OpenMessages();
    ASSERT_NE(w, nullptr);
    SendFirstRow(w);
    EXPECT_EQ(ActivityText(), "Sending Email...");
    ASSERT_EQ(ScriptQueue().Count(), 1u);
    Tick();
    // The send runs on a worker: the list answers meanwhile.
    EXPECT_TRUE(w->isVisible());
    // The worker has up to 10 seconds to finish the SMTP exchange.
    ASSERT_TRUE(WaitFor([&] { return server.Received().size() == 1; }, 10000)) << server.errors();
    EXPECT_EQ(server.Received()[0].rcpt, std::vector<std::string>{"bob@example.org"});
    // Headers are looked up under lowercase names once ParsePart has split them off.
    EXPECT_EQ(krtest::ParsePart(server.Received()[0].raw).headers["subject"], "Minutes");
    EXPECT_TRUE(WaitFor([] { return ActivityText().empty(); }));
    // The next tick ends the step.
    Tick();
    EXPECT_TRUE(ScriptQueue().Empty());
}

// Two cases end the same way. In the first, the server refuses the recipient, nothing is stored
// and the text still clears. In the second, an empty host ends the step before any send, and an
// "Error!" box appears.
TEST_F(MailWindowsTest, TheActivityTextGoesWhenTheSendFailsOrNeverStarts) {
    krtest::SmtpTestServer::Options refuse;
    // The server refuses these recipient addresses, so the message to this one fails.
    refuse.refuse = {"nobody@example.org"};
    krtest::SmtpTestServer server(std::filesystem::absolute("mail").string(), refuse);
    ASSERT_TRUE(server.started()) << server.errors();
    UsePort(server.port());
    AddMessage("nobody@example.org", "Refused");
    QWidget* w = OpenMessages();
    ASSERT_NE(w, nullptr);
    SendFirstRow(w);
    Tick();
    ASSERT_TRUE(WaitFor([] { return ActivityText().empty(); }, 10000));
    Tick();
    // Because the recipient was refused, no mail was stored.
    EXPECT_TRUE(server.Received().empty());

    // Mail not set up: the step ends before any send.
    Options().Email_Host = "";
    SendFirstRow(w);
    EXPECT_EQ(ActivityText(), "Sending Email...");
    Tick();
    EXPECT_TRUE(WaitFor([] { return ActivityText().empty(); }));
    // responder_ records each box that was shown, and Shown() lists them if the check fails.
    EXPECT_TRUE(responder_.sawTitle("Error!")) << Shown();
}

TEST_F(MailWindowsTest, MassMailingFromTheListShowsItsProgressAndMailsEachContact) {
    krtest::SmtpTestServer server(std::filesystem::absolute("mail").string());
    ASSERT_TRUE(server.started()) << server.errors();
    UsePort(server.port());
    data::Table& contacts = data::TableOf(ContactDef());
    // Three contacts are added to the Friends category, and the middle one has no address. The
    // progress text reads "Mailing 1/2" and "Mailing 2/2", and only two mails arrive, so the empty
    // address is neither mailed nor counted.
    for (const char* address : {"ann@example.org", "", "cy@example.org"}) {
        contacts.Clear();
        Contact& c = contacts.Rec<Contact>();
        c.FirstName = "Friend";
        // The last name is set to the address so that the contacts differ; the contact with no
        // address also has an empty last name.
        c.LastName = address;
        c.Email = address;
        c.ContactCategory = "Friends";
        ASSERT_EQ(contacts.AddAutoNumbered(ContactDef().key("C_:KeyClientID")), 0);
    }
    // "N/A" is the To that the form stores for a mass mailing.
    int32_t id = AddMessage("N/A", "Party");
    data::Table& messages = data::TableOf(MessagesDef());
    // The record AddMessage added is still in the buffer, so after its type and group change, Put
    // rewrites that record.
    messages.Rec<MessagesRecord>().MailType = "Mass Mailing";
    messages.Rec<MessagesRecord>().EmailToGroup = "Friends";
    ASSERT_EQ(messages.Put(), 0);
    std::vector<std::string> shown;
    MailScriptServices s;
    // This recorder replaces the callback from SetUp. It still passes each text on, so
    // ActivityText keeps working.
    s.setActivityText = [&](const std::string& text) {
        shown.push_back(text);
        SetActivityText(text);
    };
    InstallMailScriptServices(s);

    QWidget* w = OpenMessages();
    ASSERT_NE(w, nullptr);
    SendFirstRow(w);
    Tick();
    EXPECT_TRUE(w->isVisible());
    // An empty last text marks the end of the run. Two sends get up to 20 seconds.
    ASSERT_TRUE(WaitFor([&] { return !shown.empty() && shown.back().empty(); }, 20000)) << server.errors();
    // The list queues the step as for any message; the run then counts.
    EXPECT_EQ(shown, (std::vector<std::string>{"Sending Email...", "Mailing 1/2", "Mailing 2/2", ""}));
    ASSERT_EQ(server.Received().size(), 2u);
    EXPECT_EQ(server.Received()[0].rcpt, std::vector<std::string>{"ann@example.org"});
    EXPECT_EQ(server.Received()[1].rcpt, std::vector<std::string>{"cy@example.org"});
    Tick();
    EXPECT_TRUE(ScriptQueue().Empty());
    // The message is read again by its EmailID to see the date that the run stamped as
    // LastDateSent.
    messages.Rec<MessagesRecord>().EmailID = id;
    ASSERT_EQ(messages.Get(MessagesDef().key("M_:KeyEmailID")), 0);
    EXPECT_EQ(messages.Rec<MessagesRecord>().LastDateSent, MakeDate(3, 4, 2025));
}

// The body of a received mail: its first part when it has several.
std::string BodyOf(const krtest::MimePart& whole) {
    // SplitMultipart gives no parts for a single-part mail, so the whole body is used in that
    // case.
    const auto parts = krtest::SplitMultipart(whole);
    return parts.empty() ? whole.body : parts[0].body;
}

// Turns the event log on and writes one entry so a log file exists to attach. It also sets two
// script values and the support address in kr98.INI that the bug report sends to.
class BugReportTest : public MailWindowsTest {
protected:
    void SetUp() override {
        MailWindowsTest::SetUp();
        Options().GlobalUseLog = 1;
        LogEvent("Test", "the log exists");
        ScriptValues().Clear();
        ScriptValues().Put("Colour", "blue");
        ScriptValues().Put("Size", "12");
        PutIniValue("kr98.INI", "Settings", "SupportAddress", "help@support.example.net");
    }
    void TearDown() override {
        // The log is turned off again so that later tests do not write to it.
        Options().GlobalUseLog = 0;
        ScriptValues().Clear();
        MailWindowsTest::TearDown();
    }
    QWidget* Open() {
        Start("BugReport", [] { BugReport(); });
        return WindowTitled("Bug Reporting");
    }
};

TEST_F(BugReportTest, SenderIsTheOneTheOptionsWindowEditsAndStores) {
    // Saved in Options, the sender is the bug report's at once.
    SetupWindow* setup = kr::Setup();
    ASSERT_NE(setup, nullptr);
    // The sender is typed in the Options window, and OK stores it.
    Child<QLineEdit>(setup->Window(), "sender")->setText("jane@example.com");
    Click(setup->Window(), "ok");
    Pump(20);
    QWidget* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Child<QLineEdit>(w, "sender")->text(), "jane@example.com");
    // Its correction is the program's sender: Options shows it and OK stores it.
    QTest::keyClick(TypeInto(w, "sender", "jane@work.example.com"), Qt::Key_Tab);
    // QPointer becomes null when the window is deleted, so the WaitFor sees the close finish.
    QPointer<QWidget> report = w;
    w->close();
    ASSERT_TRUE(WaitFor([&] { return !report; }));
    // The stored setting still holds the first address: the report changed only the option in
    // memory.
    EXPECT_EQ(ClipRight(GetSetting("Sender")), "jane@example.com") << "the report stores nothing";
    setup = kr::Setup();
    ASSERT_NE(setup, nullptr);
    // The Options window, opened again, shows the in-memory correction.
    EXPECT_EQ(Child<QLineEdit>(setup->Window(), "sender")->text(), "jane@work.example.com");
    Click(setup->Window(), "ok");
    Pump(20);
    EXPECT_EQ(ClipRight(GetSetting("Sender")), "jane@work.example.com");
}

TEST_F(BugReportTest, TheReportCarriesTheStateAndBothAttachments) {
    krtest::SmtpTestServer server(std::filesystem::absolute("mail").string());
    ASSERT_TRUE(server.started()) << server.errors();
    // The news account the news post signs in with.
    UsePort(server.port(), "NNTP User Name=newsbob\nNNTP Password=hunter2\n");
    QWidget* w = Open();
    ASSERT_NE(w, nullptr);
    auto* info = Child<QListWidget>(w, "info");
    // More than 98 lines of program state are listed.
    ASSERT_GT(info->count(), 98);
    // The return address is corrected for this run only.
    QLineEdit* sender = TypeInto(w, "sender", "alice@work.example.com");
    QTest::keyClick(sender, Qt::Key_Tab);
    // The trailing spaces are trimmed: the body must begin with "It crashed." followed directly by
    // CR LF.
    Child<QPlainTextEdit>(w, "comments")->setPlainText("It crashed.   ");
    Child<QCheckBox>(w, "database")->setChecked(true);
    Child<QCheckBox>(w, "log")->setChecked(true);
    QPointer<QWidget> window = w;
    Click(w, "send");
    // The window closes itself only after a successful send.
    ASSERT_TRUE(WaitFor([&] { return !window; }, 20000)) << Shown() << server.errors();
    ASSERT_EQ(server.Received().size(), 1u);
    const krtest::ReceivedMail mail = server.Received()[0];
    EXPECT_EQ(mail.rcpt, std::vector<std::string>{"help@support.example.net"});
    const krtest::MimePart whole = krtest::ParsePart(mail.raw);
    EXPECT_EQ(whole.headers.at("subject"), "Kairoll:  Support for Alice Sender");
    // From pairs the sender name from the options with the address corrected in the window.
    EXPECT_EQ(whole.headers.at("from"), "\"Alice Sender\" <alice@work.example.com>");
    const std::string body = BodyOf(whole);
    // rfind with position 0 returning 0 is a starts-with check.
    EXPECT_EQ(body.rfind("It crashed.\r\n--------------Internal Information------------\r\n", 0), 0u) << body;
    EXPECT_NE(body.find("\r\nProductName=Kairoll 2000\r\n"), std::string::npos);
    EXPECT_NE(body.find("\r\nVersionNumber=2.02\r\n"), std::string::npos);
    // The script values follow the WizardThreadNo line, with their names in upper case.
    EXPECT_NE(body.find("\r\nWizardThreadNo=\r\nCOLOUR=blue\r\nSIZE=12\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("\r\nNews:Password=*******\r\n"), std::string::npos);
    EXPECT_NE(body.find("\r\nNews:User=newsbob\r\n"), std::string::npos);
    EXPECT_EQ(body.find("hunter2"), std::string::npos);
    // The correction stays in the options after the send.
    EXPECT_EQ(Options().Email_Sender.get(), "alice@work.example.com");
    const auto parts = krtest::SplitMultipart(whole);
    // Three parts: the body, the data file and the event log, in that order.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].headers.at("content-disposition"), "attachment; filename=\"KR97.TPS\"");
    EXPECT_EQ(parts[2].headers.at("content-disposition"), "attachment; filename=\"KR98Evnt.LOG\"");
    // The send is recorded in the event log.
    EXPECT_NE(ReadEventLog().find("Sent to Vexel Works"), std::string::npos);
}

// The lines of globals the program keeps carry their values: numbers in
// decimal, the last error message shown with its number.
TEST_F(BugReportTest, TheStateLinesCarryTheValuesTheProgramKeeps) {
    // Raising a file error makes it the last error shown, so SaveError and SaveErrorCode have a
    // value to show.
    GlobalErrors().ThrowFile(data::kMsgOpenFailed, "KR97.TPS");
    ASSERT_FALSE(GlobalErrors().LastShownText().empty());
    QWidget* w = Open();
    ASSERT_NE(w, nullptr);
    auto* info = Child<QListWidget>(w, "info");
    // The list is waited for, since it may still be filling after the window appears.
    ASSERT_TRUE(WaitFor([&] { return info->count() > 98; }));
    std::map<std::string, std::string> lines;
    // Each "name=value" line goes into the map. Lines without '=' are skipped, and for a repeated
    // name emplace keeps the first value.
    for (int i = 0; i < info->count(); ++i) {
        const std::string l = info->item(i)->text().toStdString();
        const auto eq = l.find('=');
        if (eq != std::string::npos) lines.emplace(l.substr(0, eq), l.substr(eq + 1));
    }
    for (const char* number : {"CheckedHistory", "FrameHandle", "GlobalScriptWizardMode", "SaveErrorCode"})
        EXPECT_FALSE(lines[number].empty()) << number;
    EXPECT_EQ(lines["GlobalScriptWizardMode"], "0");
    EXPECT_EQ(lines["SaveErrorCode"], std::to_string(data::kMsgOpenFailed));
    // A line holds at most 80 characters. "SaveError=" takes 10 of them, so 70 characters of the
    // error text are kept.
    EXPECT_EQ(lines["SaveError"], GlobalErrors().LastShownText().substr(0, 80 - std::string("SaveError=").size()));
}

// The report criteria and variables, the last message's text and alarm, the
// report work file, the event log, the open schedule list and the count of
// procedure threads reach their lines as the program holds them.
TEST_F(BugReportTest, TheReportMessageAndThreadLinesCarryTheProgramsValues) {
    // The globals this test changes are saved first and put back at the end.
    const reports::ReportVariables savedReport = reports::Report();
    const reports::CriteriaEntries savedCriteria = reports::Criteria();
    const MessageGlobalValues savedMessage = MessageGlobals();
    const std::string savedWorkfile = reports::WorkfileName();
    reports::Report().GLO_Category = "Work";
    // Dates appear as their day numbers in decimal, so 80000 becomes "80000".
    reports::Report().GLO_DateFrom = 80000;
    reports::Report().GLO_DateTo = 80030;
    reports::Report().ReportFilter = "SCH:Category = GLO:Category";
    reports::Report().ReportOrder = "SCH:KeyDate";
    // RIFO set to 1 is shown on the ReportPredict line.
    reports::Report().RIFO = 1;
    reports::Criteria().from = 80001;
    reports::Criteria().to = 80031;
    reports::Criteria().categoryEntry = "Home";
    reports::Criteria().order = "Category/Date";
    MessageGlobals().MessageText = "Call the dentist";
    MessageGlobals().MessageAlarmFile = "chime.wav";
    MessageGlobals().MessageTitle = "Dentist";
    const std::string savedImex = reports::ImexFileName();
    reports::SetImexFileName("/home/alice/tasks.csv");
    const std::string savedMode = Options().CM_Mode.get();
    Options().CM_Mode = "Stack";
    reports::SetWorkfileName("7654321");

    // The schedule list is opened so that BrowseThreadNo has a thread to name.
    Start("BrowseSchedule", [] { tasks::BrowseSchedule(); });
    QWidget* list = WindowTitled("Scheduled Tasks");
    ASSERT_NE(list, nullptr);
    // The thread that owns the list must have a positive number, since its line is compared with
    // that number.
    const int listThread = ThreadOfObject(list);
    ASSERT_GT(listThread, 0);
    QWidget* w = Open();
    ASSERT_NE(w, nullptr);
    auto* info = Child<QListWidget>(w, "info");
    ASSERT_TRUE(WaitFor([&] { return info->count() > 98; }));
    std::map<std::string, std::string> lines;
    for (int i = 0; i < info->count(); ++i) {
        const std::string l = info->item(i)->text().toStdString();
        const auto eq = l.find('=');
        if (eq != std::string::npos) lines.emplace(l.substr(0, eq), l.substr(eq + 1));
    }
    EXPECT_EQ(lines["GlobalCategory"], "Work");
    EXPECT_EQ(lines["GlobalDateFrom"], "80000");
    EXPECT_EQ(lines["GlobalDateTo"], "80030");
    EXPECT_EQ(lines["GlobalFilter"], "SCH:Category = GLO:Category");
    EXPECT_EQ(lines["GlobalOrder"], "SCH:KeyDate");
    EXPECT_EQ(lines["ReportPredict"], "1");
    EXPECT_EQ(lines["TempDateFrom"], "80001");
    EXPECT_EQ(lines["TempDateTo"], "80031");
    EXPECT_EQ(lines["TempCategorySelected"], "Home");
    EXPECT_EQ(lines["TempOrderSelect"], "Category/Date");
    EXPECT_EQ(lines["GlobalMessage"], "Call the dentist");
    EXPECT_EQ(lines["GlobalAlarmFile"], "chime.wav");
    EXPECT_EQ(lines["GlobalDescription"], "Dentist");
    EXPECT_EQ(lines["GlobalExportName"], "/home/alice/tasks.csv");
    EXPECT_EQ(lines["GlobalCopyMode"], "Stack");
    EXPECT_EQ(lines["ScheduleWorkfileName"], "7654321");
    // "ASCIIFileName=" takes 14 characters, so the event log path is cut to 66.
    EXPECT_EQ(lines["ASCIIFileName"], EventLogPath().substr(0, 80 - std::string("ASCIIFileName=").size()));
    EXPECT_EQ(lines["BrowseThreadNo"], std::to_string(listThread));
    EXPECT_EQ(lines["ThreadCount"], std::to_string(LiveThreads().size()));
    // At least two threads: the schedule list's and the bug report's.
    EXPECT_GE(LiveThreads().size(), 2u);

    // The saved globals are put back so that later tests see the program's own values.
    reports::Report() = savedReport;
    reports::Criteria() = savedCriteria;
    MessageGlobals() = savedMessage;
    reports::SetWorkfileName(savedWorkfile);
    reports::SetImexFileName(savedImex);
    Options().CM_Mode = savedMode;
}

// A refused support address brings up a "Mail Error" box. The window stays open with its comments,
// the event log records the failure, and the activity text ends empty.
TEST_F(BugReportTest, AFailedSendKeepsTheWindowAndTheComments) {
    krtest::SmtpTestServer::Options refuse;
    refuse.refuse = {"help@support.example.net"};
    krtest::SmtpTestServer server(std::filesystem::absolute("mail").string(), refuse);
    ASSERT_TRUE(server.started()) << server.errors();
    UsePort(server.port());
    QWidget* w = Open();
    ASSERT_NE(w, nullptr);
    Child<QPlainTextEdit>(w, "comments")->setPlainText("Please keep this.");
    Click(w, "send");
    ASSERT_TRUE(WaitFor([&] { return responder_.sawTitle("Mail Error"); }, 10000)) << Shown();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Child<QPlainTextEdit>(w, "comments")->toPlainText(), "Please keep this.");
    EXPECT_NE(ReadEventLog().find("Could not send to Vexel Works"), std::string::npos);
    EXPECT_TRUE(ActivityText().empty());
}

// The message window's Email button opens a form filled from the task message. Its title becomes
// the mail's subject, and the recipient is remembered in the mail ini file.
TEST_F(MailWindowsTest, KR98sMessageWindowForwardsItsMessage) {
    krtest::SmtpTestServer server(std::filesystem::absolute("mail").string());
    ASSERT_TRUE(server.started()) << server.errors();
    UsePort(server.port());
    QWidget* mail = EmailFromMessageWindow("Dentist at three", "Bring the card.");
    ASSERT_NE(mail, nullptr);
    const QList<QLineEdit*> edits = mail->findChildren<QLineEdit*>();
    ASSERT_GE(edits.size(), 3);
    // An address longer than a name can be: the name is its first 60 characters.
    const std::string address = std::string(58, 'x') + "@example.org";
    edits[0]->setText(QString::fromStdString(address));
    // With the name left empty, the name stored in the ini file is the first 60 characters of the
    // address.
    edits[1]->setText("");
    test::ButtonText(mail, "&OK")->click();
    // A status box saying "Message sent." marks the end of the send.
    ASSERT_TRUE(WaitFor([&] { return responder_.sawText("Message sent."); }, 10000)) << Shown() << server.errors();
    ASSERT_EQ(server.Received().size(), 1u);
    const krtest::MimePart whole = krtest::ParsePart(server.Received()[0].raw);
    EXPECT_EQ(whole.headers.at("subject"), "Dentist at three");
    EXPECT_EQ(whole.headers.at("x-mailer"), "Kairoll");
    // The name is stored cut to 60 characters, while the address is stored whole.
    EXPECT_EQ(IniFile(kEmailIniFileName).Fetch(kEmailSection, "RecipientName"), address.substr(0, 60));
    EXPECT_EQ(IniFile(kEmailIniFileName).Fetch(kEmailSection, "Recipient"), address);
}

TEST_F(BugReportTest, TheSupportAddressIsReadFromTheIniAtEachSend) {
    krtest::SmtpTestServer server(std::filesystem::absolute("mail").string());
    ASSERT_TRUE(server.started()) << server.errors();
    UsePort(server.port());
    // The address that SetUp wrote is removed, so the first send has none.
    ASSERT_TRUE(DeleteIniKey("kr98.INI", "Settings", "SupportAddress"));
    QWidget* w = Open();
    ASSERT_NE(w, nullptr);
    Child<QPlainTextEdit>(w, "comments")->setPlainText("First try.");
    Click(w, "send");
    // No address: the user is told where to set it; nothing is sent and the
    // window keeps the comments.
    ASSERT_TRUE(responder_.sawTitle("Bug Reporting")) << Shown();
    const std::string text = responder_.shown().back().request.text;
    EXPECT_NE(text.find("SupportAddress="), std::string::npos) << text;
    EXPECT_NE(text.find("[Settings]"), std::string::npos) << text;
    EXPECT_NE(text.find("kr98.INI"), std::string::npos) << text;
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(ActivityText().empty());

    // Set while the window is open, with a display name: the next send uses both.
    PutIniValue("kr98.INI", "Settings", "SupportAddress", "desk@help.example.com");
    PutIniValue("kr98.INI", "Settings", "SupportName", "Help Desk");
    QPointer<QWidget> window = w;
    Click(w, "send");
    ASSERT_TRUE(WaitFor([&] { return !window; }, 20000)) << Shown() << server.errors();
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].rcpt, std::vector<std::string>{"desk@help.example.com"});
    // The To header pairs SupportName with the address.
    EXPECT_EQ(krtest::ParsePart(server.Received()[0].raw).headers.at("to"), "\"Help Desk\" <desk@help.example.com>");
    // Nothing of it went into the data file's settings.
    data::Table& settings = data::TableOf(ConfigurationDef());
    settings.Rec<Configuration>().DataType = "SupportAddress";
    // A nonzero Get means no SupportAddress row was found in the configuration table.
    EXPECT_NE(settings.Get(ConfigurationDef().key("CF:KeyDataType")), 0);
}

TEST_F(MailWindowsTest, KR98sMessageWindowOffersEmailWithoutAMailAccountAndNamesWhatIsMissing) {
    Options().Email_Host = "";
    Options().Email_Sender = "";
    QWidget* mail = EmailFromMessageWindow("Call the bank", "Before noon.");
    ASSERT_NE(mail, nullptr);
    mail->findChildren<QLineEdit*>()[0]->setText("bob@example.org");
    test::ButtonText(mail, "&OK")->click();
    ASSERT_TRUE(WaitFor([&] { return responder_.sawTitle("Status"); }, 10000)) << Shown();
    const std::string text = responder_.shown().back().request.text;
    EXPECT_EQ(text.rfind("Message was not sent.", 0), 0u) << text;
    // Lines in the status text end with CR. Nothing follows the "Sender:" and "Host:" labels,
    // because both options are empty.
    EXPECT_NE(text.find("\r\rSender:\rHost:"), std::string::npos) << text;
}

}  // namespace
}  // namespace kr::organiser
