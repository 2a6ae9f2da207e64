// The add-task wizards: "Add Task Wizard" (any type, six pages), "New Program
// Task Wizard" (four) and "New Message Task Wizard" (three; the to-do list
// opens it primed with a to-do item). One window class; TaskWizardPages.h
// says where they differ and in which order their pages go.
#include <QHBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

#include "dictionary/Dictionary.h"
#include "dictionary/EventLog.h"
#include "dictionary/Settings.h"
#include "dictionary/windows/fPasswordValidation.h"
#include "platform/data/Errors.h"
#include "platform/data/ListQuery.h"
#include "platform/desktop/Sound.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/ui/WindowPosition.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/RequiredFields.h"
#include "platform/ui/Requests.h"
#include "platform/ui/WindowManager.h"
#include "scheduler/NextOccurrence.h"
#include "scheduler/OpenEditors.h"
#include "scheduler/ScheduleDefaults.h"
#include "scheduler/TableScheduleStore.h"
#include "scheduler/TaskMessage.h"
#include "scheduler/windows/Main.h"
#include "tasks/TaskEditorRules.h"
#include "tasks/TaskReservation.h"
#include "tasks/TaskWizardPages.h"
#include "tasks/windows/ListWindowParts.h"
#include "tasks/windows/TaskTransactions.h"
#include "tasks/windows/TaskWindows.h"
#include "tasks/windows/WizardSchedulePages.h"

namespace kr::tasks {

namespace {

using data::kLevelBenign;

// Holds every control of all three wizards. Build makes every page and stacks only the chosen
// wizard's pages, so Show and Store can read and write each control whatever the wizard's kind.
struct MessageWizardLayout {
    QWidget* window = nullptr;
    QStackedWidget* pages = nullptr;
    WizardSchedulePages shared;  // When, Category and Advanced
    // Index i matches the type names used in Show and Store: 0 "Run Program", 1 "Display Message",
    // 2 "Both", 3 "None".
    QRadioButton* taskType[4] = {};
    QLineEdit *command = nullptr, *path = nullptr;
    QPushButton *browse = nullptr, *scripting = nullptr;
    QPlainTextEdit* message = nullptr;
    QLabel* picture = nullptr;
    QWidget *commandPage = nullptr, *messagePage = nullptr;
    QPushButton *back = nullptr, *next = nullptr, *finish = nullptr, *cancel = nullptr;

