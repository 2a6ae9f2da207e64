// "Script Templates": the list of script templates (data file "KRTpl") and
// their form (description, file name and the template's items).
#include <QGridLayout>
#include <QGroupBox>
#include <QPointer>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "dictionary/Dictionary.h"
#include "dictionary/Settings.h"
#include "platform/data/Table.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/BrowseView.h"
#include "platform/ui/FormFields.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/Requests.h"
#include "platform/ui/TabHighlight.h"
#include "platform/ui/WindowManager.h"
#include "platform/ui/report/Report.h"
#include "scriptedit/ScriptItems.h"
#include "scriptedit/ScriptSequencer.h"
#include "scriptedit/windows/ScriptItemMoves.h"
#include "scriptedit/ScriptTemplates.h"
#include "scriptedit/windows/ScriptWindows.h"
#include "xplore/windows/XploreList.h"

namespace kr::scriptedit {

namespace {

using data::kLevelBenign;

// Converts to and from Qt text through the UTF-8 conversions of QString::fromStdString and
// toStdString.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Shared mode flag that GlobalScriptWizardMode reports: the template list sets it to 1 once its
// files are open and in use, and sets it back to 0 in Kill.
int& WizardMode() {
    static int mode = 0;
    return mode;
}

// The template picked in select mode (0: none).
int32_t& ChosenTemplate() {
    // Function-local static, so the pick outlives the list window and ChosenScriptTemplate can
    // read it after the window has closed.
    static int32_t id = 0;
    return id;
}

// The template form: description (60, unique), file name (255) and the
// template's items, edited with the item form and kept in order with the
// sequencer, as a task's script list does. A new template is stored as soon
// as its first item needs its ID; a cancelled insert removes it again with
// its items.
struct UpdateScriptTemplateLayout {
    QWidget* window = nullptr;
    QLineEdit* description = nullptr;
    QLineEdit* file = nullptr;
    QTableView* items = nullptr;
    QPushButton *insert = nullptr, *copy = nullptr, *change = nullptr, *del = nullptr, *clear = nullptr;
    ScriptItemMoves moves{ScriptOwner::Template};
    QPushButton *ok = nullptr, *cancel = nullptr;

