/*
 * Builds the When, Category and Advanced pages that the task wizards share, and ties their
 * controls to the one Schedule record buffer. Build makes the controls once. Attach then supplies
 * the owner window, the owner's whole Store and Show callbacks, and the date picture. Show copies
 * the buffer into the controls, and Store copies back only the controls that FormFields reports as
 * changed. TakeAccepted routes each accepted control to a reaction: most store everything, apply a
 * rule from the task editor rules to the buffer, and show the result again. WizardAlarm handles
 * the Alarm box and WAV file controls, including remembering the last WAV file in the program INI
 * or the settings store.
 */
#include "tasks/windows/WizardSchedulePages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "dictionary/Dictionary.h"
#include "dictionary/Settings.h"
#include "platform/data/ListQuery.h"
#include "platform/desktop/Sound.h"
#include "platform/runtime/DateTime.h"
#include "platform/runtime/IniFile.h"
#include "platform/runtime/Picture.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/RequiredFields.h"
#include "platform/ui/WindowManager.h"
#include "scheduler/NextOccurrence.h"
#include "scheduler/ScheduleDefaults.h"
#include "scheduler/TableScheduleStore.h"
#include "dictionary/EventLog.h"
#include "tasks/TaskEditorRules.h"
#include "tasks/windows/ListWindowParts.h"
#include "tasks/windows/TaskWindows.h"

