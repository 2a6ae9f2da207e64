// BrowseSchedule and ExploreSchedule: "Scheduled Tasks", the main list of tasks in four tabs (a
// day, all by date, one category, the query's selection), the door to the
// task form, the script list, execution and the query wizard, and "Explore
// Schedule", one list narrowed by status, day and category. The row rules
// are in tasks/ScheduleRows.h.
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <memory>

#include "dictionary/Dictionary.h"
#include "dictionary/EventLog.h"
#include "dictionary/Settings.h"
#include "dictionary/windows/fPasswordValidation.h"
#include "platform/data/Errors.h"
#include "platform/data/ListQuery.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Expression.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/QueryWizardCore.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/BrowseView.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/QueryWizard.h"
#include "platform/ui/Requests.h"
#include "platform/ui/TabHighlight.h"
#include "platform/ui/WindowManager.h"
#include "scheduler/ScheduleDefaults.h"
#include "scheduler/TaskMessage.h"
#include "scheduler/TimerCycle.h"
#include "scheduler/windows/Main.h"
#include "scheduler/TableScheduleStore.h"
#include "platform/ui/PopupMenu.h"
#include "tasks/QuickStart.h"
#include "tasks/ScheduleRows.h"
#include "tasks/TaskReservation.h"
#include "tasks/windows/ListWindowParts.h"
#include "tasks/windows/TaskWindows.h"
#include "xplore/windows/XploreList.h"

namespace kr::tasks {

namespace {

using data::kLevelBenign;

// The tab numbers follow the order in which BrowseScheduleLayout::Build adds the pages. The Order
// values below follow the order in which BrowseScheduleWindow::Init adds its sort orders: key date
// (1), key category (2), key date for the query (3) and key date narrowed to one day (4).
// OrderOfTab maps one set of numbers onto the other.
enum Tab { kTabDay = 0, kTabAllByDate = 1, kTabCategory = 2, kTabSelected = 3 };
// Sort orders of the list, by tab.
enum Order { kOrderAllByDate = 1, kOrderCategory = 2, kOrderSelected = 3, kOrderDay = 4 };

// The buttons both schedule lists have.
struct ScheduleButtons {
    // Build fills every pointer. TaskRow and LastRow only read them, so Build must run first.
    // Query and reset go in neither row; each window's layout places them itself.
    QPushButton *insert = nullptr, *copy = nullptr, *change = nullptr, *del = nullptr;
    QPushButton *special = nullptr, *quick = nullptr, *execute = nullptr;
    QPushButton *scripting = nullptr, *editText = nullptr, *activeOnly = nullptr, *showAll = nullptr;
    QPushButton *query = nullptr, *reset = nullptr, *close = nullptr;
    // executeText lets each window label the Execute button differently. The popup's Execute item
    // copies the button's text, so the two always match.
    void Build(QWidget* window, const char* executeText) {
        insert = MakeButton(window, "&New", "insert", "INSERT.ICO");
        insert->setToolTip("Add a new task (tabbed)");
        copy = MakeButton(window, "Cop&y", "copy");
        copy->setToolTip("Copy the highlighted task to a new task");
        change = MakeButton(window, "&Edit", "change", "OPEN.ICO");
        change->setToolTip("Edit the highlighted task");
        del = MakeButton(window, "&Delete", "delete", "CUT.ICO");
        del->setToolTip("Delete the highlighted task");
        special = MakeButton(window, "S&pecial", "special", "resched.ico");
        special->setToolTip("Special Event Wizard - ideal for holidays, and temporary changes");
        quick = MakeButton(window, "&Quick", "quick", "quickst.ico");
        quick->setToolTip("Quick Start - Make a copy (of the current task) that will start shortly.");
        execute = MakeButton(window, executeText, "execute", "NOW.ICO");
        execute->setToolTip("Execute (run) the highlighted task");
        scripting = MakeButton(window, "&Scripting", "scripting", "TORNTASK.ICO");
        scripting->setToolTip("Send keystrokes, DDE commands, etc.");
        editText = MakeButton(window, "Edit Script as Text", "editText");
        activeOnly = MakeButton(window, "Show Active Only", "activeOnly", "green16.ico");
        showAll = MakeButton(window, "Show All", "showAll", "done.ico");
        query = MakeButton(window, "&Query", "query", "sqbe_hlp.ico");
        reset = MakeButton(window, "Reset", "reset", "SQBE_GO.ICO");
        close = MakeButton(window, "Cl&ose", "close", "EXIT.ICO");
        close->setToolTip("Close this window");
    }
    // The row holds the seven actions on the highlighted task, in on-screen order.
    QHBoxLayout* TaskRow() const { return ButtonRow({insert, copy, change, del, special, quick, execute}); }
    QHBoxLayout* LastRow() const {
        auto* row = ButtonRow({scripting, editText, activeOnly, showAll});
        // Close is added after the other four, so it ends the last row.
        row->addWidget(close);
        return row;
    }
};

// What the schedule list and Explore Schedule share: the list's columns and
// looks, the query wizard, the task actions, the refill on a schedule change
// and the midnight follow.
class ScheduleListWindow : public WindowManager {
protected:
    // explore_ chooses the narrower column widths and leaves out the last-run columns and sort
    // orders, both in the list and in Xplore.
    ScheduleListWindow(const char* name, bool explore) : WindowManager(name), name_(name), explore_(explore) {
        SetSingleInstance(true);
        SetSavePosition(true, true);
    }

    // This is the Schedule table's record buffer. The actions read it only after UpdateViewRecord
    // has succeeded, as the copy, execute and script branches do.
    Schedule& SCH() { return Schedule_File().rec(); }

    // Applies the window's named filters on the list's orders.
    virtual void SetNamedFilters() = 0;
    // Show Active Only (true) or Show All.
    virtual void ShowActive(bool on) = 0;
    // The timer found a new day; the shown day moved to it when `moved`.
    virtual void NewDay(bool moved) = 0;

