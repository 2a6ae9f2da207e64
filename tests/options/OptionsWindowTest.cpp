// The Options window offscreen: controls that edit the running program's
// options at once and a Cancel that undoes them, lock passwords that differ,
// the "/I" warning, and "&Test Settings" sending a real mail to a local SMTP
// server.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <functional>

#include "../startup/StartupFixture.h"
#include "dictionary/windows/Setup.h"
#include "organiser/MailSettings.h"
#include "organiser/MailWorker.h"
#include "organiser/MessagesFileAccess.h"
#include "organiser/RegistryStandIn.h"
#include "organiser/SendEmailMessage.h"
#include "tests/net/SmtpTestServer.h"
#include "tests/support/OtherProgram.h"

namespace kr::test {
namespace {

// Polls cond and pumps the Qt event loop in 10 ms slices between checks, so that signals queued
// from worker threads (such as mail sends) reach their slots. It gives false once ms milliseconds
// (15 s by default) have passed with cond still false. The condition is checked before the clock,
// so one that is already true returns true at once.
bool WaitFor(const std::function<bool()>& cond, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class OptionsWindowTest : public StartupTest {
protected:
    // The registry file sits in the test folder, so the mail account lookup reads only what a test
    // writes there. ownerName returns an empty name, so the sender name comes only from the
    // window's controls.
    void SetUp() override {
        StartupTest::SetUp();
        SetRegistryFilePath((dir_ / "registry.ini").string());
        MailSettings.Init(1);
        MailSettings.ownerName = [] { return std::string(); };
    }
    // The order matters. The window closes and its events run before the mail worker threads are
    // cancelled, and the threads end before MailSettings is killed. The owner name and registry
    // path are then put back, so later tests do not see this test's values.
    void TearDown() override {
        if (window_) window_->Window()->close();
        QApplication::processEvents();
        CancelMailSends();  // the worker threads end here, as at shut-down
        MailSettings.Kill();
        MailSettings.ownerName = PasswdFullName;
        SetRegistryFilePath("");
        StartupTest::TearDown();
    }
    // window_ is a QPointer, so it turns null once the window is deleted after OK or Cancel. The
    // tests check that with EXPECT_FALSE(window_).
    SetupWindow* Open() {
        window_ = kr::Setup();
        return window_.data();
    }
    // A message with this title and text was shown.
    bool Shown(const std::string& title, const std::string& text) const {
        for (const auto& m : responder_.shown())
            if (m.request.title == title && m.request.text == text) return true;
        return false;
    }
    template <class T>
    T* Control(const char* name) {
        // Finds a child by object name. It gives nullptr if no child has that name or the type
        // differs, and the tests mostly use the result unchecked.
        return window_->Window()->findChild<T*>(name);
    }
    QPointer<SetupWindow> window_;
};

TEST_F(OptionsWindowTest, CancelUndoesWhatTheControlsChanged) {
    PutSetting("MonitorClipboard", "0");
    PutSetting("MaxClipboardEntries", "70");
    LoadSettings();
    ASSERT_NE(Open(), nullptr);
    auto* monitor = Control<QCheckBox>("monitorClipboard");
    auto* entries = Control<QSpinBox>("maxClipboardEntries");
    // The entries spin box stays disabled while clipboard monitoring is off; ticking the box
    // enables it.
    EXPECT_FALSE(entries->isEnabled());
    monitor->click();
    EXPECT_TRUE(entries->isEnabled());
    entries->setValue(300);
    // The running program sees the change at once.
    EXPECT_EQ(Options().MonitorClipboard.load(), 1);
    EXPECT_EQ(Options().MaxClipboardEntries.load(), 300);
    // Cancel puts back both the running options and the stored rows to what they were at opening,
    // here 0 and 70.
    Control<QPushButton>("cancel")->click();
    QApplication::processEvents();
    EXPECT_FALSE(window_);
    EXPECT_EQ(Options().MonitorClipboard.load(), 0);
    EXPECT_EQ(Options().MaxClipboardEntries.load(), 70);
    EXPECT_EQ(Stored("MonitorClipboard"), "0");
    EXPECT_EQ(Stored("MaxClipboardEntries"), "70");
}

TEST_F(OptionsWindowTest, LockPasswordsThatDifferKeepTheWindowOpen) {
    ASSERT_NE(Open(), nullptr);
    auto* password = Control<QLineEdit>("password");
    EXPECT_FALSE(password->isEnabled());
    Control<QCheckBox>("systemLocked")->click();
    EXPECT_TRUE(password->isEnabled());
    password->setText("alpha");
    Control<QLineEdit>("confirm")->setText("beta");
    Control<QPushButton>("ok")->click();
    QApplication::processEvents();
    // A password mismatch shows an error and leaves the window open, and nothing is stored under
    // SysLock.
    ASSERT_TRUE(window_);
    EXPECT_TRUE(window_->IsOpen());
    EXPECT_TRUE(Shown("Error", "The system lock passwords do not match."));
    EXPECT_FALSE(Stored("SysLock").has_value());

    // Agreed, they are stored, with the date format chosen on the way.
    Control<QLineEdit>("confirm")->setText("alpha");
    // The list entry shown as 31/10/1959 is stored under DateFormat as "d6".
    Control<QComboBox>("dateFormat")->setCurrentText("31/10/1959");
    responder_.clear();
    Control<QPushButton>("ok")->click();
    QApplication::processEvents();
    EXPECT_FALSE(window_);
    EXPECT_EQ(Stored("SysLock"), "1");
    EXPECT_EQ(Stored("SysPwd"), "alpha");
    EXPECT_EQ(Stored("DateFormat"), "d6");
    // After a successful OK the only message shown is one titled Information.
    EXPECT_EQ(Titles(), std::vector<std::string>{"Information"});
}

TEST_F(OptionsWindowTest, OkStoresOnlyWhatChangedAndKeepsWhatAnotherProgramStoredMeanwhile) {
    // Every setting stored as the program holds it.
    OptionsEdits held;
    held.scriptingDelay = Options().GlobalDelay.load();
    held.burstSize = Options().BurstSize.load();
    held.dateEntry = DateFormatName(Options().GlobalDateFormat.get());
    // The stored rows first match the program's values, so the only differences at OK are the ones
    // made below.
    SaveOptions(held);
    ASSERT_NE(Open(), nullptr);
    data::Table& config = data::TableOf(ConfigurationDef());
    // Another program stores two settings: one the window leaves alone, one
    // it changes too.
    ASSERT_EQ(OtherProgramWrites(config, "UPDATE {table} SET DataValue = '77' WHERE DataType = 'MaxClipboardEntries'"),
              "");
    ASSERT_EQ(OtherProgramWrites(config, "UPDATE {table} SET DataValue = '33' WHERE DataType = 'SnoozeInterval'"), "");
    Control<QSpinBox>("snooze")->setValue(45);
    Control<QSpinBox>("historyExpires")->setValue(Options().HistoryExpires.load() + 5);
    // This is read after setValue, because the controls update Options at once, so it already
    // holds the old value plus 5.
    const std::string expires = std::to_string(Options().HistoryExpires.load());
    responder_.clear();
    Control<QPushButton>("ok")->click();
    QApplication::processEvents();
    EXPECT_FALSE(window_);
    EXPECT_EQ(Stored("MaxClipboardEntries"), "77");
    EXPECT_EQ(Stored("SnoozeInterval"), "33");
    EXPECT_EQ(Stored("HistoryExpires"), expires);
    ASSERT_EQ(responder_.shown().size(), 1u);
    EXPECT_EQ(responder_.shown()[0].request.title, "Record Was Not Updated");
    // The refused setting is named in a single "Record Was Not Updated" box.
    EXPECT_EQ(responder_.shown()[0].request.text, SettingsNotStoredText({"SnoozeInterval"}));

    // Nothing changed: nothing is written, nothing told.
    ASSERT_EQ(OtherProgramWrites(config, "UPDATE {table} SET DataValue = '78' WHERE DataType = 'MaxClipboardEntries'"),
              "");
    // Nothing is changed in this window, so OK writes no row: the other program's 78 stays and no
    // message appears.
    ASSERT_NE(Open(), nullptr);
    responder_.clear();
    Control<QPushButton>("ok")->click();
    QApplication::processEvents();
    EXPECT_EQ(Stored("MaxClipboardEntries"), "78");
    EXPECT_TRUE(responder_.shown().empty());
}

TEST_F(OptionsWindowTest, MailSettingsTakenFromTheAccountAreStoredByOkAndAreNoOtherProgramsChange) {
    // Blank mail settings stored; the window fills them from the system's
    // mail account as it opens. They are the program's own values, not
    // another program's: OK stores them with the change made, and no box.
    PutSetting("Sender", "");
    PutSetting("Host", "");
    LoadSettings();
    // The default account key names account 00000001, whose SMTP Server and SMTP Email Address
    // fill the host and sender boxes as the window opens.
    std::ofstream(dir_ / "registry.ini", std::ios::binary)
        << "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager]\n"
           "Default Mail Account=00000001\n"
           "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001]\n"
           "SMTP Server=mail.example.com\n"
           "SMTP Email Address=jane@example.com\n";
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Control<QLineEdit>("sender")->text(), "jane@example.com");
    Control<QSpinBox>("snooze")->setValue(Options().SnoozeInterval.load() + 7);
    const std::string snooze = std::to_string(Options().SnoozeInterval.load());
    responder_.clear();
    Control<QPushButton>("ok")->click();
    QApplication::processEvents();
    EXPECT_FALSE(window_);
    // Values filled from the account are not treated as another program's change, so no box
    // appears.
    EXPECT_TRUE(responder_.shown().empty());
    EXPECT_EQ(Stored("Sender"), "jane@example.com");
    EXPECT_EQ(Stored("Host"), "mail.example.com");
    EXPECT_EQ(Stored("SnoozeInterval"), snooze);

    // Stored, they are read values like any other: another program's new
    // host is kept by an OK that leaves it alone.
    data::Table& config = data::TableOf(ConfigurationDef());
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(OtherProgramWrites(config, "UPDATE {table} SET DataValue = 'smtp.example.org' WHERE DataType = 'Host'"),
              "");
    // Host is now a stored value; this OK leaves it alone, so the other program's host stays.
    Control<QPushButton>("ok")->click();
    QApplication::processEvents();
    EXPECT_EQ(Stored("Host"), "smtp.example.org");
}

TEST_F(OptionsWindowTest, InactiveSwitchIsNamedOnOpening) {
    // /I alone gives the warning and leaves the scheduler box unchecked. With /CONFIG added, no
    // message is shown.
    SetProgramArguments({"/I"});
    LoadSettings();
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Shown(
        "Warning", "The task scheduler has been \"inactivated\" using the /I command line parameter."));
    EXPECT_FALSE(Control<QCheckBox>("schedulerActive")->isChecked());
    window_->Window()->close();
    QApplication::processEvents();
    responder_.clear();
    SetProgramArguments({"/I", "/CONFIG"});
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(responder_.shown().empty());
}

TEST_F(OptionsWindowTest, TestSettingsSendsARealMailWithoutBlindCopy) {
    ASSERT_NE(Open(), nullptr);
    Control<QPushButton>("testSettings")->click();
    // With the sender and host empty, Test Settings only shows an error and sends nothing.
    EXPECT_TRUE(Shown("Error", "You must enter your reply to address and mail host."));
    responder_.clear();

    std::filesystem::create_directories(dir_ / "received");
    // The server writes what it receives under the received folder and listens on a port of its
    // own choosing, read back through port().
    krtest::SmtpTestServer server((dir_ / "received").string());
    ASSERT_TRUE(server.started()) << server.errors();
    Control<QLineEdit>("senderName")->setText("Jane Smith");
    Control<QLineEdit>("sender")->setText("jane@example.com");
    // The host box takes host:port, so the mail goes to the local server.
    Control<QLineEdit>("host")->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    Control<QPushButton>("testSettings")->click();
    // Sending runs in the background: the flag is set straight after the click, and WaitFor pumps
    // events until the result box arrives.
    EXPECT_TRUE(window_->SendingTestMail());
    ASSERT_TRUE(WaitFor([&] { return !responder_.shown().empty(); }));
    // On failure, the text of the first box is printed to explain it.
    ASSERT_EQ(Titles(), std::vector<std::string>{"Success"}) << responder_.shown()[0].request.text;
    EXPECT_EQ(responder_.shown()[0].request.text, "Test message sent without errors.");

    const auto mails = server.Received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcpt, std::vector<std::string>{"jane@example.com"});
    const krtest::MimePart m = krtest::ParsePart(mails[0].raw);
    EXPECT_EQ(m.headers.at("subject"), "Test E-mail");
    // The test mail goes only to the sender and carries no Bcc header.
    EXPECT_EQ(m.headers.count("bcc"), 0u);
    EXPECT_NE(m.headers.at("from").find("jane@example.com"), std::string::npos);
    EXPECT_NE(m.body.find("This is a test e-mail from Jane Smith"), std::string::npos);

