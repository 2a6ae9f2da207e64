// The contacts list with its seven orders, the contact form, the two-pane
// category window, the category form and the category picker.
#include "organiser/windows/ContactWindows.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <array>
#include <memory>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/Settings.h"
#include "organiser/ContactRules.h"
#include "organiser/windows/ConfirmDelete.h"
#include "organiser/windows/MessageWindows.h"
#include "organiser/windows/TabbedList.h"
#include "platform/data/Errors.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/data/ListQuery.h"
#include "platform/data/Table.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/BrowseView.h"
#include "platform/ui/FieldHistory.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/FormFields.h"
#include "platform/ui/RecordForm.h"
#include "platform/ui/Requests.h"
#include "platform/ui/RequiredFields.h"
#include "platform/ui/TabHighlight.h"
#include "platform/ui/WindowManager.h"
#include "scheduler/ClipboardMonitor.h"
#include "tasks/windows/ListWindowParts.h"
#include "xplore/windows/XploreList.h"

namespace kr::organiser {

namespace {

using data::kLevelBenign;
using tasks::AddOkCancel;
using tasks::ButtonRow;
using tasks::FootRow;
using tasks::MakeButton;
using tasks::MakeList;

// C_() and CC() give the record buffers of the contact file and the category file. Every list,
// form and picker here reads and writes these two shared buffers rather than copies, so whatever
// one window leaves in them is what the next one sees.
Contact& C_() { return Contact_File().rec(); }
ContactCategories& CC() { return ContactCategories_File().rec(); }
// The global date format option, clipped with ClipRight. It is handed to each Xplore list's Start.
std::string DateFormatSetting() { return ClipRight(Options().GlobalDateFormat.get()); }
// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Every contact category in record order, the order they were added (the
// form's drop list).
QStringList ContactCategoryNames() {
    // An empty list is returned when the query cannot be applied or paged, so the form's drop list
    // then simply offers nothing.
    QStringList out;
    data::ListQuery q(data::TableOf(ContactCategoriesDef()));
    // A null key order reads the category file in record order, as the comment above says, not
    // sorted by name.
    q.SetKeyOrder(nullptr);
    if (q.Apply() != 0) return out;
    std::vector<data::ListRow> rows;
    // Reads a single page of at most 100000 rows, starting at row 0.
    if (q.PageAt(0, 100000, rows) != 0) return out;
    for (const data::ListRow& r : rows) {
        ContactCategories c;
        // Each row is copied into a scratch record rather than the shared CC() buffer, so building
        // the drop list leaves the category buffer that the lists range on untouched.
        q.ToRecord(r, &c);
        out << Q(ClipRight(c.ContactCategory.str()));
    }
    return out;
}

// The Xplore column of a contact field (justification "L", graph and sort,
// locator "S").
xplore::ColumnDef ContactColumn(const char* field, int width, const char* header, const char* picture,
                                const char* description, bool display = true) {
    // Justification 'L' and the display flag go in at construction; graph, sort and the 'S'
    // locator are set afterwards, the same for every contact column.
    xplore::ColumnDef c{field, width, header, picture, description, 'L', display};
    c.graphOk = true;
    c.sortable = true;
    c.locatorType = 'S';
    return c;
}

// The list's orders of the Xplore columns: each column's own field, a
// number for the contact number and a string for the rest.
std::vector<xplore::OrderDef> ColumnOrders(const std::vector<xplore::ColumnDef>& cols) {
    std::vector<xplore::OrderDef> orders;
    // One order per column, named after its field, with a single segment on that field whose type
    // is the picture without its '@'. For example "@s30" gives "s30" and "@n-13" gives "n-13", so
    // only ClientID sorts as a number.
    for (const xplore::ColumnDef& c : cols) orders.push_back({c.field, {{c.field, false, c.picture.substr(1)}}});
    return orders;
}

// The list of the contacts windows: "Email..." in its popup follows the rows
// as the buttons do.
class ContactList : public BrowseView {
public:
    using BrowseView::BrowseView;
    // The base class sets the buttons first. "Email" is then enabled only while the list has rows,
    // just like the row buttons.
    void UpdateButtons() override {
        BrowseView::UpdateButtons();
        // The "Email" item exists only once BrowseContactsWindow::Init has added it after
        // list_->Init. The HasItem check skips any button update that comes before that.
        if (Popup().HasItem("Email")) Popup().SetItemEnable("Email", HasRows());
    }
};

// ---- UpdateContacts ----------------------------------------------------------

struct UpdateContactsLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QLineEdit *last = nullptr, *first = nullptr;
    QComboBox* category = nullptr;
    // The three address lines, address[0] to address[2], matching AddressLine1 to AddressLine3.
    std::array<QLineEdit*, 3> address{};
    QLineEdit *postal = nullptr, *work = nullptr, *home = nullptr, *fax = nullptr, *other = nullptr,
              *email = nullptr, *web = nullptr;
    QPlainTextEdit* notes = nullptr;
    QPushButton *ok = nullptr, *cancel = nullptr;