    // Returns false only when the Categories table fails to open or to be used. The inThreads_,
    // catOpen_ and schOpen_ flags record each step that succeeded, so Kill undoes only those
    // steps.
    bool OpenCommon() {
        SetCancelControl(b.close);
        GlobalRequest() = 0;
        BrowseScheduleThreads().Add(Thread());
        inThreads_ = true;
        // Today is read once, so the followed day and the default task date start on the same
        // value.
        const int32_t today = Today();
        day_->Start(today);
        DefaultTaskDate() = std::to_string(today);

        // A failure here does not stop the open. The error code is kept in queryError_, and
        // FinishOpening disables the Query button when it is not zero.
        int error = 0;
        fields_ = {};
        TC_ADDFIELDSQUEUEDATA(ScheduleQueryFields(), fields_, error);
        if (error) {
            queryError_ = error;
            Message("An error has prevented the Query Wizard from initializing.",
                    "Query Wizard Error# " + std::to_string(error), MessageIcon::Exclamation);
        }
        TC_INITFIELDSQUEUE(kScheduleQueryLabel, fields_);

        // catOpen_ is still false if this fails, so Kill will not close a table that never opened.
        if (Categories_File().Open() != kLevelBenign) return false;
        catOpen_ = true;
        if (Categories_File().UseFile()) return false;
        // Open and UseFile are checked separately. schOpen_ means only that the table opened, and
        // that is what Kill's Close depends on.
        schOpen_ = Schedule_File().Open() == kLevelBenign;
        if (!schOpen_ || Schedule_File().UseFile()) {
            // Logged, and tried once more; the list opens all the same (empty
            // when the table stays closed).
            LogEvent("File not open error", "Schedule");
            // The retry reopens only a table that failed to open. If the open worked and only
            // UseFile failed, only UseFile is tried again.
            if (!schOpen_) schOpen_ = Schedule_File().Open() == kLevelBenign;
            if (!schOpen_ || Schedule_File().UseFile()) {
                LogEvent("File not open: " + data::LastErrorText(), "Schedule");
                // With this flag set, Init goes on even when list_->Init fails.
                scheduleMissing_ = true;
            }
        }
        // The binding captures its own copy of the shared pointer, so the follower outlives the
        // window for as long as the binding exists. Kill removes the binding.
        std::shared_ptr<SelectedDayFollower> day = day_;
        // SelectedDay is the name that the day filter "(SCH:Date=SelectedDay)" reads, so each fill
        // uses the day held at that moment.
        CurrentBindings().Bind("SelectedDay", [day] { return Value(day->selectedDay); });
        return true;
    }

    void DeclareList() {
        const std::string dateFormat = Trim(Options().GlobalDateFormat.get());
        // The same picture formats the text that PositionAtToday and Explore's Init pass to
        // Locate, so that text matches the Date column.
        datePicture_ = data::ApplyDatePicture("@d3", dateFormat);
        list_ = std::make_unique<BrowseView>(Schedule_File().File(), view_, this);
        // These two columns show no text. Their content is the icon that SetCellLook picks.
        list_->AddColumn({"", "Checkmark", "@s1", 12, 'L', [](const data::ListRow&) { return Value(""); }});
        list_->AddColumn({"", "PrgIcon", "@s1", 12, 'L', [](const data::ListRow&) { return Value(""); }});
        list_->AddColumn({"Date", "SCH:Date", datePicture_, explore_ ? 45 : 47});
        list_->AddColumn({"Time", "SCH:Time", "@t3", 32, 'R'});
        list_->AddColumn({"Category", "SCH:Category", "@s20", explore_ ? 55 : 57});
        list_->AddColumn({"Description", "SCH:Description", "@s40", explore_ ? 123 : 135});
        // The schedule type is built per row by decoding the row into a local Schedule. The
        // table's record buffer is never touched for this.
        list_->AddColumn({"Schedule Type", "LOC:ScheduleType", explore_ ? "@s40" : "@s80", explore_ ? 60 : 101, 'L',
                          [this](const data::ListRow& r) {
                              Schedule s;
                              list_->query().ToRecord(r, &s);
                              return Value(DescribeSchedule(s));
                          }});
        // Only the schedule list shows the last-run columns. XploreColumns and XploreOrders leave
        // out the same two entries for Explore.
        if (!explore_) {
            list_->AddColumn({"Last Run", "SCH:LastRunDate", data::ApplyDatePicture("@d17b", dateFormat), 47});
            list_->AddColumn({"Last Time", "SCH:LastRunTime", "@t7b", 32, 'R'});
        }
        // Skipped and ID are still added, so their values travel with each row, but they are
        // hidden from view.
        const int skipped = list_->AddColumn({"Skipped", "SCH:Skipped", "@n3", 20});
        const int id = list_->AddColumn({"ID", "SCH:ID", "@n13", 40, 'R'});
        list_->SetColumnVisible(skipped, false);
        list_->SetColumnVisible(id, false);
        list_->SetIconList(ScheduleIconNames());
        // Columns numbered above 3 keep their default look. Column 1 takes the task's state icon
        // and column 2 its type icon. The other columns up to 3 take foreground colours from
        // ScheduleDateColours, which also receives explore_.
        list_->SetCellLook([this](const data::ListRow& r, int column, CellLook& look) {
            if (column > 3) return;
            Schedule s;
            list_->query().ToRecord(r, &s);
            if (column == 1) look.icon = ScheduleStateIcon(s);
            else if (column == 2) look.icon = ScheduleTypeIcon(s.TaskType.str());
            else {
                const DateColours c = ScheduleDateColours(s, explore_);
                look.normalFg = c.normalFg;
                look.selectedFg = c.selectedFg;
            }
        });
    }

