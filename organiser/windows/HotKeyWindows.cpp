/*
 * Lists the stored system-wide hot keys and edits one key at a time in a three-tab wizard: "Basic"
 * for the key and its action, "Text" for text to type or copy, and "Task" for a scheduled task.
 * The browse list sends new, edit and delete requests through UpdateHotKeys. That function opens
 * the form, or for a delete asks for confirmation and deletes the row itself. The list's update
 * procedure then deletes the key's Schedule task with DeleteHotKeyTask. Both windows work on the
 * thread's shared SysHotKeys and Schedule record buffers, so a buffer's ID must be set before each
 * fetch. The form opens its tables in Init and closes them in Kill, which also tells the frame to
 * reload its keys.
 */
#include "organiser/windows/HotKeyWindows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "dictionary/Dictionary.h"
#include "dictionary/OrganiserTables.h"
#include "dictionary/SchedulingTables.h"
#include "dictionary/Settings.h"
#include "organiser/windows/ConfirmDelete.h"
#include "platform/data/Errors.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/data/Table.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/RecordForm.h"
#include "platform/ui/Requests.h"
#include "scheduler/HotKeys.h"
#include "scheduler/TimerCycle.h"
#include "tasks/windows/TaskWindows.h"
#include "xplore/windows/XploreList.h"