    // Adds a labelled line edit in a new row at the bottom of the grid. The label is made the
    // edit's buddy, so the label's '&' mnemonic moves focus to the edit. setMaxLength caps what
    // can be typed at the field's size, for example 30 for the last name.
    QLineEdit* Entry(QWidget* tab, QGridLayout* g, const char* prompt, const char* name, int size, const char* tip) {
        auto* e = new QLineEdit(tab);
        e->setObjectName(name);
        e->setMaxLength(size);
        e->setToolTip(tip);
        e->setStatusTip(tip);
        auto* l = new QLabel(prompt, tab);
        l->setBuddy(e);
        const int row = g->rowCount();
        g->addWidget(l, row, 0);
        g->addWidget(e, row, 1);
        return e;
    }
    // Builds two tabs: "General" holds every field except the notes, and "Notes" holds only the
    // memo. OK and Cancel sit below the tabs.
    void Build() {
        window = new QWidget;
        window->setWindowTitle("Update the Contact File");
        window->setWindowIcon(IconByName("CRDFLE09.ICO"));
        window->resize(460, 480);
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        sheet->setObjectName("sheet");
        auto* general = new QWidget;
        auto* g = new QGridLayout(general);
        last = Entry(general, g, "&Last Name:", "last", 30, "Last Name");
        first = Entry(general, g, "First &Name:", "first", 20, "First Name");
        category = new QComboBox(general);
        category->setObjectName("category");
        // The category is an editable combo, so a name that is not on file can be typed.
        // TakeCompleted then offers to add that category through the category form.
        category->setEditable(true);
        // NoInsert stops Enter from adding typed text to the drop list. The items come only from
        // ContactCategoryNames.
        category->setInsertPolicy(QComboBox::NoInsert);
        // 20 characters, the same limit as the category form's entry and the "@s20" pictures of
        // the category columns.
        category->lineEdit()->setMaxLength(20);
        category->setToolTip("Contact Category");
        auto* cl = new QLabel("Contact Category:", general);
        cl->setBuddy(category);
        const int row = g->rowCount();
        g->addWidget(cl, row, 0);
        g->addWidget(category, row, 1);
        const char* names[3] = {"address1", "address2", "address3"};
        const char* prompts[3] = {"Address Line 1:", "Address Line 2:", "Address Line 3:"};
        for (int i = 0; i < 3; ++i) address[i] = Entry(general, g, prompts[i], names[i], 30, "Enter up to 30 characters");
        postal = Entry(general, g, "&Postal Code:", "postal", 10, "Postal Code");
        work = Entry(general, g, "&Work/Day Phone:", "work", 20, "Work/Day Phone");
        home = Entry(general, g, "&Home/Evening Phone:", "home", 20, "Home/Evening Phone");
        fax = Entry(general, g, "&Fax:", "fax", 20, "Fax Number");
        other = Entry(general, g, "Other Phone:", "other", 20, "Other Phone Number");
        email = Entry(general, g, "&Email:", "email", 40, "Email Address");
        web = Entry(general, g, "&Web Site:", "web", 60, "Web Site (URL)");
        // An empty stretching row below the last entry keeps the fields packed at the top of the
        // tab when the window grows.
        g->setRowStretch(g->rowCount(), 1);
        sheet->addTab(general, "General");
        auto* notesTab = new QWidget;
        auto* n = new QVBoxLayout(notesTab);
        notes = new QPlainTextEdit(notesTab);
        notes->setObjectName("notes");
        n->addWidget(notes);
        sheet->addTab(notesTab, "Notes");
        v->addWidget(sheet);
        AddOkCancel(window, v, ok, cancel);
    }
};

class UpdateContactsWindow : public WindowManager {
public:
    UpdateContactsWindow() : WindowManager("UpdateContacts") { SetSavePosition(true, true); }

protected:
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }
    bool Init() override {
        // The record mode is taken first, because ReadOnly(), Delete() and Title() are used by
        // everything that follows in Init and in TakeCompleted.
        mode_.Take(*this);
        // Both files are opened. The category file is needed for the drop list and for
        // CategoryOnFile. If either open fails, Init returns false before any control is set up.
        if (!tables_.Open(Contact_File()) || !tables_.Open(ContactCategories_File())) return false;
        SetOkControl(ui.ok);
        SetCancelControl(ui.cancel);
        tabs_.Init(ui.window);
        required_.Init(ui.window, "Missing Information", "@PROMPT must be entered.");
        // Only the last name is required. An empty one keeps the form open through required_.Check
        // in TakeCompleted.
        required_.SetMessage(ui.last, true, "Last Name", "Last Name", "Last Name", "C_:LastName");
        SetRequiredFields(&required_);
        // The drop list is filled before Show, so the category text set by Show is not cleared by
        // adding items.
        ui.category->addItems(ContactCategoryNames());
        // The title base is "New Contact" for an insert request and "Edit Contact" for any other
        // request, and mode_.Title builds the final title from it.
        SetTitle(mode_.Title(Request() == kInsertRecord ? "New Contact" : "Edit Contact"));
        mode_.Apply(*this);
        if (!mode_.ReadOnly()) {
            // The history key (Ctrl+`) puts back a field's value from the
            // last contact saved through this form.
            history_.Add(ui.last, "C_:LastName");
            history_.Add(ui.first, "C_:FirstName");
            history_.Add(ui.category, "C_:ContactCategory");
            history_.Add(ui.address[0], "C_:AddressLine1");
            history_.Add(ui.address[1], "C_:AddressLine2");
            history_.Add(ui.address[2], "C_:AddressLine3");
            history_.Add(ui.postal, "C_:PostalCode");
            history_.Add(ui.work, "C_:WorkDayPhone");
            history_.Add(ui.home, "C_:HomeEveningPhone");
            history_.Add(ui.fax, "C_:Fax");
            history_.Add(ui.other, "C_:OtherPhone");
            history_.Add(ui.email, "C_:Email");
            history_.Add(ui.web, "C_:WebSite");
            history_.Add(ui.notes, "C_:Notes");
        }
        // Show runs last in Init. It also records, through fields_.Shown, the values the form
        // opened with, and Store compares against those.
        Show();
        return true;
    }
    void TakeOpened() override {
        mode_.Opened(*this);
        // Focus goes to the last name only when the form can be edited.
        if (!mode_.ReadOnly()) ui.last->setFocus();
    }
    void TakeNewSelection(QObject* c) override {
        if (c == ui.sheet) tabs_.Refresh();
    }
    bool TakeCompleted() override {
        // A delete skips the checks and the store, and goes straight to the write.
        if (!mode_.Delete()) {
            // A true result from Check means a required field is missing, and returning false
            // keeps the form open.
            if (required_.Check(false)) return false;
            // Store runs before the category test, so the category typed in the combo is already
            // in the contact buffer when it is checked.
            Store();
            // A category typed that is not on file is added first, through
            // the category form.
            const std::string category = ClipRight(C_().ContactCategory.str());
            // An empty category is accepted as it is. Only a non-empty name that is not on file
            // sends the user to the category form.
            if (!category.empty() && !CategoryOnFile(category)) {
                AddCategory(category);
                // Returning false keeps this form open while the category form is up. Once a
                // category has been added, the user presses OK again to save the contact.
                return false;
            }
        }
        const int r = mode_.Write(*this, Contact_File(), Contact_Relations());
        // Changed by another writer meanwhile: the stored contact shows
        // (ShowStored).
        if (r != kLevelBenign) return false;
        // The field history is updated only after a successful write and only in an editable mode.
        // The next form can then recall these values with Ctrl+`.
        if (!mode_.ReadOnly()) history_.Remember();
        return true;
    }
    void Kill() override {
        tabs_.Kill();
        required_.Kill();
        tables_.Close();
    }

private:
    static bool CategoryOnFile(const std::string& category) {
        // The category buffer is copied first and put back after the fetch. Otherwise the look-up
        // would leave the typed name in the buffer that the Contacts list's category range reads.
        const ContactCategories kept = CC();
        CC().ContactCategory = category;
        // Looks up the name through the category key. The name counts as on file only when the
        // fetch returns kLevelBenign, and any other level counts as absent.
        const bool found = ContactCategories_File().TryFetch("CC:KeyContactCategories") == kLevelBenign;
        CC() = kept;
        return found;
    }
    // The category form works on the thread's category buffer, which the
    // Contacts list's "Category" tab ranges on: the buffer is put back once
    // the form has closed, so the list stays on the category it showed.
    void AddCategory(const std::string& category) {
        // The category form may outlive this form. The QPointer becomes null if the window is
        // destroyed first, and the callback then only restores the buffer.
        QPointer<QWidget> w = ui.window;
        const ContactCategories kept = CC();
        // The buffer is cleared to a blank record before the name goes in, so the category form
        // starts with nothing but the typed name (its ShowStored shows CC's name).
        CC() = ContactCategories();
        CC().ContactCategory = category;
        // Sets an insert request, so UpdateContactCategories opens its form to add a category
        // rather than taking the delete path.
        GlobalRequest() = kInsertRecord;
        UpdateContactCategories([this, w, kept](int response) {
            // The saved name is read before the buffer is put back. The user may have changed it
            // in the category form, so it can differ from what was typed here.
            const std::string added = CC().ContactCategory.str();
            CC() = kept;
            if (!w) return;
            // The typed text is kept aside because clear() also empties the editable combo's text.
            const QString typed = ui.category->currentText();
            ui.category->clear();
            // The drop list is rebuilt whatever the response, so a newly added category appears
            // among the items.
            ui.category->addItems(ContactCategoryNames());
            if (response == kRequestCompleted) {
                // After a completed insert, the contact takes the name as the category form saved
                // it and shows it. The contact itself is not written until OK is pressed again.
                C_().ContactCategory = added;
                ui.category->setEditText(Q(ClipRight(C_().ContactCategory.str())));
            } else {
                // After a cancel, the typed text comes back, and focus returns to the category on
                // the General tab so the user can correct it.
                ui.category->setEditText(typed);
                ui.sheet->setCurrentIndex(0);
                ui.category->setFocus();
            }
        });
    }
    // Called when a write finds the contact changed by another writer. The stored record is shown
    // again, and the form stays open.
    bool ShowStored() override {
        Show();
        return true;
    }
    void Show() {
        // Every field is read from the contact buffer. Text fields are clipped with ClipRight, and
        // the notes memo is shown as it is stored.
        const Contact& c = C_();
        ui.last->setText(Q(ClipRight(c.LastName.str())));
        ui.first->setText(Q(ClipRight(c.FirstName.str())));
        ui.category->setEditText(Q(ClipRight(c.ContactCategory.str())));
        ui.address[0]->setText(Q(ClipRight(c.AddressLine1.str())));
        ui.address[1]->setText(Q(ClipRight(c.AddressLine2.str())));
        ui.address[2]->setText(Q(ClipRight(c.AddressLine3.str())));
        ui.postal->setText(Q(ClipRight(c.PostalCode.str())));
        ui.work->setText(Q(ClipRight(c.WorkDayPhone.str())));
        ui.home->setText(Q(ClipRight(c.HomeEveningPhone.str())));
        ui.fax->setText(Q(ClipRight(c.Fax.str())));
        ui.other->setText(Q(ClipRight(c.OtherPhone.str())));
        ui.email->setText(Q(ClipRight(c.Email.str())));
        ui.web->setText(Q(ClipRight(c.WebSite.str())));
        ui.notes->setPlainText(Q(c.Notes));
        // mode_.Reapply runs after the values are set, and then fields_.Shown takes the new
        // baseline, so only edits made after this point count as changed.
        mode_.Reapply(*this);
        fields_.Shown(ui.window);
    }
    void Store() {
        // Only fields edited since the last Show are copied into the buffer. Untouched fields keep
        // the buffer's values exactly, including any trailing blanks that the display clipped.
        Contact& c = C_();
        if (fields_.Changed(ui.last)) c.LastName = ui.last->text().toStdString();
        if (fields_.Changed(ui.first)) c.FirstName = ui.first->text().toStdString();
        if (fields_.Changed(ui.category)) c.ContactCategory = ui.category->currentText().toStdString();
        if (fields_.Changed(ui.address[0])) c.AddressLine1 = ui.address[0]->text().toStdString();
        if (fields_.Changed(ui.address[1])) c.AddressLine2 = ui.address[1]->text().toStdString();
        if (fields_.Changed(ui.address[2])) c.AddressLine3 = ui.address[2]->text().toStdString();
        if (fields_.Changed(ui.postal)) c.PostalCode = ui.postal->text().toStdString();
        if (fields_.Changed(ui.work)) c.WorkDayPhone = ui.work->text().toStdString();
        if (fields_.Changed(ui.home)) c.HomeEveningPhone = ui.home->text().toStdString();
        if (fields_.Changed(ui.fax)) c.Fax = ui.fax->text().toStdString();
        if (fields_.Changed(ui.other)) c.OtherPhone = ui.other->text().toStdString();
        if (fields_.Changed(ui.email)) c.Email = ui.email->text().toStdString();
        if (fields_.Changed(ui.web)) c.WebSite = ui.web->text().toStdString();
        // The notes are stored through FormFields::Memo with a size of 1024.
        if (fields_.Changed(ui.notes)) c.Notes = FormFields::Memo(ui.notes, 1024);
    }