    // This must run after DeclareList has created list_, and before list_->Init.
    void DeclareActions() {
        // The query wizard offers the script items' fields and the task's
        // category record's: each row is selected by its own.
        list_->AddChild({&ScriptingDef(), "SCR:ID", "SCH:ID"});
        list_->AddChild({&CategoriesDef(), "CAT:Category", "SCH:Category", true});
        list_->SetInsertControl(b.insert);
        list_->SetChangeControl(b.change);
        list_->SetDeleteControl(b.del);
        list_->SetCopyControl(b.copy);
        // The list's insert, change, delete and copy controls open UpdateSchedule. The list passes
        // it a callback to call when it is done.
        list_->SetUpdateProcedure([](int, std::function<void(int)> done) { UpdateSchedule(std::move(done)); });
        // Each popup item mimics a button. It runs that button's action, which goes through
        // TakeAccepted like a click.
        PopupMenu& p = list_->Popup();
        p.AddItemMimic("Special", "S&pecial", b.special);
        p.AddItemMimic("Execute", b.execute->text().toStdString(), b.execute);
        p.AddItemMimic("Quick", "&Quick", b.quick);
        p.AddSeparator();
        p.AddItemMimic("Scripting", "&Scripting", b.scripting);
        p.AddItemMimic("EditText", "Edit Script as Text", b.editText);
        p.AddSeparator();
        p.AddItemMimic("ActiveOnly", "Show Active Only", b.activeOnly);
        p.AddItemMimic("ShowAll", "Show All", b.showAll);
        p.AddSeparator();
        p.AddItemMimic("Query", "&Query", b.query);
        p.AddItemMimic("Reset", "Reset", b.reset);
        p.AddSeparator();
        p.AddItemMimic("Copy", "Cop&y", b.copy);
    }

    // After the list's Init: the title, Xplore, the timer and the buttons.
    void FinishOpening() {
        // The title shows the user only in multi-user mode and only when the user ID is not blank
        // after trimming.
        if (Options().MultiUser.load() && !Trim(Options().UserID.get()).empty())
            SetTitle(std::string(explore_ ? "Explore Schedule - " : "View Schedule - ") +
                     Trim(Options().UserID.get()));
        // Each model reset, which includes every Refill, re-runs UpdateActions, so the buttons
        // follow whether the list has rows.
        connect(view_->model(), &QAbstractItemModel::modelReset, this, [this] { UpdateActions(); });
        xplore_ = std::make_unique<xplore::XploreList>(*list_, name_, "?Browse:1");
        xplore_->core().Attach(">Header");
        xplore_->core().Init(XploreColumns(), XploreOrders());
        xplore_->core().AddSortOrder(1);
        xplore_->core().SyncOrders(nullptr);
        xplore_->Restore(Options().GlobalDateFormat.get());
        // queryError_ comes from OpenCommon. Any non-zero code leaves the query wizard
        // unreachable.
        b.query->setEnabled(queryError_ == 0);
        // This starts the ticks that TakeTimer uses to notice a new day.
        SetTimer(100);
        UpdateActions();
    }

    std::vector<xplore::ColumnDef> XploreColumns() const {
        std::vector<xplore::ColumnDef> c = {
            {"Checkmark", 12, "", "@s1", ""},
            {"PrgIcon", 12, "", "@s1", ""},
            {"SCH:Date", 47, "Date", "@d3", "Basic - Next Date to Perform Task"},
            {"SCH:Time", 32, "Time", "@t3", "Basic - Next Time to Perform Task", 'R'},
            {"SCH:Category", 57, "Category", "@s20", "Basic - Task Category"},
            {"SCH:Description", 135, "Description", "@s40", "Basic - Task Description/Title"},
            {"LOC:ScheduleType", 101, "Schedule Type", "@s80", "Schedule Type"},
            {"SCH:LastRunDate", 47, "Last Run", "@d17b", "Basic - Last performed on this date"},
            {"SCH:LastRunTime", 32, "Last Time", "@t7b", "Basic - Last performed at this time", 'R'},
            {"SCH:Skipped", 20, "Skipped", "@n3", "Status - Task skipped (True/False)"},
            {"SCH:ID", 40, "ID", "@n13", "Unique internal system ID", 'R'},
        };
        // The flags are set by index on the full eleven-entry list, before any erase, so 0 and 1
        // are the icon columns and 9 and 10 are Skipped and ID.
        c[0].icon = c[1].icon = true;
        c[0].colors = c[1].colors = c[2].colors = true;
        c[9].display = c[10].display = false;
        // The sortable columns are Date, Time, Category, Description, Last Run, Last Time and ID.
        for (int i : {2, 3, 4, 5, 7, 8, 10}) c[static_cast<std::size_t>(i)].sortable = true;
        // This removes entries 7 and 8, Last Run and Last Time. Skipped and ID move to 7 and 8 but
        // keep their hidden flags, which leaves nine entries.
        if (explore_) c.erase(c.begin() + 7, c.begin() + 9);
        return c;
    }
    std::vector<xplore::OrderDef> XploreOrders() const {
        // Each order after Description also names a second field to break ties. For example, Date
        // sorts by time within a date, and Category by date within a category.
        std::vector<xplore::OrderDef> o = {
            {"SCH:Date", {{"SCH:Date", false, ""}, {"SCH:Time", false, ""}}},
            {"SCH:Time", {{"SCH:Time", false, ""}, {"SCH:Date", false, ""}}},
            {"SCH:Category", {{"SCH:Category", false, "S"}, {"SCH:Date", false, ""}}},
            {"SCH:Description", {{"SCH:Description", false, "S"}}},
            {"SCH:ID", {{"SCH:ID", false, ""}}}};
        // These orders match the last-run columns, which only the schedule list has.
        if (!explore_) {
            o.push_back({"SCH:LastRunDate", {{"SCH:LastRunDate", false, ""}, {"SCH:LastRunTime", false, ""}}});
            o.push_back({"SCH:LastRunTime", {{"SCH:LastRunTime", false, ""}}});
        }
        return o;
    }