    // The object name identifies the control, and setMaxLength caps what can be typed: 255 for
    // both the command and the start folder.
    static QLineEdit* Entry(QWidget* p, const char* name, int length) {
        auto* e = new QLineEdit(p);
        e->setObjectName(name);
        e->setMaxLength(length);
        return e;
    }
    // A label whose Alt key moves to its control.
    static QLabel* Label(const char* text, QWidget* p, QWidget* buddy) {
        auto* l = new QLabel(text, p);
        l->setBuddy(buddy);
        return l;
    }
    // Pages a wizard does not show stay with the window, hidden, so their
    // controls keep the buffer's values.
    void Unused(std::initializer_list<QWidget*> unused) {
        for (QWidget* p : unused) {
            p->setParent(window);
            p->hide();
        }
    }
    // TraitsOf(kind) gives the title, icon and page count. The count fixes the stacked order: 6
    // gives Task, Category, Command, Message, When, Advanced; 4 gives Command, When, Category,
    // Advanced; any other count gives Message, When, Advanced.
    void Build(TaskWizard kind) {
        const TaskWizardTraits& t = TraitsOf(kind);
        window = new QWidget;
        window->setWindowTitle(t.title);
        window->setWindowIcon(IconByName(t.icon));
        auto* v = new QVBoxLayout(window);
        auto* body = new QHBoxLayout;
        picture = new QLabel(window);
        picture->setObjectName("picture");
        // Shown beside some pages only: its room stays, so the window keeps its size.
        KeepRoomWhenHidden(picture, QSize(48, 48));
        body->addWidget(picture, 0, Qt::AlignTop);
        pages = new QStackedWidget(window);
        pages->setObjectName("pages");
        body->addWidget(pages, 1);

        // The pages of every wizard; each wizard shows its own in its order.
        auto* taskPage = new QWidget;
        {
            auto* g = new QVBoxLayout(taskPage);
            g->addWidget(new QLabel("What needs to be done?\nThis wizard schedules a new task to perform.  Enter the "
                                    "type of task here...",
                                    taskPage));
            auto* group = new QGroupBox("Task Type", taskPage);
            group->setObjectName("taskTypeGroup");
            group->setToolTip("This determines what will happen at the time you specify...");
            auto* radios = new QVBoxLayout(group);
            const char* names[4] = {"Run Program", "Display Message", "Both", "None"};
            for (int i = 0; i < 4; ++i) {
                taskType[i] = new QRadioButton(names[i], group);
                taskType[i]->setObjectName(QString("taskType%1").arg(i));
                radios->addWidget(taskType[i]);
            }
            g->addWidget(group);
            g->addStretch(1);
        }
        messagePage = new QWidget;
        auto* gm = new QGridLayout(messagePage);
        gm->addWidget(new QLabel("Message to display...\nEnter your customized message here...", messagePage), 0, 0,
                      1, 2);
        // The message wizard asks category and description with the message.
        if (t.pages == 3) shared.Build(PageOptionsOf(kind), messagePage, gm, 1);
        else shared.Build(PageOptionsOf(kind));
        message = new QPlainTextEdit(messagePage);
        message->setObjectName("message");
        gm->addWidget(Label("&Message:", messagePage, message), 3, 0);
        gm->addWidget(message, 3, 1);
        commandPage = new QWidget;
        {
            auto* g = new QGridLayout(commandPage);
            g->addWidget(new QLabel("Application to start...", commandPage), 0, 0, 1, 3);
            g->addWidget(new QLabel("Enter any valid program name, along with the parameters it needs here...",
                                    commandPage),
                         1, 0, 1, 3);
            command = Entry(commandPage, "command", 255);
            browse = MakeButton(commandPage, "&Browse", "browse");
            // The Program wizard words its tip for an application. The Add Task wizard uses the
            // same wording as the task form.
            browse->setToolTip(kind == TaskWizard::Program ? "Select an application to start"
                                                           : "Select a program to start");
            path = Entry(commandPage, "path", 255);
            scripting = MakeButton(commandPage, "&Scripting", "scripting", "TORNTASK.ICO");
            scripting->setToolTip("Send keystrokes, DDE commands, etc.");
            g->addWidget(Label("Comma&nd:", commandPage, command), 2, 0);
            g->addWidget(command, 2, 1);
            g->addWidget(browse, 2, 2);
            g->addWidget(new QLabel("If the program must be started from a specific directory or folder, enter it "
                                    "here...",
                                    commandPage),
                         3, 0, 1, 3);
            g->addWidget(Label("Start &in:", commandPage, path), 4, 0);
            g->addWidget(path, 4, 1);
            g->addWidget(scripting, 5, 0);
            g->addWidget(new QLabel("<- Press this to send keystrokes or DDE commands", commandPage), 5, 1, 1, 2);
            // The tip about documents, URLs and "N/A" appears only in the Program wizard. Row 6
            // stays empty in the others.
            if (kind == TaskWizard::Program)
                g->addWidget(new QLabel("TIPS:  If you're using Windows 95 or NT 4.0, you can enter the name of a\n"
                                        "document or URL.  To use scripting only, enter N/A as the command.",
                                        commandPage),
                             6, 0, 1, 3);
            // Spare height goes below the fields, not around the heading.
            g->setRowStretch(7, 1);
        }
        QWidget* categoryPage = shared.categoryPage;
        QWidget* p2 = shared.whenPage;
        QWidget* p3 = shared.advancedPage;
        // Page indexes in the stack follow this order. ShowPage, NextWizardPage and BackWizardPage
        // all count positions in it.
        if (t.pages == 6) {
            for (QWidget* p : {taskPage, categoryPage, commandPage, messagePage, p2, p3}) pages->addWidget(p);
        } else if (t.pages == 4) {
            for (QWidget* p : {commandPage, p2, categoryPage, p3}) pages->addWidget(p);
            Unused({taskPage, messagePage});
        } else {
            for (QWidget* p : {messagePage, p2, p3}) pages->addWidget(p);
            Unused({taskPage, categoryPage, commandPage});
        }

        v->addLayout(body);
        // The four buttons that ShowPage enables and that TakeAccepted compares against come from
        // this call.
        AddWizardButtons(window, v, back, next, finish, cancel);
    }
};

// One window for all three add-task wizards. kind_ selects the traits (title, pages, required
// fields, fill rules), and the window always inserts a new task into the Schedule file.
class MessageWizardWindow : public WindowManager {
public:
    // primed_ is a to-do item whose date, time, description and message seed the new task. It is
    // empty for the Program and Add Task wizards.
    MessageWizardWindow(TaskWizard kind, std::optional<Schedule> primed)
        : WindowManager(TraitsOf(kind).procedure), kind_(kind), primed_(std::move(primed)) {
        SetSavePosition(true, false);
    }

protected:
    const TaskWizardTraits& traits() const { return TraitsOf(kind_); }
    QWidget* MakeWindow() override {
        ui.Build(kind_);
        return ui.window;
    }
    // Every Show, Store and rule in this window works on the Schedule file's single record buffer,
    // never on a copy of it.
    Schedule& SCH() { return Schedule_File().rec(); }

