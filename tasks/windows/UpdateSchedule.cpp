// UpdateSchedule: the task form over the Schedule buffer, with its program
// choice. The rules live in TaskEditorRules; this window shows their answers.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "dictionary/Dictionary.h"
#include "dictionary/EventLog.h"
#include "dictionary/Settings.h"
#include "dictionary/windows/fPasswordValidation.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/data/Errors.h"
#include "platform/desktop/Sound.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/Services.h"
#include "platform/ui/WindowPosition.h"
#include "platform/ui/Icons.h"
#include "platform/ui/FormFields.h"
#include "platform/ui/RecordForm.h"
#include "platform/ui/Requests.h"
#include "platform/ui/RequiredFields.h"
#include "platform/ui/TabHighlight.h"
#include "platform/ui/WindowManager.h"
#include "scheduler/ScheduleDefaults.h"
#include "scheduler/TableScheduleStore.h"
#include "tasks/windows/TaskTransactions.h"
#include "scriptedit/ScriptCopy.h"
#include "tasks/TaskEditorRules.h"
#include "tasks/TaskReservation.h"
#include "tasks/windows/TaskWindows.h"
#include "tasks/windows/WizardSchedulePages.h"

namespace kr::tasks {

namespace {

using data::kLevelBenign;

// The time picture. Show appends "b" to it when formatting, and Store deformats typed text with
// the picture alone.
constexpr const char* kTimePicture = "@t3";

// A function-local static, so it exists before any module registers an opener. It stays empty
// until SetScriptListOpener, and every caller tests it before calling it.
ScriptListOpenerFn& ScriptListOpener() {
    static ScriptListOpenerFn opener;
    return opener;
}

// A row of radio buttons for an option field.
struct Option {
    QGroupBox* box = nullptr;
    QButtonGroup* group = nullptr;
    std::vector<QRadioButton*> radios;
    // Each radio is named "name:value", for example "taskType:Both". vertical picks a column
    // instead of a row.
    void Build(QWidget* parent, const char* title, const std::vector<const char*>& values, const char* name,
               bool vertical = false) {
        box = new QGroupBox(title, parent);
        box->setObjectName(name);
        group = new QButtonGroup(box);
        QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
        for (const char* v : values) {
            auto* r = new QRadioButton(v, box);
            r->setObjectName(QString(name) + ":" + v);
            group->addButton(r);
            radios.push_back(r);
            l->addWidget(r);
        }
    }
    // Returns the text of the checked radio, or an empty string when none is checked. Store then
    // leaves the field unchanged.
    std::string Value() const {
        for (auto* r : radios)
            if (r->isChecked()) return r->text().toStdString();
        return {};
    }
    // Exclusivity is turned off while setting, because an exclusive group will not uncheck its
    // last checked button. A value matching no radio, such as an empty type, therefore leaves all
    // of them unchecked.
    void Set(const std::string& v) {
        group->setExclusive(false);
        for (auto* r : radios) r->setChecked(r->text().toStdString() == v);
        group->setExclusive(true);
    }
    // TakeAccepted routes a click on the box or on any of its radios to the option's rule.
    bool Owns(QObject* c) const {
        if (c == box) return true;
        for (auto* r : radios)
            if (c == r) return true;
        return false;
    }
};

// The task form's controls on five tabs (Task, Command, Message, When, Advanced), plus the picture
// and the OK and Cancel row. Build creates them all under one window.
struct UpdateScheduleLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QWidget *taskTab = nullptr, *commandTab = nullptr, *messageTab = nullptr, *whenTab = nullptr,
            *advancedTab = nullptr;
    Option taskType;
    QComboBox* category = nullptr;
    QPushButton* categoryLookup = nullptr;
    QLineEdit* description = nullptr;
    QLineEdit* command = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* browseProgram = nullptr;
    QPushButton* scripting = nullptr;
    QPlainTextEdit* message = nullptr;
    Option scheduleType;
    QGroupBox* everyGroup = nullptr;
    QCheckBox *first = nullptr, *second = nullptr, *third = nullptr, *fourth = nullptr, *last = nullptr,
              *monthEnd = nullptr;
    // Index 0 is Sunday through 6 Saturday, matching the day arrays in Show and Store.
    std::array<QCheckBox*, 7> weekdays{};
    QLabel* everyPrompt = nullptr;
    QSpinBox* every = nullptr;
    Option everyType;
    Option repeat;
    QLabel* offsetPrompt = nullptr;
    QSpinBox* offset = nullptr;
    QPushButton* tips = nullptr;
    QPushButton* except = nullptr;
    QLineEdit* date = nullptr;
    QPushButton* datePick = nullptr;
    QLabel* timePrompt = nullptr;
    QLineEdit* time = nullptr;
    QLineEdit* lastRunDate = nullptr;
    QLineEdit* lastRunTime = nullptr;
    QCheckBox* skipNext = nullptr;
    QLineEdit* warnDate = nullptr;
    QPushButton* warnPick = nullptr;
    QLineEdit* warnTime = nullptr;
    QCheckBox* alarm = nullptr;
    QLabel* wavPrompt = nullptr;
    QLineEdit* wavFile = nullptr;
    QPushButton* wavBrowse = nullptr;
    QPushButton* wavPlay = nullptr;
    QCheckBox *warn = nullptr, *skipIfMissed = nullptr, *userSkip = nullptr, *skipIfScript = nullptr,
              *noHistory = nullptr, *disable = nullptr;
    QLabel* picture = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    // The tip serves as both tooltip and status tip. A max of 0 leaves Qt's default length.
    static QLineEdit* Entry(QWidget* parent, const char* name, const char* tip, int max = 0) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        e->setToolTip(tip);
        e->setStatusTip(tip);
        if (max) e->setMaxLength(max);
        return e;
    }
    static QCheckBox* Check(QWidget* parent, const char* text, const char* name, const char* tip = nullptr) {
        auto* c = new QCheckBox(text, parent);
        c->setObjectName(name);
        if (tip) c->setToolTip(tip);
        return c;
    }
    // autoDefault is off, so focusing one of these buttons never takes the default role from OK.
    // Buttons labelled "..." are narrowed to the width of "...." plus 16 pixels.
    static QPushButton* Button(QWidget* parent, const char* text, const char* name, const char* tip = nullptr,
                               const char* icon = nullptr) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(name);
        b->setAutoDefault(false);
        if (tip) b->setToolTip(tip);
        if (icon) b->setIcon(IconByName(icon));
        if (std::string_view(text) == "...") b->setMaximumWidth(b->fontMetrics().horizontalAdvance("....") + 16);
        return b;
    }
    static QLabel* Prompt(QWidget* parent, const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, parent);
        l->setBuddy(buddy);
        return l;
    }

    void Build() {
        window = new QWidget;
        window->setWindowTitle("Update the Schedule");
        window->setWindowIcon(IconByName("timedate.ico"));
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        sheet->setObjectName("sheet");
        v->addWidget(sheet);

        // Task
        taskTab = new QWidget;
        {
            auto* g = new QGridLayout(taskTab);
            taskType.Build(taskTab, "Task Type", {"Run Program", "Display Message", "Both", "None"}, "taskType",
                           true);
            taskType.box->setToolTip("Basic - Task Type (Message/Program/Both/Reminder)");
            g->addWidget(taskType.box, 0, 0, 1, 3);
            category = new QComboBox(taskTab);
            category->setObjectName("category");
            category->setToolTip("Basic - Task Category");
            category->setStatusTip("Basic - Task Category");
            categoryLookup = Button(taskTab, "...", "categoryLookup");
            g->addWidget(Prompt(taskTab, "&Category:", category), 1, 0);
            g->addWidget(category, 1, 1);
            g->addWidget(categoryLookup, 1, 2);
            description = Entry(taskTab, "description", "Description or Title of Task", 40);
            g->addWidget(Prompt(taskTab, "&Description:", description), 2, 0);
            g->addWidget(description, 2, 1, 1, 2);
            g->setRowStretch(3, 1);
        }
        sheet->addTab(taskTab, "Task");

        // Command
        commandTab = new QWidget;
        {
            auto* g = new QGridLayout(commandTab);
            g->addWidget(new QLabel("Enter any valid program name, along with the parameters it needs here...",
                                    commandTab),
                         0, 0, 1, 3);
            command = Entry(commandTab, "command", "Program to start", 255);
            g->addWidget(Prompt(commandTab, "Comma&nd:", command), 1, 0);
            g->addWidget(command, 1, 1, 1, 2);
            g->addWidget(new QLabel("If the program must be started from a specific directory or folder, enter it "
                                    "here...",
                                    commandTab),
                         2, 0, 1, 3);
            path = Entry(commandTab, "path", "Directory (Folder) to start the command in", 255);
            g->addWidget(Prompt(commandTab, "Start &in:", path), 3, 0);
            g->addWidget(path, 3, 1, 1, 2);
            browseProgram = Button(commandTab, "&Browse", "browseProgram", "Select a program to start", "OPEN.ICO");
            g->addWidget(browseProgram, 4, 2);
            scripting = Button(commandTab, "&Scripting", "scripting", "Send keystrokes, DDE commands, etc.",
                               "TORNTASK.ICO");
            g->addWidget(scripting, 5, 0);
            g->addWidget(new QLabel("<- Press this to send keystrokes or DDE commands", commandTab), 5, 1, 1, 2);
            g->addWidget(new QLabel("TIP:  If you just want to use scripting, enter \"N/A\" as the command above.",
                                    commandTab),
                         6, 0, 1, 3);
            g->setRowStretch(7, 1);
        }
        sheet->addTab(commandTab, "Command");

        // Message
        messageTab = new QWidget;
        {
            auto* l = new QVBoxLayout(messageTab);
            l->addWidget(new QLabel("Enter your customized message here...", messageTab));
            message = new QPlainTextEdit(messageTab);
            message->setObjectName("message");
            message->setToolTip("Message to display");
            l->addWidget(message);
        }
        sheet->addTab(messageTab, "Message");

        // When
        whenTab = new QWidget;
        {
            auto* g = new QGridLayout(whenTab);
            scheduleType.Build(whenTab, "Schedule &Type",
                               {"Once", "Day of Week", "Day of Month", "Monthly", "Yearly", "Custom"}, "scheduleType",
                               true);
            scheduleType.box->setToolTip("Basic - Task Schedule Type (Once/Repeating)");
            // The type list spans rows 0 to 2 of column 0, and the Every group spans the same rows
            // across columns 1 to 4. The date rows start at row 3 below both.
            g->addWidget(scheduleType.box, 0, 0, 3, 1);
            everyGroup = new QGroupBox("&Every...", whenTab);
            everyGroup->setObjectName("everyGroup");
            auto* eg = new QGridLayout(everyGroup);
            first = Check(everyGroup, "1st", "every1st");
            second = Check(everyGroup, "2nd", "every2nd");
            third = Check(everyGroup, "3rd", "every3rd");
            fourth = Check(everyGroup, "4th", "every4th");
            last = Check(everyGroup, "Last", "everyLast");
            monthEnd = Check(everyGroup, "Month End", "monthEnd");
            QCheckBox* ords[6] = {first, second, third, fourth, last, monthEnd};
            // Ordinals fill rows 0 to 5 of column 0, weekdays rows 0 to 6 of column 1, and the
            // Every field and its units sit in columns 2 and 3.
            for (int i = 0; i < 6; ++i) eg->addWidget(ords[i], i, 0);
            const char* names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
            for (int i = 0; i < 7; ++i) {
                weekdays[i] = Check(everyGroup, names[i], names[i]);
                eg->addWidget(weekdays[i], i, 1);
            }
            every = new QSpinBox(everyGroup);
            every->setObjectName("every");
            // 0 is allowed in the box. Whether an Every value is needed is left to the
            // required-field check on OK.
            every->setRange(0, 99999);
            every->setToolTip("Repeat Task Every...");
            everyPrompt = Prompt(everyGroup, "Every:", every);
            eg->addWidget(everyPrompt, 0, 2);
            eg->addWidget(every, 0, 3);
            everyType.Build(everyGroup, "Every Type",
                            {"minute(s)", "hour(s)", "day(s)", "week(s)", "month(s)", "year(s)"}, "everyType", true);
            eg->addWidget(everyType.box, 1, 2, 5, 2);
            repeat.Build(everyGroup, "Repeat", {"Once", "Twice - 1st, 15th", "Twice - 15th, Last"}, "repeat", true);
            repeat.box->setToolTip("Type of semi-monthly repetition");
            eg->addWidget(repeat.box, 0, 4, 3, 2);
            offset = new QSpinBox(everyGroup);
            offset->setObjectName("offset");
            // For example, "Twice - 1st, 15th" with an offset of 3 runs on the 4th and 18th, as
            // the Tips text says. The range allows up to two weeks either way.
            offset->setRange(-14, 14);
            offset->setToolTip("Number of days to offset");
            offsetPrompt = Prompt(everyGroup, "Days to Offset:", offset);
            eg->addWidget(offsetPrompt, 3, 4);
            eg->addWidget(offset, 3, 5);
            tips = Button(everyGroup, "&Tips", "tips");
            eg->addWidget(tips, 4, 5);
            except = Button(everyGroup, "E&xcept", "except");
            eg->addWidget(except, 6, 5);
            g->addWidget(everyGroup, 0, 1, 3, 4);

            date = Entry(whenTab, "date", "Next Date to Perform Task");
            datePick = Button(whenTab, "...", "datePick");
            time = Entry(whenTab, "time", "Next Time to Perform Task");
            timePrompt = Prompt(whenTab, "&Time:", time);
            g->addWidget(Prompt(whenTab, "&Next Date to Perform Task:", date), 3, 0);
            g->addWidget(date, 3, 1);
            g->addWidget(datePick, 3, 2);
            g->addWidget(timePrompt, 3, 3);
            g->addWidget(time, 3, 4);
            lastRunDate = Entry(whenTab, "lastRunDate", "Task last performed on this date");
            lastRunTime = Entry(whenTab, "lastRunTime", "Task last performed at this time");
            g->addWidget(Prompt(whenTab, "Date Last Performed:", lastRunDate), 4, 0);
            g->addWidget(lastRunDate, 4, 1);
            g->addWidget(Prompt(whenTab, "Time:", lastRunTime), 4, 3);
            g->addWidget(lastRunTime, 4, 4);
            skipNext = Check(whenTab, "&Skip Next Time", "skipNext", "Skip next occurance of this task");
            g->addWidget(skipNext, 5, 0);
            warnDate = Entry(whenTab, "warnDate", "Advance Warning Date");
            warnPick = Button(whenTab, "...", "warnPick");
            warnTime = Entry(whenTab, "warnTime", "Advance Warning Time");
            g->addWidget(Prompt(whenTab, "&Advance Warning Date:", warnDate), 6, 0);
            g->addWidget(warnDate, 6, 1);
            g->addWidget(warnPick, 6, 2);
            g->addWidget(Prompt(whenTab, "Time:", warnTime), 6, 3);
            g->addWidget(warnTime, 6, 4);
        }
        sheet->addTab(whenTab, "When");

        // Advanced
        advancedTab = new QWidget;
        {
            auto* l = new QVBoxLayout(advancedTab);
            auto* alarmBox = new QGroupBox("Alarm", advancedTab);
            auto* ag = new QGridLayout(alarmBox);
            alarm = Check(alarmBox, "Alarm", "alarm", "Play a WAV file as an alarm");
            ag->addWidget(alarm, 0, 0);
            wavFile = Entry(alarmBox, "wavFile", "WAV file to play as an alarm", 255);
            wavPrompt = Prompt(alarmBox, "WAV File to Play:", wavFile);
            ag->addWidget(wavPrompt, 1, 0);
            ag->addWidget(wavFile, 1, 1);
            wavBrowse = Button(alarmBox, "&Browse", "wavBrowse", "Select a WAV file to play as an alarm.", "OPEN.ICO");
            wavPlay = Button(alarmBox, "&Play", "wavPlay", "Let's hear it!", "SPEAKER2.ICO");
            ag->addWidget(wavBrowse, 1, 2);
            ag->addWidget(wavPlay, 1, 3);
            l->addWidget(alarmBox);
            warn = Check(advancedTab, "&Warn if not run on specified date", "warn");
            skipIfMissed = Check(advancedTab, "&Skip if not run at specified time (+/- 10 minutes)", "skipIfMissed");
            userSkip = Check(advancedTab, "&Before performing task, give option to skip", "userSkip");
            skipIfScript = Check(advancedTab, "Skip if a script is running", "skipIfScript");
            noHistory = Check(advancedTab, "No &History", "noHistory", "Do not show history (remove when completed)");
            disable = Check(advancedTab, "&Disable", "disable", "Do not perform this task");
            for (QWidget* w : {static_cast<QWidget*>(warn), static_cast<QWidget*>(skipIfMissed),
                               static_cast<QWidget*>(userSkip), static_cast<QWidget*>(skipIfScript),
                               static_cast<QWidget*>(noHistory), static_cast<QWidget*>(disable)})
                l->addWidget(w);
            l->addStretch();
        }
        sheet->addTab(advancedTab, "Advanced");

        auto* bottom = new QHBoxLayout;
        picture = new QLabel(window);
        picture->setObjectName("picture");
        // Shown beside some pages only: its room stays, so the window keeps its size.
        KeepRoomWhenHidden(picture, QSize(48, 48));
        bottom->addWidget(picture);
        bottom->addStretch();
        ok = new QPushButton("&OK", window);
        ok->setObjectName("ok");
        ok->setIcon(IconByName("OK.ICO"));
        ok->setDefault(true);
        cancel = new QPushButton("Cancel", window);
        cancel->setObjectName("cancel");
        cancel->setIcon(IconByName("CANCEL.ICO"));
        bottom->addWidget(ok);
        bottom->addWidget(cancel);
        v->addLayout(bottom);
    }
};

