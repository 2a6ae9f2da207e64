/*
 * Builds and runs the "Options" window. SetupLayout::Build creates every tab and control and keeps
 * pointers to them, and the SetupWindow overrides of WindowManager's hooks drive the window. Init
 * fills the controls, binds most of them straight to the option globals and records what was
 * shown. TakeOpened fills the date format list, TakeAccepted handles the Info and test mail
 * buttons, and TakeCompleted checks the passwords and saves. TakeCancelled reloads the stored
 * settings to undo the live edits. Setup() is the entry point: it checks the password, may warn
 * about "/I", then calls the window.
 */
#include "dictionary/windows/Setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dictionary/GlobalErrors.h"
#include "dictionary/Settings.h"
#include "dictionary/windows/fPasswordValidation.h"
#include "organiser/MailSender.h"
#include "organiser/MailSettings.h"
#include "organiser/MailWorker.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/WindowPosition.h"

namespace kr {

namespace {

// Shown by Setup() as a warning when "/I" is on the command line and "/CONFIG" is not.
constexpr const char* kInactiveWarning =
    "The task scheduler has been \"inactivated\" using the /I command line parameter.";
// Shown by TakeAccepted when the General tab's Info button is pressed.
constexpr const char* kGeneralInfo =
    "Tasks will be skipped if the system date is greater than the task date by the number of days set here "
    "(default is 1).  Kairoll will optionally issue a warning (determined by the \"Warn if not run on specified "
    "date\" checkbox in Update Schedule, Advanced Settings).";
// Shown by TakeAccepted when the Scripting tab's Info button is pressed.
constexpr const char* kScriptingInfo =
    "This applies to starting programs from within scripting.  When \"Display Message\", \"File Action\", and "
    "\"Send Email\" script actions are processed, the file names and paths are \"translated\" using the values set "
    "internally or by the \"Set Value\" script action.\n\n"
    "An example would be to copy a file to another file named using today's date: \"File Action: Copy File "
    "c:\\this.txt d:\\[DATE].txt\". \n\n"
    "Leave this option unchecked if you need to send a literal \"[\" to the programs you are starting. ";
// Shown after a successful OK when SaveOptions reports that the date format changed.
constexpr const char* kDateFormatInfo =
    "Date format changes will not affect currently open windows.  You can close and re-open windows, or exit and "
    "restart Kairoll to view information using the new date format.";

// Creates a check box owned by parent and sets its object name from name; Spin and Entry below
// follow the same pattern for their control types.
QCheckBox* Check(QWidget* parent, const char* text, const char* name) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

// The spin box accepts only lo..hi inclusive, and Qt clamps any value set outside that range. For
// example, a stored 5000 in a 0..999 box shows as 999.
QSpinBox* Spin(QWidget* parent, int lo, int hi, const char* name) {
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setObjectName(QString::fromUtf8(name));
    return s;
}

// Qt truncates both typed text and text set through setText to maxLength characters.
QLineEdit* Entry(QWidget* parent, int maxLength, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    e->setObjectName(QString::fromUtf8(name));
    return e;
}

// A prompt with its example after it in parentheses.
QLabel* Prompt(QWidget* parent, const char* prompt, const char* example) {
    // For example, Prompt(w, "SMTP Mail Host", "e.g. mail.example.com") gives the label "SMTP Mail
    // Host (e.g. mail.example.com)".
    return new QLabel(QString::fromUtf8(prompt) + QStringLiteral(" (") + QString::fromUtf8(example) + ")", parent);
}

// The control shows the flag and writes it back on every change.
void BindFlag(QCheckBox* box, OptionFlag& flag) {
    // Any nonzero value shows as checked, and a toggle writes back exactly 1 or 0. The lambda
    // holds flag by reference, so flag must outlive the box; the connection ends when the box, its
    // context object, is destroyed.
    box->setChecked(flag.load() != 0);
    QObject::connect(box, &QCheckBox::toggled, box, [&flag](bool on) { flag = on ? 1 : 0; });
}

// The value is set before the connection exists, so loading never writes back. A stored value
// outside the box's range is clamped only on screen, and the global keeps it until the user edits
// the box.
void BindLong(QSpinBox* spin, OptionLong& value) {
    spin->setValue(value.load());
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [&value](int v) { value = v; });
}

// Shows the ClipRight form of the stored text. The entry's maxLength may truncate it, but that
// happens before the connection, so it is not written back. Each later keystroke writes the whole
// text as UTF-8.
template <std::size_t N>
void BindText(QLineEdit* entry, OptionText<N>& text) {
    entry->setText(QString::fromStdString(ClipRight(text.get())));
    QObject::connect(entry, &QLineEdit::textChanged, entry,
                     [&text](const QString& v) { text = v.toStdString(); });
}

}  // namespace