    // Steps run in a fixed order, and each one that succeeds sets its flag (counted_,
    // scheduleOpen_, categoriesOpen_, held_). Kill then undoes only those. A failed password check
    // or a failed Schedule open returns false before any defaults or reservation exist.
    bool Init() override {
        // The wizard only ever adds tasks, so the request is set to insert whatever the caller
        // asked.
        SetRequest(kInsertRecord);
        if (!fPasswordValidation()) return false;
        EditorOpened();
        counted_ = true;
        if (Schedule_File().Open() != kLevelBenign) return false;
        scheduleOpen_ = true;
        // The shared When, Category and Advanced pages get callbacks into this window. Their own
        // controls can then store into the buffer and redisplay through the same Store and Show.
        ui.shared.Attach(this, [this] { Store(); }, [this] { Show(); });
        // A Categories file that fails to open does not stop the wizard. "General" is then not
        // ensured and the category list stays unfilled.
        if (Categories_File().Open() == kLevelBenign) {
            categoriesOpen_ = true;
            EnsureCategory("General");
            ui.shared.FillCategories();
        }
        SetOkControl(ui.finish);
        SetCancelControl(ui.cancel);
        required_.Init(ui.window);
        // Both are registered as required here. Missing then decides per task type whether each
        // one counts.
        required_.SetMessage(ui.command, true, "Command", "Program to start", "Program to start", "SCH:Command");
        required_.SetMessage(ui.message, true, "Message", "Message to display", "Message to display",
                             "SCH:Message");
        ui.shared.AddRequiredFields(required_);
        GlobalRequest() = 0;
        GlobalResponse() = 0;
        // The defaults; a to-do item's date, description and message stay.
        Schedule s;
        // The default date argument is empty here, unlike the task form. The wizard's traits then
        // override the default task type.
        ApplyNewTaskDefaults(s, Today(), ClockTime(), "");
        s.TaskType = traits().taskType;
        if (primed_) {
            s.Date = primed_->Date;
            s.Time = primed_->Time;
            s.Description = primed_->Description;
            s.Message = primed_->Message;
        }
        SCH() = s;
        // The reservation is kept in reserved_. The buffer's ID is switched to it only when
        // scripting opens or Finish writes. HoldTask holds the ID the defaults left in the buffer,
        // and Kill releases that same ID.
        reserved_ = ReserveTaskID(0);
        HoldTask(SCH().ID);
        held_ = SCH().ID;
        Show();
        ShowPage(0);
        return true;
    }

    // Copies the buffer into the wizard's own controls and then into the shared pages. A type text
    // matching none of the four names leaves every type radio unchecked.
    void Show() {
        Schedule& s = SCH();
        const char* types[4] = {"Run Program", "Display Message", "Both", "None"};
        for (int i = 0; i < 4; ++i) ui.taskType[i]->setChecked(Trim(s.TaskType.str()) == types[i]);
        ui.command->setText(QString::fromStdString(s.Command.str()));
        ui.path->setText(QString::fromStdString(s.Path.str()));
        ui.message->setPlainText(QString::fromStdString(s.Message));
        ui.shared.Show();
        // The task-type rule decides whether the time field shows. Hidden, it is still given the
        // buffer's time as text, so the control never holds a different time than the record.
        const TaskTypeView tv = ApplyTaskType(s);
        ui.shared.time->setVisible(tv.time);
        ui.shared.timeLabel->setVisible(tv.time);
        if (!tv.time) ui.shared.time->setText(WizardSchedulePages::TimeText(s.Time));
        // Scripting works only once some module has registered a script list opener through
        // SetScriptListOpener.
        ui.scripting->setEnabled(HasScriptListOpener());
    }