    void Refill() {
        // A window it opened may answer after the list has closed.
        if (!list_ || !IsOpen()) return;
        // Filters are set before the list rereads the table, so a changed day, status, category or
        // query is applied on this fill.
        SetNamedFilters();
        list_->ResetFromFile();
        UpdateActions();
    }

    // Actions on the highlighted task need one.
    virtual void UpdateActions() {
        // Rows counts as false while there is no list_, so every row-dependent action is off
        // during opening.
        const bool rows = list_ && list_->HasRows();
        b.special->setEnabled(rows && special_);
        b.quick->setEnabled(rows && quick_);
        b.execute->setEnabled(rows);
        b.scripting->setEnabled(rows && HasScriptListOpener());
        b.editText->setEnabled(rows && HasScriptTextOpener());
        b.copy->setEnabled(rows);
        // Reset is available only while a query is in force.
        b.reset->setEnabled(!query_.empty());
    }

    void TakeTimer() override {
        // lastSeenDay changes only on the first tick after midnight, so NewDay runs once per new
        // day. Ticks within the same day do nothing.
        const int32_t seen = day_->lastSeenDay;
        const bool moved = day_->Tick(Today());
        if (day_->lastSeenDay != seen) NewDay(moved);
    }

    bool TakeEvent(int e) override {
        // Opening the window a second time brings the first one forward and puts focus on its
        // list.
        if (e == kEventAlreadyOpen) {
            ComeForward();
            view_->setFocus();
            if (xplore_) xplore_->Show();
            return true;
        }
        // Any other event goes to the list. The actions are refreshed only when the list took the
        // event.
        const bool taken = list_ && list_->TakeEvent(e);
        if (taken) UpdateActions();
        return taken;
    }

    // The actions both lists share; false when the control is none of them.
    bool HandleCommon(QObject* c) {
        // Insert is only prepared here: no source task, and the date is the selected day. It then
        // falls through to HandleAccepted, which opens the form.
        if (c == b.insert) {
            CopySourceID() = 0;
            DefaultTaskDate() = std::to_string(day_->selectedDay);
        } else if (c == b.copy) {
            // The form opens as an insert primed with the highlighted task and
            // copies its script to the new task under a number of its own.
            if (!list_->HasRows() || !list_->UpdateViewRecord()) return true;
            DefaultTaskDate() = std::to_string(day_->selectedDay);
            // The ID must be saved as the copy source before it is cleared in the buffer.
            CopySourceID() = SCH().ID;
            SCH().ID = 0;
            list_->AskRecord(kInsertRecord, true);
            return true;
        }
        // Insert, change and delete reach this point and are handled by the list.
        if (list_->HandleAccepted(c)) {
            UpdateActions();
            return true;
        }
        if (c == b.execute) {
            // Each action on the highlighted task returns true without acting when the list is
            // empty or the record cannot be loaded, so the click counts as handled.
            if (!list_->HasRows() || !list_->UpdateViewRecord()) return true;
            // The task's script runs from the next tick even while the
            // scheduler is inactive.
            ScriptsRequested() = true;
            ExecuteTaskNow(SCH());
            view_->setFocus();
        } else if (c == b.scripting) {
            view_->setFocus();
            // Focus goes back to the list before any check, so focus returns even when the
            // password check or the load fails.
            if (!list_->HasRows() || !fPasswordValidation() || !list_->UpdateViewRecord()) return true;
            // Task types that TaskTypeHasScript rejects get the message, and no script list opens
            // for them.
            if (!TaskTypeHasScript(SCH().TaskType.str())) {
                Message(kNoScriptingMessage, "Error", MessageIcon::Exclamation);
                return true;
            }
            GlobalRequest() = kChangeRecord;
            // The script list answers later. If the window has been destroyed by then, the guarded
            // pointer is null and the Refill is skipped.
            QPointer<QWidget> w = Window();
            OpenScriptList(SCH().ID, [this, w] {
                if (w) Refill();
            });
        } else if (c == b.editText) {
            // Any task's script edits as text; like every change to a task it
            // asks the system password first.
            if (!list_->HasRows() || !fPasswordValidation() || !list_->UpdateViewRecord()) return true;
            GlobalRequest() = kChangeRecord;
            QPointer<QWidget> w = Window();
            OpenScriptText([this, w] {
                if (w) Refill();
            });
        } else if (c == b.query) {
            QPointer<QWidget> w = Window();
            TC_QWIZARD(
                fields_, query_,
                [this, w](const std::string& q) {
                    // Nothing changes unless the window still exists and the wizard reports a
                    // response.
                    if (!w || !TCQW_Response()) return;
                    // The previous query is kept so a failing one can be undone. For example, with
                    // no query in force, a bad query is applied, fails, is replaced by the empty
                    // text, and the list is filled again without it.
                    const std::string before = query_;
                    query_ = q;
                    Refill();
                    if (list_->ErrorCode() == 0) return;
                    // A query the list cannot apply is told and dropped,
                    // never left in force.
                    const std::string why = list_->query().Message();
                    query_ = before;
                    Refill();
                    // The wizard text's "|" marks become line breaks. The list's own reason, when
                    // it gives one, follows after a blank line.
                    Message(ReplaceAll(QueryWizardText(34), "|", "\n") + (why.empty() ? "" : "\n\n" + why),
                            QueryWizardText(33), MessageIcon::Exclamation);
                },
                Window());
        } else if (c == b.reset) {
            query_.clear();
            Refill();
        } else if (c == b.special) {
            if (!list_->HasRows() || !list_->UpdateViewRecord()) return true;
            // The Special Event Wizard works on the highlighted task, which has just been loaded
            // into the record buffer, with the request set to insert.
            GlobalRequest() = kInsertRecord;
            QPointer<QWidget> w = Window();
            UpdateSchedule_SpecialEventWizard([this, w](int) {
                if (!w) return;
                Refill();
                view_->setFocus();
            });
        } else if (c == b.quick) {
            if (!list_->HasRows() || !fPasswordValidation() || !list_->UpdateViewRecord()) return true;
            // The user's pick from the Quick Start menu becomes a delay. A delay of 0 ends the
            // action, and no task is made.
            const int32_t delay = QuickStartDelay(Popup(kQuickStartMenu, std::nullopt, Window()));
            if (delay == 0) return true;
            TableScheduleStore store;
            // The quick-start copy is based on the highlighted task, today's date and the current
            // clock time, and is written through the store. The list is then filled again to show
            // it.
            QuickStartTask(SCH(), Today(), ClockTime(), delay, store);
            Refill();
            view_->setFocus();
        } else if (c == b.activeOnly || c == b.showAll) {
            // The Show Active Only button passes true, and the Show All button passes false.
            ShowActive(c == b.activeOnly);
            view_->setFocus();
        } else {
            // False leaves the control to the window's own handler.
            return false;
        }
        return true;
    }