    UpdateContactsLayout ui;
    RecordFormMode mode_;
    WindowTables tables_;
    FormFields fields_;
    FieldHistory history_{"UpdateContacts", HistoryKey::Grave};
    RequiredFields required_;
    TabHighlight tabs_;
};

// A delete asks "Confirm Delete" and opens no window.
void DeleteThroughRelations(data::RelationManager& relations, std::function<void(int)> done) {
    // The response stays kRequestCancelled unless the user confirms and the relation delete
    // returns kLevelBenign.
    int response = kRequestCancelled;
    if (ConfirmDelete()) {
        // The relations are opened only around the delete and closed again whatever the outcome.
        relations.Open();
        if (relations.Delete(false) == kLevelBenign) response = kRequestCompleted;
        relations.Close();
    }
    // The global request is cleared and the response published before done runs, so a caller that
    // reads GlobalResponse() sees the same value. An empty done is skipped.
    GlobalRequest() = 0;
    GlobalResponse() = response;
    if (done) done(response);
}

// ---- BrowseContacts -----------------------------------------------------------

// The tabs in sheet order and the browse order each chooses.
enum ContactTab { kTabLast, kTabFirst, kTabWork, kTabHome, kTabFax, kTabEmail, kTabCategory, kContactTabs };
// Maps each tab, in ContactTab order, to a sort order number. The number is the position of the
// matching AddSortOrder call in Init, counting from 1. For example the "Last Name" tab gets 7
// (KeyLastName, added seventh) and the "Category" tab gets 6 (KeyCategory, added sixth).
constexpr std::array<int, kContactTabs> kTabOrder = {7, 1, 2, 3, 4, 5, 6};