    // Creates every widget the form's methods use, so it must run before Init touches any pointer.
    // The window has no parent; the line edits' max lengths (60, 255) match the stored field
    // sizes. moves.Build places the item move buttons to the right of the list.
    void Build() {
        window = new QWidget(nullptr, Qt::Window);
        window->resize(640, 420);
        auto* l = new QVBoxLayout(window);
        auto* g = new QGridLayout;
        auto* dl = new QLabel("&Description:", window);
        description = new QLineEdit(window);
        description->setMaxLength(60);
        dl->setBuddy(description);
        g->addWidget(dl, 0, 0);
        g->addWidget(description, 0, 1);
        auto* fl = new QLabel("&File name:", window);
        file = new QLineEdit(window);
        file->setMaxLength(255);
        fl->setBuddy(file);
        g->addWidget(fl, 1, 0);
        g->addWidget(file, 1, 1);
        l->addLayout(g);
        auto* box = new QGroupBox("Script items", window);
        auto* bl = new QVBoxLayout(box);
        auto* row = new QHBoxLayout;
        items = new QTableView(box);
        row->addWidget(items, 1);
        row->addLayout(moves.Build(box));
        bl->addLayout(row);
        auto* itemRow = new QHBoxLayout;
        insert = ScriptListButton(box, "&New", "Add a script item");
        copy = ScriptListButton(box, "Cop&y", "Copy the highlighted script item");
        change = ScriptListButton(box, "&Edit", "Edit the highlighted script item");
        del = ScriptListButton(box, "De&lete", "Delete the highlighted script item");
        clear = ScriptListButton(box, "Clear", "Clear all script items");
        for (QPushButton* b : {insert, copy, change, del, clear}) itemRow->addWidget(b);
        itemRow->addStretch();
        bl->addLayout(itemRow);
        l->addWidget(box, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        ok = new QPushButton("&OK", window);
        ok->setDefault(true);
        cancel = new QPushButton("Cancel", window);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        l->addLayout(buttons);
    }
};

// Insert, edit, delete or view form for one template. wiz_ is the template ID that the item list
// and the move buttons are ranged on. A value of 0 means the template is not stored yet, so
// StoreForItems must run before any item can be added.
class UpdateScriptTemplateWindow : public WindowManager {
public:
    UpdateScriptTemplateWindow() : WindowManager("UpdateScriptTemplates") {}

protected:
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }
    // The request is read once into request_. Requests 1 to 3 get the titles New, Edit and Delete;
    // any other request gets the view title.
    bool Init() override {
        SetOkControl(ui.ok);
        SetCancelControl(ui.cancel);
        request_ = Request();
        const char* titles[] = {"", "New Script Template", "Edit Script Template", "Delete Script Template"};
        SetTitle(request_ >= 1 && request_ <= 3 ? titles[request_] : ViewTitle("Edit Script Template"));
        // On insert the buffer may still hold the highlighted template, for example after Copy.
        // Only the description and file name are kept; every other field, the ID among them, goes
        // back to its default.
        if (request_ == kInsertRecord) {
            const ScriptTemplates copy = F().rec();
            F().rec() = ScriptTemplates();
            F().rec().Description = copy.Description;
            F().rec().DOSFilename = copy.DOSFilename;
        }
        wiz_ = F().rec().Wiz_ID;
        ShowStored();
        const bool readOnly = request_ == kDeleteRecord || request_ == kViewRecord;
        if (readOnly)
            for (QLineEdit* e : {ui.description, ui.file}) e->setReadOnly(true);

        // The Details column reads each list row into a details record. It builds the item's
        // description through ScriptItemOfTemplate and DescribeScriptItem, and shows at most its
        // first 80 characters.
        items_ = std::make_unique<BrowseView>(ScriptTemplateDetails_File().File(), ui.items, this);
        items_->AddColumn({"Action", "KRD:Action", "@s20", 80});
        items_->AddColumn({"Details", "LOC:Details", "@s80", 300, 'L', [this](const data::ListRow& r) {
                               ScriptTemplateDetails d;
                               items_->query().ToRecord(r, &d);
                               const std::string text = DescribeScriptItem(ScriptItemOfTemplate(d));
                               return Value(text.substr(0, std::min<size_t>(text.size(), 80)));
                           }});
        items_->AddSortOrder(ScriptTemplateDetailsDef().key("KRD:K_Wiz_ID"));
        // The range is a lambda, so once StoreForItems gives a new template its ID, the list shows
        // that template's items without being set up again.
        items_->AddRange("KRD:Wiz_ID", [this] { return Value(wiz_); });
        items_->SetSortOrder(1);
        if (readOnly) {
            for (QPushButton* b : {ui.insert, ui.copy, ui.change, ui.del, ui.clear}) b->setEnabled(false);
            ui.moves.SetEnabled(false);
        } else {
            items_->SetInsertControl(ui.insert);
            items_->SetCopyControl(ui.copy);
            items_->SetChangeControl(ui.change);
            items_->SetDeleteControl(ui.del);
        }
        // The move buttons take the template ID through a lambda for the same reason: wiz_ can
        // change from 0 to a stored ID while the form is open.
        ui.moves.Attach(items_.get(), [this] { return wiz_; });
        // Every item request first makes sure the template is stored; if that fails (no
        // description, or a failed insert), the item request is answered as cancelled. Otherwise
        // the item form runs, and its answer goes to the list before the move buttons are updated.
        items_->SetUpdateProcedure([this](int request, std::function<void(int)> done) {
            if (!StoreForItems()) {
                done(kRequestCancelled);
                return;
            }
            ui.moves.EditItem(request, [this, done](int response) {
                done(response);
                UpdateMoves();
            });
        });
        if (items_->Init() != 0) return false;
        UpdateMoves();
        return true;
    }

    // A new template gets its ID (it is stored) before its first item.
    bool StoreForItems() {
        // Stores the template only once, on the first item request. storedHere_ then lets Kill
        // remove the template again with its items when the form is not completed.
        if (wiz_ != 0) return true;
        if (!DescriptionGiven()) return false;
        F().rec().Description = S(ui.description->text());
        F().rec().DOSFilename = S(ui.file->text());
        if (F().Insert() != kLevelBenign) return false;
        wiz_ = F().rec().Wiz_ID;
        storedHere_ = true;
        return true;
    }

    // fields_.Shown records the values now on screen, so that TakeCompleted can copy only the
    // fields the user changed.
    bool ShowStored() override {
        ui.description->setText(Q(F().rec().Description.str()));
        ui.file->setText(Q(F().rec().DOSFilename.str()));
        fields_.Shown(ui.window);
        return true;
    }

    bool DescriptionGiven() {
        if (!Trim(S(ui.description->text())).empty()) return true;
        Message("Description must be entered.", "Missing Information", MessageIcon::Exclamation);
        ui.description->setFocus();
        return false;
    }

