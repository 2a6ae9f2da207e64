// BrowseToDoList and UpdateTodo: the to-do items by four orders with the
// done toggle, the category pick and the hand-over to a message task, and
// the form of one item.
#include "organiser/windows/ToDoWindows.h"

#include <QEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <array>
#include <memory>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/EventLog.h"
#include "dictionary/Settings.h"
#include "organiser/ToDoRules.h"
#include "organiser/windows/TabbedList.h"
#include "platform/data/Errors.h"
#include "platform/data/ListQuery.h"
#include "platform/data/Table.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/BrowseView.h"
#include "platform/ui/FieldHistory.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/RecordWindows.h"
#include "platform/ui/Requests.h"
#include "scheduler/TaskMessage.h"
#include "tasks/windows/ListWindowParts.h"
#include "tasks/windows/TaskWindows.h"
#include "platform/ui/FormFields.h"
#include "xplore/windows/XploreList.h"

namespace kr::organiser {

namespace {

using data::kLevelBenign;
using tasks::ButtonRow;
using tasks::MakeButton;
using tasks::MakeList;

// Size limits handed to FormFields::Memo when Store copies the notes and resolution text into the
// record.
constexpr std::size_t kNotesSize = 4096;
constexpr std::size_t kResolutionSize = 1000;
// Store deformats the completion time with this picture as it stands, while Show formats with "b"
// appended to it.
constexpr const char* kTimePicture = "@t4";

// Every task category, in key order, for the form's drop list.
QStringList CategoryNames() {
    // On a failed Apply or PageAt the list comes back empty; the combo stays editable, so a
    // category can still be typed. Only the first page of up to 10000 rows is read, and each name
    // is stripped of trailing blanks.
    QStringList out;
    data::ListQuery q(data::TableOf(CategoriesDef()));
    q.SetKeyOrder(CategoriesDef().key("CAT:KeyCategory"));
    if (q.Apply() != 0) return out;
    std::vector<data::ListRow> rows;
    if (q.PageAt(0, 10000, rows) != 0) return out;
    for (const data::ListRow& r : rows) {
        Categories c;
        q.ToRecord(r, &c);
        out << QString::fromStdString(ClipRight(c.Category.str()));
    }
    return out;
}

// --- UpdateTodo --------------------------------------------------------------

struct UpdateTodoLayout {
    // Widget pointers that Build fills in. Every control sits on one of two tab pages, General and
    // Resolution, with the OK and Cancel row below the sheet.
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QLineEdit* todo = nullptr;
    QLineEdit* priority = nullptr;
    QComboBox* category = nullptr;
    QPlainTextEdit* notes = nullptr;
    QPlainTextEdit* resolution = nullptr;
    QLineEdit* date = nullptr;
    QPushButton* pick = nullptr;
    QLineEdit* time = nullptr;
    QCheckBox* done = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    // Setting the buddy lets the label's & mnemonic move focus to the control it names.
    static QLabel* Label(QWidget* tab, const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, tab);
        l->setBuddy(buddy);
        return l;
    }
    void Build() {
        window = new QWidget;
        window->setWindowTitle("Update To Do Item");
        window->resize(460, 380);
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        sheet->setObjectName("sheet");

        auto* general = new QWidget;
        auto* g = new QGridLayout(general);
        todo = new QLineEdit(general);
        todo->setObjectName("todo");
        // Eighty characters matches the @s80 picture the browse list uses for the same field.
        todo->setMaxLength(80);
        todo->setToolTip("To Do (Description)");
        priority = new QLineEdit(general);
        priority->setObjectName("priority");
        // The validator only bounds the entry to 0 to 99. The table's field check in
        // PriorityAccepted decides which values are accepted.
        priority->setMaxLength(2);
        priority->setValidator(new QIntValidator(0, 99, priority));
        // Wide enough for four digits plus 12 pixels of margin.
        priority->setMaximumWidth(priority->fontMetrics().horizontalAdvance("9999") + 12);
        category = new QComboBox(general);
        category->setObjectName("category");
        // Editable, so a name not in CategoryNames can be entered. Twenty characters matches the
        // @s20 category picture.
        category->setEditable(true);
        category->lineEdit()->setMaxLength(20);
        notes = new QPlainTextEdit(general);
        notes->setObjectName("notes");
        g->addWidget(Label(general, "&To Do Item (Description):", todo), 0, 0);
        g->addWidget(todo, 0, 1, 1, 3);
        g->addWidget(Label(general, "&Priority:", priority), 1, 0);
        g->addWidget(priority, 1, 1);
        g->addWidget(Label(general, "&Category:", category), 2, 0);
        g->addWidget(category, 2, 1, 1, 3);
        g->addWidget(Label(general, "&Notes:", notes), 3, 0, Qt::AlignTop);
        g->addWidget(notes, 3, 1, 1, 3);
        sheet->addTab(general, "General");

        auto* res = new QWidget;
        auto* r = new QGridLayout(res);
        resolution = new QPlainTextEdit(res);
        resolution->setObjectName("resolution");
        date = new QLineEdit(res);
        date->setObjectName("date");
        // TakeAccepted answers this button by opening the calendar on the current completion date.
        pick = MakeButton(res, "...", "pick");
        pick->setToolTip("Select Completion Date");
        time = new QLineEdit(res);
        time->setObjectName("time");
        done = new QCheckBox("&Done", res);
        done->setObjectName("done");
        r->addWidget(Label(res, "&Resolution:", resolution), 0, 0, Qt::AlignTop);
        r->addWidget(resolution, 0, 1, 1, 3);
        r->addWidget(Label(res, "Completion Date:", date), 1, 0);
        r->addWidget(date, 1, 1);
        r->addWidget(pick, 1, 2);
        r->addWidget(Label(res, "Completion Time:", time), 2, 0);
        r->addWidget(time, 2, 1);
        r->addWidget(done, 3, 1);
        sheet->addTab(res, "Resolution");
        v->addWidget(sheet);

        tasks::AddOkCancel(window, v, ok, cancel, "ok.ico", "cancel.ico");
    }
};

// Edits one to-do record through its buffer. Init opens the tables and applies defaults, and Show
// copies the record into the controls. Store copies back only the controls that changed.
// TakeCompleted checks and stamps the record before writing it.
class UpdateTodoWindow : public RecordFormWindow<UpdateTodoLayout> {
public:
    UpdateTodoWindow() : RecordFormWindow("UpdateTodo") { SetSavePosition(true, true); }

protected:
    // The to-do table's record buffer. Show, Store, the done tick and the save all read and write
    // this one record.
    Todo& TDO() { return Todo_File().rec(); }