struct BrowseContactsLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QTableView* list = nullptr;
    // One page per tab. The list is first placed on page 0, and each tab change passes the chosen
    // page to ShowTabOrder together with the list.
    std::array<QWidget*, kContactTabs> pages{};
    QPushButton *clip = nullptr, *insert = nullptr, *select = nullptr, *copy = nullptr, *change = nullptr,
                *del = nullptr, *pickCategory = nullptr, *close = nullptr;

    void Build() {
        window = new QWidget;
        window->setWindowTitle("Contacts");
        window->setWindowIcon(IconByName("CRDFLE09.ICO"));
        window->resize(760, 460);
        auto* v = new QVBoxLayout(window);
        list = MakeList(window, "list", "Browsing Contact Records");
        sheet = new QTabWidget(window);
        sheet->setObjectName("sheet");
        // The tab names must stay in ContactTab order, because kTabOrder and the page index are
        // both looked up by tab number.
        const char* names[kContactTabs] = {"Last Name", "First Name", "Work/Day Phone", "Home/Evening Phone",
                                           "Fax", "Email", "Category"};
        for (int i = 0; i < kContactTabs; ++i) {
            pages[i] = new QWidget;
            auto* t = new QVBoxLayout(pages[i]);
            // Only the "Category" tab has a picker button, because only that order is ranged on a
            // category.
            if (i == kTabCategory) {
                pickCategory = MakeButton(pages[i], "Select Cate&gory", "pickCategory");
                t->addLayout(ButtonRow({pickCategory}));
            }
            sheet->addTab(pages[i], names[i]);
        }
        // The cast holds because every page was given a QVBoxLayout in the loop above. The list
        // goes to the top of the "Last Name" page, which is the first order shown.
        static_cast<QVBoxLayout*>(pages[0]->layout())->insertWidget(0, list);
        v->addWidget(sheet, 1);
        clip = MakeButton(window, "&Copy to Clipboard", "clip");
        insert = MakeButton(window, "&New", "insert");
        select = MakeButton(window, "&Select", "select");
        copy = MakeButton(window, "Cop&y", "copy");
        copy->setToolTip("Copy record");
        change = MakeButton(window, "&Edit", "change");
        del = MakeButton(window, "&Delete", "del");
        close = MakeButton(window, "Cl&ose", "close", "EXIT.ICO");
        auto* row = ButtonRow({clip, insert, select, copy, change, del});
        row->addWidget(close);
        v->addLayout(row);
    }
};

