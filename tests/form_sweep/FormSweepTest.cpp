// Every change form, opened from its list over a table of several records,
// while its record moves under it: the list refills behind the form (as its
// timer, the day's change or the tray restore does), another writer changes
// the record or deletes it, or the task's own OK runs the store (a task on
// an excepted day). Then a field is changed and OK pressed, and OK again.
// What must hold: only the form's own row is ever written, every other row
// stays byte for byte as it was; a refusal writes nothing and the form shows
// the stored record; no box claims a failure for a change that was stored,
// and the form does not close as if stored when nothing was.
//
// Further down, the same forms over records of edge values (a form's OK
// stores the field it changed and leaves every other as read), memos
// another program wrote through the task, clipboard entry and hot key forms,
// and the new record each list's New opens.
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "../ui/TableWindowsFixture.h"
#include "StoredRows.h"
#include "dictionary/Dictionary.h"
#include "dictionary/OpenTable.h"
#include "dictionary/Settings.h"
#include "organiser/windows/ClipboardWindows.h"
#include "organiser/windows/ContactWindows.h"
#include "organiser/windows/HotKeyWindows.h"
#include "organiser/windows/MessageWindows.h"
#include "organiser/windows/ToDoWindows.h"
#include "platform/data/Table.h"
#include "platform/data/Database.h"
#include "platform/data/TableImpl.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/BrowseList.h"
#include "platform/ui/FormFields.h"
#include "platform/ui/ProcedureThread.h"
#include "scheduler/ClipboardMonitor.h"
#include "scriptedit/windows/ScriptWindows.h"
#include "tasks/windows/TaskWindows.h"

