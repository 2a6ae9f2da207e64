// The message program's windows on the offscreen platform over real data
// files: the take-over on opening, the titles, Snooze and To Do with their
// failures, the "Other" snooze window, the repeating alarm and the e-mail
// window's failure report and stored recipient.
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <fstream>
#include <sstream>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "../ui/UiTestSupport.h"
#include "MsgProgFixture.h"
#include "SmallDisk.h"
#include "msgprog/windows/GenerateEmail.h"
#include "msgprog/windows/Main.h"
#include "organiser/MailWorker.h"
#include "platform/data/WriteFault.h"
#include "platform/desktop/Sound.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/WindowPosition.h"

namespace kr::test {
namespace {
using namespace kr::msgprog;

// Fixture for the message windows: on top of the data-file fixture it installs a recording sound
// service and counts, in closed_, how many times an opened message window reports through its
// callback that it closed.
class MainWindowTest : public MsgProgTest {
protected:
    void SetUp() override {
        MsgProgTest::SetUp();
        // Alarm sounds go to sound_, so the repeat test can count the played file names instead of
        // hearing them.
        InstallSoundService(&sound_);
    }
    void TearDown() override {
        // The order matters: windows close first, then the mail sends are cancelled and the event
        // loop pumped so queued closes run, and only then is the sound service removed, before
        // sound_ goes away with the fixture.
        CloseAllWindows();
        CancelMailSends();  // the mail worker threads end before the process
        Pump();
        InstallSoundService(nullptr);
        MsgProgTest::TearDown();
    }
    // Opens the message window for the given ID through OpenMain inside Start; the close callback
    // bumps closed_, and take, when given, receives the take-over's result, which the tests expect
    // to be 0 exactly when a window comes back.
    MainWindow* Open(int32_t id, int* take = nullptr) {
        MainWindow* w = nullptr;
        Start("Main", [&] { w = OpenMain(id, [this] { ++closed_; }, take); });
        return w;
    }
    // Finds a window by what it offers rather than by its class: the first visible top-level
    // widget with a push button whose text, mnemonic ampersand included, matches. "&Snooze" picks
    // the message window, "&OK" the snooze window, "Cancel" the e-mail window; null when none is
    // shown.
    static QWidget* WindowWith(const char* buttonText) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == buttonText) return w;
        return nullptr;
    }
    // Returns null when no button has exactly this text.
    static QPushButton* Button(QWidget* w, const char* text) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // Titles of the message boxes the responder recorded, in the order they were shown.
    std::vector<std::string> Titles() const {
        std::vector<std::string> out;
        for (const auto& s : responder_.shown()) out.push_back(s.request.title);
        return out;
    }

    RecordingSoundService sound_;
    int closed_ = 0;
};

TEST_F(MainWindowTest, OpensOnTheRecordItTookAndNotWithoutOne) {
    int take = -1;
    EXPECT_EQ(Open(3, &take), nullptr);  // no MsgLink file yet
    EXPECT_NE(take, 0);
    for (int id : {5, 6, 7}) AddLink(id, "Dentist " + std::to_string(id), "At three");
    // ID 8 asks for a record at or above 8; with only 5 to 7 in the hand-over there is none, so no
    // window opens and all three records stay.
    EXPECT_EQ(Open(8, &take), nullptr);
    EXPECT_EQ(LinkIDs().size(), 3u);
    EXPECT_EQ(closed_, 0);

    // ID 0 takes the newest record, 7, and deletes it from the hand-over, leaving 5 and 6.
    MainWindow* w = Open(0, &take);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(take, 0);
    EXPECT_EQ(ShownMessage(w).ID, 7);
    EXPECT_EQ(LinkIDs(), (std::vector<int32_t>{5, 6}));
    QWidget* win = WindowWith("&Snooze");
    ASSERT_NE(win, nullptr);
    // An ordinary title gets the "Message:" prefix followed by two spaces.
    EXPECT_EQ(win->windowTitle(), "Message:  Dentist 7");
    EXPECT_EQ(win->findChild<QPlainTextEdit*>()->toPlainText(), "At three");
    EXPECT_FALSE(Button(win, "&Email")->isEnabled());  // no Sender or Host
    Button(win, "Cl&ose")->click();
    // The close runs through the event loop, so the test waits for the callback rather than
    // checking at once.
    ASSERT_TRUE(WaitFor([this] { return closed_ == 1; }));
    EXPECT_EQ(Tasks().size(), 0u);  // closed without a snooze: nothing written

    // No preserved font: the text's own font becomes the preserved one.
    EXPECT_FALSE(CurrentFont().Font.str().empty());
    EXPECT_GT(CurrentFont().Point, 0);

    // These values become the preserved font before the next window opens; the expectations below
    // read the style value back as a bold, italic text font of this family and size.
    CurrentFont().Font = "DejaVu Serif";
    CurrentFont().Point = 17;
    CurrentFont().Style = 700 | 0x1000;
    AddLink(9, "Advanced Warning: rent due", "x");
    SetSetting("Sender", "me@example.org");
    SetSetting("Host", "127.0.0.1");
    ASSERT_NE(Open(9), nullptr);
    win = WindowWith("&Snooze");
    // A title starting "Advanced Warning" is shown as it stands, without the prefix.
    EXPECT_EQ(win->windowTitle(), "Advanced Warning: rent due");
    const QFont f = win->findChild<QPlainTextEdit*>()->font();
    EXPECT_EQ(f.family(), "DejaVu Serif");
    EXPECT_EQ(f.pointSize(), 17);
    EXPECT_TRUE(f.italic());
    EXPECT_EQ(f.weight(), QFont::Bold);
    // Sender and Host are both set now, so the Email button is enabled.
    EXPECT_TRUE(Button(win, "&Email")->isEnabled());
}

