// The font window: a plain OK gives back the font it was given, also one
// the desktop has no family of; what the user changes is taken.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QTimer>

#include "UiTestSupport.h"
#include "platform/ui/FontDialog.h"

namespace kr {
namespace {

// Runs the font window; `act` gets its embedded font dialog once it shows,
// then the window's OK is pressed.
bool RunFontWindow(QFont& font, QColor& colour, const std::function<void(QFontDialog*)>& act) {
    QTimer::singleShot(50, [act] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QStringLiteral("FontAndColour") && t->isVisible()) {
                auto* dialog = static_cast<QDialog*>(t);
                if (act) act(dialog->findChild<QFontDialog*>());
                dialog->accept();
            }
    });
    return ChooseFontAndColour(nullptr, font, colour);
}

TEST(FontWindowTest, PlainOkKeepsAFontTheDesktopLacksAndAChangeIsTaken) {
    if (QFontDatabase::families().contains("Arial")) GTEST_SKIP() << "the test needs a family the desktop lacks";
    QFont font("Arial", 12);
    font.setBold(true);
    QColor colour(Qt::black);
    ASSERT_TRUE(RunFontWindow(font, colour, {}));
    EXPECT_EQ(font.family(), "Arial");
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.pointSize(), 12);

    // The user picks another family and size: those are taken.
    const QString other = QFontDatabase::families().value(0);
    ASSERT_FALSE(other.isEmpty());
    ASSERT_TRUE(RunFontWindow(font, colour, [other](QFontDialog* d) {
        ASSERT_NE(d, nullptr);
        d->setCurrentFont(QFont(other, 17));
    }));
    EXPECT_EQ(font.family(), other);
    EXPECT_EQ(font.pointSize(), 17);
}

}  // namespace
}  // namespace kr