    // The tables must open before the defaults are applied, because the defaults work on their
    // record buffers. doneAtOpen_ is captured after the defaults, so a later tick is compared with
    // the state the form opened with.
    bool Init() override {
        if (!OpenForm({&Todo_File(), &Categories_File()})) return false;
        ApplyTodoDefaults(TDO(), Categories_File().rec(), Request() == kInsertRecord);
        doneAtOpen_ = TDO().Done != 0;
        // Marks To Do as required; TakeCompleted enforces this through required_.Check.
        required_.SetMessage(ui.todo, true, "To Do", "To Do", "To Do", "TDO:ToDo");
        ui.category->addItems(CategoryNames());
        DisableInViewMode(ui.pick);
        DisableInViewMode(ui.done);
        fields_.TakenElsewhere(ui.done);  // its accept stamps the completion

        // The title follows the request: insert gives New, delete gives Delete, and anything else
        // gives Edit.
        ApplyMode(Request() == kInsertRecord   ? "New To Do Item"
                  : Request() == kDeleteRecord ? "Delete To Do Item"
                                               : "Edit To Do Item");
        // History is only wired up when the form can change the record.
        if (!mode_.ReadOnly()) {
            // The history key puts back a control's value from the last item
            // saved through this form.
            history_.Add(ui.todo, "TDO:ToDo");
            history_.Add(ui.priority, "TDO:Priority");
            history_.Add(ui.category, "TDO:Category");
            history_.Add(ui.notes, "TDO:Notes");
            history_.Add(ui.resolution, "TDO:Resolution");
            history_.Add(ui.date, "TDO:CompletionDate");
            history_.Add(ui.time, "TDO:CompletionTime");
        }
        // Fills the controls from the record after the defaults are in place.
        Show();
        return true;
    }
    // Store runs first so each branch works on the latest edits, and the final Show puts any
    // values the branch derived back on screen. A read-only form returns before touching the
    // record.
    void TakeAccepted(QObject* c) override {
        if (mode_.ReadOnly()) return;
        Store();
        if (c == ui.priority) {
            // The early return skips Show, so the refused text stays in the field for correction.
            if (!PriorityAccepted()) return;
        } else if (c == ui.pick) {
            // The calendar answers later; the QPointer turns the callback into a no-op if the
            // window has been destroyed by then.
            QPointer<QWidget> w = ui.window;
            tasks::Calendar(TDO().CompletionDate, "", "Select Completion Date", [this, w](int32_t d) {
                if (!w) return;
                TDO().CompletionDate = d;
                Show();
            });
        } else if (c == ui.done && fields_.Changed(ui.done)) {
            // OK's pass over the controls leaves a box nobody changed, and
            // the value read, alone.
            if (ui.done->isChecked())
                TodoDoneTicked(TDO(), doneAtOpen_, Today(), ClockTime());
            else
                TDO().Done = 0;
        }
        Show();
    }
    // A delete skips Store and every check and goes straight to WriteForm. Otherwise a refused
    // priority or a missing required field (Check returning true) stops the save. The record is
    // then stamped with the user ID, date and time, and WriteForm's result becomes the completion
    // result.
    bool TakeCompleted() override {
        if (!mode_.Delete()) {
            Store();
            if (!PriorityAccepted()) return false;
            if (required_.Check(false)) return false;
            StampTodoForSave(TDO(), Options().UserID.get(), Today(), ClockTime(), data::TableOf(TodoDef()));
        }
        return WriteForm(Todo_File(), Todo_Relations(), &history_);
    }
    // Redisplays the record buffer as it now stands.
    bool ShowStored() override {
        Show();
        return true;
    }

private:
    // The table's field check of the priority (1 to 10); a refused value
    // keeps the focus on the field.
    bool PriorityAccepted() {
        // A refused value switches to the General tab, index 0, where the priority sits. Selecting
        // all its text means the next keystrokes replace it.
        if (Todo_File().ValidateField(2) == kLevelBenign) return true;
        ui.sheet->setCurrentIndex(0);
        ui.priority->setFocus();
        ui.priority->selectAll();
        return false;
    }
    // Text controls are only rewritten when the record differs, because QLineEdit::setText and
    // QPlainTextEdit::setPlainText reset the cursor and clear undo history. Show runs after every
    // accepted control, so this matters.
    void Show() {
        const Todo& t = TDO();
        const QString todo = QString::fromStdString(ClipRight(t.ToDo.str()));
        if (ui.todo->text() != todo) ui.todo->setText(todo);
        ui.priority->setText(QString::number(t.Priority));
        ui.category->setEditText(QString::fromStdString(ClipRight(t.Category.str())));
        const QString notes = QString::fromStdString(t.Notes);
        if (ui.notes->toPlainText() != notes) ui.notes->setPlainText(notes);
        const QString res = QString::fromStdString(t.Resolution);
        if (ui.resolution->toPlainText() != res) ui.resolution->setPlainText(res);
        // Store reads this text back with @d17, the same picture without the trailing b.
        ui.date->setText(QString::fromStdString(Trim(Format(Value(t.CompletionDate), "@d17b"))));
        ui.time->setText(QString::fromStdString(Trim(Format(Value(t.CompletionTime), std::string(kTimePicture) + "b"))));
        ui.done->setChecked(t.Done != 0);
        // Both calls come after every control is set. Mode locking then covers the refreshed
        // controls, and fields_ sees exactly the values just shown.
        mode_.Reapply(*this);
        fields_.Shown(ui.window);
    }
    // Only changed controls are copied, so the record keeps its own values, including defaults and
    // stamps, for anything left untouched. For example, an untouched date keeps the CompletionDate
    // the done tick wrote.
    void Store() {
        Todo& t = TDO();
        if (fields_.Changed(ui.todo)) t.ToDo = ui.todo->text().toStdString();
        // The entry takes two digits; the field check decides the range.
        if (fields_.Changed(ui.priority)) t.Priority = static_cast<uint8_t>(ui.priority->text().toInt());
        if (fields_.Changed(ui.category)) t.Category = ui.category->currentText().toStdString();
        if (fields_.Changed(ui.notes)) t.Notes = FormFields::Memo(ui.notes, kNotesSize);
        if (fields_.Changed(ui.resolution)) t.Resolution = FormFields::Memo(ui.resolution, kResolutionSize);
        if (fields_.Changed(ui.date))
            t.CompletionDate = static_cast<int32_t>(Deformat(ui.date->text().toStdString(), "@d17").toInt());
        if (fields_.Changed(ui.time))
            t.CompletionTime = static_cast<int32_t>(Deformat(ui.time->text().toStdString(), kTimePicture).toInt());
    }