TEST_F(MainWindowTest, SnoozeAndToDoWriteAndAFailedWriteKeepsTheWindow) {
    // Record 1 carries a sound file, which the snooze below copies into its task as the alarm
    // file.
    AddLink(1, "Invoice", "Pay it", "bell.wav");
    AddLink(2, "Call", "Call back");
    MainWindow* w = Open(1);
    ASSERT_NE(w, nullptr);
    QWidget* win = WindowWith("&Snooze");
    // To Do files the message but keeps the window open, confirming with a box titled "Saved".
    Button(win, "&To Do")->click();
    ASSERT_TRUE(WaitFor([this] { return responder_.shown().size() == 1; }));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Saved"}));
    // The 21 characters compared are the heading and its carriage return.
    EXPECT_EQ(responder_.shown()[0].request.text.substr(0, 21), "Added to To Do List:\r");
    ASSERT_EQ(Todos().size(), 1u);
    EXPECT_EQ(WindowWith("&Snooze"), win);

    Button(win, "&Snooze")->click();  // SnoozeInterval missing: ten minutes
    ASSERT_TRUE(WaitFor([this] { return closed_ == 1; }));
    std::vector<Schedule> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Description, "Invoice");
    // The expected 10:10 is the fixture clock's 10:00 plus the ten-minute default.
    EXPECT_EQ(tasks[0].Time, MakeTime(10, 10));
    EXPECT_EQ(tasks[0].AlarmFile, "bell.wav");

    // Record 2 is opened to check that, with data-file writes broken, both of its actions fail and
    // the window stays.
    ASSERT_NE(Open(2), nullptr);
    win = WindowWith("&Snooze");
    data::CloseIdleFiles();
    BreakDataFileWrites();
    // The recorded boxes are cleared so the counts below start from zero.
    responder_.clear();
    Button(win, "&Snooze")->click();
    ASSERT_TRUE(WaitFor([this] { return responder_.shown().size() == 1; }));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Snooze"}));
    Pump();
    // A failed snooze shows a box titled "Snooze" and does not close the window, so closed_ stays
    // at 1 from the first record.
    EXPECT_EQ(WindowWith("&Snooze"), win);  // the message is still there
    EXPECT_EQ(closed_, 1);
    Button(win, "&To Do")->click();
    ASSERT_TRUE(WaitFor([this] { return responder_.shown().size() == 2; }));
    // The failed To Do shows its own box and no "Saved" confirmation.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Snooze", "To Do"}));  // no "Saved"
}