// Only creates the controls and stores their pointers; no values are loaded here, so Build must
// run before Init and Bind use the members. Each page is created without a parent and reparented
// by addTab, and each layout item is reparented to its layout's widget, so deleting window deletes
// every control.
void SetupLayout::Build() {
    // A dialog, so that it opens over the frame that calls it.
    window = new QWidget(nullptr, Qt::Dialog);
    window->setWindowTitle(QStringLiteral("Options"));
    // Holds the tab sheet above the bottom row of "Scheduler active", OK and Cancel.
    auto* outer = new QVBoxLayout(window);
    sheet = new QTabWidget(window);
    sheet->setObjectName(QStringLiteral("sheet"));
    sheet->setUsesScrollButtons(false);  // all eight tabs in view
    outer->addWidget(sheet);

    // Start Up
    auto* startUp = new QWidget;
    auto* su = new QVBoxLayout(startUp);
    auto* viewGroup = new QGroupBox(QStringLiteral("\"View Schedule\" Defaults"), startUp);
    auto* vg = new QVBoxLayout(viewGroup);
    showSchedule = Check(viewGroup, "Show Schedule at start up", "showSchedule");
    fullSchedule = Check(viewGroup, "Show full schedule initially (\"All By Date\" tab)", "fullSchedule");
    activeOnly = Check(viewGroup, "Only show active tasks initially", "activeOnly");
    vg->addWidget(showSchedule);
    vg->addWidget(fullSchedule);
    vg->addWidget(activeOnly);
    su->addWidget(viewGroup);
    showToDo = Check(startUp, "Show To Do List at start up", "showToDo");
    showContacts = Check(startUp, "Show Contacts at start up", "showContacts");
    showClipboard = Check(startUp, "Show Clipboard Manager at start up", "showClipboard");
    startMinimized = Check(startUp, "Minimize at start up", "startMinimized");
    // The casts give the initializer list a single element type, QWidget*, so the four boxes can
    // be added in one loop.
    for (QWidget* w : {static_cast<QWidget*>(showToDo), static_cast<QWidget*>(showContacts),
                       static_cast<QWidget*>(showClipboard), static_cast<QWidget*>(startMinimized)})
        su->addWidget(w);
    su->addStretch();
    sheet->addTab(startUp, QStringLiteral("Start Up"));

    // General
    auto* general = new QWidget;
    auto* ge = new QVBoxLayout(general);
    auto* dateRow = new QHBoxLayout;
    auto* dateLabel = new QLabel(QStringLiteral("Display date in format:"), general);
    dateFormat = new QComboBox(general);
    dateFormat->setObjectName(QStringLiteral("dateFormat"));
    dateLabel->setBuddy(dateFormat);
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(dateFormat);
    dateRow->addStretch();
    ge->addLayout(dateRow);
    noTray = Check(general, "Do not place in tray when minimized", "noTray");
    maximizeOnRun = Check(general, "Restore for \"Run Program\" tasks", "maximizeOnRun");
    maximizeOnRun->setToolTip(QStringLiteral("If iconized, restore before running a \"run program\" task"));
    minimizeOnClose = Check(general, "Minimize to system tray instead of exiting", "minimizeOnClose");
    minimizeOnClose->setToolTip(QStringLiteral("Minimize to system tray on \"Close Window\""));
    ge->addWidget(noTray);
    ge->addWidget(maximizeOnRun);
    ge->addWidget(minimizeOnClose);
    auto* skipRow = new QHBoxLayout;
    auto* skipLabel = new QLabel(QStringLiteral("Skip tasks if overdue by"), general);
    // The range 0..999 means a stored value above 999 shows as 999 but is stored unchanged unless
    // edited.
    skipDays = Spin(general, 0, 999, "skipDays");
    skipDays->setSpecialValueText(QStringLiteral(" "));  // blank when 0
    skipLabel->setBuddy(skipDays);
    generalInfo = new QPushButton(QStringLiteral("Info"), general);
    generalInfo->setObjectName(QStringLiteral("generalInfo"));
    skipRow->addWidget(skipLabel);
    skipRow->addWidget(skipDays);
    skipRow->addWidget(new QLabel(QStringLiteral("day(s)"), general));
    skipRow->addWidget(generalInfo);
    skipRow->addStretch();
    ge->addLayout(skipRow);
    ge->addStretch();
    sheet->addTab(general, QStringLiteral("General"));

    // Messages
    auto* messages = new QWidget;
    auto* me = new QVBoxLayout(messages);
    useKRMsg = Check(messages, "Use external message program (\"start in new process\")", "useKRMsg");
    useModal = Check(messages, "Use \"Stay on top\" attribute for message windows", "useModal");
    me->addWidget(useKRMsg);
    me->addWidget(useModal);
    auto* mf = new QFormLayout;
    repeatAlarm = Spin(messages, 0, 9999, "repeatAlarm");
    maxAlarmTime = Spin(messages, 0, 9999, "maxAlarmTime");
    snooze = Spin(messages, 0, 9999, "snooze");
    // Builds a row of the spin box followed by its note label; the row layout is handed to addRow,
    // which takes ownership of it.
    auto withNote = [messages](QSpinBox* s, const char* note) {
        auto* row = new QHBoxLayout;
        row->addWidget(s);
        row->addWidget(new QLabel(QString::fromUtf8(note), messages));
        row->addStretch();
        return row;
    };
    mf->addRow(QStringLiteral("Repeat alarms every # seconds:"), withNote(repeatAlarm, "(0=do not repeat)"));
    mf->addRow(QStringLiteral("Maximum alarm time (minutes):"), withNote(maxAlarmTime, "(0=infinite)"));
    mf->addRow(QStringLiteral("Snooze interval (minutes):"), withNote(snooze, "(0=default)"));
    me->addLayout(mf);
    me->addStretch();
    sheet->addTab(messages, QStringLiteral("Messages"));

    // History
    auto* history = new QWidget;
    auto* hi = new QVBoxLayout(history);
    auto* expRow = new QHBoxLayout;
    auto* expLabel = new QLabel(QStringLiteral("Removed completed tasks after"), history);
    // Negative values are accepted here, unlike the other spin boxes; the two labels below give
    // the meaning of 0 and -1.
    historyExpires = Spin(history, -99999, 999999, "historyExpires");
    expLabel->setBuddy(historyExpires);
    expRow->addWidget(expLabel);
    expRow->addWidget(historyExpires);
    expRow->addWidget(new QLabel(QStringLiteral("days"), history));
    expRow->addStretch();
    hi->addLayout(expRow);
    hi->addWidget(new QLabel(QStringLiteral("0 = never remove completed tasks."), history));
    hi->addWidget(new QLabel(QStringLiteral("-1 = remove completed tasks immediately"), history));
    removeUncompleted = Check(history, "Also remove uncompleted tasks", "removeUncompleted");
    logEvents = Check(history, "Log events to ASCII text file", "logEvents");
    logExitCodes = Check(history, "Log exit codes", "logExitCodes");
    hi->addWidget(removeUncompleted);
    hi->addWidget(logEvents);
    hi->addWidget(logExitCodes);
    hi->addStretch();
    sheet->addTab(history, QStringLiteral("History"));

    // Scripting
    auto* scripting = new QWidget;
    auto* sc = new QVBoxLayout(scripting);
    auto* sf = new QFormLayout;
    // Keeps both spin boxes at their natural width instead of stretching across the form.
    sf->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // Range 0..999 for both; these two boxes are not bound, and Edits reads their values only on
    // OK.
    sendInterval = Spin(scripting, 0, 999, "sendInterval");
    burstSize = Spin(scripting, 0, 999, "burstSize");
    sf->addRow(QStringLiteral("Send Interval (1/100ths of a second):"), sendInterval);
    sf->addRow(QStringLiteral("Maximum number of characters per send group:"), burstSize);
    sc->addLayout(sf);
    saveScripts = Check(scripting, "Save script information on completed tasks", "saveScripts");
    sc->addWidget(saveScripts);
    auto* trRow = new QHBoxLayout;
    translateFilenames = Check(scripting, "Translate \"values\" when starting a program", "translateFilenames");
    scriptingInfo = new QPushButton(QStringLiteral("Info"), scripting);
    scriptingInfo->setObjectName(QStringLiteral("scriptingInfo"));
    trRow->addWidget(translateFilenames);
    trRow->addWidget(scriptingInfo);
    trRow->addStretch();
    sc->addLayout(trRow);
    exclHidden = Check(scripting, "Exclude hidden windows in comparisons and lists", "exclHidden");
    newProc16 = Check(scripting, "Start each 16-bit application in a new process (NT Only)", "newProc16");
    sc->addWidget(exclHidden);
    sc->addWidget(newProc16);
    sc->addStretch();
    sheet->addTab(scripting, QStringLiteral("Scripting"));

    // Clipboard
    auto* clipboard = new QWidget;
    auto* cl = new QVBoxLayout(clipboard);
    monitorClipboard = Check(clipboard, "Monitor clipboard", "monitorClipboard");
    cl->addWidget(monitorClipboard);
    auto* entRow = new QHBoxLayout;
    auto* entLabel = new QLabel(QStringLiteral("Maximum number of entries to retain:"), clipboard);
    maxClipboardEntries = Spin(clipboard, 0, 999999, "maxClipboardEntries");
    entLabel->setBuddy(maxClipboardEntries);
    entRow->addWidget(entLabel);
    entRow->addWidget(maxClipboardEntries);
    entRow->addStretch();
    cl->addLayout(entRow);
    useExternalClipboard = Check(clipboard, "Use external Clipboard Manager", "useExternalClipboard");
    clipboardOnTop = Check(clipboard, "Stay on top (external Clipboard manager only)", "clipboardOnTop");
    cl->addWidget(useExternalClipboard);
    cl->addWidget(clipboardOnTop);
    cl->addStretch();
    sheet->addTab(clipboard, QStringLiteral("Clipboard"));

    // Email
    auto* email = new QWidget;
    auto* em = new QVBoxLayout(email);
    auto* ef = new QFormLayout;
    // Each email entry caps its text at 254 characters.
    senderName = Entry(email, 254, "senderName");
    sender = Entry(email, 254, "sender");
    host = Entry(email, 254, "host");
    newsSender = Entry(email, 254, "newsSender");
    newsHost = Entry(email, 254, "newsHost");
    ef->addRow(Prompt(email, "Sender Name", "e.g. Jane Smith"), senderName);
    ef->addRow(Prompt(email, "Email Reply-to Address", "e.g. jane@example.com"), sender);
    ef->addRow(Prompt(email, "SMTP Mail Host", "e.g. mail.example.com"), host);
    ef->addRow(Prompt(email, "News Reply-to Address", "e.g. jane@example.com"), newsSender);
    ef->addRow(Prompt(email, "News Host", "e.g. news.example.com"), newsHost);
    em->addLayout(ef);
    auto* testRow = new QHBoxLayout;
    testSettings = new QPushButton(QStringLiteral("&Test Settings"), email);
    testSettings->setObjectName(QStringLiteral("testSettings"));
    testRow->addStretch();
    testRow->addWidget(testSettings);
    em->addLayout(testRow);
    em->addStretch();
    sheet->addTab(email, QStringLiteral("Email"));

    // Security
    auto* security = new QWidget;
    auto* se = new QVBoxLayout(security);
    se->addWidget(new QLabel(QStringLiteral("If the system is locked, you will need to enter a password"), security));
    se->addWidget(new QLabel(QStringLiteral("before you will be allowed to add, change, or delete tasks."), security));
    systemLocked = Check(security, "System Locked", "systemLocked");
    se->addWidget(systemLocked);
    auto* pf = new QFormLayout;
    // Capped at 32 characters. These two entries are not bound; Edits reads them for the match
    // check and save on OK.
    password = Entry(security, 32, "password");
    confirm = Entry(security, 32, "confirm");
    password->setEchoMode(QLineEdit::Password);
    confirm->setEchoMode(QLineEdit::Password);
    pf->addRow(QStringLiteral("Password to lock/unlock system:"), password);
    pf->addRow(QStringLiteral("Confirm password:"), confirm);
    se->addLayout(pf);
    se->addStretch();
    sheet->addTab(security, QStringLiteral("Security"));

    // Lies outside the sheet, so these three controls are visible on every tab.
    auto* bottom = new QHBoxLayout;
    schedulerActive = Check(window, "Scheduler active", "schedulerActive");
    ok = new QPushButton(QStringLiteral("&OK"), window);
    ok->setObjectName(QStringLiteral("ok"));
    // Makes Enter activate OK.
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), window);
    cancel->setObjectName(QStringLiteral("cancel"));
    bottom->addWidget(schedulerActive);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    outer->addLayout(bottom);
}