    // fields_ tells Store which controls changed since the last Show. history_ is keyed by the
    // form's name. doneAtOpen_ holds Done as it was when Init ran.
    FormFields fields_;
    FieldHistory history_{"UpdateTodo"};
    bool doneAtOpen_ = false;
};

// --- BrowseToDoList ------------------------------------------------------------

enum Tab { kTabDone, kTabPriority, kTabToDo, kTabCategory };

// Four tab pages, indexed by Tab, share one list view; Build places the list on page 0 above that
// page's buttons. Each page has its own toggle button, and the Category page adds Pick.
struct BrowseToDoListLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QTableView* list = nullptr;
    std::array<QWidget*, 4> pages{};
    std::array<QPushButton*, 4> toggle{};
    QPushButton* pick = nullptr;
    QPushButton *insert = nullptr, *change = nullptr, *del = nullptr, *view = nullptr, *close = nullptr;

    void Build() {
        window = new QWidget;
        window->setWindowTitle("To Do Items");
        window->setWindowIcon(IconByName("TODO.ICO"));
        window->resize(720, 420);
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        sheet->setObjectName("sheet");
        list = MakeList(window, "list", "Browsing Records");
        const char* names[4] = {"Done", "Priority", "To Do", "Category"};
        for (int i = 0; i < 4; ++i) {
            pages[i] = new QWidget;
            auto* t = new QVBoxLayout(pages[i]);
            // The buttons are named toggle0 to toggle3. Whatever their caption, every one of them
            // reaches Toggle through TakeAccepted.
            toggle[i] = MakeButton(pages[i], i == kTabCategory ? "&Toggle" : "&Toggle Done Status",
                                   QString("toggle%1").arg(i).toLatin1().constData());
            if (i == kTabCategory) {
                pick = MakeButton(pages[i], "&Pick", "pick", "PICK.ICO");
                t->addLayout(ButtonRow({toggle[i], pick}));
            } else {
                t->addLayout(ButtonRow({toggle[i]}));
            }
            sheet->addTab(pages[i], names[i]);
        }
        // One list, shown on whichever tab is on show.
        static_cast<QVBoxLayout*>(pages[0]->layout())->insertWidget(0, list);
        v->addWidget(sheet);
        insert = MakeButton(window, "&New", "insert");
        change = MakeButton(window, "&Edit", "change");
        del = MakeButton(window, "&Delete", "del");
        view = MakeButton(window, "&View", "view");
        close = MakeButton(window, "Cl&ose", "close", "EXIT.ICO");
        // Close is appended after the edit buttons so it ends the row.
        auto* row = ButtonRow({insert, change, del, view});
        row->addWidget(close);
        v->addLayout(row);
    }
};