// The record read but not removed from MSGLINK (a full disk at the delete):
// the message shows, and one box says it stays there and will come again.
TEST_F(MainWindowTest, AMessageThatCannotBeRemovedFromTheHandOverIsToldOnce) {
    AddLink(4, "Dentist", "At three");
    data::CloseIdleFiles();
    // The disk-full fault is set after AddLink has written the record, so the write that fails
    // belongs to the take-over's delete.
    data::SetWriteFault(data::WriteFaultCause::DiskFull, 1);
    MainWindow* w = Open(4);
    ASSERT_TRUE(WaitFor([this] { return !responder_.shown().empty(); }));
    Pump();
    // The fault is cleared only after the box and the pump, so the remaining checks and the
    // teardown write normally.
    data::ClearWriteFault();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ShownMessage(w).Title, "Dentist");
    ASSERT_EQ(Titles(), (std::vector<std::string>{"Message"}));
    const std::string text = responder_.shown()[0].request.text;
    EXPECT_NE(text.find("could not be removed"), std::string::npos) << text;
    // "ull" matches "Full" and "full" alike, whatever the case of the first letter.
    EXPECT_NE(text.find("ull"), std::string::npos) << "names the cause: " << text;
    // The record is still in the hand-over, so a later take-over finds it again.
    EXPECT_EQ(LinkIDs(), (std::vector<int32_t>{4}));
    QWidget* win = WindowWith("&Snooze");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->windowTitle(), "Message:  Dentist");
}

TEST_F(MainWindowTest, OtherSnoozeAskedInTheSnoozeWindow) {
    AddLink(1, "Stand up", "Stretch");
    MainWindow* w = Open(1);
    ASSERT_NE(w, nullptr);
    // The popup's Other item opens the snooze window, found by its "&OK" button.
    ChoosePopup(w, kPopupOther);
    ASSERT_TRUE(WaitFor([] { return WindowWith("&OK") != nullptr; }));
    QWidget* snooze = WindowWith("&OK");
    EXPECT_EQ(snooze->windowTitle(), "Snooze");
    // In this window 0 minutes means no snooze at all, unlike SnoozeMessage, where 0 means the
    // ten-minute default.
    snooze->findChild<QSpinBox*>()->setValue(0);
    Button(snooze, "&OK")->click();
    ASSERT_TRUE(WaitFor([] { return WindowWith("&OK") == nullptr; }));
    Pump();
    EXPECT_EQ(closed_, 0);  // 0 minutes: no snooze, the window stays
    EXPECT_TRUE(Tasks().empty());

    ChoosePopup(w, kPopupOther);
    ASSERT_TRUE(WaitFor([] { return WindowWith("&OK") != nullptr; }));
    snooze = WindowWith("&OK");
    snooze->findChild<QSpinBox*>()->setValue(25);
    Button(snooze, "&OK")->click();
    // 25 minutes from the fixture clock's 10:00 gives the 10:25 checked below.
    ASSERT_TRUE(WaitFor([this] { return closed_ == 1; }));
    ASSERT_EQ(Tasks().size(), 1u);
    EXPECT_EQ(Tasks()[0].Time, MakeTime(10, 25));
}

TEST_F(MainWindowTest, PopupDaySnoozeAndTheRepeatingAlarm) {
    // Repeat every 30 seconds for at most one minute, so with the window opened at 10:00 the alarm
    // may sound only after 10:00:30 and until 10:01.
    SetSetting("RepeatAlarmInterval", "30");
    SetSetting("MaxAlarmTime", "1");
    AddLink(1, "Meds", "Take them", "ring.wav");
    MainWindow* w = Open(1);
    ASSERT_NE(w, nullptr);
    // 1.2 seconds of events pass with the clock unmoved, showing the alarm does not sound on
    // opening.
    Pump(1200);
    EXPECT_TRUE(sound_.played().empty());  // not on opening
    // 10:00:31 is the first whole second strictly later than 30 seconds after opening; the wait
    // allows 2.5 seconds for the window's timer to tick.
    clock_.Set(clock_.Today(), MakeTime(10, 0, 31));
    ASSERT_TRUE(WaitFor([this] { return sound_.played().size() == 1; }, 2500));
    EXPECT_EQ(sound_.played()[0], "ring.wav");
    // 10:01:05 is past the one-minute limit; 1.3 seconds of events let a tick see it and stop the
    // alarm without playing.
    clock_.Set(clock_.Today(), MakeTime(10, 1, 5));
    Pump(1300);
    EXPECT_EQ(sound_.played().size(), 1u);  // past the end: stopped
    EXPECT_FALSE(Alarm(w).active());

    // The 1 Day item files the task for tomorrow's date.
    ChoosePopup(w, kPopup1Day);
    ASSERT_TRUE(WaitFor([this] { return closed_ == 1; }));
    ASSERT_EQ(Tasks().size(), 1u);
    EXPECT_EQ(Tasks()[0].Date, clock_.Today() + 1);
}