    void Kill() override {
        // Xplore saves its state before it is released, and the list is released before the tables
        // it reads are closed.
        if (xplore_) xplore_->Save();
        xplore_.reset();
        list_.reset();
        CurrentBindings().Unbind("SelectedDay");
        // Each release depends on the flag that OpenCommon set, so a half-finished open is undone
        // only as far as it got.
        if (inThreads_) BrowseScheduleThreads().Remove(Thread());
        if (schOpen_) Schedule_File().Close();
        if (catOpen_) Categories_File().Close();
    }

    ScheduleButtons b;
    QTableView* view_ = nullptr;
    std::unique_ptr<BrowseView> list_;
    std::unique_ptr<xplore::XploreList> xplore_;
    FieldsQueue fields_;
    // This is shared with the SelectedDay binding. It holds the day the list shows and the last
    // day the timer saw.
    std::shared_ptr<SelectedDayFollower> day_ = std::make_shared<SelectedDayFollower>();
    // An empty text means no query. It is passed to the list's "6 Query" filter on every fill.
    std::string query_;
    std::string datePicture_;
    std::string name_;
    bool explore_ = false;
    // Non-zero when the query fields failed to load. The Query button then stays disabled.
    int queryError_ = 0;
    // Together with having rows, these decide whether Special and Quick are enabled.
    bool special_ = true, quick_ = true;
    bool inThreads_ = false, schOpen_ = false, catOpen_ = false;
    // When this is set, a failing list Init does not fail the window's Init.
    bool scheduleMissing_ = false;  // Schedule would not open: the list stays empty
};

struct BrowseScheduleLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QTableView* list = nullptr;
    QPushButton *selectDay = nullptr, *selectDay2 = nullptr, *category = nullptr;

    // Each tab page holds only its buttons. The single list sits below the sheet, so changing tabs
    // changes the list's sort order, not the widget shown.
    static QWidget* TabPage(std::initializer_list<QPushButton*> buttons) {
        auto* page = new QWidget;
        page->setLayout(ButtonRow(buttons));
        return page;
    }
    void Build(ScheduleButtons& b) {
        window = new QWidget;
        window->setWindowTitle("Scheduled Tasks");
        window->setWindowIcon(IconByName("timedate.ico"));
        window->resize(900, 480);
        // The shared buttons must exist before the Selected tab page takes the query and reset
        // buttons.
        b.Build(window, "E&xecute/Test");
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        sheet->setObjectName("sheet");
        selectDay = MakeButton(window, "&Select Day", "selectDay", "PICK.ICO");
        selectDay->setToolTip("Select a day for which to view tasks");
        selectDay2 = MakeButton(window, "&Select Day", "selectDay2", "PICK.ICO");
        selectDay2->setToolTip("Select a day for which to view tasks");
        category = MakeButton(window, "Cate&gory", "category");
        category->setToolTip("Select a category for which to view tasks");
        sheet->addTab(TabPage({selectDay}), "Day Schedule");
        sheet->addTab(TabPage({selectDay2}), "All by Date");
        sheet->addTab(TabPage({category}), "All in Category");
        // In this window, query and reset appear only on the Selected tab.
        sheet->addTab(TabPage({b.query, b.reset}), "Selected");
        v->addWidget(sheet);
        list = MakeList(window, "list", "Browsing Schedule");
        v->addWidget(list, 1);
        v->addLayout(b.TaskRow());
        v->addLayout(b.LastRow());
    }
};

class BrowseScheduleWindow : public ScheduleListWindow {
public:
    BrowseScheduleWindow() : ScheduleListWindow("BrowseSchedule", false) {}

protected:
    QWidget* MakeWindow() override {
        ui.Build(b);
        view_ = ui.list;
        return ui.window;
    }