// Built from the global date format option on each call, so Show and Store always use the format
// currently set.
std::string DatePicture() { return "@" + Options().GlobalDateFormat.get(); }

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

// The task form, for both adding and changing a Schedule record. mode_ also gives view and delete
// modes. Controls reach the buffer only through Store and return only through Show, and the rule
// answers cached in taskView_ and scheduleView_ decide what ApplyVisibility shows.
class UpdateScheduleWindow : public WindowManager {
public:
    UpdateScheduleWindow() : WindowManager("UpdateSchedule") { SetSavePosition(true, true); }

protected:
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }

    // mode_ takes the request first, and insert_ is fixed from it for the life of the form. Every
    // opened file and held ID sets a flag that Kill checks, so a failure partway leaves nothing
    // open.
    bool Init() override {
        mode_.Take(*this);
        insert_ = Request() == kInsertRecord;
        if (!fPasswordValidation()) return false;
        EditorOpened();
        counted_ = true;
        if (Schedule_File().Open() != kLevelBenign) return false;
        scheduleOpen_ = true;
        if (Categories_File().Open() == kLevelBenign) categoriesOpen_ = true;
        SetOkControl(ui.ok);
        SetCancelControl(ui.cancel);
        GlobalRequest() = 0;
        GlobalResponse() = 0;

        Schedule& SCH = Schedule_File().rec();
        // A new record is primed and then given the defaults. Unlike the wizard, it uses
        // DefaultTaskDate. The result of ApplyNewTaskDefaults says whether the form is copying an
        // existing task.
        if (insert_) PrimeNewRecord(Schedule_File());
        if (insert_) copying_ = ApplyNewTaskDefaults(SCH, Today(), ClockTime(), DefaultTaskDate());

        tabs_.Init(ui.window, -1, -1, false, false, true, -1, 0xA7A7A7);
        // Required on OK only, and only while their part of the form is in use.
        required_.Init(ui.window);
        required_.SetMessage(ui.command, true, "Command", "Program to start", "Program to start", "SCH:Command");
        required_.SetMessage(ui.message, true, "Message", "Message to display", "Message to display", "SCH:Message");
        required_.SetMessage(ui.every, true, "Every", "Repeat Task Every...", "Repeat Task Every...", "SCH:Every");
        required_.SetMessage(ui.date, true, "Next Date to Perform Task", "Next Date to Perform Task",
                             "Next Date to Perform Task", "SCH:Date");
        required_.SetMessage(ui.time, true, "Next Time to Perform Task", "Next Time to Perform Task",
                             "Next Time to Perform Task", "SCH:Time");
        required_.SetMessage(ui.wavFile, true, "Alarm File", "WAV file to play as an alarm",
                             "WAV file to play as an alarm", "SCH:AlarmFile");
        // With the category's tooltip this becomes "Select Basic - Task Category". A tooltip
        // already set is kept.
        if (ui.categoryLookup->toolTip().isEmpty()) ui.categoryLookup->setToolTip("Select " + ui.category->toolTip());
        // Decided once, when the form opens: an opener registered later does not enable this
        // form's button.
        ui.scripting->setEnabled(static_cast<bool>(ScriptListOpener()));
        for (QWidget* w : {static_cast<QWidget*>(ui.lastRunDate), static_cast<QWidget*>(ui.lastRunTime)})
            w->setToolTip(w->toolTip());
        FillCategories();

        // Rules in order: alarm, schedule type, task type.
        ApplyAlarmRule();
        scheduleView_ = ApplyScheduleType(SCH);
        taskView_ = ApplyTaskType(SCH);

        if (insert_) {
            const int32_t source = CopySourceID();
            int32_t id;
            if (copying_ && source != 0) {
                // The copy's ID and its script, both or neither: a copy the
                // file did not take with its whole script is not offered.
                id = ReserveCopyWithScript(source);
                // 0 means nothing was stored and the user has already been told. Kill closes what
                // Init opened, and the form does not open.
                if (id == 0) {
                    Kill();
                    return false;
                }
            } else {
                id = ReserveTaskID(copying_ ? source : 0);
                // This branch sees copying_ only with a source ID of 0, so the copy still gets a
                // fresh ID, and the user is told that the original's ID was missing.
                if (id != 0 && copying_) Message("Unassigned original schedule ID.", "Internal Error");
            }
            reserved_ = id;
        }
        // The buffer's ID is held from here until Kill releases the same ID kept in held_.
        HoldTask(SCH.ID);
        held_ = SCH.ID;
        // The task as read: what the save's shift compares with (the copy an
        // earlier shift made, the skip mark it set).
        asRead_ = SCH;
        warning_.Start(SCH, insert_);

        // Feeds the window title, which Show rebuilds with the description on every redisplay.
        action_ = insert_ ? "New Task" : "Edit Task";
        for (QWidget* b : {ui.categoryLookup, ui.browseProgram, ui.datePick, ui.warnPick, ui.except, ui.wavBrowse,
                           ui.tips})
            DisableInViewMode(b);
        // mode_ is applied after every control is built and filled with rules, so view mode can
        // disable them before the first Show.
        mode_.Apply(*this);
        Show();
        // Sets the picture and tab highlights for whichever tab is current when the form opens.
        NewTab();
        return true;
    }

    void TakeOpened() override { mode_.Opened(*this); }

    // A tab switch updates the side picture, the tab highlights and, in read-only mode, the focus.
    void TakeNewSelection(QObject* c) override {
        if (c == ui.sheet) NewTab();
    }

    void TakeSelected(QObject* c) override {
        Schedule& SCH = Schedule_File().rec();
        // Entering an empty message editor fills it with the description as a starting text. This
        // never happens in read-only mode.
        if (c == ui.message && SCH.Message.empty() && !mode_.ReadOnly()) {
            Store();
            SCH.Message = SCH.Description.str();
            Show();
        } else if (c == ui.wavFile && !mode_.ReadOnly()) {
            Store();
            WavSetting();
            Show();
        }
    }

    // Store runs first, so each rule sees what the controls show. Show runs at the end of every
    // path, including those that only start a dialog; their callbacks call Show again when the
    // dialog answers.
    void TakeAccepted(QObject* c) override {
        Schedule& SCH = Schedule_File().rec();
        Store();
        // While AcceptingAll() holds, the Every rule and the clearing of AdvanceWarned are skipped
        // for the fields involved.
        const bool all = AcceptingAll();
        if (ui.taskType.Owns(c)) {
            taskView_ = ApplyTaskType(SCH);
        } else if (ui.scheduleType.Owns(c)) {
            scheduleView_ = ApplyScheduleType(SCH);
        } else if (c == ui.monthEnd) {
            scheduleView_ = ApplyScheduleType(SCH);
        } else if ((c == ui.every || ui.everyType.Owns(c)) && !all) {
            ApplyEveryRule(SCH);
        } else if (ui.repeat.Owns(c)) {
            // ApplyMonthRepeat's answer is stored straight into the cached view's offsetEnabled.
            scheduleView_.offsetEnabled = ApplyMonthRepeat(SCH);
        } else if (c == ui.tips) {
            Message("\"Days to Offset\" allows you to shift the semi-monthly dates.  For example, if you have "
                    "selected \"Twice - 1st, 15th\", an offset of \"3\" will make Kairoll run your task on the 4th "
                    "and 18th of every month. If you have selected \"Twice - 15th, Last\", an offset of \"-1\" will "
                    "make Kairoll run your task on the 14th and 2nd last day of every month.",
                    "Offset Tips");
        } else if (c == ui.date || c == ui.time) {
            // Both fields update the advance warning. Only the date field also checks that the
            // date fits the schedule type.
            NextDateAccepted(c == ui.date);
        } else if (c == ui.warnDate) {
            // A changed warning date clears AdvanceWarned. The user is told when
            // ClearWarningAfterTask reports a warning that fell after the task.
            if (!all) SCH.AdvanceWarned = 0;
            if (ClearWarningAfterTask(SCH)) Message("Advanced Warning cannot be after scheduled task.");
        } else if (c == ui.warnTime) {
            if (!all) SCH.AdvanceWarned = 0;
        } else if (c == ui.alarm) {
            ApplyAlarmRule();
        } else if (c == ui.wavFile) {
            WavSetting();
        } else if (c == ui.datePick) {
            // A picked date goes through the same fit check and warning update as a typed one.
            PickDate(SCH.Date, "", [this](int32_t d) {
                Schedule_File().rec().Date = d;
                NextDateAccepted(true);
                Show();
            });
        } else if (c == ui.warnPick) {
            // A picked warning date clears AdvanceWarned just as a typed one does.
            PickDate(SCH.AdvanceWarnDate, "None", [this](int32_t d) {
                Schedule_File().rec().AdvanceWarnDate = d;
                Schedule_File().rec().AdvanceWarned = 0;
                Show();
            });
        } else if (c == ui.categoryLookup) {
            LookupCategory();
        } else if (c == ui.browseProgram) {
            QPointer<QWidget> w = ui.window;
            // The answer's chosen flag is ignored here; the form just redisplays whatever the
            // buffer now holds.
            ChooseProgram(ui.window, [this, w](bool) {
                if (w) Show();
            });
        } else if (c == ui.scripting && ScriptListOpener()) {
            QPointer<QWidget> w = ui.window;
            // The script list works on the buffer's ID, which for a copy is the ID the reservation
            // gave it.
            ScriptListOpener()(SCH.ID, [this, w] {
                if (w) Show();
            });
        } else if (c == ui.except) {
            QPointer<QWidget> w = ui.window;
            UpdateSchedule_ExceptionsWindow([this, w] {
                if (w) Show();
            });
        } else if (c == ui.wavBrowse) {
            BrowseWav();
        } else if (c == ui.wavPlay) {
            PlayWav();
        }
        Show();
    }

    // The order matters: Store and PrepareForSave fix the buffer, and Show lets the required check
    // see the prepared values. Then the record is positioned, and only then deleted or stored.
    // Returning false keeps the form open.
    bool TakeCompleted() override {
        Schedule& SCH = Schedule_File().rec();
        Store();
        PrepareForSave(SCH);
        Show();
        // Check returns true when a required field in use is empty, and the form stays open.
        if (required_.Check(false)) return false;
        // A change or delete first makes the edited task the manager's current record again; an
        // insert has none to find.
        if (!insert_ && !PositionOnRecord()) return false;
        // Delete mode ends here with the relations' delete, true only at the benign level. Neither
        // the shift nor StoreCompletedTask runs for a delete.
        if (mode_.Delete()) return Schedule_Relations().Delete(false) == kLevelBenign;
        // The completion's writes (a shifted run's copy and its script) and
        // the form's own write of the task, all or none.
        const bool stored = insert_ ? StoreCompletedNewTask(SCH, placeholderLost_)
                                    : StoreCompletedTask(
                                          SCH, false, [] { return Schedule_Relations().TryUpdate(); }, &asRead_);
        if (!stored) {
            // Another writer (the scheduler's run, another program) changed
            // the task since the form read it: the form shows it as stored.
            if (data::LastErrorCode() == kRecordChanged) {
                // The stored task becomes the new basis, so the next OK compares with it rather
                // than the first read. The views are recomputed because the stored type may
                // differ.
                asRead_ = SCH;
                scheduleView_ = ApplyScheduleType(SCH);
                taskView_ = ApplyTaskType(SCH);
                Show();
            }
            return false;
        }
        saved_ = true;
        return true;
    }

    // Adds nothing to WindowManager's own cancel handling.
    void TakeCancelled() override { WindowManager::TakeCancelled(); }

    void Kill() override {
        // A cancelled insert leaves neither its placeholder nor its script.
        if (insert_ && !saved_) ReleaseNewTask(reserved_, placeholderLost_);
        if (held_) ReleaseTask(held_);
        tabs_.Kill();
        required_.Kill();
        if (categoriesOpen_) Categories_File().Close();
        if (scheduleOpen_) Schedule_File().Close();
        if (counted_) EditorClosed();
    }

