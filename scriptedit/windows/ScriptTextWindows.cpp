// The script as text in one editable box ("Scripting:  Edit As Text") and
// its companion that builds key codes, value references and command lines
// on the clipboard ("Edit Script as Text: Reference").
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "dictionary/Dictionary.h"
#include "platform/data/Errors.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/ui/WindowManager.h"
#include "scriptedit/ScriptText.h"
#include "scriptedit/windows/ScriptPickLists.h"
#include "scriptedit/windows/ScriptWindows.h"

namespace kr::scriptedit {

namespace {

// Q and S convert between std::string and QString, both through UTF-8, as QString::fromStdString
// and toStdString do.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Joins line numbers with ", " and puts no separator before the first, so {3, 7, 12} gives "3, 7,
// 12" and an empty list gives "".
std::string LineList(const std::vector<int>& lines) {
    std::string out;
    for (int n : lines) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

// Shows the task's script items as editable text and keeps the items as they were read. OK passes
// them to TextToScript, which writes the text only while the stored items still match them. Before
// writing, OK warns about lines that will not read back and about items with no text form.
class EditAsTextWindow : public WindowManager {
public:
    // The position is kept on every move and resize as well as on closing.
    EditAsTextWindow() : WindowManager("Script:EditAsText") { SetSavePosition(true, true); }

protected:
    // Only builds the widgets. Init fills them, and the search bar stays hidden until
    // Search/Replace shows it.
    QWidget* MakeWindow() override {
        w_ = new QWidget(nullptr, Qt::Window);
        w_->setWindowTitle("Scripting:  Edit As Text");
        w_->resize(640, 480);
        auto* l = new QVBoxLayout(w_);
        text_ = new QPlainTextEdit(w_);
        // Without wrapping, each text line takes exactly one row.
        text_->setLineWrapMode(QPlainTextEdit::NoWrap);
        text_->setFont(QFont("Monospace"));
        l->addWidget(text_, 1);
        note_ = new QLabel(w_);
        note_->setWordWrap(true);
        l->addWidget(note_);
        // The search and replace bar, shown by "Search/&Replace".
        bar_ = new QWidget(w_);
        auto* bl = new QHBoxLayout(bar_);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(new QLabel("Find:", bar_));
        find_ = new QLineEdit(bar_);
        bl->addWidget(find_);
        bl->addWidget(new QLabel("Replace with:", bar_));
        with_ = new QLineEdit(bar_);
        bl->addWidget(with_);
        findNext_ = new QPushButton("&Find Next", bar_);
        replace_ = new QPushButton("R&eplace", bar_);
        replaceAll_ = new QPushButton("Replace &All", bar_);
        for (QPushButton* b : {findNext_, replace_, replaceAll_}) bl->addWidget(b);
        bar_->hide();
        l->addWidget(bar_);
        auto* row = new QHBoxLayout;
        toClipboard_ = new QPushButton("Copy to Clipboard", w_);
        fromClipboard_ = new QPushButton("Replace with Clipboard", w_);
        reference_ = new QPushButton("Reference/Commands", w_);
        search_ = new QPushButton("Search/&Replace", w_);
        ok_ = new QPushButton("&OK", w_);
        ok_->setDefault(true);
        cancel_ = new QPushButton("Cancel", w_);
        for (QPushButton* b : {toClipboard_, fromClipboard_, reference_, search_}) row->addWidget(b);
        row->addStretch();
        row->addWidget(ok_);
        row->addWidget(cancel_);
        l->addLayout(row);
        return w_;
    }

    bool Init() override {
        SetOkControl(ok_);
        SetCancelControl(cancel_);
        // opened_ records whether this window's open succeeded, so Kill closes the file only then.
        // A failed open does not stop the window.
        opened_ = Scripting_File().Open() == data::kLevelBenign;
        ShowItems();
        text_->setFocus();
        return true;
    }

    // The task's items as stored now, kept as read: OK replaces them only
    // while they are still these.
    void ShowItems() {
        // The task comes from the Schedule buffer. An ID of 0 only raises a message, and reading
        // still goes on with 0.
        const int32_t task = Schedule_File().rec().ID;
        if (task == 0) Message("No task ID", "Error");
        int error = kNoError;
        asRead_ = ReadScriptItems(task, &error);
        // The lines read before a read error are shown.
        if (error != kNoError) Message("Next script:  " + data::LastErrorText(), "Error");
        // Both checks run on the items as read, not on the text. For example, unreadable_ {2, 5}
        // and hidden_ 1 give "Line(s) 2, 5 hold ... as it is.  1 script item(s) cannot be shown as
        // text; OK deletes them."
        hidden_ = CountItemsWithoutLine(asRead_);
        unreadable_ = LinesNotReadingBack(asRead_);
        text_->setPlainText(Q(ScriptItemsToText(asRead_)));
        std::string note;
        if (!unreadable_.empty())
            note = "Line(s) " + LineList(unreadable_) +
                   " hold a double quote, square bracket or line break that will not read back as it is.";
        if (hidden_ > 0)
            note += std::string(note.empty() ? "" : "  ") + std::to_string(hidden_) +
                    " script item(s) cannot be shown as text; OK deletes them.";
        note_->setText(Q(note));
        // With nothing to report, the label is hidden and takes no room.
        note_->setVisible(!note.empty());
    }

    void TakeAccepted(QObject* c) override {
        if (c == toClipboard_) {
            Clipboard().SetText(ClipRight(S(text_->toPlainText())));
        } else if (c == fromClipboard_) {
            // setPlainText also clears the editor's undo history, so this replacement cannot be
            // undone.
            text_->setPlainText(Q(Clipboard().Text()));
            text_->setFocus();
        } else if (c == reference_) {
            ScriptTextReference();
        } else if (c == search_) {
            bar_->setVisible(true);
            find_->setFocus();
        } else if (c == findNext_) {
            FindNext();
        } else if (c == replace_) {
            // Only text that is exactly the find text and already selected (as Find Next leaves
            // it) is replaced. Otherwise the press only moves on to the next match.
            if (text_->textCursor().selectedText() == find_->text() && !find_->text().isEmpty())
                text_->textCursor().insertText(with_->text());
            FindNext();
        } else if (c == replaceAll_) {
            if (find_->text().isEmpty()) return;
            QString t = text_->toPlainText();
            // The replacement works on a copy of the whole text, matching case and left to right
            // without overlaps. For example, "ab" in "abab" with "x" gives "xx".
            t.replace(find_->text(), with_->text());
            // One undo step for the whole replacement.
            QTextCursor cur(text_->document());
            // Unlike setPlainText, this edit keeps the earlier undo history.
            cur.select(QTextCursor::Document);
            cur.insertText(t);
        }
    }

    // Searches forward from the cursor. If nothing is found, it searches once more from the start,
    // so the search wraps. When the text is absent, both searches fail and the cursor is left at
    // the start.
    void FindNext() {
        if (find_->text().isEmpty()) return;
        if (!text_->find(find_->text())) {
            text_->moveCursor(QTextCursor::Start);
            text_->find(find_->text());
        }
    }

    // Returning false keeps the window open. The two questions come in order and default to No,
    // and a No to either stores nothing.
    bool TakeCompleted() override {
        const std::string text = S(text_->toPlainText());
        // An empty text stores nothing ("Nothing to save."): no warning.
        if (!text.empty() && !unreadable_.empty() &&
            !AskYesNo("Line(s) " + LineList(unreadable_) +
                          " hold a double quote, square bracket or line break that will not read back as it was.  Save the "
                          "script anyway?",
                      "Edit As Text", kButtonNo))
            return false;
        if (!text.empty() && hidden_ > 0 && !AskYesNo(std::to_string(hidden_) +
                                         " script item(s) cannot be shown as text and will be deleted.  Save the "
                                         "script anyway?",
                                     "Edit As Text", kButtonNo))
            return false;
        // TextToScript is handed asRead_ to compare against what is stored now.
        if (TextToScript(text, &asRead_)) return true;
        // Another program changed the script: what is stored now is shown.
        ShowItems();
        text_->setFocus();
        return false;
    }

    void Kill() override {
        if (opened_) Scripting_File().Close();
    }

private:
    QWidget *w_ = nullptr, *bar_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* note_ = nullptr;
    QLineEdit *find_ = nullptr, *with_ = nullptr;
    QPushButton *findNext_ = nullptr, *replace_ = nullptr, *replaceAll_ = nullptr;
    QPushButton *toClipboard_ = nullptr, *fromClipboard_ = nullptr, *reference_ = nullptr, *search_ = nullptr;
    QPushButton *ok_ = nullptr, *cancel_ = nullptr;
    // The items as last read; OK compares the stored items with these.
    std::vector<Scripting> asRead_;
    // Numbers of the text lines that will not read back as they are.
    std::vector<int> unreadable_;
    // Count of items that have no text line.
    int hidden_ = 0;
    bool opened_ = false;
};

// Builds one line, starting from the clipboard's text. Pick-list codes are appended to it, and
// Replace swaps in a command template. Close puts the line back on the clipboard.
class TextReferenceWindow : public WindowManager {
public:
    TextReferenceWindow() : WindowManager("Script:Text:Reference") {}

protected:
    QWidget* MakeWindow() override {
        w_ = new QWidget(nullptr, Qt::Window);
        w_->setWindowTitle("Edit Script as Text: Reference");
        auto* l = new QVBoxLayout(w_);
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel("Clipboard:", w_));
        built_ = new QLineEdit(w_);
        // The built line holds at most 1024 characters.
        built_->setMaxLength(1024);
        top->addWidget(built_, 1);
        l->addLayout(top);
        picks_ = new ScriptPickLists(w_);
        picks_->appendKey->setText("&Append");
        picks_->appendKey->setToolTip({});
        l->addWidget(picks_);
        auto* cmd = new QGroupBox("Commands", w_);
        auto* cl = new QHBoxLayout(cmd);
        commands_ = new QComboBox(cmd);
        for (const std::string& t : ScriptCommandTemplates()) commands_->addItem(Q(t));
        cl->addWidget(commands_, 1);
        replace_ = new QPushButton("Replace", cmd);
        cl->addWidget(replace_);
        l->addWidget(cmd);
        l->addWidget(new QLabel("Build a command on the clipboard, then press Close.", w_));
        close_ = new QPushButton("Cl&ose", w_);
        close_->setDefault(true);
        l->addWidget(close_, 0, Qt::AlignRight);
        return w_;
    }

    bool Init() override {
        SetOkControl(close_);
        built_->setText(Q(Clipboard().Text()));
        picks_->SetOnAppend([this](const std::string& code) {
            // ClipRight is applied to the current line and the code follows with no separator, so
            // each pick adds to the end of what is already there.
            built_->setText(Q(ClipRight(S(built_->text())) + code));
            built_->setFocus();
        });
        return true;
    }

    void TakeAccepted(QObject* c) override {
        if (c == replace_) {
            // The whole line becomes the chosen template, and anything built so far is dropped.
            built_->setText(commands_->currentText());
            built_->setFocus();
        }
    }

    bool TakeCompleted() override {
        // Close always writes the line to the clipboard, even when it is unchanged, and the window
        // always closes.
        Clipboard().SetText(S(built_->text()));
        return true;
    }

private:
    QWidget* w_ = nullptr;
    QLineEdit* built_ = nullptr;
    ScriptPickLists* picks_ = nullptr;
    QComboBox* commands_ = nullptr;
    QPushButton *replace_ = nullptr, *close_ = nullptr;
};

}  // namespace

// The list is built once, on the first call, and the same vector is returned by reference after
// that. Its order is the order of the Commands box. Arguments that hold spaces are quoted, as in
// FILE "Make Directory".
const std::vector<std::string>& ScriptCommandTemplates() {
    static const std::vector<std::string> list = {
        "KEYS keys",
        "FOCUS window_title optional_contents",
        "WAIT Or 999 window_title optional_contents",
        "WAIT And 999 window_title optional_contents",
        "DISPLAY message title button_text /MODAL",
        "START program_to_start start_in WAIT=999 /TRANSLATE",
        "IF value_name < compare_to_this",
        "IF value_name > compare_to_this",
        "IF value_name = compare_to_this",
        "IF value_name <> compare_to_this",
        "IFTIME 999",
        "IFTIMELESS 999",
        "IFWINDOW window_title",
        "IFNOTWINDOW window_title",
        "END",
        "FILE Copy filename_1 filename_2",
        "FILE Move filename_1 filename_2",
        "FILE Delete filename_1",
        "FILE \"Make Directory\" filename_1",
        "FILE \"Remove Directory\" filename_1",
        "FILE \"Get File Date\" filename_1",
        "FILE \"Get File Time\" filename_1",
        "FILE \"Get File Size\" filename_1",
        "FILE \"If File Exists\" filename_1",
        "FILE \"Log Windows\" filename_1",
        "SET value_name value",
        "SCRIPT script_filename \"Insert (Execute and continue)\"",
        "CLOSE program_file_name",
        "EMAIL 999",
        "EXIT",
    };
    return list;
}

// Each call makes a new window and passes done on to Call.
void ScriptEditAsText(std::function<void(int)> done) { (new EditAsTextWindow)->Call(std::move(done)); }
void ScriptTextReference(std::function<void(int)> done) { (new TextReferenceWindow)->Call(std::move(done)); }

// Reads the task's items only to count those without a text form. With none, it returns true
// without asking. Otherwise it asks with No as the default, so a count of 2 asks "2 script item(s)
// cannot be shown as text and will be deleted..." and returns the answer.
bool ConfirmScriptReplace(int32_t taskID) {
    const int hidden = CountItemsWithoutLine(ReadScriptItems(taskID));
    return hidden == 0 || AskYesNo(std::to_string(hidden) +
                                       " script item(s) cannot be shown as text and will be deleted.  Replace the "
                                       "script anyway?",
                                   "Clipboard to Script", kButtonNo);
}

}  // namespace kr::scriptedit