    // A server that is down: the warning names the error.
    responder_.clear();
    // Nothing listens on an unused port, so the connection fails.
    Control<QLineEdit>("host")->setText(QStringLiteral("127.0.0.1:%1").arg(krtest::UnusedPort()));
    Control<QPushButton>("testSettings")->click();
    ASSERT_TRUE(WaitFor([&] { return !responder_.shown().empty(); }));
    EXPECT_EQ(Titles(), std::vector<std::string>{"Warning"});
    // rfind with position 0 checks that the text starts with this prefix; the error detail after
    // it varies.
    EXPECT_EQ(responder_.shown()[0].request.text.rfind("Test message not sent.\r\n\r\nError:  ", 0), 0u);
}

TEST_F(OptionsWindowTest, CtrlTabTurnsThePageFromTheDateFormatList) {
    ASSERT_NE(Open(), nullptr);
    auto* sheet = Control<QTabWidget>("sheet");
    auto* format = Control<QComboBox>("dateFormat");
    ASSERT_TRUE(sheet && format);
    window_->Window()->activateWindow();
    int page = -1;
    // Walks up from the combo box through its parents until one is a page of the tab widget;
    // indexOf gives -1 for anything that is not a page.
    for (QWidget* p = format; p && page < 0; p = p->parentWidget()) page = sheet->indexOf(p);
    ASSERT_GE(page, 0);
    sheet->setCurrentIndex(page);
    const QString chosen = format->currentText();
    format->setFocus();
    // Ctrl+Tab inside the combo box turns the sheet to the next page, wrapping from the last page
    // to the first, and leaves the combo's choice unchanged.
    QTest::keyClick(format, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(sheet->currentIndex(), (page + 1) % sheet->count());
    EXPECT_EQ(format->currentText(), chosen);
}

TEST_F(OptionsWindowTest, SavedMailSettingsAreUsedWithoutOpeningOptionsAgain) {
    // A fresh data folder, loaded as at start-up: no mail account anywhere.
    LoadSettings();
    std::filesystem::create_directories(dir_ / "received");
    krtest::SmtpTestServer server((dir_ / "received").string());
    ASSERT_TRUE(server.started()) << server.errors();
    ASSERT_NE(Open(), nullptr);
    Control<QLineEdit>("sender")->setText("jane@example.com");
    Control<QLineEdit>("host")->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    Control<QCheckBox>("exclHidden")->setChecked(true);
    bool handedOn = false;
    // The hook captures the local handedOn by reference, so it is removed straight after OK,
    // before handedOn goes out of scope.
    const int hook = AddOptionsAppliedHook([&] { handedOn = Options().ExclHidden != 0; });
    Control<QPushButton>("ok")->click();
    QApplication::processEvents();
    RemoveOptionsAppliedHook(hook);
    ASSERT_FALSE(window_);
    EXPECT_EQ(Stored("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toStdString());
    // What keeps its own copy of an option gets the saved value at OK.
    EXPECT_TRUE(handedOn);

    // A stored message sent now goes out through the account just saved.
    MessagesFileAccess access;
    // The local access object is installed only while it lives; it is uninstalled before the test
    // ends.
    InstallMessagesAccess(&access);
    MessagesFileManager& f = Messages_File();
    // kLevelBenign is the success level checked for each file call.
    ASSERT_EQ(f.Open(), data::kLevelBenign);
    ASSERT_EQ(f.PrimeRecord(), data::kLevelBenign);
    f.rec().MailType = "Email";
    f.rec().EmailTo = "bob@example.com";
    f.rec().Subject = "Minutes";
    f.rec().Message = "Attached.";
    ASSERT_EQ(f.Insert(), data::kLevelBenign);
    // The ID is read after Insert and passed to the send call before the file is closed.
    const int32_t id = f.rec().EmailID;
    f.Close();
    QObject receiver;
    std::optional<int32_t> result;
    // The callback is tied to receiver and reaches it through the event loop, so WaitFor has to
    // pump until result is set.
    SendEmailMessageAsync(id, false, true, &receiver, [&](int32_t r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    InstallMessagesAccess(nullptr);
    // A result of 0 and no "Error!" box show that the send used the settings stored by OK, without
    // the window being opened again.
    EXPECT_EQ(*result, 0);
    EXPECT_FALSE(Shown("Error!", kEmailNotSetup));
    const auto mails = server.Received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcpt, std::vector<std::string>{"bob@example.com"});
}

}  // namespace
}  // namespace kr::test