namespace kr::test {
namespace {

// A form and the list that opens it. The swept field is a text the form
// shows in `control`; record i holds "Sweep i" there.
struct FormCase {
    const char* name;
    std::vector<const data::TableDef*> (*tables)();
    const data::TableDef& (*def)();
    std::function<void(data::Table&, int i)> add;
    std::function<std::string(const void* record)> text;
    std::function<void(void* record, const std::string&)> setText;
    const char* procedure;
    std::function<void()> openList;
    const char* listTitle;
    const char* formTitle;
    const char* control;  // "": the form's first entry
    const char* view = "list";
    const char* change = "change";
    const char* changeText = "&Edit";
    // The control that shows the swept text, where it has no name.
    std::function<QWidget*(QWidget* form)> field = {};
    // From the list window to the window whose list opens the form (a
    // template's items are listed in the template's own form).
    std::function<QWidget*(QWidget* list)> inner = {};
};

enum class Move { Refill, Changed, Deleted, Store };

struct SweepParam {
    int form;
    Move move;
};

std::string SweepText(int i) { return "Sweep " + std::to_string(i); }

// The value of a "Set Value" item: the second entry of the item form's tab.
QWidget* ScriptValueEntry(QWidget* form) {
    auto* tabs = form->findChild<QTabWidget*>();
    if (!tabs || !tabs->currentWidget()) return nullptr;
    const auto entries = tabs->currentWidget()->findChildren<QLineEdit*>();
    return entries.size() > 1 ? entries[1] : nullptr;
}

const std::vector<FormCase>& Cases() {
    static const std::vector<FormCase> cases = {
        {"Holiday", [] { return std::vector<const data::TableDef*>{&HolidaysDef()}; }, HolidaysDef,
         [](data::Table& t, int i) {
             Holidays& h = t.Rec<Holidays>();
             h.HolidayDate = MakeDate(12, 24 + i, 2024);
             h.Holiday = SweepText(i);
             h.HolidayType = "Once";
         },
         [](const void* r) { return static_cast<const Holidays*>(r)->Holiday.str(); },
         [](void* r, const std::string& s) { static_cast<Holidays*>(r)->Holiday = s; }, "BrowseHolidays",
         [] { tasks::BrowseHolidays(); }, "Holidays", "Edit Holiday", "name"},
        {"ToDo", [] { return std::vector<const data::TableDef*>{&TodoDef(), &CategoriesDef()}; }, TodoDef,
         [](data::Table& t, int i) {
             Todo& d = t.Rec<Todo>();
             d.ToDo = SweepText(i);
             d.Category = "General";
             d.Priority = 5;
         },
         [](const void* r) { return static_cast<const Todo*>(r)->ToDo.str(); },
         [](void* r, const std::string& s) { static_cast<Todo*>(r)->ToDo = s; }, "BrowseToDoList",
         [] { organiser::BrowseToDoList(); }, "To Do", "Edit To Do Item", "todo"},
        {"Contact",
         [] { return std::vector<const data::TableDef*>{&ContactDef(), &ContactCategoriesDef(), &MessagesDef()}; },
         ContactDef,
         [](data::Table& t, int i) {
             Contact& c = t.Rec<Contact>();
             c.LastName = SweepText(i);
             c.FirstName = "Ann";
             c.ClientID = i + 1;
         },
         [](const void* r) { return static_cast<const Contact*>(r)->LastName.str(); },
         [](void* r, const std::string& s) { static_cast<Contact*>(r)->LastName = s; }, "BrowseContacts",
         [] { organiser::BrowseContacts(); }, "Contacts", "Edit Contact", "last"},
        {"EmailMessage",
         [] {
             return std::vector<const data::TableDef*>{&MessagesDef(), &ContactDef(), &ContactCategoriesDef(),
                                                        &ConfigurationDef(), &ScheduleDef(), &ScriptingDef()};
         },
         MessagesDef,
         [](data::Table& t, int i) {
             MessagesRecord& m = t.Rec<MessagesRecord>();
             m.MailType = "Email";
             m.EmailTo = "ann@example.test";
             m.Subject = SweepText(i);
             m.EmailID = i + 1;
         },
         [](const void* r) { return static_cast<const MessagesRecord*>(r)->Subject.str(); },
         [](void* r, const std::string& s) { static_cast<MessagesRecord*>(r)->Subject = s; }, "BrowseMessages",
         [] { organiser::BrowseMessages(); }, "E-mail Messages", "Edit E-mail Message", "subject"},
        {"Task",
         [] { return std::vector<const data::TableDef*>{&ScheduleDef(), &ScriptingDef(), &CategoriesDef()}; },
         ScheduleDef,
         [](data::Table& t, int i) {
             Schedule& s = t.Rec<Schedule>();
             s.ID = i + 1;
             s.OriginalID = i + 1;
             s.Description = SweepText(i);
             s.Category = "General";
             s.TaskType = "Display Message";
             s.ScheduleType = "Monthly";
             s.Date = MakeDate(7, 6, 2024);  // a Saturday
             s.Time = MakeTime(9 + i, 0);
             s.Message = "Hello";
             s.Command = "N/A";
             s.ShiftType = "Next day";
         },
         [](const void* r) { return static_cast<const Schedule*>(r)->Description.str(); },
         [](void* r, const std::string& s) { static_cast<Schedule*>(r)->Description = s; }, "BrowseSchedule",
         [] { tasks::BrowseSchedule(); }, "Scheduled Tasks", "Edit Task", "description"},
        {"ClipboardEntry",
         [] {
             return std::vector<const data::TableDef*>{&ClipboardDef(), &ClipboardCategoriesDef(),
                                                        &ConfigurationDef()};
         },
         ClipboardDef,
         [](data::Table& t, int i) {
             ClipboardRecord& c = t.Rec<ClipboardRecord>();
             c.ClipContents = SweepText(i);
             c.ClipHashKey = ClipboardEntryKey(c.ClipContents);
             c.Category = "General";
             c.ClipDate = Today() - i;
             c.ClipTime = MakeTime(9, 0) + 1234;  // seconds and hundredths
         },
         [](const void* r) { return static_cast<const ClipboardRecord*>(r)->ClipContents; },
         [](void* r, const std::string& s) {
             auto* c = static_cast<ClipboardRecord*>(r);
             c->ClipContents = s;
             c->ClipHashKey = ClipboardEntryKey(s);
         },
         kBrowseClipboardProcedure, [] { BrowseClipboard(); }, "Clipboard Manager", "Edit", "contents"},
        {"TaskCategory",
         [] { return std::vector<const data::TableDef*>{&CategoriesDef(), &ScheduleDef(), &ScriptingDef()}; },
         CategoriesDef, [](data::Table& t, int i) { t.Rec<Categories>().Category = SweepText(i); },
         [](const void* r) { return static_cast<const Categories*>(r)->Category.str(); },
         [](void* r, const std::string& s) { static_cast<Categories*>(r)->Category = s; }, "BrowseScheduleCategories",
         [] { tasks::BrowseScheduleCategories(); }, "Task Categories", "Edit Category", "category", "categories",
         "catEdit"},
        {"ContactCategory",
         [] { return std::vector<const data::TableDef*>{&ContactCategoriesDef(), &ContactDef(), &MessagesDef()}; },
         ContactCategoriesDef,
         [](data::Table& t, int i) { t.Rec<ContactCategories>().ContactCategory = SweepText(i); },
         [](const void* r) { return static_cast<const ContactCategories*>(r)->ContactCategory.str(); },
         [](void* r, const std::string& s) { static_cast<ContactCategories*>(r)->ContactCategory = s; },
         "BrowseContactCategories2Pane", [] { organiser::BrowseContactCategories2Pane(); }, "Contact Categories",
         "Edit Contact Category", "category", "categories", "categoryEdit"},
        {"ClipboardCategory",
         [] {
             return std::vector<const data::TableDef*>{&ClipboardCategoriesDef(), &ClipboardDef(),
                                                        &ConfigurationDef()};
         },
         ClipboardCategoriesDef,
         [](data::Table& t, int i) { t.Rec<ClipboardCategories>().Category = SweepText(i); },
         [](const void* r) { return static_cast<const ClipboardCategories*>(r)->Category.str(); },
         [](void* r, const std::string& s) { static_cast<ClipboardCategories*>(r)->Category = s; },
         kBrowseClipboardCategoriesProcedure, [] { BrowseClipboardCategories(); }, "Clipboard Categories",
         "Change Clipboard Category", "", "", "", "&Edit"},
        {"HotKey",
         [] { return std::vector<const data::TableDef*>{&SysHotKeysDef(), &ScheduleDef(), &ConfigurationDef()}; },
         SysHotKeysDef,
         [](data::Table& t, int i) {
             SysHotKeys& h = t.Rec<SysHotKeys>();
             h.HotKey = std::string("Ctrl-Shift-") + static_cast<char>('A' + i);
             h.Active = 1;
             h.Action = "Text";
             h.TextType = "Type";
             h.Text = "typed " + std::to_string(i);
             h.Description = SweepText(i);
         },
         [](const void* r) { return static_cast<const SysHotKeys*>(r)->Description.str(); },
         [](void* r, const std::string& s) { static_cast<SysHotKeys*>(r)->Description = s; },
         kBrowseHotKeysProcedure, [] { BrowseHotKeys(); }, "Hot Keys", "Edit Hot Key", "",
         "", "", "&Edit",
         [](QWidget*) -> QWidget* {
             auto* f = UpdateHotKeysWindow::current;
             return f ? f->Layout().description : nullptr;
         }},
        {"ScriptItem",
         [] {
             return std::vector<const data::TableDef*>{&ScriptingDef(), &ScheduleDef(), &MessagesDef(),
                                                        &ConfigurationDef()};
         },
         ScriptingDef,
         [](data::Table& t, int i) {
             Scripting& s = t.Rec<Scripting>();
             s.ID = 1;
             s.Sequence = i + 1;
             s.Action = "Set Value";
             s.Path = "NAME";
             s.Command = SweepText(i);
         },
         [](const void* r) { return static_cast<const Scripting*>(r)->Command.str(); },
         [](void* r, const std::string& s) { static_cast<Scripting*>(r)->Command = s; }, "BrowseScripting",
         [] { scriptedit::BrowseScripting(1, {}); }, "Scripting - ", "Edit Script Action", "", "", "", "&Edit",
         ScriptValueEntry},
        {"TemplateItem",
         [] {
             return std::vector<const data::TableDef*>{&ScriptTemplateDetailsDef(), &ScriptTemplatesDef(),
                                                        &ScriptingDef(), &ScheduleDef(), &MessagesDef(),
                                                        &ConfigurationDef()};
         },
         ScriptTemplateDetailsDef,
         [](data::Table& t, int i) {
             if (i == 0) {
                 data::Table& k = data::TableOf(ScriptTemplatesDef());
                 k.Clear();
                 k.Rec<ScriptTemplates>().Wiz_ID = 1;
                 k.Rec<ScriptTemplates>().Description = "Fill";
                 EXPECT_EQ(k.Add(), 0);
             }
             ScriptTemplateDetails& d = t.Rec<ScriptTemplateDetails>();
             d.Wiz_ID = 1;
             d.Sequence = i + 1;
             d.Action = "Set Value";
             d.Path = "NAME";
             d.Command = SweepText(i);
         },
         [](const void* r) { return static_cast<const ScriptTemplateDetails*>(r)->Command.str(); },
         [](void* r, const std::string& s) { static_cast<ScriptTemplateDetails*>(r)->Command = s; },
         "BrowseScriptTemplates", [] { scriptedit::BrowseScriptTemplates(); }, "Script Templates",
         "Edit Script Action", "", "", "", "&Edit", ScriptValueEntry,
         [](QWidget* list) -> QWidget* {
             // The template's form, from the template list's Edit.
             if (auto* view = list->findChild<QTableView*>()) view->selectRow(0);
             Pump(20);
             for (QAbstractButton* b : list->findChildren<QAbstractButton*>())
                 if (b->text() == "&Edit" && b->isVisible()) {
                     b->click();
                     break;
                 }
             Pump(30);
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->isVisible() && w->windowTitle() == "Edit Script Template") return w;
             return nullptr;
         }},
    };
    return cases;
}

class FormSweepTest : public TableWindowsTest, public ::testing::WithParamInterface<SweepParam> {
protected:
    // A Saturday: the tasks of the day are on an excepted day.
    FormSweepTest() : TableWindowsTest(MakeDate(7, 6, 2024), MakeTime(8, 0)) {}
    const FormCase& C() const { return Cases()[static_cast<std::size_t>(GetParam().form)]; }
    data::Table& T() const { return data::TableOf(C().def()); }
    void SetUp() override {
        TableWindowsTest::SetUp();
        InstallClipboardService(&clipboard_);
        std::vector<data::Table*> tables;
        for (const data::TableDef* d : C().tables()) tables.push_back(&data::TableOf(*d));
        for (data::Table* t : tables) ASSERT_EQ(t->Create(), 0);
        for (data::Table* t : tables) ASSERT_EQ(t->Open(), 0);
        opened_ = tables;
        for (const char* c : {"General"}) {
            if (std::find(tables.begin(), tables.end(), &data::TableOf(CategoriesDef())) != tables.end()) {
                data::TableOf(CategoriesDef()).Clear();
                data::TableOf(CategoriesDef()).Rec<Categories>().Category = c;
                ASSERT_EQ(data::TableOf(CategoriesDef()).Add(), 0);
            }
        }
        organiser::RegisterMessageWindows();
        for (int i = 0; i < 3; ++i) {
            T().Clear();
            C().add(T(), i);
            ASSERT_EQ(T().Add(), 0);
        }
    }
    void TearDown() override {
        CloseAllWindows();
        for (data::Table* t : opened_) t->Close();
        InstallClipboardService(nullptr);
        TableWindowsTest::TearDown();
    }
    // The row whose swept field holds the text (0: none).
    int64_t RowOf(const std::string& text) {
        int64_t found = 0;
        const int thread = NewProcedureThreadNumber();
        {
            ProcedureThreadScope scope(thread);
            T().Set(nullptr);
            while (T().Next() == 0)
                if (Trim(C().text(T().Record())) == text) found = T().Pointer();
        }
        data::EndProcedureThread(thread);
        return found;
    }
    // Reads the stored record of a row on a procedure thread of its own and
    // hands it to `read`.
    void ReadRow(int64_t row, const std::function<void(const void* record)>& read) {
        const int thread = NewProcedureThreadNumber();
        {
            ProcedureThreadScope scope(thread);
            data::Position p;
            p.row = row;
            if (T().Reget(p) == 0) read(T().Record());
            else ADD_FAILURE() << "row " << row << " not read";
        }
        data::EndProcedureThread(thread);
    }
    // Another writer (a procedure thread of its own) changes or deletes the row.
    void OtherWriter(int64_t row, const std::function<bool(data::Table&)>& act) {
        const int thread = NewProcedureThreadNumber();
        {
            ProcedureThreadScope scope(thread);
            data::Position p;
            p.row = row;
            ASSERT_EQ(T().Reget(p), 0);
            if (act(T())) {
                ASSERT_EQ(T().Put(), 0);
            }
        }
        data::EndProcedureThread(thread);
    }
    // The control by its name; a form whose controls have none has its
    // text in its one multi-line text.
    std::string ShownIn(QWidget* form, const char* control) const {
        if (C().field) {
            QWidget* w = C().field(form);
            if (auto* e = qobject_cast<QLineEdit*>(w)) return Trim(e->text().toStdString());
            if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return Trim(e->toPlainText().toStdString());
            return "<no control>";
        }
        if (auto* e = form->findChild<QLineEdit*>(control)) return Trim(e->text().toStdString());
        if (auto* e = form->findChild<QPlainTextEdit*>(control)) return Trim(e->toPlainText().toStdString());
        if (auto* e = form->findChild<QPlainTextEdit*>()) return Trim(e->toPlainText().toStdString());
        if (auto* e = form->findChild<QLineEdit*>()) return Trim(e->text().toStdString());
        return "<no control>";
    }
    void Put(QWidget* form, const char* control, const std::string& text) const {
        auto* named = C().field ? qobject_cast<QLineEdit*>(C().field(form)) : form->findChild<QLineEdit*>(control);
        if (C().field && !named) ADD_FAILURE() << "no control for the swept text";
        if (auto* e = named) {
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, QString::fromStdString(text));
            e->editingFinished();
        } else if (auto* p = form->findChild<QPlainTextEdit*>(control)) {
            p->setPlainText(QString::fromStdString(text));
        } else if (auto* q = form->findChild<QPlainTextEdit*>()) {
            q->setPlainText(QString::fromStdString(text));
        } else if (auto* l = form->findChild<QLineEdit*>()) {
            l->setFocus();
            l->selectAll();
            QTest::keyClicks(l, QString::fromStdString(text));
            l->editingFinished();
        }
        Pump(10);
    }
    // A button by its name, else by its text.
    static void Press(QWidget* w, const char* name, const char* text) {
        QAbstractButton* b = *name ? w->findChild<QAbstractButton*>(name) : nullptr;
        if (!b)
            for (QAbstractButton* c : w->findChildren<QAbstractButton*>())
                if (c->text() == text && c->isVisible()) b = c;
        ASSERT_NE(b, nullptr) << name;
        b->click();
        Pump(30);
    }
    std::vector<std::string> Boxes(size_t from) const {
        std::vector<std::string> out;
        for (size_t i = from; i < responder_.shown().size(); ++i)
            out.push_back(responder_.shown()[i].request.title + ": " + responder_.shown()[i].request.text);
        return out;
    }
    MemoryClipboard clipboard_;
    std::vector<data::Table*> opened_;
};