TEST_F(MainWindowTest, EmailFailureIsReportedAndTheRecipientKept) {
    SetSetting("Sender", "me@example.org");
    SetSetting("Host", "127.0.0.1:1");  // nothing listens there
    AddLink(1, "", "Body text");
    MainWindow* w = Open(1);
    ASSERT_NE(w, nullptr);
    ChoosePopup(w, kPopupEmail);
    ASSERT_TRUE(WaitFor([] { return WindowWith("Cancel") != nullptr; }));
    QWidget* mail = WindowWith("Cancel");
    EXPECT_EQ(mail->windowTitle(), "Email Message");
    QList<QLineEdit*> edits = mail->findChildren<QLineEdit*>();
    // The edits are reached by order: the first takes the recipient's address, the second is left
    // empty.
    ASSERT_GE(edits.size(), 3);
    edits[0]->setText("you@example.org");
    edits[1]->setText("");
    Button(mail, "&OK")->click();
    // Up to 20 seconds is allowed for the connection to port 1 to be refused and the failure
    // reported.
    ASSERT_TRUE(WaitFor([this] { return responder_.shown().size() == 1; }, 20000));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Status"}));
    // The 21 characters compared are the whole sentence "Message was not sent.".
    EXPECT_EQ(responder_.shown()[0].request.text.substr(0, 21), "Message was not sent.");
    ASSERT_TRUE(WaitFor([] { return WindowWith("Cancel") == nullptr; }));
    const IniFile ini(kEmailIniFileName);
    EXPECT_EQ(ini.Fetch(kEmailSection, "Recipient"), "you@example.org");
    // With the second field empty, the stored recipient name is the address itself.
    EXPECT_EQ(ini.Fetch(kEmailSection, "RecipientName"), "you@example.org");
    EXPECT_EQ(closed_, 0);  // the message window stays after an e-mail

    ChoosePopup(w, kPopupEmail);  // opens with the last recipient
    ASSERT_TRUE(WaitFor([] { return WindowWith("Cancel") != nullptr; }));
    mail = WindowWith("Cancel");
    // The first field is filled from the stored recipient.
    EXPECT_EQ(mail->findChildren<QLineEdit*>()[0]->text(), "you@example.org");
    Button(mail, "Cancel")->click();
    ASSERT_TRUE(WaitFor([] { return WindowWith("Cancel") == nullptr; }));
}

// The text's popup offers "Send Email" only when the Email button works:
// without a mail account, choosing it used to do nothing at all.
TEST_F(MainWindowTest, PopupEmailItemFollowsTheEmailButton) {
    bool offered = false, enabled = false;
    // The responder sees the popup's items before any choice; it records whether "Send &Email" was
    // offered and its enabled state, and returns 0.
    InstallPopupResponder([&](const std::vector<PopupItem>& items) {
        for (const PopupItem& it : items)
            if (it.text == "Send &Email") {
                offered = true;
                enabled = it.enabled;
            }
        return 0;
    });
    // Opens the message with the given ID, raises the text's context menu by emitting its signal
    // at a point inside the text, then closes every window so the next call finds only its own.
    auto emailItem = [&](int32_t id) {
        offered = enabled = false;
        EXPECT_NE(Open(id), nullptr);
        QWidget* window = WindowWith("&Email");
        ASSERT_NE(window, nullptr);
        QPlainTextEdit* text = window->findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        emit text->customContextMenuRequested(QPoint(5, 5));
        EXPECT_TRUE(offered);
        // The popup item's state must equal the Email button's, whichever it is.
        EXPECT_EQ(enabled, Button(window, "&Email")->isEnabled());
        CloseAllWindows();
        Pump();
    };
    AddLink(1, "No account", "Body");
    emailItem(1);
    EXPECT_FALSE(enabled);
    SetSetting("Sender", "me@example.org");
    SetSetting("Host", "127.0.0.1:1");
    AddLink(2, "Account", "Body");
    emailItem(2);
    EXPECT_TRUE(enabled);
    // An empty responder is installed back, so the capturing lambda, which refers to this test's
    // locals, is not called after the test ends.
    InstallPopupResponder({});
}

