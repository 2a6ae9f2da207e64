// The graph preferences window: the sixteen graph colours in their order
// (the graph uses the top eight) and the label font.
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/ui/FontDialog.h"
#include "platform/ui/Icons.h"
#include "xplore/GraphPreferences.h"
#include "xplore/windows/GraphWindow.h"

namespace kr::xplore {

namespace {

// The swatch column shows its colour whether the row is selected or not.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Reads the colour name kept in the cell's user data. A name SwatchOf does not know falls back
    // to the default painting of the blank text. A known one fills the cell, inset by 2 pixels on
    // each side, with its background colour. The base paint is skipped there, so no selection
    // highlight covers the swatch.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Swatch s = SwatchOf(index.data(Qt::UserRole).toString().toStdString());
        if (!s.known) return QStyledItemDelegate::paint(p, option, index);
        p->fillRect(option.rect.adjusted(2, 2, -2, -2), ColorFromValue(s.background));
    }
};

// Works on a copy of the preferences read when it opens. The table holds the colour order while it
// is edited, and only OK copies that order back into prefs_. Reset and the font tab change prefs_
// at once, so they are written on any close.
class PreferencesWindow : public QDialog {
public:
    PreferencesWindow(std::string iniFile, QWidget* parent) : QDialog(parent), iniFile_(std::move(iniFile)) {
        setObjectName(QStringLiteral("Preferences"));
        setWindowTitle(QStringLiteral("Preferences"));
        setAttribute(Qt::WA_DeleteOnClose);
        prefs_ = GraphPreferences::Read(iniFile_, false);
        auto* v = new QVBoxLayout(this);
        tabs_ = new QTabWidget(this);
        tabs_->setObjectName(QStringLiteral("tabs"));
        // The chosen tab's text is bold.
        tabs_->setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"));
        v->addWidget(tabs_);

        auto* colorsPage = new QWidget;
        auto* ch = new QHBoxLayout(colorsPage);
        // Sixteen rows, one per colour: the name in column 0 and its swatch in column 1.
        list_ = new QTableWidget(16, 2, colorsPage);
        list_->setObjectName(QStringLiteral("colors"));
        list_->setHorizontalHeaderLabels({QStringLiteral("Graph Colors"), QString()});
        list_->verticalHeader()->hide();
        list_->setSelectionBehavior(QAbstractItemView::SelectRows);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list_->setTabKeyNavigation(false);
        list_->setItemDelegateForColumn(1, new SwatchDelegate(list_));
        // The names take their width and the swatches the rest of the list:
        // the list is never narrower than a name and a swatch of 60 beside
        // it, so no swatch is cut by its edge and it never scrolls sideways.
        list_->setColumnWidth(0, 110);
        list_->horizontalHeader()->setStretchLastSection(true);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Worked case: with a 15-pixel scroll bar and a 1-pixel frame, the minimum is 110 + 60 +
        // 15 + 2 = 187 pixels.
        list_->setMinimumWidth(110 + 60 + list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth());
        ch->addWidget(list_, 1);
        auto* side = new QVBoxLayout;
        auto* up = new QPushButton(IconByName("MOVEUP.ICO"), QString(), colorsPage);
        up->setObjectName(QStringLiteral("moveUp"));
        up->setToolTip(QStringLiteral("Move Up"));
        auto* down = new QPushButton(IconByName("MOVEDOWN.ICO"), QString(), colorsPage);
        down->setObjectName(QStringLiteral("moveDown"));
        down->setToolTip(QStringLiteral("Move Down"));
        auto* reset = new QPushButton(QStringLiteral("&Reset"), colorsPage);
        reset->setObjectName(QStringLiteral("reset"));
        // With auto-default off, a focused side button does not become the dialog's default, so
        // Enter still goes to OK.
        for (QPushButton* b : {up, down, reset}) b->setAutoDefault(false);
        side->addWidget(up);
        side->addWidget(down);
        side->addStretch(1);
        side->addWidget(reset);
        ch->addLayout(side);
        auto* colorsOuter = new QWidget;
        auto* cv = new QVBoxLayout(colorsOuter);
        cv->addWidget(colorsPage);
        auto* note = new QLabel(QStringLiteral("Note: Only the top 8 colors will be used for graphing"));
        cv->addWidget(note);
        tabs_->addTab(colorsOuter, QStringLiteral("&Colors"));

        auto* fontPage = new QWidget;
        auto* fv = new QVBoxLayout(fontPage);
        fv->addWidget(new QLabel(QStringLiteral("Specify the font here to be used in the Graphs")));
        sample_ = new QLabel(fontPage);
        sample_->setObjectName(QStringLiteral("sample"));
        sample_->setMinimumHeight(60);
        fv->addWidget(sample_, 1);
        auto* changeFont = new QPushButton(QStringLiteral("Change &Font"), fontPage);
        changeFont->setObjectName(QStringLiteral("changeFont"));
        changeFont->setAutoDefault(false);
        fv->addWidget(changeFont, 0, Qt::AlignLeft);
        tabs_->addTab(fontPage, QStringLiteral("Font"));

        auto* ok = new QPushButton(QStringLiteral("&OK"), this);
        ok->setObjectName(QStringLiteral("ok"));
        ok->setDefault(true);
        v->addWidget(ok, 0, Qt::AlignRight);

        connect(up, &QPushButton::clicked, this, [this] { Move(-1); });
        connect(down, &QPushButton::clicked, this, [this] { Move(+1); });
        // Writes the defaults straight into prefs_ and rebuilds the table from them. The finished
        // handler writes prefs_, so a reset is kept even when the window is closed without OK,
        // unlike a move.
        connect(reset, &QPushButton::clicked, this, [this] {
            for (int n = 1; n <= 16; ++n) prefs_.colors[static_cast<std::size_t>(n - 1)] = DefaultGraphColor(n);
            Fill();
        });
        connect(changeFont, &QPushButton::clicked, this, [this] { ChangeFont(); });
        // The table's order goes into prefs_ before accept(). accept() emits finished, and its
        // handler then writes the moved order.
        connect(ok, &QPushButton::clicked, this, [this] {
            for (int n = 0; n < 16; ++n)
                prefs_.colors[static_cast<std::size_t>(n)] = list_->item(n, 0)->text().toStdString();
            accept();
        });
        // However the window closes, the section is written.
        connect(this, &QDialog::finished, this, [this] { prefs_.Write(iniFile_); });
        Fill();
        ShowSample();
        list_->selectRow(0);
        list_->setFocus();
        resize(380, 420);
    }

private:
    // Replaces both items of every row from prefs_ and keeps the chosen row. With no current row
    // (-1) it selects row 0.
    void Fill() {
        const int current = std::max(0, list_->currentRow());
        for (int n = 0; n < 16; ++n) {
            const QString name = QString::fromStdString(prefs_.colors[static_cast<std::size_t>(n)]);
            list_->setItem(n, 0, new QTableWidgetItem(name));
            auto* swatch = new QTableWidgetItem(QStringLiteral(" "));
            // The swatch item carries the colour name for SwatchDelegate. A move swaps both
            // columns, so name and swatch stay together.
            swatch->setData(Qt::UserRole, name);
            list_->setItem(n, 1, swatch);
        }
        list_->selectRow(current);
    }
    // Exchanges the chosen row with its neighbour; at either end only a beep.
    void Move(int by) {
        // Worked case: row 15 moved by +1 gives 16, which is past the end, so it only beeps. Row 0
        // moved by -1 beeps the same way.
        const int row = list_->currentRow();
        const int to = row + by;
        if (row < 0 || to < 0 || to >= 16) {
            QApplication::beep();
            return;
        }
        for (int col = 0; col < 2; ++col) {
            // takeItem removes the item from the table without deleting it, so the two rows' items
            // can be put back in each other's places.
            QTableWidgetItem* a = list_->takeItem(row, col);
            QTableWidgetItem* b = list_->takeItem(to, col);
            list_->setItem(row, col, b);
            list_->setItem(to, col, a);
        }
        list_->selectRow(to);
        list_->setFocus();
    }
    void ShowSample() {
        sample_->setText(QString::fromStdString(FontSampleText(prefs_.fontName, prefs_.fontSize, prefs_.fontStyle)));
        sample_->setFont(GraphFont(prefs_));
        QPalette pal = sample_->palette();
        pal.setColor(QPalette::WindowText, ColorFromValue(prefs_.fontColor));
        sample_->setPalette(pal);
    }
    void ChangeFont() {
        QFont font = GraphFont(prefs_);
        QColor colour = ColorFromValue(prefs_.fontColor);
        if (!ChooseFontAndColour(this, font, colour, QStringLiteral("Select font for vertical legend on graphs"))) return;
        // The family name is cut to its first 20 characters.
        prefs_.fontName = font.family().toStdString().substr(0, 20);
        // QFont::pointSize() is -1 for a font sized in pixels. The earlier point size is kept
        // then.
        prefs_.fontSize = font.pointSize() > 0 ? font.pointSize() : prefs_.fontSize;
        // Red goes in the low byte, green in the next, blue in the third. Pure blue (0, 0, 255)
        // gives 0xFF0000.
        prefs_.fontColor = colour.red() | (colour.green() << 8) | (colour.blue() << 16);
        // The style is the QFont weight value, plus 4096 if italic and plus 8192 if underlined.
        prefs_.fontStyle = static_cast<int>(font.weight()) + (font.italic() ? 4096 : 0) + (font.underline() ? 8192 : 0);
        ShowSample();
    }

    std::string iniFile_;
    GraphPreferences prefs_;
    QTabWidget* tabs_;
    QTableWidget* list_;
    QLabel* sample_;
};

}  // namespace

// Returns at once: open() shows the dialog without blocking, and the dialog deletes itself on
// close. The constructor's write handler was connected first and Qt runs slots in connection
// order, so the file is already written when done runs.
void Preferences(const std::string& iniFile, QWidget* parent, std::function<void()> done) {
    auto* w = new PreferencesWindow(iniFile, parent);
    // With a parent only that window is blocked. Without one the whole application is blocked.
    w->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(w, &QDialog::finished, w, [done] {
        if (done) done();
    });
    w->open();
}

}  // namespace kr::xplore