class BrowseContactsWindow : public WindowManager {
public:
    // A single-instance window. Starting it again is handled by TakeEvent's kEventAlreadyOpen
    // branch, which brings the open window forward instead of opening a second one.
    BrowseContactsWindow() : WindowManager(kBrowseContactsProcedure) {
        SetSingleInstance(true);
        SetSavePosition(true, true);
    }

protected:
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }
    bool Init() override {
        SetCancelControl(ui.close);
        // If either file fails to open, Init stops before the relations are opened. relationsOpen_
        // then stays false, so Kill does not close relations it never opened.
        if (!tables_.Open(Contact_File(), true) || !tables_.Open(ContactCategories_File())) return false;
        Contact_Relations().Open();
        relationsOpen_ = true;
        tabs_.Init(ui.window);
        // Select mode comes only from a kSelectRecord request. The "Select" button is shown, and
        // made the default, only in that mode.
        const bool selecting = Request() == kSelectRecord;

        list_ = std::make_unique<ContactList>(Contact_File().File(), ui.list, this);
        list_->AddColumn({"Last Name", "C_:LastName", "@s30", 120});
        list_->AddColumn({"First Name", "C_:FirstName", "@s20", 80});
        list_->AddColumn({"Email", "C_:Email", "@s40", 160});
        list_->AddColumn({"Work/Day Phone", "C_:WorkDayPhone", "@s20", 80});
        list_->AddColumn({"Home/Evening Phone", "C_:HomeEveningPhone", "@s20", 80});
        list_->AddColumn({"Fax", "C_:Fax", "@s20", 80});
        list_->AddColumn({"Contact Category", "C_:ContactCategory", "@s20", 80});
        list_->AddColumn({"Address Line 1", "C_:AddressLine1", "@s30", 120});
        list_->AddColumn({"Address Line 2", "C_:AddressLine2", "@s30", 120});
        list_->AddColumn({"Address Line 3", "C_:AddressLine3", "@s30", 120});
        list_->AddColumn({"Postal Code", "C_:PostalCode", "@s10", 40});
        list_->AddColumn({"ClientID", "C_:ClientID", "@n-13", 52});
        // Column numbers count from 1. ClientID is the twelfth column added, so it is the one
        // hidden.
        list_->SetColumnVisible(12, false);
        // Each sort order is followed by its locator. Orders 1 to 5 each locate on their own key
        // field.
        list_->AddSortOrder(ContactDef().key("C_:KeyFirstName"));
        list_->AddLocator("C_:FirstName");
        list_->AddSortOrder(ContactDef().key("C_:KeyWorkPhone"));
        list_->AddLocator("C_:WorkDayPhone");
        list_->AddSortOrder(ContactDef().key("C_:KeyHomePhone"));
        list_->AddLocator("C_:HomeEveningPhone");
        list_->AddSortOrder(ContactDef().key("C_:KeyFaxNumber"));
        list_->AddLocator("C_:Fax");
        list_->AddSortOrder(ContactDef().key("C_:KeyEmail"));
        list_->AddLocator("C_:Email");
        list_->AddSortOrder(ContactDef().key("C_:KeyCategory"));
        // The category order is ranged on the category buffer, so it shows only contacts whose
        // category equals CC's name. The value is read through the lambda each time it is asked
        // for, which lets PickCategory change the range just by changing CC and resetting the
        // list.
        list_->AddRange("C_:ContactCategory", [] { return Value(CC().ContactCategory.str()); });
        // Within one category the locator searches the last name.
        list_->AddLocator("C_:LastName");
        list_->AddSortOrder(ContactDef().key("C_:KeyLastName"));
        list_->AddLocator("C_:LastName");
        // The list opens in last-name order (7), matching tab 0, where the list is first placed.
        list_->SetSortOrder(kTabOrder[kTabLast]);
        list_->SetEditControls(ui.insert, ui.change, ui.del);
        list_->SetCopyControl(ui.copy);
        list_->SetSelectControl(ui.select);
        list_->SetSelectMode(selecting);
        // Copy to Clipboard is a row control, so it is disabled while the list is empty.
        list_->AddRowControl(ui.clip);
        ui.select->setVisible(selecting);
        ui.select->setDefault(selecting);
        // The int argument is ignored, because UpdateContacts takes the request from
        // GlobalRequest() itself.
        list_->SetUpdateProcedure([](int, std::function<void(int)> done) { UpdateContacts(std::move(done)); });
        if (list_->Init() != 0) return false;
        // After the framework's items, which Init adds.
        list_->Popup().AddSeparator();
        list_->Popup().AddItemMimic("CopyToClipboard", "&Copy to Clipboard", ui.clip);
        list_->Popup().AddSeparator();
        // The email action is added after Init, and UpdateButtons then keeps it enabled only while
        // rows exist.
        list_->Popup().AddItemAction("Email", "Email...", [this] { EmailContact(); });
        list_->Popup().AddItemMimic("Copy", "Cop&y", ui.copy);

        xplore_ = std::make_unique<xplore::XploreList>(*list_, kBrowseContactsProcedure, "?Browse:1");
        // The Xplore columns match the list's columns field for field, in the same order, widths
        // and pictures. ClientID is not displayed, just as the list hides its twelfth column.
        const std::vector<xplore::ColumnDef> cols = {
            ContactColumn("C_:LastName", 120, "Last Name", "@s30", "Last Name"),
            ContactColumn("C_:FirstName", 80, "First Name", "@s20", "First Name"),
            ContactColumn("C_:Email", 160, "Email", "@s40", "Email Address"),
            ContactColumn("C_:WorkDayPhone", 80, "Work/Day Phone", "@s20", "Work/Day Phone"),
            ContactColumn("C_:HomeEveningPhone", 80, "Home/Evening Phone", "@s20", "Home/Evening Phone"),
            ContactColumn("C_:Fax", 80, "Fax", "@s20", "Fax Number"),
            ContactColumn("C_:ContactCategory", 80, "Contact Category", "@s20", "Contact Category"),
            ContactColumn("C_:AddressLine1", 120, "Address Line 1", "@s30", "Address Line 1"),
            ContactColumn("C_:AddressLine2", 120, "Address Line 2", "@s30", "Address Line 2"),
            ContactColumn("C_:AddressLine3", 120, "Address Line 3", "@s30", "Address Line 3"),
            ContactColumn("C_:PostalCode", 40, "Postal Code", "@s10", "Postal Code"),
            ContactColumn("C_:ClientID", 52, "ClientID", "@n-13", "Contact ID", false),
        };
        xplore_->Start("Underline", cols, DateFormatSetting(), ColumnOrders(cols));
        // Called once the popup is complete, so "Email" starts in the right state for an empty or
        // non-empty list.
        list_->UpdateButtons();
        return true;
    }
    void TakeOpened() override { ui.list->setFocus(); }
    bool TakeEvent(int e) override {
        // A repeated start brings the window forward, rereads the list from the file and shows the
        // Xplore list again, without building anything anew.
        if (e == kEventAlreadyOpen) {
            ComeForward();
            list_->ResetFromFile();
            if (xplore_) xplore_->Show();
            ui.list->setFocus();
            return true;
        }
        // Other events go to the list, or are left unhandled if Init stopped before the list was
        // made.
        return list_ && list_->TakeEvent(e);
    }
    void TakeAccepted(QObject* c) override {
        if (c == ui.clip) {
            CopyToClipboard();
        } else if (c == ui.pickCategory) {
            PickCategory();
        } else if (list_) {
            list_->HandleAccepted(c);
        }
    }
    void TakeNewSelection(QObject* c) override {
        if (c != ui.sheet || !list_) return;
        // The tab index picks both the page and the sort order. For example, index 6 gives the
        // "Category" page and order 6, which is ranged on CC.
        const auto t = static_cast<std::size_t>(ui.sheet->currentIndex());
        ShowTabOrder(ui.pages[t], ui.list, *list_, *xplore_, kTabOrder[t]);
        ui.list->setFocus();
        tabs_.Refresh();
    }
    void Kill() override {
        // The Xplore state is saved first. xplore_ is released before list_ because it was built
        // over *list_.
        if (xplore_) xplore_->Save();
        tabs_.Kill();
        xplore_.reset();
        list_.reset();
        if (relationsOpen_) Contact_Relations().Close();
        tables_.Close();
    }

private:
    void CopyToClipboard() {
        // Nothing is copied from an empty list (the button is off then too).
        if (!list_->HasRows() || !list_->UpdateViewRecord()) return;
        Clipboard().SetText(ContactClipboardText(C_()));
    }
    void EmailContact() {
        if (!list_->HasRows() || !list_->UpdateViewRecord()) return;
        // Opens the message form with an insert request and the highlighted contact's ClientID.
        GlobalRequest() = kInsertRecord;
        UpdateMessages(C_().ClientID);
    }
    void PickCategory() {
        QPointer<QWidget> w = ui.window;
        // The picker's response is ignored. The list is reread from the file after any outcome, so
        // a category chosen into CC becomes the new range of the "Category" order.
        SelectContactCategories([this, w](int) {
            if (!w || !list_) return;
            list_->ResetFromFile();
            ui.list->setFocus();
        });
    }

    BrowseContactsLayout ui;
    TabHighlight tabs_;
    WindowTables tables_;
    bool relationsOpen_ = false;
    std::unique_ptr<ContactList> list_;
    std::unique_ptr<xplore::XploreList> xplore_;
};