namespace kr::tasks {

namespace {

// The index order matches DayField (0 is Sunday, 6 is Saturday), so day[i] pairs with DayField(i);
// each string is used as both the box text and its object name.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// The index order matches OrdinalField, so "Last" at index 4 pairs with EveryLast.
const char* const kOrdinals[] = {"1st", "2nd", "3rd", "4th", "Last"};

// The pages read and write only this record of the schedule file's buffer, so a rule applied by a
// callback is seen by Show and Store alike.
Schedule& SCH() { return Schedule_File().rec(); }

// Returns the buffer byte for day index i (Sunday first); i must be 0 to 6, because the local
// array is indexed without a check.
uint8_t* DayField(int i) {
    Schedule& s = SCH();
    uint8_t* f[7] = {&s.Sunday, &s.Monday, &s.Tuesday, &s.Wednesday, &s.Thursday, &s.Friday, &s.Saturday};
    return f[i];
}
// Returns the buffer byte for ordinal index i, in kOrdinals order; i must be 0 to 4, unchecked.
uint8_t* OrdinalField(int i) {
    Schedule& s = SCH();
    uint8_t* f[5] = {&s.Every1st, &s.Every2nd, &s.Every3rd, &s.Every4th, &s.EveryLast};
    return f[i];
}

// The maximum length cuts typed or set text at length characters, e.g. 40 for the description and
// 6 for Every.
QLineEdit* Entry(QWidget* p, const char* name, int length) {
    auto* e = new QLineEdit(p);
    e->setObjectName(name);
    e->setMaxLength(length);
    return e;
}
QCheckBox* Check(QWidget* p, const char* text, const char* name) {
    auto* c = new QCheckBox(text, p);
    c->setObjectName(name);
    return c;
}
// A label whose Alt key moves to its control.
QLabel* Label(const char* text, QWidget* p, QWidget* buddy) {
    auto* l = new QLabel(text, p);
    l->setBuddy(buddy);
    return l;
}

// Shown by the Tips button; the offset field itself accepts negative values, as the "-1" example
// needs.
const char* const kOffsetTips =
    "\"Days to Offset\" allows you to shift the semi-monthly dates.  For example, if you have selected \"Twice - "
    "1st, 15th\", an offset of \"3\" will make Kairoll run your task on the 4th and 18th of every month. If you "
    "have selected \"Twice - 15th, Last\", an offset of \"-1\" will make Kairoll run your task on the 14th and 2nd "
    "last day of every month.";

// The last WAV file, from the program INI or the settings store.
std::string LastWav(bool inIni) {
    // Both stores are keyed by the program INI name; when nothing is stored the default is an
    // empty string.
    const std::string ini = Options().ININame.get();
    return inIni ? GetIniValue(ini, "Settings", "LastWAVFile", "") : GetSetting("LastWAVFile", "", ini);
}
void KeepLastWav(bool inIni, const std::string& file) {
    // A blank or all-space name is never written, so clearing the field cannot erase the
    // remembered last file.
    if (Trim(file).empty()) return;
    if (inIni) PutIniValue(Options().ININame.get(), "Settings", "LastWAVFile", file);
    else PutSetting("LastWAVFile", file);
}

}  // namespace

// Copies what differs per wizard from its traits; every option not set here, such as
// scheduleChoice, runOptions and keepLastWav, keeps its struct default.
WizardPageOptions PageOptionsOf(TaskWizard w) {
    const TaskWizardTraits& t = TraitsOf(w);
    WizardPageOptions o;
    o.whenHeading = t.whenHeading;
    o.advancedHeading =
        w == TaskWizard::General ? "Alarm and Advanced Settings..." : "Alarm and advanced options...";
    // The Alarm box always takes and keeps the last file in the program INI;
    // the WAV field keeps it where the wizard says.
    o.alarmLastWavInIni = true;
    o.fieldLastWavInIni = t.lastWavInProgramIni;
    o.rememberWavFolder = t.rememberWavFolder;
    o.monthEndAtOnce = t.monthEndAtOnce;
    return o;
}

// Creates the three pages in order: Category, When, then Advanced. A wizard places the pages
// itself, and nothing here depends on a window yet; that comes with Attach.
void WizardSchedulePages::Build(const WizardPageOptions& options, QWidget* categoryHost, QGridLayout* categoryGrid,
                                int categoryRow) {
    options_ = options;

    categoryPage = new QWidget;
    {
        auto* g = new QGridLayout(categoryPage);
        g->addWidget(new QLabel("Describing it...", categoryPage), 0, 0, 1, 2);
        auto* intro = new QLabel(
            "Next, select the category and optionally enter a brief description or \"title\".", categoryPage);
        intro->setWordWrap(true);
        // With a host, the two fields go into the caller's grid at categoryRow and categoryRow +
        // 1, and the intro label is made but hidden, so the Category page keeps only its heading.
        QWidget* host = categoryHost ? categoryHost : categoryPage;
        QGridLayout* grid = categoryGrid ? categoryGrid : g;
        if (!categoryHost) {
            g->addWidget(intro, 1, 0, 1, 2);
            // Without a host, row 0 holds the heading and row 1 the intro, so the fields go to
            // rows 2 and 3 whatever categoryRow was passed.
            categoryRow = 2;
        } else {
            intro->hide();
        }
        category = new QComboBox(host);
        category->setObjectName("category");
        grid->addWidget(Label("&Category:", host, category), categoryRow, 0);
        grid->addWidget(category, categoryRow, 1);
        description = Entry(host, "description", 40);
        description->setToolTip("Description or Title of Task");
        grid->addWidget(Label("&Description:", host, description), categoryRow + 1, 0);
        grid->addWidget(description, categoryRow + 1, 1);
        // Row 4 is the first row below the description, so spare height collects under the fields.
        if (!categoryHost) g->setRowStretch(4, 1);
    }

    whenPage = new QWidget;
    auto* g2 = new QGridLayout(whenPage);
    g2->addWidget(new QLabel(options.whenHeading, whenPage), 0, 0, 1, 4);
    typeGroup = new QGroupBox("Schedule &Type", whenPage);
    auto* typeColumn = new QVBoxLayout(typeGroup);
    // The six buttons share typeGroup as their parent, which makes them mutually exclusive; their
    // indices follow kFormScheduleTypes, which Show and Store compare with the buffer's
    // ScheduleType.
    for (int i = 0; i < 6; ++i) {
        type[i] = new QRadioButton(kFormScheduleTypes[i], typeGroup);
        type[i]->setObjectName(QString("type%1").arg(i));
        typeColumn->addWidget(type[i]);
    }
    g2->addWidget(typeGroup, 1, 0, 6, 1);
    everyGroup = new QGroupBox("&Every...", whenPage);
    auto* eg = new QGridLayout(everyGroup);
    // Week days fill row 0, columns 0 to 6; the ordinals take row 1, columns 0 to 4, and Month End
    // spans columns 5 and 6.
    for (int i = 0; i < 7; ++i) {
        day[i] = Check(everyGroup, kDays[i], kDays[i]);
        eg->addWidget(day[i], 0, i);
    }
    for (int i = 0; i < 5; ++i) {
        ordinal[i] = Check(everyGroup, kOrdinals[i], kOrdinals[i]);
        eg->addWidget(ordinal[i], 1, i);
    }
    monthEnd = Check(everyGroup, "Month End", "monthEnd");
    eg->addWidget(monthEnd, 1, 5, 1, 2);
    repeat = new QComboBox(everyGroup);
    repeat->setObjectName("repeat");
    for (const char* r : kFormMonthRepeats) repeat->addItem(r);
    eg->addWidget(repeat, 2, 0, 1, 3);
    offsetLabel = new QLabel("Days to Offset:", everyGroup);
    // No validator is set, so negative offsets can be typed; Store's toInt turns non-numeric text
    // into 0.
    offset = Entry(everyGroup, "offset", 4);
    offset->setMaximumWidth(60);
    tips = MakeButton(everyGroup, "&Tips", "tips");
    eg->addWidget(offsetLabel, 2, 3);
    eg->addWidget(offset, 2, 4);
    eg->addWidget(tips, 2, 5);
    everyLabel = new QLabel("Every:", everyGroup);
    every = Entry(everyGroup, "every", 6);
    // The validator accepts 0 to 999999, which fits the six-character limit, so Store's toInt
    // always gets digits or an empty string (0).
    every->setValidator(new QIntValidator(0, 999999, every));
    every->setToolTip("Repeat Task Every...");
    every->setMaximumWidth(80);
    everyType = new QComboBox(everyGroup);
    everyType->setObjectName("everyType");
    for (const char* u : kEveryTypes) everyType->addItem(u);
    eg->addWidget(everyLabel, 3, 0);
    eg->addWidget(every, 3, 1);
    eg->addWidget(everyType, 3, 2, 1, 2);
    except = MakeButton(everyGroup, "E&xcept", "except");
    eg->addWidget(except, 3, 5);
    auto* hint = new QLabel("These options determine\nwhen and how often this\ntask will be performed.", everyGroup);
    eg->addWidget(hint, 4, 0, 1, 7);
    // As wide from the start as its widest set of controls (the week days
    // and the ordinals of "Day of Month"): choosing a schedule type shows
    // its controls within the window, which does not grow for them.
    everyGroup->setMinimumWidth(everyGroup->sizeHint().width());
    g2->addWidget(everyGroup, 1, 1, 6, 3);
    date = Entry(whenPage, "date", 20);
    date->setToolTip("Next Date to Perform Task");
    datePick = MakeButton(whenPage, "...", "datePick");
    datePick->setToolTip("Select Date");
    time = Entry(whenPage, "time", 20);
    time->setToolTip("Next Time to Perform Task");
    dateLabel = Label("&Next Date to Perform Task:", whenPage, date);
    g2->addWidget(dateLabel, 7, 0);
    g2->addWidget(date, 7, 1);
    g2->addWidget(datePick, 7, 2);
    timeLabel = Label("&Time:", whenPage, time);
    g2->addWidget(timeLabel, 8, 0);
    g2->addWidget(time, 8, 1);
    skipFirst = Check(whenPage, options.skipFirstText, "skipFirst");
    g2->addWidget(skipFirst, 8, 2, 1, 2);
    warnDate = Entry(whenPage, "warnDate", 20);
    warnDate->setToolTip("Leave blank for no warning that this task will occur.");
    warnPick = MakeButton(whenPage, "...", "warnPick");
    warnPick->setToolTip("Select Date");
    warnTime = Entry(whenPage, "warnTime", 20);
    g2->addWidget(Label("&Advance Warning Date:", whenPage, warnDate), 9, 0);
    g2->addWidget(warnDate, 9, 1);
    g2->addWidget(warnPick, 9, 2);
    g2->addWidget(Label("Time:", whenPage, warnTime), 10, 0);
    g2->addWidget(warnTime, 10, 1);
    // Spare height goes below the fields, not between the heading and them.
    g2->setRowStretch(11, 1);
    // The hidden controls still exist; Show, Store and ShowScheduleType test scheduleChoice
    // themselves, and TakeAccepted swallows their accepts.
    if (!options.scheduleChoice) {
        typeGroup->hide();
        everyGroup->hide();
    }

    advancedPage = new QWidget;
    auto* g3 = new QGridLayout(advancedPage);
    g3->addWidget(new QLabel(options.advancedHeading, advancedPage), 0, 0, 1, 3);
    auto* intro = new QLabel("Finally, here are some advanced features you may wish to use...", advancedPage);
    intro->setWordWrap(true);
    g3->addWidget(intro, 1, 0, 1, 3);
    // The alarm takes rows 2 to 4 of g3 and returns 5, where the run-option boxes start; its
    // pointers are copied so callers can reach the alarm controls through the pages.
    alarmGroup.Build(options, advancedPage, g3, 2);
    alarm = alarmGroup.alarm;
    wavLabel = alarmGroup.wavLabel;
    wavFile = alarmGroup.wavFile;
    wavBrowse = alarmGroup.wavBrowse;
    play = alarmGroup.play;
    warn = Check(advancedPage, "&Warn if not run on specified date", "warn");
    skipIfMissed = Check(advancedPage, "&Skip if not run at specified time (+/- 10 minutes)", "skipIfMissed");
    userSkip = Check(advancedPage, options.userSkipText, "userSkip");
    skipIfScript = Check(advancedPage, "Skip if a script is running", "skipIfScript");
    noHistory = Check(advancedPage, "No &History", "noHistory");
    disable = Check(advancedPage, "&Disable", "disable");
    int row = 5;
    for (QCheckBox* c : {warn, skipIfMissed, userSkip, skipIfScript, noHistory, disable})
        g3->addWidget(c, row++, 0, 1, 3);
    g3->setRowStretch(row, 1);
    // Without run options, the intro and all six boxes are hidden together, leaving only the alarm
    // on the Advanced page.
    if (!options.runOptions)
        for (QWidget* w : {static_cast<QWidget*>(intro), static_cast<QWidget*>(warn),
                           static_cast<QWidget*>(skipIfMissed), static_cast<QWidget*>(userSkip),
                           static_cast<QWidget*>(skipIfScript), static_cast<QWidget*>(noHistory),
                           static_cast<QWidget*>(disable)})
            w->hide();
    // Store tests the same flag, so a hidden box leaves SkipIfScriptActive as it was read.
    if (!options.skipIfScriptBox) skipIfScript->hide();
}

// Lays out three rows from row: the Alarm box; then the label, file and Browse; then Play under
// Browse. For example, row 2 puts the Alarm box on row 2, the WAV row on 3 and Play on 4, and
// returns 5.
int WizardAlarm::Build(const WizardPageOptions& options, QWidget* page, QGridLayout* grid, int row) {
    options_ = options;
    alarm = Check(page, "Alarm", "alarm");
    wavFile = Entry(page, "wavFile", 255);
    wavFile->setToolTip("WAV file to play as an alarm");
    wavBrowse = MakeButton(page, "&Browse", "wavBrowse");
    play = MakeButton(page, "&Play", "play");
    play->setToolTip("Let's hear it!");
    wavLabel = Label("WAV File to Play:", page, wavFile);
    grid->addWidget(alarm, row, 0);
    grid->addWidget(wavLabel, row + 1, 0);
    grid->addWidget(wavFile, row + 1, 1);
    grid->addWidget(wavBrowse, row + 1, 2);
    grid->addWidget(play, row + 2, 2);
    return row + 3;
}

void AddWizardButtons(QWidget* window, QBoxLayout* layout, QPushButton*& back, QPushButton*& next,
                      QPushButton*& finish, QPushButton*& cancel) {
    // Only Finish and Cancel get icons; the row is stretched on the left, so the four buttons sit
    // at the right edge.
    back = MakeButton(window, "&Back", "back");
    next = MakeButton(window, "&Next", "next");
    finish = MakeButton(window, "&Finish", "finish", "OK.ICO");
    cancel = MakeButton(window, "Cancel", "cancel", "CANCEL.ICO");
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : {back, next, finish, cancel}) row->addWidget(b);
    layout->addLayout(row);
}

