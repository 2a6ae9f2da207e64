// UpdateSchedule:ExceptionsWindow: the exception rules of the task in the
// Schedule buffer. It changes the buffer only; the form that opened it stores
// the record.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <array>

#include "dictionary/Dictionary.h"
#include "platform/runtime/Picture.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Requests.h"
#include "platform/ui/TabHighlight.h"
#include "platform/ui/WindowManager.h"
#include "tasks/TaskEditorRules.h"
#include "tasks/windows/TaskWindows.h"
#include "platform/ui/FormFields.h"

namespace kr::tasks {

namespace {

constexpr const char* kTimePicture = "@t3";

// Holds the window's widget pointers, all null until Build runs; Build parents every widget under
// window, and MakeWindow calls it before Init or any handler reads them.
struct ExceptionsLayout {
    QWidget* window = nullptr;
    QTabWidget* sheet = nullptr;
    QGroupBox* shiftBox = nullptr;
    // Radio i stands for kFormShiftTypes[i]; Show and Store both rely on that index match, so the
    // array and the list must keep one order.
    std::array<QRadioButton*, 3> shift{};
    QCheckBox *weekends = nullptr, *weekdays = nullptr, *holidays = nullptr, *timeRange = nullptr;
    QLabel *beginPrompt = nullptr, *endPrompt = nullptr;
    QLineEdit *begin = nullptr, *end = nullptr;
    QPushButton* holidayList = nullptr;
    // Box i is read from and written back to position i of the seven-day array, Sunday at 0
    // through Saturday at 6.
    std::array<QCheckBox*, 7> days{};
    QPushButton* close = nullptr;