private:
    // Makes the task the manager's current record again (the buffer is kept),
    // so the change or delete goes to the record the form shows.
    bool PositionOnRecord() {
        ScheduleFileManager& f = Schedule_File();
        // Fetch overwrites the buffer with the stored record. The edited copy is put back whether
        // the fetch succeeded or not, so the user's input survives either way.
        const Schedule edited = f.rec();
        const int r = f.Fetch("SCH:KeyID");
        f.rec() = edited;
        if (r == kLevelBenign) return true;
        // The task went meanwhile (another program deleted it): told as a
        // write to a record that is gone; the form stays open.
        if (data::LastErrorCode() == kRecordNotFound) {
            // A vanished record is reported as not available, with the delete or put message
            // matching the form's mode.
            data::SetLastError(kRecordNotAvailable);
            f.ReportError(mode_.Delete() ? data::kMsgDeleteFailed : data::kMsgPutFailed);
        }
        return false;
    }

    // The picture shows beside the Task, Message and Advanced tabs: writing beside Message, the
    // clock picture beside the other two. In read-only mode focus goes to Cancel, since nothing
    // else can be edited.
    void NewTab() {
        QWidget* tab = ui.sheet->currentWidget();
        if (tab == ui.commandTab || tab == ui.whenTab) {
            ui.picture->hide();
        } else {
            ui.picture->setPixmap(IconByName(tab == ui.messageTab ? "~WRITE.GIF" : "~TIMEPC_L.GIF").pixmap(48, 48));
            ui.picture->show();
        }
        tabs_.Refresh();
        if (mode_.ReadOnly()) ui.cancel->setFocus();
    }

    void NextDateAccepted(bool dateControl) {
        Schedule& SCH = Schedule_File().rec();
        // A date of 0 is not checked, and a mismatch only warns: the date stays as entered.
        if (dateControl && SCH.Date != 0 && !NextDateFitsSchedule(SCH))
            Message("Date given does not match schedule type.", "Warning");
        // The warning defaults are read from the INI file again on every call, so a changed
        // setting applies to the next date entered.
        warning_.Apply(SCH, ReadWarningDefaults(Options().ININame.get()));
    }

    // Only with Alarm on: FillAlarmFile is given the last WAV file from the INI Settings section,
    // and a non-empty answer is written back there as the new last file.
    void ApplyAlarmRule() {
        Schedule& SCH = Schedule_File().rec();
        if (SCH.Alarm) {
            const std::string ini = Options().ININame.get();
            const std::string keep = FillAlarmFile(SCH, GetIniValue(ini, "Settings", "LastWAVFile", ""));
            if (!keep.empty()) PutIniValue(ini, "Settings", "LastWAVFile", keep);
        }
    }

    // Same as the alarm rule but through GetSetting and PutSetting, and whether or not Alarm is
    // on.
    void WavSetting() {
        Schedule& SCH = Schedule_File().rec();
        const std::string keep = FillAlarmFile(SCH, GetSetting("LastWAVFile", "", Options().ININame.get()));
        if (!keep.empty()) PutSetting("LastWAVFile", keep);
    }

    void BrowseWav() {
        Schedule& SCH = Schedule_File().rec();
        const std::string ini = Options().ININame.get();
        std::string start = GetIniValue(ini, "Defaults", "WAVPath", "");
        // A WAVPath that is empty or all spaces starts the chooser in the process's current
        // directory.
        if (start.find_first_not_of(' ') == std::string::npos) start = std::filesystem::current_path().string();
        const auto file = ChooseFile(ui.window, "Select WAV File for Alarm", start,
                                     {"WAV Files (*.[wW][aA][vV])", "All Files (*)"});
        // A cancelled chooser changes nothing. The TakeAccepted call that started it redisplays
        // the buffer afterwards.
        if (!file) return;
        SCH.AlarmFile = *file;
        const std::string folder = FolderOf(*file);
        // The chosen file's folder becomes the chooser's starting folder next time.
        if (!folder.empty()) PutIniValue(ini, "Defaults", "WAVPath", folder);
    }

    void PlayWav() {
        Schedule& SCH = Schedule_File().rec();
        std::string file = SCH.AlarmFile.str();
        while (!file.empty() && file.back() == ' ') file.pop_back();
        if (file.empty()) {
            ui.wavBrowse->setFocus();
            BrowseWav();
            return;
        }
        // If playback cannot start, focus goes to Browse so another file can be chosen.
        if (!PlaySoundAsync(file)) ui.wavBrowse->setFocus();
    }

    void PickDate(int32_t start, const char* mode, std::function<void(int32_t)> put) {
        QPointer<QWidget> w = ui.window;
        // The calendar answers later. put runs only while the form's window still exists.
        Calendar(start, mode, "Select Date", [w, put](int32_t d) {
            if (w) put(d);
        });
    }

    void LookupCategory() {
        Schedule& SCH = Schedule_File().rec();
        Categories_File().rec().Category = SCH.Category.str();
        // The category list opens at the task's category. Without an exact match it opens at the
        // next category in key order after it.
        if (Categories_File().TryFetch("CAT:KeyCategory") != kLevelBenign) {
            Categories_File().rec().Category = SCH.Category.str();
            Categories_File().SetPosition(Categories_File().Key("CAT:KeyCategory"));
            Categories_File().TryNext();
        }
        GlobalRequest() = kSelectRecord;
        QPointer<QWidget> w = ui.window;
        SelectCategories([this, w](int response) {
            if (!w) return;
            // On a selection, the chosen category goes into the task and the list is refilled so
            // it contains the category; GlobalResponse is then set to cancelled and focus moves to
            // the description. Otherwise focus returns to the lookup button.
            if (response == kRequestCompleted) {
                Schedule_File().rec().Category = Categories_File().rec().Category.str();
                FillCategories();
                Show();
                GlobalResponse() = kRequestCancelled;
                ui.description->setFocus();
            } else {
                ui.categoryLookup->setFocus();
            }
        });
    }

    void FillCategories() {
        // Signals are blocked, so clearing and refilling the box does not count as a category
        // choice. With the Categories file closed, the box is simply left empty.
        ui.category->blockSignals(true);
        ui.category->clear();
        if (categoriesOpen_) {
            // The scan moves through the Categories buffer. ScopedBuffer puts back the record held
            // before, which LookupCategory may have set.
            ScopedBuffer keep(Categories_File().rec());
            Categories_File().SetOrder(Categories_File().Key("CAT:KeyCategory"));
            while (Categories_File().TryNext() == kLevelBenign)
                ui.category->addItem(QString::fromStdString(Categories_File().rec().Category.str()));
        }
        ui.category->blockSignals(false);
    }

    // Copies the buffer on construction and copies it back on destruction, so every exit from the
    // scope restores it.
    struct ScopedBuffer {
        explicit ScopedBuffer(Categories& b) : buffer(b), saved(b) {}
        ~ScopedBuffer() { buffer = saved; }
        Categories& buffer;
        Categories saved;
    };

    // The buffer into the controls.
    bool ShowStored() override {
        Schedule& SCH = Schedule_File().rec();
        scheduleView_ = ApplyScheduleType(SCH);
        taskView_ = ApplyTaskType(SCH);
        Show();
        return true;
    }
    void Show() {
        const Schedule& SCH = Schedule_File().rec();
        const std::string dp = DatePicture();
        auto date = [&](QLineEdit* e, int32_t v) { e->setText(QString::fromStdString(Format(Value(v), dp))); };
        auto time = [&](QLineEdit* e, int32_t v) {
            e->setText(QString::fromStdString(Format(Value(v), std::string(kTimePicture) + "b")));
        };
        auto text = [](QLineEdit* e, const std::string& v) {
            // Text is set only when it differs. setText resets the cursor and the undo history, so
            // an unchanged field keeps them.
            if (e->text().toStdString() != v) e->setText(QString::fromStdString(v));
        };
        ui.taskType.Set(SCH.TaskType.str());
        ui.category->blockSignals(true);
        // The search ignores case. A category missing from the list is added so it still shows,
        // and an empty category selects nothing (index -1).
        int idx = ui.category->findText(QString::fromStdString(SCH.Category.str()), Qt::MatchFixedString);
        if (idx < 0 && !SCH.Category.empty()) {
            ui.category->addItem(QString::fromStdString(SCH.Category.str()));
            idx = ui.category->count() - 1;
        }
        ui.category->setCurrentIndex(idx);
        ui.category->blockSignals(false);
        text(ui.description, SCH.Description.str());
        text(ui.command, SCH.Command.str());
        text(ui.path, SCH.Path.str());
        if (ui.message->toPlainText().toStdString() != SCH.Message)
            ui.message->setPlainText(QString::fromStdString(SCH.Message));
        ui.scheduleType.Set(SCH.ScheduleType.str());
        ui.first->setChecked(SCH.Every1st);
        ui.second->setChecked(SCH.Every2nd);
        ui.third->setChecked(SCH.Every3rd);
        ui.fourth->setChecked(SCH.Every4th);
        ui.last->setChecked(SCH.EveryLast);
        ui.monthEnd->setChecked(SCH.LastDayofMonth);
        const uint8_t days[7] = {SCH.Sunday, SCH.Monday, SCH.Tuesday, SCH.Wednesday, SCH.Thursday, SCH.Friday,
                                 SCH.Saturday};
        for (int i = 0; i < 7; ++i) ui.weekdays[i]->setChecked(days[i]);
        ui.every->setValue(SCH.Every);
        ui.everyType.Set(SCH.EveryType.str());
        ui.repeat.Set(SCH.MonthRepeat.str());
        ui.offset->setValue(SCH.Offset);
        date(ui.date, SCH.Date);
        time(ui.time, SCH.Time);
        date(ui.lastRunDate, SCH.LastRunDate);
        time(ui.lastRunTime, SCH.LastRunTime);
        ui.skipNext->setChecked(SCH.SkipNextTime);
        date(ui.warnDate, SCH.AdvanceWarnDate);
        time(ui.warnTime, SCH.AdvanceWarnTime);
        ui.alarm->setChecked(SCH.Alarm);
        text(ui.wavFile, SCH.AlarmFile.str());
        ui.warn->setChecked(SCH.Warn);
        ui.skipIfMissed->setChecked(SCH.SkipIfMissed);
        ui.userSkip->setChecked(SCH.UserSkip);
        ui.skipIfScript->setChecked(SCH.SkipIfScriptActive);
        ui.noHistory->setChecked(SCH.NoHistory);
        ui.disable->setChecked(SCH.Disabled);
        // fields_.Shown records what each control shows now. Store later reads a control back only
        // when it differs from this.
        ApplyVisibility();
        SetTitle(TaskTitle(action_, SCH.Description.str(), mode_.View()));
        fields_.Shown(ui.window);
    }

    // The controls into the buffer: a field is read from its control only
    // when the control shows something else than it showed for the field
    // (the time picture shows no seconds, the message editor no CR LF).
    void Store() {
        Schedule& SCH = Schedule_File().rec();
        const std::string dp = DatePicture();
        // Each lambda writes only when the control differs from what Show put there. Unchanged
        // controls cannot overwrite the buffer with their display form.
        auto text = [&](QLineEdit* e, auto& field) {
            if (fields_.Changed(e)) field = Text(e);
        };
        auto check = [&](QCheckBox* c, uint8_t& field) {
            if (fields_.Changed(c)) field = c->isChecked();
        };
        auto date = [&](QLineEdit* e, int32_t& v) {
            if (fields_.Changed(e)) v = static_cast<int32_t>(Deformat(Text(e), dp).toInt());
        };
        auto time = [&](QLineEdit* e, int32_t& v) {
            if (fields_.Changed(e)) v = static_cast<int32_t>(Deformat(Text(e), kTimePicture).toInt());
        };
        auto option = [&](const Option& o, auto& field) {
            const std::string v = o.Value();
            // An option is written only when its box changed and a radio is checked, so an
            // unchecked group never blanks the field.
            if (fields_.Changed(o.box) && !v.empty()) field = v;
        };
        option(ui.taskType, SCH.TaskType);
        // The category is taken only when an item is selected; index -1 leaves the field as it
        // was.
        if (fields_.Changed(ui.category) && ui.category->currentIndex() >= 0)
            SCH.Category = ui.category->currentText().toStdString();
        text(ui.description, SCH.Description);
        text(ui.command, SCH.Command);
        text(ui.path, SCH.Path);
        if (fields_.Changed(ui.message)) SCH.Message = FormFields::Memo(ui.message, 4096);
        option(ui.scheduleType, SCH.ScheduleType);
        check(ui.first, SCH.Every1st);
        check(ui.second, SCH.Every2nd);
        check(ui.third, SCH.Every3rd);
        check(ui.fourth, SCH.Every4th);
        check(ui.last, SCH.EveryLast);
        check(ui.monthEnd, SCH.LastDayofMonth);
        uint8_t* days[7] = {&SCH.Sunday, &SCH.Monday, &SCH.Tuesday, &SCH.Wednesday, &SCH.Thursday, &SCH.Friday,
                            &SCH.Saturday};
        for (int i = 0; i < 7; ++i) check(ui.weekdays[i], *days[i]);
        if (fields_.Changed(ui.every)) SCH.Every = ui.every->value();
        option(ui.everyType, SCH.EveryType);
        option(ui.repeat, SCH.MonthRepeat);
        if (fields_.Changed(ui.offset)) SCH.Offset = ui.offset->value();
        date(ui.date, SCH.Date);
        time(ui.time, SCH.Time);
        date(ui.lastRunDate, SCH.LastRunDate);
        time(ui.lastRunTime, SCH.LastRunTime);
        check(ui.skipNext, SCH.SkipNextTime);
        date(ui.warnDate, SCH.AdvanceWarnDate);
        time(ui.warnTime, SCH.AdvanceWarnTime);
        check(ui.alarm, SCH.Alarm);
        text(ui.wavFile, SCH.AlarmFile);
        check(ui.warn, SCH.Warn);
        check(ui.skipIfMissed, SCH.SkipIfMissed);
        check(ui.userSkip, SCH.UserSkip);
        check(ui.skipIfScript, SCH.SkipIfScriptActive);
        check(ui.noHistory, SCH.NoHistory);
        check(ui.disable, SCH.Disabled);
    }

    // Applies the cached rule answers. Task type sets the time field and the Command and Message
    // tabs; schedule type sets the Every group. Alarm enables the WAV controls. mode_.Reapply runs
    // last, so view mode still disables what this enabled.
    void ApplyVisibility() {
        const Schedule& SCH = Schedule_File().rec();
        const TaskTypeView& t = taskView_;
        ui.timePrompt->setVisible(t.time);
        ui.time->setVisible(t.time);
        ui.sheet->setTabVisible(ui.sheet->indexOf(ui.commandTab), t.command);
        for (QWidget* w : {static_cast<QWidget*>(ui.command), static_cast<QWidget*>(ui.path),
                           static_cast<QWidget*>(ui.browseProgram), static_cast<QWidget*>(ui.scripting)})
            w->setVisible(t.command);
        ui.sheet->setTabVisible(ui.sheet->indexOf(ui.messageTab), t.message);
        ui.message->setVisible(t.message);

        const ScheduleTypeView& s = scheduleView_;
        ui.everyGroup->setTitle(QString::fromStdString(s.groupCaption));
        for (QCheckBox* c : ui.weekdays) c->setVisible(s.weekdays);
        for (QCheckBox* c : {ui.first, ui.second, ui.third, ui.fourth, ui.last, ui.monthEnd}) c->setVisible(s.ordinals);
        // With Month End checked, the ordinals and weekdays stay visible but disabled. Outside the
        // ordinal layout the weekdays are always enabled.
        const bool ordinalsEnabled = SCH.LastDayofMonth == 0;
        if (s.ordinals) {
            for (QCheckBox* c : {ui.first, ui.second, ui.third, ui.fourth, ui.last}) c->setEnabled(ordinalsEnabled);
            for (QCheckBox* c : ui.weekdays) c->setEnabled(ordinalsEnabled);
        } else {
            for (QCheckBox* c : ui.weekdays) c->setEnabled(true);
        }
        ui.except->setVisible(s.except);
        ui.repeat.box->setVisible(s.repeat);
        for (QWidget* w : {static_cast<QWidget*>(ui.offsetPrompt), static_cast<QWidget*>(ui.offset),
                           static_cast<QWidget*>(ui.tips)}) {
            w->setVisible(s.repeat);
            // Offset and Tips are enabled only when the repeat starts with "T": "Twice - 1st,
            // 15th" and "Twice - 15th, Last", but not "Once".
            w->setEnabled(SCH.MonthRepeat.str().rfind("T", 0) == 0);
        }
        for (QWidget* w : {static_cast<QWidget*>(ui.everyPrompt), static_cast<QWidget*>(ui.every),
                           static_cast<QWidget*>(ui.everyType.box)})
            w->setVisible(s.every);

        const bool alarmOn = SCH.Alarm != 0;
        for (QWidget* w : {static_cast<QWidget*>(ui.wavPrompt), static_cast<QWidget*>(ui.wavFile),
                           static_cast<QWidget*>(ui.wavBrowse), static_cast<QWidget*>(ui.wavPlay)})
            w->setEnabled(alarmOn);
        mode_.Reapply(*this);
    }

    UpdateScheduleLayout ui;
    RequiredFields required_;
    // Records what each control showed at the last Show. This is the basis for Store's per-field
    // Changed test.
    FormFields fields_;
    TabHighlight tabs_;
    TaskTypeView taskView_;
    // The rule answers cached by TakeAccepted, ShowStored and Init, read by ApplyVisibility on
    // each Show.
    ScheduleTypeView scheduleView_;
    WarningTracker warning_;
    std::string action_;
    // The ID reserved for an insert (0 when not inserting). Kill gives it back unless the task was
    // saved.
    int32_t reserved_ = 0;
    int32_t held_ = 0;
    Schedule asRead_;  // the task as the form read it
    RecordFormMode mode_;
    bool insert_ = false, copying_ = false;
    bool counted_ = false, scheduleOpen_ = false, categoriesOpen_ = false, saved_ = false;
    bool placeholderLost_ = false;  // an insert over the reservation was rolled back
};

}  // namespace