std::string StoredMessage(const QPlainTextEdit* editor) {
    // The editor shows line breaks as LF.
    std::string text;
    // Each LF becomes CR LF and each CR already in the text is dropped, so "a\r\nb" and "a\nb"
    // both give "a\r\nb".
    for (char ch : editor->toPlainText().toStdString()) {
        if (ch == '\n') text += '\r';
        if (ch != '\r') text += ch;
    }
    return text;
}

void WizardSchedulePages::Attach(WindowManager* owner, std::function<void()> storeAll,
                                 std::function<void()> showAll) {
    owner_ = owner;
    alarmGroup.Attach(owner);
    storeAll_ = std::move(storeAll);
    showAll_ = std::move(showAll);
    // Computed once here from "@d17" and the trimmed global date format; before Attach, DateText
    // and ReadDate use the member's default picture.
    datePicture_ = data::ApplyDatePicture("@d17", Trim(Options().GlobalDateFormat.get()));
}

void WizardSchedulePages::StoreAll() const {
    // With no callback given (or before Attach), StoreAll and ShowAll do nothing, so the reactions
    // then work on the buffer alone.
    if (storeAll_) storeAll_();
}
void WizardSchedulePages::ShowAll() const {
    if (showAll_) showAll_();
}

void WizardSchedulePages::FillCategories() {
    // The wizard's use of Categories opens the file only at the manager's
    // first operation: the raw reads below are none.
    if (Categories_File().UseFile() != 0) return;
    data::Table& cat = Categories_File().File();
    if (cat.Set(CategoriesDef().key("CAT:KeyCategory")) != 0) return;
    while (cat.Next() == 0) {
        const QString name = QString::fromStdString(Trim(cat.Rec<Categories>().Category.str()));
        // Names are trimmed and added only if not yet listed, so duplicate keys and the current
        // category (added by Show) appear once.
        if (category->findText(name) < 0) category->addItem(name);
    }
}