std::string RowText(const StoredRowsMap& rows, int64_t row) {
    auto it = rows.find(row);
    return it == rows.end() ? std::string("<gone>") : it->second;
}

StoredRowsMap Without(StoredRowsMap rows, int64_t row) {
    rows.erase(row);
    return rows;
}

TEST_P(FormSweepTest, OnlyTheFormsRowIsWrittenAndARefusalShowsTheStoredRecord) {
    const FormCase& c = C();
    const Move move = GetParam().move;
    if (move == Move::Store) {
        // The task stands on an excepted day: its own OK runs the store.
        for (int i = 0; i < 3; ++i)
            OtherWriter(RowOf(SweepText(i)), [](data::Table& t) {
                t.Rec<Schedule>().ExceptWeekends = 1;
                return true;
            });
    }
    Start(c.procedure, c.openList);
    QWidget* list = WindowTitled(c.listTitle);
    ASSERT_NE(list, nullptr) << Shown();
    if (c.inner) {
        list = c.inner(list);
        ASSERT_NE(list, nullptr) << Shown();
    }
    auto* view = *c.view ? Child<QTableView>(list, c.view) : nullptr;
    if (!view) view = list->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    auto* browse = dynamic_cast<BrowseList*>(view->model()->parent());
    ASSERT_NE(browse, nullptr);
    ASSERT_GE(view->model()->rowCount(), 3);
    view->setFocus();
    view->selectRow(1);
    Pump(20);
    Press(list, c.change, c.changeText);
    QWidget* form = WindowTitled(c.formTitle);
    ASSERT_NE(form, nullptr) << Shown();
    const std::string opened = ShownIn(form, c.control);
    const int64_t row = RowOf(opened);
    ASSERT_NE(row, 0) << opened;

    // What moves under the form, then the list's refill behind it.
    if (move == Move::Changed)
        OtherWriter(row, [&](data::Table& t) {
            c.setText(t.Record(), "Other writer");
            return true;
        });
    if (move == Move::Deleted)
        OtherWriter(row, [](data::Table& t) {
            EXPECT_EQ(t.Delete(), 0);
            return false;
        });
    const StoredRowsMap before = StoredRows(T());
    {
        ProcedureThreadScope scope(ThreadOfObject(list));
        browse->ResetFromFile();
    }
    Pump(20);

    QPointer<QWidget> open(form);
    Put(form, c.control, "Swept");
    size_t boxes = responder_.shown().size();
    Press(form, "ok", "&OK");
    StoredRowsMap after = StoredRows(T());
    if (move == Move::Store) {
        // The shift past the weekend adds the task's one-off copy on Monday
        // with the form's write; no stored row but the task's own changes.
        int64_t copy = 0;
        for (const auto& [r, text] : after)
            if (!before.count(r)) copy = r;
        ASSERT_NE(copy, 0) << "no copy for the shifted run";
        int32_t task = 0;
        ReadRow(row, [&](const void* r) { task = static_cast<const Schedule*>(r)->ID; });
        ReadRow(copy, [&](const void* r) {
            const auto* s = static_cast<const Schedule*>(r);
            EXPECT_EQ(s->OriginalID, task);
            EXPECT_EQ(Trim(s->ScheduleType.str()), "Once");
            EXPECT_EQ(s->Date, MakeDate(7, 8, 2024));
            EXPECT_EQ(Trim(s->Description.str()), "Swept");
        });
        after.erase(copy);
    }
    EXPECT_EQ(RowsChanged(Without(before, row), Without(after, row)), "");
    switch (move) {
        case Move::Refill:
        case Move::Store:
            EXPECT_FALSE(open && open->isVisible()) << ::testing::PrintToString(Boxes(boxes));
            ReadRow(row, [&](const void* r) { EXPECT_EQ(Trim(c.text(r)), "Swept"); });
            EXPECT_TRUE(Boxes(boxes).empty()) << ::testing::PrintToString(Boxes(boxes));
            break;
        case Move::Changed:
            ASSERT_TRUE(open && open->isVisible()) << ::testing::PrintToString(Boxes(boxes));
            EXPECT_EQ(RowText(after, row), RowText(before, row));
            ASSERT_EQ(Boxes(boxes).size(), 1u) << ::testing::PrintToString(Boxes(boxes));
            EXPECT_EQ(responder_.shown().back().request.title, "Record Was Not Updated");
            EXPECT_EQ(ShownIn(form, c.control), "Other writer");
            break;
        case Move::Deleted:
            ASSERT_TRUE(open && open->isVisible()) << ::testing::PrintToString(Boxes(boxes));
            EXPECT_EQ(RowText(after, row), "<gone>");
            EXPECT_EQ(RowsChanged(before, after), "");
            ASSERT_EQ(Boxes(boxes).size(), 1u) << ::testing::PrintToString(Boxes(boxes));
            EXPECT_NE(responder_.shown().back().request.text.find("An error ("), std::string::npos)
                << responder_.shown().back().request.text;
            break;
    }

    // OK again: what the form shows now is stored, or refused as before.
    if (open && open->isVisible()) {
        const StoredRowsMap second = StoredRows(T());
        boxes = responder_.shown().size();
        Press(form, "ok", "&OK");
        const StoredRowsMap third = StoredRows(T());
        EXPECT_EQ(RowsChanged(Without(second, row), Without(third, row)), "");
        if (move == Move::Changed) {
            EXPECT_FALSE(open && open->isVisible()) << ::testing::PrintToString(Boxes(boxes));
            EXPECT_TRUE(Boxes(boxes).empty()) << ::testing::PrintToString(Boxes(boxes));
            EXPECT_EQ(RowOf("Other writer"), row);
        } else if (move == Move::Deleted) {
            EXPECT_TRUE(open && open->isVisible());
            EXPECT_EQ(RowsChanged(second, third), "");
        }
        if (open && open->isVisible()) {
            Press(form, "cancel", "Cancel");
            EXPECT_FALSE(open && open->isVisible());
            EXPECT_EQ(RowsChanged(third, StoredRows(T())), "");
        }
    }
}