// ---- BrowseContactCategories2Pane ------------------------------------------------

struct BrowseContactCategoriesLayout {
    QWidget* window = nullptr;
    QTableView *categories = nullptr, *contacts = nullptr;
    QLabel* contactsLabel = nullptr;
    QPushButton *contactNew = nullptr, *contactCopy = nullptr, *contactEdit = nullptr, *contactDelete = nullptr;
    QPushButton *categoryNew = nullptr, *categoryEdit = nullptr, *categoryDelete = nullptr, *close = nullptr;

    void Build() {
        window = new QWidget;
        window->setWindowTitle("Contact Categories");
        window->setWindowIcon(IconByName("PICK.ICO"));
        window->resize(820, 440);
        // Categories on the left and that category's contacts on the right, stretched 1 to 3.
        auto* h = new QHBoxLayout(window);
        auto* left = new QVBoxLayout;
        categories = MakeList(window, "categories", "Browsing Functions");
        left->addWidget(categories, 1);
        categoryNew = MakeButton(window, "&New", "categoryNew");
        categoryEdit = MakeButton(window, "&Edit", "categoryEdit");
        categoryDelete = MakeButton(window, "&Delete", "categoryDelete");
        left->addLayout(ButtonRow({categoryNew, categoryEdit, categoryDelete}));
        auto* right = new QVBoxLayout;
        contactsLabel = new QLabel("Contacts for Highlighted Category", window);
        contacts = MakeList(window, "contacts", "Browsing Tasks");
        right->addWidget(contactsLabel);
        right->addWidget(contacts, 1);
        contactNew = MakeButton(window, "New", "contactNew");
        contactCopy = MakeButton(window, "Cop&y", "contactCopy");
        contactEdit = MakeButton(window, "Edit", "contactEdit");
        contactDelete = MakeButton(window, "Delete", "contactDelete");
        close = MakeButton(window, "Cl&ose", "close", "EXIT.ICO");
        auto* row = ButtonRow({contactNew, contactCopy, contactEdit, contactDelete});
        row->addWidget(close);
        right->addLayout(row);
        h->addLayout(left, 1);
        h->addLayout(right, 3);
    }
};

class BrowseContactCategoriesWindow : public WindowManager {
public:
    BrowseContactCategoriesWindow() : WindowManager(kBrowseContactCategoriesProcedure) {
        SetSingleInstance(true);
        SetSavePosition(true, true);
    }

protected:
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }
    bool Init() override {
        SetCancelControl(ui.close);
        if (!tables_.Open(Contact_File(), true) || !tables_.Open(ContactCategories_File(), true)) return false;
        // Both relation sets are opened here and closed in Kill in the reverse order, but only
        // when relationsOpen_ says they were opened.
        Contact_Relations().Open();
        ContactCategories_Relations().Open();
        relationsOpen_ = true;
        const std::string dateFormat = DateFormatSetting();

        categories_ = std::make_unique<BrowseView>(ContactCategories_File().File(), ui.categories, this);
        categories_->AddColumn({"Categories", "CC:ContactCategory", "@s20", 80});
        categories_->AddSortOrder(ContactCategoriesDef().key("CC:KeyContactCategories"));
        categories_->AddLocator("CC:ContactCategory");
        categories_->SetEditControls(ui.categoryNew, ui.categoryEdit, ui.categoryDelete);
        categories_->SetUpdateProcedure(
            [](int, std::function<void(int)> done) { UpdateContactCategories(std::move(done)); });

        contacts_ = std::make_unique<BrowseView>(Contact_File().File(), ui.contacts, this);
        contacts_->AddColumn({"First Name", "C_:FirstName", "@s20", 80});
        contacts_->AddColumn({"Last Name", "C_:LastName", "@s30", 120});
        contacts_->AddColumn({"Email", "C_:Email", "@s40", 160});
        contacts_->AddColumn({"Address Line 1", "C_:AddressLine1", "@s30", 120});
        contacts_->AddColumn({"Address Line 2", "C_:AddressLine2", "@s30", 120});
        contacts_->AddColumn({"Address Line 3", "C_:AddressLine3", "@s30", 120});
        contacts_->AddColumn({"Postal Code", "C_:PostalCode", "@s10", 40});
        contacts_->AddColumn({"Work/Day Phone", "C_:WorkDayPhone", "@s20", 80});
        contacts_->AddColumn({"Home/Evening Phone", "C_:HomeEveningPhone", "@s20", 80});
        contacts_->AddColumn({"Fax", "C_:Fax", "@s20", 80});
        contacts_->AddColumn({"ClientID", "C_:ClientID", "@n-13", 52});
        contacts_->AddColumn({"Contact Category", "C_:ContactCategory", "@s20", 80});
        // ClientID (column 11) and Contact Category (column 12) are hidden. Every row on the right
        // belongs to the highlighted category anyway.
        contacts_->SetColumnVisible(11, false);
        contacts_->SetColumnVisible(12, false);
        contacts_->AddSortOrder(ContactDef().key("C_:KeyCategory"));
        // The contacts list is ranged on the category buffer, which the categories list fills with
        // its highlighted row. The right pane therefore shows only that category's contacts.
        contacts_->AddRange("C_:ContactCategory", [] { return Value(CC().ContactCategory.str()); });
        contacts_->AddLocator("C_:LastName");
        contacts_->SetEditControls(ui.contactNew, ui.contactEdit, ui.contactDelete);
        contacts_->SetCopyControl(ui.contactCopy);
        contacts_->SetUpdateProcedure([](int, std::function<void(int)> done) { UpdateContacts(std::move(done)); });
        contacts_->Popup().AddItemMimic("Copy", "Cop&y", ui.contactCopy);
        // The right-hand list follows the highlighted category.
        categories_->SetOnNewSelection([this] {
            if (contacts_) contacts_->ResetFromFile();
        });
        // If either list fails to initialise, the window does not open.
        if (categories_->Init() != 0) return false;
        if (contacts_->Init() != 0) return false;

        // Each pane has its own Xplore list under the same procedure name, told apart by
        // "?Browse:1" and "?List". Both are saved in Kill.
        xploreCategories_ = std::make_unique<xplore::XploreList>(*categories_, kBrowseContactCategoriesProcedure,
                                                                 "?Browse:1");
        const std::vector<xplore::ColumnDef> catCols = {
            ContactColumn("CC:ContactCategory", 80, "Categories", "@s20", "Contact Category")};
        xploreCategories_->Start("Underline", catCols, dateFormat, ColumnOrders(catCols));
        xploreContacts_ = std::make_unique<xplore::XploreList>(*contacts_, kBrowseContactCategoriesProcedure, "?List");
        const std::vector<xplore::ColumnDef> cols = {
            ContactColumn("C_:FirstName", 80, "First Name", "@s20", "First Name"),
            ContactColumn("C_:LastName", 120, "Last Name", "@s30", "Last Name"),
            ContactColumn("C_:Email", 160, "Email", "@s40", "Email Address"),
            ContactColumn("C_:AddressLine1", 120, "Address Line 1", "@s30", "Address Line 1"),
            ContactColumn("C_:AddressLine2", 120, "Address Line 2", "@s30", "Address Line 2"),
            ContactColumn("C_:AddressLine3", 120, "Address Line 3", "@s30", "Address Line 3"),
            ContactColumn("C_:PostalCode", 40, "Postal Code", "@s10", "Postal Code"),
            ContactColumn("C_:WorkDayPhone", 80, "Work/Day Phone", "@s20", "Work/Day Phone"),
            ContactColumn("C_:HomeEveningPhone", 80, "Home/Evening Phone", "@s20", "Home/Evening Phone"),
            ContactColumn("C_:Fax", 80, "Fax", "@s20", "Fax Number"),
            ContactColumn("C_:ClientID", 52, "ClientID", "@n-13", "Contact ID", false),
            ContactColumn("C_:ContactCategory", 80, "Contact Category", "@s20", "Contact Category", false),
        };
        xploreContacts_->Start("Underline", cols, dateFormat, ColumnOrders(cols));
        return true;
    }
    void TakeOpened() override { ui.categories->setFocus(); }
    bool TakeEvent(int e) override {
        if (e == kEventAlreadyOpen) {
            ComeForward();
            if (xploreCategories_) xploreCategories_->Show();
            if (xploreContacts_) xploreContacts_->Show();
            ui.categories->setFocus();
            return true;
        }
        // Events go to the categories list first. If it handles one, the highlight may have moved,
        // so the contacts list is reread from the file.
        if (categories_ && categories_->TakeEvent(e)) {
            contacts_->ResetFromFile();
            return true;
        }
        return contacts_ && contacts_->TakeEvent(e);
    }
    void TakeAccepted(QObject* c) override {
        // An edit, insert or delete of a category may change or remove the highlighted name. The
        // contacts pane is rebuilt after the category buffer has been reloaded.
        if (categories_->HandleAccepted(c)) {
            // The category buffer holds the highlighted category again.
            categories_->UpdateViewRecord();
            contacts_->ResetFromFile();
            return;
        }
        if (contacts_->HandleAccepted(c)) {
            // A contact may have moved to another category.
            categories_->UpdateViewRecord();
            contacts_->ResetFromFile();
        }
    }
    void Kill() override {
        // Both Xplore states are saved, and each Xplore list is released before the list it was
        // built over.
        if (xploreCategories_) xploreCategories_->Save();
        if (xploreContacts_) xploreContacts_->Save();
        xploreContacts_.reset();
        xploreCategories_.reset();
        contacts_.reset();
        categories_.reset();
        if (relationsOpen_) {
            ContactCategories_Relations().Close();
            Contact_Relations().Close();
        }
        tables_.Close();
    }