    // Sort orders must be added in the order that the Order values assume. Each locator, range or
    // filter attaches to the order added just before it, so the day filter belongs only to order
    // 4.
    bool Init() override {
        if (!OpenCommon()) return false;
        // The window opens in Show Active Only mode when the global option is not zero.
        activeOnly_ = Options().GlobalActiveOnly.load() != 0;
        DeclareList();
        list_->AddSortOrder(ScheduleDef().key("SCH:KeyDate"));  // all by date
        list_->AddLocator("SCH:Date");
        list_->AddSortOrder(ScheduleDef().key("SCH:KeyCategory"));  // one category
        // The range value is read each time the list fills, from whatever category the Categories
        // record buffer holds. A category chosen through SelectCategories therefore applies on the
        // next Refill.
        list_->AddRange("SCH:Category", [] { return Value(Categories_File().rec().Category.str()); });
        list_->AddLocator("SCH:Description");
        list_->AddSortOrder(ScheduleDef().key("SCH:KeyDate"));  // the query's selection
        list_->AddLocator("SCH:Date");
        list_->AddSortOrder(ScheduleDef().key("SCH:KeyDate"));  // one day
        list_->AddLocator("SCH:Date");
        list_->SetFilter("(SCH:Date=SelectedDay)", "1 Day");
        DeclareActions();
        // The tab is chosen before the sort order because OrderOfTab reads the current tab.
        if (Options().FullSchedule.load()) ui.sheet->setCurrentIndex(kTabAllByDate);
        list_->SetSortOrder(OrderOfTab(ui.sheet->currentIndex()));
        SetNamedFilters();
        // A failed list Init ends the open unless the Schedule table is missing. In that case the
        // window opens with an empty list.
        if (list_->Init() != 0 && !scheduleMissing_) return false;
        // positioned_ makes the jump to today happen once, the first time All by Date is shown,
        // whether that is at open or on a later tab change.
        if (ui.sheet->currentIndex() == kTabAllByDate) {
            positioned_ = true;
            PositionAtToday();
        }
        // The Day tab is titled with the selected day rather than a fixed name.
        ui.sheet->setTabText(kTabDay, QString::fromStdString(FormatUserDate(day_->selectedDay)));
        tabs_.Init(ui.window);
        FinishOpening();
        return true;
    }

    // For example, the All in Category tab (2) gives order 2, while the Day tab (0) or any unknown
    // tab gives order 4.
    static int OrderOfTab(int tab) {
        switch (tab) {
            case kTabAllByDate: return kOrderAllByDate;
            case kTabCategory: return kOrderCategory;
            case kTabSelected: return kOrderSelected;
            default: return kOrderDay;
        }
    }

    // The query narrows every tab; "Show Active Only" leaves out disabled
    // and completed tasks (as conditions the list turns into SQL).
    void SetNamedFilters() override {
        // Filters attach to the current order, so the loop visits each order in turn and then
        // restores the one that was current. For example, on the category tab, order 2 is restored
        // after the loop ends on the last order. A current order of 0 becomes the day order.
        const int current = list_->CurrentSortOrder();
        for (int o = 1; o <= list_->SortOrderCount(); ++o) {
            list_->SetSortOrder(o);
            // Show All sets an empty condition under the same name that Show Active Only uses.
            list_->SetFilter(activeOnly_ ? "(SCH:Disabled=0 AND SCH:Completed=0)" : "", "5 Active");
            list_->SetFilter(query_, "6 Query");
        }
        list_->SetSortOrder(current ? current : kOrderDay);
    }

    void ShowActive(bool on) override {
        // The refill runs UpdateActions, which swaps which of Show Active Only and Show All can be
        // clicked.
        activeOnly_ = on;
        Refill();
    }

    void UpdateActions() override {
        ScheduleListWindow::UpdateActions();
        // Exactly one of the two buttons is enabled: the one that would change the mode.
        b.activeOnly->setEnabled(!activeOnly_);
        b.showAll->setEnabled(activeOnly_);
    }

    // Today is formatted with the Date column's picture, so the locator on SCH:Date matches it.
    void PositionAtToday() { list_->Locate(Format(Value(Today()), datePicture_)); }

    // The day filter reads the SelectedDay binding, so updating the follower and refilling shows
    // the new day. New tasks then default to that day.
    void ShowDay() {
        DefaultTaskDate() = std::to_string(day_->selectedDay);
        ui.sheet->setTabText(kTabDay, QString::fromStdString(Format(Value(day_->selectedDay), "@d3")));
        Refill();
    }

    void NewDay(bool moved) override {
        // The list follows the new day only when the follower moved the shown day. A day the user
        // picked stays shown.
        if (moved) ShowDay();
    }

    void TakeAccepted(QObject* c) override {
        // Shared actions come first. Only controls that HandleCommon does not handle reach the
        // window's own buttons.
        if (HandleCommon(c)) return;
        if (c == ui.selectDay) {
            SCH() = Schedule();
            QPointer<QWidget> w = ui.window;
            Calendar(day_->selectedDay, "", "", [this, w](int32_t chosen) {
                // A result of 0 means no day was taken, and the shown day stays as it was.
                if (!w || chosen == 0) return;
                day_->selectedDay = chosen;
                ShowDay();
                ui.list->setFocus();
            });
        } else if (c == ui.category) {
            // The category window opens for selection. Its choice reaches the list through the
            // category range when Refill runs.
            GlobalRequest() = kSelectRecord;
            QPointer<QWidget> w = ui.window;
            SelectCategories([this, w](int) {
                if (!w) return;
                Refill();
                ui.list->setFocus();
            });
        }
    }

    void TakeNewSelection(QObject* c) override {
        if (c != ui.sheet || !list_) return;
        const int tab = ui.sheet->currentIndex();
        // Moving to a tab drops any order set through Xplore, so the tab's own sort order applies.
        list_->SetOrderOverride("");
        if (xplore_) {
            xplore_->core().ClearSort();
            xplore_->Show();
        }
        list_->SetSortOrder(OrderOfTab(tab));
        Refill();
        if (tab == kTabAllByDate && !positioned_) {
            positioned_ = true;
            PositionAtToday();
        }
        // The highlight is refreshed after the refill, so it reflects the new tab.
        tabs_.Refresh();
    }