// Registers the window under kSetupProcedure, the same name Setup() gives GlobalErrors.
SetupWindow::SetupWindow() : WindowManager(kSetupProcedure) {}

// Builds the whole layout and hands the top-level widget to WindowManager.
QWidget* SetupWindow::MakeWindow() {
    ui_.Build();
    // Called from the tray menu too, where it does not restore the frame.
    ui_.window->setProperty(kShowsWithoutFrame, true);
    return ui_.window;
}

// The order matters. OK and Cancel are registered first. The password fields are filled from
// SysPwd, and DefaultEmailSettings runs before Bind so that the email entries show the globals as
// it leaves them. Tab highlighting starts, and only then is shown_ recorded from the filled
// controls, so it reflects what the user actually sees.
bool SetupWindow::Init() {
    SetOkControl(ui_.ok);
    SetCancelControl(ui_.cancel);
    // Both fields get the same stored password, so an untouched pair passes the match check on OK.
    const std::string pwd = ClipRight(Options().SysPwd.get());
    ui_.password->setText(QString::fromStdString(pwd));
    ui_.confirm->setText(QString::fromStdString(pwd));
    DefaultEmailSettings();
    Bind();
    tabs_.Init(ui_.window);
    tabs_.Refresh();
    // What the controls show now (the date format list, filled once the
    // window is up, stands for the date format held).
    shown_ = OptionsToStore(Edits(), GetSetting("StartUpActive", "", Options().ININame.get()));
    // A setting the program holds unstored counts as read at its stored
    // value, so OK stores what the window shows of it.
    for (const std::string& name : SettingsHeldUnstored())
        for (StoredSetting& s : shown_)
            if (s.first == name) s.second = GetSetting(name);
    // shown_ is the baseline that SaveOptions compares against on OK.
    return true;
}