void WizardSchedulePages::AddRequiredFields(RequiredFields& required) {
    // The last argument names the buffer field each control stands for.
    required.SetMessage(every, true, "Every", "Repeat Task Every...", "Repeat Task Every...", "SCH:Every");
    required.SetMessage(date, true, "Next Date to Perform Task", "Next Date to Perform Task",
                        "Next Date to Perform Task", "SCH:Date");
    required.SetMessage(time, true, "Next Time to Perform Task", "Next Time to Perform Task",
                        "Next Time to Perform Task", "SCH:Time");
    required.SetMessage(wavFile, true, "Alarm File", "WAV file to play as an alarm", "WAV file to play as an alarm",
                        "SCH:AlarmFile");
}

QString WizardSchedulePages::DateText(int32_t d) const {
    // A zero date shows as empty text, and ReadDate turns empty text back into 0, so "no date"
    // survives a Show and Store round trip.
    return d ? QString::fromStdString(Format(Value(d), datePicture_)) : QString();
}
QString WizardSchedulePages::TimeText(int32_t t) {
    return t ? QString::fromStdString(Format(Value(t), "@t3")) : QString();
}
int32_t WizardSchedulePages::ReadDate(QLineEdit* e, int32_t keep) const {
    // Empty means no date (0). Text that does not parse with the picture returns keep, so a typo
    // leaves the buffer's date unchanged.
    if (e->text().trimmed().isEmpty()) return 0;
    auto v = TryDeformat(e->text().toStdString(), datePicture_);
    return v ? static_cast<int32_t>(v->toInt()) : keep;
}
int32_t WizardSchedulePages::ReadTime(QLineEdit* e, int32_t keep) {
    if (e->text().trimmed().isEmpty()) return 0;
    // The field shows hours and minutes only: while it still shows the
    // buffer's time, that time stays with its seconds (a "None" task's
    // 23:59:55, a copied task's own moment).
    if (keep != 0 && e->text() == TimeText(keep)) return keep;
    auto v = TryDeformat(e->text().toStdString(), "@t3");
    return v ? static_cast<int32_t>(v->toInt()) : keep;
}

