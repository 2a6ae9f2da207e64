/*
 * Keeps, for each form, the text every data control showed when last noted, so that a Take can
 * tell a control the user changed from one that still shows the record as read. `Content` turns
 * any data control into comparable text, and `DataControls` walks a widget's children, stopping at
 * each data control and skipping child windows. `Shown` registers the form under its window in a
 * process-wide map and notes every control. `Changed` compares a control's content, marks it as
 * asked and notes it again. `NotTaken` lists the editable controls that were never asked about and
 * never marked with `TakenElsewhere`.
 */
#include "platform/ui/FormFields.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace kr {
namespace {

// A function-local static, built on first use. Entries leave it only when `Shown` moves to another
// window or when the destructor runs.
std::map<const QWidget*, FormFields*>& Forms() {
    static std::map<const QWidget*, FormFields*> forms;
    return forms;
}

bool IsData(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QListWidget*>(w))
        return true;
    // Check boxes and radios hold data; a push button never does, even when it is checkable.
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->isCheckable() && !qobject_cast<const QPushButton*>(w);
    return false;
}

// The data controls under the widget, each once: the entry inside a combo
// or spin box belongs to it.
void DataControls(const QWidget* w, std::vector<QWidget*>& out) {
    // Recursion stops at a data control, so the line edit inside a combo or spin box is never
    // listed on its own. A child that is a window (a dialog) is skipped together with everything
    // under it.
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow()) continue;
        if (IsData(c)) out.push_back(c);
        else DataControls(c, out);
    }
}

bool Editable(const QWidget* w) {
    // Only line, text and spin editors have a read-only state checked here; an enabled combo, list
    // or button always counts as editable.
    if (!w->isEnabled()) return false;
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w)) return !e->isReadOnly();
    return true;
}

// The name comes from the first non-empty of these: object name, accessible name, button text.
// Failing those, the class name is used.
std::string NameOf(const QWidget* w) {
    if (!w->objectName().isEmpty()) return w->objectName().toStdString();
    if (!w->accessibleName().isEmpty()) return w->accessibleName().toStdString();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
    return w->metaObject()->className();
}

}  // namespace

// Every entry that points at this object is erased by value, so `Of` can never return a destroyed
// form, even after its window is gone and `window_` has become null.
FormFields::~FormFields() {
    for (auto it = Forms().begin(); it != Forms().end();)
        it = it->second == this ? Forms().erase(it) : std::next(it);
}

QString FormFields::Content(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w)) return e->text();
    // Both index and text are used, so entries that share a text still differ, for example "0:Red"
    // against "2:Red".
    if (auto* e = qobject_cast<const QComboBox*>(w)) return QString::number(e->currentIndex()) + ":" + e->currentText();
    if (auto* e = qobject_cast<const QListWidget*>(w))
        return e->currentItem() ? QString::number(e->currentRow()) + ":" + e->currentItem()->text() : QString("-");
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->isChecked() ? "1" : "0";
    std::vector<QWidget*> inside;
    DataControls(w, inside);
    QString joined;
    // The 0x1f separator after each part keeps splits apart: "a","bc" gives "a\x1fbc\x1f" and
    // "ab","c" gives "ab\x1fc\x1f".
    for (QWidget* c : inside) joined += Content(c) + QChar(0x1f);
    return joined;
}

void FormFields::Note(QWidget* c) { shown_[c] = Content(c); }

void FormFields::Shown(QWidget* window) {
    if (!window) return;
    // When the window changes, the old window's entry is erased so that `Of` no longer finds this
    // form under it.
    if (window_ != window) {
        if (window_) Forms().erase(window_);
        window_ = window;
        Forms()[window] = this;
    }
    std::vector<QWidget*> controls;
    DataControls(window, controls);
    for (QWidget* c : controls) Note(c);
}

void FormFields::ShownControl(QWidget* control) {
    if (!control) return;
    if (IsData(control)) {
        Note(control);
        return;
    }
    std::vector<QWidget*> controls;
    DataControls(control, controls);
    for (QWidget* c : controls) Note(c);
}

bool FormFields::Changed(const QWidget* control) {
    if (!control) return false;
    std::vector<QWidget*> controls;
    if (IsData(control)) controls.push_back(const_cast<QWidget*>(control));
    else DataControls(control, controls);
    asked_.insert(control);
    // A container with no data controls under it counts as changed, so its caller always takes the
    // field.
    bool changed = controls.empty();
    for (QWidget* c : controls) {
        asked_.insert(c);
        const QString now = Content(c);
        auto it = shown_.find(c);
        // A control with no noted content, such as one created after `Shown`, counts as changed.
        if (it == shown_.end() || it->second != now) changed = true;
        // Taken, the field holds what the control shows.
        shown_[c] = now;
    }
    return changed;
}

std::string FormFields::Memo(const QPlainTextEdit* editor, std::size_t size) {
    std::string text = editor->toPlainText().toStdString();
    if (text.size() > size) {
        std::size_t n = size;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text.resize(n);
    }
    return text;
}

void FormFields::TakenElsewhere(const QWidget* control) {
    notFields_.insert(control);
    std::vector<QWidget*> controls;
    DataControls(control, controls);
    for (QWidget* c : controls) notFields_.insert(c);
}

std::vector<std::string> FormFields::NotTaken() const {
    std::vector<std::string> out;
    if (!window_) return out;
    std::vector<QWidget*> controls;
    DataControls(window_, controls);
    // A control counts only if it is editable, not marked elsewhere and never passed to `Changed`,
    // either itself or through a container it sits in.
    for (QWidget* c : controls)
        if (Editable(c) && !notFields_.count(c) && !asked_.count(c)) out.push_back(NameOf(c));
    return out;
}

FormFields* FormFields::Of(const QWidget* window) {
    auto it = Forms().find(window);
    return it == Forms().end() ? nullptr : it->second;
}

}  // namespace kr