// Every BindFlag, BindLong and BindText call loads its control from an option global and writes
// each change straight back. Edits therefore take effect before OK, and Cancel relies on
// LoadSettings to undo them. The send timing, passwords and date format are the controls not bound
// here.
void SetupWindow::Bind() {
    OptionGlobals& o = Options();
    // "Show Schedule at start up" edits the global, which is stored inverted.
    BindFlag(ui_.showSchedule, o.StartUpSchedule);
    BindFlag(ui_.fullSchedule, o.FullSchedule);
    BindFlag(ui_.activeOnly, o.GlobalActiveOnly);
    BindFlag(ui_.showToDo, o.StartUpTodo);
    BindFlag(ui_.showContacts, o.StartupContacts);
    BindFlag(ui_.showClipboard, o.StartupClipboardSaver);
    BindFlag(ui_.startMinimized, o.StartUpMinimized);
    BindFlag(ui_.noTray, o.NoTray);
    BindFlag(ui_.maximizeOnRun, o.MaximizeOnRun);
    BindFlag(ui_.minimizeOnClose, o.MinimizeOnCloseRequest);
    BindLong(ui_.skipDays, o.SkipIfDaysPassed);
    BindFlag(ui_.useKRMsg, o.UseExternalMessage);
    BindFlag(ui_.useModal, o.UseModalMessage);
    BindLong(ui_.repeatAlarm, o.RepeatAlarmInterval);
    BindLong(ui_.maxAlarmTime, o.MaxAlarmTime);
    BindLong(ui_.snooze, o.SnoozeInterval);
    BindLong(ui_.historyExpires, o.HistoryExpires);
    BindFlag(ui_.removeUncompleted, o.RemoveUncompleted);
    BindFlag(ui_.logEvents, o.GlobalUseLog);
    BindFlag(ui_.logExitCodes, o.LogExitCodes);
    // The send timing is a copy: it takes effect through OK only.
    ui_.sendInterval->setValue(o.GlobalDelay.load());
    ui_.burstSize->setValue(o.BurstSize.load());
    BindFlag(ui_.saveScripts, o.SaveScripts);
    BindFlag(ui_.translateFilenames, o.TranslateFilenames);
    BindFlag(ui_.exclHidden, o.ExclHidden);
    BindFlag(ui_.newProc16, o.NewProc16);
    BindFlag(ui_.monitorClipboard, o.MonitorClipboard);
    BindLong(ui_.maxClipboardEntries, o.MaxClipboardEntries);
    BindFlag(ui_.useExternalClipboard, o.CM_UseEx);
    BindFlag(ui_.clipboardOnTop, o.CM_OnTop);
    BindText(ui_.senderName, o.Email_SenderName);
    BindText(ui_.sender, o.Email_Sender);
    BindText(ui_.host, o.Email_Host);
    BindText(ui_.newsSender, o.News_Sender);
    BindText(ui_.newsHost, o.News_Host);
    BindFlag(ui_.systemLocked, o.SysLock);
    BindFlag(ui_.schedulerActive, o.StartUpActive);
    // This is the second slot on toggled, after the one BindFlag added, and Qt runs them in
    // connection order. The flag stays true even if the box is toggled back to its first state,
    // and Edits passes it on as schedulerActiveChanged.
    QObject::connect(ui_.schedulerActive, &QCheckBox::toggled, ui_.window, [this](bool) { activeChanged_ = true; });

    // The enabled states start from the globals as loaded and then follow the two check boxes
    // through the connections below.
    const bool locked = o.SysLock != 0;
    ui_.password->setEnabled(locked);
    ui_.confirm->setEnabled(locked);
    ui_.maxClipboardEntries->setEnabled(o.MonitorClipboard != 0);
    QObject::connect(ui_.systemLocked, &QCheckBox::toggled, ui_.window, [this](bool on) {
        ui_.password->setEnabled(on);
        ui_.confirm->setEnabled(on);
    });
    QObject::connect(ui_.monitorClipboard, &QCheckBox::toggled, ui_.window,
                     [this](bool on) { ui_.maxClipboardEntries->setEnabled(on); });
}