void WizardSchedulePages::Show() {
    Schedule& s = SCH();
    const QString cat = QString::fromStdString(Trim(s.Category.str()));
    // The buffer's category is added if missing so that setCurrentText can select it, even when
    // the Categories file does not list it.
    if (category->findText(cat) < 0) category->addItem(cat);
    category->setCurrentText(cat);
    description->setText(QString::fromStdString(s.Description.str()));
    if (options_.scheduleChoice) {
        // At most one button ends up checked; a ScheduleType matching none of the six leaves all
        // of them unchecked.
        for (int i = 0; i < 6; ++i) type[i]->setChecked(Trim(s.ScheduleType.str()) == kFormScheduleTypes[i]);
        for (int i = 0; i < 7; ++i) day[i]->setChecked(*DayField(i) != 0);
        for (int i = 0; i < 5; ++i) ordinal[i]->setChecked(*OrdinalField(i) != 0);
        monthEnd->setChecked(s.LastDayofMonth != 0);
        repeat->setCurrentText(QString::fromStdString(Trim(s.MonthRepeat.str())));
        offset->setText(QString::number(s.Offset));
        every->setText(QString::number(s.Every));
        everyType->setCurrentText(QString::fromStdString(Trim(s.EveryType.str())));
    }
    date->setText(DateText(s.Date));
    time->setText(TimeText(s.Time));
    skipFirst->setChecked(s.SkipNextTime != 0);
    warnDate->setText(DateText(s.AdvanceWarnDate));
    warnTime->setText(TimeText(s.AdvanceWarnTime));
    alarm->setChecked(s.Alarm != 0);
    wavFile->setText(QString::fromStdString(s.AlarmFile.str()));
    warn->setChecked(s.Warn != 0);
    skipIfMissed->setChecked(s.SkipIfMissed != 0);
    userSkip->setChecked(s.UserSkip != 0);
    skipIfScript->setChecked(s.SkipIfScriptActive != 0);
    noHistory->setChecked(s.NoHistory != 0);
    disable->setChecked(s.Disabled != 0);
    // The visibility rules and the alarm enabling run after the controls are filled;
    // AlarmRule(false) only enables or disables, so loading a record never fills or remembers a
    // WAV file.
    ShowScheduleType();
    AlarmRule(false);
    fields_.Shown(description->window());
}