    void Kill() override {
        // The tab highlight is released before the shared teardown closes the list and the tables.
        tabs_.Kill();
        ScheduleListWindow::Kill();
    }

private:
    BrowseScheduleLayout ui;
    TabHighlight tabs_;
    bool activeOnly_ = false, positioned_ = false;
};

// Function:SelectDateRange: the range of Explore Schedule's "Custom" day.
struct SelectDateRangeLayout {
    QWidget* window = nullptr;
    QLineEdit *start = nullptr, *end = nullptr;
    QPushButton *startPick = nullptr, *endPick = nullptr, *ok = nullptr, *cancel = nullptr;
    QCheckBox* startOnly = nullptr;
    void Build() {
        window = new QWidget;
        window->setWindowTitle("Enter Date Range");
        window->setWindowIcon(IconByName("CAL.ICO"));
        auto* v = new QVBoxLayout(window);
        auto* g = new QGridLayout;
        start = new QLineEdit(window);
        start->setObjectName("start");
        end = new QLineEdit(window);
        end->setObjectName("end");
        startPick = MakeButton(window, "...", "startPick");
        endPick = MakeButton(window, "...", "endPick");
        auto* l1 = new QLabel("Start Date:", window);
        l1->setBuddy(start);
        auto* l2 = new QLabel("End Date:", window);
        l2->setBuddy(end);
        g->addWidget(l1, 0, 0);
        g->addWidget(start, 0, 1);
        g->addWidget(startPick, 0, 2);
        g->addWidget(l2, 1, 0);
        g->addWidget(end, 1, 1);
        g->addWidget(endPick, 1, 2);
        v->addLayout(g);
        startOnly = new QCheckBox("Use Start Date Only", window);
        startOnly->setObjectName("startOnly");
        v->addWidget(startOnly);
        AddOkCancel(window, v, ok, cancel);
    }
};

// The dialog reports back only through done_, and only from Kill after OK. Cancel leaves the
// caller's range unchanged.
class SelectDateRangeWindow : public WindowManager {
public:
    SelectDateRangeWindow(int32_t from, int32_t to, std::function<void(int32_t, int32_t)> done)
        : WindowManager("Function:SelectDateRange"), from_(from), to_(to), done_(std::move(done)) {
        SetSavePosition(true, false);
    }

protected:
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }
    bool Init() override {
        // Dates are shown and read with one picture built from the global date format, so Show and
        // Read agree.
        picture_ = data::ApplyDatePicture("@d17", Trim(Options().GlobalDateFormat.get()));
        SetOkControl(ui.ok);
        SetCancelControl(ui.cancel);
        Show();
        return true;
    }
    void Show() {
        ui.start->setText(QString::fromStdString(Format(Value(from_), picture_)));
        ui.end->setText(QString::fromStdString(Format(Value(to_), picture_)));
        // With Use Start Date Only checked, the end date and its picker are greyed out.
        const bool both = !ui.startOnly->isChecked();
        ui.end->setEnabled(both);
        ui.endPick->setEnabled(both);
    }
    // The entries as typed; a text that is no date keeps the day before.
    void Read() {
        // For example, typing "abc" in End leaves to_ as it was, and the next Show writes that
        // earlier date back into the field.
        if (auto v = TryDeformat(ui.start->text().toStdString(), picture_)) from_ = static_cast<int32_t>(v->toInt());
        if (auto v = TryDeformat(ui.end->text().toStdString(), picture_)) to_ = static_cast<int32_t>(v->toInt());
    }
    void TakeAccepted(QObject* c) override {
        if (c == ui.startOnly) {
            // The typed text is read before redisplaying, so toggling the check box does not throw
            // away edits.
            Read();
            Show();
        } else if (c == ui.startPick || c == ui.endPick) {
            // Typed dates are read first, so the calendar opens on the date shown in the field.
            Read();
            const bool isStart = c == ui.startPick;
            QPointer<QWidget> w = ui.window;
            Calendar(isStart ? from_ : to_, "None", isStart ? "Select Start Date" : "",
                     [this, w, isStart](int32_t chosen) {
                         // A result of 0 means no date was chosen, and the entry keeps its date.
                         if (!w || chosen == 0) return;
                         (isStart ? from_ : to_) = chosen;
                         Show();
                     });
        }
    }
    bool TakeCompleted() override {
        Read();
        // In start-only mode the range collapses to one day: the end takes the start's value.
        if (ui.startOnly->isChecked()) to_ = from_;
        // written_ marks that OK was pressed. Kill passes the range back only in that case.
        written_ = true;
        return true;
    }
    void Kill() override {
        if (written_ && done_) done_(from_, to_);
    }

private:
    SelectDateRangeLayout ui;
    int32_t from_, to_;
    std::function<void(int32_t, int32_t)> done_;
    std::string picture_;
    bool written_ = false;
};

struct ExploreScheduleLayout {
    QWidget* window = nullptr;
    QTableView* list = nullptr;
    QComboBox *status = nullptr, *day = nullptr, *category = nullptr;
    QLabel* dateLabel = nullptr;
    void Build(ScheduleButtons& b) {
        window = new QWidget;
        window->setWindowTitle("Explore Schedule");
        window->setWindowIcon(IconByName("timedate.ico"));
        window->resize(820, 480);
        b.Build(window, "E&xecute");
        auto* v = new QVBoxLayout(window);
        // In Explore the query and reset buttons sit in the filter group instead of on a tab.
        auto* group = new QGroupBox("F&ilters", window);
        auto* h = new QHBoxLayout(group);
        dateLabel = new QLabel(group);
        dateLabel->setObjectName("dateLabel");
        status = new QComboBox(group);
        status->setObjectName("status");
        status->setToolTip("Select records by status");
        status->addItems({"All", "Active", "Completed", "Disabled"});
        day = new QComboBox(group);
        day->setObjectName("day");
        // These texts are what MakeExploreFilters receives, and TakeNewSelection compares against
        // "Custom", so their wording carries meaning.
        day->addItems({"All", "Today", "Tomorrow", "This Week", "This Month", "Yesterday", "Custom"});
        category = new QComboBox(group);
        category->setObjectName("category");
        category->setToolTip("Select records by category");
        b.query->setToolTip("Select records using a detailed query criteria");
        b.reset->setToolTip("Reset (clear) query");
        h->addWidget(dateLabel);
        h->addWidget(new QLabel("Status:", group));
        h->addWidget(status);
        h->addWidget(new QLabel("Day:", group));
        h->addWidget(day);
        h->addWidget(new QLabel("Category:", group));
        h->addWidget(category);
        h->addWidget(b.query);
        h->addWidget(b.reset);
        h->addStretch();
        v->addWidget(group);
        list = MakeList(window, "list", "Browsing Schedule");
        v->addWidget(list, 1);
        v->addLayout(b.TaskRow());
        v->addLayout(b.LastRow());
    }
};