private:
    BrowseContactCategoriesLayout ui;
    WindowTables tables_;
    bool relationsOpen_ = false;
    std::unique_ptr<BrowseView> categories_;
    std::unique_ptr<BrowseView> contacts_;
    std::unique_ptr<xplore::XploreList> xploreCategories_;
    std::unique_ptr<xplore::XploreList> xploreContacts_;
};

// ---- UpdateContactCategories ----------------------------------------------------

struct UpdateContactCategoriesLayout {
    QWidget* window = nullptr;
    QLineEdit* category = nullptr;
    QPushButton *ok = nullptr, *cancel = nullptr;
    void Build() {
        window = new QWidget;
        window->setWindowTitle("Update Contact Category");
        window->setWindowIcon(IconByName("CRDFLE09.ICO"));
        auto* v = new QVBoxLayout(window);
        auto* row = new QHBoxLayout;
        category = new QLineEdit(window);
        category->setObjectName("category");
        category->setMaxLength(20);
        category->setToolTip("Contact Category");
        auto* prompt = new QLabel("&Category:", window);
        prompt->setBuddy(category);
        row->addWidget(prompt);
        row->addWidget(category);
        v->addLayout(row);
        AddOkCancel(window, v, ok, cancel);
    }
};

class UpdateContactCategoriesWindow : public WindowManager {
public:
    UpdateContactCategoriesWindow() : WindowManager("UpdateContactCategories") { SetSavePosition(true, true); }

protected:
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }
    bool Init() override {
        // The mode is taken first, so the delete and read-only checks and the title are known
        // before the controls are set.
        mode_.Take(*this);
        if (!tables_.Open(ContactCategories_File())) return false;
        // The relations are opened for the write in TakeCompleted, which goes through
        // ContactCategories_Relations.
        ContactCategories_Relations().Open();
        relationsOpen_ = true;
        SetOkControl(ui.ok);
        SetCancelControl(ui.cancel);
        // A category without a name would be a group no one can pick: the
        // name is required.
        required_.Init(ui.window, "Missing Information", "@PROMPT must be entered.");
        required_.SetMessage(ui.category, true, "Category", "Category", "Contact Category", "CC:ContactCategory");
        SetRequiredFields(&required_);
        // Shows the name in the category buffer. When this form is opened from the contact form's
        // AddCategory, that is the typed name on a blank record.
        ShowStored();
        SetTitle(mode_.Title(Request() == kInsertRecord ? "New Contact Category" : "Edit Contact Category"));
        mode_.Apply(*this);
        // The history key is set up only when the category can be edited.
        if (!mode_.ReadOnly()) history_.Add(ui.category, "CC:ContactCategory");
        return true;
    }
    void TakeOpened() override {
        mode_.Opened(*this);
        if (!mode_.ReadOnly()) ui.category->setFocus();
    }
    bool ShowStored() override {
        ui.category->setText(Q(ClipRight(CC().ContactCategory.str())));
        fields_.Shown(ui.window);
        return true;
    }
    bool TakeCompleted() override {
        if (!mode_.Delete()) {
            if (required_.Check(false)) return false;
            // The name is copied into the buffer only when it was edited, so an unedited name
            // keeps its stored form.
            if (fields_.Changed(ui.category)) CC().ContactCategory = ui.category->text().toStdString();
        }
        const int r = mode_.Write(*this, ContactCategories_File(), ContactCategories_Relations());
        if (r != kLevelBenign) {
            // A refused rename has put the stored name back.
            ShowStored();
            return false;
        }
        // Field history is remembered only after a successful write.
        if (!mode_.ReadOnly()) history_.Remember();
        return true;
    }
    void Kill() override {
        required_.Kill();
        if (relationsOpen_) ContactCategories_Relations().Close();
        tables_.Close();
    }