// Browses to-do items in four sort orders, one per tab, with TakeNewSelection switching between
// them. Toggle, Transfer and the edit buttons act on the highlighted row, which the list loads
// into the to-do record buffer. Pick reloads the list after the category selection completes, and
// the fourth order is ranged on whichever category the Categories record then holds.
class BrowseToDoListWindow : public ListWindow<BrowseToDoListLayout> {
public:
    BrowseToDoListWindow() : ListWindow("BrowseToDoList") {}

protected:
    Todo& TDO() { return Todo_File().rec(); }

    bool Init() override {
        SetCancelControl(ui.close);
        // A table that will not open is logged and tried once more.
        if (!OpenTodo()) {
            LogEvent("ToDoList", "File not open error");
            if (!OpenTodo()) {
                LogEvent("Todo", "File not open: " + data::LastErrorText());
                return false;
            }
        }
        // Set before the categories table opens, so Kill still closes the to-do table if a later
        // step of Init fails.
        todoOpen_ = true;
        if (!tables_.Open(Categories_File())) return false;
        // The user ID goes into the title only in multi-user mode and only when it is not blank.
        if (Options().MultiUser && !ClipRight(Options().UserID.get()).empty())
            SetTitle("To Do List - " + ClipRight(Options().UserID.get()));
        HighlightTabs(tabs_);

        const std::string dp = Options().GlobalDateFormat.get();
        list_ = std::make_unique<BrowseView>(Todo_File().File(), ui.list, this);
        // This column shows an empty string and relies on SetCellLook for its content.
        list_->AddColumn({"", "TDO:Done", "", 12, 'R', [](const data::ListRow&) { return Value(std::string()); }});
        list_->AddColumn({"Priority", "TDO:Priority", "@n2", 30, 'R'});
        list_->AddColumn({"To Do", "TDO:ToDo", "@s80", 200});
        list_->AddColumn({"Category", "TDO:Category", "@s20", 80});
        list_->AddColumn({"Completion Date", "TDO:CompletionDate", data::ApplyDatePicture("@d3b", dp), 60});
        list_->AddColumn({"Completion Time", "TDO:CompletionTime", "@t3b", 50});
        // The item's category as the category table holds it.
        const int done = data::TableOf(TodoDef()).def().fieldIndex("TDO:Done");
        const int cat = data::TableOf(TodoDef()).def().fieldIndex("TDO:Category");
        // The seventh column shows the row's TDO:Category value under the CAT:Category name.
        // SetColumnVisible(7, false) hides it, and the explore setup marks it not displayed.
        list_->AddColumn({"Category", "CAT:Category", "@s20", 80, 'L',
                          [cat](const data::ListRow& r) { return r.field(cat); }});
        list_->SetColumnVisible(7, false);
        list_->SetIconList({"~blank.ico", "~done.ico"});
        // Columns count from 1: the first is Done's tick or blank.
        list_->SetCellLook([done](const data::ListRow& r, int column, CellLook& look) {
            // Icon numbers count from 1 into SetIconList. For example, Done 1 shows icon 2,
            // ~done.ico, and Done 0 shows icon 1, ~blank.ico.
            if (column == 1) look.icon = r.field(done).toInt() ? 2 : 1;
        });
        // Sort orders are added in tab order, so order n belongs to tab n-1, and TakeNewSelection
        // relies on that by passing tab + 1. Order 1, the done key, is the starting order to match
        // tab 0.
        list_->AddSortOrder(TodoDef().key("TDO:KeyDone"));
        list_->AddLocator("TDO:Done");
        list_->AddSortOrder(TodoDef().key("TDO:KeyPriority"));
        list_->AddLocator("TDO:Priority");
        list_->AddSortOrder(TodoDef().key("TDO:KeyToDo"));
        list_->AddLocator("TDO:ToDo");
        list_->AddSortOrder(TodoDef().key("TDO:KeyCategory"));
        // The range value is read each time it is applied, so the Category tab lists only items
        // whose category equals the Categories record's current Category. Its locator searches by
        // priority.
        list_->AddRange("TDO:Category", [] { return Value(Categories_File().rec().Category.str()); });
        list_->AddLocator("TDO:Priority");
        list_->SetSortOrder(1);
        list_->SetEditControls(ui.insert, ui.change, ui.del);
        list_->SetViewControl(ui.view);
        for (QPushButton* t : ui.toggle) list_->AddRowControl(t);
        // The row number is ignored, and the form's response is passed straight to the list's
        // callback.
        list_->SetUpdateProcedure([](int, std::function<void(int)> done) { UpdateTodo(std::move(done)); });
        list_->Popup().AddSeparator();
        list_->Popup().AddItemAction("Toggle", "&Toggle Done Status", [this] { Toggle(); });
        list_->Popup().AddSeparator();
        list_->Popup().AddItemAction("Transfer", "Transfer to Schedule", [this] { Transfer(); });
        // A nonzero result from the list's own setup fails Init.
        if (list_->Init() != 0) return false;
        // The popup's row items follow the rows there are when it opens (the
        // first item added, the last one deleted): seen before the list's own
        // handler opens it.
        ui.list->installEventFilter(this);

        // Explore views over the same list, saved under BrowseToDoList.
        xplore_ = std::make_unique<xplore::XploreList>(*list_, "BrowseToDoList", "?Browse:1");
        std::vector<xplore::ColumnDef> cols = {
            {"TDO:Done", 12, "", "@p#pb", "Done", 'R'},
            {"TDO:Priority", 30, "Priority", "@n2", "Priority", 'R'},
            {"TDO:ToDo", 200, "To Do", "@s80", "To Do (Description)"},
            {"TDO:Category", 80, "Category", "@s20", "Category"},
            // Blank when an item has no completion yet.
            {"TDO:CompletionDate", 60, "Completion Date", "@d3b", "Completion Date"},
            {"TDO:CompletionTime", 50, "Completion Time", "@t3b", "Completion Time"},
            {"CAT:Category", 80, "Category", "@s20", "Category"},
        };
        // The first six columns can be sorted; the seventh, hidden, stays unsortable and off
        // screen.
        for (int i = 0; i < 6; ++i) cols[static_cast<std::size_t>(i)].sortable = true;
        // Done shows an icon only: a best fit leaves room for it.
        cols[0].icon = true;
        cols[6].display = false;
        std::vector<xplore::OrderDef> orders;
        // One order per column on its own field. The picture is passed without its leading @, so
        // for example @n2 becomes n2.
        for (int i = 0; i < 6; ++i) {
            const xplore::ColumnDef& c = cols[static_cast<std::size_t>(i)];
            orders.push_back({c.field, {{c.field, false, c.picture.substr(1)}}});
        }
        xplore_->Start(">Header", cols, dp, orders);
        // Sets the popup's item states for the rows loaded at start.
        UpdateTransfer();
        return true;
    }