    // Move and Clear buttons stay enabled only in an editable request and only while the template
    // has at least one item.
    void UpdateMoves() {
        // An item form still open answers after this form's list has gone
        // (the session's end closes the windows from the first opened).
        if (!items_) return;
        const bool on = request_ != kDeleteRecord && request_ != kViewRecord && items_->HasRows();
        ui.moves.SetEnabled(on);
        ui.clear->setEnabled(on);
    }

    // List buttons are handled first, then the move buttons, then Clear. The Clear callback may
    // arrive after the window is gone; the QPointer and the items_ check make it do nothing in
    // that case.
    void TakeAccepted(QObject* c) override {
        if (items_->HandleAccepted(c)) {
            UpdateMoves();
            return;
        }
        if (ui.moves.HandleAccepted(c)) return;
        if (c == ui.clear) {
            QPointer<QWidget> w = ui.window;
            ClearAllScriptItems(
                [this, w](bool) {
                    if (!w || !items_) return;
                    items_->ResetFromFile();
                    UpdateMoves();
                },
                ScriptOwner::Template);
        }
    }

    void TakeNewSelection(QObject*) override { UpdateMoves(); }
    bool TakeEvent(int e) override { return items_ && items_->TakeEvent(e); }

    // Viewing writes nothing. Deleting removes the template's items first; if that fails, the
    // template is kept and the form stays open. Otherwise the description is required. The record
    // is fetched again by ID, and only changed fields are copied into it. A template with no ID
    // yet is inserted; one stored earlier for its items is updated.
    bool TakeCompleted() override {
        TableFileManager<ScriptTemplates>& f = F();
        if (request_ == kViewRecord) return true;
        if (request_ == kDeleteRecord) {
            if (int e = DeleteScriptTemplateDetails(f.rec().Wiz_ID)) {
                Message("Delete Operation Error: " + ErrorText(e), "Error");
                return false;
            }
            return f.Delete() == kLevelBenign;
        }
        if (!DescriptionGiven()) return false;
        if (wiz_ != 0) {
            // Item edits may have moved the buffer: the template is read again.
            f.rec() = ScriptTemplates();
            f.rec().Wiz_ID = wiz_;
            if (f.TryFetch(ScriptTemplatesDef().key("KRT:K_Wiz_ID")) != kLevelBenign) return false;
        }
        if (fields_.Changed(ui.description)) f.rec().Description = S(ui.description->text());
        if (fields_.Changed(ui.file)) f.rec().DOSFilename = S(ui.file->text());
        const int level = wiz_ == 0 ? f.Insert() : f.Update();
        return level == kLevelBenign;
    }

    // items_ is reset first, so that an item form answering late finds no list and UpdateMoves
    // returns at once. When the template cannot be fetched by its ID, nothing more is deleted.
    void Kill() override {
        items_.reset();
        // A new template stored for its items goes again, with them, unless
        // the form was completed.
        if (storedHere_ && Response() != kRequestCompleted) {
            // Items that could not be removed keep their template, so the
            // list still shows them and they can be deleted later.
            if (int e = DeleteScriptTemplateDetails(wiz_)) {
                Message("Delete Operation Error: " + ErrorText(e), "Error");
                return;
            }
            TableFileManager<ScriptTemplates>& f = F();
            f.rec() = ScriptTemplates();
            f.rec().Wiz_ID = wiz_;
            if (f.TryFetch(ScriptTemplatesDef().key("KRT:K_Wiz_ID")) == kLevelBenign) f.File().Delete();
        }
    }

private:
    // Shared record buffer and file of the templates table. The list window and this form both
    // read and write this same buffer.
    static TableFileManager<ScriptTemplates>& F() { return ScriptTemplates_File(); }
    UpdateScriptTemplateLayout ui;
    std::unique_ptr<BrowseView> items_;
    FormFields fields_;
    // Template ID that the items belong to; 0 until the template is stored.
    int32_t wiz_ = 0;
    // True only when StoreForItems inserted the template during this form.
    bool storedHere_ = false;
    int request_ = 0;
};

// Template list in description order. Only one can be open at a time. It opens the two tables it
// and its form need, and records the Select pick in ChosenTemplate.
class BrowseScriptTemplatesWindow : public WindowManager {
public:
    BrowseScriptTemplatesWindow() : WindowManager("BrowseScriptTemplates") { SetSingleInstance(true); }

protected:
    QWidget* MakeWindow() override {
        w_ = new QWidget(nullptr, Qt::Window);
        w_->setWindowTitle("Script Templates");
        w_->resize(520, 400);
        auto* l = new QVBoxLayout(w_);
        // One tab, for the one order (by description).
        sheet_ = new QTabWidget(w_);
        sheet_->addTab(new QWidget, "Description");
        sheet_->setDocumentMode(true);
        // The tab widget is kept to the height of its tab bar plus 2, so only the tab row shows;
        // its page is an empty widget and the table below holds the list.
        sheet_->setMaximumHeight(sheet_->tabBar()->sizeHint().height() + 2);
        l->addWidget(sheet_);
        list_ = new QTableView(w_);
        l->addWidget(list_, 1);
        auto* row = new QHBoxLayout;
        insert_ = new QPushButton("&New", w_);
        copy_ = new QPushButton("Cop&y", w_);
        change_ = new QPushButton("&Edit", w_);
        del_ = new QPushButton("&Delete", w_);
        print_ = new QPushButton("&Print", w_);
        print_->setToolTip("Print information");
        close_ = new QPushButton("Cl&ose", w_);
        select_ = new QPushButton("&Select", w_);
        // None of these buttons are auto-default, so Enter does not press whichever one has focus.
        for (QPushButton* b : {select_, insert_, copy_, change_, del_, print_}) {
            b->setAutoDefault(false);
            row->addWidget(b);
        }
        row->addStretch();
        row->addWidget(close_);
        l->addLayout(row);
        return w_;
    }