// Reads the whole file in binary so CRLF line ends compare byte for byte; a missing file gives an
// empty string.
static std::string FileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(MainWindowTest, WindowPlacesStayOutOfTheMainProgramsPositionFile) {
    // The frame of the main program, maximised, under the same name "Main".
    const std::string frame = "[Main]\r\nXPos=10\r\nYPos=10\r\nWidth=900\r\nHeight=700\r\nMaximize=1\r\n";
    { std::ofstream("POSITION.INI", std::ios::binary) << frame; }
    AddLink(1, "Moved", "Once");
    ASSERT_NE(Open(1), nullptr);
    QWidget* win = WindowWith("&Snooze");
    ASSERT_NE(win, nullptr);
    EXPECT_FALSE(win->isMaximized()) << "the frame's place is not the message's";
    // The window is moved so there is a new place to save when it closes.
    win->move(120, 90);
    Button(win, "Cl&ose")->click();
    ASSERT_TRUE(WaitFor([this] { return closed_ == 1; }));
    // The frame's file is left byte for byte as written, while the message window's place goes
    // into krmsg.INI under its own [Main] section.
    EXPECT_EQ(FileText("POSITION.INI"), frame);
    EXPECT_NE(FileText("krmsg.INI").find("[Main]"), std::string::npos);
}

TEST_F(MainWindowTest, DamagedMsgLinkIsReportedBeforeTheWindowCloses) {
    AddLink(1, "Lost?", "Not silently");
    // The table and the idle files are closed first, so nothing held open writes over the damage
    // made below.
    data::TableOf(MsgLinkDef()).Close();
    data::CloseIdleFiles();
    // Every file in the data folder whose upper-cased name starts with MSGLINK is overwritten with
    // 4096 'J' bytes, whatever the case of its name on disk.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        std::string n = e.path().filename().string();
        for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (n.rfind("MSGLINK", 0) == 0) std::ofstream(e.path(), std::ios::binary) << std::string(4096, 'J');
    }
    int take = 0;
    EXPECT_EQ(Open(1, &take), nullptr);
    // The open fails on the damaged file: no window, a non-zero take result, and a box naming
    // MsgLink.
    EXPECT_NE(take, 0);
    ASSERT_FALSE(responder_.shown().empty()) << "the failed open is told to the user";
    EXPECT_NE(responder_.shown()[0].request.text.find("MsgLink"), std::string::npos)
        << responder_.shown()[0].request.text;
}

// A read-only data folder (a read-only mount) without the message links'
// file: the failed open says, once and after its error, that the folder is
// read-only, rather than a path not found.
TEST_F(MainWindowTest, AReadOnlyDataFolderIsNamedWhenMsgLinkCannotBeMade) {
    SmallDisk disk(dir_ / "ro");
    // SmallDisk reports why it could not make its disk; the test is then skipped rather than
    // failed.
    if (!disk.refused().empty()) GTEST_SKIP() << disk.refused();
    // The working directory becomes the small disk before it is made read-only, so the data files
    // the open tries to make belong there.
    std::filesystem::current_path(disk.path());
    ASSERT_EQ(disk.MakeReadOnly(), "");
    int take = 0;
    EXPECT_EQ(Open(1, &take), nullptr);
    data::CloseIdleFiles();
    // The working directory goes back to the fixture folder before the assertions, since a failing
    // check below ends the test.
    std::filesystem::current_path(dir_);
    ASSERT_EQ(responder_.shown().size(), 1u) << "the failed open is told once";
    const std::string text = responder_.shown()[0].request.text;
    // The cause, with its two leading spaces and the folder's path, must be the very end of the
    // box's text.
    const std::string cause = "  The folder " + disk.path().string() + " is read-only.";
    EXPECT_NE(text.find("could not be opened.  Error: Access Denied (5)."), std::string::npos) << text;
    ASSERT_GE(text.size(), cause.size());
    EXPECT_EQ(text.substr(text.size() - cause.size()), cause) << text;
    // find and rfind agree only when "read-only" occurs exactly once.
    EXPECT_EQ(text.find("read-only"), text.rfind("read-only")) << text;
}