// Only what the pages show changed is read back: a field whose control
// cannot show it as it is (a time's seconds, a byte of 2) stays as read.
void WizardSchedulePages::Store() {
    Schedule& s = SCH();
    // Writes 1 or 0 only for a changed box, so a stored byte of 2 behind an untouched box
    // survives.
    auto check = [&](QCheckBox* c, uint8_t& field) {
        if (fields_.Changed(c)) field = c->isChecked() ? 1 : 0;
    };
    if (fields_.Changed(category)) s.Category = category->currentText().toStdString();
    if (fields_.Changed(description)) s.Description = description->text().toStdString();
    if (options_.scheduleChoice) {
        bool typeChanged = false;
        // Changed is called for all six buttons (the call comes before ||); only the checked
        // button is written, and with none checked ScheduleType stays.
        for (int i = 0; i < 6; ++i) typeChanged = fields_.Changed(type[i]) || typeChanged;
        if (typeChanged)
            for (int i = 0; i < 6; ++i)
                if (type[i]->isChecked()) s.ScheduleType = kFormScheduleTypes[i];
        for (int i = 0; i < 7; ++i) check(day[i], *DayField(i));
        for (int i = 0; i < 5; ++i) check(ordinal[i], *OrdinalField(i));
        check(monthEnd, s.LastDayofMonth);
        if (fields_.Changed(repeat)) s.MonthRepeat = repeat->currentText().toStdString();
        if (fields_.Changed(offset)) s.Offset = offset->text().toInt();
        if (fields_.Changed(every)) s.Every = every->text().toInt();
        if (fields_.Changed(everyType)) s.EveryType = everyType->currentText().toStdString();
    }
    // ReadDate and ReadTime get the buffer's current value as keep, so unparsable text leaves the
    // field unchanged.
    if (fields_.Changed(date)) s.Date = ReadDate(date, s.Date);
    if (fields_.Changed(time)) s.Time = ReadTime(time, s.Time);
    check(skipFirst, s.SkipNextTime);
    if (fields_.Changed(warnDate)) s.AdvanceWarnDate = ReadDate(warnDate, s.AdvanceWarnDate);
    if (fields_.Changed(warnTime)) s.AdvanceWarnTime = ReadTime(warnTime, s.AdvanceWarnTime);
    check(alarm, s.Alarm);
    if (fields_.Changed(wavFile)) s.AlarmFile = wavFile->text().toStdString();
    check(warn, s.Warn);
    check(skipIfMissed, s.SkipIfMissed);
    check(userSkip, s.UserSkip);
    if (options_.skipIfScriptBox) check(skipIfScript, s.SkipIfScriptActive);
    check(noHistory, s.NoHistory);
    check(disable, s.Disabled);
}

