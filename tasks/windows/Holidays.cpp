// BrowseHolidays and UpdateHolidays: the holiday list and the form of one
// holiday, with the dates that move with Easter.
#include <QButtonGroup>
#include <QGroupBox>
#include <QPointer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <array>
#include <memory>

#include "dictionary/Dictionary.h"
#include "dictionary/Settings.h"
#include "platform/data/Errors.h"
#include "platform/data/ListQuery.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/ui/BrowseView.h"
#include "platform/ui/FieldHistory.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/RecordWindows.h"
#include "platform/ui/Requests.h"
#include "tasks/TaskEditorRules.h"
#include "tasks/windows/ListWindowParts.h"
#include "tasks/windows/TaskWindows.h"
#include "xplore/windows/XploreList.h"
#include "platform/ui/FormFields.h"

namespace kr::tasks {

namespace {

// HolidayType holds one of these strings, and radio i stands for entry i; TakeAccepted compares
// against the "Easter" entry by its text.
constexpr std::array<const char*, 4> kHolidayTypes = {"Annual", "Day of Month", "Easter", "Once"};

// Built from the global date format on each call, so Show and Store read and write the date with
// one picture.
std::string DatePicture() { return "@" + Options().GlobalDateFormat.get(); }

struct UpdateHolidaysLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QLineEdit* date = nullptr;
    QPushButton* pick = nullptr;
    QLineEdit* name = nullptr;
    QWidget* typeBox = nullptr;
    std::array<QRadioButton*, 4> types{};
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    void Build() {
        window = new QWidget;
        window->setWindowTitle("Update the Holidays File");
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        auto* tab = new QWidget;
        auto* g = new QGridLayout(tab);
        date = new QLineEdit(tab);
        date->setObjectName("date");
        date->setToolTip("Date of Holiday");
        auto* dl = new QLabel("&Date:", tab);
        dl->setBuddy(date);
        pick = MakeButton(tab, "...", "pick");
        name = new QLineEdit(tab);
        name->setObjectName("name");
        // Thirty characters, the width the browse shows with "@s30".
        name->setMaxLength(30);
        name->setToolTip("Description of Holiday");
        auto* nl = new QLabel("De&scription:", tab);
        nl->setBuddy(name);
        g->addWidget(dl, 0, 0);
        g->addWidget(date, 0, 1);
        g->addWidget(pick, 0, 2);
        g->addWidget(nl, 1, 0);
        g->addWidget(name, 1, 1, 1, 2);
        auto* box = new QGroupBox("Holiday T&ype", tab);
        box->setToolTip("Holiday repetition type");
        // Kept as one widget so FormFields and the field history treat the four radios as a single
        // control.
        typeBox = box;
        auto* bl = new QVBoxLayout(box);
        auto* group = new QButtonGroup(box);
        for (int i = 0; i < 4; ++i) {
            types[i] = new QRadioButton(kHolidayTypes[i], box);
            types[i]->setObjectName(QString("type%1").arg(i));
            group->addButton(types[i]);
            bl->addWidget(types[i]);
        }
        g->addWidget(box, 2, 0, 1, 3);
        sheet->addTab(tab, "General");
        v->addWidget(sheet);
        AddOkCancel(window, v, ok, cancel, "ok.ico", "cancel.ico");
        // Tab goes from the date to the description, as the form is filled
        // in; the calendar's "..." comes after the fields.
        QWidget::setTabOrder(date, name);
        QWidget::setTabOrder(name, types[0]);
        for (int i = 1; i < 4; ++i) QWidget::setTabOrder(types[i - 1], types[i]);
        QWidget::setTabOrder(types[3], pick);
        QWidget::setTabOrder(pick, ok);
    }
};

class UpdateHolidaysWindow : public RecordFormWindow<UpdateHolidaysLayout> {
public:
    UpdateHolidaysWindow() : RecordFormWindow("UpdateHolidays") { SetSavePosition(true, true); }

protected:
    bool Init() override {
        if (!OpenForm({&Holidays_File()})) return false;
        if (Request() == kInsertRecord) PrimeNewRecord(Holidays_File());
        // The type the record had on opening; the Easter date is recomputed only when the type
        // moves to Easter from another one, so an Annual holiday switched to Easter gets a new
        // date, while re-clicking Easter on an Easter holiday keeps its date.
        openType_ = Holidays_File().rec().HolidayType.str();
        required_.SetMessage(ui.date, true, "Holiday Date", "Holiday Date", "Holiday Date", "HOL:HolidayDate");
        DisableInViewMode(ui.pick);
        // History is kept only when the form can be edited.
        if (!mode_.ReadOnly()) {
            // The history key puts back a control's value from the last
            // holiday saved through this form.
            history_.Add(ui.date, "HOL:HolidayDate");
            history_.Add(ui.name, "HOL:Holiday");
            history_.Add(ui.typeBox, "HOL:HolidayType");
        }
        ApplyMode(Request() == kInsertRecord ? "New Holiday" : "Edit Holiday ");
        Show();
        return true;
    }
    void TakeAccepted(QObject* c) override {
        // Store runs first, so HOL already holds the type of a radio just clicked.
        Store();
        Holidays& HOL = Holidays_File().rec();
        if (c == ui.pick) {
            // The calendar answers later; if the window is gone by then, w is null and the
            // callback leaves the record alone.
            QPointer<QWidget> w = ui.window;
            Calendar(HOL.HolidayDate, "None", "Select Date", [this, w](int32_t d) {
                if (!w) return;
                Holidays_File().rec().HolidayDate = d;
                Show();
            });
        } else if (c == ui.types[0] || c == ui.types[1] || c == ui.types[2] || c == ui.types[3]) {
            if (HOL.HolidayType.str() != openType_ && HOL.HolidayType.str() == "Easter")
                HOL.HolidayDate = EasterHolidayDate(HOL.HolidayDate, HOL.Holiday.str(), Today());
        }
        // Show after each accept puts the buffer back on screen and resets the baseline that
        // Changed compares with.
        Show();
    }
    bool TakeCompleted() override {
        Store();
        // Check returning true means a required field is empty, so the form stays open and nothing
        // is written.
        if (required_.Check(false)) return false;
        return WriteForm(Holidays_File(), Holidays_Relations(), &history_);
    }
    bool ShowStored() override {
        Show();
        return true;
    }

private:
    void Show() {
        const Holidays& HOL = Holidays_File().rec();
        ui.date->setText(QString::fromStdString(Format(Value(HOL.HolidayDate), DatePicture())));
        // setText only when the text differs, since setting it again would move the cursor while
        // the user types.
        if (ui.name->text().toStdString() != HOL.Holiday.str()) ui.name->setText(QString::fromStdString(HOL.Holiday.str()));
        // A stored type matching none of the four strings leaves every radio unchecked.
        for (int i = 0; i < 4; ++i) ui.types[i]->setChecked(HOL.HolidayType.str() == kHolidayTypes[i]);
        mode_.Reapply(*this);
        fields_.Shown(ui.window);
    }
    void Store() {
        Holidays& HOL = Holidays_File().rec();
        // Read back with the same picture Show used to write it.
        if (fields_.Changed(ui.date))
            HOL.HolidayDate = static_cast<int32_t>(Deformat(ui.date->text().toStdString(), DatePicture()).toInt());
        if (fields_.Changed(ui.name)) HOL.Holiday = ui.name->text().toStdString();
        if (fields_.Changed(ui.typeBox))
            for (int i = 0; i < 4; ++i)
                if (ui.types[i]->isChecked()) HOL.HolidayType = kHolidayTypes[i];
    }