    // The keys go to the list from the start (Enter edits the highlighted item).
    void TakeOpened() override { ui.list->setFocus(); }

    // A second open of this window brings it forward and rereads the table instead of opening
    // another copy. Every other event goes to the base class.
    bool TakeEvent(int e) override {
        if (e == kEventAlreadyOpen) {
            ComeForward();
            // Items other programs added meanwhile show at once.
            list_->ResetFromFile();
            ui.list->setFocus();
            return true;
        }
        return ListWindow::TakeEvent(e);
    }
    // The four toggle buttons and Pick are handled here. The edit buttons fall through to the base
    // class, and the transfer state is refreshed after them because an insert or delete changes
    // the row count.
    void TakeAccepted(QObject* c) override {
        for (QPushButton* t : ui.toggle)
            if (c == t) {
                Toggle();
                return;
            }
        if (c == ui.pick) {
            Pick();
            return;
        }
        ListWindow::TakeAccepted(c);
        UpdateTransfer();
    }
    // Before Init has built the list, a tab change does nothing. For example, the Category tab,
    // index 3, selects order 4, the category-ranged one.
    void TakeNewSelection(QObject* c) override {
        if (c != ui.sheet || !list_) return;
        const int tab = ui.sheet->currentIndex();
        ShowTabOrder(ui.pages[static_cast<std::size_t>(tab)], ui.list, *list_, *xplore_, tab + 1);
        tabs_.Refresh();
        UpdateTransfer();
        if (list_->HasRows()) ui.list->setFocus();
    }
    // The base filter still gets the event, so the list's own context-menu handler runs after the
    // refresh.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (list_ && watched == ui.list && event->type() == QEvent::ContextMenu) UpdateTransfer();
        return ListWindow::eventFilter(watched, event);
    }
    // The explore settings are saved while the list still exists, and xplore_ is released before
    // list_ because it was built on a reference to it. The to-do table closes last, and only when
    // Init opened it.
    void Kill() override {
        if (xplore_) xplore_->Save();
        xplore_.reset();
        list_.reset();
        ListWindow::Kill();
        if (todoOpen_) Todo_File().Close();
    }