namespace kr {

namespace {

using data::kLevelBenign;

QPushButton* Button(const char* text, QWidget* parent) { return new QPushButton(text, parent); }

// Line-edit text as a std::string, kept untrimmed; callers clip it where they need to.
std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

// The frame grabs its keys anew from the table.
void TellFrame() { Post(kEventReloadHotKeys, 1); }

}  // namespace

// An ID of 0 means no task, so nothing is opened. The schedule row is deleted only when it is
// undated and untimed (Date and Time both 0) and its trimmed Category is "Hot Key". A dated row,
// or one of another category, with the same ID is left alone.
bool DeleteHotKeyTask(int32_t taskId) {
    if (taskId == 0) return false;
    if (Schedule_Relations().Open() != kLevelBenign) return false;
    bool deleted = false;
    auto& f = Schedule_File();
    // TryFetch looks the row up by the ID placed in the shared buffer, so the ID is set first.
    f.rec().ID = taskId;
    if (f.TryFetch("SCH:KeyID") == kLevelBenign && f.rec().Date == 0 && f.rec().Time == 0 &&
        Trim(f.rec().Category.str()) == kHotKeyTaskCategory)
        deleted = Schedule_Relations().Delete(false) == kLevelBenign;
    // Reached whether or not the row was found or deleted, so every successful Open is matched by
    // a Close.
    Schedule_Relations().Close();
    return deleted;
}

// ---- BrowseHotKeys ----------------------------------------------------------

void BrowseHotKeysLayout::Build() {
    window = new QWidget;
    window->resize(560, 360);
    auto* l = new QVBoxLayout(window);
    list = new QTableView(window);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->hide();
    list->setAccessibleName("Hot Keys");
    // The tab widget is used only as a tab bar that chooses the sort order. Its pages stay empty
    // and the table sits below it.
    sheet = new QTabWidget(window);
    // Tab index 0 is "Hot Key" and index 1 is "Description". ChooseOrder maps these indexes to
    // sort orders.
    for (const char* t : {"Hot Key", "Description"}) sheet->addTab(new QWidget, t);
    sheet->setDocumentMode(true);
    // Capping the height at the tab bar's own height plus 2 pixels hides the empty pages.
    sheet->setMaximumHeight(sheet->tabBar()->sizeHint().height() + 2);
    l->addWidget(sheet);
    l->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    insert = Button("&New", window);
    change = Button("&Edit", window);
    del = Button("&Delete", window);
    close = Button("Cl&ose", window);
    for (QPushButton* b : {insert, change, del}) row->addWidget(b);
    row->addStretch();
    row->addWidget(close);
    l->addLayout(row);
}

BrowseHotKeysWindow::BrowseHotKeysWindow() : WindowManager(kBrowseHotKeysProcedure) {
    SetIcon("busykey2.ico");
    SetSingleInstance(true);
    SetSavePosition(true, true);
}

BrowseHotKeysWindow::~BrowseHotKeysWindow() = default;

BrowseList& BrowseHotKeysWindow::List() { return *list_; }

QWidget* BrowseHotKeysWindow::MakeWindow() {
    ui_.Build();
    return ui_.window;
}

bool BrowseHotKeysWindow::Init() {
    SetTitle("Hot Keys");
    SetCancelControl(ui_.close);
    // The relations stay open for the life of the window. Kill closes them.
    if (SysHotKeys_Relations().Open() != kLevelBenign) return false;
    // Opened now: the list reads the highlighted record from the table itself.
    if (SysHotKeys_File().UseFile() != kLevelBenign) return false;
    tabs_.Init(ui_.window);
    data::Table& table = data::TableOf(SysHotKeysDef());
    list_ = std::make_unique<BrowseView>(table, ui_.list, this);
    list_->AddColumn({"Key", "HOT:HotKey", "@s20", 80});
    list_->AddColumn({"Action", "HOT:Action", "@s4", 16});
    list_->AddColumn({"Description", "HOT:QuickText", "@s40", 160});
    // Sort order 1 is by description and order 2 is by key text. Each AddLocator follows the order
    // it belongs to.
    list_->AddSortOrder(SysHotKeysDef().key("HOT:K_Description"));
    list_->AddLocator("HOT:Description");
    list_->AddSortOrder(SysHotKeysDef().key("HOT:K_HotKey"));
    list_->AddLocator("HOT:HotKey");
    // Order 2 (key text) matches the first tab, "Hot Key", which is the one shown when the window
    // opens.
    list_->SetSortOrder(2);
    list_->SetInsertControl(ui_.insert);
    list_->SetChangeControl(ui_.change);
    list_->SetDeleteControl(ui_.del);
    // Every insert, change or delete from the list comes here and is passed on to UpdateHotKeys
    // with a completion callback.
    list_->SetUpdateProcedure([](int request, std::function<void(int)> done) {
        // The highlighted row's task is known before the form deletes the row.
        const int32_t task = SysHotKeys_File().rec().ID;
        UpdateHotKeys(request, [request, task, done](int response) {
            // The task is deleted only after the key's row has really been deleted. A cancelled or
            // failed delete keeps both.
            if (request == kDeleteRecord && response == kRequestCompleted) DeleteHotKeyTask(task);
            if (done) done(response);
        });
    });
    // A nonzero result from the list's Init means it could not start, so the window does not open.
    if (list_->Init() != 0) return false;

    xplore_ = std::make_unique<xplore::XploreList>(*list_, kBrowseHotKeysProcedure, "?Browse:1");
    std::vector<xplore::ColumnDef> cols = {
        {"HOT:HotKey", 80, "Key", "@s20", "Hot Key"},
        {"HOT:Action", 16, "Action", "@s4", "Text or Task"},
        {"HOT:QuickText", 160, "Description", "@s40", "Description"},
        {"HOT:Description", 160, "Description", "@s40", "Basic - Task Description/Title", 'L', false},
    };
    // The comma operator sets all three options on every column, including the extra description
    // column.
    for (auto& c : cols) c.graphOk = true, c.sortable = true, c.locatorType = 'S';
    xplore_->core().Attach(">Header");
    xplore_->core().Init(cols);
    xplore_->core().AddSortOrder(1);
    xplore_->core().SyncOrders(nullptr);
    // Restores the saved column and sort settings, using the global date format without its
    // trailing blanks.
    xplore_->Restore(ClipRight(Options().GlobalDateFormat.get()));
    return true;
}

void BrowseHotKeysWindow::TakeOpened() { ui_.list->setFocus(); }

// Any sort override and any column sort from the explorer list are cleared first, so the tab's
// order really takes effect. The list is then reloaded from the file in that order.
void BrowseHotKeysWindow::ChooseOrder() {
    list_->SetOrderOverride("");
    xplore_->core().ClearSort();
    // "Hot Key" lists by key text (order 2), "Description" by description.
    list_->SetSortOrder(ui_.sheet->currentIndex() == 1 ? 1 : 2);
    list_->ResetFromFile();
    xplore_->Show();
}

// A second start of this single-instance window arrives as kEventAlreadyOpen. The window is
// restored if minimized, then raised and activated.
bool BrowseHotKeysWindow::TakeEvent(int event) {
    if (event == kEventAlreadyOpen) {
        QWidget* w = Window();
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
        xplore_->Show();
        return true;
    }
    // Before Init has made list_, events are reported as not handled.
    return list_ && list_->TakeEvent(event);
}

// Only a tab change matters here. It re-sorts the list, refocuses it and refreshes the tab
// highlight.
void BrowseHotKeysWindow::TakeNewSelection(QObject* control) {
    if (control == ui_.sheet) {
        ChooseOrder();
        ui_.list->setFocus();
        tabs_.Refresh();
    }
}

void BrowseHotKeysWindow::TakeAccepted(QObject* control) {
    // Focus returns to the list only when the list handled the button.
    if (list_->HandleAccepted(control)) ui_.list->setFocus();
}

void BrowseHotKeysWindow::Kill() {
    tabs_.Kill();
    // The explorer layout is saved while the list still exists, before the relations are closed.
    if (xplore_) xplore_->Save();
    SysHotKeys_Relations().Close();
}

BrowseHotKeysWindow* BrowseHotKeys() {
    auto* w = new BrowseHotKeysWindow;
    // Returns nullptr when Open fails.
    return w->Open() ? w : nullptr;
}

// ---- UpdateHotKeys ----------------------------------------------------------

void UpdateHotKeysLayout::Build() {
    window = new QWidget;
    window->resize(520, 420);
    auto* l = new QVBoxLayout(window);
    sheet = new QTabWidget(window);
    l->addWidget(sheet, 1);

    auto* basic = new QWidget;
    auto* b = new QVBoxLayout(basic);
    auto* group = new QGroupBox("Hot Key", basic);
    auto* g = new QGridLayout(group);
    ctrl = new QCheckBox("Control", group);
    ctrl->setToolTip("Control Key");
    alt = new QCheckBox("Alt", group);
    alt->setToolTip("Alt Key");
    shift = new QCheckBox("Shift", group);
    win = new QCheckBox("Win", group);
    win->setToolTip("Windows key");
    keyName = new QListWidget(group);
    keyName->setAccessibleName("Key");
    // Keys are chosen from the fixed names in kHotKeyFormNames. ShowRecord and the history restore
    // find them by text.
    for (const char* n : kHotKeyFormNames) keyName->addItem(n);
    keyText = new QLabel(group);
    keyText->setAccessibleName("Key text");
    g->addWidget(ctrl, 0, 0);
    g->addWidget(alt, 1, 0);
    g->addWidget(shift, 2, 0);
    g->addWidget(win, 3, 0);
    // The key list spans the four modifier rows beside the check boxes. The built key text shows
    // on row 4 underneath.
    g->addWidget(keyName, 0, 1, 4, 1);
    g->addWidget(keyText, 4, 0, 1, 2);
    b->addWidget(group);
    active = new QCheckBox("&Active", basic);
    active->setToolTip("Should this hot key be active");
    b->addWidget(active);
    auto* action = new QGroupBox("Action", basic);
    action->setToolTip("Text or Task");
    auto* a = new QVBoxLayout(action);
    actionText = new QRadioButton("&Text - Automatically type text or copy to clipboard", action);
    actionTask = new QRadioButton("Ta&sk - Start/control programs with advanced options", action);
    a->addWidget(actionText);
    a->addWidget(actionTask);
    b->addWidget(action);
    auto* prompt = new QLabel("Enter a description for this hot key (optional):", basic);
    description = new QLineEdit(basic);
    // The 40-character limit matches the key text cut to 40 characters that TakeCompleted puts in
    // an empty description.
    description->setMaxLength(40);
    description->setToolTip("Description or Title of Task");
    prompt->setBuddy(description);
    b->addWidget(prompt);
    b->addWidget(description);
    // Tab indexes are 0 "Basic", 1 "Text" and 2 "Task". ShowActionTabs and kTaskTab rely on this
    // order.
    sheet->addTab(basic, "Basic");

    auto* textTab = new QWidget;
    auto* t = new QVBoxLayout(textTab);
    t->addWidget(new QLabel("What automation should be performed with this text?", textTab));
    auto* how = new QGroupBox("Type or use clipboard", textTab);
    auto* h = new QVBoxLayout(how);
    typeType = new QRadioButton("Typing", how);
    typeCopy = new QRadioButton("Copy to clipboard", how);
    typePaste = new QRadioButton("Copy to clipboard, then paste (using CTRL-V)", how);
    for (QRadioButton* r : {typeType, typeCopy, typePaste}) h->addWidget(r);
    t->addWidget(how);
    auto* textPrompt = new QLabel("Enter the text you wish to have typed/copied:", textTab);
    text = new QPlainTextEdit(textTab);
    text->setToolTip("Text to type/place on clipboard");
    text->setAccessibleName("Text");
    t->addWidget(textPrompt);
    t->addWidget(text, 1);
    sheet->addTab(textTab, "Text");

    auto* taskTab = new QWidget;
    auto* k = new QVBoxLayout(taskTab);
    auto* calling = new QLabel("Calling Script Wizard...", taskTab);
    calling->setFont(QFont("Arial"));
    taskDescription = new QLabel(taskTab);
    k->addWidget(calling);
    k->addWidget(taskDescription);
    k->addStretch();
    sheet->addTab(taskTab, "Task");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    back = Button("&Back", window);
    next = Button("&Next", window);
    ok = Button("&OK", window);
    cancel = Button("Cancel", window);
    // These four buttons are handed to wizard_ in Init, which moves between the tabs and enables
    // the buttons.
    for (QPushButton* p : {back, next, ok, cancel}) buttons->addWidget(p);
    l->addLayout(buttons);
}

UpdateHotKeysWindow::UpdateHotKeysWindow() : WindowManager(kUpdateHotKeysProcedure) { SetSavePosition(true, true); }

QWidget* UpdateHotKeysWindow::MakeWindow() {
    ui_.Build();
    return ui_.window;
}

// With no key selected, p.key is left unset. TakeCompleted rejects that case before saving.
std::string UpdateHotKeysWindow::KeyText() const {
    HotKeyParts p;
    p.ctrl = ui_.ctrl->isChecked();
    p.alt = ui_.alt->isChecked();
    p.shift = ui_.shift->isChecked();
    p.win = ui_.win->isChecked();
    if (const QListWidgetItem* item = ui_.keyName->currentItem()) p.key = item->text().toStdString();
    return BuildHotKeyText(p);
}

void UpdateHotKeysWindow::ShowKeyText() { ui_.keyText->setText(QString::fromStdString(KeyText())); }

// The Text tab is shown only for a text action and the Task tab only for a task action. The wizard
// then recomputes its tab range and button states, because the visible tabs have changed.
void UpdateHotKeysWindow::ShowActionTabs() {
    const bool task = ui_.actionTask->isChecked();
    ui_.sheet->setTabVisible(1, !task);
    ui_.sheet->setTabVisible(2, task);
    wizard_.SetTabRange();
    wizard_.ResetButtons();
}

// Uses the key's ID as the task's ID. When the ID is 0 or no task is found, the Schedule buffer is
// reset to a default record. CallScriptWizard then reads its ID to tell a new task from an
// existing one.
void UpdateHotKeysWindow::ReadTask() {
    auto& f = Schedule_File();
    f.rec().ID = SysHotKeys_File().rec().ID;
    if (f.rec().ID == 0 || f.TryFetch("SCH:KeyID") != kLevelBenign) f.rec() = Schedule();
    ui_.taskDescription->setText(QString::fromStdString(f.rec().Description.str()));
}

void UpdateHotKeysWindow::ShowRecord() {
    const SysHotKeys& HOT = SysHotKeys_File().rec();
    // The stored key text is split back into its modifiers and key name to set the controls.
    const HotKeyParts parts = SplitHotKeyText(HOT.HotKey.str());
    ui_.ctrl->setChecked(parts.ctrl);
    ui_.alt->setChecked(parts.alt);
    ui_.shift->setChecked(parts.shift);
    ui_.win->setChecked(parts.win);
    // Qt::MatchFixedString without case sensitivity finds the key name regardless of case. When no
    // item matches, the current selection is left as it was.
    const auto found = ui_.keyName->findItems(QString::fromStdString(parts.key), Qt::MatchFixedString);
    if (!found.isEmpty()) ui_.keyName->setCurrentItem(found.first());
    ui_.active->setChecked(HOT.Active != 0);
    // The label shows the stored text as it is, not a text rebuilt from the controls. It changes
    // only when a box or the key list changes.
    ui_.keyText->setText(QString::fromStdString(ClipRight(HOT.HotKey.str())));
    const bool task = Trim(HOT.Action.str()) == "Task";
    (task ? ui_.actionTask : ui_.actionText)->setChecked(true);
    ui_.description->setText(QString::fromStdString(ClipRight(HOT.Description.str())));
    const std::string type = Trim(HOT.TextType.str());
    (type == "Copy" ? ui_.typeCopy : type == "Paste" ? ui_.typePaste : ui_.typeType)->setChecked(true);
    ui_.text->setPlainText(QString::fromStdString(HOT.Text));
    // Records the values just shown. TakeCompleted writes back only the controls that differ from
    // these.
    fields_.Shown(ui_.window);
}

bool UpdateHotKeysWindow::Init() {
    // Kill clears this pointer again.
    current = this;
    if (SysHotKeys_Relations().Open() != kLevelBenign) return false;
    Schedule_File().Open();
    SysHotKeys& HOT = SysHotKeys_File().rec();
    // A new key starts active, as a text action, with the default text type.
    if (Request() == kInsertRecord) {
        PrimeNewRecord(SysHotKeys_File());
        HOT.Active = 1;
        HOT.Action = kHotKeyActionText;
        HOT.TextType = kHotKeyDefaultTextType;
    }
    SetOkControl(ui_.ok);
    SetCancelControl(ui_.cancel);

    // The record is shown before the wizard is set up, so ShowActionTabs below sees the stored
    // action.
    ShowRecord();
    const bool task = Trim(HOT.Action.str()) == "Task";
    // A task is made and edited by the script wizard in its hot-key mode;
    // without it a new key cannot choose "Task".
    ui_.actionTask->setEnabled(task || tasks::HasScriptWizardOpener());
    ReadTask();

    wizard_.Init(ui_.sheet, ui_.back, ui_.next, ui_.ok, ui_.cancel, true, false, true, true);
    // Must follow wizard_.Init, because it calls into the wizard.
    ShowActionTabs();
    tabs_.Init(ui_.window);
    tabs_.Refresh();
    required_.Init(ui_.window, "Missing Information", "@PROMPT must be entered.");
    required_.SetMessage(ui_.description, true, "Description", "Description or Title of Task",
                         "Description or Title of Task", "HOT:Description");
    SetRequiredFields(&required_);
    SetTitle(Request() == kInsertRecord ? "New Hot Key" : "Edit Hot Key");
    // Each box and the key list refresh the key-text label as soon as they change.
    for (QCheckBox* box : {ui_.ctrl, ui_.alt, ui_.shift, ui_.win})
        connect(box, &QCheckBox::toggled, this, [this] { ShowKeyText(); });
    connect(ui_.keyName, &QListWidget::currentRowChanged, this, [this] { ShowKeyText(); });
    connect(ui_.actionTask, &QRadioButton::toggled, this, [this] { ShowActionTabs(); });
    // The history key puts back a control's value from the last key saved
    // through this form; the key itself comes back whole, from any of the
    // boxes or the list that make it.
    history_.Add(ui_.ctrl->parentWidget(), "HOT:HotKey", [this] { return KeyText(); },
                 [this](const std::string& value) {
                     const HotKeyParts p = SplitHotKeyText(value);
                     ui_.ctrl->setChecked(p.ctrl);
                     ui_.alt->setChecked(p.alt);
                     ui_.shift->setChecked(p.shift);
                     ui_.win->setChecked(p.win);
                     const auto found = ui_.keyName->findItems(QString::fromStdString(p.key), Qt::MatchFixedString);
                     ui_.keyName->setCurrentItem(found.isEmpty() ? nullptr : found.first());
                     ShowKeyText();
                     return true;
                 });
    history_.Add(ui_.active, "HOT:Active");
    history_.Add(ui_.actionText->parentWidget(), "HOT:Action");
    history_.Add(ui_.description, "HOT:Description");
    history_.Add(ui_.typeType->parentWidget(), "HOT:TextType");
    history_.Add(ui_.text, "HOT:Text");
    ui_.ctrl->setFocus();
    return true;
}

void UpdateHotKeysWindow::TakeNewSelection(QObject* control) {
    if (control == ui_.keyName) ShowKeyText();
    if (control == ui_.sheet) tabs_.Refresh();
    wizard_.HandleAccepted(control);
}

// Boxes and the key list refresh the label. The action buttons switch the visible tabs before the
// wizard handles the click.
void UpdateHotKeysWindow::TakeAccepted(QObject* control) {
    if (control == ui_.ctrl || control == ui_.alt || control == ui_.shift || control == ui_.win ||
        control == ui_.keyName) {
        ShowKeyText();
    } else if (control == ui_.actionText || control == ui_.actionTask) {
        ShowActionTabs();
    }
    // The tab index is taken before the wizard moves. The script wizard then starts only when Next
    // has just moved onto the Task tab from another tab with the task action chosen.
    const int before = ui_.sheet->currentIndex();
    wizard_.HandleAccepted(control);
    if (control == ui_.next && ui_.actionTask->isChecked() && before != kTaskTab &&
        ui_.sheet->currentIndex() == kTaskTab)
        CallScriptWizard();
}

// Next onto the "Task" tab runs the script wizard for the key's task (a new
// one when the key has none yet). Finished, the key takes the task and the
// form saves itself; cancelled, the form goes back to its first tab.
void UpdateHotKeysWindow::CallScriptWizard() {
    if (!tasks::HasScriptWizardOpener()) return;
    SysHotKeys& HOT = SysHotKeys_File().rec();
    // The key text now built from the controls goes into the buffer before the task is looked up.
    HOT.HotKey = KeyText();
    ReadTask();
    // Request 2 edits the task found for the key. Request 1 makes a new one, because ReadTask left
    // ID 0.
    const int request = Schedule_File().rec().ID != 0 ? 2 : 1;
    // The callback runs after the wizard closes. The QPointer becomes null if the form has gone by
    // then, and the callback does nothing.
    QPointer<QWidget> w = ui_.window;
    tasks::OpenScriptWizard(request, [this, w, request](int response) {
        if (!w) return;
        if (response != kRequestCompleted) {
            wizard_.PreviousTab();
            return;
        }
        SysHotKeys_File().rec().ID = Schedule_File().rec().ID;
        // A task made here is remembered so Kill can delete it if the key is never saved.
        if (request == 1) madeTask_ = Schedule_File().rec().ID;
        ui_.taskDescription->setText(QString::fromStdString(Schedule_File().rec().Description.str()));
        // The queued click runs OK after this callback has returned, which saves the key with its
        // new task ID.
        QMetaObject::invokeMethod(ui_.ok, &QPushButton::click, Qt::QueuedConnection);
    });
}

bool UpdateHotKeysWindow::TakeCompleted() {
    const std::string key = KeyText();
    // Modifiers alone ("Ctrl-Shift-") cannot be registered: such a key
    // would be saved and never answer.
    if (!ui_.keyName->currentItem()) {
        Message("\"Key\" must be entered.", "Missing Information", MessageIcon::Exclamation);
        ui_.sheet->setCurrentIndex(0);
        ui_.keyName->setFocus();
        return false;
    }
    // A longer key text would be stored cut and grab another key.
    if (key.size() > kHotKeyTextSize) {
        Message("The hot key \"" + key + "\" is longer than " + std::to_string(kHotKeyTextSize) +
                    " characters.  Choose fewer modifier keys.",
                "Hot Key Too Long", MessageIcon::Exclamation);
        ui_.sheet->setCurrentIndex(0);
        ui_.ctrl->setFocus();
        return false;
    }
    // An empty description takes the key text; then the required check.
    if (ClipRight(Text(ui_.description)).empty())
        ui_.description->setText(QString::fromStdString(key.substr(0, 40)));
    // The base check runs the required-field test, which now sees a filled description.
    if (!WindowManager::TakeCompleted()) return false;
    // Only what the form changed: the text editor shows no CR LF, the
    // boxes and the list show a key text they could not have built as it
    // was read.
    SysHotKeys& HOT = SysHotKeys_File().rec();
    if (fields_.Changed(ui_.ctrl->parentWidget())) HOT.HotKey = key;
    if (fields_.Changed(ui_.active)) HOT.Active = ui_.active->isChecked() ? 1 : 0;
    if (fields_.Changed(ui_.actionText->parentWidget()))
        HOT.Action = ui_.actionTask->isChecked() ? "Task" : kHotKeyActionText;
    if (fields_.Changed(ui_.description)) HOT.Description = Text(ui_.description);
    if (fields_.Changed(ui_.typeType->parentWidget()))
        HOT.TextType = ui_.typeCopy->isChecked() ? "Copy" : ui_.typePaste->isChecked() ? "Paste" : "Type";
    // The text is stored capped at 10000 characters.
    if (fields_.Changed(ui_.text)) HOT.Text = FormFields::Memo(ui_.text, 10000);
    // The quick text is rebuilt on every save from the final description, action and text, whether
    // or not they changed.
    HOT.QuickText = HotKeyQuickText(HOT.Description.str(), Trim(HOT.Action.str()), HOT.Text);
    const int r = Request() == kInsertRecord ? SysHotKeys_File().Insert() : SysHotKeys_File().Update();
    // Changed by another writer meanwhile: the stored key shows (ShowStored).
    if (r != kLevelBenign) return false;
    // The task now belongs to a saved key, so Kill must not delete it.
    madeTask_ = 0;
    history_.Remember();
    return true;
}

void UpdateHotKeysWindow::Kill() {
    if (current == this) current = nullptr;
    tabs_.Kill();
    required_.Kill();
    // A task the wizard made for a key that was then not saved would be
    // left without a key.
    if (madeTask_) DeleteHotKeyTask(madeTask_);
    Schedule_File().Close();
    SysHotKeys_Relations().Close();
    // Runs on every close, saved or cancelled, so the frame always registers the keys from the
    // table.
    TellFrame();
}

void UpdateHotKeys(int request, std::function<void(int response)> done) {
    // Request 0 is taken as an insert.
    if (request == 0) request = kInsertRecord;
    GlobalRequest() = request;
    if (request == kDeleteRecord) {
        int response = kRequestCancelled;
        // The response stays kRequestCancelled unless the user confirms, the relations open and
        // the delete succeeds.
        if (ConfirmDelete() && SysHotKeys_Relations().Open() == kLevelBenign) {
            if (SysHotKeys_Relations().Delete(false) == kLevelBenign) response = kRequestCompleted;
            SysHotKeys_Relations().Close();
        }
        // The global request is cleared and the response published before the frame is told and
        // done is called.
        GlobalRequest() = 0;
        GlobalResponse() = response;
        TellFrame();
        if (done) done(response);
        return;
    }
    auto* form = new UpdateHotKeysWindow;
    form->SetRequest(request);
    // The form runs with the completion callback, which gets the form's response.
    form->Call(std::move(done));
}

void RegisterHotKeyWindows() {
    RegisterProcedure(kBrowseHotKeysProcedure, [] { BrowseHotKeys(); });
    // From the frame's menu: a new key, in a window of its own thread.
    RegisterProcedure(kUpdateHotKeysProcedure, [] {
        auto* form = new UpdateHotKeysWindow;
        form->SetRequest(kInsertRecord);
        GlobalRequest() = kInsertRecord;
        form->Open();
    });
}

}  // namespace kr