// Runs on each opening, so the list is cleared first to avoid duplicates. The held date code is
// turned into its list name; a name that has a non-empty code but is missing from the list is
// appended, so it can still be selected. If current is empty, findText returns -1,
// setCurrentIndex(-1) leaves no selection, and Edits then reports an empty date entry.
void SetupWindow::TakeOpened() {
    ui_.dateFormat->clear();
    for (const DateFormatEntry& e : kDateFormatList) ui_.dateFormat->addItem(QString::fromUtf8(e.name));
    const std::string current = DateFormatName(Options().GlobalDateFormat.get());
    // A code the list does not offer is shown by its own example.
    if (!current.empty() && DateFormatCode(current) != "" &&
        ui_.dateFormat->findText(QString::fromStdString(current)) < 0)
        ui_.dateFormat->addItem(QString::fromStdString(current));
    ui_.dateFormat->setCurrentIndex(ui_.dateFormat->findText(QString::fromStdString(current)));
    // Kept so that SaveOptions can tell whether the user picked a different format.
    dateEntryOnOpening_ = current;
}

// Dispatches button presses by comparing the sender with the stored control pointers; any other
// control is ignored.
void SetupWindow::TakeAccepted(QObject* control) {
    if (control == ui_.generalInfo) {
        Message(kGeneralInfo, "Note");
    } else if (control == ui_.scriptingInfo) {
        Message(kScriptingInfo, "Info");
    } else if (control == ui_.testSettings) {
        SendTestMail();
    }
}