private:
    // If UseFile fails after a successful Open, the table is closed again, so the retry in Init
    // starts from a closed table.
    static bool OpenTodo() {
        if (Todo_File().Open() != kLevelBenign) return false;
        if (Todo_File().UseFile() == kLevelBenign) return true;
        Todo_File().Close();
        return false;
    }
    // Nothing happens with no rows or if the highlighted row cannot be loaded into the buffer.
    // After writing, the list rereads the table, so the icon and the row's place in the Done order
    // follow the new state.
    void Toggle() {
        if (!list_->HasRows() || !list_->UpdateViewRecord()) return;
        ToggleTodoDone(TDO(), Today(), ClockTime());
        Todo_File().Update();
        list_->ResetFromFile();
        ui.list->setFocus();
    }
    // GlobalRequest is set before the selection opens. The callback does nothing if this window or
    // its list is gone, and reloads only when the selection completed.
    void Pick() {
        QPointer<QWidget> w = ui.window;
        GlobalRequest() = kSelectRecord;
        tasks::SelectCategories([this, w](int response) {
            if (!w || !list_) return;
            if (response == kRequestCompleted) list_->ResetFromFile();
            ui.list->setFocus();
        });
    }
    // Loads the highlighted row into the to-do record buffer before the hand-over to the message
    // task.
    void Transfer() {
        if (!list_->HasRows() || !list_->UpdateViewRecord()) return;
        ToDoToMessageTask();
    }
    // Toggle needs a row. Transfer also needs MessageWizardInstalled to report true.
    void UpdateTransfer() {
        list_->Popup().SetItemEnable("Transfer", list_->HasRows() && MessageWizardInstalled());
        list_->Popup().SetItemEnable("Toggle", list_->HasRows());
    }

    std::unique_ptr<xplore::XploreList> xplore_;  // after the list it serves
    bool todoOpen_ = false;
};

}  // namespace

// The form's response reaches the caller through done.
void UpdateTodo(std::function<void(int response)> done) { (new UpdateTodoWindow)->Call(std::move(done)); }

void BrowseToDoList() {
    (new BrowseToDoListWindow)->OpenOrCall();
}

// Makes the browse reachable by the name BrowseToDoList.
void RegisterToDoWindows() { RegisterProcedure("BrowseToDoList", [] { BrowseToDoList(); }); }

}  // namespace kr::organiser