std::vector<SweepParam> Params() {
    std::vector<SweepParam> out;
    for (int f = 0; f < static_cast<int>(Cases().size()); ++f) {
        for (Move m : {Move::Refill, Move::Changed, Move::Deleted}) out.push_back({f, m});
        if (std::string(Cases()[static_cast<std::size_t>(f)].name) == "Task") out.push_back({f, Move::Store});
    }
    return out;
}

std::string ParamName(const ::testing::TestParamInfo<SweepParam>& i) {
    static const char* const moves[] = {"Refill", "ChangedMeanwhile", "DeletedMeanwhile", "OwnStore"};
    return std::string(Cases()[static_cast<std::size_t>(i.param.form)].name) + "_" + moves[static_cast<int>(i.param.move)];
}

INSTANTIATE_TEST_SUITE_P(EveryChangeForm, FormSweepTest, ::testing::ValuesIn(Params()), ParamName);

// ---- Every field at an edge value --------------------------------------------------------------
//
// The form's record holds, in every field the list's own values leave
// blank, a value a control cannot show as it is: texts at their width in
// accented letters (cut inside a letter where the width falls there),
// memos with CR LF and lone LF line ends longer than their size (written
// by another program), times with seconds and hundredths, bytes of 2 that
// a check box shows as ticked, numbers past a spin box's range, zero
// dates. One field is changed through the form and OK pressed: the stored
// row differs from the row as read only in that field and in the fields
// the form stamps on every OK. Every data control the form can edit is
// asked by its Take whether it changed (FormFields).