void WizardSchedulePages::ShowScheduleType() {
    if (!options_.scheduleChoice) return;
    // The view decides which controls show and which are enabled. Days stay enabled when ordinals
    // are enabled or not shown at all, so they grey out only alongside disabled ordinals.
    const ScheduleTypeView v = ApplyScheduleType(SCH());
    everyGroup->setTitle(QString::fromStdString(v.groupCaption));
    for (QCheckBox* c : day) {
        c->setVisible(v.weekdays);
        c->setEnabled(v.ordinalsEnabled || !v.ordinals);
    }
    for (QCheckBox* c : ordinal) {
        c->setVisible(v.ordinals);
        c->setEnabled(v.ordinalsEnabled);
    }
    monthEnd->setVisible(v.ordinals);
    for (QWidget* w : {static_cast<QWidget*>(repeat), static_cast<QWidget*>(offsetLabel),
                       static_cast<QWidget*>(offset), static_cast<QWidget*>(tips)})
        w->setVisible(v.repeat);
    for (QWidget* w : {static_cast<QWidget*>(offsetLabel), static_cast<QWidget*>(offset),
                       static_cast<QWidget*>(tips)})
        w->setEnabled(v.offsetEnabled);
    for (QWidget* w : {static_cast<QWidget*>(everyLabel), static_cast<QWidget*>(every),
                       static_cast<QWidget*>(everyType)})
        w->setVisible(v.every);
    except->setVisible(v.except);
    // Repeat is set again from the buffer and registered as shown, so Store does not count this as
    // a user change.
    repeat->setCurrentText(QString::fromStdString(Trim(SCH().MonthRepeat.str())));
    fields_.ShownControl(repeat);
}

void WizardSchedulePages::AlarmRule(bool fill) { alarmGroup.Rule(fill); }

bool WizardSchedulePages::TakeSelected(QObject* c) { return alarmGroup.TakeSelected(c); }

// The tracker's second argument is the inverse of fromRecord; call this after the buffer is
// loaded.
void WizardSchedulePages::StartWarning(bool fromRecord) { warning_.Start(SCH(), !fromRecord); }

void WizardAlarm::Rule(bool fill) {
    // The four WAV controls follow the box, whatever fill is.
    const bool on = alarm->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(wavLabel), static_cast<QWidget*>(wavFile),
                       static_cast<QWidget*>(wavBrowse), static_cast<QWidget*>(play)})
        w->setEnabled(on);
    // Filling happens only when the box is on, fill was requested and the wizard keeps the last
    // WAV. The field text goes to the buffer first so that FillAlarmFile sees what was typed, and
    // the field then shows the buffer's result.
    if (!on || !fill || !options_.keepLastWav) return;
    SCH().AlarmFile = wavFile->text().toStdString();
    KeepLastWav(options_.alarmLastWavInIni, FillAlarmFile(SCH(), LastWav(options_.alarmLastWavInIni)));
    wavFile->setText(QString::fromStdString(SCH().AlarmFile.str()));
}

// The WAV field entered or left: a blank one takes the last WAV file, a
// chosen one becomes the last.
void WizardAlarm::WavFieldRule() {
    // Same as Rule's filling, but the last WAV is kept where fieldLastWavInIni says, which
    // PageOptionsOf can set apart from the Alarm box's place.
    if (!alarm->isChecked() || !options_.keepLastWav) return;
    SCH().AlarmFile = wavFile->text().toStdString();
    KeepLastWav(options_.fieldLastWavInIni, FillAlarmFile(SCH(), LastWav(options_.fieldLastWavInIni)));
    wavFile->setText(QString::fromStdString(SCH().AlarmFile.str()));
}

bool WizardAlarm::TakeSelected(QObject* c) {
    // Only focus on the WAV field is claimed; every other control returns false for the caller to
    // handle.
    if (c != wavFile) return false;
    WavFieldRule();
    return true;
}

bool WizardAlarm::TakeAccepted(QObject* c) {
    if (c == alarm) {
        Rule(true);
    } else if (c == wavFile) {
        WavFieldRule();
    } else if (c == wavBrowse) {
        BrowseWav();
    } else if (c == play) {
        // Play with a blank field opens Browse instead; if playing fails, the focus moves to
        // Browse.
        if (wavFile->text().trimmed().isEmpty()) BrowseWav();
        else if (!PlaySoundAsync(wavFile->text().toStdString())) wavBrowse->setFocus();
    } else {
        return false;
    }
    return true;
}

// Finish's pass over every control comes here too: it neither repeats the
// warning nor puts the default advance warning over one the user set after
// the date (the default follows only a changed date or time).
// The time only moves the default advance warning: the schedule check is the
// date's.
void WizardSchedulePages::DateAccepted(bool dateControl) {
    // The typed date or time must reach the buffer before the schedule check and the warning
    // default read it; ShowAll afterwards shows any default the warning tracker set.
    StoreAll();
    Schedule& s = SCH();
    const bool acceptingAll = owner_ && owner_->AcceptingAll();
    if (dateControl && !acceptingAll && s.Date != 0 && !DateFitsSchedule(s, s.Date))
        Message("Date given does not match schedule type.", "Warning", MessageIcon::Exclamation);
    // A task without a date has no moment to warn ahead of.
    if (s.Date != 0) warning_.Apply(s, ReadWarningDefaults(Options().ININame.get()));
    ShowAll();
}