// Only a tab change on the sheet refreshes the tab highlighting.
void SetupWindow::TakeNewSelection(QObject* control) {
    if (control == ui_.sheet) tabs_.Refresh();
}

// Collects the values that are not bound to globals, together with the date format state recorded
// at opening and the scheduler toggle flag. An index of -1, meaning no selection, gives an empty
// dateEntry.
OptionsEdits SetupWindow::Edits() const {
    OptionsEdits e;
    e.password = ui_.password->text().toStdString();
    e.confirm = ui_.confirm->text().toStdString();
    e.scriptingDelay = ui_.sendInterval->value();
    e.burstSize = ui_.burstSize->value();
    e.dateEntry = ui_.dateFormat->currentIndex() < 0 ? std::string() : ui_.dateFormat->currentText().toStdString();
    e.dateEntryOnOpening = dateEntryOnOpening_;
    e.schedulerActiveChanged = activeChanged_;
    return e;
}

// Reads the sender, host and name from the globals, which the bound entries have already updated,
// so the test uses unsaved edits. The organization is not edited in this window. The empty check
// runs before the sending_ check, so missing fields are reported even while a send is in flight.
void SetupWindow::SendTestMail() {
    OptionGlobals& o = Options();
    const std::string sender = Trim(o.Email_Sender.get());
    const std::string host = Trim(o.Email_Host.get());
    if (sender.empty() || host.empty()) {
        Message("You must enter your reply to address and mail host.", "Error");
        return;
    }
    // A second press during a send does nothing; the button is also disabled until the callback
    // runs.
    if (sending_) return;
    const std::string name = Trim(o.Email_SenderName.get());
    const std::string org = Trim(o.Email_Organization.get());
    auto mail = std::make_shared<MailSender>();
    mail->Init();
    mail->SetServerMode(1);
    mail->SetDebugFile("inmail.log");
    mail->SetMailHost(host);
    // With a name N and sender S the From line is "N" <S>; with an empty name it is just S.
    mail->SetFrom(name.empty() ? sender : "\"" + name + "\" <" + sender + ">");
    mail->SetReturnPath(sender);
    if (!org.empty()) mail->SetOrganization(org);
    mail->SetMailer(std::string(kMailerName));
    mail->SetSubject(kTestMailSubject);
    // The test goes to the reply-to address itself.
    mail->AddTo(name, sender);
    mail->SetMessageText("This is a test e-mail from " + name + "\r\nsent by " + std::string(kMailerName) +
                             " to check its mail settings.\r\n",
                         kMailMessageTypeText);
    // The send runs on a worker, so the scheduler's timer goes on meanwhile.
    sending_ = true;
    ui_.testSettings->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The QPointer becomes null if the window is destroyed before the send finishes. The callback
    // then returns before touching this or the cursor.
    QPointer<QWidget> window = ui_.window;
    StartMailSend(mail, ui_.window, [this, window](int32_t result, std::shared_ptr<MailSender> sent) {
        // A window closed meanwhile has put the cursor back itself.
        if (!window || !sending_) return;
        QApplication::restoreOverrideCursor();
        sending_ = false;
        ui_.testSettings->setEnabled(true);
        if (result == kMailSent)
            Message("Test message sent without errors.", "Success");
        else
            Message("Test message not sent.\r\n\r\nError:  " + sent->ErrorText(result), "Warning");
    });
}