// What the form stamps or derives on every OK, by form, and the fields
// that must keep the list's blank (a category that must be on file).
struct EdgeRules {
    std::set<std::string> stamped;
    std::set<std::string> keepBlank;
};

const std::map<std::string, EdgeRules>& Rules() {
    static const std::map<std::string, EdgeRules> rules = {
        // The clipboard entry's key is computed from its contents on OK.
        {"ClipboardEntry", {{"CLI:ClipHashKey"}, {}}},
        // The hot key's list line is built from its description and text.
        {"HotKey", {{"HOT:QuickText"}, {}}},
        // A to-do item's and a script item's change is stamped with the
        // user, day and time.
        {"ToDo", {{"TDO:NetworkUser", "TDO:LastChangeDate", "TDO:LastChangeTime"}, {}}},
        {"Contact", {{}, {"C_:ContactCategory"}}},
        {"EmailMessage", {{}, {}}},
        // A task's store stamps it with the user, day and time; a monthly
        // task whose repeat is no twice-monthly choice repeats "Once". A
        // task excepted on every day has no day to be shifted to: its
        // exceptions keep the list's blanks.
        {"Task",
         {{"SCH:NetworkUser", "SCH:LastChangeDate", "SCH:LastChangeTime", "SCH:MonthRepeat"},
          {"SCH:ExceptWeekends", "SCH:ExceptWeekdays", "SCH:ExceptHolidays", "SCH:ExceptTime", "SCH:ExceptTimeBegin",
           "SCH:ExceptTimeEnd", "SCH:ExceptOther", "SCH:ExceptionLink"}}},
        {"ScriptItem", {{"SCR:NetworkUser", "SCR:LastChangeDate", "SCR:LastChangeTime"}, {}}},
        {"TemplateItem", {{"KRD:NetworkUser", "KRD:LastChangeDate", "KRD:LastChangeTime"}, {}}},
    };
    return rules;
}

std::string EdgeText(int bytes, int row) {
    std::string s = " Édge" + std::to_string(row) + " ä";
    while (static_cast<int>(s.size()) < bytes + 2) s += "äé ";
    return s;
}

// CR LF and lone LF lines, longer than the memo's size.
std::string EdgeMemo(int size) {
    std::string s;
    while (static_cast<int>(s.size()) < size + 200) s += "Édge line\r\nlone LF ä\nend  \r\n";
    return s;
}

// Each field and the whole of each memo, by name.
using FieldValues = std::map<std::string, std::string>;