    bool Init() override {
        // Cleared on every opening, so a pick from an earlier list is never reported as this
        // one's.
        ChosenTemplate() = 0;
        SetCancelControl(close_);
        // Tables are opened templates first, then details. On any failure, the ones already opened
        // are closed in reverse order and the window does not start.
        if (ScriptTemplates_File().Open() != kLevelBenign) return false;
        if (ScriptTemplateDetails_File().Open() != kLevelBenign) {
            ScriptTemplates_File().Close();
            return false;
        }
        // The list fetches the highlighted template straight from the table
        // (Select, Edit, Print), and the form its items: both open now, not
        // on their first use.
        if (ScriptTemplates_File().UseFile() != kLevelBenign || ScriptTemplateDetails_File().UseFile() != kLevelBenign) {
            ScriptTemplateDetails_File().Close();
            ScriptTemplates_File().Close();
            return false;
        }
        // Lets Kill close the two tables only when this Init opened them.
        opened_ = true;
        WizardMode() = 1;
        browse_ = std::make_unique<BrowseView>(ScriptTemplates_File().File(), list_, this);
        browse_->AddColumn({"Description", "KRT:Description", "@s60", 240});
        browse_->AddColumn({"ID", "KRT:Wiz_ID", "@n-7", 30, 'R'});
        browse_->AddColumn({"File name", "KRT:DOSFilename", "@s255", 200});
        browse_->AddSortOrder(ScriptTemplatesDef().key("KRT:K_Description"));
        browse_->SetSortOrder(1);
        browse_->SetInsertControl(insert_);
        browse_->SetCopyControl(copy_);
        browse_->SetChangeControl(change_);
        browse_->SetDeleteControl(del_);
        browse_->SetSelectControl(select_);
        // The form reads its request in its own Init, so GlobalRequest is set before the form is
        // created and called; done receives the form's answer.
        browse_->SetUpdateProcedure([](int request, std::function<void(int)> done) {
            GlobalRequest() = request;
            (new UpdateScriptTemplateWindow)->Call(std::move(done));
        });
        // Copy, in the button row and the popup, only while there are rows.
        browse_->Popup().AddItemMimic("Copy", "Cop&y", copy_);
        browse_->Popup().AddItemMimic("Print", "&Print", print_);
        if (browse_->Init() != 0) return false;
        // Column set for the configurable list view. The description is the only sort key, and the
        // saved layout is restored with the global date format.
        xplore_ = std::make_unique<xplore::XploreList>(*browse_, "BrowseScriptTemplates", "?Browse:1");
        xplore_->core().Attach(">Header");
        // The number and the file name are offered, not shown.
        std::vector<xplore::ColumnDef> cols = {
            {"KRT:Description", 240, "Description", "@s60", "Description"},
            {"KRT:Wiz_ID", 30, "ID", "@n-7", "ID", 'R'},
            {"KRT:DOSFilename", 200, "File name", "@s255", "File name"},
        };
        // Index 1 is the ID and index 2 is the file name; both are offered as columns but hidden
        // at first.
        cols[1].display = cols[2].display = false;
        xplore_->core().Init(cols, {{"KRT:Description", {{"KRT:Description", false, ""}}}});
        xplore_->core().AddSortOrder(1);
        xplore_->core().SyncOrders(nullptr);
        xplore_->Restore(Options().GlobalDateFormat.get());
        tabs_.Init(w_);
        return true;
    }