class ExploreScheduleWindow : public ScheduleListWindow {
public:
    ExploreScheduleWindow() : ScheduleListWindow("ExploreSchedule", true) {}

protected:
    QWidget* MakeWindow() override {
        ui.Build(b);
        view_ = ui.list;
        return ui.window;
    }

    bool Init() override {
        if (!OpenCommon()) return false;
        // The binding holds its own copy of the shared pointer, so it reads the text that
        // SetNamedFilters last stored, even after the window is gone.
        std::shared_ptr<std::string> category = category_;
        CurrentBindings().Bind("Filter:Category", [category] { return Value(*category); });
        // filling_ makes TakeNewSelection ignore the selection changes caused by filling and
        // presetting the combos.
        filling_ = true;
        ui.category->addItem("All");
        data::Table& cat = Categories_File().File();
        // Categories are listed in key order and trimmed. If the key cannot be set, only "All" is
        // offered.
        if (cat.Set(CategoriesDef().key("CAT:KeyCategory")) == 0)
            while (cat.Next() == 0) ui.category->addItem(QString::fromStdString(Trim(cat.Rec<Categories>().Category.str())));
        // The starting status and day follow the same global options that the schedule list uses.
        ui.status->setCurrentText(Options().GlobalActiveOnly.load() ? "Active" : "All");
        ui.day->setCurrentText(Options().FullSchedule.load() ? "All" : "Today");
        filling_ = false;
        DeclareList();
        // Explore has one sort order. Every narrowing comes from the filters that SetNamedFilters
        // sets.
        list_->AddSortOrder(ScheduleDef().key("SCH:KeyDate"));
        list_->AddLocator("SCH:Date");
        DeclareActions();
        SetNamedFilters();
        if (list_->Init() != 0 && !scheduleMissing_) return false;
        // When the starting day is "All", the list jumps to today's date.
        if (Options().FullSchedule.load()) list_->Locate(Format(Value(Today()), datePicture_));
        FinishOpening();
        return true;
    }

    // MakeExploreFilters turns the three combo texts, today and the held range into named filters,
    // a label, a range and a selected day. The range and day are stored back, so new tasks default
    // to the filtered day.
    void SetNamedFilters() override {
        const ExploreFilters f =
            MakeExploreFilters(ui.status->currentText().toStdString(), ui.day->currentText().toStdString(),
                               ui.category->currentText().toStdString(), Today(), from_, to_,
                               [](int32_t d) { return FormatUserDate(d); });
        *category_ = ui.category->currentText().toStdString();
        from_ = f.from;
        to_ = f.to;
        day_->selectedDay = f.selectedDay;
        DefaultTaskDate() = std::to_string(f.selectedDay);
        // The query's filter is set first, then each named filter from MakeExploreFilters on the
        // list's single order.
        list_->SetFilter(query_, "6 Query");
        for (const auto& [name, condition] : f.filters) list_->SetFilter(condition, name);
        ui.dateLabel->setText(QString::fromStdString(f.label));
        ui.day->setToolTip(f.label.empty() ? "Select records by date" : QString::fromStdString(f.label));
    }

    // Only the combo is changed here. The refill comes from the selection change that
    // TakeNewSelection handles.
    void ShowActive(bool on) override { ui.status->setCurrentText(on ? "Active" : "All"); }

    // Relative days such as Today and Tomorrow are recomputed from Today() in SetNamedFilters, so
    // every new day refills the list.
    void NewDay(bool) override { Refill(); }

    // Explore has no controls of its own, so anything HandleCommon does not take is ignored.
    void TakeAccepted(QObject* c) override { HandleCommon(c); }

    void TakeNewSelection(QObject* c) override {
        if (filling_ || !list_) return;
        if (c == ui.day && ui.day->currentText() == "Custom") {
            // An unset range opens as the span from 1 January 1995 to 1 January 2099. A range set
            // earlier is kept.
            if (to_ == 0) to_ = MakeDate(1, 1, 2099);
            if (from_ == 0) from_ = MakeDate(1, 1, 1995);
            QPointer<QWidget> w = ui.window;
            (new SelectDateRangeWindow(from_, to_, [this, w](int32_t from, int32_t to) {
                if (!w) return;
                from_ = from;
                to_ = to;
                Refill();
            }))->Call();
            // The list refills at once with the range held now, and again when the dialog returns
            // a range.
            Refill();
            return;
        }
        // Other controls that report a selection cause no refill.
        if (c == ui.status || c == ui.day || c == ui.category) Refill();
    }

private:
    ExploreScheduleLayout ui;
    // This starts as "All", matching the category combo's first item.
    std::shared_ptr<std::string> category_ = std::make_shared<std::string>("All");
    // 0 means the range is unset. Custom fills in defaults, and SetNamedFilters stores whatever
    // MakeExploreFilters returns.
    int32_t from_ = 0, to_ = 0;
    bool filling_ = false;
};

}  // namespace

// Each call builds a new window object and opens it.
void BrowseSchedule() { (new BrowseScheduleWindow)->Open(); }

void ExploreSchedule() { (new ExploreScheduleWindow)->Open(); }

}  // namespace kr::tasks