    // Copies the controls into the buffer. Only the Add Task wizard reads the type radios; the
    // other wizards keep the type Init set from their traits. With no radio checked, the type
    // stays as it was.
    void Store() {
        Schedule& s = SCH();
        if (kind_ == TaskWizard::General) {
            const char* types[4] = {"Run Program", "Display Message", "Both", "None"};
            for (int i = 0; i < 4; ++i)
                if (ui.taskType[i]->isChecked()) s.TaskType = types[i];
        }
        s.Command = ui.command->text().toStdString();
        s.Path = ui.path->text().toStdString();
        s.Message = StoredMessage(ui.message);
        ui.shared.Store();
    }

    // page is a 0-based stack index. NextWizardPage and BackWizardPage count pages from 1, hence
    // the +1 and -1 around them in TakeAccepted.
    void ShowPage(int page) {
        ui.pages->setCurrentIndex(page);
        // The picture stands beside every page but Command and When, and
        // shows writing beside the Message page.
        QWidget* shown = ui.pages->currentWidget();
        if (shown == ui.commandPage || shown == ui.shared.whenPage) {
            ui.picture->hide();
        } else {
            ui.picture->setPixmap(IconByName(shown == ui.messagePage ? "~WRITE.GIF" : "~TIMEPC_L.GIF").pixmap(48, 48));
            ui.picture->show();
        }
        // For example, in the four-page Program wizard last is 3. On page 3 Next is disabled,
        // Finish is enabled and is the default button, and Back stays enabled.
        const int last = traits().pages - 1;
        ui.back->setEnabled(page > 0);
        ui.next->setEnabled(page < last);
        ui.finish->setEnabled(page == last);
        ui.finish->setDefault(page == last);
        ui.next->setDefault(page != last);
        // Each arrival on the last page runs the shared pages' alarm rule again, so a file chosen
        // on an earlier page is still checked before Finish.
        if (page == last) ui.shared.AlarmRule(true);
    }

    void TakeSelected(QObject* c) override { ui.shared.TakeSelected(c); }

    // Every branch first stores the controls, so the rules and page moves act on what the user
    // sees. A control that matches no branch here goes to the shared pages.
    void TakeAccepted(QObject* c) override {
        const int page = ui.pages->currentIndex();
        if (c == ui.next) {
            Store();
            // Only when leaving the first page: a message that is empty or all blanks takes the
            // description, with its trailing blanks clipped.
            if (page == 0 && traits().descriptionFillsMessage) {
                // The description fills an empty message.
                if (Trim(SCH().Message).empty()) SCH().Message = ClipRight(SCH().Description.str());
            }
            // Leaving the first page applies the task-type rule, since the type chosen there
            // changes which controls the following pages show.
            if (page == 0) {
                ApplyTaskType(SCH());
                Show();
            }
            // The next page is computed from the task type, so the page reached depends on the
            // type chosen, not just on the page number.
            ShowPage(NextWizardPage(kind_, page + 1, SCH().TaskType.str()) - 1);
            return;
        }
        if (c == ui.back) {
            Store();
            ShowPage(BackWizardPage(kind_, page + 1, SCH().TaskType.str()) - 1);
            return;
        }
        // Clicking a type radio applies its rule at once, so the time field's visibility follows
        // the choice before the user moves on.
        for (QRadioButton* r : ui.taskType)
            if (c == r) {
                Store();
                ApplyTaskType(SCH());
                Show();
                return;
            }
        if (c == ui.browse) {
            Store();
            // The file chooser answers later. The QPointer is null by then if the wizard has
            // closed, and the callback then touches nothing.
            QPointer<QWidget> w = ui.window;
            ChooseProgram(ui.window, [this, w](bool chosen) {
                if (!w || !chosen) return;
                // The start folder is filled from the chosen program only when it is still blank.
                // A folder the user already typed stays.
                if (traits().fillStartFolder && Trim(SCH().Path.str()).empty()) SCH().Path = FolderOf(SCH().Command.str());
                Show();
            });
            return;
        }
        if (c == ui.scripting) {
            Store();
            // The script list is asked to change records.
            GlobalRequest() = kChangeRecord;
            QPointer<QWidget> w = ui.window;
            // The list works on the reserved task, the one Finish writes.
            if (reserved_) SCH().ID = reserved_;
            OpenScriptList(SCH().ID, [this, w] {
                if (w) Show();
            });
            return;
        }
        ui.shared.TakeAccepted(c);
    }