class EdgeValuesSweepTest : public FormSweepTest {
protected:
    std::string SqlTable() const {
        const std::string stored = C().def().storedAs;
        const auto bang = stored.find("\\!");
        return bang == std::string::npos ? stored : stored.substr(bang + 2);
    }
    static std::string Column(const std::string& name) {
        std::string c = name.substr(name.find(':') + 1);
        for (char& ch : c)
            if (ch == ':') ch = '_';
        return c;
    }
    static std::string Quoted(const std::string& s) {
        std::string out = "'";
        for (char ch : s) out += ch == '\'' ? std::string("''") : std::string(1, ch);
        return out + "'";
    }
    // Puts edge values into every field of every row that the list's own
    // values left blank; memos whole, longer than their size, through SQL
    // as another program writes them.
    void FillEdges() {
        data::Table& t = T();
        t.Clear();
        const AnyBlank blank = Blank();
        const EdgeRules& rules = Rules().count(C().name) ? Rules().at(C().name) : NoRules();
        std::vector<int64_t> rows;
        for (const auto& [row, text] : StoredRows(t)) rows.push_back(row);
        for (int64_t row : rows) {
            const int n = static_cast<int>(row % 1000);
            const int thread = NewProcedureThreadNumber();
            {
                ProcedureThreadScope scope(thread);
                data::Position p;
                p.row = row;
                ASSERT_EQ(t.Reget(p), 0);
                void* r = t.Record();
                for (const data::FieldDef& f : t.def().fields) {
                    if (f.isGroup() || rules.keepBlank.count(f.name)) continue;
                    if (f.get(r).toText() != blank.at(f.name)) continue;
                    switch (f.type) {
                        case data::FieldType::String:
                        case data::FieldType::CString: f.set(r, Value(EdgeText(f.size, n))); break;
                        case data::FieldType::Byte: f.set(r, Value(2)); break;
                        case data::FieldType::Short: f.set(r, Value(1234 + n)); break;
                        case data::FieldType::Real: f.set(r, Value(1.25)); break;
                        case data::FieldType::Long:
                            // Zero dates stay; times get seconds and hundredths.
                            if (f.name.find("Time") != std::string::npos) f.set(r, Value(3723457));
                            else if (f.name.find("Date") == std::string::npos) f.set(r, Value(1234567 + n));
                            break;
                        default: break;
                    }
                }
                ASSERT_EQ(t.Put(), 0);
            }
            data::EndProcedureThread(thread);
            auto db = t.impl().database();
            ASSERT_TRUE(db);
            for (const data::MemoDef& m : t.def().memos) {
                std::string stored;
                ASSERT_EQ(t.ReadMemo(row, m.name, 1 << 20, stored), 0);
                if (rules.keepBlank.count(m.name) || !stored.empty()) continue;
                ASSERT_EQ(db->Exec("UPDATE \"" + SqlTable() + "\" SET \"" + Column(m.name) + "\" = " +
                                   Quoted(EdgeMemo(m.size)) + " WHERE rowid = " + std::to_string(row)),
                          0);
            }
        }
    }
    FieldValues Fields(int64_t row) {
        FieldValues out;
        data::Table& t = T();
        ReadRow(row, [&](const void* r) {
            for (const data::FieldDef& f : t.def().fields)
                if (!f.isGroup()) out[f.name] = f.get(r).toText();
        });
        for (const data::MemoDef& m : t.def().memos) {
            std::string whole;
            EXPECT_EQ(t.ReadMemo(row, m.name, 1 << 20, whole), 0);
            out[m.name] = whole;
        }
        return out;
    }
    using AnyBlank = std::map<std::string, std::string>;
    AnyBlank Blank() {
        AnyBlank out;
        data::Table& t = T();
        t.Clear();
        for (const data::FieldDef& f : t.def().fields)
            if (!f.isGroup()) out[f.name] = f.get(t.Record()).toText();
        return out;
    }
    static const EdgeRules& NoRules() {
        static const EdgeRules none;
        return none;
    }
};

// Reads what the form's Take left untaken as the form's window hides.
class UntakenAtHide : public QObject {
public:
    explicit UntakenAtHide(QWidget* form) : form_(form) { form->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == form_ && e->type() == QEvent::Hide) {
            if (FormFields* f = FormFields::Of(form_)) {
                used = true;
                untaken = f->NotTaken();
            }
        }
        return false;
    }
    bool used = false;
    std::vector<std::string> untaken;

private:
    QWidget* form_;
};

TEST_P(EdgeValuesSweepTest, OneFieldChangedStoresThatFieldAndLeavesEveryOtherAsRead) {
    const FormCase& c = C();
    FillEdges();
    const EdgeRules& rules = Rules().count(c.name) ? Rules().at(c.name) : NoRules();
    Start(c.procedure, c.openList);
    QWidget* list = WindowTitled(c.listTitle);
    ASSERT_NE(list, nullptr) << Shown();
    if (c.inner) {
        list = c.inner(list);
        ASSERT_NE(list, nullptr) << Shown();
    }
    auto* view = *c.view ? Child<QTableView>(list, c.view) : nullptr;
    if (!view) view = list->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->model()->rowCount(), 3);
    view->setFocus();
    view->selectRow(1);
    Pump(20);
    Press(list, c.change, c.changeText);
    QWidget* form = WindowTitled(c.formTitle);
    ASSERT_NE(form, nullptr) << Shown();
    const int64_t row = RowOf(Trim(ShownIn(form, c.control)));
    ASSERT_NE(row, 0) << ShownIn(form, c.control);
    const FieldValues before = Fields(row);
    const StoredRowsMap others = Without(StoredRows(T()), row);

    UntakenAtHide untaken(form);
    QPointer<QWidget> open(form);
    Put(form, c.control, "Swept");
    const size_t boxes = responder_.shown().size();
    Press(form, "ok", "&OK");
    EXPECT_FALSE(open && open->isVisible()) << ::testing::PrintToString(Boxes(boxes));
    EXPECT_TRUE(untaken.used) << "the form takes its fields without FormFields";
    EXPECT_EQ(::testing::PrintToString(untaken.untaken), "{}") << "data controls the form's Take reads directly";

    const FieldValues after = Fields(row);
    std::string changed;
    for (const auto& [name, value] : before) {
        if (after.at(name) == value || rules.stamped.count(name)) continue;
        const std::string was = value.size() > 60 ? value.substr(0, 60) + "... (" + std::to_string(value.size()) + ")" : value;
        const std::string now = after.at(name).size() > 60
                                    ? after.at(name).substr(0, 60) + "... (" + std::to_string(after.at(name).size()) + ")"
                                    : after.at(name);
        changed += name + ": [" + was + "] -> [" + now + "]\n";
    }
    ReadRow(row, [&](const void* r) { EXPECT_EQ(Trim(c.text(r)), "Swept"); });
    std::string swept;
    for (const auto& [name, value] : after)
        if (Trim(value) == "Swept") swept = name;
    std::string unexpected;
    std::istringstream lines(changed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(swept + ":", 0) != 0) unexpected += line + "\n";
    EXPECT_EQ(unexpected, "");
    EXPECT_EQ(RowsChanged(others, Without(StoredRows(T()), row)), "");
}