// A password mismatch switches to the Security tab, which is the password entry's parent page,
// focuses the entry and returns false without saving anything. Otherwise every setting is saved
// and true is returned.
bool SetupWindow::TakeCompleted() {
    const OptionsEdits e = Edits();
    // The lock state comes from the bound global, so it is the state shown in the window.
    if (!LockPasswordsAgree(Options().SysLock != 0, e)) {
        Message("The system lock passwords do not match.", "Error");
        ui_.sheet->setCurrentWidget(ui_.password->parentWidget());
        ui_.password->setFocus();
        return false;
    }
    // Passing shown_ lets SaveOptions store only what changed since opening.
    const OptionsSaveResult r = SaveOptions(e, &shown_);
    if (r.dateFormatChanged) Message(kDateFormatInfo, "Information");
    return true;
}

// LoadSettings runs before the base handler so the globals are restored before the window closes.
void SetupWindow::TakeCancelled() {
    // Undoes what the bound controls changed.
    LoadSettings();
    WindowManager::TakeCancelled();
}

// Restores the override cursor only if a send set it. Clearing sending_ makes a later send
// callback return early, so the cursor is never restored twice.
void SetupWindow::Kill() {
    tabs_.Kill();
    if (sending_) QApplication::restoreOverrideCursor();
    sending_ = false;
}

// Returns nullptr if the password check fails or Call returns false. The QPointer turns null if
// the manager is deleted during Call, so the returned pointer never dangles.
SetupWindow* Setup() {
    if (!fPasswordValidation()) return nullptr;
    GlobalErrors().SetProcedureName(kSetupProcedure);
    if (CommandLineHas("/I") && !CommandLineHas("/CONFIG")) Message(kInactiveWarning, "Warning");
    auto* w = new SetupWindow;
    QPointer<SetupWindow> guard = w;
    if (!w->Call()) return nullptr;
    return guard.data();
}

}  // namespace kr