private:
    UpdateContactCategoriesLayout ui;
    RecordFormMode mode_;
    WindowTables tables_;
    bool relationsOpen_ = false;
    RequiredFields required_;
    FormFields fields_;
    FieldHistory history_{"UpdateContactCategories", HistoryKey::Grave};
};

// ---- SelectContactCategories -------------------------------------------------------

struct SelectContactCategoriesLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QTableView* list = nullptr;
    // The picker has only Select and Cancel. Select is shown only in select mode.
    QPushButton *select = nullptr, *cancel = nullptr;
    void Build() {
        window = new QWidget;
        window->setWindowTitle("Select a Category");
        window->setWindowIcon(IconByName("WIZARD.ICO"));
        window->resize(280, 340);
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        sheet->setObjectName("sheet");
        tasks::ListTab tab = tasks::AddListTab(sheet, "Category", "list", "Browsing Records");
        list = tab.list;
        v->addWidget(sheet, 1);
        select = MakeButton(window, "&Select", "select", "PICK.ICO");
        cancel = MakeButton(window, "Cancel", "cancel", "cancel.ico");
        v->addLayout(FootRow({select, cancel}));
    }
};

class SelectContactCategoriesWindow : public WindowManager {
public:
    SelectContactCategoriesWindow() : WindowManager("SelectContactCategories") {
        SetSingleInstance(true);
        SetSavePosition(true, true);
    }

protected:
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }
    bool Init() override {
        SetCancelControl(ui.cancel);
        if (!tables_.Open(ContactCategories_File(), true)) return false;
        tabs_.Init(ui.window);
        // SelectContactCategories always sets kSelectRecord before calling, so the picker is in
        // select mode when opened that way.
        const bool selecting = Request() == kSelectRecord;
        list_ = std::make_unique<BrowseView>(ContactCategories_File().File(), ui.list, this);
        list_->AddColumn({"Category", "CC:ContactCategory", "@s20", 80});
        list_->AddSortOrder(ContactCategoriesDef().key("CC:KeyContactCategories"));
        list_->AddLocator("CC:ContactCategory");
        list_->SetSelectControl(ui.select);
        list_->SetSelectMode(selecting);
        ui.select->setVisible(selecting);
        ui.select->setDefault(selecting);
        // The current category is taken before list_->Init. The list is then located on it, so the
        // picker opens on the category in use, and an empty name leaves the list where Init put
        // it.
        const std::string current = ClipRight(CC().ContactCategory.str());
        if (list_->Init() != 0) return false;
        if (!current.empty()) list_->Locate(current);
        return true;
    }
    void TakeOpened() override { ui.list->setFocus(); }
    bool TakeEvent(int e) override {
        if (e == kEventAlreadyOpen) {
            // A repeated start only brings the picker forward, and the list stays where it was.
            ComeForward();
            return true;
        }
        return list_ && list_->TakeEvent(e);
    }
    void TakeAccepted(QObject* c) override {
        if (list_) list_->HandleAccepted(c);
    }
    void TakeNewSelection(QObject* c) override {
        if (c == ui.sheet) tabs_.Refresh();
    }
    void Kill() override {
        tabs_.Kill();
        list_.reset();
        tables_.Close();
    }

private:
    SelectContactCategoriesLayout ui;
    TabHighlight tabs_;
    WindowTables tables_;
    std::unique_ptr<BrowseView> list_;
};

}  // namespace

void UpdateContacts(std::function<void(int response)> done) {
    // A delete request is carried out without a window: it asks "Confirm Delete", deletes through
    // the contact relations and calls done with the response.
    if (GlobalRequest() == kDeleteRecord) {
        DeleteThroughRelations(Contact_Relations(), std::move(done));
        return;
    }
    (new UpdateContactsWindow)->Call(std::move(done));
}

void BrowseContacts(std::function<void(int response)> done) {
    auto* w = new BrowseContactsWindow;
    // Only a select request passes done through Call. Any other request opens or reuses the window
    // with OpenOrCall, and done is not passed on.
    if (GlobalRequest() == kSelectRecord) {
        w->Call(std::move(done));
        return;
    }
    w->OpenOrCall();
}

void BrowseContactCategories2Pane() { (new BrowseContactCategoriesWindow)->OpenOrCall(); }

void UpdateContactCategories(std::function<void(int response)> done) {
    // A delete request is carried out without a window, through the category relations, just as
    // for contacts.
    if (GlobalRequest() == kDeleteRecord) {
        DeleteThroughRelations(ContactCategories_Relations(), std::move(done));
        return;
    }
    (new UpdateContactCategoriesWindow)->Call(std::move(done));
}

void SelectContactCategories(std::function<void(int response)> done) {
    // The select request is set here, so callers such as PickCategory need not set it themselves.
    GlobalRequest() = kSelectRecord;
    (new SelectContactCategoriesWindow)->Call(std::move(done));
}

void RegisterContactWindows() {
    // Registers the two browses under their procedure names, so they can be started by name.
    RegisterProcedure(kBrowseContactsProcedure, [] { BrowseContacts(); });
    RegisterProcedure(kBrowseContactCategoriesProcedure, [] { BrowseContactCategories2Pane(); });
}

}  // namespace kr::organiser