    // The required fields of the task type: a program's command, a
    // message's text; the schedule's own come with the shared pages.
    bool Missing() {
        const std::string type = Trim(SCH().TaskType.str());
        // For example, "Both" needs the command and the message, "Display Message" needs only the
        // message, and "None" needs neither. A requirement also needs its trait to be set.
        RequiredFields::MarkRequired(ui.command,
                                     traits().commandRequired && type != "Display Message" && type != "None");
        RequiredFields::MarkRequired(ui.message, traits().messageRequired && type != "Run Program");
        // Check returns false when every field marked required holds something. The wizard then
        // has nothing missing.
        if (!required_.Check(false)) return false;
        // The check brought the control's page forward: the buttons follow.
        ShowPage(ui.pages->currentIndex());
        return true;
    }

    // Returning false keeps the wizard open with the user's input. Only a stored task closes it as
    // saved.
    bool TakeCompleted() override {
        Store();
        // A task with no program to start (scripting only, a message) gets
        // "N/A" as its command rather than a question for one.
        if (Trim(SCH().Command.str()).empty()) {
            SCH().Command = "N/A";
            // The control is given "N/A" too. Otherwise a later Store, such as the one after a
            // refused save, would put the empty text back into the buffer.
            ui.command->setText("N/A");
        }
        if (Missing()) return false;
        Schedule& s = SCH();
        PrepareForSave(s);
        // Written under the reserved ID, which holds the items made through
        // "&Scripting" (and passes them on to a shifted run's copy).
        if (reserved_) s.ID = reserved_;
        // The task as it will be stored is what the shift sees: a task that
        // runs gets its shifted run's copy, a disabled one gets none.
        s.Completed = 0;
        if (traits().finishClearsDisabled) s.Disabled = 0;
        // The completion's writes (a shifted run's copy and its script) and
        // the task's insert, all or none; refused, the wizard stays open.
        if (!StoreCompletedNewTask(s, placeholderLost_, [this, &s] {
                s.Completed = 0;
                if (traits().finishClearsDisabled) s.Disabled = 0;
            }))
            return false;
        // saved_ keeps Kill from releasing the reservation that the stored task now uses. It also
        // makes Kill post 1090 to every browse-schedule thread.
        saved_ = true;
        return true;
    }

    // Undoes Init's steps in reverse order. Only a file that was opened is closed, and the editor
    // count is dropped only if Init raised it, so an early failure in Init is undone correctly.
    void Kill() override {
        required_.Kill();
        // Unsaved, the reservation's script items and placeholder go, including a placeholder that
        // a refused try left stored.
        if (!saved_) ReleaseNewTask(reserved_, placeholderLost_);
        if (held_) ReleaseTask(held_);
        if (saved_) BrowseScheduleThreads().PostToAll(1090);
        if (categoriesOpen_) Categories_File().Close();
        if (scheduleOpen_) Schedule_File().Close();
        if (counted_) EditorClosed();
    }

private:
    MessageWizardLayout ui;
    RequiredFields required_;
    TaskWizard kind_;
    std::optional<Schedule> primed_;
    int32_t reserved_ = 0, held_ = 0;
    bool counted_ = false, scheduleOpen_ = false, categoriesOpen_ = false, saved_ = false;
    bool placeholderLost_ = false;
};

}  // namespace

// The window object is created here and started at once. Its lifetime is left to WindowManager;
// this function keeps no pointer to it.
void OpenTaskWizard(TaskWizard kind, std::optional<Schedule> primed) {
    auto* w = new MessageWizardWindow(kind, std::move(primed));
    // From a list (the to-do list) it opens over that list's window.
    if (TopWindowOf(CurrentProcedureThread()))
        w->Call();
    else
        w->Open();
}

// Only the message wizard accepts a primed to-do item. The other two always start from the
// defaults alone.
void Wizard_Message(std::optional<Schedule> primed) { OpenTaskWizard(TaskWizard::Message, std::move(primed)); }
void Wizard_Program() { OpenTaskWizard(TaskWizard::Program, std::nullopt); }
void Wizard_GeneralTask() { OpenTaskWizard(TaskWizard::General, std::nullopt); }

}  // namespace kr::tasks
