// How a form takes its fields from its controls.
//
// A control shows a field through what it can show: a plain text editor
// turns CR LF into LF, a time entry with a picture without seconds hides the
// seconds and hundredths, an entry cut to its length hides the rest, a check
// box shows any value but 0 as ticked. Reading such a control back on OK
// would store what it shows, not what was read. So a form notes what every
// data control shows once it has put its record into the controls
// (`Shown`), and its Take reads a field from its control only when the
// control's content differs from that (`Changed`); otherwise the field stays
// as it was read, byte for byte.
//
//   void Show() { ...record into the controls...; fields_.Shown(ui.window); }
//   void Store() {
//       if (fields_.Changed(ui.description)) SCH.Description = Text(ui.description);
//       if (fields_.Changed(ui.message)) SCH.Message = fields_.Memo(ui.message, kMessageSize);
//   }
//
// Every data control a form can edit goes through `Changed` in its Take:
// `NotTaken` names those that did not, for a test.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace kr {

class FormFields {
public:
    FormFields() = default;
    ~FormFields();
    FormFields(const FormFields&) = delete;
    FormFields& operator=(const FormFields&) = delete;

    // Notes what each data control under `window` shows now: line and text
    // edits, check boxes and radios, spin boxes, combo boxes and lists. Call
    // it after the record was put into the controls. The first call also
    // makes the form findable by its window (`Of`).
    void Shown(QWidget* window);
    // Notes what one control (and the data controls inside it) shows now,
    // after the form changed it from its record alone.
    void ShownControl(QWidget* control);

    // True when the control (or a data control inside it, for a group of
    // radios or the boxes that make one value) shows something else than it
    // showed when last noted or taken: the user, the history key or the
    // form itself changed it. A control never noted counts as changed. The
    // caller takes the field from the control when true: from then on the
    // field holds what the control shows, and the control counts as
    // unchanged until it changes again.
    bool Changed(const QWidget* control);

    // A memo from its plain text editor, cut to `size` bytes at a
    // character's start (ask `Changed` first: unchanged, the memo as read
    // is kept).
    static std::string Memo(const QPlainTextEdit* editor, std::size_t size);

    // The enabled, editable data controls under the window that no
    // `Changed` has asked about, by object name or class: a form whose
    // Take reads a control directly shows here.
    std::vector<std::string> NotTaken() const;
    // Controls whose field the form sets by its own rule as the control is
    // accepted (the to-do's "Done" box stamps the completion), or that show
    // no field of the record: left out of `NotTaken`.
    void TakenElsewhere(const QWidget* control);

    // The fields of the form whose window is `window` (nullptr when it
    // noted nothing).
    static FormFields* Of(const QWidget* window);

    // What a data control shows, as text (empty for other widgets); a
    // widget that is no data control shows the joined content of the data
    // controls inside it.
    static QString Content(const QWidget* control);

private:
    void Note(QWidget* control);
    QPointer<QWidget> window_;
    std::map<const QWidget*, QString> shown_;
    std::set<const QWidget*> asked_;
    std::set<const QWidget*> notFields_;
};

}  // namespace kr