    void TakeAccepted(QObject* c) override {
        // Runs before HandleAccepted, which may close the list and its files. The highlighted
        // template's ID is taken from the freshly fetched record, and only when there is a row.
        if (c == select_) {
            // The pick is kept before the list closes its files.
            if (browse_->HasRows() && browse_->UpdateViewRecord()) ChosenTemplate() = ScriptTemplates_File().rec().Wiz_ID;
        }
        if (browse_->HandleAccepted(c)) return;
        // The record is copied before printing, because printing uses the shared buffer. The list
        // is then reset from the file to show the current rows again.
        if (c == print_ && browse_->HasRows() && browse_->UpdateViewRecord()) {
            const ScriptTemplates t = ScriptTemplates_File().rec();
            PrintScriptTemplate(t.Wiz_ID, t.Description.str());
            browse_->ResetFromFile();
        }
    }

    bool TakeEvent(int e) override { return browse_ && browse_->TakeEvent(e); }

    // The list layout is saved before the list objects are destroyed. The mode flag is cleared,
    // and the tables are closed in the reverse of their opening order.
    void Kill() override {
        tabs_.Kill();
        if (xplore_) xplore_->Save();
        xplore_.reset();
        browse_.reset();
        WizardMode() = 0;
        if (opened_) {
            ScriptTemplateDetails_File().Close();
            ScriptTemplates_File().Close();
        }
    }

private:
    QWidget* w_ = nullptr;
    QTabWidget* sheet_ = nullptr;
    QTableView* list_ = nullptr;
    TabHighlight tabs_;
    QPushButton *select_ = nullptr, *insert_ = nullptr, *copy_ = nullptr, *change_ = nullptr, *del_ = nullptr, *print_ = nullptr,
                *close_ = nullptr;
    std::unique_ptr<BrowseView> browse_;
    std::unique_ptr<xplore::XploreList> xplore_;
    bool opened_ = false;
};

}  // namespace

// All of the template's items are read up front. The read step and the detail fields share item
// and next: each read converts the next stored item into item, and the detail band then prints it.
// With 3 items, total is 3; reads 1 to 3 fill item from indexes 0, 1 and 2, and the fourth read
// ends the report.
std::shared_ptr<ReportJob> MakeScriptTemplateReport(int32_t wizID, const std::string& description) {
    using namespace report;
    auto items = std::make_shared<std::vector<ScriptTemplateDetails>>(ReadTemplateItems(wizID));
    auto item = std::make_shared<Scripting>();
    auto next = std::make_shared<std::size_t>(0);
    auto l = std::make_shared<ReportLayout>();
    l->title = "Script";
    l->pageHeader = Band(800, {WithFont(Text(0, 0, 7500, 300, "Script"), Bold(14)),
                               Text(0, 320, 7500, 200, description.substr(0, std::min<size_t>(description.size(), 60))),
                               Text(0, 580, 2000, 180, "Action"), Text(2100, 580, 5400, 180, "Details"),
                               Line(0, 780, 7500, 780)});
    l->detail = Band(220, {Field(0, 0, 2000, 180, [item] { return Value(item->Action.str()); }, "@s27"),
                           Field(2100, 0, 5400, 180, [item] { return Value(DescribeScriptItem(*item).substr(0, 80)); },
                                 "@s80")});
    l->pageFooter = Band(300, {PageNumber(6000, 50, 1500, 200)});
    auto job = std::make_shared<ReportJob>();
    job->procedureName = "PrintCurrentScriptTemplateDetails";
    job->layout = l;
    job->total = static_cast<int>(items->size());
    job->read = [items, item, next] {
        if (*next >= items->size()) return RecordStep::End();
        *item = ScriptItemOfTemplate((*items)[(*next)++]);
        return RecordStep::Done();
    };
    return job;
}

void PrintScriptTemplate(int32_t wizID, const std::string& description, std::function<void(int)> done) {
    RunReport(MakeScriptTemplateReport(wizID, ClipRight(description)), std::move(done));
}

// Mode flag as kept by the template list: 1 while it is open, 0 otherwise.
int GlobalScriptWizardMode() { return WizardMode(); }

// Template picked with Select in the last list opened, or 0 when none was picked.
int32_t ChosenScriptTemplate() { return ChosenTemplate(); }

void BrowseScriptTemplates(std::function<void(int)> done) {
    // Started by the frame on a thread of its own it is that thread's window.
    auto* w = new BrowseScriptTemplatesWindow;
    // With a callback, or when the current procedure thread already has a top window, the list is
    // called and answers done when it closes. Otherwise it is only opened.
    if (done || TopWindowOf(CurrentProcedureThread()))
        w->Call(std::move(done));
    else
        w->Open();
}

}  // namespace kr::scriptedit