    FormFields fields_;
    FieldHistory history_{"UpdateHolidays"};
    std::string openType_;
};

struct BrowseHolidaysLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QTableView* list = nullptr;
    QPushButton *insert = nullptr, *change = nullptr, *del = nullptr, *close = nullptr;
    void Build() {
        window = new QWidget;
        window->setWindowTitle("Holidays");
        window->resize(420, 360);
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        ListTab tab = AddListTab(sheet, "Holidays");
        list = tab.list;
        insert = MakeButton(tab.page, "&New", "insert");
        change = MakeButton(tab.page, "&Edit", "change");
        del = MakeButton(tab.page, "&Delete", "del");
        tab.layout->addLayout(ButtonRow({insert, change, del}));
        v->addWidget(sheet);
        close = MakeButton(window, "Cl&ose", "close", "EXIT.ICO");
        v->addLayout(FootRow({close}));
    }
};

class BrowseHolidaysWindow : public ListWindow<BrowseHolidaysLayout> {
public:
    BrowseHolidaysWindow() : ListWindow("BrowseHolidays") {}

protected:
    bool Init() override {
        if (!OpenList(Holidays_File(), ui.close)) return false;
        // The date column's picture is "@d3" adjusted to the global date format, so the list shows
        // dates as the form does.
        list_->AddColumn({"Date", "HOL:HolidayDate", data::ApplyDatePicture("@d3", Options().GlobalDateFormat.get()), 47});
        list_->AddColumn({"Description", "HOL:Holiday", "@s30", 80});
        list_->AddSortOrder(HolidaysDef().key("HOL:KeyHolidayDate"));
        list_->AddLocator("HOL:HolidayDate");
        list_->SetEditControls(ui.insert, ui.change, ui.del);
        // The list's int argument is ignored; every edit opens the same holiday form.
        list_->SetUpdateProcedure([](int, std::function<void(int)> done) { UpdateHolidays(std::move(done)); });
        if (list_->Init() != 0) return false;
        // Made only after the list's Init succeeded, and kept by reference to that list.
        xplore_ = std::make_unique<xplore::XploreList>(*list_, "BrowseHolidays", "?Browse:1");
        std::vector<xplore::ColumnDef> cols = {
            {"HOL:HolidayDate", 44, "Date", "@d3", "Date of Holiday", 'R'},
            {"HOL:Holiday", 120, "Description", "@s30", "Description of Holiday"},
        };
        for (auto& c : cols) c.sortable = true;
        xplore_->Start("Underline", cols, Options().GlobalDateFormat.get());
        return true;
    }
    // The explorer saves first, while the list it refers to still exists.
    void Kill() override {
        if (xplore_) xplore_->Save();
        ListWindow::Kill();
    }

private:
    std::unique_ptr<xplore::XploreList> xplore_;  // after the list it serves
};

}  // namespace

void UpdateHolidays(std::function<void(int response)> done) { (new UpdateHolidaysWindow)->Call(std::move(done)); }

void BrowseHolidays() {
    // Started by the frame on a thread of its own it is that thread's window;
    // from the exceptions window it opens over it.
    (new BrowseHolidaysWindow)->OpenOrCall();
}

}  // namespace kr::tasks