TEST_F(MainWindowTest, SnoozeWindowOpensOverTheMessageAndEnterPressesOk) {
    AddLink(1, "Stand up", "Stretch");
    MainWindow* w = Open(1);
    ASSERT_NE(w, nullptr);
    QWidget* message = WindowWith("&Snooze");
    // The message is moved away from its first place, so "opened over the message" is a real
    // check.
    message->move(300, 200);
    Pump();
    ChoosePopup(w, kPopupOther);
    ASSERT_TRUE(WaitFor([] { return WindowWith("&OK") != nullptr; }));
    QWidget* snooze = WindowWith("&OK");
    Pump();
    EXPECT_TRUE(message->frameGeometry().contains(snooze->frameGeometry().center()))
        << "opened over the message window";
    auto* minutes = snooze->findChild<QSpinBox*>();
    minutes->setValue(15);
    // Return goes to the focused spin box, so OK must be the button that Enter presses from the
    // minutes field.
    minutes->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(minutes, &enter);
    ASSERT_TRUE(WaitFor([this] { return closed_ == 1; })) << "Enter pressed OK and the message snoozed";
    ASSERT_EQ(Tasks().size(), 1u);
}

// Escape in the font list cancels the whole font window and Enter is its
// OK; Escape used to close only the embedded font dialog, leaving an empty
// window behind.
TEST_F(MainWindowTest, FontWindowTakesEnterAndEscapeFromTheFontList) {
    // Parent for the font window, deleted at the end.
    QWidget* parent = new QWidget;
    auto press = [&](Qt::Key key) {
        bool closed = false;
        // The timer fires while ChooseFontAndColour runs its modal loop: it finds the visible
        // window named FontAndColour, sends the key to its first line edit, records whether the
        // whole window closed, and rejects it otherwise so the call returns.
        QTimer::singleShot(50, [&] {
            QDialog* dialog = nullptr;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->objectName() == QStringLiteral("FontAndColour") && t->isVisible())
                    dialog = static_cast<QDialog*>(t);
            ASSERT_NE(dialog, nullptr);
            QLineEdit* name = dialog->findChild<QLineEdit*>();
            ASSERT_NE(name, nullptr);
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(name, &down);
            closed = !dialog->isVisible();
            if (!closed) dialog->reject();
        });
        QFont font;
        QColor colour(Qt::black);
        const bool ok = ChooseFontAndColour(parent, font, colour);
        EXPECT_TRUE(closed);
        return ok;
    };
    // Escape must close the window and make the call return false; Return must close it and return
    // true.
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_TRUE(press(Qt::Key_Return));
    delete parent;
}

TEST_F(MainWindowTest, MessageFontWindowOffersAColour) {
    AddLink(1, "Colourful", "Red text");
    MainWindow* w = Open(1);
    ASSERT_NE(w, nullptr);
    bool sawColourDialog = false;
    // The user picks red in the colour window and presses OK in both.
    QTimer::singleShot(50, [&] {
        auto* dialog = qApp->findChild<QDialog*>(QStringLiteral("FontAndColour"));
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QStringLiteral("FontAndColour")) dialog = static_cast<QDialog*>(t);
        ASSERT_NE(dialog, nullptr);
        // The inner timer runs inside the colour dialog's modal loop started by the click below;
        // it picks red, accepts, then accepts the font window 20 ms later with that window as the
        // timer's context.
        QTimer::singleShot(50, [&, dialog] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* c = qobject_cast<QColorDialog*>(t); c && c->isVisible()) {
                    sawColourDialog = true;
                    c->setCurrentColor(QColor(255, 0, 0));
                    c->accept();
                }
            QTimer::singleShot(20, dialog, [dialog] { dialog->accept(); });
        });
        // The click on the button named "colour" opens the colour dialog and returns only after
        // the inner timer has closed it.
        dialog->findChild<QPushButton*>(QStringLiteral("colour"))->click();
    });
    // ChoosePopup returns once the font window has been accepted by the timers above.
    ChoosePopup(w, kPopupFont);
    EXPECT_TRUE(sawColourDialog);
    QWidget* win = WindowWith("&Snooze");
    EXPECT_EQ(win->findChild<QPlainTextEdit*>()->palette().color(QPalette::Text), QColor(255, 0, 0));
    // Red 255, 0, 0 in the 0x00BBGGRR layout puts FF in the lowest byte and zero in the others:
    // 0x0000FF.
    EXPECT_EQ(CurrentFont().Color, 0x0000FF) << "kept as 0x00BBGGRR";
}

}  // namespace
}  // namespace kr::test