    void Build() {
        window = new QWidget;
        window->setWindowTitle("Exceptions");
        window->setWindowIcon(IconByName("CAL2.ICO"));
        auto* v = new QVBoxLayout(window);
        sheet = new QTabWidget(window);
        sheet->setObjectName("sheet");
        auto* standard = new QWidget;
        auto* g = new QGridLayout(standard);
        shiftBox = new QGroupBox("E&xception Action", standard);
        shiftBox->setToolTip("Exception Shift Type");
        auto* sl = new QVBoxLayout(shiftBox);
        // The group keeps the three radios exclusive, so Store finds at most one checked when it
        // writes ShiftType.
        auto* group = new QButtonGroup(shiftBox);
        for (int i = 0; i < 3; ++i) {
            shift[i] = new QRadioButton(kFormShiftTypes[i], shiftBox);
            shift[i]->setObjectName(QString("shift%1").arg(i));
            group->addButton(shift[i]);
            sl->addWidget(shift[i]);
        }
        g->addWidget(shiftBox, 0, 0, 1, 3);
        auto check = [&](const char* text, const char* name, const char* tip) {
            auto* c = new QCheckBox(text, standard);
            c->setObjectName(name);
            c->setToolTip(tip);
            return c;
        };
        weekends = check("Except &weekends", "weekends", "Except Weekends  (True/False)");
        weekdays = check("Except week&days", "weekdays", "Except Weekdays  (True/False)");
        holidays = check("Except &holidays", "holidays", "Except Holidays  (True/False)");
        timeRange = check("Except &time range:", "timeRange", "Except Time Range  (True/False)");
        g->addWidget(weekends, 1, 0);
        g->addWidget(weekdays, 2, 0);
        g->addWidget(holidays, 3, 0);
        holidayList = new QPushButton("Ho&lidays...", standard);
        holidayList->setObjectName("holidayList");
        // Not auto-default, so Enter in the window reaches Close, the default button, rather than
        // opening the holiday list.
        holidayList->setAutoDefault(false);
        g->addWidget(holidayList, 3, 1);
        g->addWidget(timeRange, 4, 0);
        begin = new QLineEdit(standard);
        begin->setObjectName("begin");
        begin->setToolTip("Exception Time Range Begin");
        end = new QLineEdit(standard);
        end->setObjectName("end");
        end->setToolTip("Exception Time Range End");
        beginPrompt = new QLabel("&Begin:", standard);
        beginPrompt->setBuddy(begin);
        endPrompt = new QLabel("&End:", standard);
        endPrompt->setBuddy(end);
        g->addWidget(beginPrompt, 5, 0);
        g->addWidget(begin, 5, 1);
        g->addWidget(endPrompt, 6, 0);
        g->addWidget(end, 6, 1);
        sheet->addTab(standard, "Standard");

        auto* overrides = new QWidget;
        auto* o = new QGridLayout(overrides);
        const char* names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        for (int i = 0; i < 7; ++i) {
            days[i] = new QCheckBox(names[i], overrides);
            days[i]->setObjectName(names[i]);
            o->addWidget(days[i], i, 0);
        }
        auto* note = new QLabel(
            "Select the days of the week for which\nyou wish to have additional exceptions.\n\nNOTE:  These "
            "exceptions are in addition to\nthe exceptions on the Standard tab.\nYou do not need to use these "
            "unless you\nhave exceptions that do not fit into the\ncategories on the Standard tab.",
            overrides);
        // The note spans rows 0 to 6 of column 1, beside the seven day boxes.
        o->addWidget(note, 0, 1, 7, 1);
        sheet->addTab(overrides, "Overrides By Day");
        v->addWidget(sheet);
        auto* h = new QHBoxLayout;
        close = new QPushButton("Cl&ose", window);
        close->setObjectName("close");
        close->setIcon(IconByName("EXIT.ICO"));
        close->setDefault(true);
        h->addStretch();
        h->addWidget(close);
        v->addLayout(h);
    }
};

class ExceptionsWindow : public WindowManager {
public:
    ExceptionsWindow() : WindowManager("UpdateSchedule:ExceptionsWindow") {}

protected:
    // Build runs here, so the ui pointers are valid from Init on.
    QWidget* MakeWindow() override {
        ui.Build();
        return ui.window;
    }
    bool Init() override {
        GlobalRequest() = 0;
        GlobalResponse() = 0;
        Schedule& SCH = Schedule_File().rec();
        // An empty shift type becomes the first choice in the buffer itself, not only on screen,
        // so the record carries it even if the radios are never touched.
        if (SCH.ShiftType.empty()) SCH.ShiftType = kFormShiftTypes[0];
        tabs_.Init(ui.window, -1, -1, false, false, true, -1, 0xA7A7A7);
        // The day boxes are filled before Show, whose fields_.Shown takes the screen as the
        // baseline; on Close, Changed then reports only what the user altered.
        const auto days = ExceptDaysOf(SCH);
        for (int i = 0; i < 7; ++i) ui.days[i]->setChecked(days[i]);
        Show();
        return true;
    }
    void TakeNewSelection(QObject* c) override {
        if (c == ui.sheet) tabs_.Refresh();
    }
    // Store runs first so the buffer holds every changed control before any rule reads it;
    // TimeRangeRule at the end reads ExceptTime from the buffer, not from the box.
    void TakeAccepted(QObject* c) override {
        Store();
        // Ticking weekends disables the weekdays box and clearing it enables it again; the
        // weekdays branch does the same the other way round.
        if (c == ui.weekends) {
            ui.weekdays->setEnabled(!ui.weekends->isChecked());
        } else if (c == ui.weekdays) {
            ui.weekends->setEnabled(!ui.weekdays->isChecked());
        } else if (c == ui.holidayList) {
            BrowseHolidays();
        } else if (c == ui.close) {
            // The days are written back only when one was ticked or cleared:
            // the field keeps what it held for days the boxes cannot show.
            std::array<bool, 7> days{};
            // The call comes before || so Changed is asked of every box; with changed first it
            // would stop asking after the first changed day.
            bool changed = false;
            for (int i = 0; i < 7; ++i) {
                days[i] = ui.days[i]->isChecked();
                changed = fields_.Changed(ui.days[i]) || changed;
            }
            if (changed) SetExceptDays(Schedule_File().rec(), days);
            // The response is set before CloseNow; the return skips TimeRangeRule on a window that
            // is closing.
            SetResponse(kRequestCompleted);
            CloseNow();
            return;
        }
        TimeRangeRule();
    }
    // No response is set and the day boxes are not written back; what earlier accepts already
    // stored in the buffer stays there.
    void TakeCancelled() override { CloseNow(); }

private:
    void Show() {
        const Schedule& SCH = Schedule_File().rec();
        // The field holds 20 characters of the longer choices.
        for (int i = 0; i < 3; ++i) {
            // Assigning into FString<20> cuts each choice as the record field holds it, so a
            // choice longer than 20 still compares equal.
            FString<20> choice;
            choice = kFormShiftTypes[i];
            ui.shift[i]->setChecked(SCH.ShiftType == choice);
        }
        ui.weekends->setChecked(SCH.ExceptWeekends);
        ui.weekdays->setChecked(SCH.ExceptWeekdays);
        ui.holidays->setChecked(SCH.ExceptHolidays);
        ui.timeRange->setChecked(SCH.ExceptTime);
        ui.begin->setText(QString::fromStdString(Format(Value(SCH.ExceptTimeBegin), "@t3b")));
        ui.end->setText(QString::fromStdString(Format(Value(SCH.ExceptTimeEnd), "@t3b")));
        TimeRangeRule();
        // The state shown here is what fields_.Changed compares against in Store and on Close.
        fields_.Shown(ui.window);
    }
    void Store() {
        Schedule& SCH = Schedule_File().rec();
        // Only what changed: the time entries show no seconds.
        bool shift = false;
        // As with the day boxes, Changed comes first so every radio is asked; ShiftType is
        // rewritten only when some radio changed.
        for (int i = 0; i < 3; ++i) shift = fields_.Changed(ui.shift[i]) || shift;
        if (shift)
            for (int i = 0; i < 3; ++i)
                if (ui.shift[i]->isChecked()) SCH.ShiftType = kFormShiftTypes[i];
        // Each box writes 1 or 0 into its byte field, and only when that box changed since Show.
        auto check = [&](QCheckBox* c, uint8_t& field) {
            if (fields_.Changed(c)) field = c->isChecked();
        };
        check(ui.weekends, SCH.ExceptWeekends);
        check(ui.weekdays, SCH.ExceptWeekdays);
        check(ui.holidays, SCH.ExceptHolidays);
        check(ui.timeRange, SCH.ExceptTime);
        if (fields_.Changed(ui.begin))
            SCH.ExceptTimeBegin = static_cast<int32_t>(Deformat(ui.begin->text().toStdString(), kTimePicture).toInt());
        if (fields_.Changed(ui.end))
            SCH.ExceptTimeEnd = static_cast<int32_t>(Deformat(ui.end->text().toStdString(), kTimePicture).toInt());
    }
    // Enables the begin and end entries and their prompts only while the buffer's ExceptTime is
    // set, so it is right only after Store has run.
    void TimeRangeRule() {
        const bool on = Schedule_File().rec().ExceptTime != 0;
        for (QWidget* w : {static_cast<QWidget*>(ui.beginPrompt), static_cast<QWidget*>(ui.begin),
                           static_cast<QWidget*>(ui.endPrompt), static_cast<QWidget*>(ui.end)})
            w->setEnabled(on);
    }
    void Kill() override { tabs_.Kill(); }

    ExceptionsLayout ui;
    TabHighlight tabs_;
    FormFields fields_;
};

}  // namespace

// The callback drops the window's response and calls done only when one was given, so an empty
// function is allowed.
void UpdateSchedule_ExceptionsWindow(std::function<void()> done) {
    (new ExceptionsWindow)->Call([done](int) {
        if (done) done();
    });
}

}  // namespace kr::tasks