std::vector<SweepParam> EdgeParams() {
    std::vector<SweepParam> out;
    for (int f = 0; f < static_cast<int>(Cases().size()); ++f) out.push_back({f, Move::Refill});
    return out;
}

std::string EdgeParamName(const ::testing::TestParamInfo<SweepParam>& i) {
    return Cases()[static_cast<std::size_t>(i.param.form)].name;
}

INSTANTIATE_TEST_SUITE_P(EveryChangeForm, EdgeValuesSweepTest, ::testing::ValuesIn(EdgeParams()), EdgeParamName);

// ---- A field nobody changed, through the task, clipboard entry and hot key forms ---------------
//
// Another program wrote a 60,000-character memo with CR LF line ends (an
// import, a script exchange); the user changes one other thing and presses
// OK. The memo stays whole, byte for byte, and so does every field the user
// did not touch (the clipboard entry's time keeps its seconds and
// hundredths behind its picture without them).

struct KeptCase {
    const char* form;  // the FormCase's name
    const char* memo;
    const char* changed;  // the one field the user changes
    std::function<void(QWidget* form)> change;
};

const std::vector<KeptCase>& KeptCases() {
    static const std::vector<KeptCase> cases = {
        {"Task", "SCH:Message", "SCH:Description",
         [](QWidget* form) {
             auto* e = form->findChild<QLineEdit*>("description");
             ASSERT_NE(e, nullptr);
             e->setFocus();
             e->selectAll();
             QTest::keyClicks(e, "Only the description");
             e->editingFinished();
         }},
        {"ClipboardEntry", "CLI:ClipContents", "CLI:ClipKeep",
         [](QWidget* form) {
             QAbstractButton* keep = nullptr;
             for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
                 if (b->text() == "Keep this clipboard record") keep = b;
             ASSERT_NE(keep, nullptr);
             keep->click();
         }},
        {"HotKey", "HOT:Text", "HOT:Description",
         [](QWidget*) {
             auto* f = UpdateHotKeysWindow::current;
             ASSERT_NE(f, nullptr);
             QLineEdit* e = f->Layout().description;
             e->setFocus();
             e->selectAll();
             QTest::keyClicks(e, "Only the description");
             e->editingFinished();
         }},
    };
    return cases;
}

int FormIndex(const char* name) {
    for (std::size_t i = 0; i < Cases().size(); ++i)
        if (std::string(Cases()[i].name) == name) return static_cast<int>(i);
    return -1;
}

class UntouchedFieldTest : public EdgeValuesSweepTest {
protected:
    const KeptCase& K() const {
        for (const KeptCase& k : KeptCases())
            if (std::string(k.form) == C().name) return k;
        return KeptCases()[0];
    }
};

TEST_P(UntouchedFieldTest, AMemoOfAnotherProgramAndTheFieldsNobodyChangedAreStoredAsRead) {
    const FormCase& c = C();
    const KeptCase& k = K();
    const EdgeRules& rules = Rules().at(c.name);
    // Every row gets its own long memo with CR LF line ends.
    std::map<int64_t, std::string> written;
    auto db = T().impl().database();
    ASSERT_TRUE(db);
    for (const auto& [row, text] : StoredRows(T())) {
        std::string memo = "Row " + std::string(1, static_cast<char>('A' + written.size())) + "\r\n";
        while (memo.size() < 60000) memo += "A line of the message, written elsewhere.\r\n";
        // A clipboard entry's key is its contents' letters, as the monitor
        // that records it makes it.
        const std::string key = std::string(k.memo) == "CLI:ClipContents"
                                    ? ", \"ClipHashKey\" = " + Quoted(ClipboardEntryKey(memo))
                                    : std::string();
        ASSERT_EQ(db->Exec("UPDATE \"" + SqlTable() + "\" SET \"" + Column(k.memo) + "\" = " + Quoted(memo) + key +
                           " WHERE rowid = " + std::to_string(row)),
                  0);
        written[row] = memo;
    }
    std::map<int64_t, FieldValues> before;
    for (const auto& [row, memo] : written) before[row] = Fields(row);

    Start(c.procedure, c.openList);
    QWidget* list = WindowTitled(c.listTitle);
    ASSERT_NE(list, nullptr) << Shown();
    auto* view = *c.view ? Child<QTableView>(list, c.view) : nullptr;
    if (!view) view = list->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    view->selectRow(1);
    Pump(20);
    Press(list, c.change, c.changeText);
    QWidget* form = WindowTitled(c.formTitle);
    ASSERT_NE(form, nullptr) << Shown();
    QPointer<QWidget> open(form);
    k.change(form);
    Pump(10);
    const size_t boxes = responder_.shown().size();
    Press(form, "ok", "&OK");
    EXPECT_FALSE(open && open->isVisible()) << ::testing::PrintToString(Boxes(boxes));

    int rowsChanged = 0;
    for (const auto& [row, memo] : written) {
        const FieldValues after = Fields(row);
        std::string whole;
        ASSERT_EQ(T().ReadMemo(row, k.memo, 1 << 20, whole), 0);
        EXPECT_EQ(whole.size(), memo.size()) << "row " << row;
        EXPECT_TRUE(whole == memo) << "row " << row;
        if (after == before[row]) continue;
        ++rowsChanged;
        for (const auto& [name, value] : before[row])
            if (name != k.changed && !rules.stamped.count(name))
                EXPECT_EQ(after.at(name).substr(0, 80), value.substr(0, 80)) << name << " of row " << row;
        EXPECT_NE(after.at(k.changed), before[row].at(k.changed));
    }
    EXPECT_EQ(rowsChanged, 1);
}