bool WizardSchedulePages::TakeAccepted(QObject* c) {
    // Null before Attach; the dialogs are then opened without a parent.
    QWidget* window = owner_ ? owner_->Window() : nullptr;
    if (!options_.scheduleChoice) {
        // The schedule's controls are not shown: Finish's pass over them
        // must not change the buffer's schedule.
        auto* w = qobject_cast<QWidget*>(c);
        // When the schedule controls are hidden, their accepts are claimed with no reaction,
        // before any rule below can run.
        if (w && (everyGroup->isAncestorOf(w) || std::find(std::begin(type), std::end(type), w) != std::end(type)))
            return true;
    }
    for (QRadioButton* r : type)
        if (c == r) {
            StoreAll();
            ShowScheduleType();
            return true;
        }
    // Month End reacts at once only with monthEndAtOnce; otherwise it falls through to the final
    // list, which claims it without a reaction.
    if ((c == monthEnd && options_.monthEndAtOnce) || c == repeat) {
        StoreAll();
        if (c == repeat) ApplyMonthRepeat(SCH());
        ShowScheduleType();
        return true;
    }
    if (c == every || c == everyType) {
        // Not while OK accepts every control: the user's No History counts then.
        if (owner_ && owner_->AcceptingAll()) return true;
        StoreAll();
        ApplyEveryRule(SCH());
        noHistory->setChecked(SCH().NoHistory != 0);
        fields_.ShownControl(noHistory);  // the rule's value is the buffer's
        return true;
    }
    if (c == date || c == time) {
        DateAccepted(c == date);
        return true;
    }
    if (c == warnDate || c == warnTime) {
        StoreAll();
        // When the rule clears a warning that falls after the task, the cleared fields are shown
        // before the message appears.
        if (ClearWarningAfterTask(SCH())) {
            ShowAll();
            Message("Advanced Warning cannot be after scheduled task.", "", MessageIcon::Exclamation);
        }
        return true;
    }
    if (c == datePick || c == warnPick) {
        StoreAll();
        const bool next = c == datePick;
        // The calendar answers later; the guard skips the answer if the window has closed, and a
        // chosen 0 changes nothing.
        QPointer<QWidget> w = window;
        Calendar(next ? SCH().Date : SCH().AdvanceWarnDate, next ? "" : "None", "Select Date",
                 [this, w, next](int32_t chosen) {
                     if (!w || chosen == 0) return;
                     (next ? date : warnDate)->setText(DateText(chosen));
                     if (next) DateAccepted(true);
                 });
        return true;
    }
    if (c == except) {
        StoreAll();
        QPointer<QWidget> w = window;
        // The exceptions window edits on its own; when it finishes, the pages are shown again only
        // if this window still exists.
        UpdateSchedule_ExceptionsWindow([this, w] {
            if (w) ShowAll();
        });
        return true;
    }
    if (c == tips) {
        Message(kOffsetTips, "Offset Tips");
        return true;
    }
    // The alarm controls come next; the listed controls are claimed with no reaction, and anything
    // else returns false.
    if (alarmGroup.TakeAccepted(c)) return true;
    return c == category || c == description || c == skipFirst || c == monthEnd || c == offset || c == warn ||
           c == skipIfMissed || c == userSkip || c == skipIfScript || c == noHistory || c == disable;
}

void WizardAlarm::BrowseWav() {
    const std::string ini = Options().ININame.get();
    // The start folder is [Defaults] WAVPath, or the process's current directory when that is
    // blank.
    std::string start = GetIniValue(ini, "Defaults", "WAVPath", "");
    if (Trim(start).empty()) start = std::filesystem::current_path().string();
    const auto file = ChooseFile(owner_ ? owner_->Window() : nullptr, options_.wavDialogTitle, start,
                                 {"WAV Files (*.[wW][aA][vV])", "All Files (*)"});
    // A cancelled dialog leaves the field and the remembered folder as they were.
    if (!file) return;
    wavFile->setText(QString::fromStdString(*file));
    if (options_.rememberWavFolder)
        PutIniValue(ini, "Defaults", "WAVPath", std::filesystem::path(*file).parent_path().string());
}

}  // namespace kr::tasks