// The window is created on each call. done is handed to Call together with the response.
void UpdateSchedule(std::function<void(int response)> done) { (new UpdateScheduleWindow)->Call(std::move(done)); }

// Replaces any opener registered before. An empty function turns scripting off again for forms
// opened afterwards.
void SetScriptListOpener(ScriptListOpenerFn opener) { ScriptListOpener() = std::move(opener); }

bool HasScriptListOpener() { return static_cast<bool>(ScriptListOpener()); }

// With no opener registered nothing opens, and done is never called.
void OpenScriptList(int32_t task, std::function<void()> done) {
    if (ScriptListOpener()) ScriptListOpener()(task, std::move(done));
}

namespace {
// The same lazily created registry as the script list's, for an opener that takes only a
// completion callback.
std::function<void(std::function<void()>)>& ScriptTextOpener() {
    static std::function<void(std::function<void()>)> opener;
    return opener;
}
}  // namespace

void SetScriptTextOpener(std::function<void(std::function<void()> done)> opener) {
    ScriptTextOpener() = std::move(opener);
}

bool HasScriptTextOpener() { return static_cast<bool>(ScriptTextOpener()); }

// With no opener registered, done is never called.
void OpenScriptText(std::function<void()> done) {
    if (ScriptTextOpener()) ScriptTextOpener()(std::move(done));
}

namespace {
using ScriptWizardOpenerFn = std::function<void(int, std::function<void(int)>)>;
// Holds the script wizard opener, which is given the request and answers done with a response.
ScriptWizardOpenerFn& ScriptWizardOpener() {
    static ScriptWizardOpenerFn opener;
    return opener;
}
}  // namespace

void SetScriptWizardOpener(std::function<void(int request, std::function<void(int response)> done)> opener) {
    ScriptWizardOpener() = std::move(opener);
}

bool HasScriptWizardOpener() { return static_cast<bool>(ScriptWizardOpener()); }

// With no opener registered nothing opens, and done never receives a response.
void OpenScriptWizard(int request, std::function<void(int response)> done) {
    if (ScriptWizardOpener()) ScriptWizardOpener()(request, std::move(done));
}

}  // namespace kr::tasks