std::vector<SweepParam> KeptParams() {
    std::vector<SweepParam> out;
    for (const KeptCase& k : KeptCases()) out.push_back({FormIndex(k.form), Move::Refill});
    return out;
}

INSTANTIATE_TEST_SUITE_P(FromTheirLists, UntouchedFieldTest, ::testing::ValuesIn(KeptParams()), EdgeParamName);

// ---- A list's New ------------------------------------------------------------------------------
//
// The form a list's New opens starts from the table manager's new-record
// values: a holiday on today, "Annual"; a task disabled until stored and
// stamped with the day and time; a script or template item of its task or
// template; an e-mail message of the first type; a hot key active, typing
// its text, on Ctrl and Shift.

struct NewCase {
    const char* form;
    const char* formTitle;
    // The values the buffer of the list's thread must hold once the form
    // shows ("" when it does), read on that thread.
    std::function<std::string()> check;
};

template <class F>
std::string Expect(const char* what, const F& got, const F& want) {
    if (got == want) return "";
    return std::string(what) + ": " + ::testing::PrintToString(got) + " instead of " + ::testing::PrintToString(want) + "\n";
}

const std::vector<NewCase>& NewCases() {
    static const std::vector<NewCase> cases = {
        {"Holiday", "New Holiday",
         [] {
             const Holidays& h = Holidays_File().rec();
             return Expect("date", h.HolidayDate, Today()) +
                    Expect("type", h.HolidayType.str(), std::string(kHolidayTypeAnnual));
         }},
        {"Task", "New Task",
         [] {
             const Schedule& t = Schedule_File().rec();
             return Expect("last change date", t.LastChangeDate, Today()) +
                    Expect("last change time", t.LastChangeTime, ClockTime());
         }},
        {"EmailMessage", "New E-mail Message",
         [] { return Expect("type", Messages_File().rec().MailType.str(), std::string(kMailTypes[0])); }},
        {"HotKey", "New Hot Key",
         [] {
             const SysHotKeys& h = SysHotKeys_File().rec();
             return Expect("key", h.HotKey.str(), std::string(kHotKeyDefaultKey)) + Expect("active", int(h.Active), 1) +
                    Expect("action", h.Action.str(), std::string(kHotKeyActionText)) +
                    Expect("text type", h.TextType.str(), std::string(kHotKeyDefaultTextType));
         }},
        {"ScriptItem", "New Script Action",
         [] { return Expect("task", Scripting_File().rec().ID, Schedule_File().rec().ID); }},
        {"TemplateItem", "New Script Action",
         [] {
             return Expect("template", ScriptTemplateDetails_File().rec().Wiz_ID,
                           ScriptTemplates_File().rec().Wiz_ID) +
                    Expect("a template", ScriptTemplates_File().rec().Wiz_ID != 0, true);
         }},
    };
    return cases;
}

class NewRecordTest : public FormSweepTest {
protected:
    const NewCase& N() const {
        for (const NewCase& n : NewCases())
            if (std::string(n.form) == C().name) return n;
        return NewCases()[0];
    }
};

TEST_P(NewRecordTest, TheListsNewPrimesTheRecordWithItsManagersValues) {
    const FormCase& c = C();
    Start(c.procedure, c.openList);
    QWidget* list = WindowTitled(c.listTitle);
    ASSERT_NE(list, nullptr) << Shown();
    if (c.inner) {
        list = c.inner(list);
        ASSERT_NE(list, nullptr) << Shown();
    }
    auto* view = *c.view ? Child<QTableView>(list, c.view) : nullptr;
    if (!view) view = list->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    view->selectRow(1);
    Pump(20);
    Press(list, "insert", "&New");
    QWidget* form = WindowTitled(N().formTitle);
    ASSERT_NE(form, nullptr) << Shown();
    std::string wrong;
    {
        ProcedureThreadScope scope(ThreadOfObject(list));
        wrong = N().check();
    }
    EXPECT_EQ(wrong, "");
}

class HolidayNewTest : public FormSweepTest {};

TEST_P(HolidayNewTest, AHolidayMadeWithNewAndEnterIsStoredOnTodayAsAnnual) {
    const FormCase& c = C();
    Start(c.procedure, c.openList);
    QWidget* list = WindowTitled(c.listTitle);
    ASSERT_NE(list, nullptr) << Shown();
    Press(list, "insert", "&New");
    QWidget* form = WindowTitled("New Holiday");
    ASSERT_NE(form, nullptr) << Shown();
    auto* name = form->findChild<QLineEdit*>("name");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "Founders' Day");
    QPointer<QWidget> open(form);
    QTest::keyClick(name, Qt::Key_Return);
    Pump(30);
    EXPECT_FALSE(open && open->isVisible()) << ::testing::PrintToString(Boxes(0));
    const int64_t row = RowOf("Founders' Day");
    ASSERT_NE(row, 0);
    ReadRow(row, [](const void* r) {
        const auto* h = static_cast<const Holidays*>(r);
        EXPECT_EQ(h->HolidayDate, Today());
        EXPECT_EQ(h->HolidayType.str(), kHolidayTypeAnnual);
    });
}

std::vector<SweepParam> NewParams() {
    std::vector<SweepParam> out;
    for (const NewCase& n : NewCases()) out.push_back({FormIndex(n.form), Move::Refill});
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryListsNew, NewRecordTest, ::testing::ValuesIn(NewParams()), EdgeParamName);
INSTANTIATE_TEST_SUITE_P(HolidayList, HolidayNewTest, ::testing::Values(SweepParam{FormIndex("Holiday"), Move::Refill}),
                         EdgeParamName);

}  // namespace
}  // namespace kr::test
